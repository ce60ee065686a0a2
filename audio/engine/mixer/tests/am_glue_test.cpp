// The automixer's glue on the real algorithm objects: the AGC object's edge rules (one frame of
// look-ahead, silence holds the gain, loud frames ramp down, one gain for all channels, frame
// lengths), the AGC instance selection and the fence thresholds, the local VAD's report cadence,
// the equaliser's frame adapter and band gains, the enhancement's frame rule and its failure.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "acm_resample.h"
#include "agc_api.h"
#include "am_test_rig.h"
#include "aud_msg_ids.h"
#include "audm_xml_cfg.h"
#include "auds_agc.h"
#include "auds_aoeq.h"
#include "auds_apa.h"
#include "auds_automixer.h"
#include "auds_enctask.h"
#include "counter_reads.h"
#include "audm_ready.h"
#include "debug_cmd_run.h"
#include "fagc_api.h"
#include "ve_api.h"

namespace {

using namespace amtest;

std::vector<int16_t> Sine(uint32_t n, double amp, double hz, uint32_t start = 0)
{
    std::vector<int16_t> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        v[i] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * hz * (start + i) / 48000.0)));
    }
    return v;
}

struct Agc {
    void *h = nullptr;
    explicit Agc(uint32_t channels, uint32_t frame = 384)
    {
        AgcCreateParam p = {0, frame, channels, nullptr, AGC_RATE_48K, AGC_MEM_SELF};
        uint32_t err = 0;
        h = AgcCreate(&p, &err);
    }
    ~Agc()
    {
        if (h != nullptr) {
            (void)AgcDelete(h);
        }
    }
    std::vector<int16_t> Run(const std::vector<int16_t> &in)
    {
        std::vector<int16_t> out(in.size());
        EXPECT_EQ(AgcProcess(h, in.data(), static_cast<uint32_t>(in.size()), out.data()), AGC_OK);
        return out;
    }
    double Gain()
    {
        AgcStatus st = {};
        EXPECT_EQ(AgcControl(h, AGC_CMD_GET_AVG_GAIN, &st), AGC_OK);
        return st.avgGain / 32768.0;
    }
};

// The output is the input one frame later: the first frame comes out silent, the second carries
// the first (DC-free, at the held gain 1.0 of a quiet signal).
TEST(AgcCore, OneFrameOfLookAhead)
{
    Agc agc(1);
    ASSERT_NE(agc.h, nullptr);
    const std::vector<int16_t> quiet = Sine(384, 200, 1000);
    const std::vector<int16_t> first = agc.Run(quiet);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](int16_t s) { return s == 0; }));
    const std::vector<int16_t> second = agc.Run(std::vector<int16_t>(384, 0));
    double err = 0, energy = 0;
    for (size_t i = 0; i < 384; ++i) {
        err += std::pow(second[i] - quiet[i], 2);
        energy += std::pow(quiet[i], 2);
    }
    EXPECT_LT(err / energy, 0.01);
}

// The edge rules as rows: a loud tone ramps the gain toward 8000 / (B + 1) and never above 2.0;
// silence after speech holds the gain; a frame longer than 10 ms, or of another length, is
// refused at creation.
TEST(AgcCore, EdgeRules)
{
    {
        Agc agc(1);
        double last = 0;
        for (uint32_t f = 0; f < 400; ++f) {
            (void)agc.Run(Sine(384, 16000, 1000, f * 384));
            last = agc.Gain();
            ASSERT_LE(last, 2.0);
        }
        EXPECT_NEAR(last, 8000.0 / 16001.0, 0.08);
        // The smoothed level takes a few frames to fall under the speech threshold; from then on
        // the gain holds.
        for (uint32_t f = 0; f < 20; ++f) {
            (void)agc.Run(std::vector<int16_t>(384, 0));
        }
        const double held = agc.Gain();
        EXPECT_LT(held, 1.0);
        for (uint32_t f = 0; f < 50; ++f) {
            (void)agc.Run(std::vector<int16_t>(384, 0));
            EXPECT_NEAR(agc.Gain(), held, 1e-4);
        }
    }
    const struct {
        uint32_t frame;
        bool ok;
    } lengths[] = {{384, true}, {480, true}, {960, false}, {481, false}, {100, false}};
    for (const auto &l : lengths) {
        AgcCreateParam p = {0, l.frame, 1, nullptr, AGC_RATE_48K, AGC_MEM_SELF};
        uint32_t err = 0;
        void *h = AgcCreate(&p, &err);
        EXPECT_EQ(h != nullptr, l.ok) << l.frame;
        if (h != nullptr) {
            (void)AgcDelete(h);
        } else {
            EXPECT_EQ(err, AGC_ERR_FRAME_LEN);
        }
    }
}

