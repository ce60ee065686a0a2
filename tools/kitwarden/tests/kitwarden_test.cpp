// The installer: its words run as the program (exit status as the system keeps it, exact
// standard output), and its procedures against a private PulseAudio server, the loopback
// module's double and a module loader of the test's own, with the pauses counted, not slept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kitwarden.h"
#include "vcam_internal.h"
#include "vyra_audiodev_endpoint.h"
#include "vyra_test_exec.h"
#include "vyra_test_paths.h"
#include "vyra_test_pulse.h"
#include "vyra_test_stdout_capture.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_v4l2_loopback.h"
#include "vyra_vdev.h"

namespace {

using vyra::test::V4l2LoopbackDouble;

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t Count(const std::string &text, const std::string &line)
{
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++n;
    }
    return n;
}

std::string Program()
{
    char abs[4096];
    return realpath(vyra_test_path(KITWARDEN), abs) != nullptr ? std::string(abs) : std::string();
}

struct VerbCase {
    std::vector<std::string> words;
    int status;
    const char *out;
};

class Verbs : public ::testing::TestWithParam<VerbCase> {};

// Words that change nothing on this machine (no display, no sound server, no camera module).
TEST_P(Verbs, ExactWordsStatusAndOutput)
{
    const VerbCase &c = GetParam();
    vyra::test::TempDir home;
    std::vector<std::string> args = {Program()};
    args.insert(args.end(), c.words.begin(), c.words.end());
    int status = -2;
    EXPECT_EQ(vyra::test::RunCapturingOutput(args, {"HOME=" + home.path(), "PULSE_SERVER=unix:" + home.path() + "/none"}, &status), c.out);
    EXPECT_EQ(status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Words, Verbs,
    ::testing::Values(VerbCase{{}, 255, ""}, VerbCase{{"Install"}, 255, ""}, VerbCase{{"install "}, 255, ""},
                      VerbCase{{"frobnicate"}, 255, ""}, VerbCase{{"disableDisplay"}, 255, ""},
                      VerbCase{{"enableDisplay"}, 255, ""},
                      VerbCase{{"installDisplay", "more", "words"}, 0, "install VyraDisplay in\n"},
                      VerbCase{{"removeDisplay"}, 0, ""},
                      // nothing present: no camera action, one attempt at each endpoint
                      VerbCase{{"disable"}, 255,
                               "Corvalink Speaker not found.\nSetSpeakerDisable failed retry.\n"
                               "Corvalink Microphone not found.\nSetMicrohoneDisable failed retry.\n"}));

// ---- The procedures in process --------------------------------------------------------------

class Procedures : public ::testing::Test {
protected:
    void SetUp() override
    {
        dbl().Reset();
        static const auto ops = V4l2LoopbackDouble::As<vyra::vcam::SysOps>();
        vyra::vcam::SetSysOpsForTest(&ops);
        vyra::vcam::SetRootsForTest(dbl().Root(), dbl().Root(), "");
        context_.sleep = [this](int ms) { slept_ += ms; };
        context_.root = dir_.path() + "/root";
        context_.stateFile = dir_.path() + "/config/Corvalink/audio_modules.state";
        context_.modprobe = dir_.path() + "/modprobe";
        SetModprobe(0);
    }
    void TearDown() override
    {
        vyra::vcam::SetSysOpsForTest(nullptr);
        vyra::vcam::SetRootsForTest("", "", "");
    }
    static V4l2LoopbackDouble &dbl() { return V4l2LoopbackDouble::Get(); }
    // A module loader that records its arguments and ends with status.
    void SetModprobe(int status)
    {
        std::ofstream(context_.modprobe) << "#!/bin/sh\necho \"$@\" >> '" << dir_.path() << "/modprobe.log'\nexit "
                                         << status << "\n";
        chmod(context_.modprobe.c_str(), 0755);
    }
    std::string ModprobeLog() { return ReadAll(dir_.path() + "/modprobe.log"); }

    vyra::test::TempDir dir_;
    vyra::kitwarden::Context context_;
    long slept_ = 0;
};

// The endpoints of a flow: name -> description.
std::vector<std::pair<std::string, std::string>> Endpoints(uint32_t flow)
{
    std::vector<std::pair<std::string, std::string>> out;
    int32_t err = 0;
    AudioDevMonitor *m = AudioDevMonitorOpen(nullptr, nullptr, &err);
    if (m == nullptr) {
        return out;
    }
    AudioDevEndpoint list[32];
    uint32_t count = 0;
    if (AudioDevListEndpoints(m, flow, list, 32, &count) == AUDIODEV_OK) {
        for (uint32_t i = 0; i < count && i < 32; ++i) {
            out.emplace_back(list[i].name, list[i].description);
        }
    }
    AudioDevMonitorClose(m);
    return out;
}

std::string Default(uint32_t flow)
{
    int32_t err = 0;
    AudioDevMonitor *m = AudioDevMonitorOpen(nullptr, nullptr, &err);
    AudioDevEndpoint e;
    const std::string name = m != nullptr && AudioDevGetDefault(m, flow, &e) == AUDIODEV_OK ? e.name : "";
    if (m != nullptr) {
        AudioDevMonitorClose(m);
    }
    return name;
}

bool Has(uint32_t flow, const std::string &name)
{
    for (const auto &e : Endpoints(flow)) {
        if (e.first == name) {
            return true;
        }
    }
    return false;
}

TEST_F(Procedures, InstallMakesTheEndpointsHidesThemAndCountsTheCameraSteps)
{
    vyra::test::PulseServer pulse({"load-module module-null-sink sink_name=room_spk",
                                   "load-module module-null-source source_name=room_mic",
                                   "set-default-sink room_spk", "set-default-source room_mic"});
    ASSERT_TRUE(pulse.ready());
    for (int modprobeStatus : {1, 0}) {
        SCOPED_TRACE(modprobeStatus);
        SetModprobe(modprobeStatus);
        slept_ = 0;
        std::string out;
        int rc = 0;
        {
            vyra::test::StdoutCapture capture;
            rc = vyra::kitwarden::Run({"install"}, context_);
            out = capture.Take();
        }
        EXPECT_EQ(rc, modprobeStatus == 0 ? 0 : -1) << out;
        EXPECT_EQ(Count(out, "install CorvalinkVCamera failed!\n"), modprobeStatus == 0 ? 0u : 1u) << out;
        EXPECT_EQ(Count(out, "Corvalink Speaker found.\n"), 1u) << out;
        EXPECT_EQ(Count(out, "Corvalink Microphone found.\n"), 1u) << out;
        EXPECT_EQ(Count(out, "not found"), 0u) << out;
        // Hidden, with the former defaults in place; the microphone's sink stays.
        EXPECT_FALSE(Has(AUDIODEV_FLOW_RENDER, "CorvalinkVAudio"));
        EXPECT_FALSE(Has(AUDIODEV_FLOW_CAPTURE, "CorvalinkVAudioMic"));
        EXPECT_TRUE(Has(AUDIODEV_FLOW_RENDER, "CorvalinkVAudioMicSink"));
        EXPECT_EQ(Default(AUDIODEV_FLOW_RENDER), "room_spk");
        EXPECT_EQ(Default(AUDIODEV_FLOW_CAPTURE), "room_mic");
        EXPECT_EQ(slept_, 100 * 3 + 6000 + 2 * (100 + 100 + 100)) << "the pauses, none slept";
        EXPECT_NE(ModprobeLog().find("v4l2loopback devices=1 exclusive_caps=1 card_label=" VYRA_VDEV_CAMERA_LABEL "\n"),
                  std::string::npos);
    }
    // The modules recorded are the client's way to show them: as the speaker and microphone.
    int32_t err = 0;
    AudioDevMonitor *m = AudioDevMonitorOpen(nullptr, nullptr, &err);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(AudioDevSetVisible(m, context_.stateFile.c_str(), "CorvalinkVAudio", 1), AUDIODEV_OK);
    EXPECT_EQ(AudioDevSetVisible(m, context_.stateFile.c_str(), "CorvalinkVAudioMic", 1), AUDIODEV_OK);
    AudioDevMonitorClose(m);
    // Named for their matchers: both hold "Sonelle(App)", the speaker also the speakerphone's
    // name; the microphone's sink neither, so no matcher takes it for the speaker.
    std::map<std::string, std::string> render, capture;
    for (const auto &e : Endpoints(AUDIODEV_FLOW_RENDER)) {
        render[e.first] = e.second;
    }
    for (const auto &e : Endpoints(AUDIODEV_FLOW_CAPTURE)) {
        capture[e.first] = e.second;
    }
    EXPECT_EQ(render["CorvalinkVAudio"], "VyraSpeakerphone(App) (Sonelle(App))");
    EXPECT_EQ(capture["CorvalinkVAudioMic"], "Sonelle(App)");
    EXPECT_EQ(render["CorvalinkVAudioMicSink"], "VyraMicFeed(App)");
    // The two ways stay apart: the microphone is its own sink's monitor, not the speaker's.
    EXPECT_NE(vyra::test::PulseServer::Output("pactl list sources")
                  .find("device.master_device = \"CorvalinkVAudioMicSink.monitor\""),
              std::string::npos);
    // Loaded again at boot with the same options (the run with a working loader).
    EXPECT_EQ(ReadAll(context_.root + "/etc/modules-load.d/corvalink-vcamera.conf"), "v4l2loopback\n");
    EXPECT_EQ(ReadAll(context_.root + "/etc/modprobe.d/corvalink-vcamera.conf"),
              "options v4l2loopback devices=\"1\" exclusive_caps=\"1\" card_label=\"" VYRA_VDEV_CAMERA_LABEL "\"\n");
}

// An install over the single sink of earlier builds (the microphone made of the speaker's own
// monitor): what the old record loaded goes, and the two ways come apart.
TEST_F(Procedures, InstallOverTheEarlierSingleSinkSeparatesTheTwoWays)
{
    const std::string oldSpeaker = "module-null-sink sink_name=CorvalinkVAudio sink_properties=device.description=Sonelle(App)";
    const std::string oldMic = "module-remap-source source_name=CorvalinkVAudioMic master=CorvalinkVAudio.monitor "
                               "source_properties=device.description=Sonelle(App)";
    vyra::test::PulseServer pulse({"load-module module-null-sink sink_name=room_spk", "load-module " + oldSpeaker,
                                   "load-module " + oldMic, "set-default-sink room_spk"});
    ASSERT_TRUE(pulse.ready());
    ASSERT_EQ(system(("mkdir -p '" + dir_.path() + "/config/Corvalink'").c_str()), 0);
    std::ofstream(context_.stateFile) << oldSpeaker << "\n" << oldMic << "\n";
    std::string out;
    int rc = 0;
    {
        vyra::test::StdoutCapture capture;
        rc = vyra::kitwarden::Run({"install"}, context_);
        out = capture.Take();
    }
    ASSERT_EQ(rc, 0) << out;
    int32_t err = 0;
    AudioDevMonitor *m = AudioDevMonitorOpen(nullptr, nullptr, &err);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(AudioDevSetVisible(m, context_.stateFile.c_str(), "CorvalinkVAudio", 1), AUDIODEV_OK);
    EXPECT_EQ(AudioDevSetVisible(m, context_.stateFile.c_str(), "CorvalinkVAudioMic", 1), AUDIODEV_OK);
    AudioDevMonitorClose(m);
    const std::string modules = vyra::test::PulseServer::Output("pactl list short modules");
    EXPECT_EQ(modules.find("master=CorvalinkVAudio.monitor"), std::string::npos) << modules;
    EXPECT_EQ(Count(modules, "sink_name=CorvalinkVAudio "), 1u) << modules;
    EXPECT_EQ(Count(modules, "source_name=CorvalinkVAudioMic "), 1u) << modules;
    EXPECT_NE(vyra::test::PulseServer::Output("pactl list sources")
                  .find("device.master_device = \"CorvalinkVAudioMicSink.monitor\""),
              std::string::npos);
}

TEST_F(Procedures, WithoutASoundServerTheAudioStepsAreCounted)
{
    setenv("PULSE_SERVER", ("unix:" + dir_.path() + "/none").c_str(), 1);
    SetModprobe(1);
    std::string out;
    int rc = 0;
    {
        vyra::test::StdoutCapture capture;
        rc = vyra::kitwarden::Run({"install"}, context_);
        out = capture.Take();
    }
    unsetenv("PULSE_SERVER");
    EXPECT_EQ(rc, -4) << out;
    for (const char *line : {"install CorvalinkVAudio failed!\n", "install CorvalinkVCamera failed!\n",
                             "disable CorvalinkVAudio failed!\n", "enable CorvalinkVAudio failed!\n"}) {
        EXPECT_EQ(Count(out, line), 1u) << line << out;
    }
    // Six attempts at each endpoint, each followed by the longer pause.
    EXPECT_EQ(Count(out, "Corvalink Speaker not found.\nSetSpeakerDisable failed retry.\n"), 6u) << out;
    EXPECT_EQ(Count(out, "Corvalink Microphone not found.\nSetMicrohoneDisable failed retry.\n"), 6u) << out;
    EXPECT_EQ(slept_, 100 * 3 + 6000 + 2 * 6 * (100 + 500));
}

TEST_F(Procedures, RemoveCountsItsStepsAndEndsAtAFailedModuleRemoval)
{
    vyra::test::PulseServer pulse({"load-module module-null-sink sink_name=room_spk"});
    ASSERT_TRUE(pulse.ready());
    SetModprobe(0);
    {
        vyra::test::StdoutCapture capture;
        ASSERT_EQ(vyra::kitwarden::Run({"install"}, context_), 0);
        (void)capture.Take();
    }
    // The camera already gone: the module's removal runs and nothing is left to uninstall.
    std::string out;
    int rc = 0;
    {
        vyra::test::StdoutCapture capture;
        rc = vyra::kitwarden::Run({"remove"}, context_);
        out = capture.Take();
    }
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(ModprobeLog().find("-r v4l2loopback\n"), std::string::npos) << ModprobeLog();
    EXPECT_EQ(access(context_.stateFile.c_str(), F_OK), -1);
    EXPECT_EQ(access((context_.root + "/etc/modprobe.d/corvalink-vcamera.conf").c_str(), F_OK), -1);
    EXPECT_FALSE(Has(AUDIODEV_FLOW_RENDER, "CorvalinkVAudio"));

    // A node a consumer holds: the hide fails three times and is counted, so is the uninstall.
    dbl().AddNode(3, VYRA_VDEV_CAMERA_LABEL);
    dbl().SetRemoveError(3, EBUSY);
    {
        vyra::test::StdoutCapture capture;
        rc = vyra::kitwarden::Run({"remove"}, context_);
        out = capture.Take();
    }
    EXPECT_EQ(rc, -2) << out;
    EXPECT_EQ(Count(out, "CM_Disable_DevNode ret : 23\n"), 3u) << out;
    EXPECT_EQ(Count(out, "SetCameraDisable failed!\nCameraUnistall failed!\n"), 1u) << out;

    // A loader that fails the removal ends the procedure there, counted once.
    dbl().SetRemoveError(3, 0);
    SetModprobe(1);
    {
        vyra::test::StdoutCapture capture;
        rc = vyra::kitwarden::Run({"remove"}, context_);
        out = capture.Take();
    }
    EXPECT_EQ(rc, -1) << out;
    EXPECT_EQ(Count(out, "CM_Disable_DevNode ret : 0\n"), 1u) << out;
    EXPECT_EQ(Count(out, "CameraUnistall"), 0u) << out;
    EXPECT_FALSE(dbl().HasNode(3));
}

}  // namespace
