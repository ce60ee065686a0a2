// The echo canceller in a real room: AUDMAEC's capture path with the shipped 3A record and the
// real voice library (on the search path, as CTest runs this program) beside
// webrtc-audio-processing and speexdsp called directly in the same process with the settings the
// library reports. An espeak-ng far end is played into the reference; its echo arrives through a
// seeded room response (ERL 6 dB, RT60 250 ms) behind a PC's bulk delay, which changes mid-way,
// over a -70 dBFS microphone floor. Capture frames of 60 ports go into "Q_MIC_MAEC_IN_F", the
// far end into "Q_REF_DATA_3A_F", and the output is read from "Q_APA_OUT_F" where the automixer
// takes it. Every check is a difference to a reference measured in the same run; every table is
// printed with the machine's load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "aec_direct.h"
#include "apa_d_api.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audio_metrics.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_apatask.h"
#include "../output/auds_ao_internal.h"
#include "auds_aotask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "echo_metrics.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "maec_frame_path.h"
#include "room_echo.h"
#include "vyra_test_paths.h"
#include "xml_env.h"

namespace am = audio_metrics;

namespace {

constexpr int kRate = 48000;
constexpr size_t kFrame = 384;
constexpr size_t kMeasure = 480;
constexpr size_t kSettle = 2 * kRate;   // the time a canceller is given to (re-)converge
constexpr size_t kSwitchAt = 9 * kRate; // the bulk delay changes here
constexpr double kRt60 = 0.25;
constexpr double kErlGain = 0.25; // ERL 6 dB
constexpr uint32_t kRoomSeed = 7;
// A canceller has re-converged when it removes the echo within this of what APM held on the
// path before the change (it starts afresh on the new path: its noise suppressor and its
// residual-echo suppressor have not settled yet).
constexpr double kReconverged = 15.0;
// Measured on near-end speech: the engine's path hands its output one capture frame after its
// input on both back ends (webrtc's block re-framing, speexdsp's own frame); speexdsp called
// directly lags by its frame too, APM called directly not at all.
constexpr size_t kEngineLag = kFrame;
constexpr size_t kSpeexLag = kFrame;

am::Pcm Signal(const char *name)
{
    am::Pcm pcm = am::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/" + name);
    EXPECT_FALSE(pcm.empty()) << name;
    return pcm;
}

std::string Load()
{
    std::ifstream f("/proc/loadavg");
    std::string line;
    std::getline(f, line);
    return line;
}

// The far end's echo behind `before` ms of bulk delay up to `at`, behind `after` ms from there
// on, over the microphone's floor.
am::Pcm RoomEcho(const am::Pcm &far, int beforeMs, int afterMs, size_t at)
{
    const am::Pcm a = am::Convolve(far, am::RoomResponse(kRt60, kRate, kRate / 1000 * beforeMs, kErlGain, kRoomSeed));
    const am::Pcm b = afterMs == beforeMs
                          ? a
                          : am::Convolve(far, am::RoomResponse(kRt60, kRate, kRate / 1000 * afterMs, kErlGain, kRoomSeed));
    std::mt19937 rng(kRoomSeed);
    std::normal_distribution<double> floorNoise(0.0, 32768.0 * std::pow(10.0, -70.0 / 20.0));
    am::Pcm mic(far.size());
    for (size_t i = 0; i < far.size(); ++i) {
        const double v = (i < at ? a[i] : b[i]) + floorNoise(rng);
        mic[i] = static_cast<int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, v))));
    }
    return mic;
}

// The switches the library applied, as its status answer reports them.
struct Applied {
    bool ns = false;
    uint32_t nsLevel = 0;
    bool agc = false;
    bool residual = false;
    int suppression = 1;
    bool hpf = false;
    bool delayAgnostic = false;
};

// What happens to the capture path during a run: before frame `at` is posted, `extraRefs`
// extra reference blocks back up in "Q_REF_DATA_3A_F" (the output task got ahead); before frame
// `resetAt` the output task's watchdog sends MSG_RESET_REF, and the run waits until AUDMAEC has
// paired its frames anew.
struct Backlog {
    size_t at = 0;
    uint32_t extraRefs = 0;
    size_t resetAt = 0;
};

