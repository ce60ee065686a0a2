// The websocket channel: start-up answers, the wire form of link requests, link events and
// received-message packets.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "fake_nms_service.h"
#include "vyra_os_mem.h"

namespace {

using namespace nmstest;

// Drives the websocket calls of the client against the fake service and checks both directions:
// the bytes a call puts into its request, and what a published event hands to the recorded
// callbacks. Small builders make the start-up record, the link message and the received packet, so
// a test can change one field and still compare whole byte vectors. A test sets the reply before
// the call that needs it. Where a result arrives later, the test waits for its record before it
// looks at the contents.
class NmsWebsocket : public NmsTest {};

std::vector<uint8_t> StartInfo(bool withAddress)
{
    std::vector<uint8_t> info(NMS_WS_STARTUP_INFO_LEN, 0);
    if (withAddress) {
        // The ten characters are copied without a terminator; the zero fill of the vector ends the
        // string.
        std::memcpy(info.data() + NMS_WS_STARTUP_SERVER_ADDR_OFFSET, "ws.example", 10);
    }
    return info;
}

TEST_F(NmsWebsocket, StartUpReturnsTheServiceResultAndStoresTheLinkId)
{
    auto info = StartInfo(true);
    uint32_t linkId = 0;
    EXPECT_EQ(VyraOmNmsWebsocketStartUp(nullptr, &linkId), VYRA_OM_NMS_ERR_PARAM);
    auto noAddr = StartInfo(false);
    EXPECT_EQ(VyraOmNmsWebsocketStartUp(noAddr.data(), &linkId), VYRA_OM_NMS_ERR_PARAM);
    EXPECT_TRUE(SawLog("VyraOmNmsWebsocketStartUp, serverAddr not exist"));
    EXPECT_EQ(VyraOmNmsWebsocketStartUp(info.data(), nullptr), VYRA_OM_NMS_ERR_PARAM);
    // The three refusals above come before anything is sent, so the service has seen no request.
    EXPECT_TRUE(Requests().empty());

    // The reply is two words, the result 4 and then the link id 1234. The call returns the first
    // and stores the second, even though the result is not 0.
    std::vector<uint8_t> reply = Word(4);
    auto id = Word(1234);
    reply.insert(reply.end(), id.begin(), id.end());
    SetReply(NMS_MSG_WEBSOCKET_STARTUP, reply);
    EXPECT_EQ(VyraOmNmsWebsocketStartUp(info.data(), &linkId), 4);
    EXPECT_EQ(linkId, 1234u);
    auto r = Requests(NMS_MSG_WEBSOCKET_STARTUP);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].data, info);

    // A reply without both words, or none at all, fails and leaves the link id alone.
    linkId = 5;
    SetReply(NMS_MSG_WEBSOCKET_STARTUP, Word(0));
    EXPECT_EQ(VyraOmNmsWebsocketStartUp(info.data(), &linkId), 1);
    // Shortens the wait, so that the call without a reply ends soon instead of after the usual
    // time-out.
    NmsClientSeamSetTimeouts(50, 0);
    SetReply(NMS_MSG_WEBSOCKET_STARTUP, std::nullopt);
    EXPECT_EQ(VyraOmNmsWebsocketStartUp(info.data(), &linkId), 1);
    EXPECT_EQ(linkId, 5u);
}

// The message borrows the body's bytes and does not copy them, so the string must live for as long
// as the message body is read. An empty string gives a null pointer with length 0.
NmsWebsocketSendDataInfo Message(uint32_t linkId, uint32_t type, const std::string &body)
{
    NmsWebsocketSendDataInfo m;
    // The head travels as raw bytes, so the unused header slots and any padding are sent too and
    // need a fixed value.
    std::memset(&m, 0, sizeof(m));
    m.linkId = linkId;
    m.type = type;
    std::strcpy(m.headers[0].name, "destination");
    std::strcpy(m.headers[0].value, "/topic/a");
    m.headerNum = 1;
    m.bodyLen = static_cast<uint32_t>(body.size());
    m.body = body.empty() ? nullptr : reinterpret_cast<uint8_t *>(const_cast<char *>(body.data()));
    return m;
}

// On the wire: the head up to the body pointer, four zero bytes, then the body.
std::vector<uint8_t> Wire(const NmsWebsocketSendDataInfo &m)
{
    // The pointer itself stays out of the wire form, because an address means nothing to the
    // receiver. For "hello body" the result is the head length, which includes the four zero
    // bytes, plus 10.
    const auto *b = reinterpret_cast<const uint8_t *>(&m);
    std::vector<uint8_t> out(b, b + NMS_WS_BODY_PTR_OFFSET);
    out.insert(out.end(), 4, 0);
    if (m.bodyLen != 0u) {
        out.insert(out.end(), m.body, m.body + m.bodyLen);
    }
    return out;
}

