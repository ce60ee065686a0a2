// The automixer task AUDAM on the real bus with the real frame queues: the processed
// microphone frame of every switch combination against the same stages run directly, the
// statistics and AGC-gain cadence, the loop message, the capability record and its report, the
// init retry and its end when the engine stops, the saturating line-in sum.
#include <atomic>
#include <functional>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <mutex>

#include "../input/auds_ai_internal.h"
#include "agc_api.h"
#include "aud_clock.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "auds_apa.h"
#include "auds_agc.h"
#include "auds_aitask.h"
#include "am_test_rig.h"
#include "ve_api.h"
#include "vyra_test_bus_task.h"

namespace {

using namespace amtest;

constexpr uint32_t kN = 384;

std::vector<int16_t> Tone(uint32_t channels, double amp, double hz, double phase = 0.0)
{
    std::vector<int16_t> v(channels * kN);
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < kN; ++i) {
            const double a = amp * (c == 0 ? 1.0 : 0.6);
            const double f = hz * (c == 0 ? 1.0 : 1.7);
            v[c * kN + i] = static_cast<int16_t>(std::lround(a * std::sin(2.0 * M_PI * f * i / 48000.0 + phase)));
        }
    }
    return v;
}

int16_t Sat(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

void AddSat(std::vector<int16_t> &dst, size_t off, const int16_t *src, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        dst[off + i] = Sat(dst[off + i] + src[i]);
    }
}

// A line-in node of two channels as the line-in path posts it, and what the automixer adds of it.
void AddLineIn(std::vector<int16_t> &y, const std::vector<int16_t> &li, bool stereo)
{
    if (stereo) {
        AddSat(y, 0, li.data(), kN);
        AddSat(y, kN, li.data() + kN, kN);
        return;
    }
    std::vector<int16_t> fold(li.begin(), li.begin() + kN);
    AddSat(fold, 0, li.data() + kN, kN);
    AddSat(y, 0, fold.data(), kN);
}

// The conference AGC as the glue sets it up, run directly.
std::vector<int16_t> RefAgc(const std::vector<int16_t> &x, uint32_t channels)
{
    uint32_t size = 0;
    EXPECT_EQ(AgcGetMemSize(AGC_RATE_48K, channels, &size), AGC_OK);
    std::vector<uint64_t> mem((size + 7) / 8, 0);
    AgcCreateParam p = {size, kN, channels, mem.data(), AGC_RATE_48K, AGC_MEM_CALLER};
    uint32_t err = 0;
    void *h = AgcCreate(&p, &err);
    EXPECT_NE(h, nullptr);
    AgcStatus st = {};
    EXPECT_EQ(AgcControl(h, AGC_CMD_GET_STATUS, &st), AGC_OK);
    st.upperLevel = 16000;
    st.lowerLevel = 12000;
    st.middleLevel = 14000;
    EXPECT_EQ(AgcControl(h, AGC_CMD_SET_LEVELS, &st), AGC_OK);
    st.maxGainIdx = 3;
    EXPECT_EQ(AgcControl(h, AGC_CMD_SET_MAX_GAIN_IDX, &st), AGC_OK);
    st.riseFactor = static_cast<int16_t>(st.riseFactor * 2);
    EXPECT_EQ(AgcControl(h, AGC_CMD_SET_SMOOTH, &st), AGC_OK);
    std::vector<int16_t> y(x.size());
    EXPECT_EQ(AgcProcess(h, x.data(), static_cast<uint32_t>(x.size()), y.data()), AGC_OK);
    (void)AgcDelete(h);
    return y;
}

// The automixer's enhancement as configured, run directly.
std::vector<int16_t> RefVe(const std::vector<int16_t> &x, uint32_t channels)
{
    VeCreateParam p = {};
    p.channels = static_cast<uint16_t>(channels);
    p.rateMode = VE_RATE_48K;
    p.memMode = VE_MEM_SELF;
    uint32_t err = 0;
    void *ve = VE_Create(&p, &err);
    EXPECT_NE(ve, nullptr);
    VeCtrlRecord r = {};
    r.aeqSwitch = 1u;
    for (uint32_t c : {VE_CMD_SET_TS_SWITCH, VE_CMD_SET_AEQ_SWITCH, VE_CMD_SET_VB_SWITCH, VE_CMD_SET_DRC_SWITCH}) {
        EXPECT_EQ(VE_Control(ve, c, &r), VE_OK);
    }
    r.aeqGain = 0.3f;
    EXPECT_EQ(VE_Control(ve, VE_CMD_SET_ADAPTIVE_EQ_GAIN, &r), VE_OK);
    float curve[9] = {0, -1, -1, 0, 0, -2, -2, 0, 0};
    r.array = curve;
    EXPECT_EQ(VE_Control(ve, VE_CMD_SET_DIRECT_EQ_CURVE, &r), VE_OK);
    std::vector<int16_t> y(x.size());
    EXPECT_EQ(VE_Process(ve, x.data(), y.data()), VE_OK);
    (void)VE_Delete(ve);
    return y;
}

class AmTask : public AmRig {
protected:
    void SetUp() override
    {
        AmRig::SetUp();
        LoadConfig("");
    }
};

