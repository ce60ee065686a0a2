// The road "the room device's audio plays on the PC" through the real output HAL on a private
// sound server: espeak-ng speech sent by GStreamer as RTP over loopback UDP is written into the
// engine's receive stream (IAEStreamWrite), goes through the switch and the control task's
// forward to the real decode task AUDDEC, whose codec stream plays it locally on the main pair of
// the real output task AUDAO; the real output HAL, opened by name, pulls its soft speaker's ports
// and plays them into a 48 kHz null sink, whose monitor parec records. The recording is measured
// against the signal GStreamer encoded: the delay of every speech segment within one period of
// the others, the median aligned segment SNR at the codec's figure, no period of speech silent.
// The sink's clock drives the periods; the packets come in their 20 ms rhythm on the same clock.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ao_pulse_support.h"
#include "acm_queue.h"
#include "auds_ao_internal.h"
#include "ao_road_support.h"
#include "aud_engine_msg.h"
#include "audm_ctrl.h"
#include "audm_dynlib.h"
#include "audm_xml_cfg.h"
#include "auds_aotask.h"
#include "auds_codec_stream.h"
#include "auds_ctrltask.h"
#include "auds_dec_internal.h"
#include "auds_dectask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_stream_impl.h"
#include "jbx_jb_internal.h"
#include "vyra_os_msg.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_files.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

using namespace audroad;

constexpr uint32_t kSite = 3u;
constexpr int kWaitMs = 60000;

// The decoder's side of the road, recorded on the decode task as it delivers the site's periods:
// what it delivered (the first channel), the longest time between two deliveries, and the
// adaptive buffer's own moves while the speech is sent (frames made up, compress cuts). Set
// beside the sink's recording, it tells a delay the buffer moved from one the output, the sound
// server or the recorder moved.
struct DecoderTap {
    std::mutex mu;
    bool sending = false;
    std::vector<int16_t> pcm;
    std::chrono::steady_clock::time_point last{};
    std::chrono::microseconds longestGap{0};
    bool haveCounts = false;
    uint32_t concealed = 0, cuts = 0, cutSamples = 0;
    // Frames made up (10 ms reads the buffer had nothing for) once madeUpFrom packets were sent.
    size_t madeUpFrom = SIZE_MAX;
    uint32_t concealedLater = 0;
    uint32_t plc = 0, tsmCount = 0, tsmSamples = 0;
    // Frames of the site waiting before the output as each period is delivered, with the packets
    // sent by then.
    std::atomic<size_t> packetsSent{0};
    std::vector<std::pair<size_t, uint32_t>> waiting;
    // The buffer's own reading as each period is delivered, with the packets sent by then: the
    // delay it holds (net delay plus depth, ms) against the delay it aims at.
    struct Aim {
        size_t sent;
        int32_t cur, aim, net, depth;
        uint32_t owed, cutSamples;
    };
    std::vector<Aim> aims;
};
DecoderTap &Tap()
{
    static DecoderTap t;
    return t;
}
void TapPeriod(uint32_t site, uint32_t, const int16_t *pcm, uint32_t samples)
{
    if (site != kSite) {
        return;
    }
    DecoderTap &t = Tap();
    std::lock_guard<std::mutex> lock(t.mu);
    const auto now = std::chrono::steady_clock::now();
    if (!t.pcm.empty()) {
        t.longestGap = std::max(t.longestGap, std::chrono::duration_cast<std::chrono::microseconds>(now - t.last));
    }
    t.last = now;
    t.pcm.insert(t.pcm.end(), pcm, pcm + samples);
    uint32_t err = 0u;
    t.waiting.emplace_back(t.packetsSent.load(),
                           AcmQueGetNodeNum(AudGetSysQueMgr(), Q_DEC_OUT01_AO_MATRIX_F + site, &err));
    // The delivery runs on the decode task, which alone writes the site's buffer.
    const JbxJb *jb = auddec::g_sites[site].ajbHandle;
    if (jb == nullptr) {
        return;
    }
    if (t.sending && jb->delay != nullptr) {
        const JbxDelayObj &d = *jb->delay;
        const int32_t aim = d.target != JBX_JB_EST_UNSET ? d.target : d.estDelay;
        t.aims.push_back({t.packetsSent.load(), d.lastNetDelay + d.bufDelay, aim, d.lastNetDelay, d.bufDelay,
                          jb->stallOwed, jb->pcm->ch[0].tsmSamples});
    }
    const JbxPcmChannel &ch = jb->pcm->ch[0];
    if (t.haveCounts && t.sending) {
        t.concealed += ch.plcCount - t.plc;
        if (t.packetsSent.load() > t.madeUpFrom) {
            t.concealedLater += ch.plcCount - t.plc;
        }
        t.cuts += ch.tsmCount - t.tsmCount;
        t.cutSamples += ch.tsmSamples - t.tsmSamples;
    }
    t.haveCounts = true;
    t.plc = ch.plcCount;
    t.tsmCount = ch.tsmCount;
    t.tsmSamples = ch.tsmSamples;
}
void StartTap()
{
    {
        DecoderTap &t = Tap();
        std::lock_guard<std::mutex> lock(t.mu);
        t.sending = true;
        t.pcm.clear();
        t.longestGap = std::chrono::microseconds(0);
        t.haveCounts = false;
        t.concealed = t.cuts = t.cutSamples = 0;
        t.concealedLater = 0;
        t.packetsSent.store(0u);
        t.waiting.clear();
        t.aims.clear();
    }
    AudDecSetOutTap(TapPeriod);
}

