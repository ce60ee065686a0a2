// SRV names, questions and the reading of SRV replies: ordering, merge with the additional
// section, and the replies that are refused.
#include "dns_internal.h"
#include "dns_test_responder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the steps below a lookup without any network: building the name and the question, reading
// a reply into a list, and the list itself. Query makes a real question with DNS_SrvBuildMsg, the
// reply builders turn it into a reply, and Parse feeds that to DnsSrvParseReply and copies the
// outcome into plain vectors. Query and Parse share kName and kId, because a reply is accepted
// only if its identifier and question match what was asked. A test of a mismatch changes one of
// the two on purpose.
constexpr uint16_t kA = 1, kCname = 5, kAaaa = 28, kSrv = 33;
constexpr const char *kName = "_sip._tcp.example.com";
constexpr uint16_t kId = 0x4242;

Bytes Query(const char *name = kName, uint16_t id = kId)
{
    // The name is copied to a writable buffer because DNS_SrvBuildMsg removes a trailing dot in
    // place.
    char buf[256];
    snprintf(buf, sizeof buf, "%s", name);
    uint8_t msg[516] = {};
    uint32_t len = 0;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a helper with a
    // result cannot do.
    EXPECT_EQ(DNS_SrvBuildMsg(buf, msg, 512, id, &len), 0u);
    return Bytes(msg, msg + len);
}

// Outcome of one Parse call. The TTLs are filled on success only, and ttls[i] belongs to
// records[i]; records holds whatever the list contained, even after an error.
struct Parsed {
    uint32_t result = 0;
    std::vector<DnsSrvRecord> records;
    std::vector<uint32_t> ttls;
};

Parsed Parse(const Bytes &reply, uint32_t capacity = 10, const char *asked = kName)
{
    Parsed p;
    DnsList list{};
    EXPECT_EQ(DNS_ListInit(&list), 0u);
    // The parser gets a bare pointer, so the array is sized to the full capacity beforehand and
    // cut to the returned count later.
    std::vector<uint32_t> ttls(capacity, 0);
    uint32_t count = capacity;
    p.result = DnsSrvParseReply(reply.data(), reply.size(), kId, asked, &count, &list, ttls.data());
    for (uint32_t i = 0; i < DNS_ListGetSize(&list); ++i) {
        void *e = nullptr;
        DNS_ListGetElem(&list, i, &e);
        // Copied by value, because the list is torn down before this function returns.
        p.records.push_back(*static_cast<DnsSrvRecord *>(e));
    }
    if (p.result == 0) {
        EXPECT_EQ(count, p.records.size());
        p.ttls.assign(ttls.begin(), ttls.begin() + count);
    }
    DNS_ListUninit(&list);
    return p;
}

std::string Addr(const DnsSrvRecord &r)
{
    static const DnsIpAddr kNone{};
    if (memcmp(&r.stAddr, &kNone, sizeof kNone) == 0) {
        return "-";
    }
    char buf[64] = {};
    inet_ntop(r.stAddr.ulType == 0 ? AF_INET : AF_INET6, &r.stAddr.uHost, buf, sizeof buf);
    return buf;
}

