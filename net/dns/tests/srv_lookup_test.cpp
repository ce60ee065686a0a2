// SRV lookups end to end against a responder on loopback: completion of target addresses, the
// SRV memory cache, repetitions, and the synchronous and text forms.
#include "dns_internal.h"
#include "dns_test_responder.h"
#include "vyra_test_wait.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs whole SRV lookups through the public calls while a DnsTestResponder on a loopback address
// plays the name server. UseServer writes a resolver file naming that address and points the
// resolver at it; the responder's handler then decides the reply from the question's name and
// type. The SRV memory cache is shared by the whole process, so the fixture empties it before and
// after a test. Query counts are checked next to the results, since they show whether an answer
// came from the cache and how often a question was repeated.
constexpr uint16_t kA = 1, kAaaa = 28, kSrv = 33;

std::string Addr(const DnsSrvRecord &r)
{
    // The buffer is zeroed, so an address that cannot be converted gives an empty string. 64 bytes
    // exceed the longest IPv6 text.
    char buf[64] = {};
    inet_ntop(r.stAddr.ulType == 0 ? AF_INET : AF_INET6, &r.stAddr.uHost, buf, sizeof buf);
    return buf;
}

class SrvLookupTest : public ::testing::Test {
protected:
    void SetUp() override { VYRA_NETB_DnsCleanBuffer(); }
    void TearDown() override
    {
        // The path is reset here, while file_ still exists; members are destroyed after TearDown.
        DnsSetResolverFilePath(nullptr);
        VYRA_NETB_DnsCleanBuffer();
    }
    void UseServer(const std::string &ip)
    {
        file_.reset(new TempResolverFile("nameserver " + ip + "\n"));
        DnsSetResolverFilePath(file_->Path().c_str());
    }
    // Keeps the temporary resolver file object alive for as long as the resolver may be pointed at
    // its path.
    std::unique_ptr<TempResolverFile> file_;
};

// The zone of the completion test: SRV answers for four targets, and what their own A/AAAA
// questions get.
Bytes CompletionZone(const Bytes &q, std::atomic<int> *srvQueries)
{
    std::string name = QuestionName(q);
    uint16_t type = QuestionType(q);
    if (type == kSrv) {
        ++*srvQueries;
        return BuildReplyWithExtra(q, 0,
                                   {{"", kSrv, 60, Srv(1, 0, 1, "192.0.2.5")},
                                    {"", kSrv, 70, Srv(2, 0, 2, "v6only.example.com")},
                                    {"", kSrv, 80, Srv(3, 0, 3, "noaddr.example.com")},
                                    {"", kSrv, 90, Srv(4, 0, 4, "dead.example.com")}},
                                   {{"v6only.example.com", kAaaa, 60, Aaaa("2001:db8::6")}});
    }
    if (name == "v6only.example.com" && type == kA) {
        return BuildReply(q, 0, {{"", kA, 60, A(10, 6, 0, 1)}});
    }
    if (name == "noaddr.example.com" && type == kA) {
        return BuildReply(q, 0, {{"", kA, 60, A(10, 1, 0, 1)}, {"", kA, 60, A(10, 1, 0, 2)}});
    }
    return BuildReply(q, 3, {});
}