// The sink's side of the road, seen through two slots of the output library's engine table, both
// called on the soft speaker's device thread: the engine's read of each frame (a frame the output
// task had not queued yet plays silent, and the one it queues later waits a period longer) and the
// hand-over of each frame written to the sound server. Set beside the decoder's tap and the
// sink's recording, it tells a delay the engine's output moved from one the sound server moved.
constexpr uint32_t kSoftSpeakerEquip = 40u;     // AUD_OUTPUT_E_SOFT_SPK_L
constexpr uint32_t kSoftSpeakerWritten = 162u;  // the hand-over's id of the soft speaker device
struct DeviceTap {
    std::mutex mu;
    bool on = false;
    std::vector<int16_t> written;  // the left channel of every frame written
    uint32_t reads = 0, missed = 0, deepest = 0;
    std::vector<std::pair<size_t, uint32_t>> depths;  // (packets sent, frames waiting) where it changed
    std::chrono::steady_clock::time_point last{};
    std::chrono::microseconds longestGap{0};
};
DeviceTap &Dev()
{
    static DeviceTap t;
    return t;
}
int32_t (*g_engineRead)(uint32_t, AoGetDataRequest *, uint32_t) = nullptr;
void (*g_engineHandOver)(uint32_t, uint32_t, const void *, uint32_t) = nullptr;
int32_t TapRead(uint32_t equipment, AoGetDataRequest *request, uint32_t queueDepth)
{
    uint32_t waiting = 0u;
    if (equipment == kSoftSpeakerEquip) {
        uint32_t err = 0u;
        waiting = AcmQueGetNodeNum(AudGetSysQueMgr(), audao::OutQueueOf(equipment), &err);
    }
    const int32_t ret = g_engineRead(equipment, request, queueDepth);
    if (equipment == kSoftSpeakerEquip) {
        DeviceTap &t = Dev();
        std::lock_guard<std::mutex> lock(t.mu);
        if (t.on) {
            ++t.reads;
            t.missed += static_cast<uint32_t>(ret) != AUDAO_HAL_OK ? 1u : 0u;
            t.deepest = std::max(t.deepest, waiting);
            t.depths.emplace_back(Tap().packetsSent.load(), waiting);
        }
    }
    return ret;
}
void TapHandOver(uint32_t id, uint32_t rateIdx, const void *data, uint32_t bytes)
{
    if (id == kSoftSpeakerWritten) {
        DeviceTap &t = Dev();
        std::lock_guard<std::mutex> lock(t.mu);
        if (t.on) {
            const auto now = std::chrono::steady_clock::now();
            if (!t.written.empty()) {
                t.longestGap =
                    std::max(t.longestGap, std::chrono::duration_cast<std::chrono::microseconds>(now - t.last));
            }
            t.last = now;
            const auto *pcm = static_cast<const uint8_t *>(data);
            for (uint32_t at = 0; at + 4u <= bytes; at += 4u) {
                int16_t v = 0;
                std::memcpy(&v, pcm + at, sizeof(v));
                t.written.push_back(v);
            }
        }
    }
    if (g_engineHandOver != nullptr) {
        g_engineHandOver(id, rateIdx, data, bytes);
    }
}
void StartDeviceTap()
{
    DeviceTap &t = Dev();
    std::lock_guard<std::mutex> lock(t.mu);
    t.on = true;
    t.written.clear();
    t.reads = t.missed = t.deepest = 0u;
    t.depths.clear();
    t.longestGap = std::chrono::microseconds(0);
}