struct FrameRow {
    bool stereo, mute, lineIn, agc, ve, mirror;
};

// Every combination of the frame's switches: the frame in the mixer's microphone queue equals the
// stages run directly in the automixer's order (line-in before the AGC only while muted, the mute
// after the AGC, the enhancement, the mirror swap, line-in after the enhancement otherwise).
TEST_F(AmTask, ProcessedMicrophoneFrameOfEverySwitchCombination)
{
    std::vector<FrameRow> rows;
    for (int bits = 0; bits < 64; ++bits) {
        rows.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0,
                        (bits & 32) != 0});
    }
    for (const FrameRow &row : rows) {
        SCOPED_TRACE(::testing::Message() << "stereo " << row.stereo << " mute " << row.mute << " lineIn "
                                          << row.lineIn << " agc " << row.agc << " ve " << row.ve << " mirror "
                                          << row.mirror);
        StartAm();
        const uint32_t c = row.stereo ? 2u : 1u;
        ASSERT_EQ(Ctrl(AUD_MSG_3A_WORK_MODE, row.stereo ? 1 : 0), 0u);
        ASSERT_EQ(Ctrl(AUD_MSG_AGC_SET, row.agc ? 1 : 0), 0u);
        ASSERT_EQ(Ctrl(AUD_MSG_AM_VE_SET, row.ve ? 1 : 0), 0u);
        ASSERT_EQ(Ctrl(AUD_MSG_LOCAL_MIC_MUTE, row.mute ? 1 : 0), 0u);
        ASSERT_EQ(Ctrl(AUD_MSG_VIDEO_MIRROR_MODE, row.mirror ? 1 : 0), 0u);
        ASSERT_EQ(Ctrl(AUD_MSG_SET_LINEIN_TYPE, row.lineIn ? 1 : 0), 0u);
        const std::vector<int16_t> in = Tone(c, 9000.0, 1000.0);
        const std::vector<int16_t> rca = Tone(2, 3000.0, 300.0, 0.5);
        const std::vector<int16_t> trs = Tone(2, 2000.0, 700.0, 1.0);
        PostFrame(Q_APA_OUT_F, in, c, kN);
        PostFrame(Q_E_RCA_APA_MIX_F, rca, 2, kN);
        PostFrame(Q_E_TRS_APA_MIX_F, trs, 2, kN);
        Frame();
        uint32_t got_c = 0;
        const std::vector<int16_t> got = TakeFrame(Q_MIC_AI_MIX_F, &got_c);

        std::vector<int16_t> x = in;
        if (row.mute && row.lineIn) {
            AddLineIn(x, rca, row.stereo);
            AddLineIn(x, trs, row.stereo);
        }
        std::vector<int16_t> y = row.agc ? RefAgc(x, c) : x;
        if (row.mute) {
            std::fill(y.begin(), y.end(), 0);
        }
        if (row.ve) {
            y = RefVe(y, c);
        }
        if (row.stereo && row.mirror) {
            std::swap_ranges(y.begin(), y.begin() + kN, y.begin() + kN);
        }
        if (!row.mute && row.lineIn) {
            AddLineIn(y, rca, row.stereo);
            AddLineIn(y, trs, row.stereo);
        }
        EXPECT_EQ(got_c, c);
        ASSERT_EQ(got.size(), y.size());
        EXPECT_EQ(got, y);
        if (row.mute && !row.ve) {
            EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](int16_t s) { return s == 0; }));
        }
        StopAm();
        ClearAll();
    }
}

