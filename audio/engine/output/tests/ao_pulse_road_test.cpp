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
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ao_pulse_support.h"
#include "ao_road_support.h"
#include "aud_engine_msg.h"
#include "audm_ctrl.h"
#include "audm_dynlib.h"
#include "audm_xml_cfg.h"
#include "auds_aotask.h"
#include "auds_codec_stream.h"
#include "auds_ctrltask.h"
#include "auds_dectask.h"
#include "auds_queue.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_stream_impl.h"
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
        AudMonitEventInfo plug = audtest::SoftSpeakerEvent("spk");
        ASSERT_EQ(cmd_(45u, &plug), 0xF100u);
    }
    void TearDown() override
    {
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
    std::thread dec_;
    std::thread ao_;
    std::thread recorder_;
};

TEST_P(AoPulseRoad, SpeechOverRtpPlaysIntoTheSink)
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
    // The sink runs the periods before anything is sent.
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudAoGetProcTimes() >= 125u; }, kWaitMs));

    // The recording: the utterance and two and a half seconds more of the sink's clock.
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
    }
    std::printf("%s: %zu of %zu packets sent more than 5 ms late, the latest by %.1f ms\n", c.name, late,
                packets.size(), latestUs / 1000.0);
    recorder_.join();
    AudDecSiteView v = {};
    ASSERT_EQ(AudDecCopySiteView(kSite, &v), 0u);
    EXPECT_EQ(v.counters.received, packets.size());
    const std::string bytes = vyra::test::ReadFile(rec);
    ASSERT_EQ(bytes.size(), want);
    std::vector<int16_t> y(bytes.size() / 4u);
    for (size_t i = 0; i < y.size(); ++i) {
        std::memcpy(&y[i], &bytes[i * 4u], sizeof(int16_t));  // the left channel
    }
    // The recorder's own start-up lies in the delay: the first search looks up to 3 s behind.
    // Start-up: on the real clock the adaptive buffer, which starts at 100 ms, shortens its
    // delay once by one to two periods in the first pause (seen near 1.6 s of this utterance);
    // the delay must hold from 2 s on.
    MeasureRoad(c, x, y, 18000, 2u * 48000u, true);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AoPulseRoad, ::testing::ValuesIn(RoadCases()),
                         [](const ::testing::TestParamInfo<RoadCase> &i) { return std::string(i.param.name); });

}  // namespace