// The two sides' delay steps and the buffer's moves, printed: what a failure is read by.
void PrintRoadSides(const RoadCase &c, const std::vector<int16_t> &x, const std::vector<int16_t> &y)
{
    AudDecSetOutTap(nullptr);
    DecoderTap &t = Tap();
    std::lock_guard<std::mutex> lock(t.mu);
    std::printf("%s: decoder output delay steps (s:lag) %s\n", c.name, LagSteps(LagTrack(x, t.pcm)).c_str());
    std::printf("%s: sink delay steps (s:lag) %s\n", c.name, LagSteps(LagTrack(x, y)).c_str());
    {
        DeviceTap &d = Dev();
        std::lock_guard<std::mutex> devLock(d.mu);
        d.on = false;
        std::printf("%s: written to the sound server: delay steps (s:lag) %s\n", c.name,
                    LagSteps(LagTrack(x, d.written)).c_str());
        // The most frames waiting before the device's read in each second of the speech.
        std::string depths;
        std::vector<uint32_t> most;
        for (const auto &p : d.depths) {
            const size_t second = p.first / 50u;
            most.resize(std::max(most.size(), second + 1u), 0u);
            most[second] = std::max(most[second], p.second);
        }
        for (uint32_t m : most) {
            depths += (depths.empty() ? "" : " ") + std::to_string(m);
        }
        std::printf("%s: device reads %u, %u found no frame; most frames waiting before a read, each second: %s; "
                    "writes at most %.1f ms apart\n",
                    c.name, d.reads, d.missed, depths.c_str(), d.longestGap.count() / 1000.0);
    }
    {
        // The buffer's delay against its aim, every half second of the speech (ms).
        std::string aims;
        size_t next = 0;
        for (const DecoderTap::Aim &a : t.aims) {
            if (a.sent < next) {
                continue;
            }
            char one[64];
            std::snprintf(one, sizeof(one), "%s%.2f:%d/%d(net %d depth %d)", aims.empty() ? "" : " ", a.sent * 0.02,
                          a.cur, a.aim, a.net, a.depth);
            aims += one;
            next = a.sent + 25u;
        }
        std::printf("%s: adaptive buffer delay/aim ms (s:cur/aim) %s\n", c.name, aims.c_str());
        // What a stall left to shed, where it changed, with the samples cut so far.
        std::string owed;
        uint32_t last = 0;
        for (const DecoderTap::Aim &a : t.aims) {
            if (a.owed != last) {
                char one[48];
                std::snprintf(one, sizeof(one), "%s%.2f:%u(%u)", owed.empty() ? "" : " ", a.sent * 0.02, a.owed,
                              a.cutSamples);
                owed += one;
                last = a.owed;
            }
        }
        std::printf("%s: stall depth to shed (s:samples, samples cut so far) %s\n", c.name, owed.c_str());
    }
    AudDecSiteView v = {};
    (void)AudDecCopySiteView(kSite, &v);
    std::printf("%s: adaptive buffer while sending: %u frames made up, %u compress cuts (%u samples); %u ticks "
                "whose period played without them; deliveries at most %.1f ms apart\n",
                c.name, t.concealed, t.cuts, t.cutSamples, v.counters.lateTicksKept, t.longestGap.count() / 1000.0);
}

