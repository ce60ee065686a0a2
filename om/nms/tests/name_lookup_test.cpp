// Platform and upload host names looked up through a real name server: a dnsmasq of the test's
// own on a loopback address, serving SRV and A records made for the test. The service reads the
// system's resolver file, so the program sees a file of its own there through a private mount.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyra_dns.h"
#include "dns_test_dnsmasq.h"
#include "dns_test_responder.h"
#include "nms_https.h"
#include "nms_upload_log.h"
#include "nms_ws_addr.h"

namespace {

std::string V4(const DnsSrvEntry &e)
{
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, e.addr, buf, sizeof buf);
    return buf;
}

// One server for the program: the platform's HTTPS service is published by SRV on two targets
// of different priority; the portal and the link host have address records only.
class NameLookupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (DnsmasqBinary() == nullptr) {
            return;
        }
        // An address of this process's own: programs run side by side never reach another's server.
        const unsigned pid = static_cast<unsigned>(getpid());
        address_ = "127." + std::to_string(100u + ((pid >> 16) & 0x3Fu)) + "." + std::to_string((pid >> 8) & 0xFFu) +
                   "." + std::to_string(pid & 0xFFu);
        const std::vector<std::string> records = {
            "--host-record=first.zone.test,10.77.1.1",
            "--host-record=second.zone.test,10.77.1.2",
            "--host-record=portal.zone.test,10.77.2.1",
            "--host-record=third.zone.test,10.77.1.3",
            "--host-record=v6only.zone.test,2001:db8::77",
            "--host-record=three.zone.test,10.77.3.1",
            "--host-record=three.zone.test,10.77.3.2",
            "--host-record=three.zone.test,10.77.3.3",
            "--srv-host=_https._tcp.platform.zone.test,second.zone.test,9443,20,5",
            "--srv-host=_https._tcp.platform.zone.test,first.zone.test,8443,10,5",
            "--srv-host=_https._tcp.platform.zone.test,third.zone.test,7443,10,5",
        };
        // A start that did not come up in time on a loaded machine gets another go.
        for (int attempt = 0; attempt < 3 && (server_ == nullptr || !server_->Ready()); ++attempt) {
            delete server_;
            server_ = new Dnsmasq(address_, records);
        }
        file_ = new TempResolverFile("nameserver " + address_ + "\n");
        // Threads started from here on (the lookups' own) share the private view.
        private_ = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount(file_->Path().c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    }
    static void TearDownTestSuite()
    {
        if (private_) {
            umount2("/etc/resolv.conf", MNT_DETACH);
        }
        delete file_;
        delete server_;
        file_ = nullptr;
        server_ = nullptr;
    }
    void SetUp() override
    {
        if (server_ == nullptr) {
            GTEST_SKIP() << "dnsmasq is not installed";
        }
        if (!private_) {
            GTEST_SKIP() << "no private mount of the resolver file (needs CAP_SYS_ADMIN)";
        }
        ASSERT_TRUE(server_->Ready());
        // Every test asks the server, not the caches a previous test filled.
        VYRA_NETB_DnsCleanBuffer();
    }
    static std::string address_;
    static Dnsmasq *server_;
    static TempResolverFile *file_;
    static bool private_;
};

Dnsmasq *NameLookupTest::server_ = nullptr;
TempResolverFile *NameLookupTest::file_ = nullptr;
bool NameLookupTest::private_ = false;
std::string NameLookupTest::address_;

TEST_F(NameLookupTest, SrvAnswerComesInPriorityOrderWithPortsAndAddresses)
{
    const std::map<std::string, std::pair<uint16_t, std::string>> targets = {
        {"first.zone.test", {8443u, "10.77.1.1"}},
        {"third.zone.test", {7443u, "10.77.1.3"}},
        {"second.zone.test", {9443u, "10.77.1.2"}},
    };
    std::set<std::string> leaders;
    // The two of priority 10 share the lead by weighted draws; the one of priority 20 comes last.
    for (int round = 0; round < 40 && leaders.size() < 2u; ++round) {
        DnsSrvEntry entries[12];
        std::memset(entries, 0, sizeof entries);
        uint32_t count = 12;
        ASSERT_EQ(CloudGetSrvIpListByHost("platform.zone.test", CLOUD_E_ADDR_PROTO_SRV_HTTPS, entries, &count, 2, 1u),
                  0u);
        ASSERT_EQ(count, 3u);
        EXPECT_EQ(entries[0].priority, 10u);
        EXPECT_EQ(entries[1].priority, 10u);
        EXPECT_EQ(entries[2].priority, 20u);
        EXPECT_STREQ(entries[2].name, "second.zone.test");
        for (uint32_t i = 0; i < count; ++i) {
            const auto it = targets.find(entries[i].name);
            ASSERT_NE(it, targets.end()) << entries[i].name;
            EXPECT_EQ(entries[i].port, it->second.first);
            EXPECT_EQ(entries[i].family, 0u);
            EXPECT_EQ(V4(entries[i]), it->second.second);
        }
        leaders.insert(entries[0].name);
    }
    // Equal weights: each leads with chance 1/2, so 40 rounds miss one with chance 2^-39.
    EXPECT_EQ(leaders, (std::set<std::string>{"first.zone.test", "third.zone.test"}));
}

