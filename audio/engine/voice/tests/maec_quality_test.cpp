// Real signals through AUDMAEC's frame path and the real voice library (on the search path, as
// CTest runs this program): espeak-ng far-end speech played into the reference, its echo through a
// sparse room response (plus near-end speech for double talk) arriving as capture frames, the
// output collected from "Q_APA_OUT_F". Each figure is printed beside its anchor from the same run:
// the same signals handed to the library directly (whose own tests hold it within 1 dB of the back
// ends called through their own interfaces).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <chrono>
#include <condition_variable>
#include <string>
#include <vector>

#include "acm_queue.h"
#include "apa_d_api.h"
#include "aud_msg_ids.h"
#include "audio_metrics.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_apatask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "auds_sf.h"
#include "aud_clock.h"
#include "iae_api.h"
#include "echo_metrics.h"
#include "maec_frame_path.h"
#include "vyra_test_files.h"
#include "vyra_test_paths.h"
#include "xml_env.h"

namespace am = audio_metrics;

namespace {

constexpr size_t kFrame = 384;
constexpr size_t kSkip = 2 * 48000; // convergence window
constexpr size_t kMeasure = 480;

am::Pcm Signal(const char *name)
{
    am::Pcm pcm = am::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/" + name);
    EXPECT_FALSE(pcm.empty()) << name;
    return pcm;
}

// The far end through a sparse room: a 30 ms bulk delay and three reflections.
am::Pcm Echo(const am::Pcm &far)
{
    struct Tap {
        size_t delay;
        double gain;
    } taps[] = {{1440, 0.35}, {1790, -0.18}, {2450, 0.09}, {3300, -0.04}};
    am::Pcm out(far.size(), 0);
    for (size_t i = 0; i < far.size(); ++i) {
        double v = 0;
        for (const Tap &t : taps) {
            v += i >= t.delay ? t.gain * far[i - t.delay] : 0.0;
        }
        out[i] = static_cast<int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, v))));
    }
    return out;
}

// The engine with one microphone channel (port 6) and the task's state made.
void SetUpEngine(const char *backend, vyra::test::TempDir &dir)
{
    setenv("VYRA_APA_BACKEND", backend, 1);
    ASSERT_EQ(audtest::ReadXmlText(dir, "<audiocfg><apa><item echoID=\"MIC01\" workmode=\"0\"/></apa></audiocfg>"), 0);
    if (AudGetSysQueMgr() == nullptr) {
        ASSERT_EQ(AudsInitSysQue(), 0u);
    }
    AudsGetCtrlTaskInfo()->isCodecCpu = 0u; // no automixer here: the output stays in the queue
    AudApaTaskReset();
    AudApaGetChnCtx()->apaHandle = 0u;
    ASSERT_EQ(AudApaInit(), 0u);
    AudApaGetState()->enWorkMode = 0u;
    AudmApaItem &it = AudmGetApaCfg()->items[0];
    it.echoID = 6;
    it.gaintype = 6;
    it.TRS3A = 196;
    it.micArrMaxNum = 3;
}

void TearDownEngine()
{
    if (AudApaGetChnCtx()->apaHandle != 0u) {
        (void)ApaPreDel(AudApaGetChnCtx()->apaHandle);
        AudApaGetChnCtx()->apaHandle = 0u;
    }
    AudApaDeInit();
}

// Drains "Q_APA_OUT_F" into out.
void Drain(am::Pcm &out)
{
    maectest::DrainOutput(AudGetSysQueMgr(), out);
}

// mic and ref as capture frames and reference nodes through AudApaProAIData.
am::Pcm ThroughEngine(const char *backend, const am::Pcm &mic, const am::Pcm &ref)
{
    vyra::test::TempDir dir;
    SetUpEngine(backend, dir);
    const am::Pcm out = maectest::RunCapturePath(mic, ref, [](size_t) {});
    TearDownEngine();
    return out;
}

am::Pcm g_direct;
int32_t Collect(uint32_t, uint32_t, const int16_t *s, uint32_t n, uint32_t)
{
    g_direct.insert(g_direct.end(), s, s + n);
    return 0;
}

