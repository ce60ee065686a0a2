// The input library as the audio engine meets it: loaded by name with dlopen, its entry points
// bound by symbol, registered with a recording callback table, started with a configuration file
// and driven with commands; the share device records what a real sound server's sink plays.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "halai_recorder.h"
#include "vyra_audio_halai.h"
#include "vyra_audio_monitor.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tone.h"
#include "vyra_test_wait.h"

using halai_test::Call;
using halai_test::Rec;
using vyra::test::Goertzel;

namespace {

TEST(HalAiLibrary, ExportsExactlyWhatTheEngineBinds)
{
    void *lib = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name :
         {"AIAdaptCMDControl", "AiAdaptRegCallBackFunc", "AiAdaptSetScoSampleFunc", "AudGetHalAIInfoPtr",
          "AudGetHalMICInfoPtr", "AudAiAdaptGetCallBack", "AudAiAdaptSetCallBack", "AudHaiGetDevCapability",
          "AudsGetCheckSlotConfig", "AudsGetMicCtrlAdaptConfig", "AudHalAIIsCodecCpu", "AudHalAIIs3ACpu",
          "AudGetIIS1InProCnt", "AudGetInPcmCapById", "AudGetInPcmCapByPortType", "AudGetInPcmDevInfoById",
          "AudHalAiGetPcmDev", "AudUsbMicPortEventStatus", "SwapsBigSmallEndian", "AudHalAdaptProMicArrayInfo",
          "AudsAiCheckFrameHeader", "AudAICheckSlot", "AudAICorrectSlotData", "AudAICheckBadData",
          "AudAdaptRecordEventTime", "AudAdaptRecBadSlotData", "AudHalAiProPcmData", "AudhaiDbgGetVersion",
          "AudhaiDbgGetHalAIInfo", "AudhaiDbgGetIISInfo", "AudhaiDbgShowSlotData", "AudhaiDbgGetPcmDevInfo",
          "AudhaiDbgGetPcmCallTime"}) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    // The shared HAL code inside is the library's own copy, not part of its interface.
    for (const char *name : {"AudInCap", "AudioOpen", "WinAudioOpen", "VirtualDevRead", "AudHalOpenPcmDev",
                             "AudioStrToInt", "AudsGetPortTypeEnum", "AudioMicCtrl", "AUDIO_MicCtrl",
                             "AiSetReadSeam", "AudioInitAiDevicesConfig"}) {
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    }
    dlclose(lib);
}

// Two devices on the pacing virtual back end (the first opens at start-up and drives the
// engine), and the share device on the sound server, opened by the monitor's event.
const char kConfig[] = R"(<?xml version="1.0" encoding="utf-8"?>
<audioconfig>
  <inputCapability terminaltype="10">
    <item pcmid="AUDIO_E_PCM_DEV_TYPEC_IN_1" audioType="6" defaultopen="true" mask="255">
      <config channels="2" rate="48000" period_size="384" period_count="4" format="0"/>
      <device>
        <item inport="AUDIO_INPORT_TYPE_C" enable="true" toAm="true" toAo="false" channel="2" equip="AUD_INPUT_E_TYPEC_L"/>
        <item inport="AUDIO_INPORT_AUX" enable="false" toAm="false" toAo="true" channel="1" equip="AUD_INPUT_E_TYPEC_R"/>
      </device>
      <driver enable="true" driverType="0"/>
    </item>
    <item pcmid="AUDIO_E_PCM_DEV_TYPEC_IN_2" audioType="6" defaultopen="false">
      <config channels="2" rate="48000" period_size="384" period_count="4" format="0"/>
      <device>
        <item inport="AUDIO_INPORT_TYPEC2" enable="true" toAm="false" toAo="false" channel="2" equip="AUD_INPUT_E_TYPEC2_L"/>
      </device>
    </item>
    <item pcmid="AUDIO_E_PCM_DEV_SHARE" audioType="8" defaultopen="false">
      <config channels="2" rate="48000" period_size="384" period_count="4" format="0"/>
      <monitor inport="AUDIO_INPORT_SHARE" type="AUDIO_PORT_SHARE" plug="true" sample="true" openpcm="true"/>
      <device>
        <item inport="AUDIO_INPORT_SHARE" enable="true" toAm="false" toAo="false" channel="2" equip="AUD_INPUT_E_SHARE_L"/>
      </device>
    </item>
  </inputCapability>
