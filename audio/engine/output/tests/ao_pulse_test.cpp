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
#include <cstdlib>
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

// The test decode task: one tone frame for site 1 per decode tick, counted as it is queued.
std::atomic<uint64_t> g_phase{0};
std::atomic<uint32_t> g_decodeTicks{0};
std::atomic<uint32_t> g_decoded{0};

// What the soft speaker's device thread wrote while the sink was recorded, seen through two slots
// of the library's engine table, both called on the device thread: the engine's read of each
// frame and the hand-over of each written frame. A frame written silent is either one the
// engine's output had not ready when the device read it (the engine's tasks ran late, and the
// device plays on without it), or one the engine mixed silent. The sink must record no other
// silence, but for what a stall of the device thread itself leaves out of the sink's buffer: a
// gap of g ms between two writes may leave up to g / 10 + 1 silent 10 ms pieces.
constexpr uint32_t kSoftSpeakerDevice = 11u;            // AUDIO_E_PCM_DEV_SOFT_SPK_OUT
constexpr uint32_t kCaptureIdBase = 151u;               // the hand-over's id of device 0
constexpr int64_t kPeriodNs = 8000000;                  // one 8 ms frame
std::atomic<bool> g_watchWrites{false};
std::atomic<uint32_t> g_written{0};
std::atomic<uint32_t> g_silentWritten{0};
std::atomic<uint32_t> g_silentNotReady{0};
std::atomic<uint32_t> g_writeGaps{0};
std::atomic<uint32_t> g_gapPieces{0};
std::atomic<int64_t> g_longestGapNs{0};
int32_t (*g_engineRead)(uint32_t, AoGetDataRequest *, uint32_t) = nullptr;
void (*g_engineHandOver)(uint32_t, uint32_t, const void *, uint32_t) = nullptr;
bool g_readMissed = false;   // device thread only
int64_t g_lastWriteNs = 0;   // device thread only

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int32_t WatchedRead(uint32_t equipment, AoGetDataRequest *request, uint32_t queueDepth)
{
    const int32_t ret = g_engineRead(equipment, request, queueDepth);
    if (static_cast<uint32_t>(ret) != AUDAO_HAL_OK) {
        g_readMissed = true;
    }
    return ret;
}

void WatchedHandOver(uint32_t id, uint32_t rateIdx, const void *data, uint32_t bytes)
{
    if (id == kCaptureIdBase + kSoftSpeakerDevice) {
        const bool missed = g_readMissed;
        g_readMissed = false;
        const int64_t now = NowNs();
        const int64_t last = g_lastWriteNs;
        g_lastWriteNs = now;
        if (g_watchWrites.load()) {
            const int64_t gap = now - last;
            if (last != 0 && gap > 2 * kPeriodNs) {
                g_writeGaps.fetch_add(1u);
                g_gapPieces.fetch_add(static_cast<uint32_t>(gap / 10000000 + 1));
                if (gap > g_longestGapNs.load()) {
                    g_longestGapNs.store(gap);
                }
            }
            int peak = 0;
            const auto *pcm = static_cast<const uint8_t *>(data);
            for (uint32_t at = 0; at + 2u <= bytes; at += 2u) {
                int16_t v = 0;
                std::memcpy(&v, pcm + at, 2u);
                peak = std::max(peak, std::abs(static_cast<int>(v)));
            }
            g_written.fetch_add(1u);
            if (peak < 1000) {
                g_silentWritten.fetch_add(1u);
                if (missed) {
                    g_silentNotReady.fetch_add(1u);
                }
            }
        }
    }
    if (g_engineHandOver != nullptr) {
        g_engineHandOver(id, rateIdx, data, bytes);
    }
}

// The periods whose mix found no decoded frame of site 1 (the decode task ran after the period
// that should have played its frame): the periods run less the frames they took, which are the
// frames queued less those still waiting. Read while both tasks run, it may be one or two off.
int64_t PeriodsWithoutADecodedFrame()
{
    const int64_t periods = AudAoGetProcTimes();
    uint32_t err = 0;
    const int64_t waiting = AcmQueGetNodeNum(AudGetSysQueMgr(), Q_DEC_OUT01_AO_MATRIX_F, &err);
    return periods - (static_cast<int64_t>(g_decoded.load()) - waiting);
}