// The same frames handed to the library directly, with the switches the engine applies.
am::Pcm ThroughLibrary(const char *backend, const am::Pcm &mic, const am::Pcm &ref)
{
    setenv("VYRA_APA_BACKEND", backend, 1);
    (void)ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr);
    const uint32_t h = ApaPreCreate(1, 1, Collect);
    EXPECT_NE(h, 0u);
    // The record as the engine's start leaves it: the initial values applied.
    AudApaInitProInfo();
    AudApaParamRecord *rec = AudApaGetParam();
    std::memset(rec, 0, sizeof(*rec));
    ApaStatusReset(rec);
    rec->echoChnNum = 1;
    rec->refChnNum = 1;
    rec->chnGain[0] = 1.0f;
    AudApaApplyAiParams();
    EXPECT_EQ(ApaPreControl(h, APA_CMD_SET_PARAMS, rec), 0);
    g_direct.clear();
    std::vector<float> frame(AUDS_APA_FRAME_SLOTS * AUDS_APA_FRAME_SLOT_LEN, 0.0f);
    for (size_t at = 0; at + kFrame <= mic.size(); at += kFrame) {
        for (size_t i = 0; i < kFrame; ++i) {
            frame[i] = mic[at + i];
            frame[AUDS_APA_FRAME_SLOT_LEN / 2 + i] = at + i < ref.size() ? ref[at + i] : 0;
        }
        EXPECT_EQ(ApaPreProcessLen(h, frame.data(), kFrame, 14, nullptr), 0);
    }
    (void)ApaPreDel(h);
    return g_direct;
}

// The delay of out against in: the lag (whole frames up to 4) of the largest correlation.
size_t Lag(const am::Pcm &in, const am::Pcm &out)
{
    size_t best = 0;
    double bestR = -2.0;
    const std::vector<size_t> frames = am::ActiveFrames(in, kMeasure, 0);
    for (size_t d = 0; d <= 4 * kFrame; d += kFrame) {
        const double r = am::NormalisedCorrelation(in, out, frames, kMeasure, d);
        if (r > bestR) {
            bestR = r;
            best = d;
        }
    }
    return best;
}

TEST(MaecQuality, EchoReturnLossEnhancementMatchesTheLibrary)
{
    const am::Pcm far = Signal("far_48000.raw");
    const am::Pcm mic = Echo(far);
    const std::vector<size_t> frames = am::ActiveFrames(mic, kMeasure, kSkip);
    ASSERT_FALSE(frames.empty());
    std::printf("%-10s %10s %10s\n", "back end", "engine", "library");
    struct Row {
        const char *backend;
        double floorDb;
    } rows[] = {{"webrtc", 50.5}, {"speex", 25.0}}; // measured 51.79 and 26.14 dB, less 1 dB
    for (const Row &row : rows) {
        SCOPED_TRACE(row.backend);
        const am::Pcm lib = ThroughLibrary(row.backend, mic, far);
        const am::Pcm eng = ThroughEngine(row.backend, mic, far);
        ASSERT_GE(eng.size(), mic.size() - 4 * kFrame);
        // The delay is measured on near-end speech run through the same path.
        const size_t dl = Lag(mic, lib);
        const size_t de = Lag(mic, eng);
        const double eLib = am::EnergyRatioDb(mic, lib, frames, kMeasure, dl);
        const double eEng = am::EnergyRatioDb(mic, eng, frames, kMeasure, de);
        std::printf("%-10s %10.2f %10.2f   (ERLE dB; delays %zu / %zu)\n", row.backend, eEng, eLib, de, dl);
        EXPECT_GE(eEng, row.floorDb);
        EXPECT_NEAR(eEng, eLib, 1.0) << "the engine's path must not cost the canceller";
    }
}

