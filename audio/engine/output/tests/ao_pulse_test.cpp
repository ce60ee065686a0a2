// AUDAO on the real bus with the real output HAL opened by name, on a private sound server: a
// test decode task answers each decode tick with one frame of a 1 kHz tone for site 1, the
// matrix routes the site to the main pair, the HAL's hand-off copies it into the soft speaker's
// ports, the HAL pulls them out of their output queues through AudFillOutput
// and plays them into a null sink, and the sink's monitor recorded by parec carries the tone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "acm_queue.h"
#include "ao_pulse_support.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audm_ctrl.h"
#include "audm_xml_cfg.h"
#include "auds_aotask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "vyra_audio_monitor.h"
#include "vyra_os_msg.h"
#include "vyra_test_files.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tone.h"
#include "vyra_test_wait.h"

namespace {

constexpr uint32_t kSoftL = 40u, kSoftR = 41u;
constexpr double kToneAmp = 8000.0, kToneHz = 1000.0, kRate = 48000.0;

// The test decode task: one tone frame for site 1 per decode tick.
std::atomic<uint64_t> g_phase{0};
std::atomic<uint32_t> g_decodeTicks{0};

// The ticks' stalls while they are watched: a tick more than three periods after the one before
// (the machine held the decode task or the periods that send the ticks). The output goes on in
// real time without the frames a stall holds back, which the sink plays as silence: a stall of
// g ms may leave up to g / 10 + 1 silent 10 ms pieces, and nothing else may.
std::atomic<bool> g_watchStalls{false};
std::atomic<int64_t> g_lastTickNs{0};
std::atomic<uint32_t> g_stalls{0};
std::atomic<uint32_t> g_stallPieces{0};
std::atomic<int64_t> g_longestStallNs{0};

void WatchTick()
{
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const int64_t last = g_lastTickNs.exchange(now);
    const int64_t gap = now - last;
    if (!g_watchStalls.load() || last == 0 || gap <= 24000000) {
        return;
    }
    g_stalls.fetch_add(1u);
    g_stallPieces.fetch_add(static_cast<uint32_t>(gap / 10000000 + 1));
    if (gap > g_longestStallNs.load()) {
        g_longestStallNs.store(gap);
    }
}

int DecodeHandler(TagMsgBlock *msg)
{
    if (msg == nullptr || msg->msgId != 2853u) {
        return 0;
    }
    WatchTick();
    g_decodeTicks.fetch_add(1u);
    const std::vector<int16_t> &period = [] () -> const std::vector<int16_t> & {
        static const std::vector<int16_t> p = vyra::test::TonePeriod(kToneAmp, kToneHz, kRate);
        return p;
    }();
    uint32_t err = 0;
    AcmQueNode *node = AcmQueGet(AudGetSysQueMgr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return 0;
    }
    auto *pcm = static_cast<int16_t *>(AcmQueNodePayload(node));
    uint64_t ph = g_phase.fetch_add(384u);
    for (uint32_t i = 0; i < 384u; ++i, ++ph) {
        pcm[i] = pcm[384u + i] = period[ph % period.size()];
    }
    node->channels = 2u;
    node->samples = 384u;
    if (AcmQuePost(AudGetSysQueMgr(), node, Q_DEC_OUT01_AO_MATRIX_F) != ACM_QUE_OK) {
        (void)AcmQueReturn(AudGetSysQueMgr(), node, __FILE__, __LINE__);
    }
    return 0;
}

TEST(AoPulse, ADecodedToneThroughTheMatrixPlaysIntoTheSink)
{
    vyra::test::PulseServer pulse(
        {"load-module module-null-sink sink_name=spk rate=48000 channels=2", "set-default-sink spk"});
    ASSERT_TRUE(pulse.ready());
    vyra::test::TempDir dir;
    ASSERT_EQ(mkdir((dir.path() + "/audio").c_str(), 0755), 0);
    std::ofstream(dir.path() + "/audio/vyra_audio_hal_ao.xml") << audtest::kSoftSpeakerHalConfig;
    std::ofstream(dir.path() + "/audio/vyraui_audiocfg.xml") << "<audiocfg></audiocfg>";
    ASSERT_EQ(AudmReadXml((dir.path() + "/").c_str()), 0);  // the customised configuration folder
    ASSERT_EQ(AudsInitSysQue(), 0u);
    AudAoResetForTest();
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;

    void *lib = dlopen(AUDIO_HALAO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto cmd = reinterpret_cast<uint32_t (*)(uint32_t, void *)>(dlsym(lib, "AoAdaptCmdControl"));
    ASSERT_NE(cmd, nullptr);
    void *pair[2] = {nullptr, lib};
    ASSERT_EQ(AudSetHalLibHandle(pair), 0);
    audtest::RecordingTask ctrl("AUDCTRL", 4096), mctrl("AUDMCTRL", 4096), monit("AUDMONIT", 4096);
    for (audtest::RecordingTask *t : {&ctrl, &mctrl, &monit}) {
        ASSERT_EQ(t->RegResult(), 0u);
        t->Start();
    }
    ASSERT_EQ(OsMsgRegTask("AUDDEC", 4096, DecodeHandler), 0u);
    std::thread dec([] { (void)OsMsgTaskRoutineByName("AUDDEC"); });
    ASSERT_EQ(OsMsgRegTask("AUDAO", 4096, AudAOMsgHandler), 0u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].store(0u);
    std::thread task([] { (void)AudAOTaskEntry(nullptr); });
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].load() != 0u; }, 30000));

    // The control task's start-up messages: the processor resources, the working format and the
    // terminal type, which starts the HAL on the configuration folder.
    static uint32_t cpu[6] = {0u, 0u, 0u, 1u, 1u, 1u};
    AudSerMsg m = {};
    m.uwMsgID = AUD_MSG_SLAVE_CPU_INFO;
    m.sdwParam1 = reinterpret_cast<intptr_t>(cpu);
    m.sdwParam2 = sizeof(cpu);
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 1u), 0u);
    m = {};
    m.uwMsgID = AUD_MSG_SET_SAMPLERATE_AND_FRAMELEN;
    m.sdwParam1 = 5;
    m.sdwParam2 = 0;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 0u), 0u);
    m = {};
    m.uwMsgID = AUD_MSG_TERMINAL_TYPE;
    m.sdwParam1 = 10;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 0u), 0u);
    if (!vyra::test::WaitFor([] { return AudAoGetRcvGain() == 8192; }, 30000)) {
        for (const audtest::LogLine &l : audtest::LogLines()) {
            ADD_FAILURE() << l.text;
        }
        FAIL() << "no start-up";
    }
    AudMonitEventInfo plug = audtest::SoftSpeakerEvent("spk");
    ASSERT_EQ(cmd(45u, &plug), 0xF100u);
    // The library holds the engine's table as registered: its EQ curve slot reaches the output
    // voice enhancement, which takes a curve while the periods run and refuses one out of range.
    auto callbacks = reinterpret_cast<AoAdaptCallbackTable *(*)(void)>(dlsym(lib, "AudAoCallback"));
    auto refused = [] {
        for (const audtest::LogLine &l : audtest::LogLines()) {
            if (l.text.find("Control VE_CMD_SET_DIRECT_EQ_CURVE Failed!") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // Checked without leaving early: the tasks started above end below on every path.
    if (callbacks == nullptr || callbacks()->setDirectEqCurveFunc == nullptr) {
        ADD_FAILURE() << "the library's table has no EQ curve slot";
    } else {
        float curve[9] = {1.0f, 1.0f, 2.0f, 2.0f, 3.0f, -3.0f, -1.0f, 0.0f, 3.0f};
        EXPECT_EQ(callbacks()->setDirectEqCurveFunc(curve), 0xF100u);
        EXPECT_FALSE(refused());
        float wild[9] = {40.0f};
        EXPECT_EQ(callbacks()->setDirectEqCurveFunc(wild), 0xF100u);
        EXPECT_TRUE(refused());
    }
    // Site 1 to the main pair, which the HAL's hand-off copies into the soft speaker's ports.
    const uint32_t decL = AUD_INPUT_E_DEC01_L, decR = AUD_INPUT_E_DEC01_L + 1u;
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &decL, 1u, 1u), 0u);
    ASSERT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_R, &decR, 1u, 1u), 0u);

    // The sink's pace drives the periods.
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudAoGetProcTimes() >= 250u; }, 30000));
    EXPECT_NE(AudAoGetOutPortUsed(kSoftL), 0u);
    const size_t want = 48000u * 2u * 2u * 5u;  // five seconds of the sink's clock
    const std::string rec = dir.path() + "/spk.raw";
    // A recorder that a starved server ends early is started again (at most three times).
    uint32_t periods = 0;
    std::string bytes;
    for (int attempt = 0; attempt < 3 && bytes.size() != want; ++attempt) {
        if (attempt > 0) {
            printf("the recorder ended after %zu of %zu bytes; recording again\n", bytes.size(), want);
        }
        const uint32_t before = AudAoGetProcTimes();
        g_stalls = 0u;
        g_stallPieces = 0u;
        g_longestStallNs = 0;
        g_watchStalls = true;
        ASSERT_EQ(vyra::test::PulseServer::Run("timeout 60 parec --raw --format=s16le --rate=48000 --channels=2 "
                                               "--device=spk.monitor | head -c " +
                                               std::to_string(want) + " > " + rec),
                  0);
        g_watchStalls = false;
        periods = AudAoGetProcTimes() - before;
        bytes = vyra::test::ReadFile(rec);
    }
    ASSERT_EQ(bytes.size(), want);
    // The periods against the sink's own clock: 125 per second of recorded sound (the recorder's
    // start-up is inside the count, so the figure is printed and held loosely).
    const double perSecond = periods / 5.0;
    printf("%u periods while 5 s of the sink were recorded: %.1f per second\n", periods, perSecond);
    EXPECT_NEAR(perSecond, 125.0, 125.0 * 0.1);
    std::vector<double> left;
    for (size_t at = 0; at + 4u <= bytes.size(); at += 4u) {
        int16_t v = 0;
        std::memcpy(&v, &bytes[at], 2u);
        left.push_back(v);
    }
    // The tone over the last 4 s of the recording: 1 kHz, at its level, nothing else strong.
    std::vector<double> tail(left.end() - 48000 * 4, left.end());
    const double p1k = vyra::test::Goertzel(tail, kToneHz, kRate);
    // The level is the median over 100 ms pieces: a busy machine's late period shifts the tone's
    // phase in a piece or two, which a single measure over 4 s would count as a lower level.
    std::vector<double> pieces;
    for (size_t at = 0; at + 4800u <= tail.size(); at += 4800u) {
        std::vector<double> piece(tail.begin() + static_cast<long>(at), tail.begin() + static_cast<long>(at + 4800u));
        pieces.push_back(vyra::test::ToneAmplitude(piece, kToneHz, kRate));
    }
    std::nth_element(pieces.begin(), pieces.begin() + static_cast<long>(pieces.size() / 2), pieces.end());
    const double amp = pieces[pieces.size() / 2];
    printf("1 kHz amplitude %.0f; 1 kHz / 1.5 kHz power %.0f\n", amp, p1k / vyra::test::Goertzel(tail, 1500, kRate));
    EXPECT_GT(p1k, 100 * vyra::test::Goertzel(tail, 1500, kRate));
    EXPECT_NEAR(amp, kToneAmp, 800);
    // No dropout: no 10 ms piece of the last 4 s is silent, but for what the ticks' stalls
    // while recording left out.
    size_t silent = 0;
    for (size_t at = 0; at + 480u <= tail.size(); at += 480u) {
        double peak = 0;
        for (size_t i = 0; i < 480u; ++i) {
            peak = std::max(peak, std::abs(tail[at + i]));
        }
        silent += peak < 1000.0 ? 1u : 0u;
    }
    printf("%zu silent 10 ms pieces; the ticks stalled %u times while recording (longest %.1f ms), which may "
           "leave %u\n",
           silent, g_stalls.load(), double(g_longestStallNs.load()) / 1e6, g_stallPieces.load());
    EXPECT_LE(silent, size_t(g_stallPieces.load())) << "silence the ticks' stalls do not account for";
    EXPECT_GT(g_decodeTicks.load(), 250u);

    (void)cmd(1u, nullptr);
    (void)OsMsgUnregTask(nullptr, 0, "AUDAO");
    task.join();
    (void)OsMsgUnregTask(nullptr, 0, "AUDDEC");
    dec.join();
    void *none[2] = {nullptr, nullptr};
    (void)AudSetHalLibHandle(none);
    dlclose(lib);
    AudAoResetForTest();
}

}  // namespace