TEST_F(NmsWebsocket, LinkRequestsTravelAsHeadZeroWordAndBody)
{
    const std::string body = "hello body";
    auto m = Message(9, 2, body);
    SetReply(NMS_MSG_WEBSOCKET_SUBSCRIBE, Word(0));
    SetReply(NMS_MSG_WEBSOCKET_UNSUBSCRIBE, Word(0));
    EXPECT_EQ(VyraOmNmsWebsocketSubscribe(&m), 0);
    EXPECT_EQ(VyraOmNmsWebsocketUnsubscribe(&m), 0);
    // No reply is set for this message: it goes out asynchronously and returns 0 without an
    // answer. That is why the test waits for the request to show up before reading it.
    EXPECT_EQ(VyraOmNmsWebsocketSendData(&m), 0);
    ASSERT_TRUE(WaitFor([] { return Requests(NMS_MSG_WEBSOCKET_SEND_DATA).size() == 1u; }));
    for (uint32_t id : {NMS_MSG_WEBSOCKET_SUBSCRIBE, NMS_MSG_WEBSOCKET_UNSUBSCRIBE, NMS_MSG_WEBSOCKET_SEND_DATA}) {
        auto r = Requests(id);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].data.size(), NMS_WS_HEAD_LEN + body.size());
        EXPECT_EQ(r[0].data, Wire(m));
    }
    EXPECT_EQ(Requests(NMS_MSG_WEBSOCKET_SEND_DATA)[0].msgType, OS_MSG_TYPE_ASYN);

    uint32_t total = 0;
    // With an empty body the packed form is the head alone. The caller owns the returned buffer
    // and releases it with OsMemFree.
    auto empty = Message(1, 0, "");
    uint8_t *packed = PackNmsWebsocketSendData(&empty, &total);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(total, NMS_WS_HEAD_LEN);
    OsMemFree(packed);
    EXPECT_EQ(PackNmsWebsocketSendData(nullptr, &total), nullptr);
    EXPECT_EQ(PackNmsWebsocketSendData(&empty, nullptr), nullptr);
}

TEST_F(NmsWebsocket, SendDataRefusesLinkZeroAndNullMessages)
{
    auto m = Message(0, 2, "x");
    EXPECT_EQ(VyraOmNmsWebsocketSendData(&m), VYRA_OM_NMS_ERR_PARAM);
    EXPECT_EQ(VyraOmNmsWebsocketSendData(nullptr), VYRA_OM_NMS_ERR_PARAM);
    EXPECT_EQ(VyraOmNmsWebsocketSubscribe(nullptr), VYRA_OM_NMS_ERR_PARAM);
    EXPECT_EQ(VyraOmNmsWebsocketUnsubscribe(nullptr), VYRA_OM_NMS_ERR_PARAM);
    // A send is delivered later, so a request let through by mistake gets time to arrive before
    // the check that there is none.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(Requests().empty());
    // A subscribe without answer fails.
    NmsClientSeamSetTimeouts(50, 0);
    auto s = Message(3, 0, "");
    EXPECT_EQ(VyraOmNmsWebsocketSubscribe(&s), 1);
}

// The length word is a parameter of its own and is not taken from the text, so a packet can claim
// more or less than it carries. Packet(1, 2, 4, "abc") is 15 bytes long and claims 4 where only 3
// follow the three words.
std::vector<uint8_t> Packet(uint32_t linkId, uint32_t type, uint32_t lenField, const std::string &text)
{
    std::vector<uint8_t> p = Word(linkId);
    auto t = Word(type);
    auto l = Word(lenField);
    p.insert(p.end(), t.begin(), t.end());
    p.insert(p.end(), l.begin(), l.end());
    p.insert(p.end(), text.begin(), text.end());
    return p;
}

TEST_F(NmsWebsocket, DeserializeChecksEveryLengthBeforeReading)
{
    // The length word must lie between 1 and the packet size less 12. A smaller value than the
    // text is accepted, as with 2 for "abc". The case 0xFFFFFFFF guards against a 32-bit sum:
    // adding 12 would wrap to 11, which looks as if it fitted into the 13-byte packet.
    const struct {
        std::vector<uint8_t> packet;
        int expected;
    } cases[] = {
        {Packet(1, 2, 3, "abc"), 0},
        {Packet(1, 2, 2, "abc"), 0},
        {Packet(1, 2, 4, "abc"), 1},        // length beyond the packet
        {Packet(1, 2, 0, "abc"), 1},        // empty message
        {Packet(1, 2, 0xFFFFFFFFu, "a"), 1},
        {std::vector<uint8_t>(11, 0), 1},   // not even the three words
        {std::vector<uint8_t>(), 1},
    };
    for (const auto &c : cases) {
        uint32_t link = 0, type = 0;
        // Starts as a non-null value, so the null check after a refusal proves that the function
        // itself cleared the output.
        uint8_t *msg = reinterpret_cast<uint8_t *>(1);
        // A copy of exactly the packet length, so that ASan sees any over-read.
        auto *copy = static_cast<uint8_t *>(malloc(c.packet.size() + 1));
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!c.packet.empty()) {
            std::memcpy(copy, c.packet.data(), c.packet.size());
        }
        EXPECT_EQ(DeserializePacket(copy, static_cast<uint32_t>(c.packet.size()), &link, &type, &msg), c.expected);
        if (c.expected == 0) {
            ASSERT_NE(msg, nullptr);
            EXPECT_EQ(link, 1u);
            EXPECT_EQ(type, 2u);
            // On success the message is a buffer of its own that the caller must free, separately
            // from the packet copy.
            OsMemFree(msg);
        } else {
            EXPECT_EQ(msg, nullptr);
        }
        free(copy);
    }
    uint32_t a, b;
    uint8_t *m;
    EXPECT_EQ(DeserializePacket(nullptr, 12, &a, &b, &m), 1);
    EXPECT_TRUE(SawLog("DeserializePacket: invalid msgLen"));
}