TEST(MaecQuality, NearEndAndDoubleTalkArePreserved)
{
    const am::Pcm near = Signal("near_48000.raw");
    const am::Pcm far = Signal("far_48000.raw");
    const am::Pcm silent(near.size(), 0);
    const std::vector<size_t> speech = am::ActiveFrames(near, kMeasure, kSkip);
    std::printf("%-10s %12s %12s %12s %12s\n", "back end", "att engine", "att library", "dt engine", "dt library");
    for (const char *backend : {"webrtc", "speex"}) {
        SCOPED_TRACE(backend);
        const am::Pcm sEng = ThroughEngine(backend, near, silent);
        const am::Pcm sLib = ThroughLibrary(backend, near, silent);
        const size_t de = Lag(near, sEng);
        const size_t dl = Lag(near, sLib);
        const double attEng = am::EnergyRatioDb(near, sEng, speech, kMeasure, de);
        const double attLib = am::EnergyRatioDb(near, sLib, speech, kMeasure, dl);
        const am::Pcm mic = am::Add(Echo(far), near);
        const am::Pcm dEng = ThroughEngine(backend, mic, far);
        const am::Pcm dLib = ThroughLibrary(backend, mic, far);
        const double rEng = am::NormalisedCorrelation(near, dEng, speech, kMeasure, de);
        const double rLib = am::NormalisedCorrelation(near, dLib, speech, kMeasure, dl);
        std::printf("%-10s %12.2f %12.2f %12.3f %12.3f   (delays %zu / %zu)\n", backend, attEng, attLib, rEng, rLib,
                    de, dl);
        EXPECT_LE(attEng, 6.0);
        EXPECT_NEAR(attEng, attLib, 1.0);
        EXPECT_GE(rEng, rLib - 0.05);
    }
}

struct CheckEvent {
    uint32_t type;
    int32_t value;
    std::string text;
};
std::mutex g_evMu;
std::condition_variable g_evCv;
std::vector<CheckEvent> g_events;
void OnEvent(const IAEEvent *e, void *)
{
    std::lock_guard<std::mutex> lock(g_evMu);
    g_events.push_back({e->type, static_cast<int32_t>(e->arg1), static_cast<const char *>(e->data)});
    g_evCv.notify_all();
}
uint64_t Now(void *) { return 0; }
bool maectest_WaitIdle()
{
    for (int i = 0; i < 10000 && AudSfGetState() != 0u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return AudSfGetState() == 0u;
}
void NoSleep(void *, uint32_t) {}
const AudClockOps kNoWait = {Now, NoSleep, nullptr};

// An echo whose path shifts it by 2.0 Hz, as capture frames of one channel with the far end as
// reference.
struct CheckSignals {
    am::Pcm far;
    std::vector<float> mic;
};
CheckSignals ShiftedEcho()
{
    const am::Pcm speech = Signal("far_48000.raw");
    const size_t total = (AUDS_SF_FRAMES + 2) * kFrame;
    CheckSignals s;
    s.far.resize(total);
    for (size_t i = 0; i < total; ++i) {
        s.far[i] = speech[i % speech.size()];
    }
    const am::Pcm echo = Echo(s.far);
    s.mic.assign(echo.begin(), echo.end());
    const uint32_t fs = FsShifCreate();
    EXPECT_NE(fs, 0u);
    for (size_t at = 0; at + kFrame <= s.mic.size(); at += kFrame) {
        FsShifProcess(fs, 2.0f, &s.mic[at]);
    }
    FsShifDel(fs);
    return s;
}

// One capture frame through the frame path (the first makes the instance).
void EngineFrame()
{
    AcmQueMgr *q = AudGetSysQueMgr();
    uint32_t err = 0;
    AcmQueNode *c = AcmQueGet(q, Q_RAW_MAEC_MIC_E, &err, __FILE__, __LINE__);
    ASSERT_NE(c, nullptr);
    std::memset(AcmQueNodePayload(c), 0, 60 * kFrame * sizeof(int32_t));
    ASSERT_EQ(AcmQuePost(q, c, Q_MIC_MAEC_IN_F), 0u);
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_AI_DATA;
    AudApaProAIData(&m);
    am::Pcm drop;
    Drain(drop);
}

// Starts a check and feeds it the recording; then, until the check reports, runs during(); the
// events seen.
template <typename F>
std::vector<CheckEvent> RunCheck(const CheckSignals &s, F during)
{
    {
        std::lock_guard<std::mutex> lock(g_evMu);
        g_events.clear();
    }
    AudSfStartDetect();
    EXPECT_EQ(AudSfGetState(), 1u);
    std::vector<float> frame(AUDS_APA_FRAME_SLOTS * AUDS_APA_FRAME_SLOT_LEN, 0.0f);
    for (size_t f = 0; f <= AUDS_SF_FRAMES && AudSfGetState() <= 2u; ++f) {
        for (size_t i = 0; i < kFrame; ++i) {
            frame[i] = std::round(s.mic[f * kFrame + i]);
            frame[AUDS_APA_FRAME_SLOT_LEN / 2 + i] = s.far[f * kFrame + i];
        }
        (void)AudSfProcessInput(frame.data(), 1, 1);
    }
    auto ended = [] {
        for (const CheckEvent &e : g_events) {
            if (e.type == AUDS_SF_EVENT_RESULT && !e.text.empty()) {
                return true;
            }
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(g_evMu);
            if (ended() || std::chrono::steady_clock::now() > deadline) {
                break;
            }
        }
        during();
    }
    std::lock_guard<std::mutex> lock(g_evMu);
    EXPECT_TRUE(ended());
    return g_events;
}

class MaecCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpEngine("webrtc", dir_);
        AudClockSetSeam(&kNoWait);
        (void)IAESubscribe(OnEvent, nullptr);
        EngineFrame();
        ASSERT_NE(AudApaGetChnCtx()->apaHandle, 0u);
    }
    void TearDown() override
    {
        (void)IAESubscribe(nullptr, nullptr);
        AudClockSetSeam(nullptr);
        TearDownEngine();
    }
    vyra::test::TempDir dir_;
};