class AoPulseRoad : public ::testing::TestWithParam<RoadCase> {
protected:
    static void SetUpTestSuite() { LoadRoadCodecs(CODEC_LIB_DIR); }
    static void TearDownTestSuite() { UnloadRoadCodecs(); }
    void SetUp() override
    {
        pulse_.reset(new vyra::test::PulseServer(
            {"load-module module-null-sink sink_name=spk rate=48000 channels=2", "set-default-sink spk"}));
        ASSERT_TRUE(pulse_->ready());
        ASSERT_EQ(mkdir((dir_.path() + "/audio").c_str(), 0755), 0);
        std::ofstream(dir_.path() + "/audio/vyra_audio_hal_ao.xml") << audtest::kSoftSpeakerHalConfig;
        std::ofstream(dir_.path() + "/audio/vyraui_audiocfg.xml") << "<audiocfg></audiocfg>";
        ASSERT_EQ(AudmReadXml((dir_.path() + "/").c_str()), 0);
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudAoResetForTest();
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        lib_ = dlopen(AUDIO_HALAO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        cmd_ = reinterpret_cast<uint32_t (*)(uint32_t, void *)>(dlsym(lib_, "AoAdaptCmdControl"));
        ASSERT_NE(cmd_, nullptr);
        void *pair[2] = {nullptr, lib_};
        ASSERT_EQ(AudSetHalLibHandle(pair), 0);
        ASSERT_EQ(ctrl_.RegResult(), 0u);
        for (audtest::RecordingTask *t : {&mctrl_, &swh_, &am_, &monit_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        // The stream paths' table: the decode and output tasks install their own entries.
        IAEStreamSetPeers(nullptr);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDDEC].store(0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].store(0u);
        ASSERT_EQ(OsMsgRegTask("AUDDEC", 4096, AudDecMsgHandler), 0u);
        dec_ = std::thread([] {
            audtest::RunAsEngineTask("AUDDEC");
            (void)AudDecTaskEntry(nullptr);
        });
        ASSERT_EQ(OsMsgRegTask("AUDAO", 4096, AudAOMsgHandler), 0u);
        ao_ = std::thread([] {
            audtest::RunAsEngineTask("AUDAO");
            (void)AudAOTaskEntry(nullptr);
        });
        ASSERT_TRUE(vyra::test::WaitFor(
            [] {
                return AudsGetTaskInfo()->isInit[TASKIDX_AUDDEC].load() != 0u &&
                       AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].load() != 0u;
            },
            kWaitMs));
        // The control task's start-up messages to the output task: the processor resources, the
        // working format and the terminal type (which starts the HAL and opens the receive gain).
        static uint32_t cpu[6] = {0u, 0u, 0u, 1u, 1u, 1u};
        ToAo(2864u, reinterpret_cast<intptr_t>(cpu), sizeof(cpu), true);
        ToAo(1011u, 5, 0, false);
        ToAo(1004u, 10, 0, false);
        if (!vyra::test::WaitFor([] { return AudAoGetRcvGain() == 8192; }, kWaitMs)) {
            for (const audtest::LogLine &l : audtest::LogLines()) {
                ADD_FAILURE() << l.text;
            }
            FAIL() << "no start-up";
        }
        // The device thread's reads and writes are watched from its start with the plug-in below.
        auto callbacks = reinterpret_cast<AoAdaptCallbackTable *(*)(void)>(dlsym(lib_, "AudAoCallback"));
        ASSERT_NE(callbacks, nullptr);
        ASSERT_NE(callbacks()->getDataFunc, nullptr);
        g_engineRead = callbacks()->getDataFunc;
        g_engineHandOver = callbacks()->capDataFunc;
        callbacks()->getDataFunc = TapRead;
        callbacks()->capDataFunc = TapHandOver;
        AudMonitEventInfo plug = audtest::SoftSpeakerEvent("spk");
        ASSERT_EQ(cmd_(45u, &plug), 0xF100u);
    }
    void TearDown() override
    {
        if (holdOff_.joinable()) {
            holdOff_.join();
        }
        if (recorder_.joinable()) {
            recorder_.join();
        }
        EndRoadSite(kSite, dec_.joinable());
        if (cmd_ != nullptr) {
            (void)cmd_(1u, nullptr);
        }
        if (ao_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDAO");
            ao_.join();
        }
        if (dec_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDDEC");
            dec_.join();
        }
        void *none[2] = {nullptr, nullptr};
        (void)AudSetHalLibHandle(none);
        if (lib_ != nullptr) {
            dlclose(lib_);
        }
        AudAoResetForTest();
        IAEStreamSetPeers(nullptr);
        (void)AudsUnInitSysQue();
        pulse_.reset();
    }
    static void ToAo(uint16_t id, intptr_t p1, int32_t p2, bool data)
    {
        AudSerMsg m = {};
        m.uwMsgID = id;
        m.sdwParam1 = p1;
        m.sdwParam2 = p2;
        ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, data ? 1u : 0u), 0u);
    }

    std::unique_ptr<vyra::test::PulseServer> pulse_;
    vyra::test::TempDir dir_;
    void *lib_ = nullptr;
    uint32_t (*cmd_)(uint32_t, void *) = nullptr;
    vyra::test::BusTask ctrl_{"AUDCTRL", 4096, ForwardToDecoder};
    audtest::RecordingTask mctrl_{"AUDMCTRL", 4096};
    audtest::RecordingTask swh_{"AUDSWH", 4096};
    audtest::RecordingTask am_{"AUDAM", 4096};
    audtest::RecordingTask monit_{"AUDMONIT", 4096};
    void SendAndRecord(const RoadCase &c, size_t holdOffAt, uint32_t holdOffPeriods, std::vector<int16_t> *x,
                       std::vector<int16_t> *y);

    std::thread dec_;
    std::thread ao_;
    std::thread recorder_;
    std::thread holdOff_;
};