TEST(SrvNameTest, ServiceProtocolAndDomainLimits)
{
    char buf[256];
    // The limits are tested on both sides: 14 characters of service pass and 15 fail.
    // "_sip._tcp.example.com" has 21 characters, so a buffer of 21 lacks room for the terminator
    // and 22 is just enough. A domain label of 64 is one over the DNS limit of 63.
    struct Case {
        std::string service, protocol, domain;
        uint32_t size;
        uint32_t expect;
    } const cases[] = {
        {std::string(14, 's'), "tcp", "example.com", 256, 0},
        {std::string(15, 's'), "tcp", "example.com", 256, DNS_ERR_SRV_NAME},
        {"sip", std::string(64, 'p'), "example.com", 256, DNS_ERR_SRV_NAME},
        {"sip", "tcp", std::string(64, 'd') + ".com", 256, DNS_ERR_NAME_TOO_LONG},
        {"sip", "tcp", "example.com", 21, DNS_ERR_NAME_TOO_LONG},
        {"sip", "tcp", "example.com", 22, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service + " " + c.protocol + " " + c.domain);
        EXPECT_EQ(DNS_SrvBuildName(c.service.c_str(), c.protocol.c_str(), c.domain.c_str(), buf, c.size), c.expect);
    }
    ASSERT_EQ(DNS_SrvBuildName("sip", "tcp", "example.com", buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "_sip._tcp.example.com");
    EXPECT_EQ(DNS_SrvBuildName(nullptr, "tcp", "example.com", buf, sizeof buf), DNS_ERR_SRV_NAME);
    EXPECT_EQ(VYRA_NETB_DnsGetSrvByAsynResolveEx("sip", "tcp", nullptr, 1, 1, nullptr, nullptr, 0), DNS_ERR_SRV_NAME);
}

TEST(SrvNameTest, QuestionIsOneSrvQuestionWithRecursionDesired)
{
    char name[256] = "_ldap._tcp.example.org.";
    uint8_t msg[516] = {};
    uint32_t len = 0;
    // This question needs just 40 bytes and 271 are still refused, so the size check does not go
    // by the length of the actual name.
    EXPECT_EQ(DNS_SrvBuildMsg(name, msg, 271, 7, &len), DNS_ERR_SRV_MSG_SIZE);
    ASSERT_EQ(DNS_SrvBuildMsg(name, msg, 512, 0x1234, &len), 0u);
    EXPECT_STREQ(name, "_ldap._tcp.example.org") << "the trailing dot is removed in place";
    Bytes q(msg, msg + len);
    // Header 12, name 24 and 4 for type and class. The 22 characters of the name grow by two: a
    // length byte before the first label and the zero byte at the end, while the dots become the
    // other length bytes.
    EXPECT_EQ(len, 12u + 24u + 4u);
    EXPECT_EQ(q[0], 0x12);
    EXPECT_EQ(q[1], 0x34);
    // Of the flags only recursion desired is set.
    EXPECT_EQ(DNS_Build2Bytes(&q[2]), 0x0100);
    EXPECT_EQ(DNS_Build2Bytes(&q[4]), 1);
    EXPECT_EQ(QuestionName(q), "_ldap._tcp.example.org");
    EXPECT_EQ(QuestionType(q), kSrv);
    // The arguments follow the header's bit order: response 0x8000, authoritative 0x0400,
    // recursion desired 0x0100, recursion available 0x0080 and reply code 3 add up to 0x8583.
    EXPECT_EQ(DNS_SrvBuildOptions(1, 0, 1, 0, 1, 1, 0, 3), 0x8583);
}

TEST(SrvReplyTest, AnswersAreOrderedByPriorityThenWeightNewEqualsFirst)
{
    // Records a and b are equal in priority and weight; b is read later and goes in front. c comes
    // first because a higher weight wins within priority 1, and d comes last in spite of its
    // weight of 50.
    Bytes reply = BuildReply(Query(), 0,
                             {{"", kSrv, 100, Srv(1, 5, 5060, "a.example.com")},
                              {"", kSrv, 200, Srv(1, 5, 5061, "b.example.com")},
                              {"", kSrv, 300, Srv(2, 50, 5062, "d.example.com")},
                              {"", kSrv, 400, Srv(1, 10, 5063, "c.example.com")}});
    Parsed p = Parse(reply);
    ASSERT_EQ(p.result, 0u);
    std::vector<std::string> order;
    for (const auto &r : p.records) {
        order.push_back(r.szTarget);
        EXPECT_EQ(Addr(r), "-");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"c.example.com", "b.example.com", "a.example.com", "d.example.com"}));
    // The TTLs must move together with their records when a later one is inserted ahead.
    EXPECT_EQ(p.ttls, (std::vector<uint32_t>{400, 200, 100, 300}));
    EXPECT_EQ(p.records[0].usPort, 5063);
    EXPECT_EQ(p.records[0].usWeight, 10);

    // A capacity of 1 yields the best of all four answers, not the first one read.
    Parsed one = Parse(reply, 1);
    ASSERT_EQ(one.result, 0u);
    ASSERT_EQ(one.records.size(), 1u);
    EXPECT_STREQ(one.records[0].szTarget, "c.example.com");
}