TEST_F(SrvLookupTest, TargetsGetAddressesAndThoseWithoutAreRemoved)
{
    // Atomic because the handler may run on the responder's thread while the test reads the count.
    std::atomic<int> srvQueries{0};
    DnsTestResponder r("127.0.53.41", [&](const Bytes &q) { return CompletionZone(q, &srvQueries); });
    UseServer("127.0.53.41");
    DnsSrvRecord recs[10] = {};
    uint32_t count = 10;
    ASSERT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("sip", "tcp", "example.com", recs, &count, 5, 0), 0u);
    // Four SRV records become five. The noaddr record is doubled for its two addresses, dead is
    // removed, and the IPv4 address of v6only is appended at the end, so the last entry has
    // priority 2 after two of priority 3.
    struct Want {
        const char *target;
        const char *addr;
        uint16_t port;
    } const want[] = {{"192.0.2.5", "192.0.2.5", 1},
                      {"v6only.example.com", "2001:db8::6", 2},
                      {"noaddr.example.com", "10.1.0.1", 3},
                      {"noaddr.example.com", "10.1.0.2", 3},
                      {"v6only.example.com", "10.6.0.1", 2}};
    ASSERT_EQ(count, 5u);
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(recs[i].szTarget, want[i].target);
        EXPECT_EQ(Addr(recs[i]), want[i].addr);
        EXPECT_EQ(recs[i].usPort, want[i].port);
    }
    EXPECT_EQ(srvQueries.load(), 1);

    // Asked again: the SRV memory cache answers, no SRV question is sent. The completion steps
    // run again on the cached records (the IPv6-only run still asks for IPv4 and appends).
    DnsSrvRecord again[10] = {};
    uint32_t n = 10;
    ASSERT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("sip", "tcp", "example.com", again, &n, 5, 0), 0u);
    // Not an exact count, because the repeated completion may append to the cached records; the
    // first five must still be unchanged.
    ASSERT_GE(n, 5u);
    EXPECT_EQ(memcmp(again, recs, 5 * sizeof(DnsSrvRecord)), 0);
    EXPECT_EQ(srvQueries.load(), 1);

    // Capacity 1: only the first by priority.
    VYRA_NETB_DnsCleanBuffer();
    n = 1;
    ASSERT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("sip", "tcp", "example.com", again, &n, 5, 0), 0u);
    ASSERT_EQ(n, 1u);
    EXPECT_STREQ(again[0].szTarget, "192.0.2.5");
}

TEST_F(SrvLookupTest, NothingLeftAfterCompletionIsNoRecord)
{
    // Both targets get a name error when their addresses are asked for, so completion removes both
    // records. The SRV reply itself was good, yet the call ends with DNS_ERR_SRV_NO_RECORD and a
    // count of 0.
    DnsTestResponder r("127.0.53.42", [](const Bytes &q) {
        if (QuestionType(q) == kSrv) {
            return BuildReply(q, 0, {{"", kSrv, 60, Srv(1, 0, 80, "gone1.example.com")},
                                     {"", kSrv, 60, Srv(1, 0, 81, "gone2.example.com")}});
        }
        return BuildReply(q, 3, {});
    });
    UseServer("127.0.53.42");
    DnsSrvRecord recs[4] = {};
    uint32_t count = 4;
    EXPECT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("http", "tcp", "gone.example.com", recs, &count, 5, 0),
              DNS_ERR_SRV_NO_RECORD);
    EXPECT_EQ(count, 0u);
    // SetUp emptied the cache, so a null pointer here means that this lookup added nothing.
    EXPECT_EQ(pstDNSSRVCache, nullptr) << "nothing is stored";
}

TEST_F(SrvLookupTest, OnlyATimeOutIsRepeatedAndAtMostTenTimes)
{
    // The handler returns no bytes for any question, and the lookup is expected to run into its
    // time limit.
    DnsTestResponder silent("127.0.53.43", [](const Bytes &) { return Bytes{}; });
    UseServer("127.0.53.43");
    DnsSrvRecord recs[2] = {};
    uint32_t count = 2;
    // Twenty repetitions are requested but ten are made: the first question plus ten repeats gives
    // the 11 queries expected below.
    EXPECT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("sip", "udp", "quiet.example", recs, &count, 0, 20), DNS_ERR_TIMEOUT);
    EXPECT_EQ(count, 0u);
    // The responder may count the last question after the call has returned, so the test waits for
    // 11 and then watches a while longer that no twelfth arrives.
    EXPECT_TRUE(vyra::test::WaitFor([&] { return silent.Queries() >= 11; }));
    EXPECT_FALSE(vyra::test::WaitFor([&] { return silent.Queries() > 11; }, 200));

    DnsTestResponder cname("127.0.53.44", [](const Bytes &q) {
        return BuildReply(q, 0, {{"", 5, 60, EncodeName("alias.example")}});
    });
    UseServer("127.0.53.44");
    // The failed call left the count at 0, and a capacity of 0 would be refused as a bad
    // parameter.
    count = 2;
    // Five repetitions are allowed, but an answer of the wrong type is final: one query and no
    // repeat.
    EXPECT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("sip", "udp", "alias.example", recs, &count, 5, 5),
              DNS_ERR_SRV_NOT_SRV);
    EXPECT_EQ(cname.Queries(), 1);
}