// The link host of three address records: each is the one taken about a third of the time.
TEST_F(NameLookupTest, LinkHostDrawsEachOfThreeAddressesEvenly)
{
    std::map<std::string, int> seen;
    const int draws = 600;
    for (int i = 0; i < draws; ++i) {
        char ip[64] = {};
        ASSERT_EQ(GetIPStrByServerUrl("three.zone.test", 0u, ip, sizeof ip), 0u);
        ++seen[ip];
    }
    ASSERT_EQ(seen.size(), 3u);
    double chi2 = 0.0;
    for (const char *ip : {"10.77.3.1", "10.77.3.2", "10.77.3.3"}) {
        const double d = seen[ip] - draws / 3.0;
        chi2 += d * d / (draws / 3.0);
    }
    // Two degrees of freedom: exceeded by chance once in 10^6 runs.
    EXPECT_LT(chi2, 27.6) << seen["10.77.3.1"] << " " << seen["10.77.3.2"] << " " << seen["10.77.3.3"];
}

TEST_F(NameLookupTest, AddressAnswerAndFailures)
{
    struct Row {
        const char *host;
        uint32_t kind;
        bool found;
        const char *first;
    };
    const Row rows[] = {
        {"portal.zone.test", CLOUD_E_ADDR_PROTO_IP, true, "10.77.2.1"},
        {"nowhere.zone.test", CLOUD_E_ADDR_PROTO_IP, false, nullptr},
        // A name without SRV records has no HTTPS service to offer.
        {"portal.zone.test", CLOUD_E_ADDR_PROTO_SRV_HTTPS, false, nullptr},
        {"nowhere.zone.test", CLOUD_E_ADDR_PROTO_SRV_HTTPS, false, nullptr},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.host) + " kind " + std::to_string(r.kind));
        VYRA_NETB_DnsCleanBuffer();
        DnsSrvEntry entries[12];
        std::memset(entries, 0, sizeof entries);
        uint32_t count = 12;
        const uint32_t ret = CloudGetSrvIpListByHost(r.host, r.kind, entries, &count, 2, 1u);
        if (!r.found) {
            EXPECT_NE(ret, 0u);
            continue;
        }
        ASSERT_EQ(ret, 0u);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(entries[0].family, 0u);
        EXPECT_EQ(V4(entries[0]), r.first);
    }
}

// The log upload asks for the SRV service first and takes the address records when there is none.
TEST_F(NameLookupTest, UploadHostListFromSrvElseAddresses)
{
    struct Row {
        const char *host;
        uint32_t ret;
        std::vector<std::string> ips;
    };
    const Row rows[] = {
        {"platform.zone.test", 0u, {"", "", "10.77.1.2"}},
        {"portal.zone.test", 0u, {"10.77.2.1"}},
        {"v6only.zone.test", 0u, {"2001:db8::77"}},
        {"nowhere.zone.test", 1u, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.host);
        VYRA_NETB_DnsCleanBuffer();
        UploadAddressList list;
        ASSERT_EQ(UploadGetIpListByHost(r.host, &list), r.ret);
        if (r.ret != 0u) {
            EXPECT_EQ(list.inUse, 0u);
            continue;
        }
        EXPECT_EQ(list.inUse, 1u);
        EXPECT_EQ(list.usedIpNum, 0u);
        ASSERT_EQ(list.ipNum, r.ips.size());
        for (size_t i = 0; i < r.ips.size(); ++i) {
            if (!r.ips[i].empty()) {
                EXPECT_EQ(list.ips[i], r.ips[i]);
            }
        }
        if (std::string(r.host) == "platform.zone.test") {
            // The two leaders in either order.
            EXPECT_EQ((std::set<std::string>{list.ips[0], list.ips[1]}),
                      (std::set<std::string>{"10.77.1.1", "10.77.1.3"}));
        }
    }
}

// The websocket link's host: addresses first, the SRV targets when the name has none; only an
// IPv4 address serves.
TEST_F(NameLookupTest, LinkHostResolvesToOneIpv4Address)
{
    struct Row {
        const char *host;
        uint32_t ret;
        const char *ip;
    };
    const Row rows[] = {
        {"portal.zone.test", 0u, "10.77.2.1"},
        {"three.zone.test", 0u, nullptr},
        {"platform.zone.test", 0u, nullptr},
        {"v6only.zone.test", 1u, ""},
        {"nowhere.zone.test", 1u, ""},
        {"10.77.9.9", 0u, "10.77.9.9"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.host);
        VYRA_NETB_DnsCleanBuffer();
        char ip[64] = "x";
        EXPECT_EQ(GetIPStrByServerUrl(r.host, 0u, ip, sizeof ip), r.ret);
        if (r.ip != nullptr) {
            EXPECT_STREQ(ip, r.ip);
        } else if (std::string(r.host) == "platform.zone.test") {
            // An SRV-only name: one of the targets of the lowest priority.
            EXPECT_TRUE(std::string(ip) == "10.77.1.1" || std::string(ip) == "10.77.1.3") << ip;
        }
    }
}

}  // namespace