// The engine with the shipped configuration's 3A record and its first microphone (port 6).
class Engine {
public:
    explicit Engine(const char *backend)
    {
        setenv("VYRA_APA_BACKEND", backend, 1);
        ok_ = audtest::ReadXmlFile(dir_, std::string(SHIPPED_CONFIG_DIR) + "/audio/vyraui_audiocfg.xml") == 0;
        if (AudGetSysQueMgr() == nullptr) {
            ok_ = ok_ && AudsInitSysQue() == 0u;
        }
        AudmApaCfg *apa = AudmGetApaCfg();
        ok_ = ok_ && apa->itemCount >= 1u && apa->items[0].echoID == 6;
        apa->itemCount = 1u; // one microphone: the PC's
        AudsGetCtrlTaskInfo()->isCodecCpu = 0u; // no automixer here: the output stays in the queue
        AudApaTaskReset();
        AudApaGetChnCtx()->apaHandle = 0u;
        ok_ = ok_ && AudApaInit() == 0u;
        AudApaGetState()->enWorkMode = 0u;
    }
    ~Engine()
    {
        if (AudApaGetChnCtx()->apaHandle != 0u) {
            (void)ApaPreDel(AudApaGetChnCtx()->apaHandle);
            AudApaGetChnCtx()->apaHandle = 0u;
        }
        AudApaDeInit();
        AcmQueMgr *q = AudGetSysQueMgr();
        for (uint32_t id : {Q_MIC_MAEC_IN_F, Q_REF_DATA_3A_F, Q_APA_OUT_F}) {
            (void)AcmQueClear(q, id, __FILE__, __LINE__);
        }
    }
    bool Ok() const { return ok_; }

    // mic and ref as capture frames and reference blocks through AudApaProAIData; the output.
    am::Pcm Run(const am::Pcm &mic, const am::Pcm &ref, const Backlog &b = {})
    {
        AcmQueMgr *q = AudGetSysQueMgr();
        return maectest::RunCapturePath(mic, ref, [&](size_t at) {
            if (b.extraRefs != 0u && at == b.at) {
                for (uint32_t k = 0; k < b.extraRefs; ++k) {
                    maectest::PostReference(q, ref, at); // the blocks the output task had already taken
                }
            }
            if (b.resetAt != 0u && at == b.resetAt) {
                Reset();
                uint32_t err = 0;
                queuedAfterReset_ = AcmQueGetNodeNum(q, Q_REF_DATA_3A_F, &err) + AcmQueGetNodeNum(q, Q_MIC_MAEC_IN_F, &err);
            }
        });
    }
    uint32_t QueuedAfterReset() const { return queuedAfterReset_; }

    // The switches as the engine's record hands them to the library and the library maps them;
    // its status answer confirms the ones it reports.
    Applied Settings()
    {
        const AudApaParamRecord &p = *AudApaGetParam();
        Applied a;
        a.ns = p.nsSwitch != 0;
        a.nsLevel = std::min(p.nsMode, 3u);
        a.agc = p.nsDynGain != 0;
        a.residual = p.resSwitch != 0 || p.nlpSwitch != 0;
        a.suppression = (p.resSwitch != 0 && p.nlpSwitch != 0) ? 2 : 1;
        a.hpf = p.hpSwitch != 0;
        a.delayAgnostic = p.delayEstSwitch != 0;
        auto st = std::make_unique<AudApaParamRecord>();
        std::memset(st.get(), 0, sizeof(*st));
        EXPECT_EQ(ApaPreControl(AudApaGetChnCtx()->apaHandle, APA_CMD_GET_STATUS, st.get()), 0);
        EXPECT_EQ(st->nsSwitch != 0, a.ns);
        EXPECT_EQ(st->nsMode, a.nsLevel);
        EXPECT_EQ(st->hpSwitch != 0, a.hpf);
        EXPECT_EQ(st->delayEstSwitch != 0, a.delayAgnostic);
        EXPECT_EQ(st->resSwitch != 0, a.residual);
        return a;
    }

private:
    // The watchdog's message to AUDCTRL on the real bus, as the output task sends it; AUDCTRL
    // and AUDMAEC serve it on their own threads while this one waits for AUDMAEC's answer.
    void Reset()
    {
        audtest::ClearLog();
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_RESET_REF;
        EXPECT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDCTRL, &m, 0u), 0u);
        EXPECT_TRUE(audtest::WaitLogHas("Auds", "AudApaResetMaecBuf[0]"));
    }

    vyra::test::TempDir dir_;
    bool ok_ = false;
    uint32_t queuedAfterReset_ = ~0u;
};

