// The share and BYOM speaker roads end to end: the monitor's session event for the share port
// (the default sink) or the BYOM port (the virtual speakerphone's sink), handed by the engine's
// monitor task to the input library loaded by name with its shipped configuration, opens the
// capture of that sink's monitor on a real sound server, and a tone played into the sink reaches
// the engine's frame recorder on the port's input.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "devmon_engine.h"
#include "halai_recorder.h"
#include "vyra_audio_halai.h"
#include "vyra_test_files.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_tone.h"
#include "vyra_test_wait.h"

namespace road_test {

using devmon_test::Engine;
using halai_test::Rec;
using vyra::test::PulseServer;

using halai_test::CmdFunc;

const char kByomSpk[] =
    "module-null-sink sink_name=corvalink_byom_spk rate=48000 channels=2 "
    "sink_properties=device.description=Sonelle(App)";

struct Road {
    const char *what;
    uint32_t port;     // the monitor's port type the request names
    const char *sink;  // what the road records
    uint32_t inPort;   // where the engine receives it
    uint32_t pcmId;    // the input library's device
};

void PrintTo(const Road &road, std::ostream *os)
{
    *os << road.what;
}

class DevmonRoad : public ::testing::TestWithParam<Road> {
protected:
    static void SetUpTestSuite()
    {
        pulse_ = new PulseServer({"load-module module-null-sink sink_name=spk rate=48000 channels=2",
                                  std::string("load-module ") + kByomSpk,
                                  "load-module module-null-source source_name=mic rate=48000 channels=1",
                                  "set-default-sink spk", "set-default-source mic"});
        ASSERT_TRUE(pulse_->ready());
        dir_ = new vyra::test::ProgramTempDir("road");
        const std::string state = std::string(kByomSpk) + "\n";
        vyra::test::WriteBytes(dir_->path() + "/audio_modules.state", state.data(), state.size());
        setenv("VYRA_AUDIO_MODULE_STATE", (dir_->path() + "/audio_modules.state").c_str(), 1);

        lib_ = dlopen(AUDIO_HALAI_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        // The engine's order: command 0, the callbacks, the SCO switch, the processor roles.
        ASSERT_NO_FATAL_FAILURE(halai_test::StartInEngineOrder(lib_, &cmd_));
        const std::string shipped = std::string(SHIPPED_CONFIG_DIR) + "/";
        ASSERT_EQ(cmd_(AIADAPT_E_CMD_SET_TERM_TYPE, const_cast<char *>(shipped.c_str())), AI_ADAPT_OK);

        Engine &engine = Engine::Get();
        engine.Start();
        started_ = true;
        engine.forward = [](const AudMonitEventInfo &e) {
            AudMonitEventInfo copy = e;
            cmd_(AIADAPT_E_CMD_DEVICE_EVENT, &copy);
        };
        table_ = engine.Table();
        const uint32_t ports[] = {20, 21, 22, 23, 26};
        ASSERT_EQ(engine.Run([&] { return AudioDeviceMonitorInit("MONITOR_TASK", &table_, 0, ports, 5); }),
                  AUD_MONIT_INIT_OK);
    }
    static void TearDownTestSuite()
    {
        // A set-up that failed before the engine's task ran has no task to end: waiting on it
        // would hold the program until its time-out.
        if (started_) {
            Engine &engine = Engine::Get();
            engine.Run([] { return AudioDeviceMonitorDeInit(); });
            engine.Stop();
            started_ = false;
        }
        if (lib_ != nullptr && cmd_ != nullptr) {
            EXPECT_EQ(cmd_(AIADAPT_E_CMD_UNINIT, nullptr), AI_ADAPT_OK);
            // Kept loaded, as the engine keeps it for its whole life: its memory pools are made
            // once and live as long as the library.
            EXPECT_TRUE(vyra::test::WaitFor([] { return OpenFlag(19) == 0 && OpenFlag(20) == 0; }, 30000));
        }
        unsetenv("VYRA_AUDIO_MODULE_STATE");
        delete dir_;
        delete pulse_;
    }
    // The share's road while the default output moves; the case around it puts things back.
    void FollowTheDefault();
    static uint32_t OpenFlag(uint32_t id)
    {
        AiPcmOpenStateCmd state{id, 0xFFFF};
        EXPECT_EQ(cmd_(30, &state), AI_ADAPT_OK);
        return state.openFlag;
    }

    static PulseServer *pulse_;
    static bool started_;
    static vyra::test::ProgramTempDir *dir_;
    static void *lib_;
    static CmdFunc cmd_;
    static AudMonitCallbacks table_;
};

PulseServer *DevmonRoad::pulse_ = nullptr;
bool DevmonRoad::started_ = false;
vyra::test::ProgramTempDir *DevmonRoad::dir_ = nullptr;
void *DevmonRoad::lib_ = nullptr;
CmdFunc DevmonRoad::cmd_ = nullptr;
AudMonitCallbacks DevmonRoad::table_{};

// The road opened and closed by the engine's request for its port.
void Request(uint32_t port, uint32_t on)
{
    Engine::Get().Run([port, on] {
        if (port == AUD_PORT_AUDIO_SHARE) {
            AudMonitCtrlInfo c{};
            c.portType = AUD_PORT_AUDIO_SHARE;
            c.cmd = AUD_MONIT_CMD_ACTIVATE;
            c.enable = on;
            AudioMonDevControl(&c);
        } else {
            AudioMonOpenDevice(nullptr, AUD_PORT_AUDIO_BYOM, 1, on);
        }
        return 0;
    });
}

size_t ToneFrames(uint32_t inPort)
{
    return Rec().LoudFramesOn(inPort);
}

TEST_P(DevmonRoad, WhatTheSinkPlaysReachesTheEngine)
{
    const Road &road = GetParam();
    Rec().Clear();
    Request(road.port, 1);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return OpenFlag(road.pcmId) == 1; }, 30000));

    // Four seconds of a 1 kHz tone, played into the sink by the sound server's own client.
    const std::string tone = dir_->path() + "/tone.raw";
    {
        std::vector<int16_t> pcm(48000 * 4 * 2);
        for (size_t i = 0; i < pcm.size() / 2; ++i) {
            pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * i / 48000));
        }
        std::ofstream(tone, std::ios::binary).write(reinterpret_cast<const char *>(pcm.data()), pcm.size() * 2);
    }
    std::thread player([&] {
        PulseServer::Run(std::string("pacat --raw --format=s16le --rate=48000 --channels=2 --device=") + road.sink +
                         " " + tone);
    });
    const bool heard = vyra::test::WaitFor([&] { return ToneFrames(road.inPort) >= 125; }, 30000);
    player.join();
    ASSERT_TRUE(heard);
    std::vector<double> samples;
    for (const auto &f : Rec().FramesOn(road.inPort)) {
        int peak = 0;
        for (int16_t v : f.samples) {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        if (peak > 4000) {
            samples.insert(samples.end(), f.samples.begin(), f.samples.end());
        }
    }
    const double p1k = vyra::test::Goertzel(samples, 1000, 48000);
    EXPECT_GT(p1k, 100 * vyra::test::Goertzel(samples, 1500, 48000));
    EXPECT_NEAR(vyra::test::ToneAmplitude(samples, 1000, 48000), 8000, 1600);

    // The engine ends the road: the monitor's end-of-session event closes the device.
    Request(road.port, 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return OpenFlag(road.pcmId) == 0; }, 30000));
}