// The control table: each message changes its field (or refuses a bad value and keeps it).
TEST_F(AmTask, ControlTable)
{
    StartAm();
    AudAMTaskCtx *c = AudAMGetCtx();
    struct Row {
        uint16_t id;
        intptr_t p1;
        int32_t p2;
        std::function<uint32_t()> field;
        uint32_t expect;
    } rows[] = {
        {AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, 1, 1, [c] { return c->ulSampleNum.load(); }, 160},
        {AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, 3, 0, [c] { return c->ulSampleNum.load(); }, 160},
        {AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, 5, 3, [c] { return c->ulSampleNum.load(); }, 160},
        {AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, 5, 0, [c] { return c->ulSampleNum.load(); }, 384},
        {AUD_MSG_TERMINAL_TYPE, 7, 0, [c] { return c->TerminalID.load(); }, 7},
        {AUD_MSG_TERMINAL_TYPE, 25, 0, [c] { return c->TerminalID.load(); }, 7},
        {AUD_MSG_3A_WORK_MODE, 1, 0, [c] { return c->AMWorkMode.load(); }, 1},
        {AUD_MSG_3A_WORK_MODE, 2, 0, [c] { return c->AMWorkMode.load(); }, 1},
        {AUD_MSG_3A_WORK_MODE, 3, 0, [c] { return c->AMWorkMode.load(); }, 1},
        {AUD_MSG_3A_WORK_MODE, 0, 0, [] { return AudAIMixGetWorkChnNum(); }, 1},
        {AUD_MSG_AGC_SET, 1, 0, [c] { return c->AgcEnable.load(); }, 1},
        {AUD_MSG_AGC_SET, 3, 0, [] { return AudAMGetFagcInfo()->fagcActive; }, 0},  // no fast AGC configured
        {AUD_MSG_AGC_SET, 2, 0, [] { return AudAMGetFagcInfo()->fagcActive; }, 0},
        {AUD_MSG_AGC_SET, 0, 0, [c] { return c->AgcEnable.load(); }, 0},
        {AUD_MSG_AM_VE_SET, 1, 0, [c] { return c->enableAmVE.load(); }, 1},
        {AUD_MSG_ENCODE_STATUS, 9, 0, [c] { return c->isEncoding; }, 1},
        {AUD_MSG_ANDROID_RECORDING, 1, 0, [c] { return c->androidRecord.load(); }, 1},
        {AUD_MSG_HDMI_RECORDING, 1, 0, [c] { return c->andHdmiInUse.load(); }, 1},
        {AUD_MSG_LOCAL_MIC_MUTE, 1, 0, [c] { return c->micMute.load(); }, 1},
        {AUD_MSG_SET_UAC_GAIN, 4, -6, [c] { return static_cast<uint32_t>(c->omUacGainVal); },
         static_cast<uint32_t>(-6)},
        {AUD_MSG_OPS_PERM_SWITCH, 1, 0, [c] { return c->opsPermSwitch; }, 1},
        {AUD_MSG_OPS_INSERT, 1, 0, [c] { return c->opsInsert; }, 1},
        {AUD_E_MSG_SET_LOCAL_VAD_SWITCH, 0, 0, [] { return AudAMGetVadStatusInfo()->localVadSwitch; }, 0},
        {AUD_MSG_VIDEO_MIRROR_MODE, 1, 0, [c] { return c->videoMirrorMode.load(); }, 1},
        {AUD_MSG_LINEIN_MODE, 5, 0, [c] { return c->lineIn3AMode; }, 1},
        {AUD_MSG_SET_LINEIN_TYPE, 1, 0, [c] { return c->lineInType; }, 1},
        {AUD_MSG_SET_VAD_ENABLE, 0, 0, [c] { return c->isEnableVad; }, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.id << " " << r.p1 << " " << r.p2);
        ASSERT_EQ(Ctrl(r.id, r.p1, r.p2), 0u);
        Frame();
        EXPECT_EQ(r.field(), r.expect);
    }
    // A link-state message carries its four words as data.
    const uint16_t link[4] = {2, 1, 0, 1};
    ASSERT_EQ(ToAm(TASKIDX_AUDCTRL, AUD_MSG_MA_LINK_STATUS, reinterpret_cast<intptr_t>(link), sizeof(link), 1u),
              0u);
    Frame();
    EXPECT_EQ(c->ulMicArrayNum, 2u);
    EXPECT_EQ(c->maLinkState[2], 1u);
}

// A stereo frame of another length than 8 ms bypasses the AGC and says so at every frame.
TEST_F(AmTask, StereoTenMsFrameBypassesTheAgc)
{
    StartAm();
    ASSERT_EQ(Ctrl(AUD_MSG_3A_WORK_MODE, 1), 0u);
    ASSERT_EQ(Ctrl(AUD_MSG_AGC_SET, 1), 0u);
    ASSERT_EQ(Ctrl(AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN, 5, 1), 0u);
    for (int f = 0; f < 3; ++f) {
        std::vector<int16_t> in(2 * 480);
        for (size_t i = 0; i < in.size(); ++i) {
            in[i] = static_cast<int16_t>(9000 * std::sin(i * 0.13));
        }
        PostFrame(Q_APA_OUT_F, in, 2, 480);
        Frame();
        EXPECT_EQ(TakeFrame(Q_MIC_AI_MIX_F), in);
    }
    size_t lines = 0;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        lines += l.text.find("Invalid In Sample Num, AGC Process Failed! ulInSampleNum=384") != std::string::npos;
    }
    EXPECT_EQ(lines, 3u);
}

// Dispatch by sender: the switch task and the inter-processor task are ignored, another task is
// logged, the decoder's node hand-over is refused as unsupported, and an id neither table knows
// is reported through the service log with -1 as the automixer's result.
TEST_F(AmTask, SenderDispatch)
{
    StartAm();
    ASSERT_EQ(ToAm(TASKIDX_AUDSWH, AUD_MSG_AM_PRO_DATA_TIMER), 0u);
    ASSERT_EQ(ToAm(TASKIDX_MSC, AUD_MSG_AM_PRO_DATA_TIMER), 0u);
    ASSERT_EQ(ToAm(TASKIDX_AUDAO, 4242), 0u);
    uint8_t head[AUDS_AM_NODE_HEAD_LEN] = {};
    ASSERT_EQ(ToAm(TASKIDX_AUDDEC, 2849, reinterpret_cast<intptr_t>(head), sizeof(head), 1u), 0u);
    ASSERT_EQ(Ctrl(9999), 0u);
    Frame();
    EXPECT_EQ(AudAMGetCtx()->ulAMProCnt.load(), 1u) << "only the input task's frame ran";
    EXPECT_TRUE(audtest::LogHas("Auds", "recv not match msg. udwTaskID[5] uwMsgID[4242]"));
    EXPECT_TRUE(audtest::LogHas("Auds", "unsupported node hand-over from the decoder"));
    const std::vector<Received> slave = Of(mctrl_, 5, 1);
    ASSERT_EQ(slave.size(), 1u);
    const std::string text(slave[0].data.begin(), slave[0].data.end());
    EXPECT_NE(text.find("proc am/enc msg[9999] from audio ctrl failed, amMsgProcRet:0xffffffff"), std::string::npos);
}

