// The road "the room device's audio plays on the PC", end to end in one process: espeak-ng speech
// sent by GStreamer as RTP over loopback UDP, written into the engine's receive stream
// (IAEStreamWrite), through the switch and the control task's forward to the real decode task
// AUDDEC, its codec stream into the real output task AUDAO (driven by a test output HAL's 8 ms
// ticks), and read back by the device read of the main output. The recording is aligned with
// the signal GStreamer encoded (taken from the same pipeline, brought to 48 kHz there): the delay
// of every speech segment stays within one period of the others, the segment SNR reaches the
// codec's figure and no period of speech comes out silent.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aud_clock.h"
#include "acm_queue.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audio_swh.h"
#include "audm_dynlib.h"
#include "auds_aotask.h"
#include "ao_road_support.h"
#include "ao_test_hal.h"
#include "auds_ao_internal.h"
#include "auds_codec_stream.h"
#include "auds_ctrltask.h"
#include "auds_dectask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_api.h"
#include "iae_stream_impl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_paths.h"

namespace {

using namespace audroad;

constexpr uint32_t kOk = 0xF100u;
constexpr uint32_t kSite = 3u;

// A decoder slower than the start of the output period on a loaded machine.
void SlowDelivery(uint32_t, uint32_t, const int16_t *, uint32_t)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The engine's clock on the road's virtual time line while it lives: a tick is 8 ms, from the
// real clock's reading when it was made; sleeps are real (they only pace the engine's polls).
class VirtualEngineClock {
public:
    VirtualEngineClock() : baseMs_(AudClockNowMs())
    {
        nowMs_ = baseMs_;
        AudClockSetSeam(&ops_);
    }
    ~VirtualEngineClock() { AudClockSetSeam(nullptr); }
    VirtualEngineClock(const VirtualEngineClock &) = delete;
    VirtualEngineClock &operator=(const VirtualEngineClock &) = delete;
    void SetTick(uint32_t tick) { nowMs_ = baseMs_ + 8u * uint64_t(tick); }

private:
    static uint64_t Now(void *self) { return static_cast<VirtualEngineClock *>(self)->nowMs_.load(); }
    static void Sleep(void *, uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    const uint64_t baseMs_;
    std::atomic<uint64_t> nowMs_{0};
    const AudClockOps ops_{Now, Sleep, this};
};

class AoRoad : public ::testing::TestWithParam<RoadCase> {
protected:
    static void SetUpTestSuite() { LoadRoadCodecs(CODEC_LIB_DIR); }
    static void TearDownTestSuite() { UnloadRoadCodecs(); }
    void SetUp() override
    {
        ASSERT_EQ(AudsInitSysQue(), 0u);
        AudAoResetForTest();
        AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
        ASSERT_EQ(ctrl_.RegResult(), 0u);
        for (audtest::RecordingTask *t : {&mctrl_, &swh_, &am_}) {
            ASSERT_EQ(t->RegResult(), 0u);
            t->Start();
        }
        // The stream paths' table: the decode and output tasks install their own entries.
        IAEStreamSetPeers(nullptr);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDCTRL].store(1u);
        // The decode task, slow on purpose: each delivered frame costs it 1 ms more.
        AudDecSetOutTap(SlowDelivery);
        ASSERT_EQ(OsMsgRegTask("AUDDEC", 4096, AudDecMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDDEC].store(0u);
        dec_ = std::thread([] { (void)AudDecTaskEntry(nullptr); });
        while (AudsGetTaskInfo()->isInit[TASKIDX_AUDDEC].load() == 0u) {
            std::this_thread::yield();
        }
        // The output task over the test output HAL. Its clock is virtual: a period lasts no real
        // time, so the period waits for its tick's decode however long a loaded machine takes.
        audao::SetDecodeWaitUs(60000000u);
        hal_.reset(new audtest::TestOutputHal(AO_TEST_HAL_LIBRARY));
        ASSERT_NE(hal_->lib, nullptr) << dlerror();
        void *pair[2] = {nullptr, hal_->lib};
        ASSERT_EQ(AudSetHalLibHandle(pair), 0);
        ASSERT_EQ(OsMsgRegTask("AUDAO", 2048, AudAOMsgHandler), 0u);
        AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].store(0u);
        ao_ = std::thread([] { (void)AudAOTaskEntry(nullptr); });
        while (AudsGetTaskInfo()->isInit[TASKIDX_AUDAO].load() == 0u) {
            std::this_thread::yield();
        }
        hal_->Play();
    }
    void TearDown() override
    {
        if (hal_) {
            hal_->StopPlay();
        }
        EndRoadSite(kSite, true);
        if (ao_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDAO");
            ao_.join();
        }
        if (dec_.joinable()) {
            (void)OsMsgUnregTask(nullptr, 0, "AUDDEC");
            dec_.join();
        }
        AudDecSetOutTap(nullptr);
        audao::SetDecodeWaitUs(8000u);
        void *none[2] = {nullptr, nullptr};
        (void)AudSetHalLibHandle(none);
        AudAoResetForTest();
        IAEStreamSetPeers(nullptr);
        (void)AudsUnInitSysQue();
    }

