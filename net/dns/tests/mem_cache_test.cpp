// Memory caches: validity by TTL, eviction of the oldest entry, lookups newest first, SRV
// entries, and what the cache clean-up leaves.
#include "dns_test_clock.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

DnsIpAddr V4(uint32_t hostOrder)
{
    DnsIpAddr a{};
    a.ulType = 0;
    a.uHost.ulIPv4 = htonl(hostOrder);
    return a;
}

DnsIpAddr V6(const char *text)
{
    DnsIpAddr a{};
    a.ulType = 1;
    inet_pton(AF_INET6, text, a.uHost.aucIPv6);
    return a;
}

class MemCacheTest : public ::testing::Test {
protected:
    void SetUp() override { VYRA_NETB_DnsCleanBuffer(); }
    void TearDown() override { VYRA_NETB_DnsCleanBuffer(); }

    uint32_t Lookup(const char *name, uint32_t type)
    {
        memset(recs_, 0, sizeof recs_);
        recs_[0].ulType = type;
        count_ = 0xDEAD;
        return DNS_GetIpFromMemCache(name, recs_, &count_);
    }

    DnsTestClock clock_;
    DnsIpAddr recs_[10] = {};
    uint32_t count_ = 0;
};

TEST_F(MemCacheTest, EntryIsValidWhileAgeIsAtMostItsTtl)
{
    struct Case {
        uint32_t ttl;
        uint32_t age;
        bool valid;
    } const cases[] = {
        {0, 0, true},          {0, 1, false},          {30, 30, true},        {30, 31, false},
        {DNS_TTL_MAX_TIME, 86400, true}, {DNS_TTL_MAX_TIME, 86401, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("ttl " + std::to_string(c.ttl) + " age " + std::to_string(c.age));
        ASSERT_EQ(DNS_SetIpToMemCache("host.example", V4(0x0A000001), c.ttl), 0u);
        clock_.Advance(c.age);
        EXPECT_EQ(Lookup("host.example", 0), c.valid ? 0u : DNS_ERR_NOT_CACHED);
        if (!c.valid) {
            EXPECT_EQ(count_, 0xDEADu) << "a miss leaves the count alone";
            EXPECT_EQ(pstDNSCache->ulCount, 0u) << "the expired entry is removed by the lookup";
        }
        VYRA_NETB_DnsCleanBuffer();
    }
}

TEST_F(MemCacheTest, FullCacheEvictsTheEntryStoredLongestAgo)
{
    for (uint32_t i = 0; i < 33; ++i) {
        ASSERT_EQ(DNS_SetIpToMemCache(("h" + std::to_string(i)).c_str(), V4(i + 1), 1000000), 0u);
        clock_.Advance(1);
    }
    EXPECT_EQ(pstDNSCache->ulCount, 32u);
    EXPECT_EQ(Lookup("h0", 0), DNS_ERR_NOT_CACHED);
    EXPECT_EQ(Lookup("h1", 0), 0u);
    EXPECT_EQ(Lookup("h32", 0), 0u);
}

TEST_F(MemCacheTest, StoresWithinOneSecondStillKeepTheCacheAtItsMaximum)
{
    for (uint32_t i = 0; i < 40; ++i) {
        ASSERT_EQ(DNS_SetIpToMemCache(("s" + std::to_string(i)).c_str(), V4(i + 1), 100), 0u);
    }
    EXPECT_EQ(pstDNSCache->ulCount, 32u);
    // The first stored are the ones that went.
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(Lookup(("s" + std::to_string(i)).c_str(), 0), DNS_ERR_NOT_CACHED) << i;
    }
    EXPECT_EQ(Lookup("s8", 0), 0u);
    EXPECT_EQ(Lookup("s39", 0), 0u);
}

TEST_F(MemCacheTest, LookupGivesAtMostTenNewestFirstInTheCacheFamily)
{
    for (uint32_t i = 1; i <= 12; ++i) {
        ASSERT_EQ(DNS_SetIpToMemCache("many.example", V4(i), 60), 0u);
    }
    ASSERT_EQ(Lookup("MANY.Example", 0), 0u) << "names match whatever their case";
    ASSERT_EQ(count_, 10u);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(recs_[i].ulType, 0u);
        EXPECT_EQ(ntohl(recs_[i].uHost.ulIPv4), 12 - i);
    }
    const char *v6[] = {"2001:db8::1", "2001:db8::2", "2001:db8::3"};
    for (const char *t : v6) {
        ASSERT_EQ(DNS_SetIpToMemCache("six.example", V6(t), 60), 0u);
    }
    ASSERT_EQ(Lookup("six.example", 1), 0u);
    ASSERT_EQ(count_, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recs_[i].ulType, 1u);
        EXPECT_EQ(memcmp(recs_[i].uHost.aucIPv6, V6(v6[2 - i]).uHost.aucIPv6, 16), 0);
    }
    EXPECT_EQ(Lookup("six.example", 0), DNS_ERR_NOT_CACHED) << "the families are kept apart";
}