int DecodeHandler(TagMsgBlock *msg)
{
    if (msg == nullptr || msg->msgId != 2853u) {
        return 0;
    }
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
    } else {
        g_decoded.fetch_add(1u);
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
    std::thread dec([] {
        audtest::RunAsEngineTask("AUDDEC");
        (void)OsMsgTaskRoutineByName("AUDDEC");
    });
    ASSERT_EQ(OsMsgRegTask("AUDAO", 4096, AudAOMsgHandler), 0u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
    AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].store(0u);
    std::thread task([] {
        audtest::RunAsEngineTask("AUDAO");
        (void)AudAOTaskEntry(nullptr);
    });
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
    // The library holds the engine's table as registered. Its read and hand-over slots are
    // watched before the device thread starts with the plug-in below (nothing calls them before).
    auto callbacks = reinterpret_cast<AoAdaptCallbackTable *(*)(void)>(dlsym(lib, "AudAoCallback"));
    ASSERT_NE(callbacks, nullptr);
    ASSERT_NE(callbacks()->getDataFunc, nullptr);
    g_engineRead = callbacks()->getDataFunc;
    g_engineHandOver = callbacks()->capDataFunc;
    callbacks()->getDataFunc = WatchedRead;
    callbacks()->capDataFunc = WatchedHandOver;
    AudMonitEventInfo plug = audtest::SoftSpeakerEvent("spk");
    ASSERT_EQ(cmd(45u, &plug), 0xF100u);
    // Its EQ curve slot reaches the output voice enhancement, which takes a curve while the
    // periods run and refuses one out of range.
    auto refused = [] {
        for (const audtest::LogLine &l : audtest::LogLines()) {
            if (l.text.find("Control VE_CMD_SET_DIRECT_EQ_CURVE Failed!") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // Checked without leaving early: the tasks started above end below on every path.
    if (callbacks()->setDirectEqCurveFunc == nullptr) {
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
    int64_t emptyPeriods = 0;
    std::string bytes;
    for (int attempt = 0; attempt < 3 && bytes.size() != want; ++attempt) {
        if (attempt > 0) {
            printf("the recorder ended after %zu of %zu bytes; recording again\n", bytes.size(), want);
        }
        const uint32_t before = AudAoGetProcTimes();
        g_written = 0u;
        g_silentWritten = 0u;
        g_silentNotReady = 0u;
        g_writeGaps = 0u;
        g_gapPieces = 0u;
        g_longestGapNs = 0;
        const int64_t emptyBefore = PeriodsWithoutADecodedFrame();
        g_watchWrites = true;
        ASSERT_EQ(vyra::test::PulseServer::Run("timeout 60 parec --raw --format=s16le --rate=48000 --channels=2 "
                                               "--device=spk.monitor | head -c " +
                                               std::to_string(want) + " > " + rec),
                  0);
        g_watchWrites = false;
        emptyPeriods = PeriodsWithoutADecodedFrame() - emptyBefore;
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
    // No dropout: no 10 ms piece of the last 4 s is silent, but where the device wrote silence
    // or its thread stalled. A run of silent frames leaves at most as many silent pieces (a
    // piece is longer than a frame).
    size_t silent = 0;
    for (size_t at = 0; at + 480u <= tail.size(); at += 480u) {
        double peak = 0;
        for (size_t i = 0; i < 480u; ++i) {
            peak = std::max(peak, std::abs(tail[at + i]));
        }
        silent += peak < 1000.0 ? 1u : 0u;
    }
    printf("%zu silent 10 ms pieces; the device wrote %u frames, %u of them silent (%u not ready when read), and "
           "stalled %u times (longest %.1f ms, which may leave %u); %lld periods without a decoded frame\n",
           silent, g_written.load(), g_silentWritten.load(), g_silentNotReady.load(), g_writeGaps.load(),
           double(g_longestGapNs.load()) / 1e6, g_gapPieces.load(), static_cast<long long>(emptyPeriods));
    EXPECT_GT(g_written.load(), 500u) << "the device's writes were not seen";
    EXPECT_LE(silent, size_t(g_silentWritten.load() + g_gapPieces.load()))
        << "silence between the device's writes and the sink";
    // The engine mixes silence only where it had nothing: the device's read found no frame ready,
    // or the period found no decoded frame (the two readings of the latter may each be two off).
    EXPECT_LE(int64_t(g_silentWritten.load()) - int64_t(g_silentNotReady.load()), emptyPeriods + 4)
        << "the engine mixed silence out of decoded tone";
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
