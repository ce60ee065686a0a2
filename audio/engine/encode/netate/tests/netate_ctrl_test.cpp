// Rate and redundancy control: parameter rules, the controller's worked cases, the needed RED
// depth, mode selection and the optional inputs.
#include <gtest/gtest.h>

#include "netate_ctrl.h"
#include "netate_internal.h"
#include "netate_test_util.h"

using namespace netate_test;

namespace {

// Reaches the internal state behind the opaque handle, so tests can set or read control fields the
// public calls do not offer. The pointer is borrowed and is good only while m lives.
netate::Instance *In(const std::unique_ptr<Memory> &m) { return static_cast<netate::Instance *>(m->inst); }

TEST(NetAteCtrl, SetParamsAtFortyEightKilohertz)
{
    struct Case {
        int32_t running;
        int32_t wantRate;
        int wantSets;
    };
    // The initial rate works as a cap when parameters are set: a codec running at 32000 is brought
    // down to 24000 with one set call, while one at 18000 is left alone and gets none.
    for (Case c : {Case{32000, 24000, 1}, Case{18000, 18000, 0}}) {
        auto s = MakeInstance(Side::Send, 0);
        SetOpus(0, 48000, c.running, 960);
        JBX_NETATE_PARAMS p = Params(1, 24000, 7000, 120000, 960, 960);
        ASSERT_EQ(JBX_NetATE_SetParams(s->inst, &p), 0);
        EXPECT_EQ(In(s)->ctrl.minLevel, 0);
        EXPECT_EQ(In(s)->ctrl.targetLevel, 5);
        EXPECT_EQ(g_codec[0].iBitRate, c.wantRate);
        EXPECT_EQ(g_codec[0].iPacketSize, 960);
        EXPECT_EQ(g_setCount[0], c.wantSets);
    }
}

TEST(NetAteCtrl, SetParamsRefusals)
{
    struct Case {
        const char *name;
        int32_t rate;
        const char *codec;
        JBX_NETATE_PARAMS params;
        int32_t code;
    };
    // Each row breaks one rule. Codec faults give 206, rate and size faults 204, the manual depth
    // 4. At 22050 Hz, 441 samples is the usual 20 ms, so only the sampling rate can be refused
    // there; 1200 samples at 48000 Hz is 25 ms.
    const std::vector<Case> cases = {
        {"22.05kHz", 22050, "opus", Params(1, 24000, 7000, 120000, 441, 441), 206},
        {"notOpus", 48000, "g722", Params(1, 24000, 7000, 120000, 960, 960), 206},
        {"packet25ms", 48000, "opus", Params(1, 24000, 7000, 120000, 1200, 960), 206},
        {"initAboveMax", 48000, "opus", Params(1, 200000, 7000, 120000, 960, 960), 204},
        {"minZero", 48000, "opus", Params(1, 24000, 0, 120000, 960, 960), 204},
        {"sizesSwapped", 48000, "opus", Params(1, 24000, 7000, 120000, 960, 1920), 204},
        {"manualDepth4", 48000, "opus", Params(0, 24000, 7000, 120000, 960, 960, 4), 4},
    };
    for (const auto &c : cases) {
        auto s = MakeInstance(Side::Send, 0);
        SetOpus(0, c.rate, 24000, c.rate / 50);
        std::snprintf(g_codec[0].cCodecName, sizeof g_codec[0].cCodecName, "%s", c.codec);
        EXPECT_EQ(JBX_NetATE_SetParams(s->inst, &c.params), c.code) << c.name;
        // A refusal has to come before any write to the codec, so the set count stays at zero.
        EXPECT_EQ(g_setCount[0], 0) << c.name;
    }
    auto s = MakeInstance(Side::Send, 0);
    SetOpus(0, 48000, 24000, 960);
    // The codec query itself fails here, which has its own code. The flag is global, so it is
    // cleared before the same instance is used again, and the next call must then succeed.
    g_failGet = 1;
    JBX_NETATE_PARAMS p = Params(1, 24000, 7000, 120000, 960, 960);
    EXPECT_EQ(JBX_NetATE_SetParams(s->inst, &p), 210);
    g_failGet = 0;
    // Out-of-range tuning words take their defaults.
    p.iMaxRedDepth = 2;
    p.iBurstCoverage = 700;
    p.iLongLossThreshold = 600;
    ASSERT_EQ(JBX_NetATE_SetParams(s->inst, &p), 0);
    // The call returns 0 although three words were replaced, so reading the parameters back is how
    // a caller learns the values in force.
    JBX_NETATE_PARAMS got{};
    JBX_NetATE_GetParams(s->inst, &got);
    EXPECT_EQ(got.iMaxRedDepth, 10);
    EXPECT_EQ(got.iBurstCoverage, 950);
    EXPECT_EQ(got.iLongLossThreshold, 50);
}

std::unique_ptr<Memory> AutoSender(int32_t max = 120000, int32_t rate = 48000)
{
    auto s = MakeInstance(Side::Send, 0);
    SetOpus(0, rate, 24000, rate / 50);
    JBX_NETATE_PARAMS p = Params(1, 24000, 7000, max, rate / 50, rate / 50);
    EXPECT_EQ(JBX_NetATE_SetParams(s->inst, &p), 0);
    // Clears what the setup may have counted, so that a test sees only the codec changes its own
    // steps cause.
    g_setCount[0] = 0;
    return s;
}

TEST(NetAteCtrl, FeedbackWithoutSendWindowIsIgnored)
{
    auto s = AutoSender();
    // The expected end number matches the report's 149, but no entry of windows is filled in. The
    // report is therefore claimed (handled is 1) and still answered with 206, without touching the
    // codec.
    In(s)->ctrl.usNextAppEndSN = 149;
    In(s)->ctrl.baseRateSum = 3000;
    auto app = LossApp(26, 149, 100);
    int32_t handled = 0;
    EXPECT_EQ(JBX_NetATE_Recv_PutRTCP(s->inst, app.data(), int32_t(app.size()), &handled), 206);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(g_setCount[0], 0);
}

TEST(NetAteCtrl, WorkedControllerCases)
{
    struct Case {
        // The count moves by the raw step and stops at 0: 3 with +2 gives 5, 0 with -1 stays 0.
        int32_t difRate, difLoss, cntBefore, wantLastout, wantCnt;
    };
    const std::vector<Case> cases = {
        {10, 10, 3, 0, 2},   // both Zero: step -1 against a positive counter becomes 0
        {10, 10, 0, -1, 0},  // the counter stays at its floor, the step is kept
        {-200, 100, 3, 2, 5}, // activations 50 and 80, both +2
        {200, 100, 0, -1, 0}, // the same with the rate up: -1
        {60, -30, 3, 2, 5},  // activations 90, 10, 40, 10, all +2
        {-300, -50, 3, 1, 4}, // rule c, whatever the fuzzy table says
    };
    for (const auto &c : cases) {
        auto s = AutoSender();
        netate::Ctrl &ctrl = In(s)->ctrl;
        const int32_t baseLoss = 200;
        ctrl.usNextAppEndSN = 49;
        ctrl.baseRateSum = 1000;
        ctrl.baseLossSum = baseLoss;
        ctrl.baseN = 0;
        ctrl.lastout = -1;
        ctrl.iCtrlCnt = c.cntBefore;
        // The differences are formed against the bases above: for -200/100 the window holds 800
        // against 1000 and the report says 300 against 200. The window, the expected end and the
        // report must all carry 49.
        ctrl.windows[0] = netate::SendWindow{1000 + c.difRate, 49, 1};
        // Below the target rate, so that the actuator's hold leaves the step as it was.
        g_codec[0].iBitRate = 18000;
        auto app = LossApp(26, 49, baseLoss + c.difLoss);
        int32_t handled = 0;
        JBX_NetATE_Recv_PutRTCP(s->inst, app.data(), int32_t(app.size()), &handled);
        EXPECT_EQ(ctrl.lastout, c.wantLastout)
            << c.difRate << "/" << c.difLoss;
        EXPECT_EQ(ctrl.iCtrlCnt, c.wantCnt) << c.difRate << "/" << c.difLoss;
    }
    // Called directly, the table shows the step before the controller alters it: 10/10 gives -1
    // here, while the first row above stores 0.
    EXPECT_EQ(netate::FuzzyStep(10, 10), -1);
    EXPECT_EQ(netate::FuzzyStep(-200, 100), 2);
    EXPECT_EQ(netate::FuzzyStep(200, 100), -1);
    EXPECT_EQ(netate::FuzzyStep(60, -30), 2);
}

TEST(NetAteCtrl, NeededRedDepthFromBurstCounts)
{
    const int32_t three[10] = {3, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(netate::NeedNum(three), 300);
    // A lone count in the last slot gives 0, the same as no counts at all, so 0 does not mean that
    // no burst was seen.
    const int32_t ten[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(netate::NeedNum(ten), 0);
    const int32_t none[10] = {};
    EXPECT_EQ(netate::NeedNum(none), 0);
    // Each limit belongs to the lower index: 20 gives 0 and 21 gives 1, 600 gives 4 and 601 gives
    // 5.
    const int32_t q[] = {0, 20, 21, 100, 101, 200, 201, 350, 351, 600, 601};
    const int32_t want[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5};
    for (size_t i = 0; i < sizeof q / sizeof q[0]; ++i) {
        EXPECT_EQ(netate::QualityIndex(q[i]), want[i]) << q[i];
    }
}

TEST(NetAteCtrl, ModeByVersionAndMaximum)
{
    struct Case {
        uint8_t version;
        int32_t max;
        const char *line;
    };
    const std::vector<Case> cases = {
        {31, 120000, ". JBX_NetATE_NetCtrl_MIDMode,"},
        {31, 300000, ". JBX_NetATE_NetCtrl_HIGHMode,"},
        {31, 40000, ". JBX_NetATE_NetCtrl_LOWMode,"},
    };
    for (const auto &c : cases) {
        auto s = AutoSender(c.max);
        // Called only to empty the log, so that lines from the setup are not counted below.
        TakeLog();
        for (int i = 0; i < 5; ++i) {
            // The end numbers run 49, 99, 149, 199, 249, one window of 50 packets after another.
            // No send window is filled in by hand, yet each call must return 0.
            auto app = LossApp(c.version, static_cast<uint16_t>(49 + 50 * i), 150);
            int32_t handled = 0;
            ASSERT_EQ(JBX_NetATE_Recv_PutRTCP(s->inst, app.data(), int32_t(app.size()), &handled), 0);
        }
        int hits = 0;
        for (const auto &l : TakeLog()) {
            hits += l.rfind(c.line, 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(hits, 1) << c.line << " once, on the fifth feedback";
        EXPECT_EQ(In(s)->version, c.version);
    }
    // Version 30 in the middle band: inactive until a jitter delay is given.
    auto s = AutoSender(120000);
    TakeLog();
    for (int i = 0; i < 5; ++i) {
        auto app = LossApp(30, static_cast<uint16_t>(49 + 50 * i), 150);
        int32_t handled = 0;
        ASSERT_EQ(JBX_NetATE_Recv_PutRTCP(s->inst, app.data(), int32_t(app.size()), &handled), 0);
    }
    for (const auto &l : TakeLog()) {
        EXPECT_EQ(l.find("MIDMode"), std::string::npos) << l;
    }
    EXPECT_EQ(g_setCount[0], 0);
}

TEST(NetAteCtrl, OptionalInputs)
{
    {
        auto s = AutoSender();
        EXPECT_EQ(JBX_NetATE_SetJitterDelay(s->inst, -1), 4);
        EXPECT_EQ(JBX_NetATE_SetJitterDelay(s->inst, 100), 0);
        EXPECT_EQ(In(s)->ctrl.jitterAvg, 100);
        // The first delay is taken as it is; 300 after 100 reads back as 200, midway between the
        // two.
        EXPECT_EQ(JBX_NetATE_SetJitterDelay(s->inst, 300), 0);
        EXPECT_EQ(In(s)->ctrl.jitterAvg, 200);
    }
    {
        // Send errors: the codec goes to 60 ms packets at bit rate 0 and the control pauses.
        auto s = AutoSender();
        ASSERT_EQ(JBX_NetATE_SendErrProcess(s->inst, 11), 0);
        EXPECT_EQ(g_codec[0].iPacketSize, 2880);
        EXPECT_EQ(g_codec[0].iBitRate, 0);
        EXPECT_EQ(In(s)->ctrl.sendErrMode, 1);
        // The pause needs 160 error-free reports to end: after 159 it still holds, and the next
        // one lifts it.
        for (int i = 0; i < 159; ++i) {
            JBX_NetATE_SendErrProcess(s->inst, 0);
        }
        EXPECT_EQ(In(s)->ctrl.sendErrMode, 1);
        JBX_NetATE_SendErrProcess(s->inst, 0);
        EXPECT_EQ(In(s)->ctrl.sendErrMode, 0);
    }
    {
        // Blocking at version 26: a delay above three packets asks for -3.
        auto s = AutoSender();
        // Loss is set by hand because no feedback has arrived. Packets of 960 samples last 20 ms,
        // so three take 60 ms and a delay of 80 is above that.
        In(s)->ctrl.curLoss = 100;
        ASSERT_EQ(JBX_NetATE_BlockProc(s->inst, 80), 0);
        EXPECT_EQ(g_setCount[0], 1);
        EXPECT_LE(g_codec[0].iBitRate, 24000);
    }
}

} // namespace