// A loud line-in on a loud microphone clips at full scale: it never wraps to the opposite sign.
TEST_F(AmTask, LineInSumSaturatesAtFullScale)
{
    StartAm();
    ASSERT_EQ(Ctrl(AUD_MSG_3A_WORK_MODE, 1), 0u);
    ASSERT_EQ(Ctrl(AUD_MSG_SET_LINEIN_TYPE, 1), 0u);
    const struct {
        int16_t mic, line, expect;
    } cases[] = {{30000, 30000, 32767}, {-30000, -30000, -32768}, {32767, -1, 32766}, {-20000, 5000, -15000}};
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.mic);
        PostFrame(Q_APA_OUT_F, std::vector<int16_t>(2 * kN, cs.mic), 2, kN);
        PostFrame(Q_E_RCA_APA_MIX_F, std::vector<int16_t>(2 * kN, cs.line), 2, kN);
        Frame();
        const std::vector<int16_t> got = TakeFrame(Q_MIC_AI_MIX_F);
        ASSERT_EQ(got.size(), 2 * kN);
        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [&](int16_t s) { return s == cs.expect; }));
    }
}

// The AGC gain messages the voice-processing task got until the marker that the test thread sent
// it after the last frame (the bus keeps a queue's order, so every gain the automixer sent before
// the marker is in the list).
std::vector<Received> GainsUntilMarker(RecordingTask &maec)
{
    constexpr uint16_t kMarker = AUD_MSG_AGC_AVGGAIN + 1u;
    EXPECT_EQ(AudsTransferSimple(TASKIDX_AUDCTRL, TASKIDX_AUDMAEC, kMarker, 0, 0), 0u);
    std::vector<Received> gains;
    bool marked = false;
    while (!marked && maec.WaitCount(1)) {
        for (Received &r : maec.Take()) {
            marked = marked || r.msg.uwMsgID == kMarker;
            if (!marked && r.msg.uwMsgID == AUD_MSG_AGC_AVGGAIN) {
                gains.push_back(std::move(r));
            }
        }
    }
    EXPECT_TRUE(marked);
    return gains;
}

float GainOf(const Received &r)
{
    float g = 0.0f;
    const auto bits = static_cast<uint32_t>(r.msg.sdwParam1);
    std::memcpy(&g, &bits, sizeof(g));
    return g;
}

// Statistics on frames 0, 625, 1250 ... of the frame count. The AGC's average gain is looked at
// after every third frame while the voice-processing task runs on this CPU, and while it holds (no
// microphone frame here) the task is given it once and then once per refresh, not at every look.
TEST_F(AmTask, StatisticsAndAgcGainCadence)
{
    StartAm();
    constexpr uint32_t kFrames = 1251;
    for (uint32_t i = 0; i < kFrames; ++i) {
        Frame();
    }
    Frame();  // not a look at the gain: the last one was sent when this frame is counted
    const std::vector<Received> stats = Of(swh_, AUDS_MSG_REPORT_STATISTICS_INFO, 3);
    ASSERT_EQ(stats.size(), 3u);
    for (const Received &r : stats) {
        ASSERT_EQ(r.data.size(), AUDS_AM_STAT_LEN);
        AudAMStatInfo st;
        std::memcpy(&st, r.data.data(), sizeof(st));
        EXPECT_EQ(st.reserved, -1);
        EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDAM));
    }
    const std::vector<Received> gains = GainsUntilMarker(maec_);
    constexpr uint32_t kLooks = kFrames / 3u;
    EXPECT_EQ(gains.size(), 1u + (kLooks - 1u) / (AUDS_AM_AGC_GAIN_REFRESH_REPORTS + 1u));
    ASSERT_FALSE(gains.empty());
    for (const Received &r : gains) {
        EXPECT_EQ(r.msg.sdwParam1, gains[0].msg.sdwParam1);
        EXPECT_EQ(r.msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDAM));
    }
    EXPECT_GT(GainOf(gains[0]), 0.9f);
    EXPECT_LE(GainOf(gains[0]), 1.0f);
    EXPECT_TRUE(Drain(swh_, AUDS_MSG_REPORT_STATISTICS_INFO).empty());
}

