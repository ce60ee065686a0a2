// Series of echoes to the loopback addresses of both families, to a host name, and into a
// network namespace that answers nothing; statistics and the report.
#include "ping_test_util.h"

#include <gtest/gtest.h>

#include <netinet/ip_icmp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

using pingtest::PauseCounter;

std::vector<NetbPingResult> *g_reports = new std::vector<NetbPingResult>;  // outlives threads
void Report(const NetbPingResult *r)
{
    g_reports->push_back(*r);
}

struct Target {
    const char *name;
    NetbPingParam param;
};

class PingLoopback : public testing::TestWithParam<Target> {
protected:
    PauseCounter pauses_;
};

TEST_P(PingLoopback, EveryEchoAnsweredAndReportedOnce)
{
    g_reports->clear();
    NetbPingParam p = GetParam().param;
    p.tag = 77;
    NetbPingResult r{};
    ASSERT_EQ(VYRA_NETB_PingStart(&p, 0, Report, &r), 0u);
    EXPECT_EQ(r.tag, 77u);
    EXPECT_EQ(r.received, 2u);
    EXPECT_EQ(r.lost, 0u);
    EXPECT_LE(r.minimum, r.average);
    EXPECT_LE(r.average, r.maximum);
    EXPECT_LT(r.maximum, 1000u);
    ASSERT_EQ(g_reports->size(), 1u);
    EXPECT_EQ(std::memcmp(&g_reports->front(), &r, sizeof(r)), 0);
}

NetbPingParam HostParam(const char *host)
{
    NetbPingParam p{};
    p.kind = 2;
    p.address.host = host;
    p.count = 2;
    return p;
}

