// The checks of a request before any echo: defaults, ranges, address kinds, text copies, the
// debug output and the debug mask.
#include "ping_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pingtest::PauseCounter;

struct SizeCase {
    uint32_t size;
    uint32_t dscp;
    uint32_t expected;
};

class PingRequestRange : public testing::TestWithParam<SizeCase> {
protected:
    PauseCounter pauses_;
};

TEST_P(PingRequestRange, SizeAndDscpLimits)
{
    NetbPingParam p = pingtest::Ipv4Loopback(1);
    p.size = GetParam().size;
    p.dscp = GetParam().dscp;
    NetbPingResult r{};
    EXPECT_EQ(VYRA_NETB_PingStart(&p, 0, nullptr, &r), GetParam().expected);
    if (GetParam().expected == 0) {
        EXPECT_EQ(r.received, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, PingRequestRange,
                         testing::Values(SizeCase{11, 0, NETB_PING_E_PARAM}, SizeCase{12, 0, 0},
                                         SizeCase{65468, 0, 0}, SizeCase{65469, 0, NETB_PING_E_PARAM},
                                         SizeCase{0, 63, 0}, SizeCase{0, 64, NETB_PING_E_PARAM},
                                         SizeCase{56, 0xFFFFFFFF, NETB_PING_E_PARAM}));

TEST(PingRequest, RefusedRequestsNeverReport)
{
    PauseCounter pauses;
    static int reports = 0;
    auto report = [](const NetbPingResult *) { reports++; };
    NetbPingResult r{};
    EXPECT_EQ(VYRA_NETB_PingStart(nullptr, 0, report, &r), NETB_PING_E_PARAM);
    NetbPingParam p{};
    for (uint32_t kind : {5u, 99u}) {
        p.kind = kind;
        EXPECT_EQ(VYRA_NETB_PingStart(&p, 0, report, &r), NETB_PING_E_PARAM) << kind;
    }
    for (uint32_t kind : {2u, 3u, 4u}) {
        p.kind = kind;
        p.address.host = nullptr;
        EXPECT_EQ(VYRA_NETB_PingStart(&p, 0, report, &r), NETB_PING_E_PARAM) << kind;
    }
    // A host text longer than the 255 characters of the call's state is refused, not cut.
    std::string longHost(256, 'h');
    p.kind = 2;
    p.address.host = longHost.c_str();
    EXPECT_EQ(VYRA_NETB_PingStart(&p, 0, report, &r), NETB_PING_E_TEXT_COPY);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(pingtest::g_pauses.load(), 0);
}

TEST(PingRequest, AllZeroRequestSendsFourEchoesOf56Bytes)
{
    PauseCounter pauses;
    NetbPingParam p = pingtest::Ipv4Loopback(0);
    p.tag = 0xC0FFEE;
    NetbPingResult r{};
    ASSERT_EQ(VYRA_NETB_PingStart(&p, 0, nullptr, &r), 0u);
    EXPECT_EQ(r.tag, 0xC0FFEEu);
    EXPECT_EQ(r.received + r.lost, 4u);
    EXPECT_EQ(r.received, 4u);
    // One pause after every echo, the last one included.
    EXPECT_EQ(pingtest::g_pauses.load(), 4);
}

TEST(PingPayload, LettersRepeatFromA)
{
    std::vector<uint8_t> buf(30);
    PingFillPayloadForTest(buf.data(), 30);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), "abcdefghijklmnopqrstuvwxyzabcd");
}

std::vector<std::string> *g_lines = new std::vector<std::string>;  // outlives every thread
void Collect(const char *text)
{
    g_lines->push_back(text);
}

TEST(PingDebugOutput, StepsReachTheRegisteredLogFunction)
{
    PauseCounter pauses;
    g_lines->clear();
    EXPECT_EQ(VYRA_NETB_pingRegisterLog(Collect), &Collect);
    NetbPingParam p = pingtest::Ipv4Loopback(1);
    ASSERT_EQ(VYRA_NETB_PingStart(&p, 0, nullptr, nullptr), 0u);
    VYRA_NETB_pingRegisterLog(nullptr);
    ASSERT_GE(g_lines->size(), 2u);
    EXPECT_EQ(g_lines->front(), "start netbPing");
    EXPECT_EQ(g_lines->back(), "end netbPingSendPing");
    // Without a function nothing is formatted anywhere.
    g_lines->clear();
    PingBlankPrint("%s", "dropped");
    EXPECT_TRUE(g_lines->empty());
    // Long texts are cut to 511 characters.
    VYRA_NETB_pingRegisterLog(Collect);
    VYRA_DebugSend("ping", 4, "%s", std::string(2000, 'x').c_str());
    VYRA_NETB_pingRegisterLog(nullptr);
    ASSERT_EQ(g_lines->size(), 1u);
    EXPECT_EQ(g_lines->front().size(), 511u);
}

TEST(PingDebugSwitch, SetsTheBitModulo32)
{
    EXPECT_EQ(VYRA_NETB_pingDebugSwitchSet(3), 1u);
    EXPECT_NE(PingDebugMaskForTest() & (1u << 3), 0u);
    EXPECT_EQ(VYRA_NETB_PingDebugSwitchSet(32 + 7), 1u);
    EXPECT_NE(PingDebugMaskForTest() & (1u << 7), 0u);
}

}  // namespace