TEST(SrvReplyTest, AdditionalAddressesAreMergedUntilTheFirstUnusableRecord)
{
    Bytes reply = BuildReplyWithExtra(
        Query(), 0,
        {{"", kSrv, 60, Srv(10, 0, 443, "web.example.com")}, {"", kSrv, 60, Srv(20, 0, 443, "alt.example.com")}},
        {{"WEB.example.com", kA, 60, A(10, 0, 0, 1)},
         {"web.example.com", kAaaa, 60, Aaaa("2001:db8::1")},
         {"web.example.com", kA, 60, A(255, 255, 255, 255)},
         {"alt.example.com", kA, 60, A(10, 0, 0, 2)}});
    Parsed p = Parse(reply);
    ASSERT_EQ(p.result, 0u);
    ASSERT_EQ(p.records.size(), 3u);
    EXPECT_EQ(Addr(p.records[0]), "10.0.0.1");
    EXPECT_EQ(Addr(p.records[1]), "2001:db8::1");
    EXPECT_STREQ(p.records[2].szTarget, "alt.example.com");
    EXPECT_EQ(Addr(p.records[2]), "-") << "the broadcast address ended the additional section";
}

TEST(SrvReplyTest, RefusedReplies)
{
    Bytes q = Query();
    Bytes selfPointer = BuildReply(q, 0, {{"", kSrv, 60, Srv(1, 1, 1, "x.example.com")}});
    // Point the target at itself.
    size_t target = selfPointer.size() - EncodeName("x.example.com").size();
    selfPointer.resize(target);
    // A compression pointer is two bytes: the top two bits set, then a 14-bit offset. Here the
    // offset is the pointer's own position, which would loop for ever if followed blindly.
    selfPointer.push_back(static_cast<uint8_t>(0xC0 | (target >> 8)));
    selfPointer.push_back(static_cast<uint8_t>(target));
    selfPointer[selfPointer.size() - 2 - 6 - 1] = 8; // RDLENGTH: 6 + the pointer
    Bytes forward = selfPointer;
    // The pointer occupies target and target + 1, and five zero bytes follow. Offset target + 4 is
    // thus a valid empty name, and the direction of the pointer is all that is wrong.
    forward.back() = static_cast<uint8_t>(target + 4);
    forward.insert(forward.end(), {0, 0, 0, 0, 0});

    Bytes good = BuildReply(q, 0, {{"", kSrv, 60, Srv(1, 1, 1, "x.example.com")}});
    Bytes otherId = good;
    // Turns the identifier 0x4242 into 0x4243; nothing else in the reply changes.
    otherId[1] ^= 1;
    Bytes otherQuestion = BuildReply(Query("_sip._tcp.evil.com"), 0, {{"", kSrv, 60, Srv(1, 1, 1, "x.example.com")}});
    // The codes keep different failures apart. A single root target means that the service is not
    // offered, and a CNAME first is refused even with a good SRV record behind it. Damaged or
    // mismatched replies share DNS_ERR_SRV_REPLY, while a sound reply whose records belong to
    // another owner gives DNS_ERR_SRV_NO_RECORD.
    struct Case {
        const char *what;
        Bytes reply;
        uint32_t expect;
    } const cases[] = {
        {"root target only", BuildReply(q, 0, {{"", kSrv, 60, Srv(0, 0, 0, "")}}), DNS_ERR_SRV_NOT_OFFERED},
        {"a CNAME answer", BuildReply(q, 0, {{"", kCname, 60, EncodeName("alias.example.com")},
                                             {"", kSrv, 60, Srv(1, 1, 1, "x.example.com")}}),
         DNS_ERR_SRV_NOT_SRV},
        {"name error", BuildReply(q, 3, {}), DNS_ERR_SRV_REPLY},
        {"no answer", BuildReply(q, 0, {}), DNS_ERR_SRV_REPLY},
        {"another identifier", otherId, DNS_ERR_SRV_REPLY},
        {"another question", otherQuestion, DNS_ERR_SRV_REPLY},
        {"pointer to itself", selfPointer, DNS_ERR_SRV_REPLY},
        {"pointer forward", forward, DNS_ERR_SRV_REPLY},
        {"header only", Bytes(q.begin(), q.begin() + 12), DNS_ERR_SRV_REPLY},
        {"cut record", Bytes(good.begin(), good.end() - 3), DNS_ERR_SRV_REPLY},
        {"answers for another owner only",
         BuildReply(q, 0, {{"_sip._tcp.evil.com", kSrv, 60, Srv(1, 1, 1, "x.example.com")}}), DNS_ERR_SRV_NO_RECORD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p = Parse(c.reply);
        EXPECT_EQ(p.result, c.expect);
    }
}

TEST(SrvReplyTest, LongNamesEndTheRead)
{
    // A target of five 63-character labels expands past 254 characters.
    std::string label(63, 'x');
    // Each label is legal by itself; together with the four dots the name comes to 319 characters.
    std::string target = label + "." + label + "." + label + "." + label + "." + label;
    Parsed p = Parse(BuildReply(Query(), 0, {{"", kSrv, 60, Srv(1, 1, 1, target)}}));
    EXPECT_EQ(p.result, DNS_ERR_SRV_NAME_LONG);
}

TEST(SrvListTest, PushInsertRemovePopAndGrowth)
{
    DnsList list{};
    ASSERT_EQ(DNS_ListInit(&list), 0u);
    EXPECT_EQ(list.ulCapacity, 10u);
    void *e = nullptr;
    EXPECT_EQ(DNS_ListPop(&list, &e), DNS_ERR_LIST_EMPTY);
    EXPECT_EQ(DNS_ListGetTop(&list), nullptr);
    for (int i = 0; i < 25; ++i) {
        // Elements are allocated one by one with malloc. The test frees those it takes out and
        // leaves the others to DNS_ListUninit.
        auto *v = static_cast<int *>(malloc(sizeof(int)));
        *v = i;
        ASSERT_EQ(DNS_ListPush(&list, v), 0u);
    }
    // Doubling from 10 gives 20 at the 11th push and 40 at the 21st, so 25 elements end at a
    // capacity of 40.
    EXPECT_EQ(list.ulCapacity, 40u);
    auto *front = static_cast<int *>(malloc(sizeof(int)));
    *front = -1;
    // Index 25 equals the size: inserting cannot be used to append. The refused element still
    // belongs to the caller and is used again in the next call.
    EXPECT_EQ(DNS_ListInsertAt(&list, 25, front), DNS_ERR_LIST_INDEX);
    ASSERT_EQ(DNS_ListInsertAt(&list, 0, front), 0u);
    ASSERT_EQ(DNS_ListGetElem(&list, 0, &e), 0u);
    EXPECT_EQ(*static_cast<int *>(e), -1);
    ASSERT_EQ(DNS_ListRemoveAt(&list, 0), 0u);
    // Removal only takes the pointer out of the list, so the element is freed here.
    free(front);
    // Back at 25 elements, the highest valid index is 24.
    EXPECT_EQ(DNS_ListGetElem(&list, 25, &e), DNS_ERR_LIST_INDEX);
    ASSERT_EQ(DNS_ListPop(&list, &e), 0u);
    EXPECT_EQ(*static_cast<int *>(e), 24);
    free(e);
    // Reading the top leaves the element in the list, as the size of 24 on the next line confirms;
    // it must not be freed here.
    EXPECT_EQ(*static_cast<int *>(DNS_ListGetTop(&list)), 23);
    EXPECT_EQ(DNS_ListGetSize(&list), 24u);
    DNS_ListUninit(&list);
    EXPECT_EQ(list.ppvElems, nullptr);
    EXPECT_EQ(list.ulSize, 0u);
}

} // namespace
