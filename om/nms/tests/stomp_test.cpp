// STOMP frames as the links send them, read back by an independent parser (python3-stomp),
// the per-connection queue's bounds and the shared subscription ids.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>

#include "nms_stomp.h"
#include "nms_ws_addr.h"
#include "nms_ws_client.h"
#include "nms_ws_link.h"
#include "vyra_test_temp_dir.h"

namespace nms_log_upload_like {

// The step of 7 shares no factor with 26, so the text runs through the whole alphabet (a, h, o, v,
// c and on) before it repeats. Consecutive 8000-byte pieces start 18 places apart in that cycle,
// so pieces joined in the wrong order would not compare equal.
std::string Text(size_t n)
{
    std::string s(n, 'a');
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + (i * 7u) % 26u);
    }
    return s;
}

}  // namespace nms_log_upload_like

namespace {

// Copies by length into a zeroed struct. A text shorter than the field stays terminated, while one
// that fills it leaves no NUL, which lets the refusal cases hand over unterminated names and
// values.
RestStompHeader Header(const std::string &name, const std::string &value)
{
    RestStompHeader h{};
    std::memcpy(h.name, name.data(), std::min(name.size(), sizeof(h.name)));
    std::memcpy(h.value, value.data(), std::min(value.size(), sizeof(h.value)));
    return h;
}

// The frame borrows the header array and the body, so both must outlive the encoding call. A null
// body leaves hasBody at 0; a pointer to an empty string would set it to 1 with length 0.
RestStompFrame Frame(const char *cmd, const std::vector<RestStompHeader> &headers, const std::string *body)
{
    RestStompFrame f{};
    // Copying one byte less than the field into a zeroed struct keeps the last byte NUL, so a
    // longer command is cut, not left unterminated.
    std::strncpy(f.cmd, cmd, sizeof(f.cmd) - 1u);
    f.headers = headers.empty() ? nullptr : headers.data();
    f.headerNum = static_cast<uint32_t>(headers.size());
    if (body != nullptr) {
        f.hasBody = 1u;
        f.body = body->data();
        f.bodyLen = static_cast<uint32_t>(body->size());
    }
    return f;
}

// The oldest message of the queue as the writer takes it (its length counts the NUL).
std::string Take(RestStompSendQueue *q, uint32_t room = 65536u)
{
    // Filled with 'x' so that the NUL check below can pass only if the queue wrote the terminator
    // itself.
    std::vector<char> buf(room, 'x');
    uint32_t len = 0u;
    // Starts at 9 so that the check for 0 shows that the call stored a type.
    uint32_t type = 9u;
    if (RestClientSendStompMsg(q, buf.data(), room, &len, &type) != 0u) {
        return "<none>";
    }
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(buf[len - 1u], '\0');
    return std::string(buf.data(), len - 1u);
}

// python3-stomp's own frame parser on each text: "cmd|name=value;...|body" per line.
std::vector<std::string> Parsed(const std::vector<std::string> &frames)
{
    vyra::test::TempDir dir("nmsstomp");
    std::string py = "import sys, stomp.utils as u\nfor p in sys.argv[1:]:\n"
                     "    f = u.parse_frame(open(p, 'rb').read())\n"
                     "    h = ';'.join(k + '=' + v for k, v in f.headers.items())\n"
                     "    b = f.body.decode() if isinstance(f.body, bytes) else (f.body or '')\n"
                     "    print(f.cmd + '|' + h + '|' + b)\n";
    // The unnamed stream closes at the end of the statement, so the script is complete on disk
    // before the interpreter opens it. The frame files below rely on the same thing.
    std::ofstream(dir.path() + "/p.py") << py;
    std::string cmd = "/usr/bin/python3 " + dir.path() + "/p.py";
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::string file = dir.path() + "/f" + std::to_string(i);
        // Passing the std::string keeps its full length, and binary mode keeps the line ends as
        // they are.
        std::ofstream(file, std::ios::binary) << frames[i];
        cmd += " " + file;
    }
    std::vector<std::string> out;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    // fgets splits a line longer than this buffer into several entries, so frames given to the
    // parser must stay below about 70000 characters.
    char line[70000];
    while (std::fgets(line, sizeof(line), p) != nullptr) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n') {
            l.pop_back();
        }
        out.push_back(l);
    }
    pclose(p);
    return out;
}

// The exit status is nonzero both when the interpreter is missing and when the module cannot be
// imported, so either leads to a skip.
bool HaveStompParser() { return std::system("/usr/bin/python3 -c 'import stomp.utils' 2>/dev/null") == 0; }