// Two and three channels take one common gain: the channels keep their ratios.
TEST(AgcCore, CommonGainAcrossChannels)
{
    for (uint32_t ch : {2u, 3u}) {
        SCOPED_TRACE(ch);
        Agc agc(ch);
        std::vector<int16_t> out;
        for (uint32_t f = 0; f < 60; ++f) {
            const std::vector<int16_t> s = Sine(384, 20000, 700, f * 384);
            std::vector<int16_t> in;
            for (uint32_t c = 0; c < ch; ++c) {
                for (int16_t v : s) {
                    in.push_back(static_cast<int16_t>(v >> c));
                }
            }
            out = agc.Run(in);
        }
        for (uint32_t c = 1; c < ch; ++c) {
            for (uint32_t i = 0; i < 384; ++i) {
                ASSERT_NEAR(out[c * 384 + i], out[i] / std::pow(2.0, c), 2.0) << c << " " << i;
            }
        }
    }
}

// Seeded full-scale noise at the largest gain never overflows (the sanitizer watches the
// arithmetic).
TEST(AgcCore, FullScaleNoiseNeverOverflows)
{
    Agc agc(2);
    AgcStatus st = {};
    ASSERT_EQ(AgcControl(agc.h, AGC_CMD_GET_STATUS, &st), AGC_OK);
    st.maxGainIdx = 6;
    ASSERT_EQ(AgcControl(agc.h, AGC_CMD_SET_MAX_GAIN_IDX, &st), AGC_OK);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-32768, 32767);
    for (uint32_t f = 0; f < 500; ++f) {
        std::vector<int16_t> in(768);
        for (int16_t &s : in) {
            s = static_cast<int16_t>(f % 50 < 25 ? d(rng) : d(rng) / 300);
        }
        (void)agc.Run(in);
        ASSERT_LE(agc.Gain(), 4.0);
    }
}

// ---- The AGC glue ------------------------------------------------------------------------------

class AgcGlue : public ::testing::Test {
protected:
    void SetUp() override
    {
        vyra::test::TempDir dir;
        ASSERT_EQ(audtest::ReadXmlText(dir, Config("")), 0);
    }
    void TearDown() override
    {
        AudAgcDeInit();
        *(&AudmXmlLoaderCfg()->fagc) = {};
    }
};

std::vector<int16_t> RefConf(uint32_t ch, uint32_t rate, uint32_t n, const std::vector<int16_t> &in)
{
    void *mem = nullptr;
    void *h = AudAgcCreate(ch, rate, n, &mem);
    EXPECT_NE(h, nullptr);
    AgcStatus st = {};
    (void)AgcControl(h, AGC_CMD_GET_STATUS, &st);
    st.upperLevel = 16000;
    st.lowerLevel = 12000;
    st.middleLevel = 14000;
    (void)AgcControl(h, AGC_CMD_SET_LEVELS, &st);
    st.maxGainIdx = 3;
    (void)AgcControl(h, AGC_CMD_SET_MAX_GAIN_IDX, &st);
    st.riseFactor = static_cast<int16_t>(st.riseFactor * 2);
    (void)AgcControl(h, AGC_CMD_SET_SMOOTH, &st);
    std::vector<int16_t> out(in.size());
    (void)AgcProcess(h, in.data(), static_cast<uint32_t>(in.size()), out.data());
    AudAgcDelete(h, mem);
    return out;
}

// Three frames through a fresh fast AGC (its output starts after its own block delay): the last.
std::vector<int16_t> RefFagc(uint32_t ch, const std::vector<int16_t> &in, uint32_t n)
{
    const AudmFagcCfg &c = *(&AudmXmlLoaderCfg()->fagc);
    int32_t err = 0;
    void *f = FAGCCreate(1u, FAGC_RATE_48K, ch, FAGC_PARAMS(c.target, c.compressGain), c.limit, &err);
    EXPECT_NE(f, nullptr);
    std::vector<int16_t> out(in.size(), 0x5555);
    for (int i = 0; i < 3; ++i) {
        (void)FAGCProcess(f, in.data(), out.data(), n);
    }
    FAGCDelete(f);
    return out;
}

