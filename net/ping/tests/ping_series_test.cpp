// Series of echoes to the loopback addresses of both families, to a host name, and into a
// network namespace that answers nothing; statistics and the report.
#include "ping_test_util.h"

#include <gtest/gtest.h>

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

}  // namespace