INSTANTIATE_TEST_SUITE_P(Destinations, PingLoopback,
                         testing::Values(Target{"ipv4", pingtest::Ipv4Loopback(2)},
                                         Target{"ipv6", pingtest::Ipv6Loopback(2)},
                                         Target{"localhost", HostParam("localhost")},
                                         Target{"v4text", HostParam("127.0.0.1")},
                                         Target{"v6text", HostParam("::1")}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PingStatistics, AverageIsIntegerDivisionAndExtremesTrackReplies)
{
    NetbPingSession s{};
    s.minimum = 0xFFFFFFFF;
    s.sent = 4;
    processIcmpReply(&s, 0, 3);
    processIcmp6Reply(&s, 0, 8);
    processIcmpReply(&s, 11003, 500);  // a failed reply counts as lost
    processIcmpReply(&s, 0, 0);
    NetbPingResult r{};
    s.tag = 5;
    pingstats(&s, &r);
    EXPECT_EQ(r.received, 3u);
    EXPECT_EQ(r.lost, 1u);
    EXPECT_EQ(r.average, 11u / 3u);
    EXPECT_EQ(r.minimum, 0u);
    EXPECT_EQ(r.maximum, 8u);
}

TEST(PingLoss, NamespaceWithoutEchoRepliesLosesEveryEcho)
{
    pingtest::ChildOutcome o;
    bool ran = pingtest::RunInFreshNetns(
        true,
        [](pingtest::ChildOutcome *out) {
            PauseCounter pauses;
            static int reports;
            reports = 0;
            for (NetbPingParam p : {pingtest::Ipv4Loopback(2), pingtest::Ipv6Loopback(1)}) {
                out->code = VYRA_NETB_PingStart(
                    &p, 0, [](const NetbPingResult *) { reports++; }, &out->result);
                if (out->code != 0 || out->result.lost != p.count) {
                    break;
                }
            }
            out->reports = reports;
        },
        &o);
    if (!ran) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
    EXPECT_EQ(o.code, 0u);
    EXPECT_EQ(o.result.received, 0u);
    EXPECT_EQ(o.result.lost, 1u);  // the IPv6 series ran last
    EXPECT_EQ(o.result.average, 0u);
    EXPECT_EQ(o.result.minimum, 0u);
    EXPECT_EQ(o.result.maximum, 0u);
    EXPECT_EQ(o.reports, 2);
}

TEST(PingResolve, UnresolvableHostGivesResolveCodeAndNoReport)
{
    // Inside an isolated namespace no lookup leaves the machine.
    pingtest::ChildOutcome o;
    bool ran = pingtest::RunInFreshNetns(
        false,
        [](pingtest::ChildOutcome *out) {
            static int reports;
            reports = 0;
            NetbPingParam p = HostParam("no-such-host.invalid");
            out->code = VYRA_NETB_PingStart(&p, 0, [](const NetbPingResult *) { reports++; }, &out->result);
            out->reports = reports;
        },
        &o);
    if (!ran) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
    EXPECT_EQ(o.code, NETB_PING_E_RESOLVE);
    EXPECT_EQ(o.reports, 0);
}

// A reply with the right identifier and sequence from another address than the one pinged is
// not an answer: inside a namespace that answers no echo, a raw socket answers each request to
// 127.0.0.2 from 127.0.0.3, and the series still loses every echo.
TEST(PingLoss, RepliesFromAnotherAddressAreNotCounted)
{
    pingtest::ChildOutcome o;
    bool ran = pingtest::RunInFreshNetns(
        true,
        [](pingtest::ChildOutcome *out) {
            // One raw socket sees the requests; another, bound to the other address, answers.
            const int watch = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
            const int spoof = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            inet_pton(AF_INET, "127.0.0.3", &from.sin_addr);
            if (watch < 0 || spoof < 0 || bind(spoof, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
                return;
            }
            // The answerer is a process of its own (a thread would share the forked child's
            // state with the sanitizers' runtime); it tells each answer with a byte.
            int told[2];
            if (pipe(told) != 0) {
                return;
            }
            const pid_t answerer = fork();
            if (answerer == 0) {
                close(told[0]);
                uint8_t packet[2048];
                for (;;) {
                    const ssize_t n = recv(watch, packet, sizeof packet, 0);
                    const size_t ihl = n > 0 ? static_cast<size_t>(packet[0] & 0x0F) * 4 : 0;
                    if (n < static_cast<ssize_t>(ihl + 8) || packet[ihl] != ICMP_ECHO) {
                        continue;
                    }
                    // The same identifier, sequence and payload back, as an echo reply.
                    uint8_t *icmp = packet + ihl;
                    const size_t length = static_cast<size_t>(n) - ihl;
                    icmp[0] = ICMP_ECHOREPLY;
                    icmp[2] = icmp[3] = 0;
                    uint32_t sum = 0;
                    for (size_t k = 0; k + 1 < length; k += 2) {
                        sum += static_cast<uint32_t>(icmp[k]) << 8 | icmp[k + 1];
                    }
                    if ((length & 1) != 0) {
                        sum += static_cast<uint32_t>(icmp[length - 1]) << 8;
                    }
                    while ((sum >> 16) != 0) {
                        sum = (sum & 0xFFFF) + (sum >> 16);
                    }
                    icmp[2] = static_cast<uint8_t>(~sum >> 8);
                    icmp[3] = static_cast<uint8_t>(~sum);
                    sockaddr_in to{};
                    to.sin_family = AF_INET;
                    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
                    if (sendto(spoof, icmp, length, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) > 0) {
                        (void)!write(told[1], "a", 1);
                    }
                }
            }
            close(told[1]);
            PauseCounter pauses;
            NetbPingParam p{};
            p.kind = NETB_PING_ADDR_IPV4;
            inet_pton(AF_INET, "127.0.0.2", p.address.bytes);
            p.count = 2;
            out->code = VYRA_NETB_PingStart(&p, 0, nullptr, &out->result);
            kill(answerer, SIGKILL);
            waitpid(answerer, nullptr, 0);
            close(spoof);
            close(watch);
            char byte;
            while (read(told[0], &byte, 1) == 1) {
                out->reports++;
            }
            close(told[0]);
        },
        &o);
    if (!ran) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
    ASSERT_GE(o.reports, 1) << "no request was answered from the other address";
    EXPECT_EQ(o.code, 0u);
    EXPECT_EQ(o.result.received, 0u);
    EXPECT_EQ(o.result.lost, 2u);
}

}  // namespace