</audioconfig>
)";

constexpr uint32_t kTypeC = 53, kAux = 68, kTypeC2 = 54, kShare = 58;

using halai_test::CmdFunc;

class HalAiEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pulse_ = new vyra::test::PulseServer({});
        dir_ = new vyra::test::ProgramTempDir();
        mkdir((dir_->path() + "/audio").c_str(), 0755);
        std::ofstream(dir_->path() + "/audio/vyra_audio_hal_ai.xml") << kConfig;
        lib_ = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        // The engine's order: command 0, the callbacks, the SCO switch, the processor roles.
        ASSERT_NO_FATAL_FAILURE(halai_test::StartInEngineOrder(lib_, &cmd_));
    }
    static void TearDownTestSuite()
    {
        if (lib_ != nullptr) {
            EXPECT_EQ(cmd_(AIADAPT_E_CMD_UNINIT, nullptr), AI_ADAPT_OK);
            EXPECT_TRUE(vyra::test::WaitFor([] { return OpenFlag(16) == 0 && OpenFlag(19) == 0; }, 30000));
            dlclose(lib_);  // waits for device threads still leaving
            lib_ = nullptr;
        }
        delete dir_;
        delete pulse_;
    }
    static uint32_t OpenFlag(uint32_t id)
    {
        AiPcmOpenStateCmd state{id, 0xFFFF};
        EXPECT_EQ(cmd_(30, &state), AI_ADAPT_OK);
        return state.openFlag;
    }
    static vyra::test::PulseServer *pulse_;
    static vyra::test::ProgramTempDir *dir_;
    static void *lib_;
    static CmdFunc cmd_;
};

vyra::test::PulseServer *HalAiEngine::pulse_ = nullptr;
vyra::test::ProgramTempDir *HalAiEngine::dir_ = nullptr;
void *HalAiEngine::lib_ = nullptr;
CmdFunc HalAiEngine::cmd_ = nullptr;

TEST_F(HalAiEngine, StartUpReportsItemsAndOpensOnlyDefaultDevices)
{
    ASSERT_TRUE(pulse_->ready());
    const std::string directory = dir_->path() + "/";
    ASSERT_EQ(cmd_(AIADAPT_E_CMD_SET_TERM_TYPE, const_cast<char *>(directory.c_str())), AI_ADAPT_OK);
    const std::vector<Call> expected = {
        {kTypeC, 0, 1},  {kTypeC, 1, 1},  {kTypeC, 2, 0},  {kAux, 0, 0},   {kAux, 1, 0},   {kAux, 2, 1},
        {kTypeC2, 0, 1}, {kTypeC2, 1, 0}, {kTypeC2, 2, 0}, {kShare, 0, 1}, {kShare, 1, 0}, {kShare, 2, 0},
    };
    {
        std::lock_guard<std::mutex> lock(Rec().mutex);
        EXPECT_EQ(Rec().aiMap, expected);
    }
    // The default device captures, one record per item and frame, and paces the engine.
    ASSERT_TRUE(vyra::test::WaitFor([] { return Rec().FramesOn(kAux).size() >= 5; }, 30000));
    halai_test::Frame f = Rec().FramesOn(kTypeC).front();
    EXPECT_EQ(f.info.frameLenIdx, 0u);
    EXPECT_EQ(f.info.sampleRateIdx, 5u);
    EXPECT_EQ(f.info.channel, 2u);
    EXPECT_EQ(f.info.bytesPerSample, 2u);
    EXPECT_EQ(f.info.isDriver, 0u);  // it drives the engine, but not through frames
    EXPECT_EQ(Rec().FramesOn(kAux).front().info.channel, 1u);
    EXPECT_TRUE(vyra::test::WaitFor([] {
        std::lock_guard<std::mutex> lock(Rec().mutex);
        return Rec().drives >= 5;
    }));
    EXPECT_EQ(Rec().CountLog("AudInCap start device id: 16"), 1u);
    EXPECT_EQ(OpenFlag(16), 1u);
    EXPECT_EQ(OpenFlag(17), 0u);
    EXPECT_EQ(OpenFlag(19), 0u);
    EXPECT_TRUE(Rec().FramesOn(kTypeC2).empty());
    EXPECT_TRUE(Rec().FramesOn(kShare).empty());

    // The engine starts the library once: a second start-up is refused and changes nothing.
    ASSERT_EQ(cmd_(AIADAPT_E_CMD_SET_TERM_TYPE, const_cast<char *>(directory.c_str())), AI_ADAPT_FAILED);
    std::lock_guard<std::mutex> lock(Rec().mutex);
    EXPECT_EQ(Rec().aiMap, expected);
}