// The same signals through webrtc-audio-processing itself with the library's settings.
am::Pcm WebrtcDirect(const am::Pcm &mic, const am::Pcm &ref, const Applied &a)
{
    am::ApmSettings s;
    s.ns = a.ns;
    s.nsLevel = static_cast<int>(a.nsLevel);
    s.agc = a.agc;
    s.suppression = a.residual ? a.suppression : 0;
    s.hpf = a.hpf;
    s.delayAgnostic = a.delayAgnostic;
    return am::ApmDirect(mic, ref, s);
}

// speexdsp called directly with a tail covering the path (300 ms) and the suppression levels the
// library sets for its settings.
am::Pcm SpeexDirect(const am::Pcm &mic, const am::Pcm &ref, const Applied &a)
{
    am::SpeexSettings s;
    s.tail = kRate / 1000 * 300;
    s.residual = a.residual;
    s.ns = a.ns;
    s.agc = a.agc;
    s.noiseDb = -10 - 5 * static_cast<int>(a.nsLevel);
    s.echoDb = a.suppression == 2 ? -60 : -40;
    return am::SpeexDirect(mic, ref, s);
}

// The signals through the engine on one back end and through that back end's library called
// directly with the settings the engine applied.
struct BothWays {
    am::Pcm engine;
    am::Pcm direct;
    size_t directLag = 0;
    Applied applied;
};
BothWays ThroughBoth(const char *backend, const am::Pcm &mic, const am::Pcm &ref)
{
    BothWays b;
    {
        Engine e(backend);
        EXPECT_TRUE(e.Ok());
        if (!e.Ok()) {
            return b;
        }
        b.engine = e.Run(mic, ref);
        b.applied = e.Settings();
    }
    const bool webrtc = std::strcmp(backend, "webrtc") == 0;
    b.direct = webrtc ? WebrtcDirect(mic, ref, b.applied) : SpeexDirect(mic, ref, b.applied);
    b.directLag = webrtc ? 0 : kSpeexLag;
    return b;
}

constexpr size_t kWindow = kRate; // ERLE is judged second by second

// ERLE of out (read `lag` later) against mic over the far end's active frames of one window
// from `from`; NaN when the far end is silent there.
double WindowErle(const am::Pcm &mic, const am::Pcm &out, size_t from, size_t lag)
{
    static const double kNan = std::nan("");
    std::vector<size_t> frames;
    for (size_t f : am::ActiveFrames(mic, kMeasure, from)) {
        if ((f + 1) * kMeasure <= from + kWindow) {
            frames.push_back(f);
        }
    }
    return frames.size() < kWindow / kMeasure / 4 ? kNan : am::EnergyRatioDb(mic, out, frames, kMeasure, lag);
}

// The median of the one-second ERLEs in [from, to): one burst of residual echo in a second of
// quiet far end weighs as one second, not as the span. A canceller has re-converged by `from`
// when the median from there holds up.
double Erle(const am::Pcm &mic, const am::Pcm &out, size_t from, size_t to, size_t lag)
{
    std::vector<double> w;
    for (size_t t = from; t + kWindow <= to; t += kWindow) {
        const double e = WindowErle(mic, out, t, lag);
        if (!std::isnan(e)) {
            w.push_back(e);
        }
    }
    EXPECT_GE(w.size(), 3u) << "too few seconds of far-end speech in the span";
    if (w.empty()) {
        return 0.0;
    }
    std::sort(w.begin(), w.end());
    return w.size() % 2 != 0 ? w[w.size() / 2] : 0.5 * (w[w.size() / 2 - 1] + w[w.size() / 2]);
}

