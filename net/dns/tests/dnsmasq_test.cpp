// Lookups against a real name server: a dnsmasq started by the test on a loopback address of
// its own, serving A, AAAA, CNAME and SRV records made for the test.
#include "dns_internal.h"
#include "dns_test_dnsmasq.h"
#include "dns_test_responder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Text(const DnsIpAddr &a)
{
    char buf[64] = {};
    inet_ntop(a.ulType == 0 ? AF_INET : AF_INET6, &a.uHost, buf, sizeof buf);
    return buf;
}

// Each test has a server of its own on its own address, so tests run side by side (one process
// each under CTest) never reach another test's server.
class DnsmasqTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (DnsmasqBinary() == nullptr) {
            GTEST_SKIP() << "dnsmasq is not installed";
        }
        VYRA_NETB_DnsCleanBuffer();
    }
    void TearDown() override
    {
        DnsSetResolverFilePath(nullptr);
        VYRA_NETB_DnsCleanBuffer();
    }
    // Starts the server of this test; false when it did not come up.
    bool Serve(const std::string &ip)
    {
        server_.reset(new Dnsmasq(ip, {
            "--host-record=host.zone.test,10.53.1.1,2001:db8::531",
            "--host-record=host.zone.test,10.53.1.2",
            "--cname=www.zone.test,host.zone.test",
            "--host-record=sip1.zone.test,10.53.2.1",
            "--host-record=sip2.zone.test,2001:db8::532",
            "--srv-host=_sip._tcp.zone.test,sip1.zone.test,5060,10,5",
            "--srv-host=_sip._tcp.zone.test,sip2.zone.test,5061,10,20",
            "--srv-host=_sip._tcp.zone.test,nowhere.zone.test,5062,30,0",
        }));
        file_.reset(new TempResolverFile("nameserver " + ip + "\n"));
        DnsSetResolverFilePath(file_->Path().c_str());
        return server_->Ready();
    }
    std::unique_ptr<Dnsmasq> server_;
    std::unique_ptr<TempResolverFile> file_;
};

TEST_F(DnsmasqTest, CnameChainGivesTheTargetsAddressesAFirst)
{
    ASSERT_TRUE(Serve("127.0.53.51"));
    DnsIpAddr recs[10] = {};
    uint32_t count = 10;
    ASSERT_EQ(VYRA_NETB_DnsGetIpBySynResolveEx("www.zone.test", 2, recs, &count, 5, 0), 0u);
    ASSERT_EQ(count, 3u);
    std::vector<std::string> v4 = {Text(recs[0]), Text(recs[1])};
    std::sort(v4.begin(), v4.end());
    EXPECT_EQ(v4, (std::vector<std::string>{"10.53.1.1", "10.53.1.2"}));
    EXPECT_EQ(recs[2].ulType, 1u);
    EXPECT_EQ(Text(recs[2]), "2001:db8::531");
    // Kept in the caches with the server's TTL.
    ASSERT_NE(pstDNSCache, nullptr);
    EXPECT_EQ(pstDNSCache->ulCount, 2u);
    EXPECT_EQ(pstDNSCache->pstList->pstNext->ulTtl, 300u);
}

TEST_F(DnsmasqTest, UnknownNameIsAnAnswerWithoutAddress)
{
    ASSERT_TRUE(Serve("127.0.53.52"));
    DnsIpAddr recs[2] = {};
    uint32_t count = 2;
    EXPECT_EQ(VYRA_NETB_DnsGetIpBySynResolveEx("absent.zone.test", 0, recs, &count, 5, 3), DNS_ERR_NO_ADDRESS);
    EXPECT_EQ(count, 0u);
}

TEST_F(DnsmasqTest, SrvTargetsAreOrderedAndCompleted)
{
    ASSERT_TRUE(Serve("127.0.53.53"));
    DnsSrvRecord recs[10] = {};
    uint32_t count = 10;
    ASSERT_EQ(VYRA_NETB_DnsGetSrvBySynResolveEx("sip", "tcp", "zone.test", recs, &count, 5, 0), 0u);
    // Priority 10: weight 20 before weight 5; the priority-30 target has no address and goes.
    ASSERT_GE(count, 2u);
    EXPECT_STREQ(recs[0].szTarget, "sip2.zone.test");
    EXPECT_EQ(recs[0].usPort, 5061);
    EXPECT_EQ(Text(recs[0].stAddr), "2001:db8::532");
    EXPECT_STREQ(recs[1].szTarget, "sip1.zone.test");
    EXPECT_EQ(Text(recs[1].stAddr), "10.53.2.1");
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_STRNE(recs[i].szTarget, "nowhere.zone.test");
    }
    EXPECT_NE(pstDNSSRVCache, nullptr);
}

} // namespace