TEST(NmsStomp, FramesOnTheWireAndReadBack)
{
    RestStompSendQueue q;
    // The cast to a const reference gives the temporary frame an address. It dies at the end of
    // the statement, so what is queued must be a copy: the texts are read back only after all four
    // frames are encoded.
    ASSERT_EQ(RestStompStdEnc(&q, &(const RestStompFrame &)Frame("CONNECT", {}, nullptr)), 0u);
    ASSERT_EQ(RestStompNonstdEnc(&q, "DISCONNECT"), 0u);
    const std::string abc = "abc";
    const std::vector<RestStompHeader> send = {Header("destination", "/topic/a"), Header("id", "1")};
    ASSERT_EQ(RestStompStdEnc(&q, &(const RestStompFrame &)Frame("SEND", send, &abc)), 0u);
    const std::vector<RestStompHeader> sub = {Header("id", "7"), Header("destination", "/queue/x y"),
                                              Header("ack", "auto")};
    ASSERT_EQ(RestStompStdEnc(&q, &(const RestStompFrame &)Frame("SUBSCRIBE", sub, nullptr)), 0u);
    std::vector<std::string> frames;
    for (int i = 0; i < 4; ++i) {
        // Taken in the order they were queued, so frames[i] belongs to the i-th encoding call
        // above.
        frames.push_back(Take(&q));
    }
    EXPECT_EQ(Take(&q), "<none>");
    EXPECT_EQ(frames[0], "CONNECT\n\n");
    EXPECT_EQ(frames[1], "DISCONNECT\n\n");
    EXPECT_EQ(frames[2], "SEND\ndestination:/topic/a\nid:1\n\nabc");
    EXPECT_EQ(frames[3], "SUBSCRIBE\nid:7\ndestination:/queue/x y\nack:auto\n\n");
    // The exact texts are checked before this point, so a machine without the parser still tests
    // the encoder and skips just the cross-check.
    if (!HaveStompParser()) {
        GTEST_SKIP() << "python3-stomp is not installed";
    }
    // Take has removed the terminating NUL, so the parser sees the frame text alone. The header
    // order and the space inside "/queue/x y" must survive the round trip.
    EXPECT_EQ(Parsed(frames), (std::vector<std::string>{"CONNECT||", "DISCONNECT||",
                                                         "SEND|destination=/topic/a;id=1|abc",
                                                         "SUBSCRIBE|id=7;destination=/queue/x y;ack=auto|"}));
}

// The encoding buffer's bound, and texts that would change the frame's structure.
TEST(NmsStomp, BoundsAndRefusedTexts)
{
    RestStompSendQueue q;
    // "SEND\n" "\n" body "\0\n": 8 bytes besides the body; the whole must stay below 34816.
    for (const auto &c : {std::make_pair(34807u, true), std::make_pair(34808u, false)}) {
        // 34807 + 8 = 34815 is below the bound and is accepted; 34808 + 8 = 34816 reaches it and
        // is refused.
        const std::string body(c.first, 'b');
        EXPECT_EQ(RestStompStdEnc(&q, &(const RestStompFrame &)Frame("SEND", {}, &body)), c.second ? 0u : 1u)
            << c.first;
    }
    EXPECT_EQ(q.Size(), 1u);
    // The 6 bytes are "SEND\n\n". The NUL is dropped by Take, and the line feed that the encoder
    // counts after it is not part of the queued message.
    EXPECT_EQ(Take(&q).size(), 34807u + 6u);

    const std::string body = "x";
    // The explicit length 3 keeps the NUL inside the text; built from the literal alone, the
    // string would end after "a".
    const std::string nulBody("a\0b", 3);
    struct Case {
        RestStompHeader header;
        const std::string *body;
    } cases[] = {
        {Header("destination", "/a\nid:9"), &body}, {Header("destination", "/a\r"), &body},
        {Header("dest\nination", "/a"), &body},    {Header("desti:nation", "/a"), &body},
        {Header(std::string(128, 'n'), "/a"), &body}, {Header("destination", std::string(256, 'v')), &body},
        {Header("destination", "/a"), &nulBody},
    };
    for (const Case &c : cases) {
        // Each header is tried twice, with a body and without one. The last case has a valid
        // header and fails only through its body, so its SUBSCRIBE frame is the one that gets
        // queued.
        const std::vector<RestStompHeader> h = {c.header};
        EXPECT_EQ(RestStompStdEnc(&q, &(const RestStompFrame &)Frame("SEND", h, c.body)), 1u) << c.header.name;
        EXPECT_EQ(RestStompStdEnc(&q, &(const RestStompFrame &)Frame("SUBSCRIBE", h, nullptr)),
                  c.body == &nulBody ? 0u : 1u);
    }
    EXPECT_EQ(q.Size(), 1u);  // only the one frame with clean headers and no body
    // Nine headers are one more than a frame takes, though each of them is valid by itself.
    std::vector<RestStompHeader> nine(9, Header("a", "b"));
    EXPECT_EQ(RestStompStdEnc(&q, &(const RestStompFrame &)Frame("SEND", nine, &body)), 1u);
    // A bare command must have 1 to 24 characters: 25 and 0 are refused, and 24 is queued as the
    // second message after the SUBSCRIBE frame above.
    EXPECT_EQ(RestStompNonstdEnc(&q, std::string(25, 'C').c_str()), 1u);
    EXPECT_EQ(RestStompNonstdEnc(&q, ""), 1u);
    EXPECT_EQ(RestStompNonstdEnc(&q, std::string(24, 'C').c_str()), 0u);
    EXPECT_EQ(q.Size(), 2u);
}