// One row of one-second ERLEs over the whole run.
void PrintSeconds(const char *what, const am::Pcm &mic, const am::Pcm &out, size_t lag)
{
    std::printf("  %-12s", what);
    for (size_t t = 0; t + kWindow + lag <= std::min(mic.size(), out.size()); t += kWindow) {
        const double e = WindowErle(mic, out, t, lag);
        std::isnan(e) ? std::printf("     -") : std::printf(" %5.1f", e);
    }
    std::printf("\n");
}

// The signals of the run, made once: the far end and its echo on each path.
struct Room {
    am::Pcm far;
    am::Pcm near;
    am::Pcm short2long;   // 40 ms, then 100 ms
    am::Pcm long2longer;  // 120 ms, then 200 ms
    am::Pcm steady40;     // 40 ms throughout
    am::Pcm steady120;    // 120 ms throughout
};
const Room *g_room = nullptr;

class RoomEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        room_.far = Signal("far_48000.raw");
        room_.near = Signal("near_48000.raw");
        ASSERT_GT(room_.far.size(), kSwitchAt + 8 * static_cast<size_t>(kRate));
        room_.short2long = RoomEcho(room_.far, 40, 100, kSwitchAt);
        room_.long2longer = RoomEcho(room_.far, 120, 200, kSwitchAt);
        room_.steady40 = RoomEcho(room_.far, 40, 40, 0);
        room_.steady120 = RoomEcho(room_.far, 120, 120, 0);
        g_room = &room_;
    }

private:
    Room room_;
};
const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new RoomEnvironment);

// One 8 ms frame of `x` from `at` into a main-output port queue, as the output matrix leaves it.
void PostMainOut(AcmQueMgr *q, uint32_t queue, const am::Pcm &x, size_t at)
{
    uint32_t err = 0;
    AcmQueNode *n = AcmQueGet(q, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    ASSERT_NE(n, nullptr);
    auto *s = static_cast<int16_t *>(AcmQueNodePayload(n));
    for (size_t i = 0; i < kFrame; ++i) {
        s[i] = at + i < x.size() ? x[at + i] : 0;
    }
    n->channels = 1u;
    n->samples = kFrame;
    ASSERT_EQ(AcmQuePost(q, n, queue), 0u);
}

// The control task and the voice-processing task on the real bus, serving their messages on
// threads of their own; the localisation task records what reaches it.
class RoomBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(g_room, nullptr);
        ASSERT_EQ(sl_.RegResult(), 0u);
        sl_.Start();
        ASSERT_EQ(OsMsgRegTask("AUDCTRL", 1024, AudCtrlMsgHandler), 0u);
        ctrl_ = std::thread([] { (void)OsMsgTaskRoutineByName("AUDCTRL"); });
        ASSERT_EQ(OsMsgRegTask("AUDMAEC", 1024, AudAPAMsgHandler), 0u);
        maec_ = std::thread([] { (void)OsMsgTaskRoutineByName("AUDMAEC"); });
    }
    void TearDown() override
    {
        for (std::pair<const char *, std::thread *> t : {std::make_pair("AUDMAEC", &maec_),
                                                        std::make_pair("AUDCTRL", &ctrl_)}) {
            if (t.second->joinable()) {
                (void)OsMsgUnregTask(nullptr, 0, t.first);
                t.second->join();
            }
        }
    }
    audtest::RecordingTask sl_{"AUDSL", 1024};
    std::thread ctrl_;
    std::thread maec_;
};