// The check measures the offset, replays the recording through the real canceller and reports
// the shift and its mode.
TEST_F(MaecCheck, MeasuresA2HzShift)
{
    const CheckSignals s = ShiftedEcho();
    const std::vector<CheckEvent> seen = RunCheck(s, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    bool freq = false;
    std::string detail;
    for (const CheckEvent &e : seen) {
        std::printf("event %u %s %d\n", e.type, e.text.c_str(), e.value);
        if (e.type == AUDS_SF_EVENT_CONFIG && e.text == "AUDIO.FREQSHIFT") {
            freq = std::abs(std::abs(e.value) - 2000) <= 50;
        }
        if (e.type == AUDS_SF_EVENT_RESULT && !e.text.empty()) {
            detail = e.text;
        }
    }
    std::printf("offsets:");
    for (float o : AudSfGetCtx()->fsResult) {
        std::printf(" %.3f", static_cast<double>(o));
    }
    std::printf("\nmode %u, echo %.1f dB, noise %.1f dB\n", AudSfGetCtx()->mode,
                static_cast<double>(AudSfGetCtx()->echoDb), static_cast<double>(AudSfGetCtx()->noiseDb));
    EXPECT_TRUE(freq);
    EXPECT_TRUE(detail == "normalMode" || detail == "adaptMode" || detail == "enhanceMode") << detail;
}

// While the worker replays on the instance, the task's control commands reach the same
// instance and a selection change asks for a new one: the commands are served, the new instance
// waits until the check has ended.
TEST_F(MaecCheck, ControlAndRecreationDuringTheReplay)
{
    const CheckSignals s = ShiftedEcho();
    const uint32_t before = AudApaGetChnCtx()->apaHandle;
    uint32_t rounds = 0;
    const std::vector<CheckEvent> seen = RunCheck(s, [&rounds, before] {
        static const uint16_t ids[] = {2023, 2022, 2819, 2036, 2006};
        AudSerMsg m = {};
        m.udwTaskID = TASKIDX_AUDCTRL;
        m.uwMsgID = ids[rounds % 5];
        m.sdwParam1 = static_cast<intptr_t>(rounds & 1u);
        (void)AudApaProCtrlTaskMsg(&m);
        if (rounds % 50 == 0) {
            // A new selection: work mode 1 takes two references.
            AudApaGetState()->enWorkMode = 1u;
            AudmGetApaCfg()->items[0].workmode = 1;
            AudmGetApaCfg()->items[0].sdlocn = 1; // the channel check keeps running
            EngineFrame();
            EXPECT_EQ(AudApaGetChnCtx()->apaHandle, before);
            EXPECT_EQ(AudApaGetParam()->refChnNum, 1u);
        }
        ++rounds;
    });
    EXPECT_GT(rounds, 0u);
    ASSERT_TRUE(maectest_WaitIdle());
    EngineFrame();
    std::printf("%u control rounds during the check\n", rounds);
    EXPECT_NE(AudApaGetChnCtx()->apaHandle, 0u);
    EXPECT_EQ(AudApaGetParam()->refChnNum, 2u); // re-created once the check ended
    (void)seen;
}

}  // namespace