TEST(NmsStomp, QueueKeepsTheNewestFiveHundredAndDropsWhatCannotFit)
{
    RestStompSendQueue q;
    for (int i = 1; i <= 501; ++i) {
        RestStompSendQueuePush(&q, ("m" + std::to_string(i)).c_str());
    }
    // The 501st push finds the queue full and pushes out the oldest message, m1, so the push
    // itself does not fail and m2 is now at the front.
    EXPECT_EQ(q.Size(), 500u);
    EXPECT_EQ(Take(&q), "m2");
    // A message larger than the writer's buffer does not hold up the next one.
    RestStompSendQueue big;
    RestStompSendQueuePush(&big, std::string(100, 'z').c_str());
    RestStompSendQueuePush(&big, "next");
    // 100 characters and the NUL need 101 bytes, one more than the room. The call reports nothing
    // but still removes the message, otherwise the writer would meet it again on each later call.
    EXPECT_EQ(Take(&big, 100u), "<none>");
    EXPECT_EQ(Take(&big, 100u), "next");
    EXPECT_EQ(big.Size(), 0u);
}

TEST(NmsStomp, HeaderValueOfAFrameText)
{
    const char *frame = "MESSAGE\ndestination:/topic/a\nsubscription:3\n\nbody";
    struct Case {
        const char *prefix;
        uint32_t ret;
        const char *value;
    } cases[] = {{"destination:", 0u, "/topic/a"}, {"subscription:", 0u, "3"}, {"none:", 1u, ""}};
    for (const Case &c : cases) {
        // Zeroed for each case, so a value left by the previous lookup cannot pass for the result
        // of this one. A missing header leaves the text empty.
        char out[64] = {};
        EXPECT_EQ(RestStompGetHeaderStrval(frame, c.prefix, out, sizeof(out)), c.ret) << c.prefix;
        EXPECT_STREQ(out, c.value);
    }
    char out[64] = {};
    // A value needs a line feed to end it and at least one character: here the text stops right
    // after the colon, and in the next check the line is empty. Both count as not found.
    EXPECT_EQ(RestStompGetHeaderStrval("MESSAGE\nid:", "id:", out, sizeof(out)), 1u);
    EXPECT_EQ(RestStompGetHeaderStrval("MESSAGE\nid:\n", "id:", out, sizeof(out)), 1u);
}

TEST(NmsStomp, SubscriptionIdsNeverReused)
{
    // The manager is one instance for the whole process, so the destination carries the process id
    // and a random number to keep it apart from names that other tests add.
    DestinationManager &m = DestinationManager::Instance();
    const std::string a = "/topic/ids-" + std::to_string(getpid()) + "-" + std::to_string(std::rand());
    const uint32_t first = m.Add(a);
    EXPECT_GE(first, 1u);
    // Adding a known destination hands back its existing id and does not use up a new one.
    EXPECT_EQ(m.Add(a), first);
    uint32_t id = 0u;
    EXPECT_EQ(m.Get(a, &id), 0u);
    EXPECT_EQ(id, first);
    m.Remove(a);
    EXPECT_EQ(m.Get(a, &id), 1u);
    // The id must be higher, not merely different: a removed destination does not get its old
    // number back.
    EXPECT_GT(m.Add(a), first);
    // Adds and lookups from several threads: every destination ends with one id of its own.
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread appends only to its own element, so the
    // results need no lock.
    std::vector<std::vector<uint32_t>> seen(4);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before the test ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string d = a + "/" + std::to_string(i);
                // All four threads add the same 200 names, so they race to create the same
                // entries, and the lookup right after must already see the id that Add returned.
                const uint32_t got = m.Add(d);
                uint32_t back = 0u;
                EXPECT_EQ(m.Get(d, &back), 0u);
                EXPECT_EQ(back, got);
                seen[t].push_back(got);
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    for (int t = 1; t < 4; ++t) {
        // The threads walk the names in the same order, so equal lists mean that no name was given
        // two ids in the race.
        EXPECT_EQ(seen[t], seen[0]);
    }
}

}  // namespace

