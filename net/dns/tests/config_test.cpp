// The configuration files: name-server lines rewritten in place, the limit lines of the three
// cache files, and what the getters read back.
#include "dns_test_files.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

DnsIpAddr V4(const char *text)
{
    DnsIpAddr a{};
    inet_pton(AF_INET, text, &a.uHost.ulIPv4);
    return a;
}

DnsIpAddr V6(const char *text)
{
    DnsIpAddr a{};
    a.ulType = 1;
    inet_pton(AF_INET6, text, a.uHost.aucIPv6);
    return a;
}

std::string Text(const DnsIpAddr &a)
{
    char buf[64] = {};
    inet_ntop(a.ulType == 0 ? AF_INET : AF_INET6, &a.uHost, buf, sizeof buf);
    return buf;
}

class ConfigTest : public ::testing::Test {
protected:
    DnsTestFileRoot root_;
};

TEST_F(ConfigTest, SetServerRewritesTheNthNameServerLineAndNothingElse)
{
    struct Case {
        const char *what;
        const char *before;
        uint32_t index;
        DnsIpAddr server;
        const char *after;
    } const cases[] = {
        {"append after the only one", "# ours\nnameserver 10.0.0.1\n", 3, V4("10.0.0.3"),
         "# ours\nnameserver 10.0.0.1\nnameserver 10.0.0.3\n"},
        {"delete the only one", "search lan\nnameserver 10.0.0.1\n\noptions x\n", 1, V4("0.0.0.0"),
         "search lan\n\noptions x\n"},
        {"last line without a line feed", "nameserver 10.0.0.1", 2, V4("10.0.0.2"),
         "nameserver 10.0.0.1\nnameserver 10.0.0.2\n"},
        {"replace the second in place", "nameserver 1.1.1.1\n# c\nnameserver 2.2.2.2 # old\nnameserver 3.3.3.3\n", 2,
         V6("2001:db8::2"), "nameserver 1.1.1.1\n# c\nnameserver 2001:db8::2\nnameserver 3.3.3.3\n"},
        {"delete with ::", "nameserver 1.1.1.1\nnameserver 2.2.2.2\n", 2, V6("::"), "nameserver 1.1.1.1\n"},
        {"tabs do not separate words", "nameserver\t9.9.9.9\nnameserver 1.1.1.1\n", 1, V4("4.4.4.4"),
         "nameserver\t9.9.9.9\nnameserver 4.4.4.4\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        root_.Write("resolv.conf", c.before);
        EXPECT_EQ(DNS_SetServer(c.index, &c.server), 0u);
        EXPECT_EQ(root_.Read("resolv.conf"), c.after);
    }
    EXPECT_EQ(root_.FileCount(), 1) << "no temporary file is left";
    DnsIpAddr broadcast = V4("255.255.255.255");
    EXPECT_EQ(DNS_SetServer(1, &broadcast), DNS_ERR_PARAM);
    EXPECT_EQ(DNS_SetServer(4, &broadcast), DNS_ERR_PARAM);
    DnsIpAddr one = V4("1.1.1.1");
    std::remove(root_.Path("resolv.conf").c_str());
    EXPECT_EQ(DNS_SetServer(1, &one), DNS_ERR_FILE_OPEN) << "the name-server file is never created";
    EXPECT_FALSE(root_.Exists("resolv.conf"));
}

TEST_F(ConfigTest, GetServerReadsTheNthLine)
{
    root_.Write("resolv.conf", "search lan\nnameserver 10.0.0.1\nnameserver fe80::1%eth0\nnameserver\n");
    DnsIpAddr s{};
    ASSERT_EQ(DNS_GetServer(1, &s), 0u);
    EXPECT_EQ(Text(s), "10.0.0.1");
    ASSERT_EQ(DNS_GetServer(2, &s), 0u);
    EXPECT_EQ(s.ulType, 1u);
    EXPECT_EQ(Text(s), "fe80::1") << "the zone is dropped";
    EXPECT_EQ(DNS_GetServer(3, &s), DNS_ERR_FILE_LINE);
    ASSERT_EQ(DNS_GetServer(4, &s), DNS_ERR_FILE_LINE) << "a malformed line spoils the later ones";
    root_.Write("resolv.conf", "nameserver 10.0.0.1\nnameserver bogus.1\n");
    EXPECT_EQ(DNS_GetServer(2, &s), DNS_ERR_ADDR_TYPE);
    s = V4("9.9.9.9");
    ASSERT_EQ(DNS_GetServer(3, &s), 0u);
    EXPECT_EQ(s.ulType, 0u);
    EXPECT_EQ(s.uHost.ulIPv4, 0u) << "no such server: the record is cleared";

    DnsIpAddr list[3];
    uint32_t n = 9;
    root_.Write("resolv.conf", "nameserver 10.0.0.1\nnameserver 10.0.0.2\n");
    ASSERT_EQ(VYRA_NETB_GetServer(list, 3, &n), 0u);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(Text(list[1]), "10.0.0.2");
    EXPECT_EQ(list[2].uHost.ulIPv4, 0u);
    EXPECT_EQ(VYRA_NETB_GetServer(list, 4, &n), DNS_ERR_PARAM);
    EXPECT_EQ(VYRA_NETB_GetServer(list, 1, nullptr), DNS_ERR_PARAM);
}

TEST_F(ConfigTest, SetServerListSkipsEmptyEntries)
{
    root_.Write("resolv.conf", "nameserver 1.1.1.1\nnameserver 2.2.2.2\nnameserver 3.3.3.3\n");
    DnsIpAddr list[3] = {V4("0.0.0.0"), V4("8.8.8.8"), V6("2001:db8::9")};
    ASSERT_EQ(VYRA_NETB_SetServer(list, 3), 0u);
    EXPECT_EQ(root_.Read("resolv.conf"), "nameserver 8.8.8.8\nnameserver 2001:db8::9\nnameserver 3.3.3.3\n");
    EXPECT_EQ(VYRA_NETB_SetServer(list, 0), 0u);
    EXPECT_EQ(VYRA_NETB_SetServer(list, 4), DNS_ERR_PARAM);
}

TEST_F(ConfigTest, SetConfigChangesServersAndAlwaysRewritesTheCacheLimits)
{
    root_.Write("resolv.conf", "nameserver 1.1.1.1\nnameserver 2.2.2.2\nnameserver 3.3.3.3\n");
    root_.Write("vqspdns.cache", "maxnumber 5\nmaxtime 60\nweb 1 1 1\n");
    DnsIpAddr zero = V4("0.0.0.0");
    DnsIpAddr second = V4("9.9.9.9");
    ASSERT_EQ(VYRA_NETB_DnsSetConfig(0x6, &zero, &second, 0, 0), 0u);
    EXPECT_EQ(root_.Read("resolv.conf"), "nameserver 9.9.9.9\nnameserver 3.3.3.3\n");
    const char *caches[] = {"vqspdns.cache", "vqspdnssrv.cache", "vqspdnsaaaa.cache"};
    EXPECT_EQ(root_.Read("vqspdns.cache"), "maxnumber 32\nmaxtime 86400\nweb 1 1 1\n");
    for (const char *f : {"vqspdnssrv.cache", "vqspdnsaaaa.cache"}) {
        EXPECT_EQ(root_.Read(f), "maxnumber 32\nmaxtime 86400\n") << f;
    }
    ASSERT_EQ(VYRA_NETB_DnsSetConfig(0x18, nullptr, nullptr, 7, 70), 0u);
    for (const char *f : caches) {
        EXPECT_EQ(root_.Read(f).substr(0, 23), "maxnumber 7\nmaxtime 70\n") << f;
    }
    uint32_t number = 0, time = 0;
    DnsIpAddr first{}, two{};
    ASSERT_EQ(VYRA_NETB_DnsGetConfig(0x1E, &first, &two, &number, &time), 0u);
    EXPECT_EQ(Text(first), "9.9.9.9");
    EXPECT_EQ(Text(two), "3.3.3.3");
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(time, 70u);
    ASSERT_EQ(VYRA_NETB_DnsSetConfig(0x18, nullptr, nullptr, 0, 0), 0u);
    ASSERT_EQ(DNS_GetCache(&number, &time), 0u);
    EXPECT_EQ(number, 32u);
    EXPECT_EQ(time, 86400u);

    DnsIpAddr v7{};
    v7.ulType = 7;
    EXPECT_EQ(VYRA_NETB_DnsSetConfig(0x2, &v7, nullptr, 0, 0), DNS_ERR_PARAM);
    EXPECT_EQ(VYRA_NETB_DnsSetConfig(0x6, &second, nullptr, 0, 0), DNS_ERR_PARAM);
    EXPECT_EQ(VYRA_NETB_DnsGetConfig(0x8, nullptr, nullptr, nullptr, &time), DNS_ERR_PARAM);
    root_.Write("vqspdnssrv.cache", "maxnumber 3\n   \nmaxtime 4\n");
    EXPECT_EQ(VYRA_NETB_DnsSetConfig(0x4, nullptr, &second, 0, 0), DNS_ERR_FILE_LINE)
        << "a line of blanks stops the rewrite of that file";
    EXPECT_EQ(root_.Read("vqspdnssrv.cache"), "maxnumber 3\n   \nmaxtime 4\n");
}

TEST_F(ConfigTest, GetCacheReadsTheAFileOrGivesTheDefaults)
{
    uint32_t number = 1, time = 1;
    ASSERT_EQ(DNS_GetCache(&number, &time), 0u);
    EXPECT_EQ(number, 32u);
    EXPECT_EQ(time, 86400u);
    EXPECT_FALSE(root_.Exists("vqspdns.cache")) << "reading creates nothing";
    struct Case {
        const char *content;
        uint32_t result, number, time;
    } const cases[] = {
        {"maxnumber 9\nmaxtime 99\n", 0, 9, 99},
        {"maxtime 99\nmaxnumber 9\n", 0, 32, 99},
        {"maxnumber\nmaxtime 99\n", DNS_ERR_FILE_LINE, 32, 86400},
        {"maxnumber 9\nsomething\nmaxtime 99\n", DNS_ERR_FILE_LINE, 9, 86400},
        // Values past 32 bits are refused, not cut to their low bits.
        {"maxnumber 4294967301\nmaxtime 99\n", DNS_ERR_FILE_LINE, 32, 86400},
        {"maxnumber 9\nmaxtime 4294967296\n", DNS_ERR_FILE_LINE, 9, 86400},
        {"maxnumber -1\nmaxtime 99\n", DNS_ERR_FILE_LINE, 32, 86400},
        {"maxnumber 4294967295\nmaxtime 0\n", 0, 4294967295u, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        root_.Write("vqspdns.cache", c.content);
        number = 32;
        time = 86400;
        EXPECT_EQ(DNS_GetCache(&number, &time), c.result);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(time, c.time);
    }
    EXPECT_EQ(DNS_GetCache(nullptr, nullptr), DNS_ERR_PARAM);
}

} // namespace