// A gain that moves reaches the voice-processing task at the next look, one that holds does not:
// speech that the AGC works on, then silence through which it holds. The gain each look saw is
// read back after the frame that follows the look, which carries no microphone frame and so
// leaves the AGC as the look found it.
TEST_F(AmTask, AgcGainIsSentWhenItMovesAndNotWhileItHolds)
{
    StartAm();
    ASSERT_EQ(Ctrl(AUD_MSG_AGC_SET, 1), 0u);
    std::vector<uint32_t> looked;
    for (uint32_t i = 1; i <= 3u * 30u + 1u; ++i) {
        const bool afterLook = (i - 1u) % 3u == 0u && i > 1u;
        if (afterLook) {
            float g = 0.0f;
            ASSERT_EQ(AudAgcGetAvgGain(&g, AudAMGetSampleRate()), 0u);
            uint32_t bits = 0;
            std::memcpy(&bits, &g, sizeof(bits));
            looked.push_back(bits);
        } else {
            // Loud speech-like tones for the first looks, then digital silence.
            const double amp = i <= 45u ? 4000.0 + 600.0 * static_cast<double>(i % 7u) : 0.0;
            PostFrame(Q_APA_OUT_F, Tone(1, amp, 300.0 + 40.0 * static_cast<double>(i % 5u)), 1, kN);
        }
        Frame();
    }
    const std::vector<Received> gains = GainsUntilMarker(maec_);
    std::vector<uint32_t> changes;
    for (uint32_t bits : looked) {
        if (changes.empty() || changes.back() != bits) {
            changes.push_back(bits);
        }
    }
    ASSERT_GE(changes.size(), 3u) << "the speech did not move the AGC's gain";
    ASSERT_LT(changes.size(), looked.size()) << "the AGC's gain did not hold through the silence";
    std::vector<uint32_t> got;
    for (const Received &r : gains) {
        got.push_back(static_cast<uint32_t>(r.msg.sdwParam1));
    }
    EXPECT_EQ(got, changes);
}

class AmLoop : public AmRig {
protected:
    void SetUp() override
    {
        AmRig::SetUp();
        LoadConfig(
            "<aimix><aimix_port>"
            "<inport use=\"true\" portid=\"AUDIO_INPORT_AUTO_MIC\" queid=\"Q_MIC_AI_MIX_F\" port_name=\"am\" "
            "data_type=\"AUD_E_MIC_DATA\"/>"
            "<inport use=\"true\" portid=\"AUDIO_INPORT_TRS1\" queid=\"Q_TRS_AI_MIX_F\" port_name=\"trs\" "
            "data_type=\"AUD_E_LINEIN_DATA\"/>"
            "<inport use=\"true\" portid=\"AUDIO_INPORT_RCA\" queid=\"Q_RCA_AI_MIX_F\" port_name=\"rca\" "
            "data_type=\"AUD_E_LINEIN_DATA\"/>"
            "<inport use=\"true\" portid=\"AUDIO_INPORT_DEC01\" queid=\"Q_DEC_OUT01_AI_MIX_F\" port_name=\"dec\" "
            "data_type=\"AUD_E_MIC_DATA\"/>"
            "<inport use=\"true\" portid=\"AUDIO_INPORT_HDMI1\" queid=\"Q_HDMI1_AI_MIX_F\" port_name=\"hdmi\" "
            "data_type=\"AUD_E_MIC_DATA\"/>"
            "</aimix_port><aimix_map>"
            "<outport id=\"AUDIO_OUTPORT_MAIN\" port_name=\"main\" stream=\"false\"/>"
            "<outport id=\"AUDIO_OUTPORT_STREAM1\" port_name=\"s1\" stream=\"true\"/>"
            "<outport id=\"AUDIO_OUTPORT_LOCAL_ALL\" port_name=\"all\" stream=\"false\"/>"
            "</aimix_map></aimix>");
    }
};

// Two other threads change the map while the automixer's own thread mixes: every mix the main
// out-port puts out is either the HDMI frame or silence, whole, and the map ends as the last
// changes left it.
TEST_F(AmLoop, MapChangesFromTwoThreadsWhileTheTaskMixes)
{
    StartAm();
    std::atomic<bool> stop{false};
    auto toggler = [&](uint32_t in) {
        uint32_t v = 0;
        while (!stop.load()) {
            (void)AudAIMixSetMixMap(in, AUDIO_OUTPORT_MAIN, v);
            v ^= 1u;
        }
        (void)AudAIMixSetMixMap(in, AUDIO_OUTPORT_MAIN, 1u);
    };
    std::thread a(toggler, AUDIO_INPORT_HDMI1);
    std::thread b(toggler, AUDIO_INPORT_TRS1);
    uint32_t mixed = 0;
    for (uint32_t i = 0; i < 300; ++i) {
        PostFrame(Q_HDMI1_AI_MIX_F, std::vector<int16_t>(kN, 100), 1, kN);
        Frame();
        const std::vector<int16_t> got = TakeFrame(Q_LOCALIN_TO_AO_MATRIX_F);
        ASSERT_EQ(got.size(), kN);
        ASSERT_TRUE(std::all_of(got.begin(), got.end(), [&](int16_t v) { return v == got[0]; })) << i;
        ASSERT_TRUE(got[0] == 0 || got[0] == 100) << got[0];
        mixed += got[0] == 100 ? 1u : 0u;
    }
    stop = true;
    a.join();
    b.join();
    std::printf("%u of 300 frames mixed while the map changed\n", mixed);
    EXPECT_EQ(AudAIMixGetMapEntry(AUDIO_INPORT_HDMI1, AUDIO_OUTPORT_MAIN), 1);
    EXPECT_EQ(AudAIMixGetMapEntry(AUDIO_INPORT_TRS1, AUDIO_OUTPORT_MAIN), 1);
    PostFrame(Q_HDMI1_AI_MIX_F, std::vector<int16_t>(kN, 100), 1, kN);
    Frame();
    const std::vector<int16_t> got = TakeFrame(Q_LOCALIN_TO_AO_MATRIX_F);
    ASSERT_EQ(got.size(), kN);
    EXPECT_EQ(got[0], 100);
}