namespace {

// The family stays 0, which marks an IPv4 entry, and inet_pton stores the address in network byte
// order.
DnsSrvEntry V4(const char *text, uint16_t priority = 0u)
{
    DnsSrvEntry e{};
    e.priority = priority;
    inet_pton(AF_INET, text, e.addr);
    return e;
}

DnsSrvEntry V6(const char *text)
{
    DnsSrvEntry e{};
    // Here 1 marks an IPv6 entry; it is the entry's own code, not the AF_INET6 constant.
    e.family = 1u;
    inet_pton(AF_INET6, text, e.addr);
    return e;
}

TEST(NmsWsAddress, LiteralsAsTheyAreAndTheIpv4OfOrderedAnswers)
{
    // A comma-separated list is treated like an address literal: it is no domain name and is
    // passed through unchanged, without a lookup.
    for (const char *literal : {"10.1.2.3", "fe80::1", "a.test,b.test"}) {
        char out[64] = {};
        EXPECT_EQ(IsDomainName(literal), 0u) << literal;
        EXPECT_EQ(GetIPStrByServerUrl(literal, 0u, out, sizeof(out)), 0u);
        EXPECT_STREQ(out, literal);
    }
    EXPECT_EQ(IsDomainName("[fe80::1]"), 1u);  // brackets are not stripped here
    EXPECT_EQ(IsDomainName("ws.test"), 1u);
    char small[4] = {};
    // The address needs 9 bytes with its NUL, so a buffer of 4 is refused and not filled with a
    // cut address.
    EXPECT_EQ(GetIPStrByServerUrl("10.1.2.3", 0u, small, sizeof(small)), 1u);

    struct Case {
        std::vector<DnsSrvEntry> entries;
        bool srv;
        uint32_t ret;
        const char *out;
    } cases[] = {
        {{V4("10.0.0.1"), V4("10.0.0.2")}, false, 0u, "10.0.0.1"},
        {{V6("2001:db8::1"), V4("10.0.0.2")}, false, 1u, ""},  // only the first address answer counts
        {{V6("2001:db8::1"), V4("10.0.0.3", 10u)}, true, 0u, "10.0.0.3"},
        {{V4("0.0.0.0", 10u), V4("10.0.0.4", 10u)}, true, 0u, "10.0.0.4"},
        {{V6("2001:db8::1")}, true, 1u, ""},  // no IPv4 at all
        {{}, false, 1u, ""},
    };
    for (const Case &c : cases) {
        char out[64] = {};
        EXPECT_EQ(NmsPickIpv4(c.entries.data(), static_cast<uint32_t>(c.entries.size()), c.srv, out, sizeof(out)),
                  c.ret);
        EXPECT_STREQ(out, c.out);
    }
}

}  // namespace

namespace {

// A link request as the client packs it: the head, four zero bytes for the pointer, the body.
std::vector<uint8_t> Packed(uint32_t linkId, uint32_t type, const std::vector<std::pair<std::string, std::string>> &h,
                            const std::string &body)
{
    std::vector<uint8_t> out(NMS_WS_HEAD_LEN + body.size(), 0u);
    NmsWebsocketSendDataInfo info{};
    info.linkId = linkId;
    info.type = type;
    for (size_t i = 0; i < h.size() && i < NMS_WS_HEADER_NUM; ++i) {
        std::strncpy(info.headers[i].name, h[i].first.c_str(), sizeof(info.headers[i].name) - 1u);
        std::strncpy(info.headers[i].value, h[i].second.c_str(), sizeof(info.headers[i].value) - 1u);
    }
    info.headerNum = static_cast<uint32_t>(h.size());
    info.bodyLen = static_cast<uint32_t>(body.size());
    // Copies the struct only up to its pointer field. The pointer's size depends on the platform,
    // while the packed form keeps four bytes for it, which stay zero from the fill above.
    std::memcpy(out.data(), &info, NMS_WS_BODY_PTR_OFFSET);
    std::memcpy(out.data() + NMS_WS_HEAD_LEN, body.data(), body.size());
    return out;
}

// Takes the bytes by value, so the handler works on a private copy that lives until it returns,
// and one packed request can be used again by the caller.
uint32_t Handle(uint32_t (*handler)(TagMsgBlock *), std::vector<uint8_t> data)
{
    TagMsgBlock msg{};
    msg.msgType = OS_MSG_TYPE_ASYN;
    msg.data = data.data();
    msg.dataLen = static_cast<uint32_t>(data.size());
    return handler(&msg);
}

// Puts two links into the established state without any network, so the handlers queue their
// messages and the tests read them straight from the queues. The links are shared by the whole
// process, so both must be reset after each test.
class NmsWsLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        NmsWsSetLinkForTest(NMS_WS_BUSINESS_TQMC, 3000u, NMS_WS_STATE_ESTABLISHED);
        NmsWsSetLinkForTest(NMS_WS_BUSINESS_RSE, 3001u, NMS_WS_STATE_ESTABLISHED);
        dest_ = "/topic/link-" + std::to_string(getpid()) + "-" + std::to_string(std::rand());
    }
    void TearDown() override
    {
        for (uint32_t t : {NMS_WS_BUSINESS_TQMC, NMS_WS_BUSINESS_RSE}) {
            // Emptied by taking messages until none is left, because the queues outlive the
            // fixture and a leftover would be the first thing the next test reads.
            while (Take(&NmsWsByBusinessType(t)->queue) != "<none>") {
            }
            NmsWsSetLinkForTest(t, 0u, NMS_WS_STATE_CLOSED);
        }
    }
    RestStompSendQueue *Tqmc() { return &NmsWsByBusinessType(NMS_WS_BUSINESS_TQMC)->queue; }
    RestStompSendQueue *Rse() { return &NmsWsByBusinessType(NMS_WS_BUSINESS_RSE)->queue; }
    std::string dest_;
};