TEST_F(SrvLookupTest, AForgedReplyBeforeTheAnswerIsSetAside)
{
    DnsTestResponder r("127.0.53.29", DnsTestResponder::BurstHandler([](const Bytes &q) {
                           Bytes answer = BuildReply(q, 0, {{"", kSrv, 60, Srv(1, 0, 5060, "192.0.2.7")}});
                           Bytes forged = answer;
                           // The first two bytes of a DNS message are its identifier. XOR with a
                           // nonzero value always changes it, so the first reply cannot match the
                           // question, while the rest of it is intact.
                           forged[0] ^= 0x5A;
                           return std::vector<Bytes>{forged, answer};
                       }));
    UseServer("127.0.53.29");
    DnsSrvRecord recs[4] = {};
    uint32_t count = 4;
    ASSERT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("sip", "udp", "forged.example", recs, &count, 5, 0), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(recs[0].usPort, 5060);
    EXPECT_EQ(Addr(recs[0]), "192.0.2.7");
}

// No responder is set up: these calls are expected to fail on their arguments alone.
// "longservicename" has 15 characters, one more than the longest service name accepted.
TEST_F(SrvLookupTest, RefusedCallsAndTheirCodes)
{
    DnsSrvRecord recs[1];
    uint32_t zero = 0;
    EXPECT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("sip", "tcp", "example.com", recs, &zero, 5, 0), DNS_ERR_PARAM);
    EXPECT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("sip", "tcp", "example.com", recs, nullptr, 5, 0), DNS_ERR_PARAM);
    uint32_t one = 1;
    EXPECT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("sip", "tcp", nullptr, recs, &one, 5, 0), DNS_ERR_SRV_NAME);
    EXPECT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("longservicename", "tcp", "example.com", recs, &one, 5, 0),
              DNS_ERR_SRV_NAME);
    EXPECT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("sip", "tcp", "example.com", recs, &one, -1, 0), DNS_ERR_PARAM);
    DnsSrvTextRecord text[1];
    int32_t bad = 0;
    EXPECT_EQ(vyra_dns_get_srv_resolve_syn("sip", "tcp", "example.com", text, &bad), 1u);
    EXPECT_EQ(vyra_dns_get_srv_resolve_syn("sip", "tcp", "example.com", text, nullptr), 1u);
}

TEST_F(SrvLookupTest, TextFormCarriesTheAddressAsText)
{
    DnsTestResponder r("127.0.53.45", [](const Bytes &q) {
        return BuildReplyWithExtra(q, 0, {{"", kSrv, 60, Srv(5, 7, 8443, "srv.example.net")}},
                                   {{"srv.example.net", kAaaa, 60, Aaaa("2001:db8::45")},
                                    {"srv.example.net", kA, 60, A(10, 45, 0, 1)}});
    });
    UseServer("127.0.53.45");
    DnsSrvTextRecord text[4] = {};
    int32_t count = 4;
    ASSERT_EQ(vyra_dns_get_srv_resolve_syn("https", "tcp", "example.net", text, &count), 0u);
    // One SRV record with an address of each family becomes two text records that share port,
    // priority and weight.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(text[0].szTarget, "srv.example.net");
    EXPECT_EQ(text[0].ulType, 1u);
    EXPECT_STREQ(text[0].szAddr, "2001:db8::45");
    EXPECT_STREQ(text[1].szAddr, "10.45.0.1");
    EXPECT_EQ(text[1].usPort, 8443);
    EXPECT_EQ(text[1].usPriority, 5);
    EXPECT_EQ(text[1].usWeight, 7);
    // That the SRV question is the last one seen also shows that no address question followed: the
    // additional section had already supplied both families.
    EXPECT_EQ(QuestionName(r.LastQuery()), "_https._tcp.example.net");
}

} // namespace