// Where each capture run of the share's device began, counted in frames of the share's input
// port: the capture thread logs its start before it delivers the run's first frame.
std::vector<size_t> ShareRunStarts()
{
    return Rec().FramesBeforeLog(58, "AudInCap start device id: 19");
}

// The user moves the default output while the share records: the player follows the default,
// and so does the share's capture, by the monitor's default event and the manager's share event.
// The capture opens again on the new sink and the tone keeps coming from it, sample for sample.
// Where one run ends and the next begins the sound may jump: what the old sink's monitor had
// recorded but the capture had not read yet goes with the old stream, more of it the further a
// busy machine held the reader back, so no silence need stand between the two.
void DevmonRoad::FollowTheDefault()
{
    const std::vector<int16_t> period = vyra::test::TonePeriod(8000, 1000, 48000);
    const std::string tone = dir_->path() + "/default_tone.raw";
    vyra::test::WriteStereoTone(tone, period, 48000 * 12);
    Rec().Clear();
    Request(AUD_PORT_AUDIO_SHARE, 1);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return OpenFlag(19) == 1; }, 30000));
    // The player names no sink: it plays on the default and moves with it. Its latency is a
    // desktop player's: a null sink renders in blocks of the longest latency its streams allow,
    // and pacat's own default of two seconds would hold the new sink's first block that long.
    std::thread player([&] {
        PulseServer::Run("pacat --latency-msec=40 --raw --format=s16le --rate=48000 --channels=2 " + tone);
    });
    const bool heard = vyra::test::WaitFor([&] { return Rec().LoudFramesOn(58) >= 50; }, 30000);
    const size_t from = Rec().FramesOn(58).size();
    const auto moved = std::chrono::steady_clock::now();
    EXPECT_EQ(pulse_->Pactl("set-default-sink spk2"), 0);
    // The first frame of the run that began after the move, once that run carries the tone.
    size_t reopened = 0;
    auto resumed = [&] {
        for (size_t at : ShareRunStarts()) {
            if (at >= from && Rec().LoudFramesOn(58, at) > 0) {
                reopened = at;
                return true;
            }
        }
        return false;
    };
    const bool followed = heard && vyra::test::WaitFor(resumed, 30000);
    std::printf("the tone went on %.0f ms after the default moved\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - moved).count());
    EXPECT_TRUE(vyra::test::WaitFor([&] { return Rec().LoudFramesOn(58, reopened) >= 250; }, 30000));
    const std::string inputs = PulseServer::Output("pactl list short source-outputs");
    player.join();
    EXPECT_TRUE(heard);
    ASSERT_TRUE(followed) << "no capture run after the move carried the tone; capture streams:\n" << inputs;
    // Each run, the old sink's last one and every one after it, in its order on its own.
    std::vector<size_t> bounds{from};
    for (size_t at : ShareRunStarts()) {
        if (at > from) {
            bounds.push_back(at);
        }
    }
    const std::vector<halai_test::Frame> frames = Rec().FramesOn(58);
    bounds.push_back(frames.size());
    for (size_t r = 0; r + 1 < bounds.size(); ++r) {
        std::vector<int16_t> run;
        for (size_t i = bounds[r]; i < bounds[r + 1]; ++i) {
            run.insert(run.end(), frames[i].samples.begin(), frames[i].samples.end());
        }
        EXPECT_EQ(vyra::test::ToneOrderBreaks(run, period), 0u)
            << "the run of frames " << bounds[r] << " to " << bounds[r + 1] << " (the move at " << from << ")";
    }
}