TEST_F(NmsWsLinks, RequestsUnpackedOrRefused)
{
    NmsWsRequest req;
    std::vector<uint8_t> p = Packed(3000u, 2u, {{"a", "b"}}, "abc");
    EXPECT_EQ(UnpackNmsWebsocketSendData(p.data(), static_cast<uint32_t>(p.size()), &req), 0u);
    EXPECT_TRUE(req.hasBody);
    EXPECT_EQ(req.body, "abc");
    EXPECT_EQ(req.info.headerNum, 1u);
    // The head still announces three body bytes but only two follow. The check after it cuts into
    // the head itself.
    EXPECT_EQ(UnpackNmsWebsocketSendData(p.data(), static_cast<uint32_t>(p.size() - 1u), &req), 1u);
    EXPECT_EQ(UnpackNmsWebsocketSendData(p.data(), NMS_WS_HEAD_LEN - 1u, &req), 1u);
    // A body length near 2^32 does not wrap the bound.
    std::vector<uint8_t> huge = Packed(3000u, 2u, {}, "");
    // The head is longer than 16 bytes, so adding its length to this value in 32 bits would wrap
    // round to a small number and look as if it fitted the message.
    const uint32_t len = 0xFFFFFFF0u;
    std::memcpy(huge.data() + 4108, &len, sizeof(len));
    EXPECT_EQ(UnpackNmsWebsocketSendData(huge.data(), static_cast<uint32_t>(huge.size()), &req), 1u);
    p = Packed(3000u, 2u, {}, "");
    EXPECT_EQ(UnpackNmsWebsocketSendData(p.data(), static_cast<uint32_t>(p.size()), &req), 0u);
    EXPECT_FALSE(req.hasBody);
    // A message too short to unpack gives 3, which callers can tell from the 1 of a request that
    // was read but could not be carried out.
    EXPECT_EQ(Handle(OmNmsWebsocketSubscribe, std::vector<uint8_t>(10u)), 3u);
    // Low byte first: 3000 is 0x0BB8, so B8 0B 00 00, then type 0, then the length 4, which counts
    // the NUL after "abc". Three 4-byte fields and 4 bytes of text make 16.
    EXPECT_EQ(SerializePacket(3000u, 0u, "abc"), std::string("\xB8\x0B\0\0\0\0\0\0\x04\0\0\0abc\0", 16));
}