AudMonitEventInfo ShareEvent(uint8_t insert, const char *sink)
{
    AudMonitEventInfo e{};
    e.eventType = 0;
    e.portType = 20;  // AUDIO_PORT_SHARE
    e.direct = 3;     // what the render endpoint plays
    e.insert = insert;
    e.hasRate = 1;
    AudMonitPcmConfig &p = e.pcmConfig;
    p.direct = 3;
    p.channels = 2;
    p.rate = 48000;
    p.period_size = 384;
    p.period_count = 4;
    for (size_t i = 0; sink[i] != '\0'; ++i) {
        p.addr[i] = static_cast<AudWChar>(sink[i]);
        p.name[i] = sink[i];
    }
    return e;
}

TEST_F(HalAiEngine, ShareDeviceRecordsWhatTheSinkPlays)
{
    ASSERT_TRUE(pulse_->ready());
    std::string module =
        vyra::test::PulseServer::Output("pactl load-module module-null-sink sink_name=spk rate=48000 channels=2");
    ASSERT_FALSE(module.empty());
    ASSERT_EQ(pulse_->Pactl("set-default-sink spk"), 0);
    // Four seconds of a 1 kHz tone, played into the sink by the sound server's own client.
    const std::string tone = dir_->path() + "/tone.raw";
    {
        std::vector<int16_t> pcm(48000 * 4 * 2);
        for (size_t i = 0; i < pcm.size() / 2; ++i) {
            pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * i / 48000));
        }
        std::ofstream(tone, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()), pcm.size() * 2);
    }
    Rec().Clear();
    AudMonitEventInfo plug = ShareEvent(1, "spk");
    ASSERT_EQ(cmd_(AIADAPT_E_CMD_DEVICE_EVENT, &plug), AI_ADAPT_OK);
    EXPECT_EQ(Rec().CountStatus(kShare, 0, 1), 1u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return OpenFlag(19) == 1; }, 30000));
    std::thread player([&] {
        vyra::test::PulseServer::Run("pacat --raw --format=s16le --rate=48000 --channels=2 --device=spk " + tone);
    });

    // Frames of the tone arrive on the share port as the monitor delivers them.
    auto toneFrames = [] {
        size_t n = 0;
        for (const auto &f : Rec().FramesOn(kShare)) {
            int peak = 0;
            for (int16_t v : f.samples) {
                peak = std::max(peak, std::abs(static_cast<int>(v)));
            }
            n += (peak > 4000) ? 1 : 0;
        }
        return n;
    };
    bool heard = vyra::test::WaitFor([&] { return toneFrames() >= 125; }, 30000);
    player.join();
    ASSERT_TRUE(heard);
    std::vector<halai_test::Frame> frames = Rec().FramesOn(kShare);
    ASSERT_GT(frames.size(), 125u);
    std::vector<double> left;
    for (const auto &f : frames) {
        int peak = 0;
        for (int16_t v : f.samples) {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        if (peak > 4000) {
            left.insert(left.end(), f.samples.begin(), f.samples.end());
        }
    }
    EXPECT_EQ(frames.back().info.sampleRateIdx, 5u);
    EXPECT_EQ(frames.back().info.channel, 2u);
    double p1k = Goertzel(left, 1000, 48000);
    EXPECT_GT(p1k, 100 * Goertzel(left, 1500, 48000));
    EXPECT_GT(p1k, 100 * Goertzel(left, 440, 48000));
    EXPECT_NEAR(vyra::test::ToneAmplitude(left, 1000, 48000), 8000, 1600);
    // The stream came up once.
    EXPECT_EQ(Rec().CountStatus(kShare, 1, 1), 1u);
    EXPECT_EQ(Rec().CountStatus(kShare, 1, 0), 0u);

    // The sink goes away: the stream goes down once; the device keeps trying to reset.
    ASSERT_EQ(pulse_->Pactl("unload-module " + module), 0);
    EXPECT_TRUE(vyra::test::WaitFor([] { return Rec().CountStatus(kShare, 1, 0) >= 1; }, 30000));
    EXPECT_EQ(Rec().CountStatus(kShare, 1, 0), 1u);
    EXPECT_EQ(Rec().CountStatus(kShare, 1, 1), 1u);

    // The monitor reports the endpoint gone: the device closes and its routine ends.
    AudMonitEventInfo unplug = ShareEvent(0, "spk");
    ASSERT_EQ(cmd_(AIADAPT_E_CMD_DEVICE_EVENT, &unplug), AI_ADAPT_OK);
    EXPECT_TRUE(vyra::test::WaitFor([] { return Rec().CountLog("AudInCap [AudCap_ShareIn] stop device id: 19") == 1; },
                                    30000));
    EXPECT_EQ(Rec().CountStatus(kShare, 0, 0), 1u);
    EXPECT_TRUE(vyra::test::WaitFor([] { return OpenFlag(19) == 0; }, 30000));
}