// The loop message's state table and the STREAM1 row it writes, mirrored to the input task's
// map control (the port table's automixer switch).
TEST_F(AmLoop, SetLoopStateTable)
{
    StartAm();
    const uint32_t trs = AUDIO_INPORT_TRS1, rca = AUDIO_INPORT_RCA, dec = AUDIO_INPORT_DEC01,
                   hdmi = AUDIO_INPORT_HDMI1, am = AUDIO_INPORT_AUTO_MIC;
    struct Row {
        uint32_t lineInToRemote;
        int32_t p1;
        uint32_t loopAfter;
        int32_t other; // expected entry of the other in-ports, -1: unchanged
        int32_t line;  // expected entry of TRS1/RCA, -1: unchanged
    } rows[] = {
        {0, 1, 1, 1, 0},   // a loop starts
        {0, 2, 1, -1, -1}, // refused while looping
        {0, 4, 1, -1, -1}, // invalid type
        {1, 0, 0, 0, 1},   // ends, line-in to the far end connects TRS1/RCA
        {1, 3, 3, 1, 1},
        {0, 0, 0, 0, 0},
    };
    int32_t lastOther = 0, lastLine = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.p1);
        audai::Task().bLineInToRemote.store(r.lineInToRemote);
        audai::Task().bLineIn3A.store(0u);
        ASSERT_EQ(Ctrl(AUD_MSG_SET_LOOP, r.p1), 0u);
        Frame();
        EXPECT_EQ(AudAMGetCtx()->LoopType.load(), r.loopAfter);
        const int32_t other = r.other < 0 ? lastOther : r.other;
        const int32_t line = r.line < 0 ? lastLine : r.line;
        for (uint32_t port : {am, hdmi}) {
            EXPECT_EQ(AudAIMixGetMapEntry(port, AUDIO_OUTPORT_STREAM1), other) << port;
            EXPECT_EQ(AudAiGetInputInfoTable()[port].toAm.load(), static_cast<uint32_t>(other)) << port;
        }
        for (uint32_t port : {trs, rca}) {
            EXPECT_EQ(AudAIMixGetMapEntry(port, AUDIO_OUTPORT_STREAM1), line) << port;
            EXPECT_EQ(AudAiGetInputInfoTable()[port].toAm.load(), static_cast<uint32_t>(line)) << port;
        }
        EXPECT_EQ(AudAIMixGetMapEntry(dec, AUDIO_OUTPORT_STREAM1), 0);
        lastOther = other;
        lastLine = line;
    }
    audai::Task().bLineInToRemote.store(0u);
}

class AmCap : public AmRig {
protected:
    void SetUp() override
    {
        AmRig::SetUp();
        LoadConfig("<dnn><support>1</support><dnnres>1</dnnres><dnndenoise>0</dnndenoise><dnndereverb>1</dnndereverb>"
                   "</dnn><fence><CircleFence gainDB=\"0\" bfName=\"x\"/></fence>");
    }
};

int CapHandler(TagMsgBlock *msg)
{
    return AudAMGetAudioCapRsp(msg);
}

struct Ask {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    uint32_t result = 0;
    std::vector<uint8_t> reply;
};
Ask g_ask;
int AskCap(TagMsgBlock *)
{
    AudSerMsg q = {};
    q.uwMsgID = AUD_MSG_GET_AUDIO_CAP;
    q.udwTaskID = TASKIDX_AUDMCTRL;
    TagMsgBlock *reply = nullptr;
    const uint32_t r = AudSerTransferSynMsg(AUD_SER_PROC_NAME, TASKIDX_AUDXPU, &q, &reply, 0u);
    std::lock_guard<std::mutex> lock(g_ask.mu);
    g_ask.result = r;
    if (reply != nullptr) {
        const auto *d = static_cast<const uint8_t *>(reply->data);
        g_ask.reply.assign(d, d + reply->dataLen);
        (void)OsMsgSynRespFree(reply);
    }
    g_ask.done = true;
    g_ask.cv.notify_all();
    return 0;
}

std::vector<uint32_t> Record(const uint8_t *data)
{
    std::vector<uint32_t> v(AUDS_AM_CAP_NUM);
    std::memcpy(v.data(), data, AUDS_AM_CAP_LEN);
    return v;
}