TEST_F(NmsWsLinks, FramesOfTheLinkOperations)
{
    ASSERT_EQ(Handle(OmNmsWebsocketSubscribe, Packed(3000u, 0u, {{"destination", dest_}, {"ack", "auto"}}, "")), 0u);
    const std::string first = Take(Tqmc());
    const size_t at = first.find("\nid:");
    ASSERT_NE(at, std::string::npos) << first;
    // The id depends on what was added to the shared manager before, so it is cut out of the
    // frame. If "\nid:12\n" starts at 20, the next line feed is at 26 and the length is 26 - 20 -
    // 4 = 2.
    const std::string id = first.substr(at + 4u, first.find('\n', at + 1u) - at - 4u);
    // The id line is inserted directly after the destination, ahead of the caller's remaining
    // headers.
    EXPECT_EQ(first, "SUBSCRIBE\ndestination:" + dest_ + "\nid:" + id + "\nack:auto\n\n");
    ASSERT_EQ(Handle(OmNmsWebsocketSubscribe, Packed(3000u, 0u, {{"destination", dest_}}, "")), 0u);
    EXPECT_EQ(Take(Tqmc()), "SUBSCRIBE\ndestination:" + dest_ + "\nid:" + id + "\n\n");
    // Send data on the TQMC link is a SEND frame with the same id; on the RSE link the body alone.
    EXPECT_EQ(Handle(OmNmsWebsocketSendData, Packed(3000u, 2u, {{"destination", dest_}}, "{\"a\":1}")), 0u);
    EXPECT_EQ(Take(Tqmc()), "SEND\ndestination:" + dest_ + "\nid:" + id + "\n\n{\"a\":1}");
    EXPECT_EQ(Handle(OmNmsWebsocketSendData, Packed(3001u, 2u, {{"destination", dest_}}, "raw text")), 0u);
    EXPECT_EQ(Take(Rse()), "raw text");
    // Type 5 sends the body as it is, even on the TQMC link, where type 2 would wrap it in a SEND
    // frame.
    EXPECT_EQ(Handle(OmNmsWebsocketSendData, Packed(3000u, 5u, {}, "direct")), 0u);
    EXPECT_EQ(Take(Tqmc()), "direct");
    // Type 3 becomes a CONNECT frame that keeps the caller's headers in order and gets no id. Type
    // 4 below becomes a bare DISCONNECT, and its header x is dropped.
    EXPECT_EQ(Handle(OmNmsWebsocketSendData, Packed(3000u, 3u, {{"login", "u"}, {"accept-version", "1.2"}}, "")), 0u);
    EXPECT_EQ(Take(Tqmc()), "CONNECT\nlogin:u\naccept-version:1.2\n\n");
    EXPECT_EQ(Handle(OmNmsWebsocketSendData, Packed(3000u, 4u, {{"x", "y"}}, "")), 0u);
    EXPECT_EQ(Take(Tqmc()), "DISCONNECT\n\n");
    // Unsubscribe names the id and forgets the destination: a second one fails, a new
    // subscription gets a higher id.
    EXPECT_EQ(Handle(OmNmsWebsocketUnsubscribe, Packed(3000u, 1u, {{"destination", dest_}}, "")), 0u);
    EXPECT_EQ(Take(Tqmc()), "UNSUBSCRIBE\ndestination:" + dest_ + "\nid:" + id + "\n\n");
    EXPECT_EQ(Handle(OmNmsWebsocketUnsubscribe, Packed(3000u, 1u, {{"destination", dest_}}, "")), 1u);
    ASSERT_EQ(Handle(OmNmsWebsocketSubscribe, Packed(3000u, 0u, {{"destination", dest_}}, "")), 0u);
    const std::string again = Take(Tqmc());
    // stoul stops at the line feed after the digits, so the rest of the frame does not matter.
    // Comparing numbers avoids the text order, in which "10" comes before "9".
    EXPECT_GT(std::stoul(again.substr(again.find("\nid:") + 4u)), std::stoul(id));
    // Eight headers and a destination would need a ninth entry: refused, nothing queued.
    std::vector<std::pair<std::string, std::string>> eight(7, {"h", "v"});
    eight.emplace_back("destination", dest_);
    EXPECT_EQ(Handle(OmNmsWebsocketSubscribe, Packed(3000u, 0u, eight, "")), 1u);
    EXPECT_EQ(Tqmc()->Size(), 0u);
    // A header value that would end its line early: refused.
    EXPECT_EQ(Handle(OmNmsWebsocketSendData, Packed(3000u, 2u, {{"destination", "/a\nid:9"}}, "b")), 1u);
    EXPECT_EQ(Tqmc()->Size(), 0u);
}