// Which instance a frame goes through: the fast AGC for mono and stereo while it is active, the
// conference instance of the channel count and rate otherwise; a channel count other than the
// work channel count, or above 2, is refused.
TEST_F(AgcGlue, InstanceSelection)
{
    enum Use { kConf, kFagc, kErr1, kErr2 };
    struct Row {
        bool fagc;
        uint32_t ch, rate, work;
        Use use;
    } rows[] = {
        {false, 1, 5, 1, kConf}, {false, 1, 1, 1, kConf}, {false, 2, 5, 2, kConf}, {false, 2, 5, 1, kErr1},
        {false, 1, 5, 2, kErr1}, {false, 3, 5, 3, kErr2}, {true, 1, 5, 1, kFagc},  {true, 2, 5, 2, kFagc},
        {true, 1, 1, 1, kFagc},  {true, 2, 5, 1, kErr1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(::testing::Message() << r.fagc << " " << r.ch << " " << r.rate << " " << r.work);
        *(&AudmXmlLoaderCfg()->fagc) = {static_cast<uint8_t>(r.fagc ? 1 : 0), 1, 9, 6};
        ASSERT_EQ(AudAgcInit(), 0u);
        EXPECT_EQ(AudAMGetFagcInfo()->fagcActive, r.fagc ? 1u : 0u);
        ASSERT_EQ(AudAgcSetWorkChnNum(r.work), 0u);
        const uint32_t n = r.rate == 1 ? 128u : 384u;
        std::vector<int16_t> in;
        for (uint32_t c = 0; c < r.ch; ++c) {
            const std::vector<int16_t> s = Sine(n, 12000.0 / (c + 1), 900);
            in.insert(in.end(), s.begin(), s.end());
        }
        std::vector<int16_t> out(in.size(), 0x5555);
        uint32_t ret = AudAgcProcess(r.ch, in.data(), r.rate, n, out.data());
        if (r.use == kFagc) {
            for (int i = 0; i < 2; ++i) {
                ret |= AudAgcProcess(r.ch, in.data(), r.rate, n, out.data());
            }
        }
        switch (r.use) {
        case kErr1: EXPECT_EQ(ret, AUDS_AGC_ERR_PARAM); break;
        case kErr2: EXPECT_EQ(ret, AUDS_AGC_ERR_CHN); break;
        case kConf:
            ASSERT_EQ(ret, 0u);
            EXPECT_EQ(out, RefConf(r.ch, r.rate, n, in));
            break;
        case kFagc:
            ASSERT_EQ(ret, 0u);
            EXPECT_EQ(out, RefFagc(r.ch, in, n));
            break;
        }
        AudAgcDeInit();
    }
    // Settings the fast AGC refuses (a target below 0 or above 15 dB, a gain above 25 dB) fail the
    // AGC's init with its library code; the edges of the ranges are taken.
    const struct {
        int32_t target, gain;
        bool ok;
    } ranges[] = {{-18, 6, false}, {16, 6, false}, {3, 26, false}, {0, 0, true}, {15, 25, true}};
    for (const auto &r : ranges) {
        SCOPED_TRACE(::testing::Message() << r.target << " " << r.gain);
        *(&AudmXmlLoaderCfg()->fagc) = {1, 1, r.target, r.gain};
        EXPECT_EQ(AudAgcInit(), r.ok ? 0u : AUDS_AGC_ERR_LIB);
        EXPECT_EQ(AudAMGetFagcInfo()->fagcActive, r.ok ? 1u : 0u);
        EXPECT_EQ(AudAMGetFagcInfo()->fagcMono == nullptr, !r.ok);
        AudAgcDeInit();
    }
}

// The fence AGC's thresholds follow the microphone gain factor, capped at 4.0.
TEST_F(AgcGlue, FenceThresholdsCappedAtFour)
{
    ASSERT_EQ(AudAgcInit(), 0u);
    const struct {
        float factor;
        int16_t u, l, m;
    } rows[] = {{6.5f, 32000, 24000, 28000}, {4.0f, 32000, 24000, 28000}, {1.5f, 12000, 9000, 10500},
                {0.0f, 0, 0, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.factor);
        ASSERT_EQ(AudFenceSetAgcParam(r.factor), 0u);
        AgcStatus st = {};
        ASSERT_EQ(AgcControl(AudAMGetFagcInfo()->fenceAgc, AGC_CMD_GET_STATUS, &st), AGC_OK);
        EXPECT_EQ(st.upperLevel, r.u);
        EXPECT_EQ(st.lowerLevel, r.l);
        EXPECT_EQ(st.middleLevel, r.m);
    }
    // The conference instances keep their own thresholds, max gain and doubled smoothing value.
    AgcStatus conf = {};
    ASSERT_EQ(AgcControl(AudAMGetFagcInfo()->monoAgc, AGC_CMD_GET_STATUS, &conf), AGC_OK);
    EXPECT_EQ(conf.upperLevel, 16000);
    EXPECT_EQ(conf.lowerLevel, 12000);
    EXPECT_EQ(conf.middleLevel, 14000);
    EXPECT_EQ(conf.maxGainIdx, 3u);
    EXPECT_EQ(conf.riseFactor, 2 * 5369);
}

// ---- The local VAD ------------------------------------------------------------------------------

std::vector<float> g_script;
size_t g_block = 0;
float Scripted(void *, const int16_t *)
{
    return g_block < g_script.size() ? g_script[g_block++] : 0.0f;
}

class LocalVad : public AmRig {};

// With a scripted detector: a talker who keeps speaking into a muted microphone is reminded after
// every 50 voiced blocks, also past the 250 blocks of the history ring; every 50 unvoiced blocks
// give a silence report, even with voiced blocks between them.
TEST_F(LocalVad, ReportCadence)
{
    LoadConfig("");
    ASSERT_EQ(AudAMInit(), 0u); // 384-sample frames, the resamplers, a fresh local VAD
    void *src = AudAMGetCtx()->vadSrcMono;
    ASSERT_NE(src, nullptr);
    g_script.assign(400, 0.9f);
    for (size_t i = 400; i < 500; ++i) {
        g_script.push_back(i % 10 == 0 ? 0.9f : 0.1f);
    }
    g_block = 0;
    AudVadSetDetector(Scripted);
    const std::vector<int16_t> frame = Sine(384, 3000, 500);
    for (uint32_t i = 0; i < 2000u && g_block < g_script.size(); ++i) {
        AudVadVoiceDetect(frame.data(), src);
    }
    if (g_block != g_script.size()) {
        for (const audtest::LogLine &l : audtest::LogLines()) {
            std::fprintf(stderr, "log %s: %s\n", l.module.c_str(), l.text.c_str());
        }
    }
    ASSERT_EQ(g_block, g_script.size());
    AudVadSetDetector(nullptr);
    // Speech after 50, 100, ... 400 voiced blocks; the unvoiced stretch: 90 unvoiced blocks with
    // ten voiced ones between them give one silence report and no speech report (10 voiced).
    const std::vector<Received> got = Of(mctrl_, AUDM_E_MSG_LOCAL_VAD, 9);
    ASSERT_EQ(got.size(), 9u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(got[i].msg.sdwParam1, 1) << i;
    }
    EXPECT_EQ(got[8].msg.sdwParam1, 0);
    EXPECT_EQ(AudAMGetVadStatusInfo()->vadReportCount, 8u);
    EXPECT_EQ(AudAMGetVadStatusInfo()->silenceReportCount, 1u);
    AudAMDeInit();
}

// The local VAD counts its reports on the automixer's side while the automixer's task report
// reads the counts from the debug caller's thread: each report shows a whole count between the
// first and the last, never going back, and the last shows every report. Built with
// ThreadSanitizer, the counting beside the reports shows no race.
TEST_F(LocalVad, TheTaskReportReadsTheReportCountsWhileTheyCount)
{
    LoadConfig("");
    ASSERT_EQ(AudAMInit(), 0u);
    void *src = AudAMGetCtx()->vadSrcMono;
    ASSERT_NE(src, nullptr);
    AudmSetEngineReady(1u);
    const std::string key = "vadReportCount\t:";
    auto shown = [&key]() -> int64_t {
        const std::string text = audtest::RunDebug(6u, "GetAMTaskInfo", {}).All();
        const size_t at = text.find(key);
        return at == std::string::npos ? -1 : std::stoll(text.substr(at + key.size()));
    };
    const int64_t first = shown();
    ASSERT_EQ(first, 0);
    constexpr int64_t kReports = 40;  // one every 50 voiced blocks
    g_script.assign(static_cast<size_t>(kReports) * 50u, 0.9f);
    g_block = 0;
    AudVadSetDetector(Scripted);
    const std::vector<int16_t> frame = Sine(384, 3000, 500);
    const audtest::CounterReads r = audtest::ReadWhileCounting(first, kReports, shown, [&frame, src] {
        for (uint32_t i = 0; i < 20000u && g_block < g_script.size(); ++i) {
            AudVadVoiceDetect(frame.data(), src);
        }
    });
    AudVadSetDetector(nullptr);
    EXPECT_EQ(r.outOfOrder, 0u) << r.reads << " reads";
    EXPECT_EQ(shown(), kReports);
    EXPECT_EQ(Of(mctrl_, AUDM_E_MSG_LOCAL_VAD, static_cast<size_t>(kReports)).size(), static_cast<size_t>(kReports));
    AudmSetEngineReady(0u);
    AudAMDeInit();
}

// ---- Equaliser and enhancement ------------------------------------------------------------------

// Six frames into a fresh equaliser: the first is silence, frames 2 to 5 each run one 480-sample
// block, the sixth runs none; 1200 samples at once are taken, 900 more overflow the FIFO.
TEST(EqGlue, FrameAdapter)
{
    AudEqHandle *eq = AudEqCreate();
    ASSERT_NE(eq, nullptr);
    const struct {
        uint32_t inLen, outLen;
        bool silent;
    } rows[] = {{384, 0, true}, {288, 96, false}, {192, 192, false}, {96, 288, false}, {0, 384, false},
                {384, 0, false}};
    std::vector<int16_t> out(384);
    for (uint32_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(f + 1);
        const std::vector<int16_t> in = Sine(384, 8000, 1000, f * 384);
        ASSERT_EQ(AudEqProcess(eq, in.data(), 384, out.data()), 0u);
        EXPECT_EQ(eq->inLen, rows[f].inLen);
        EXPECT_EQ(eq->outLen, rows[f].outLen);
        if (rows[f].silent) {
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
        }
        if (f == 5) {
            EXPECT_FALSE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
        }
    }
    AudEqDelete(eq);
    eq = AudEqCreate();
    ASSERT_NE(eq, nullptr);
    std::vector<int16_t> big(1200, 100);
    ASSERT_EQ(AudEqProcess(eq, big.data(), 1200, out.data()), 0u);
    EXPECT_EQ(eq->inLen, 720u);
    std::fill(out.begin(), out.end(), 0x1234);
    EXPECT_EQ(AudEqProcess(eq, big.data(), 900, out.data()), AUDS_EQ_ERR_FULL);
    EXPECT_EQ(eq->inLen, 720u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0x1234; }));
    EXPECT_EQ(AudEqProcess(nullptr, big.data(), 384, out.data()), AUDS_EQ_ERR_NULL);
    AudEqDelete(eq);
}