TEST_F(MemCacheTest, ArgumentsAndMissingCachesGiveTheirCodes)
{
    EXPECT_EQ(Lookup("none", 0), DNS_ERR_ADDR_TYPE) << "no cache yet";
    DnsIpAddr bad = V4(1);
    bad.ulType = 2;
    EXPECT_EQ(DNS_SetIpToMemCache("x", bad, 1), DNS_ERR_ADDR_TYPE);
    EXPECT_EQ(DNS_SetIpToMemCache(nullptr, V4(1), 1), DNS_ERR_PARAM);
    EXPECT_EQ(pstDNSCache->ulCount, 0u);
    EXPECT_EQ(DNS_GetIpFromMemCache("x", nullptr, &count_), DNS_ERR_PARAM);
    EXPECT_EQ(Lookup("x", 5), DNS_ERR_ADDR_TYPE);
    EXPECT_EQ(DNS_CreateCache(3, 0, 0), nullptr);
    DnsCacheHead *c = DNS_CreateCache(1, 0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ulMaxNumber, 32u);
    EXPECT_EQ(c->ulMaxTime, 86400u);
    DNS_DestoryCache(&c);
    EXPECT_EQ(c, nullptr);
}

DnsSrvRecord SrvRec(const char *target, uint16_t port)
{
    DnsSrvRecord r{};
    snprintf(r.szTarget, sizeof r.szTarget, "%s", target);
    r.usPort = port;
    r.stAddr.ulType = 0;
    r.stAddr.uHost.ulIPv4 = htonl(0x0A000001);
    return r;
}

TEST_F(MemCacheTest, SrvEntryWithAnExpiredRecordIsRemovedWhole)
{
    DnsSrvRecord recs[3] = {SrvRec("a.example", 1), SrvRec("b.example", 2), SrvRec("c.example", 3)};
    DnsSrvRecord out[3] = {};
    uint32_t n = 3;
    EXPECT_EQ(DNS_GetSrvFromMemCache("_sip._udp.example", out, &n), DNS_ERR_NO_MEMORY) << "no SRV cache yet";
    uint32_t ttls[3] = {100, 10, 100};
    ASSERT_EQ(DNS_SetSrvToMemCache("_sip._udp.example", recs, 3, ttls), 0u);
    EXPECT_EQ(DNS_SetSrvToMemCache("_sip._udp.example", recs, 0, ttls), DNS_ERR_PARAM);
    n = 2;
    ASSERT_EQ(DNS_GetSrvFromMemCache("_sip._udp.example", out, &n), 0u);
    EXPECT_EQ(n, 2u) << "at most the capacity";
    EXPECT_STREQ(out[1].szTarget, "b.example");
    clock_.Advance(11);
    n = 3;
    EXPECT_EQ(DNS_GetSrvFromMemCache("_sip._udp.example", out, &n), DNS_ERR_SRV_NO_RECORD);
    EXPECT_EQ(pstDNSSRVCache->ulCount, 0u);
}

TEST_F(MemCacheTest, CleanBufferLeavesNoCacheBehind)
{
    ASSERT_EQ(DNS_SetIpToMemCache("a", V4(1), 10), 0u);
    ASSERT_EQ(DNS_SetIpToMemCache("a", V6("::1"), 10), 0u);
    DnsSrvRecord r = SrvRec("t", 1);
    uint32_t ttl = 10;
    ASSERT_EQ(DNS_SetSrvToMemCache("s", &r, 1, &ttl), 0u);
    VYRA_NETB_DnsCleanBuffer();
    EXPECT_EQ(pstDNSCache, nullptr);
    EXPECT_EQ(Lookup("a", 0), DNS_ERR_ADDR_TYPE);
    EXPECT_EQ(Lookup("a", 1), DNS_ERR_ADDR_TYPE);
    uint32_t n = 1;
    EXPECT_EQ(DNS_GetSrvFromMemCache("s", &r, &n), DNS_ERR_NO_MEMORY);
    ASSERT_EQ(DNS_SetIpToCache("a", V4(1), 10), 0u) << "the next store makes the cache anew";
    recs_[0].ulType = 0;
    EXPECT_EQ(DNS_GetIpFromCache("a", recs_, &count_), 0u);
}

} // namespace