TEST_F(NmsWsLinks, ClosedLinksAndDestroy)
{
    NmsWsSetLinkForTest(NMS_WS_BUSINESS_TQMC, 3000u, NMS_WS_STATE_CLOSED);
    // On a closed link a subscription reports success although nothing is queued, while sending
    // data reports failure.
    EXPECT_EQ(Handle(OmNmsWebsocketSubscribe, Packed(3000u, 0u, {{"destination", dest_}}, "")), 0u);
    EXPECT_EQ(Handle(OmNmsWebsocketSendData, Packed(3000u, 2u, {{"destination", dest_}}, "x")), 1u);
    EXPECT_EQ(Tqmc()->Size(), 0u);
    // Another link id goes to the CWMP module, which takes it.
    EXPECT_EQ(Handle(OmNmsWebsocketSendData, Packed(4242u, 2u, {}, "x")), 0u);
    // A destroy request is nothing but the link id in four bytes.
    std::vector<uint8_t> id(4u, 0u);
    EXPECT_EQ(Handle(OmNmsWebsocketDestory, id), 1u);  // link id 0
    uint32_t link = 3001u;
    std::memcpy(id.data(), &link, sizeof(link));
    EXPECT_EQ(Handle(OmNmsWebsocketDestory, id), 0u);
    EXPECT_EQ(NmsWsByBusinessType(NMS_WS_BUSINESS_RSE)->state.load(), NMS_WS_STATE_CLOSED);
    EXPECT_EQ(Handle(OmNmsWebsocketDestory, id), 1u);  // already closed
    link = 5555u;
    std::memcpy(id.data(), &link, sizeof(link));
    EXPECT_EQ(Handle(OmNmsWebsocketDestory, id), 1u);  // no such link
    // A start-up while a link is up returns that link; a new one cannot be made here.
    NmsWsStartUpInfo info{};
    info.businessType = NMS_WS_BUSINESS_RSE;
    NmsWsSetLinkForTest(NMS_WS_BUSINESS_RSE, 3001u, NMS_WS_STATE_ESTABLISHED);
    uint32_t got = 0u;
    // The call must fill got with the id of the running link, not just return success.
    EXPECT_EQ(NmsWebsocketStartUp(&info, &got), 0u);
    EXPECT_EQ(got, 3001u);
    info.businessType = 7u;
    EXPECT_EQ(NmsWebsocketStartUp(&info, &got), 1u);
}

}  // namespace