// The band gains: base + bass for bands 0-2, + mid for 3-5, + treble for 6-7.
TEST(EqGlue, BandGainArithmetic)
{
    AudEqHandle *eq = AudEqCreate();
    ASSERT_NE(eq, nullptr);
    const int16_t base[8] = {1, -1, 2, 0, 3, -2, 0, 1};
    std::memcpy(eq->baseGain, base, sizeof(base));
    const AudEqGain g = {4, -3, 2};
    int16_t b[8];
    AudEqBandGains(eq, &g, b);
    const int16_t want[8] = {5, 3, 6, -3, 0, -5, 2, 3};
    EXPECT_TRUE(std::equal(b, b + 8, want));
    EXPECT_EQ(AudEqSetGain(eq, &g), 0u);
    EXPECT_EQ(AudEqSetGain(eq, nullptr), AUDS_EQ_ERR_NULL);
    AudEqDelete(eq);
}

// The magnitude response through the frame adapter: tones at the centres of the bands' flat
// parts come out with the band gain that the bass, mid and treble settings give them.
TEST(EqGlue, MagnitudeResponseFollowsTheBandGains)
{
    AudEqHandle *eq = AudEqCreate();
    ASSERT_NE(eq, nullptr);
    const AudEqGain g = {0, 6, -6};
    ASSERT_EQ(AudEqSetGain(eq, &g), 0u);
    const struct {
        uint32_t bin; // of the 1024-point transform at 48 kHz
        double db;
    } rows[] = {{2, 0}, {11, 0}, {22, 6}, {43, 6}, {85, 6}, {170, -6}, {340, -6}};
    for (const auto &r : rows) {
        const double hz = r.bin * 48000.0 / 1024.0;
        SCOPED_TRACE(hz);
        double inPow = 0, outPow = 0;
        std::vector<int16_t> out(384);
        for (uint32_t f = 0; f < 150; ++f) {
            const std::vector<int16_t> in = Sine(384, 6000, hz, f * 384);
            ASSERT_EQ(AudEqProcess(eq, in.data(), 384, out.data()), 0u);
            if (f >= 50) {
                for (uint32_t i = 0; i < 384; ++i) {
                    inPow += static_cast<double>(in[i]) * in[i];
                    outPow += static_cast<double>(out[i]) * out[i];
                }
            }
        }
        const double db = 10.0 * std::log10(outPow / inPow);
        std::printf("%8.1f Hz: %+5.2f dB (band gain %+.0f dB)\n", hz, db, r.db);
        EXPECT_NEAR(db, r.db, 0.5);
    }
    AudEqDelete(eq);
}