    vyra::test::BusTask ctrl_{"AUDCTRL", 4096, ForwardToDecoder};
    audtest::RecordingTask mctrl_{"AUDMCTRL", 4096};
    audtest::RecordingTask swh_{"AUDSWH", 4096};
    audtest::RecordingTask am_{"AUDAM", 4096};
    std::unique_ptr<audtest::TestOutputHal> hal_;
    std::thread dec_;
    std::thread ao_;
};

TEST_P(AoRoad, SpeechOverRtpPlaysOnTheMainOutput)
{
    const RoadCase &c = GetParam();
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int16_t> x;
    MakeRoadSpeech(c, &packets, &x);
    if (HasFatalFailure()) {
        return;
    }
    IAEStream *s = nullptr;
    PlayRoadSite(c, kSite, &s);
    if (HasFatalFailure()) {
        return;
    }
    // The device read of the main output, as the test's output HAL would.
    ASSERT_EQ(AudAoSetOutPortMap(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    ASSERT_EQ(AudAoSetOutPortUsed(AUD_OUTPUT_E_MAINOUT_L, 1u), static_cast<int32_t>(kOk));
    // The terminal type opens the receive gain of the decode sites.
    AudSerMsg terminal = {};
    terminal.uwMsgID = AUD_MSG_TERMINAL_TYPE;
    terminal.sdwParam1 = 3;
    ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &terminal, 0u), 0u);
    hal_->Run(2u); // the site's messages are in before the first packet

    // Packets in their 20 ms rhythm against the 8 ms periods, 100 ms ahead of play-out; after each
    // period the device read of the main output takes its frame.
    std::vector<int16_t> y;
    const uint32_t ticks = static_cast<uint32_t>(packets.size()) * 20u / 8u + 120u;
    size_t sent = 0;
    uint32_t empty = 0;
    std::vector<int16_t> frame(kFrame);
    // The engine's clock, which stamps the packets' arrivals for the jitter buffer, runs on the
    // same virtual time line as the periods: 8 ms a tick, however long a loaded machine takes
    // over one. On the real clock a quiet machine's ticks (about 11 ms each) look like a network
    // whose delay keeps rising, and a loaded machine's like one whose delay jumps.
    VirtualEngineClock clock;
    for (uint32_t tick = 0; tick < ticks; ++tick) {
        clock.SetTick(tick);
        while (sent < packets.size() && sent * 20u <= tick * 8u + 100u) {
            ASSERT_EQ(IAEStreamWrite(s, packets[sent].data(), static_cast<uint32_t>(packets[sent].size())), 0);
            ++sent;
        }
        // The packets reach the decode task through the control task's forward, a thread of its
        // own: the tick waits for them, or a loaded machine would make them late on the virtual
        // time line.
        ASSERT_TRUE(vyra::test::WaitFor(
            [sent] {
                AudDecSiteView v = {};
                return AudDecCopySiteView(kSite, &v) == 0u && v.counters.received >= sent;
            },
            60000));
        hal_->Run(1u);
        // Virtual time runs as fast as the output task, and the decode of each tick is slow (the
        // tap): the output period still takes the frame the same tick decodes.
        AoGetDataRequest req = {frame.data(), kFrame * 2u, 0u, 5u, 0u, 0u};
        if (AudFillOutput(AUD_OUTPUT_E_MAINOUT_L, &req, 1u) != static_cast<int32_t>(kOk)) {
            ++empty;
        }
        y.insert(y.end(), frame.begin(), frame.end());
    }
    AudDecSiteView v = {};
    ASSERT_EQ(AudDecCopySiteView(kSite, &v), 0u);
    EXPECT_EQ(v.counters.received, packets.size());
    EXPECT_EQ(empty, 0u) << "device reads without a frame";

    // On the virtual time line the network has no jitter, and the adaptive buffer takes its delay
    // down to its floor over the utterance's first half (speech no fixed delay matches while it
    // time-scales), then holds it: the road is judged from there, on a delay that must not move.
    MeasureRoad(c, x, y, 6000, x.size() * 3u / 5u);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AoRoad, ::testing::ValuesIn(RoadCases()),
                         [](const ::testing::TestParamInfo<RoadCase> &i) { return std::string(i.param.name); });

// The measure of a road on the real clock (the speech road through the sound server) lets the
// adaptive buffer move its delay and take it back, but fails a play-out that loses or repeats a
// 10 ms piece every second, or one that adds noise at the codec's figure: checked on a faultless
// road (the speech the encoder got, delayed, with the recording's tail), so that the verdict does
// not hang on what a busy machine did to one run, and beside the other tests rather than alone.
class RoadMeasure : public ::testing::TestWithParam<RoadCase> {};

TEST_P(RoadMeasure, PiecesLostOrRepeatedEverySecondOrNoiseFailItAndADelayTakenBackPasses)
{
    const RoadCase &c = GetParam();
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int16_t> x;
    MakeRoadSpeech(c, &packets, &x);
    if (HasFatalFailure()) {
        return;
    }
    const size_t delay = 5500u;
    std::vector<int16_t> clean(delay, 0);
    clean.insert(clean.end(), x.begin(), x.end());
    clean.resize(clean.size() + 48000u * 5u / 2u, 0);
    const size_t from = 2u * 48000u;
    // The road's delay is known here: the first search looks 250 ms behind, not the recorder's 3 s.
    const long look = 1500;
    EXPECT_EQ(MeasureFailures(c, x, clean, look, from, true), 0u) << "the faultless road";

    // The delay grows by a 10 ms stall in the first speech segments and is taken back a pitch
    // period at a time over the next second, as the adaptive buffer does.
    std::vector<int16_t> adapted(clean.begin(), clean.begin() + static_cast<long>(from + 24000u));
    adapted.insert(adapted.end(), 480u, 0);
    for (size_t at = from + 24000u; at < clean.size(); ++at) {
        const size_t since = at - (from + 72000u);
        if (at >= from + 72000u && since < 20u * 2400u && since % 2400u < 24u) {
            continue;
        }
        adapted.push_back(clean[at]);
    }
    EXPECT_EQ(MeasureFailures(c, x, adapted, look, from, true), 0u) << "a delay grown and taken back";

    for (const long piece : {480L, -480L}) {
        EXPECT_GT(MeasureFailures(c, x, EveryPieceDamaged(clean, from, 48000u, piece), look, from, true), 0u)
            << "a 10 ms piece " << (piece > 0 ? "left out" : "played twice") << " every second passed the measure";
    }
    // Noise 5 dB above the codec's figure, following the speech's own level.
    const double k = std::pow(10.0, -(c.minSnrDb - 5.0) / 20.0);
    std::vector<int16_t> noisy = clean;
    uint32_t seed = 12345u;
    for (int16_t &v : noisy) {
        seed = seed * 1664525u + 1013904223u;
        const double n = v * k * ((seed >> 31) != 0u ? 1.0 : -1.0);
        v = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v + n)));
    }
    EXPECT_GT(MeasureFailures(c, x, noisy, look, from, true), 0u) << "noise above the codec's figure passed";
}

INSTANTIATE_TEST_SUITE_P(Codecs, RoadMeasure, ::testing::ValuesIn(RoadCases()),
                         [](const ::testing::TestParamInfo<RoadCase> &i) { return std::string(i.param.name); });

}  // namespace