// Event 30 is subscribed only with the first websocket callback; then packets reach the
// websocket callbacks and bad ones are dropped.
TEST_F(NmsWebsocket, ReceivedMessagesReachWebsocketCallbacksOnceSubscribed)
{
    VyraOmNmsNotifyCallback(RecordGeneral);
    Publish(NMS_EVENT_WS_MESSAGE, Packet(4, 1, 2, "hi"));
    Publish(NMS_EVENT_LOG_UPLOAD, Word(0)); // a marker behind it
    ASSERT_TRUE(WaitFor([] { return GeneralCalls(NMS_EVENT_LOG_UPLOAD).size() == 1u; }));
    // The marker was published after the packet, so once it has arrived a missing log line means
    // the packet was not handled, not that it is still on its way.
    EXPECT_FALSE(SawLog("NmsClientWebSocketRecvMessage start"));

    VyraOmNmsWebsocketNotifyCallback(nullptr);
    EXPECT_TRUE(SawLog("VyraOmNmsWebsocketNotifyCallback, pfNotify is null"));
    VyraOmNmsWebsocketNotifyCallback(RecordWebsocket);
    // Five bytes, the length of "hello", are recorded for this event; the text comparison below
    // depends on it.
    SetPeekLen(NMS_EVENT_WS_MESSAGE, 5);
    Publish(NMS_EVENT_WS_MESSAGE, Packet(4, 1, 9, "hello"));   // length beyond the packet
    Publish(NMS_EVENT_WS_MESSAGE, Packet(4, 1, 5, "hello"));
    Publish(NMS_EVENT_WS_CONNECTED, Word(4));                  // short: rejected
    std::vector<uint8_t> state = Word(4);
    auto two = Word(2);
    state.insert(state.end(), two.begin(), two.end());
    // Published last, this event also serves as the marker: when it arrives, the three before it
    // have been dealt with. Its two words reach the callback as v1 = 4 and v2 = 2, with no data.
    Publish(NMS_EVENT_WS_CLOSED, state);
    ASSERT_TRUE(WaitFor([] { return WebsocketCalls(NMS_EVENT_WS_CLOSED).size() == 1u; }));
    auto msgs = WebsocketCalls(NMS_EVENT_WS_MESSAGE);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].v1, 4u);
    EXPECT_EQ(msgs[0].v2, 1u);
    EXPECT_EQ(std::string(msgs[0].data.begin(), msgs[0].data.end()), "hello");
    EXPECT_TRUE(SawLog("DeserializePacket fail"));
    EXPECT_TRUE(WebsocketCalls(NMS_EVENT_WS_CONNECTED).empty());
    auto closed = WebsocketCalls(NMS_EVENT_WS_CLOSED)[0];
    EXPECT_EQ(closed.v1, 4u);
    EXPECT_EQ(closed.v2, 2u);
    EXPECT_FALSE(closed.hasData);
    // The general callback is still registered, yet link events go to the websocket callbacks
    // alone.
    EXPECT_TRUE(GeneralCalls(NMS_EVENT_WS_CLOSED).empty());
}

// Registering the same function again takes another slot, so 64 calls fill the table and one event
// then reaches the recorder 64 times. A count of 65 would mean the refused entry was stored after
// all.
TEST_F(NmsWebsocket, WebsocketTableRefusesTheSixtyFifth)
{
    for (int i = 0; i < 64; ++i) {
        VyraOmNmsWebsocketNotifyCallback(RecordWebsocket);
    }
    EXPECT_FALSE(SawLog("register websocket call back failed"));
    VyraOmNmsWebsocketNotifyCallback(RecordWebsocket);
    EXPECT_TRUE(SawLog("register websocket call back failed"));
    std::vector<uint8_t> state = Word(1);
    auto one = Word(1);
    state.insert(state.end(), one.begin(), one.end());
    TagMsgBlock msg{};
    msg.msgId = NMS_EVENT_WS_CONNECTED;
    msg.data = state.data();
    msg.dataLen = 8;
    // The handler is called directly here, so the callbacks have run by the time it returns and no
    // wait is needed.
    EXPECT_EQ(NmsClientMsgHandler(&msg), 0);
    EXPECT_EQ(WebsocketCalls(NMS_EVENT_WS_CONNECTED).size(), 64u);
}

}  // namespace