// The output enhancement takes exactly 8 ms: 480 samples are refused without touching the
// output; its settings read back from the library.
TEST(VeGlue, FrameRuleAndSettings)
{
    void *ve = AudVeCreate();
    ASSERT_NE(ve, nullptr);
    std::vector<int16_t> in(960, 1000), out(960, 0x2222);
    float avg = 0;
    EXPECT_EQ(AudVeProcess(ve, in.data(), 480, out.data(), &avg), AUDS_VE_ERR_NULL);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0x2222; }));
    EXPECT_EQ(AudVeProcess(ve, in.data(), 384, out.data(), &avg), 0u);
    VeCtrlRecord r = {};
    ASSERT_EQ(VE_Control(ve, VE_CMD_GET_STATUS, &r), VE_OK);
    EXPECT_EQ(r.tsSwitch, 0u);
    EXPECT_EQ(r.aeqSwitch, 1u);
    EXPECT_EQ(r.vbSwitch, 0u);
    EXPECT_EQ(r.drcSwitch, 0u);
    ASSERT_EQ(VE_Control(ve, VE_CMD_GET_DRC_TARGET_LEVEL, &r), VE_OK);
    EXPECT_FLOAT_EQ(r.drcTargetLevel, -15.0f);
    ASSERT_EQ(VE_Control(ve, VE_CMD_GET_VB_BOOST, &r), VE_OK);
    EXPECT_FLOAT_EQ(r.vbBoost, 1.0f);
    float curve[9] = {};
    r.array = curve;
    ASSERT_EQ(VE_Control(ve, VE_CMD_GET_DIRECT_EQ_CURVE, &r), VE_OK);
    const float want[9] = {1, 1, 2, 2, 3, -3, -1, 0, 3};
    EXPECT_TRUE(std::equal(curve, curve + 9, want));
    AudVeDelete(ve);
}

