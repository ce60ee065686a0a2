// Which name servers the resolver file yields, in which order, and what is refused.
#include "dns_internal.h"
#include "dns_test_responder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const DnsIpAddr &a)
{
    char buf[64] = {};
    inet_ntop(a.ulType == 0 ? AF_INET : AF_INET6, &a.uHost, buf, sizeof buf);
    return std::string(a.ulType == 0 ? "v4 " : "v6 ") + buf;
}

struct ListCase {
    const char *what;
    const char *file;
    uint32_t result;
    std::vector<std::string> servers;
};

class ServerListTest : public ::testing::TestWithParam<ListCase> {
protected:
    void TearDown() override { DnsSetResolverFilePath(nullptr); }
};

TEST_P(ServerListTest, ListFromResolverFile)
{
    const ListCase &c = GetParam();
    TempResolverFile file(c.file);
    DnsSetResolverFilePath(file.Path().c_str());
    DnsServerList list{};
    EXPECT_EQ(DNS_LocateDnsServer(&list), c.result) << c.what;
    std::vector<std::string> got;
    for (uint32_t i = 0; i < list.ulDnsServers; ++i) {
        got.push_back(Text(list.pstDnsServer[i]));
    }
    EXPECT_EQ(got, c.servers) << c.what;
    DNS_FreeLocalServer(&list);
    EXPECT_EQ(list.pstDnsServer, nullptr);
}

const ListCase kListCases[] = {
    {"IPv4 first in file order, IPv6 after", "nameserver ::1\nnameserver 10.0.0.2\nnameserver 10.0.0.1\n", 0,
     {"v4 10.0.0.2", "v4 10.0.0.1", "v6 ::1"}},
    {"only IPv6 servers", "nameserver 2001:db8::53\n", 0, {"v6 2001:db8::53"}},
    {"first IPv4 server 0.0.0.0 fails although others follow", "nameserver 0.0.0.0\nnameserver 10.0.0.1\n",
     DNS_ERR_NO_SERVER, {}},
    {"link-local and site-local IPv6 dropped, 0xC0 second byte kept",
     "nameserver fe80::1%eth0\nnameserver fec0::1\nnameserver febf::1\nnameserver 20c0::1\nnameserver fe00::1\n", 0,
     {"v6 20c0::1", "v6 fe00::1"}},
    {"comments, other keys, blanks and tabs", "# nameserver 1.1.1.1\nsearch example.test\n\tnameserver\t10.0.0.9  \n"
     "nameserver\noptions ndots:2\n", 0, {"v4 10.0.0.9"}},
    {"duplicates are kept", "nameserver 10.0.0.1\nnameserver 10.0.0.1\n", 0, {"v4 10.0.0.1", "v4 10.0.0.1"}},
    {"no servers", "search example.test\n", DNS_ERR_NO_SERVER, {}},
    {"an IPv6 text that does not parse is passed over", "nameserver 10.0.0.1\nnameserver 1:2:3:4:5:6:7:8:9\n", 0,
     {"v4 10.0.0.1"}},
};
INSTANTIATE_TEST_SUITE_P(Files, ServerListTest, ::testing::ValuesIn(kListCases));

TEST(ServerList, MissingFileLocatesNoServer)
{
    DnsSetResolverFilePath("/nonexistent/vyra/resolv.conf");
    DnsServerList list{};
    EXPECT_EQ(DNS_LocateDnsServer(&list), DNS_ERR_NO_SERVER);
    EXPECT_EQ(list.ulDnsServers, 0u);
    DnsSetResolverFilePath(nullptr);
}

struct TextCase {
    const char *text;
    uint32_t result;
    uint32_t type; // 9: record left as it was
    const char *address;
};

TEST(ServerList, ServerTextConversion)
{
    const TextCase cases[] = {
        {"192.0.2.7\r\n", 0, 0, "v4 192.0.2.7"},
        {"2001:db8::1%eth0", 0, 1, "v6 2001:db8::1"},
        {"zz::1", DNS_ERR_PTON, 1, nullptr},
        {"localhost", 0, 9, nullptr},
        {"1234567890123456789012345678901234567890123456789012345678901234", 0, 9, nullptr}, // 64 chars, no dot/colon
        {"12345678901234567890123456789012345678901234567890123456789012345", 1, 9, nullptr}, // 65 chars
    };
    for (const TextCase &c : cases) {
        DnsIpAddr rec{};
        rec.ulType = 9;
        EXPECT_EQ(DNS_GetServerIpAndIpType(c.text, &rec), c.result) << c.text;
        EXPECT_EQ(rec.ulType, c.type) << c.text;
        if (c.address != nullptr) {
            EXPECT_EQ(Text(rec), c.address) << c.text;
        }
    }
}

TEST(ServerList, AddingEmptiesTheListOnFailure)
{
    DnsServerList list{};
    EXPECT_EQ(dnsAddLocalServer("10.0.0.1", &list), 0u);
    EXPECT_EQ(dnsAddLocalServer("", &list), 0u);
    EXPECT_EQ(list.ulDnsServers, 1u);
    EXPECT_EQ(dnsAddLocalServer("nothing::valid::", &list), DNS_ERR_PTON);
    EXPECT_EQ(list.ulDnsServers, 0u);
    EXPECT_EQ(list.pstDnsServer, nullptr);
    EXPECT_EQ(dnsAddLocalServer(nullptr, &list), DNS_ERR_PARAM);
}

TEST(ServerList, UsableServersAndTypeNormalising)
{
    DnsIpAddr entries[3] = {};
    entries[0].ulType = 0; // 0.0.0.0
    entries[1].ulType = 3;
    entries[1].uHost.ulIPv4 = htonl(0x0A000001);
    entries[2].ulType = 4;
    entries[2].uHost.aucIPv6[15] = 1;
    DnsServerList list{entries, 3};
    DnsIpAddr out{};
    out.ulType = 7;
    EXPECT_EQ(DNS_JudgeTheServerIsAvalible(0, &list, &out), 1u);
    EXPECT_EQ(out.ulType, 7u);
    EXPECT_EQ(DNS_JudgeTheServerIsAvalible(1, &list, &out), 0u);
    EXPECT_EQ(Text(out), "v4 10.0.0.1");
    EXPECT_EQ(DNS_JudgeTheServerIsAvalible(2, &list, &out), 0u);
    EXPECT_EQ(Text(out), "v6 ::1");
    EXPECT_EQ(DNS_JudgeTheServerIsAvalible(0, nullptr, &out), 1u);
}

TEST(HostNameCheck, LengthAndLabelLimits)
{
    std::string label63(63, 'a');
    std::string name255 = label63 + "." + label63 + "." + label63 + "." + std::string(63, 'b'); // 255
    ASSERT_EQ(name255.size(), 255u);
    const struct {
        std::string name;
        uint32_t bad;
    } cases[] = {
        {name255, 0},
        {name255 + "c", 1},
        {std::string(64, 'a') + ".test", 1},
        {"host." + std::string(64, 'a'), 1},
        {label63 + ".test.", 0},
        {"host.example.test.", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(dnsCheckHostName(c.name.c_str()), c.bad) << c.name.size();
    }
}

} // namespace