// Sends c's speech through the road and records the sink: *x the signal the encoder got, *y the
// left channel of the recording (the utterance and two and a half seconds more). With
// holdOffPeriods, the decode task is held off (its lock taken) from the packet holdOffAt on until
// the output has played that many periods without it, as a busy machine's other real-time work
// holds it off.
void AoPulseRoad::SendAndRecord(const RoadCase &c, size_t holdOffAt, uint32_t holdOffPeriods, std::vector<int16_t> *x,
                                std::vector<int16_t> *y)
{
    std::vector<std::vector<uint8_t>> packets;
    MakeRoadSpeech(c, &packets, x);
    if (HasFatalFailure()) {
        return;
    }
    IAEStream *s = nullptr;
    PlayRoadSite(c, kSite, &s);
    if (HasFatalFailure()) {
        return;
    }
    // The sink runs the periods before anything is sent.
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudAoGetProcTimes() >= 125u; }, kWaitMs));
    if (holdOffPeriods != 0u) {
        // The site's one drop of a start-up backlog (at its 300th period) comes before the
        // speech, or it would take the hold-off's step back by itself.
        ASSERT_TRUE(vyra::test::WaitFor(
            [] {
                std::lock_guard<std::recursive_mutex> lock(auddec::Lock());
                return auddec::g_sites[kSite].outTickCount > 300u;
            },
            kWaitMs));
    }
    StartTap();
    StartDeviceTap();
    {
        std::lock_guard<std::mutex> lock(Tap().mu);
        Tap().madeUpFrom = holdOffPeriods != 0u ? holdOffAt : SIZE_MAX;
    }

    const size_t want = (packets.size() * 960u + 48000u * 5u / 2u) * 4u;
    const std::string rec = dir_.path() + "/spk.raw";
    recorder_ = std::thread([rec, want] {
        (void)vyra::test::PulseServer::Run("timeout 120 parec --raw --format=s16le --rate=48000 --channels=2 "
                                           "--device=spk.monitor | head -c " +
                                           std::to_string(want) + " > " + rec);
    });
    ASSERT_TRUE(vyra::test::WaitFor(
        [&rec] {
            struct stat st = {};
            return stat(rec.c_str(), &st) == 0 && st.st_size > 0;
        },
        kWaitMs))
        << "the recorder never started";
    // Each packet at its 20 ms place on the clock the sink plays by, as a network delivers them:
    // the adaptive buffer stamps arrivals on that clock, while the sound server asks for periods
    // in bursts of its own.
    // A busy machine wakes this sender late now and then, as a network delivers late: the buffer
    // grows its delay for it. How late is printed, to tell the sender's share from the play-out's.
    const auto start = std::chrono::steady_clock::now();
    size_t late = 0;
    long latestUs = 0;
    for (size_t k = 0; k < packets.size(); ++k) {
        const auto due = start + std::chrono::milliseconds(20 * k);
        std::this_thread::sleep_until(due);
        const long us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - due).count();
        late += us > 5000 ? 1u : 0u;
        latestUs = std::max(latestUs, us);
        ASSERT_EQ(IAEStreamWrite(s, packets[k].data(), static_cast<uint32_t>(packets[k].size())), 0);
        Tap().packetsSent.store(k + 1u);
        if (holdOffPeriods != 0u && k == holdOffAt) {
            holdOff_ = std::thread([holdOffPeriods] {
                std::lock_guard<std::recursive_mutex> hold(auddec::Lock());
                const uint32_t from = AudAoGetProcTimes();
                EXPECT_TRUE(vyra::test::WaitFor(
                    [from, holdOffPeriods] { return AudAoGetProcTimes() >= from + holdOffPeriods; }, kWaitMs));
            });
        }
    }
    {
        std::lock_guard<std::mutex> lock(Tap().mu);
        Tap().sending = false;
    }
    std::printf("%s: %zu of %zu packets sent more than 5 ms late, the latest by %.1f ms\n", c.name, late,
                packets.size(), latestUs / 1000.0);
    if (holdOff_.joinable()) {
        holdOff_.join();
    }
    recorder_.join();
    AudDecSiteView v = {};
    ASSERT_EQ(AudDecCopySiteView(kSite, &v), 0u);
    EXPECT_EQ(v.counters.received, packets.size());
    const std::string bytes = vyra::test::ReadFile(rec);
    ASSERT_EQ(bytes.size(), want);
    y->resize(bytes.size() / 4u);
    for (size_t i = 0; i < y->size(); ++i) {
        std::memcpy(&(*y)[i], &bytes[i * 4u], sizeof(int16_t));  // the left channel
    }
    PrintRoadSides(c, *x, *y);
}