// The capability record: configured entries, the switch message's rule (a type the configuration
// does not allow stays 0), the fence entries as 0/1/2, the 64-byte report to the engine manager
// as a data message and the 64-byte answer to the synchronous request.
TEST_F(AmCap, CapabilityTableAndReport)
{
    StartAm();
    const AudAMAudioCap *cfg = AudAMGetCfgCapInfo();
    // The loaded configuration leaves the watermark switched on (its section's enable value 0).
    ASSERT_EQ(AudmGetWaterMarkEnable(), 0);
    const uint32_t expectCfg[AUDS_AM_CAP_NUM] = {0, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0,
                                                 AudmGetFenceCfg()->circle.present != 0u ? 1u : 0u, 0};
    for (uint32_t i = 0; i < AUDS_AM_CAP_NUM; ++i) {
        EXPECT_EQ(cfg->cap[i].load(), expectCfg[i]) << i;
    }
    // The value 1 switches the watermark off, and the capability with it.
    AudmXmlLoaderCfg()->waterMarkEnable = 1;
    AudAMInitAudioCap();
    EXPECT_EQ(cfg->cap[AUDS_AM_CAP_WATERMARK].load(), 0u);
    AudmXmlLoaderCfg()->waterMarkEnable = 0;
    AudAMInitAudioCap();
    EXPECT_EQ(cfg->cap[AUDS_AM_CAP_WATERMARK].load(), 1u);
    struct Row {
        int32_t type, state;
        uint32_t entry;
        bool report;
    } rows[] = {
        {7, 1, 0, false},  // not allowed by the configuration
        {6, 0, 0, false},  // switched off
        {6, 1, 1, false},
        {16, 1, 0, false}, // no such type
        {14, 1, 1, true},  // circle fence: configured and runnable
        {14, 0, 0, true},
        {1, 1, 0, true},   // S-shape fence not configured
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.type);
        ASSERT_EQ(Ctrl(AUD_MSG_SET_AUDIO_CAP, r.type, r.state), 0u);
        Frame();
        if (r.type < 16) {
            uint32_t rec[AUDS_AM_CAP_NUM];
            for (uint32_t i = 0; i < AUDS_AM_CAP_NUM; ++i) {
                rec[i] = AudAMGetCapInfo()->cap[i].load();
            }
            AudAMGetFenceAudioCap(rec);
            EXPECT_EQ(rec[r.type], r.entry);
        }
        // A report is on its way to the manager when the frame is done: waited for. One that
        // should not come, had it come, would reach the next row's wait first.
        const std::vector<Received> rep =
            r.report ? Of(mctrl_, AUDS_MSG_AUDIO_CAP, 1u) : Drain(mctrl_, AUDS_MSG_AUDIO_CAP);
        if (r.report) {
            ASSERT_EQ(rep.size(), 1u);
            ASSERT_EQ(rep[0].data.size(), AUDS_AM_CAP_LEN);
            EXPECT_EQ(Record(rep[0].data.data())[r.type], r.entry);
        } else {
            EXPECT_TRUE(rep.empty());
        }
    }
    // With a headset call the fence layer cannot run the configured circle fence now: 2.
    AudApaGetState()->bScoEnable = 1u;
    ASSERT_EQ(Ctrl(AUD_MSG_SET_AUDIO_CAP, 14, 1), 0u);
    Frame();
    const std::vector<Received> rep = Of(mctrl_, AUDS_MSG_AUDIO_CAP, 1);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(Record(rep[0].data.data())[14], 2u);
    vyra::test::BusTask answer("AUDXPU", 64, CapHandler);
    ASSERT_EQ(answer.RegResult(), 0u);
    // The request goes out from a task of the bus, as the engine API's requests do.
    vyra::test::BusTask asker("AUDSL", 64, AskCap);
    ASSERT_EQ(asker.RegResult(), 0u);
    AudSerMsg go = {};
    go.uwMsgID = 1;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDSL, &go, 0u), 0u);
    std::vector<uint8_t> bytes;
    {
        std::unique_lock<std::mutex> lock(g_ask.mu);
        ASSERT_TRUE(g_ask.cv.wait_for(lock, std::chrono::seconds(20), [] { return g_ask.done; }));
        bytes = g_ask.reply;
    }
    ASSERT_EQ(g_ask.result, 0u);
    ASSERT_EQ(bytes.size(), AUDS_AM_CAP_LEN);
    const std::vector<uint32_t> rec = Record(bytes.data());
    EXPECT_EQ(rec[14], 2u);
    EXPECT_EQ(rec[6], 1u);
    EXPECT_EQ(rec[7], 0u);
    AudApaGetState()->bScoEnable = 0u;
}

// ---- Local VAD on speech ----------------------------------------------------------------------

std::vector<int16_t> EspeakSpeech(const std::string &dir)
{
    const std::string wav = dir + "/speech.wav", raw = dir + "/speech.raw";
    const std::string text = "Good morning everyone, can you hear me? I think my microphone is muted.";
    EXPECT_EQ(std::system(("espeak-ng -s 160 -w " + wav + " \"" + text + "\" 2>/dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("sox " + wav + " -r 48000 -c 1 -b 16 -e signed-integer " + raw + " norm -6 2>/dev/null")
                              .c_str()),
              0);
    FILE *f = std::fopen(raw.c_str(), "rb");
    std::vector<int16_t> s;
    if (f != nullptr) {
        int16_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 2, 4096, f)) > 0) {
            s.insert(s.end(), buf, buf + n);
        }
        (void)std::fclose(f);
    }
    return s;
}

