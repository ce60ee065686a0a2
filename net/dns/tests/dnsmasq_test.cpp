// Lookups against a real name server: a dnsmasq started by the test on a loopback address of
// its own, serving A, AAAA, CNAME and SRV records made for the test.
#include "dns_internal.h"
#include "dns_test_responder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char *kDnsmasqIp = "127.0.53.51";

const char *DnsmasqBinary()
{
    for (const char *p : {"/usr/sbin/dnsmasq", "/usr/bin/dnsmasq", "/sbin/dnsmasq"}) {
        if (access(p, X_OK) == 0) {
            return p;
        }
    }
    return nullptr;
}

// True while something holds UDP port 53 of ip (then our bind fails).
bool PortTaken(const char *ip)
{
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(53);
    inet_pton(AF_INET, ip, &sa.sin_addr);
    bool taken = bind(s, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 && errno == EADDRINUSE;
    close(s);
    return taken;
}

class Dnsmasq {
public:
    explicit Dnsmasq(const std::vector<std::string> &records)
    {
        const char *bin = DnsmasqBinary();
        if (bin == nullptr) {
            return;
        }
        std::vector<std::string> args = {bin,
                                         "--keep-in-foreground",
                                         "--conf-file=/dev/null",
                                         "--no-resolv",
                                         "--no-hosts",
                                         "--bind-interfaces",
                                         std::string("--listen-address=") + kDnsmasqIp,
                                         "--port=53",
                                         "--pid-file=",
                                         "--user=root",
                                         "--local-ttl=300",
                                         "--local=/zone.test/"};
        args.insert(args.end(), records.begin(), records.end());
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char *> argv;
            for (std::string &a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            freopen("/dev/null", "w", stderr);
            execv(bin, argv.data());
            _exit(127);
        }
        for (int i = 0; i < 5000 && !PortTaken(kDnsmasqIp); ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ready_ = PortTaken(kDnsmasqIp);
    }
    ~Dnsmasq()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    bool Ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

std::string Text(const DnsIpAddr &a)
{
    char buf[64] = {};
    inet_ntop(a.ulType == 0 ? AF_INET : AF_INET6, &a.uHost, buf, sizeof buf);
    return buf;
}

class DnsmasqTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new Dnsmasq({
            "--host-record=host.zone.test,10.53.1.1,2001:db8::531",
            "--host-record=host.zone.test,10.53.1.2",
            "--cname=www.zone.test,host.zone.test",
            "--host-record=sip1.zone.test,10.53.2.1",
            "--host-record=sip2.zone.test,2001:db8::532",
            "--srv-host=_sip._tcp.zone.test,sip1.zone.test,5060,10,5",
            "--srv-host=_sip._tcp.zone.test,sip2.zone.test,5061,10,20",
            "--srv-host=_sip._tcp.zone.test,nowhere.zone.test,5062,30,0",
        });
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override
    {
        if (DnsmasqBinary() == nullptr || !server_->Ready()) {
            GTEST_SKIP() << "dnsmasq is not available";
        }
        VYRA_NETB_DnsCleanBuffer();
        DnsSetResolverFilePath(file_.Path().c_str());
    }
    void TearDown() override
    {
        DnsSetResolverFilePath(nullptr);
        VYRA_NETB_DnsCleanBuffer();
    }
    static Dnsmasq *server_;
    TempResolverFile file_{std::string("nameserver ") + kDnsmasqIp + "\n"};
};

Dnsmasq *DnsmasqTest::server_ = nullptr;

TEST_F(DnsmasqTest, CnameChainGivesTheTargetsAddressesAFirst)
{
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
    DnsIpAddr recs[2] = {};
    uint32_t count = 2;
    EXPECT_EQ(VYRA_NETB_DnsGetIpBySynResolveEx("absent.zone.test", 0, recs, &count, 5, 3), DNS_ERR_NO_ADDRESS);
    EXPECT_EQ(count, 0u);
}

TEST_F(DnsmasqTest, SrvTargetsAreOrderedAndCompleted)
{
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