TEST_P(DevmonRoad, TheShareFollowsTheDefaultOutput)
{
    if (GetParam().port != AUD_PORT_AUDIO_SHARE) {
        GTEST_SKIP() << "the share's road only";
    }
    std::string spk2 = PulseServer::Output("pactl load-module module-null-sink sink_name=spk2 rate=48000 channels=2");
    spk2.erase(spk2.find_last_not_of(" \n") + 1);
    ASSERT_FALSE(spk2.empty());
    const size_t spkDefaults = Engine::Get().Count("default", "spk");
    FollowTheDefault();
    // Whatever the road found, the next case finds the share closed and the first sink the
    // default, as the monitor sees it, and no second sink.
    Request(AUD_PORT_AUDIO_SHARE, 0);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return OpenFlag(19) == 0; }, 30000));
    EXPECT_EQ(pulse_->Pactl("set-default-sink spk"), 0);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return Engine::Get().Count("default", "spk") > spkDefaults; }, 30000));
    EXPECT_EQ(pulse_->Pactl("unload-module " + spk2), 0);
}

// The share mutes the PC's own output while it carries the sound (the device asks it to): on this
// sound server a muted sink's monitor records silence, so the output stays as it was and the share
// goes on hearing what the PC plays; unmuting afterwards leaves the output as the user had it.
TEST_P(DevmonRoad, TheShareStillHearsTheOutputItWasAskedToMute)
{
    if (GetParam().port != AUD_PORT_AUDIO_SHARE) {
        GTEST_SKIP() << "the share's road only";
    }
    const std::string tone = dir_->path() + "/mute_tone.raw";
    vyra::test::WriteStereoTone(tone, vyra::test::TonePeriod(8000, 1000, 48000), 48000 * 8);
    Rec().Clear();
    Request(AUD_PORT_AUDIO_SHARE, 1);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return OpenFlag(19) == 1; }, 30000));
    Engine::Get().Run([] {
        AudioMonSetDeviceMute(nullptr, AUD_PORT_AUDIO_SHARE, 3, 1);
        return 0;
    });
    std::thread player([&] {
        PulseServer::Run("pacat --latency-msec=40 --raw --format=s16le --rate=48000 --channels=2 --device=spk " +
                         tone);
    });
    const bool heard = vyra::test::WaitFor([&] { return Rec().LoudFramesOn(58) >= 125; }, 30000);
    const std::string mute = PulseServer::Output("pactl get-sink-mute spk");
    player.join();
    EXPECT_TRUE(heard) << "the share records silence once the output is muted";
    EXPECT_NE(mute.find("no"), std::string::npos) << mute;
    Engine::Get().Run([] {
        AudioMonSetDeviceMute(nullptr, AUD_PORT_AUDIO_SHARE, 3, 0);
        return 0;
    });
    EXPECT_NE(PulseServer::Output("pactl get-sink-mute spk").find("no"), std::string::npos);
    Request(AUD_PORT_AUDIO_SHARE, 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return OpenFlag(19) == 0; }, 30000));
}