// espeak-ng speech through the real RNN detector: while the input task's microphone is muted a
// speech report comes within 1 s of the speech's onset; while it is not, none comes.
TEST_F(AmTask, LocalVadOnSpeechOnlyWhileMuted)
{
    const std::vector<int16_t> speech = EspeakSpeech(dir_.path());
    ASSERT_GT(speech.size(), 48000u);
    for (uint32_t muted : {1u, 0u}) {
        SCOPED_TRACE(muted);
        StartAm();
        audai::Task().bMicMute.store(muted);
        (void)mctrl_.Take();
        // Half a second of silence, then one second of speech.
        for (uint32_t f = 0; f < 62; ++f) {
            PostFrame(Q_APA_OUT_F, std::vector<int16_t>(kN, 0), 1, kN);
            Frame();
        }
        for (uint32_t f = 0; f < 125; ++f) {
            PostFrame(Q_APA_OUT_F, std::vector<int16_t>(speech.begin() + f * kN, speech.begin() + (f + 1) * kN), 1, kN);
            Frame();
        }
        // A capability report behind whatever the frames sent: it arrives after them.
        ASSERT_EQ(Ctrl(AUD_MSG_SET_AUDIO_CAP, 1, 0), 0u);
        std::vector<Received> got;
        bool marker = false;
        while (!marker && mctrl_.WaitCount(1)) {
            for (Received &r : mctrl_.Take()) {
                marker = marker || r.msg.uwMsgID == AUDS_MSG_AUDIO_CAP;
                if (r.msg.uwMsgID == AUDM_E_MSG_LOCAL_VAD && r.msg.sdwParam1 == 1) {
                    got.push_back(r);
                }
            }
        }
        ASSERT_TRUE(marker);
        printf("muted %u: %zu speech reports in the first second of speech, last probability %.2f\n", muted,
               got.size(), static_cast<double>(AudAMGetVadStatusInfo()->lastProb));
        if (muted != 0u) {
            EXPECT_GE(got.size(), 1u);
        } else {
            EXPECT_TRUE(got.empty());
        }
        StopAm();
        ClearAll();
    }
    audai::Task().bMicMute.store(0u);
}

// ---- Init retry -------------------------------------------------------------------------------

struct RetryClock {
    std::mutex mu;
    std::condition_variable cv;
    uint32_t sleeps = 0;
    bool block = false;
    bool release = false;
};
RetryClock g_clock;
std::atomic<uint32_t> g_initCalls{0};
std::atomic<uint32_t> g_failures{0};

uint64_t SeamNow(void *) { return 0; }
void SeamSleep(void *, uint32_t)
{
    std::unique_lock<std::mutex> lock(g_clock.mu);
    ++g_clock.sleeps;
    g_clock.cv.notify_all();
    if (g_clock.block) {
        g_clock.cv.wait(lock, [] { return g_clock.release; });
    }
}
const AudClockOps kSeam = {SeamNow, SeamSleep, nullptr};

uint32_t FailingInit()
{
    ++g_initCalls;
    if (g_failures.load() > 0u) {
        --g_failures;
        return 0xEF001u;
    }
    return 0u;
}

// Three failed inits, each followed by the once-a-second wait on the clock seam, then the task
// starts and serves messages.
TEST_F(AmTask, InitFailsThreeTimesThenSucceeds)
{
    g_initCalls = 0;
    g_failures = 3;
    {
        std::lock_guard<std::mutex> lock(g_clock.mu);
        g_clock.sleeps = 0;
        g_clock.block = false;
    }
    AudClockSetSeam(&kSeam);
    AudAMSetInitHook(FailingInit);
    StartAm();
    AudClockSetSeam(nullptr);
    EXPECT_EQ(g_initCalls.load(), 4u);
    EXPECT_EQ(g_clock.sleeps, 3u);
    EXPECT_TRUE(audtest::LogHas("Auds", "Aud AM Init Failed!"));
    Frame();
}

// An init that keeps failing ends its retry when the engine stops: the task returns instead of
// keeping the shutdown waiting, and it never announced itself initialised.
TEST_F(AmTask, EngineStopEndsTheInitRetry)
{
    g_failures = 1000000;
    {
        std::lock_guard<std::mutex> lock(g_clock.mu);
        g_clock.sleeps = 0;
        g_clock.block = true;
        g_clock.release = false;
    }
    AudClockSetSeam(&kSeam);
    AudAMSetInitHook(FailingInit);
    ASSERT_EQ(OsMsgRegTask("AUDAM", 1024, AudAMMsgHandler), 0u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
    AudsGetTaskInfo()->isLoop[TASKIDX_AUDCTRL].store(1u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDAM].store(0u);
    std::thread t([] { (void)AudAMTaskEntry(nullptr); });
    {
        std::unique_lock<std::mutex> lock(g_clock.mu);
        ASSERT_TRUE(g_clock.cv.wait_for(lock, std::chrono::seconds(20), [] { return g_clock.sleeps >= 1u; }));
        // The engine stops while the task waits for its next try.
        AudsGetTaskInfo()->isLoop[TASKIDX_AUDCTRL].store(0u);
        g_clock.release = true;
        g_clock.cv.notify_all();
    }
    t.join();
    AudClockSetSeam(nullptr);
    (void)OsMsgUnregTask(nullptr, 0, "AUDAM");
    EXPECT_EQ(AudsGetTaskInfo()->isInit[TASKIDX_AUDAM].load(), 0u);
    g_failures = 0;
}

}  // namespace