// The share device's sink is suspended while the device records: its monitor delivers nothing,
// and the capture thread, which waits for the server's data instead of polling, still takes the
// stream as down (once) and, when the sink plays again, as up (once more), with frames coming
// again; the engine hears the first sound after the pause.
TEST_F(HalAiEngine, ShareDeviceWaitingOnASuspendedSinkGoesDownAndComesBack)
{
    ASSERT_TRUE(pulse_->ready());
    std::string module = vyra::test::PulseServer::Output(
        "pactl load-module module-null-sink sink_name=susp rate=48000 channels=2");
    ASSERT_FALSE(module.empty());
    Rec().Clear();
    AudMonitEventInfo plug = ShareEvent(1, "susp");
    ASSERT_EQ(cmd_(AIADAPT_E_CMD_DEVICE_EVENT, &plug), AI_ADAPT_OK);
    ASSERT_TRUE(vyra::test::WaitFor([] { return OpenFlag(19) == 1; }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([] { return Rec().CountStatus(kShare, 1, 1) == 1; }, 30000));

    ASSERT_EQ(pulse_->Pactl("suspend-sink susp 1"), 0);
    EXPECT_TRUE(vyra::test::WaitFor([] { return Rec().CountStatus(kShare, 1, 0) >= 1; }, 30000));
    EXPECT_EQ(Rec().CountStatus(kShare, 1, 0), 1u);
    const size_t before = Rec().FramesOn(kShare).size();

    // A tone played into the sink wakes it (and the device) again.
    const std::string tone = dir_->path() + "/susp_tone.raw";
    {
        std::vector<int16_t> pcm(48000 * 2 * 2);
        for (size_t i = 0; i < pcm.size() / 2; ++i) {
            pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * i / 48000));
        }
        std::ofstream(tone, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()), pcm.size() * 2);
    }
    ASSERT_EQ(pulse_->Pactl("suspend-sink susp 0"), 0);
    std::thread player([&] {
        vyra::test::PulseServer::Run("pacat --raw --format=s16le --rate=48000 --channels=2 --device=susp " + tone);
    });
    auto toneAfterPause = [before] {
        const std::vector<halai_test::Frame> frames = Rec().FramesOn(kShare);
        for (size_t i = before; i < frames.size(); ++i) {
            for (int16_t v : frames[i].samples) {
                if (std::abs(static_cast<int>(v)) > 4000) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(vyra::test::WaitFor(toneAfterPause, 30000));
    player.join();
    EXPECT_TRUE(vyra::test::WaitFor([] { return Rec().CountStatus(kShare, 1, 1) >= 2; }, 30000));
    EXPECT_EQ(Rec().CountStatus(kShare, 1, 1), 2u);
    EXPECT_EQ(Rec().CountStatus(kShare, 1, 0), 1u);

    AudMonitEventInfo unplug = ShareEvent(0, "susp");
    ASSERT_EQ(cmd_(AIADAPT_E_CMD_DEVICE_EVENT, &unplug), AI_ADAPT_OK);
    EXPECT_TRUE(vyra::test::WaitFor([] { return OpenFlag(19) == 0; }, 30000));
    EXPECT_EQ(pulse_->Pactl("unload-module " + module), 0);
}

// The sound server goes away while the share device records (killed, as a crash would) and a new
// one comes up on the same socket after 2 s, then after 10 s. Each time the device opens again by
// itself once the sink is back, and what it then records is the player's tone sample for sample.
TEST_F(HalAiEngine, ShareDeviceComesBackAfterTheSoundServerRestarts)
{
    ASSERT_TRUE(pulse_->ready());
    const std::string sink = "load-module module-null-sink sink_name=loop rate=48000 channels=2";
    ASSERT_EQ(pulse_->Pactl(sink), 0);
    // Thirty seconds of the 1 kHz tone, the same 48 integers in every period.
    const std::vector<int16_t> period = vyra::test::TonePeriod(8000, 1000, 48000);
    const std::string tone = dir_->path() + "/restart_tone.raw";
    vyra::test::WriteStereoTone(tone, period, 48000 * 30);
    // The player runs until the server it plays on goes; each round starts a new one.
    std::vector<std::thread> players;
    auto play = [&] {
        players.emplace_back(
            [tone] { vyra::test::PulseServer::Run("pacat --raw --format=s16le --rate=48000 --channels=2 --device=loop " + tone); });
    };
    auto loudFrames = [](size_t from) { return Rec().LoudFramesOn(kShare, from); };
    Rec().Clear();
    AudMonitEventInfo plug = ShareEvent(1, "loop");
    ASSERT_EQ(cmd_(AIADAPT_E_CMD_DEVICE_EVENT, &plug), AI_ADAPT_OK);
    ASSERT_TRUE(vyra::test::WaitFor([] { return OpenFlag(19) == 1; }, 30000));
    play();
    bool ok = vyra::test::WaitFor([&] { return loudFrames(0) >= 50; }, 30000);
    EXPECT_TRUE(ok);
    uint32_t round = 0;
    for (uint32_t gapMs : {2000u, 10000u}) {
        if (!ok) {
            break;
        }
        SCOPED_TRACE(gapMs);
        ++round;
        pulse_->Kill();
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        pulse_->Start();
        ASSERT_TRUE(pulse_->ready());
        ASSERT_EQ(pulse_->Pactl(sink), 0);
        const size_t from = Rec().FramesOn(kShare).size();
        play();
        ok = vyra::test::WaitFor([&] { return Rec().CountLog("pcm device ShareIn back after") == round; }, 30000) &&
             vyra::test::WaitFor([&] { return loudFrames(from) >= 125; }, 30000);
        ASSERT_TRUE(ok) << "the share device did not come back";
        std::vector<int16_t> left;
        std::vector<halai_test::Frame> frames = Rec().FramesOn(kShare);
        for (size_t i = from; i < frames.size(); ++i) {
            left.insert(left.end(), frames[i].samples.begin(), frames[i].samples.end());
        }
        EXPECT_EQ(vyra::test::ToneOrderBreaks(left, period), 0u);
    }
    pulse_->Kill();
    for (std::thread &t : players) {
        t.join();
    }
    pulse_->Start();
    ASSERT_TRUE(pulse_->ready());
    AudMonitEventInfo unplug = ShareEvent(0, "loop");
    ASSERT_EQ(cmd_(AIADAPT_E_CMD_DEVICE_EVENT, &unplug), AI_ADAPT_OK);
    EXPECT_TRUE(vyra::test::WaitFor([] { return OpenFlag(19) == 0; }, 30000));
}

// The share device records a counting signal (sample k is 1 + k mod 20000 on both channels)
// played after the sink has idled with the device open. Every sample the sound server delivers
// reaches the engine once and in order. The sink rewinds nothing: a rewind (the start of a stream
// played into a running sink, or a writer late on a busy machine) makes the server mix the stream
// over what its monitor already delivered, losing samples on the device and on its own recorder
// alike. The pacing device's drives over the
// same stretch are printed beside the share device's frames.
TEST_F(HalAiEngine, ShareDeviceDeliversEverySampleTheServerRecords)
{
    ASSERT_TRUE(pulse_->ready());
    ASSERT_EQ(pulse_->Pactl("load-module module-null-sink sink_name=cnt rate=48000 channels=2 norewinds=1"), 0);
    constexpr uint32_t kTotal = 48000 * 3;
    constexpr uint32_t kWrap = 20000;
    const std::string file = dir_->path() + "/count.raw";
    {
        std::vector<int16_t> pcm((kTotal + 24000) * 2, 0);  // half a second of silence behind it
        for (uint32_t k = 0; k < kTotal; ++k) {
            pcm[2 * k] = pcm[2 * k + 1] = static_cast<int16_t>(1 + k % kWrap);
        }
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()), pcm.size() * 2);
    }
    Rec().Clear();
    AudMonitEventInfo plug = ShareEvent(1, "cnt");
    ASSERT_EQ(cmd_(AIADAPT_E_CMD_DEVICE_EVENT, &plug), AI_ADAPT_OK);
    ASSERT_TRUE(vyra::test::WaitFor([] { return OpenFlag(19) == 1; }, 30000));
    // A second of the idle sink's silence, on the device and on the server's own recorder.
    ASSERT_TRUE(vyra::test::WaitFor([] { return Rec().FramesOn(kShare).size() >= 125; }, 30000));
    const std::string ref = dir_->path() + "/count_ref.raw";
    constexpr size_t kRefBytes = 48000u * 4u * 8u;  // eight seconds: the stream and its lead-in
    std::thread recorder([&] {
        vyra::test::PulseServer::Run("parec --raw --format=s16le --rate=48000 --channels=2 --device=cnt.monitor | head -c " +
                                     std::to_string(kRefBytes) + " > " + ref);
    });
    auto fileBytes = [&] {
        struct stat st {};
        return stat(ref.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : size_t{0};
    };
    const bool refRuns = vyra::test::WaitFor([&] { return fileBytes() >= 48000u * 4u; }, 30000);
    size_t d0 = 0;
    {
        std::lock_guard<std::mutex> lock(Rec().mutex);
        d0 = Rec().drives;
    }
    const size_t f0 = Rec().FramesOn(kShare).size();
    vyra::test::PulseServer::Run("pacat --raw --format=s16le --rate=48000 --channels=2 --device=cnt " + file);
    // The stream is through once its trailing silence follows the whole count (a silence the
    // sink played while the writer was late is not the end; what never came is reported below).
    auto through = [] {
        std::vector<halai_test::Frame> frames = Rec().FramesOn(kShare);
        size_t counted = 0;
        for (const auto &f : frames) {
            for (int16_t v : f.samples) {
                counted += (v != 0) ? 1 : 0;
            }
        }
        if (counted < kTotal || frames.empty()) {
            return false;
        }
        return std::all_of(frames.back().samples.begin(), frames.back().samples.end(), [](int16_t v) { return v == 0; });
    };
    EXPECT_TRUE(vyra::test::WaitFor(through, 30000));
    size_t d1 = 0;
    {
        std::lock_guard<std::mutex> lock(Rec().mutex);
        d1 = Rec().drives;
    }
    const size_t f1 = Rec().FramesOn(kShare).size();
    recorder.join();
    std::vector<int16_t> left;
    for (const auto &f : Rec().FramesOn(kShare)) {
        left.insert(left.end(), f.samples.begin(), f.samples.end());
    }
    AudMonitEventInfo unplug = ShareEvent(0, "cnt");
    ASSERT_EQ(cmd_(AIADAPT_E_CMD_DEVICE_EVENT, &unplug), AI_ADAPT_OK);
    EXPECT_TRUE(vyra::test::WaitFor([] { return OpenFlag(19) == 0; }, 30000));

    // The count in a capture: the samples lost at its start, the breaks and the samples lost
    // inside it, and how many samples of the count it holds.
    struct Count {
        long startLost = -1;
        uint32_t breaks = 0, lostInside = 0, seen = 0;
    };
    auto count = [](const std::vector<int16_t> &x, size_t step) {
        Count c;
        size_t first = 0;
        while (first < x.size() && x[first] == 0) {
            first += step;
        }
        if (first >= x.size()) {
            return c;
        }
        c.startLost = x[first] - 1;
        int16_t expect = x[first];
        for (size_t i = first; i < x.size(); i += step) {
            if (x[i] == 0) {
                continue;  // silence the sink played while the writer was late, not a loss
            }
            ++c.seen;
            if (x[i] != expect) {
                ++c.breaks;
                c.lostInside += static_cast<uint32_t>((x[i] - expect + static_cast<int>(kWrap)) % static_cast<int>(kWrap));
                expect = x[i];
            }
            expect = static_cast<int16_t>(expect % static_cast<int16_t>(kWrap) + 1);
        }
        return c;
    };
    const Count hal = count(left, 1);
    std::vector<int16_t> r(kRefBytes / 2, 0);
    {
        std::ifstream in(ref, std::ios::binary);
        in.read(reinterpret_cast<char *>(r.data()), static_cast<std::streamsize>(kRefBytes));
    }
    const Count server = count(r, 2);  // its left channel
    printf("share device: %ld samples lost at the start, %u breaks, %u samples of %u; the server's recorder: %ld "
           "lost at the start, %u breaks; drives %zu for %zu share frames\n",
           hal.startLost, hal.breaks, hal.seen, kTotal, server.startLost, server.breaks, d1 - d0, f1 - f0);
    ASSERT_GE(hal.startLost, 0) << "nothing of the count arrived";
    EXPECT_EQ(hal.breaks, 0u);
    EXPECT_EQ(hal.lostInside, 0u);
    EXPECT_EQ(hal.startLost + hal.seen, kTotal);
    if (refRuns && server.startLost >= 0) {
        EXPECT_EQ(server.breaks, 0u);
        // Both streams were recording long before the count: they lose the same start, within
        // the server's fragment of 10 ms.
        EXPECT_LE(std::labs(hal.startLost - server.startLost), 480L);
    }
}

}  // namespace