TEST_P(AoPulseRoad, SpeechOverRtpPlaysIntoTheSink)
{
    const RoadCase &c = GetParam();
    std::vector<int16_t> x, y;
    SendAndRecord(c, 0u, 0u, &x, &y);
    if (HasFatalFailure()) {
        return;
    }
    // The recorder's own start-up lies in the delay: the first search looks up to 3 s behind.
    // Start-up: on the real clock the adaptive buffer, which starts at 100 ms, shortens its
    // delay once by one to two periods in the first pause (seen near 1.6 s of this utterance);
    // the delay must hold from 2 s on.
    MeasureRoad(c, x, y, 18000, 2u * 48000u, true);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AoPulseRoad, ::testing::ValuesIn(RoadCases()),
                         [](const ::testing::TestParamInfo<RoadCase> &i) { return std::string(i.param.name); });

// The decode task held off for four periods while the speech plays (near 2.1 s of it): the
// output plays those periods without it and the sound comes out later by them, and the road takes
// that delay back whole within the next two seconds (the adaptive buffer sheds what it was left
// holding, wherever it stood against its aim, and the period after the hold-off plays its own
// tick), instead of the late periods' audio queueing before the output for the rest of the call.
// Opus, the codec of the adaptive buffer's 20 ms frames at the device's rate.
using AoPulseRoadHeldOff = AoPulseRoad;