// The sound server goes away while the share records (killed, as a crash would) and a new one
// comes up on the same socket 2 s later: the monitor connects again and reports the endpoints, the
// capture opens again, and what it records is the player's tone sample for sample.
TEST_P(DevmonRoad, TheShareComesBackAfterTheSoundServerRestarts)
{
    if (GetParam().port != AUD_PORT_AUDIO_SHARE) {
        GTEST_SKIP() << "the share's road only";
    }
    const std::vector<int16_t> period = vyra::test::TonePeriod(8000, 1000, 48000);
    const std::string tone = dir_->path() + "/restart_tone.raw";
    vyra::test::WriteStereoTone(tone, period, 48000 * 20);
    std::vector<std::thread> players;
    auto play = [&] {
        players.emplace_back([tone] {
            PulseServer::Run("pacat --latency-msec=40 --raw --format=s16le --rate=48000 --channels=2 --device=spk " + tone);
        });
    };
    Rec().Clear();
    Request(AUD_PORT_AUDIO_SHARE, 1);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return OpenFlag(19) == 1; }, 30000));
    play();
    bool ok = vyra::test::WaitFor([&] { return Rec().LoudFramesOn(58) >= 50; }, 30000);
    size_t from = 0;
    if (ok) {
        pulse_->Kill();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        pulse_->Start();
        ok = pulse_->ready();
        from = Rec().FramesOn(58).size();
        play();
        ok = ok && vyra::test::WaitFor([&] { return Rec().LoudFramesOn(58, from) >= 125; }, 30000);
    }
    pulse_->Kill();  // ends the player
    for (std::thread &t : players) {
        t.join();
    }
    pulse_->Start();
    ASSERT_TRUE(pulse_->ready());
    EXPECT_TRUE(ok) << "the share did not come back";
    std::vector<int16_t> left;
    std::vector<halai_test::Frame> frames = Rec().FramesOn(58);
    for (size_t i = from; ok && i < frames.size(); ++i) {
        left.insert(left.end(), frames[i].samples.begin(), frames[i].samples.end());
    }
    EXPECT_EQ(vyra::test::ToneOrderBreaks(left, period), 0u);
    Request(AUD_PORT_AUDIO_SHARE, 0);
    EXPECT_TRUE(vyra::test::WaitFor([&] { return OpenFlag(19) == 0; }, 30000));
}

INSTANTIATE_TEST_SUITE_P(Roads, DevmonRoad,
                         ::testing::Values(Road{"share", AUD_PORT_AUDIO_SHARE, "spk", 58, 19},
                                           Road{"byom", AUD_PORT_AUDIO_BYOM, "corvalink_byom_spk", 59, 20}),
                         [](const ::testing::TestParamInfo<Road> &info) { return std::string(info.param.what); });

}  // namespace road_test