namespace {

TEST(NmsWsClient, LinkIdsAndReassembly)
{
    // The counter is shared by the process, so the test checks the lower bound and the step of
    // one, not a fixed first id.
    const uint32_t a = NmsWsNextLinkId();
    EXPECT_GE(a, 3000u);
    EXPECT_EQ(NmsWsNextLinkId(), a + 1u);
    NmsWsReassembly r;
    std::string msg;
    const std::string big = nms_log_upload_like::Text(40000u);
    for (size_t i = 0; i < 5; ++i) {
        // Five pieces of 8000 bytes make the 40000. Only the fifth carries the final flag, so Take
        // must hold back the message until then.
        EXPECT_EQ(r.Append(big.data() + i * 8000u, 8000u, i == 4), 0);
        EXPECT_EQ(r.Take(&msg), i == 4) << i;
    }
    EXPECT_EQ(msg, big);
    // 65536 is the first power of two that holds 40000 bytes, and the buffer keeps that size after
    // the message is taken.
    EXPECT_EQ(r.Capacity(), 65536u);
    EXPECT_FALSE(r.Take(&msg));  // delivered once
    // Up to 1 MiB is taken; a larger message is refused and leaves an empty buffer.
    const std::string mib(NMS_WS_MESSAGE_MAX, 'm');
    EXPECT_EQ(r.Append(mib.data(), mib.size(), true), 0);
    ASSERT_TRUE(r.Take(&msg));
    EXPECT_EQ(msg.size(), mib.size());
    // Fills the buffer exactly to the limit without ending the message, so a single further byte
    // goes over it. The failure drops the whole message, and the next one starts afresh.
    EXPECT_EQ(r.Append(mib.data(), mib.size(), false), 0);
    EXPECT_EQ(r.Append("x", 1u, true), -1);
    EXPECT_FALSE(r.Take(&msg));
    EXPECT_EQ(r.Append("ok", 2u, true), 0);
    ASSERT_TRUE(r.Take(&msg));
    EXPECT_EQ(msg, "ok");
}

TEST(NmsWsClient, HeartPeriodOfTheTokenAnswer)
{
    struct Case {
        const char *text;
        uint32_t period;
    } cases[] = {
        {R"({"action":"tokenauthresponse","heartperiod":30})", 30u},
        {R"({"action":"tokenauthresponse","heartperiod": 45 })", 45u},
        {R"({"action":"tokenauthresponse","heartperiod":010})", 8u},  // a leading 0 reads as octal
        {R"({"action":"tokenauthresponse","heartperiod":0})", 0u},
        {R"({"action":"tokenauthresponse","heartperiod":"x"})", 0u},
        {R"({"action":"tokenauthresponse","heartperiod":99999999999999})", 0u},
        {R"({"action":"other","heartperiod":30})", 0u},
        {R"({"action":"tokenauthresponse"})", 0u},
    };
    for (const Case &c : cases) {
        // Anything but a usable number in a token answer gives 0: a quoted value, one too large
        // for 32 bits, a missing field or another action. A period of 0 also means no heartbeats
        // in NmsWsHeartbeat.
        EXPECT_EQ(GetHeartTimeOutValue(c.text), c.period) << c.text;
    }
    int32_t v = 0;
    // The prefix selects the base, so 0x1F is read as 1 * 16 + 15 = 31.
    EXPECT_EQ(WsClientStrToInt32("0x1F", &v), 0);
    EXPECT_EQ(v, 31);
    EXPECT_EQ(WsClientStrToInt32("", &v), -1);
    EXPECT_EQ(WsClientStrToInt32("99999999999", &v), -1);
    EXPECT_EQ(WsClientStrToInt32(nullptr, &v), -1);
}

TEST(NmsWsClient, HandshakeHeadersByAuthorisationType)
{
    NmsWebsocketHeader extra[2] = {};
    std::strcpy(extra[0].name, "X-One");
    std::strcpy(extra[0].value, "1");
    std::strcpy(extra[1].name, "X-Two");
    std::strcpy(extra[1].value, "2");
    const std::string id = "0123456789abcdef";
    struct Case {
        uint32_t type;
        const char *agent;
        std::string want;
    } cases[] = {
        {0u, "", "Authorization: Basic tok\r\nX-Request-ID:" + id + "\r\nUser-Agent: fernvault quillon\r\n"},
        {1u, "ua", "authorization:tok\r\nX-Request-ID:" + id + "\r\nUser-Agent:ua \r\nX-One:1\r\nX-Two:2\r\n"},
        {2u, "ua", "Authorization: Basic tok\r\nConference-Authorization: Basic conf\r\nUser-Agent: ua\r\n"},
        {3u, "ua", "Authorization: Bearer tok\r\n"},
        {4u, "ua", ""},
    };
    for (const Case &c : cases) {
        std::string out;
        // Compared byte for byte because spelling and spacing differ by type. Types 0 and 2 to 4
        // leave out the extra headers, an empty agent in type 0 gets the default text, and type 4
        // succeeds with no headers at all.
        EXPECT_TRUE(NmsWsHandshakeHeaders(c.type, "tok", "conf", c.agent, id, extra, 2u, &out)) << c.type;
        EXPECT_EQ(out, c.want) << c.type;
    }
    std::string out;
    // A line break inside a token would end its header and let the rest count as a header of its
    // own, so the call fails even for a single line feed at the end.
    EXPECT_FALSE(NmsWsHandshakeHeaders(0u, "tok\r\nX-Evil: 1", "", "", id, nullptr, 0u, &out));
    EXPECT_FALSE(NmsWsHandshakeHeaders(3u, "tok\n", "", "", id, nullptr, 0u, &out));
    // The same rule holds for the extra headers, tried with type 1 because that is the type that
    // sends them.
    std::strcpy(extra[1].value, "2\r\nX-Evil:1");
    EXPECT_FALSE(NmsWsHandshakeHeaders(1u, "tok", "", "", id, extra, 2u, &out));
}

TEST(NmsWsClient, CaFilesOfTheFolderAndHeartbeats)
{
    vyra::test::TempDir dir("nmswsca");
    for (const char *f : {"a.pem", "b.PEM", "c.pem.bak", ".pem", "d.pem.pem"}) {
        std::ofstream(dir.path() + "/" + f) << "x";
    }
    // Only a.pem is listed: the ending is case-sensitive, it must come last, a name that is
    // nothing but the ending does not count, and neither does one in which it occurs twice.
    EXPECT_EQ(WsClientGetDirAllFiles(dir.path()), std::vector<std::string>{dir.path() + "/a.pem"});
    // An empty path and a missing folder give an empty list, not an error.
    EXPECT_TRUE(WsClientGetDirAllFiles("").empty());
    EXPECT_TRUE(WsClientGetDirAllFiles(dir.path() + "/none").empty());

    NmsWsHeartbeat hb;
    EXPECT_FALSE(hb.Due(10000u));  // no period, no heartbeats
    hb.period = 30u;
    // The first call with a period is due at once and sets the reference time. A call that is not
    // due leaves it alone: 11999 is 1999 after 10000 and too early, while 12000 is 2000 after it
    // and due.
    EXPECT_TRUE(hb.Due(10000u));
    EXPECT_FALSE(hb.Due(11999u));
    EXPECT_TRUE(hb.Due(12000u));
    EXPECT_TRUE(hb.Due(5000u));  // the clock went back
    // Three pings go out unanswered; the fourth due heartbeat ends the link.
    EXPECT_EQ(hb.Process(), 1);
    EXPECT_EQ(hb.Process(), 1);
    EXPECT_EQ(hb.Process(), 1);
    // Ending the link also sets the count back to 0, so the next Process call starts again with a
    // first ping.
    EXPECT_EQ(hb.Process(), -1);
    EXPECT_EQ(hb.missed, 0u);
    EXPECT_EQ(hb.Process(), 1);
    // One ping is outstanding here; an answer clears the whole count, so only pings unanswered in
    // a row can end the link.
    hb.Answered();
    EXPECT_EQ(hb.missed, 0u);
}

}  // namespace