uint32_t HalfWrittenFailure(void *, const int16_t *in, int16_t *out)
{
    for (uint32_t i = 0; i < 192; ++i) {
        out[i] = static_cast<int16_t>(-in[i]);
    }
    return VE_ERR_RANGE;
}

// The automixer's enhancement: a failing library leaves the frame exactly as it was; with the
// voice-processing mode flag set the frame passes unchanged; its settings read back.
TEST(VeGlue, AutomixerEnhancementFailureLeavesTheFrame)
{
    ASSERT_EQ(AudAmVeInit(), 0u);
    AudAMTaskCtx *ctx = AudAMGetCtx();
    ctx->enableAmVE.store(1u);
    const std::vector<int16_t> frame = Sine(384, 9000, 440);
    AudAmVeSetProcessHook(HalfWrittenFailure);
    std::vector<int16_t> data = frame;
    AudAmVeProcess(0u, data.data(), 384);
    AudAmVeSetProcessHook(nullptr);
    EXPECT_EQ(data, frame);
    AudApaGetState()->usbMicSpking = 1u;
    AudAmVeProcess(0u, data.data(), 384);
    EXPECT_EQ(data, frame);
    AudApaGetState()->usbMicSpking = 0u;
    AudAmVeProcess(0u, data.data(), 384);
    EXPECT_NE(data, frame);
    VeCtrlRecord r = {};
    ASSERT_EQ(VE_Control(ctx->veMono, VE_CMD_GET_ADAPTIVE_EQ_GAIN, &r), VE_OK);
    EXPECT_FLOAT_EQ(r.aeqGain, 0.3f);
    float curve[9] = {};
    r.array = curve;
    ASSERT_EQ(VE_Control(ctx->veStereo, VE_CMD_GET_DIRECT_EQ_CURVE, &r), VE_OK);
    const float want[9] = {0, -1, -1, 0, 0, -2, -2, 0, 0};
    EXPECT_TRUE(std::equal(curve, curve + 9, want));
    AudAmVeDeInit();
}

}  // namespace