struct PathRow {
    const char *name;
    const am::Pcm Room::*mic;
    int beforeMs;
    int afterMs;
};
const PathRow kPaths[] = {{"40 -> 100 ms", &Room::short2long, 40, 100},
                          {"120 -> 200 ms", &Room::long2longer, 120, 200}};

// On each path, before its change and 2 s after it: the engine with webrtc within 1 dB of APM
// called directly; the engine with speexdsp within 1 dB of speexdsp with a covering tail.
TEST_F(RoomBus, LongEchoPathsAndDelayChanges)
{
    const Room &room = *g_room;
    const size_t end = room.far.size() / kFrame * kFrame - 2 * kFrame;
    std::printf("ERLE dB, median of the seconds; before: %.0f..%.0f s, after: %.0f..%.0f s (the change at %.0f s)\n",
                kSettle / 48000.0, kSwitchAt / 48000.0, (kSwitchAt + kSettle) / 48000.0, end / 48000.0,
                kSwitchAt / 48000.0);
    std::printf("%-14s %-7s %10s %10s %10s %10s\n", "path", "side", "eng-webrtc", "APM", "eng-speex", "speexdsp");
    for (const PathRow &p : kPaths) {
        SCOPED_TRACE(p.name);
        const am::Pcm &mic = room.*p.mic;
        const BothWays w = ThroughBoth("webrtc", mic, room.far);
        const BothWays x = ThroughBoth("speex", mic, room.far);
        // What ships: the estimator on, the suppressor high.
        EXPECT_TRUE(w.applied.delayAgnostic);
        EXPECT_EQ(w.applied.nsLevel, 2u);
        const am::Pcm &engW = w.engine;
        const am::Pcm &apm = w.direct;
        const am::Pcm &engS = x.engine;
        const am::Pcm &spx = x.direct;
        struct Side {
            const char *name;
            size_t from;
            size_t to;
        } const sides[] = {{"before", kSettle, kSwitchAt}, {"after", kSwitchAt + kSettle, end}};
        double held = 0; // what APM holds on the path before the change
        for (const Side &s : sides) {
            SCOPED_TRACE(s.name);
            const double eW = Erle(mic, engW, s.from, s.to, kEngineLag);
            const double eA = Erle(mic, apm, s.from, s.to, 0);
            const double eS = Erle(mic, engS, s.from, s.to, kEngineLag);
            const double eX = Erle(mic, spx, s.from, s.to, kSpeexLag);
            std::printf("%-14s %-7s %10.2f %10.2f %10.2f %10.2f\n", p.name, s.name, eW, eA, eS, eX);
            EXPECT_GE(eW, eA - 1.0) << "the engine's canceller must do what APM does with its settings";
            EXPECT_GE(eS, eX - 1.0) << "the speexdsp canceller must cover the path";
            if (s.from == kSettle) {
                held = eA;
            } else {
                EXPECT_GE(eW, held - kReconverged) << "re-converged within 2 s of the change";
            }
        }
        PrintSeconds("eng-webrtc", mic, engW, kEngineLag);
        PrintSeconds("APM", mic, apm, 0);
        PrintSeconds("eng-speex", mic, engS, kEngineLag);
        PrintSeconds("speexdsp", mic, spx, kSpeexLag);
    }
    std::printf("load: %s\n", Load().c_str());
}

// Double talk on a 120 ms path: each back end keeps the near end as its library called directly
// does (the echo path's watch does not take near-end speech for a moved echo), and the speexdsp
// back end keeps it better than the webrtc one, as it does on a short path.
TEST_F(RoomBus, DoubleTalkKeepsTheNearEnd)
{
    const Room &room = *g_room;
    const am::Pcm mic = am::Add(room.steady120, room.near);
    const std::vector<size_t> speech = am::ActiveFrames(room.near, kMeasure, kSettle);
    std::printf("%-10s %12s %12s   (near-end correlation in double talk)\n", "back end", "engine", "direct");
    double r[2] = {0, 0};
    int k = 0;
    for (const char *backend : {"webrtc", "speex"}) {
        SCOPED_TRACE(backend);
        const BothWays b = ThroughBoth(backend, mic, room.far);
        r[k] = am::NormalisedCorrelation(room.near, b.engine, speech, kMeasure, kEngineLag);
        const double rd = am::NormalisedCorrelation(room.near, b.direct, speech, kMeasure, b.directLag);
        std::printf("%-10s %12.3f %12.3f\n", backend, r[k], rd);
        EXPECT_GE(r[k], rd - 0.02);
        ++k;
    }
    std::printf("load: %s\n", Load().c_str());
    EXPECT_GE(r[1], r[0]) << "speexdsp keeps the near end in double talk";
}

