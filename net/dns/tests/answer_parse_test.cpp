// What is taken from an answer: header checks, the echoed question, the CNAME chain, limits
// and malformed names.
#include "dns_internal.h"
#include "dns_test_responder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint16_t kA = 1, kCname = 5, kAaaa = 28;

// Builds a query in wire form, high byte first: id 0x1234 becomes 0x12, 0x34. The default id is
// the one the parse test expects, so a reply made from this query matches unless a case alters it.
Bytes Query(const std::string &name, uint16_t type, uint16_t id = 0x1234)
{
    // Twelve header bytes: the id, flags 0x0100 (recursion desired), a question count of 1 and
    // three zero counts.
    Bytes q = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    Bytes n = EncodeName(name);
    q.insert(q.end(), n.begin(), n.end());
    q.push_back(static_cast<uint8_t>(type >> 8));
    q.push_back(static_cast<uint8_t>(type));
    // Class 1, Internet, closes the question.
    q.push_back(0);
    q.push_back(1);
    return q;
}

// Gives 2001:: with the last byte set, so Aaaa(9) is 2001::9 and that byte alone tells which
// record was taken.
Bytes Aaaa(uint8_t last)
{
    Bytes b(16, 0);
    b[0] = 0x20;
    b[1] = 0x01;
    b[15] = last;
    return b;
}

struct ParseCase {
    const char *what;
    std::string qname;
    uint16_t qtype;
    Bytes reply;
    // Passed in as the count; the parser must replace it with the number of addresses taken, which
    // is 0 in the refused cases.
    uint32_t capacity;
    uint32_t result;
    std::vector<uint32_t> ttls; // one per address taken
    std::vector<uint8_t> lastBytes; // last address byte of each address taken
};

// Replies that BuildReply can't express directly are made by altering a good one, so each differs
// from an accepted reply in one respect.
std::vector<ParseCase> Cases()
{
    const std::string n = "host.example.test";
    Bytes qa = Query(n, kA), q6 = Query(n, kAaaa);
    std::vector<TestRecord> twelve;
    for (uint8_t i = 1; i <= 12; ++i) {
        // TTL and last byte both follow i, so the expected 101 to 110 and 1 to 10 show that the
        // first ten are kept, in order.
        twelve.push_back({"", kA, 100u + i, A(10, 0, 0, i)});
    }
    Bytes idMismatch = BuildReply(qa, 0, {{"", kA, 60, A(10, 0, 0, 1)}});
    // Byte 1 is the low half of the id: 0x1234 becomes 0x1235.
    idMismatch[1] ^= 1;
    Bytes notResponse = BuildReply(qa, 0, {{"", kA, 60, A(10, 0, 0, 1)}});
    // The top bit of byte 2 marks a message as a response; clearing it makes this look like a
    // query.
    notResponse[2] &= 0x7F;
    Bytes otherQuestion = BuildReply(Query("other.example.test", kA), 0, {{"", kA, 60, A(10, 0, 0, 1)}});
    Bytes loopAnswer = qa;
    // Byte 7 is the low byte of the answer count. Without it the parser would have no reason to
    // read the record added below.
    loopAnswer[7] = 1;
    loopAnswer[2] = 0x81;
    // The pointer's offset is the message size before the insert, which is where the pointer
    // itself will stand. The rest is a valid A record, so only the owner name can cause the
    // refusal, and following it without a limit would never end.
    const uint8_t selfPtr[] = {0xC0, static_cast<uint8_t>(loopAnswer.size()), 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 1, 2, 3, 4};
    loopAnswer.insert(loopAnswer.end(), selfPtr, selfPtr + sizeof selfPtr);
    Bytes cut = BuildReply(qa, 0, {{"", kA, 60, A(10, 0, 0, 1)}, {"", kA, 61, A(10, 0, 0, 2)}});
    // Takes two bytes off the second address. The first record is still whole, yet the case
    // expects no address at all.
    cut.resize(cut.size() - 2);
    return {
        {"two A records after a CNAME, each with its TTL", n, kA,
         BuildReply(qa, 0, {{"", kCname, 300, EncodeName("real.example.test")},
                            {"real.example.test", kA, 30, A(10, 0, 0, 1)},
                            {"real.example.test", kA, 20, A(10, 0, 0, 2)}}),
         10, 0, {30, 20}, {1, 2}},
        {"twelve A records fill the capacity of ten", n, kA, BuildReply(qa, 0, twelve), 10, 0,
         {101, 102, 103, 104, 105, 106, 107, 108, 109, 110}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"AAAA record of 15 bytes is passed over", n, kAaaa,
         BuildReply(q6, 0, {{"", kAaaa, 50, Bytes(15, 1)}, {"", kAaaa, 40, Aaaa(9)}}), 10, 0, {40}, {9}},
        {"truncated answer used as received", n, kA, BuildReply(qa, 0, {{"", kA, 60, A(10, 0, 0, 7)}}, 0x0200), 10,
         0, {60}, {7}},
        {"identifier differs", n, kA, idMismatch, 10, 1, {}, {}},
        {"name error", n, kA, BuildReply(qa, 3, {{"", kA, 60, A(10, 0, 0, 1)}}), 10, 1, {}, {}},
        {"response flag missing", n, kA, notResponse, 10, 1, {}, {}},
        {"no answers", n, kA, BuildReply(qa, 0, {}), 10, 1, {}, {}},
        {"answer for another question", n, kA, otherQuestion, 10, 1, {}, {}},
        {"question echoed in other case", "HOST.Example.test", kA, BuildReply(qa, 0, {{"", kA, 60, A(10, 0, 0, 3)}}),
         10, 0, {60}, {3}},
        {"A record of a foreign owner is not taken", n, kA,
         BuildReply(qa, 0, {{"victim.bank.test", kA, 60, A(6, 6, 6, 6)}, {"", kA, 60, A(10, 0, 0, 4)}}), 10, 0, {60},
         {4}},
        {"CNAME of a foreign owner does not redirect the chain", n, kA,
         BuildReply(qa, 0, {{"x.test", kCname, 60, EncodeName("evil.test")}, {"evil.test", kA, 60, A(6, 6, 6, 6)}}),
         10, 1, {}, {}},
        {"record of the other family is not taken", n, kA, BuildReply(qa, 0, {{"", kAaaa, 60, Aaaa(1)}}), 10, 1, {},
         {}},
        {"owner pointer to itself", n, kA, loopAnswer, 10, 1, {}, {}},
        {"record cut short drops the whole answer", n, kA, cut, 10, 1, {}, {}},
    };
}

class AnswerParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AnswerParseTest, TakesOnlyWhatBelongsToTheQuestion)
{
    const ParseCase &c = GetParam();
    DnsQuestion q{c.qname.c_str(), c.qtype};
    DnsIpAddr recs[10] = {};
    uint32_t ttls[10] = {};
    uint32_t count = c.capacity;
    EXPECT_EQ(DnsParseAnswer(c.reply.data(), c.reply.size(), 0x1234, &q, recs, &count, ttls), c.result) << c.what;
    // An ASSERT, because the loop below uses count to index the expected vectors.
    ASSERT_EQ(count, c.ttls.size()) << c.what;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(ttls[i], c.ttls[i]) << c.what << " #" << i;
        EXPECT_EQ(recs[i].ulType, c.qtype == kA ? 0u : 1u) << c.what;
        // Addresses are in network order, so the last byte is at index 3 for IPv4 and 15 for IPv6.
        EXPECT_EQ(reinterpret_cast<const uint8_t *>(&recs[i].uHost)[c.qtype == kA ? 3 : 15], c.lastBytes[i])
            << c.what;
    }
}
INSTANTIATE_TEST_SUITE_P(Replies, AnswerParseTest, ::testing::ValuesIn(Cases()));

// The result points just past the name: 1 + 4 + 1 bytes when a zero ends it, 1 + 4 + 2 when a
// pointer does. The trailing 0xAA must not be consumed.
TEST(NameSkip, EndsAtZeroPointerOrBound)
{
    const uint8_t name[] = {4, 'h', 'o', 's', 't', 0, 0xAA};
    EXPECT_EQ(DNS_ParseRecord(name, sizeof name), name + 6);
    const uint8_t ptr[] = {4, 'h', 'o', 's', 't', 0xC0, 12};
    EXPECT_EQ(DNS_ParseRecord(ptr, sizeof ptr), ptr + 7);
    EXPECT_EQ(DNS_ParseRecord(ptr, 6), nullptr); // pointer's second byte missing
    // The label claims nine bytes but only two follow, so skipping it would leave the buffer.
    const uint8_t runaway[] = {9, 'a', 'b'};
    EXPECT_EQ(DNS_ParseRecord(runaway, sizeof runaway), nullptr);
    EXPECT_EQ(DNS_ParseRecord(nullptr, 10), nullptr);
    const uint8_t be[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(DNS_Build2Bytes(be), 0x1234);
    EXPECT_EQ(DNS_Build4Bytes(be), 0x12345678u);
    EXPECT_EQ(DNS_Build2Bytes(nullptr), 0);
    EXPECT_EQ(DNS_Build4Bytes(nullptr), 0u);
}

TEST(NameExpand, PointersMustPointBackwards)
{
    // Stands in for the message header, so that the first name begins at offset 12, as in a real
    // message.
    Bytes msg(12, 0);
    Bytes host = EncodeName("host.test"); // at 12
    msg.insert(msg.end(), host.begin(), host.end());
    size_t www = msg.size();
    const uint8_t back[] = {3, 'w', 'w', 'w', 0xC0, 12};
    msg.insert(msg.end(), back, back + sizeof back);
    size_t fwd = msg.size();
    // Points at the zero byte right after the pointer, which would be a valid end of name; only
    // the forward direction is wrong.
    const uint8_t forward[] = {0xC0, static_cast<uint8_t>(fwd + 2), 0};
    msg.insert(msg.end(), forward, forward + sizeof forward);
    char out[256];
    size_t next = 0;
    ASSERT_TRUE(DnsExpandName(msg.data(), msg.size(), www, out, sizeof out, &next));
    EXPECT_STREQ(out, "www.host.test");
    // Reading goes on after the pointer in the original place, not after the name it led to.
    EXPECT_EQ(next, www + sizeof back);
    EXPECT_FALSE(DnsExpandName(msg.data(), msg.size(), fwd, out, sizeof out, &next));
    // A name longer than 255 characters built from labels is refused.
    Bytes longName(12, 0);
    // Five labels of 60 with four dots make 304 characters, although each label is within the
    // limit of 63.
    for (int i = 0; i < 5; ++i) {
        longName.push_back(60);
        longName.insert(longName.end(), 60, 'a');
    }
    longName.push_back(0);
    EXPECT_FALSE(DnsExpandName(longName.data(), longName.size(), 12, out, sizeof out, &next));
}

} // namespace