TEST_P(AoPulseRoadHeldOff, TheDelayAStallOfTheDecodeTaskAddedIsTakenBack)
{
    const RoadCase &c = GetParam();
    std::vector<int16_t> x, y;
    constexpr uint32_t kPeriods = 4u;
    SendAndRecord(c, 105u, kPeriods, &x, &y);
    if (HasFatalFailure()) {
        return;
    }
    // Searched up to 100 ms either side of the utterance's own delay: on a busy machine the
    // buffer's start-up shortening (a delay some 40 ms longer) may still run up to the hold-off,
    // and the stall's step comes on top of it.
    constexpr long kHeldOffSpan = 600;
    const std::vector<LagPoint> track = LagTrack(x, y, kHeldOffSpan);
    size_t before = 0, during = 0, after = 0;
    // Before: past the buffer's start-up shortening (near 1.6 s), before the sink plays what was
    // sent as the hold-off began.
    const long was = MedianLag(track, 1.65, 2.0, &before);
    long peak = 0;
    for (const LagPoint &p : track) {
        if (p.at >= 2.0 && p.at < 3.0) {
            peak = std::max(peak, p.lag);
            ++during;
        }
    }
    const long now = MedianLag(track, 4.0, 99.0, &after);
    // The site's frames waiting before the output as a period is delivered: before the hold-off
    // (from 1.2 s on) and in the utterance's last second.
    uint32_t waitedBefore = 0, waitedAfter = 0;
    {
        std::lock_guard<std::mutex> lock(Tap().mu);
        for (const auto &w : Tap().waiting) {
            if (w.first >= 60u && w.first <= 105u) {
                waitedBefore = std::max(waitedBefore, w.second);
            } else if (w.first >= 200u) {
                waitedAfter = std::max(waitedAfter, w.second);
            }
        }
    }
    std::printf("%s: delay %ld samples before the hold-off, at most %ld in the second after it, %ld from 4 s on; "
                "at most %u frames waiting before the output before it, %u in the last second\n",
                c.name, was, peak, now, waitedBefore, waitedAfter);
    ASSERT_GE(before, 3u);
    ASSERT_GE(during, 3u);
    ASSERT_GE(after, 3u);
    // The hold-off reached the sound: the periods played without the decode came out as a step.
    ASSERT_GE(peak, was + 2 * static_cast<long>(kFrame)) << "no step of the delay at the hold-off";
    // The late periods' audio does not wait before the output for good: the site's 10 ms reads,
    // cut into 8 ms frames, leave at most two frames waiting as a period is delivered...
    constexpr uint32_t kSteadyWaiting = 2u;
    ASSERT_LE(waitedBefore, kSteadyWaiting);
    EXPECT_LE(waitedAfter, kSteadyWaiting) << "frames kept queued before the output after the hold-off";
    // ...and the step comes down again, as far as the adaptive buffer's own rule shortens it (the
    // buffer keeps up to 20 ms above what it aims at, and the packets the held-off task took late
    // raise its aim).
    EXPECT_LE(now, peak - static_cast<long>(kFrame))
        << "the step of " << peak - was << " samples was kept (sink delay steps " << LagSteps(track) << ")";
    // What a listener hears: the stall leaves no delay behind. From 4 s on the sound comes within
    // a period of the delay it had before the hold-off, whatever the buffer held against its aim
    // then; only frames the buffer made up after it (a late network's, its own rule's) may add.
    uint32_t madeUpLater = 0;
    {
        std::lock_guard<std::mutex> lock(Tap().mu);
        madeUpLater = Tap().concealedLater;
    }
    // Where a kept step was taken, for the failure to tell: the sound server's part (the sink's
    // delay behind what the device thread wrote) and the device reads that found no frame.
    long serverBefore = 0, serverAfter = 0;
    uint32_t missedReads = 0;
    {
        std::lock_guard<std::mutex> lock(Dev().mu);
        const std::vector<LagPoint> written = LagTrack(x, Dev().written, kHeldOffSpan);
        size_t n = 0;
        serverBefore = was - MedianLag(written, 1.65, 2.0, &n);
        serverAfter = now - MedianLag(written, 4.0, 99.0, &n);
        missedReads = Dev().missed;
    }
    const long allowed = was + static_cast<long>(kFrame) + static_cast<long>(madeUpLater) * 480;
    EXPECT_LE(now, allowed) << now - was << " samples of the stall's step stayed in the delay (" << madeUpLater
                            << " frames made up after it; the sound server's part " << serverBefore << " -> "
                            << serverAfter << " samples, " << missedReads
                            << " device reads found no frame; sink delay steps " << LagSteps(track) << ")";
}

INSTANTIATE_TEST_SUITE_P(Codecs, AoPulseRoadHeldOff, ::testing::Values(RoadCases()[2]),
                         [](const ::testing::TestParamInfo<RoadCase> &i) { return std::string(i.param.name); });

}  // namespace