// The near end alone through the shipped 3A record (its noise suppressor at the high mode): the
// speech passes as through the libraries called directly, and loses little.
TEST_F(RoomBus, NearEndPassesTheShippedSuppressor)
{
    const Room &room = *g_room;
    const am::Pcm silent(room.near.size(), 0);
    const std::vector<size_t> speech = am::ActiveFrames(room.near, kMeasure, kSettle);
    std::printf("%-10s %12s %12s   (near-end attenuation dB, single talk)\n", "back end", "engine", "direct");
    for (const char *backend : {"webrtc", "speex"}) {
        SCOPED_TRACE(backend);
        const BothWays b = ThroughBoth(backend, room.near, silent);
        EXPECT_EQ(b.applied.nsLevel, 2u);
        const double att = am::EnergyRatioDb(room.near, b.engine, speech, kMeasure, kEngineLag);
        const double attDirect = am::EnergyRatioDb(room.near, b.direct, speech, kMeasure, b.directLag);
        std::printf("%-10s %12.2f %12.2f\n", backend, att, attDirect);
        EXPECT_LE(att, attDirect + 1.0);
        EXPECT_LE(att, 6.0);
    }
    std::printf("load: %s\n", Load().c_str());
}

// The output task's reference got six blocks ahead on a 40 ms path: the canceller sees the echo
// before its reference and cannot follow. The watchdog's MSG_RESET_REF on the real bus gives
// the backlog back and has AUDMAEC pair its frames anew; 2 s later the canceller does what APM
// does on the aligned signals.
TEST_F(RoomBus, ReferenceResetRealignsTheCanceller)
{
    const Room &room = *g_room;
    const am::Pcm &mic = room.steady40;
    const size_t backlogAt = 5 * kRate / kFrame * kFrame;
    const size_t resetAt = 9 * kRate / kFrame * kFrame;
    const size_t end = room.far.size() / kFrame * kFrame - 2 * kFrame;
    am::Pcm out;
    Applied a;
    uint32_t left = 0;
    {
        Engine e("webrtc");
        ASSERT_TRUE(e.Ok());
        Backlog b;
        b.at = backlogAt;
        b.extraRefs = 6;
        b.resetAt = resetAt;
        out = e.Run(mic, room.far, b);
        a = e.Settings();
        left = e.QueuedAfterReset();
    }
    EXPECT_EQ(left, 0u) << "the reference and microphone queues keep no backlog";
    ASSERT_TRUE(sl_.WaitCount(1));
    const std::vector<audtest::Received> sl = sl_.Take();
    ASSERT_FALSE(sl.empty());
    EXPECT_EQ(sl[0].msg.uwMsgID, AUD_MSG_RESET_MAEC_BUF) << "the localisation pairs its frames anew too";
    const am::Pcm apm = WebrtcDirect(mic, room.far, a);
    const double before = Erle(mic, out, kSettle, backlogAt, kEngineLag);
    const double backlog = Erle(mic, out, backlogAt, resetAt, kEngineLag);
    const double after = Erle(mic, out, resetAt + kSettle, end, kEngineLag);
    const double ref = Erle(mic, apm, resetAt + kSettle, end, 0);
    std::printf("%-28s %10s %10s %10s %10s\n", "40 ms path, 6 blocks ahead", "before", "backlog", "after", "APM");
    std::printf("%-28s %10.2f %10.2f %10.2f %10.2f\n", "ERLE dB (median of seconds)", before, backlog, after, ref);
    PrintSeconds("engine", mic, out, kEngineLag);
    PrintSeconds("APM", mic, apm, 0);
    std::printf("load: %s\n", Load().c_str());
    EXPECT_GE(after, ref - 1.0) << "re-converged within 2 s of the reset";
}

// The echo reference as the output task builds it (its reference step on the main output's
// queues, mono and as an L/R pair) and as AUDMAEC reads it, on a 40 and a 120 ms path: the
// engine's canceller removes the echo by at least 20 dB and within 1 dB of APM fed the far end
// itself with the same settings; a main output that carries another talker falls far short. The
// output task's own test judges the same reference with a plain canceller on low-passed noise,
// which reaches 17 dB there on its ideal reference too: that canceller limits the figure, not
// the reference.
TEST_F(RoomBus, TheOutputTasksReferenceCancelsTheEcho)
{
    const Room &room = *g_room;
    const size_t end = room.far.size() / kFrame * kFrame - 2 * kFrame;
    struct Row {
        const char *name;
        const am::Pcm Room::*mic;
        uint32_t workMode; // 0: the reference is the left main output; 1: left and right
        bool wrong;        // the main output carries the near talker instead of the far end
    } const rows[] = {{"40 ms, mono", &Room::steady40, 0u, false},
                      {"40 ms, L/R", &Room::steady40, 1u, false},
                      {"120 ms, mono", &Room::steady120, 0u, false},
                      {"120 ms, L/R", &Room::steady120, 1u, false},
                      {"40 ms, wrong", &Room::steady40, 0u, true}};
    std::printf("%-14s %14s %10s\n", "path, layout", "engine (AUDAO)", "APM");
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const am::Pcm &mic = room.*r.mic;
        am::Pcm out;
        Applied a;
        {
            Engine e("webrtc");
            ASSERT_TRUE(e.Ok());
            AudAoResetForTest();
            uint32_t cfg[6] = {0u, 0u, 0u, 1u, 1u, 0u}; // both processor resources held
            ASSERT_EQ(AudAOCpuResCfg(reinterpret_cast<const uint8_t *>(cfg)), 0u);
            audao::Info().enAOWorkMode.store(r.workMode);
            const uint32_t maecUp = AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].exchange(1u);
            AcmQueMgr *q = AudGetSysQueMgr();
            AudSerMsg m = {};
            m.uwMsgID = AUD_MSG_AI_DATA;
            m.udwTaskID = TASKIDX_AUDAI;
            for (size_t at = 0; at + kFrame <= mic.size(); at += kFrame) {
                const am::Pcm &played = r.wrong ? room.near : room.far;
                PostMainOut(q, Q_AO_OUT_MAINOUT_L_F, played, at);
                PostMainOut(q, Q_AO_OUT_MAINOUT_R_F, played, at);
                AudAoProRefData();
                ASSERT_TRUE(maectest::PostCapture(q, mic, at));
                AudApaProAIData(&m);
                maectest::DrainOutput(q, out);
            }
            a = e.Settings();
            AudAoResetForTest();
            AudsGetTaskInfo()->isInit[TASKIDX_AUDMAEC].store(maecUp);
        }
        const am::Pcm apm = WebrtcDirect(mic, room.far, a);
        const double eng = Erle(mic, out, kSettle, end, kEngineLag);
        const double ref = Erle(mic, apm, kSettle, end, 0);
        std::printf("%-14s %14.2f %10.2f\n", r.name, eng, ref);
        PrintSeconds("engine", mic, out, kEngineLag);
        PrintSeconds("APM", mic, apm, 0);
        if (r.wrong) {
            EXPECT_LT(eng, ref - 10.0) << "a reference of another signal cancels nothing like the far end";
            continue;
        }
        EXPECT_GE(eng, 20.0);
        EXPECT_GE(eng, ref - 1.0) << "the output task's reference serves as well as the far end itself";
    }
    std::printf("load: %s\n", Load().c_str());
}

}  // namespace
