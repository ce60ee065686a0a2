// The device manager as the engine meets it: the monitor started with a recording callback
// table on a real monitor task, against a private PulseAudio server that carries the installer's
// module set and is changed with pactl; the rows of the share speaker, the BYOM and key
// speakerphones, the session reports and a handler calling back from inside a notification.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "audio_endpoint_policy.h"
#include "audio_win_manager.h"
#include "devmon_engine.h"
#include "endpoint_ids.h"
#include "vyra_test_files.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace manager_rows {

using devmon::NameFromId;
using devmon_test::Engine;
using vyra::test::PulseServer;

const char kByomSpk[] =
    "module-null-sink sink_name=corvalink_byom_spk rate=48000 sink_properties=device.description=Sonelle(App)";
const char kVAudio[] = "module-null-sink sink_name=CorvalinkVAudio rate=48000";
const char kByomMic[] =
    "module-remap-source source_name=corvalink_byom_mic master=CorvalinkVAudio.monitor "
    "source_properties=device.description=Sonelle(App)";

std::mutex g_logMu;
std::vector<std::string> g_logs;

size_t Logged(const std::string &part)
{
    std::lock_guard<std::mutex> lock(g_logMu);
    size_t n = 0;
    for (const std::string &l : g_logs) {
        n += l.find(part) != std::string::npos ? 1 : 0;
    }
    return n;
}

void KeepLog(const char *, int32_t, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = va_arg(args, const char *);
    va_end(args);
    std::lock_guard<std::mutex> lock(g_logMu);
    g_logs.push_back(text);
}

std::vector<AudWChar> Id(const std::string &name)
{
    std::vector<AudWChar> id(devmon::kIdUnits);
    EXPECT_TRUE(devmon::IdFromName(name, id.data(), id.size()));
    return id;
}

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

std::string DefaultSink()
{
    return Trim(PulseServer::Output("pactl get-default-sink"));
}

bool SinkMuted(const std::string &sink)
{
    return Trim(PulseServer::Output("pactl get-sink-mute " + sink)) == "Mute: yes";
}

std::string Ctrl(const AudMonitCtrlInfo &c)
{
    return std::to_string(c.portType) + "/" + std::to_string(c.cmd) + "/" + std::to_string(c.direct) + "/" +
           std::to_string(c.enable) + "/" + NameFromId(c.id);
}

// eventType/portType/direct/insert/channels/rate/period_size/period_count/mode id
std::string Event(const AudMonitEventInfo &e)
{
    const AudMonitPcmConfig &p = e.pcmConfig;
    return std::to_string(e.eventType) + "/" + std::to_string(e.portType) + "/" + std::to_string(e.direct) + "/" +
           std::to_string(e.insert) + "/" + std::to_string(p.channels) + "/" + std::to_string(p.rate) + "/" +
           std::to_string(p.period_size) + "/" + std::to_string(p.period_count) + "/" + std::to_string(p.mode) + " " +
           NameFromId(p.addr);
}

bool HasCtrl(const std::string &line)
{
    for (const AudMonitCtrlInfo &c : Engine::Get().Ctrls()) {
        if (Ctrl(c) == line) {
            return true;
        }
    }
    return false;
}

size_t CountEvent(const std::string &line)
{
    size_t n = 0;
    for (const AudMonitEventInfo &e : Engine::Get().Events()) {
        n += Event(e) == line ? 1 : 0;
    }
    return n;
}

class DevmonManager : public ::testing::Test {
protected:
    // The user's sink "spk" at 48 kHz, a source "mic", and the installer's modules; the state
    // file lists the installer's modules.
    void Start(uint32_t softType, const std::vector<std::string> &extra = {},
               const std::string &defaultSink = "spk", const std::vector<std::string> &stateLines = {})
    {
        std::vector<std::string> script = {"load-module module-null-sink sink_name=spk rate=48000 channels=2"};
        script.push_back(std::string("load-module ") + kByomSpk);
        script.push_back(std::string("load-module ") + kVAudio);
        script.push_back(std::string("load-module ") + kByomMic);
        script.push_back("load-module module-null-source source_name=mic rate=16000 channels=1");
        for (const std::string &e : extra) {
            script.push_back(e);
        }
        script.push_back("set-default-sink " + defaultSink);
        script.push_back("set-default-source mic");
        pulse_ = std::make_unique<PulseServer>(script);
        ASSERT_TRUE(pulse_->ready());
        if (serverGoneAtStart_) {
            pulse_->Kill();  // its socket stays, refusing: a server not started yet
        }
        std::string state = "# the installer's modules\n";
        for (const std::string &l : stateLines.empty() ? std::vector<std::string>{kByomSpk, kVAudio, kByomMic}
                                                        : stateLines) {
            state += l + "\n";
        }
        stateFile_ = dir_.path() + "/audio_modules.state";
        vyra::test::WriteBytes(stateFile_, state.data(), state.size());
        setenv("VYRA_AUDIO_MODULE_STATE", stateFile_.c_str(), 1);
        {
            std::lock_guard<std::mutex> lock(g_logMu);
            g_logs.clear();
        }
        AudioDeviceMonitorRegLog(KeepLog);
        engine_.Start();
        table_ = engine_.Table();
        const uint32_t ports[] = {20, 21, 22, 23, 24, 25, 26};
        ASSERT_EQ(engine_.Run([&] { return AudioDeviceMonitorInit("MONITOR_TASK", &table_, softType, ports, 7); }),
                  AUD_MONIT_INIT_OK);
        manager_ = devmon::OwnedManagerForTest();
        ASSERT_NE(manager_, nullptr);
        ASSERT_TRUE(manager_->HasEnumerator());
    }
    void TearDown() override
    {
        if (manager_ != nullptr) {
            engine_.Run([] { return AudioDeviceMonitorDeInit(); });
            engine_.Stop();
        }
        AudioDeviceMonitorRegLog(nullptr);
        unsetenv("VYRA_AUDIO_MODULE_STATE");
        pulse_.reset();
    }
    // The state of the last state report of an endpoint; 0 without one.
    uint32_t LastState(const std::string &name)
    {
        uint32_t state = 0;
        for (const auto &e : engine_.Endpoints("state")) {
            if (NameFromId(e.info.id) == name) {
                state = e.info.state;
            }
        }
        return state;
    }
    std::string Load(const std::string &args)
    {
        return Trim(PulseServer::Output("pactl load-module " + args));
    }
    // The manager's own view of a speaker's mute.
    bool Muted(const std::string &id)
    {
        for (const auto &e : manager_->Speakers()) {
            if (NameFromId(e.id) == id) {
                return e.isMuted != 0;
            }
        }
        return false;
    }
    static std::string Saved(devmon::AudioWinManager *m) { return NameFromId(m->SavedSystemSpk().data()); }

    // Whether the monitor starts while no server answers on the socket (Start() ends the one it
    // started; pulse_->Start() brings it back).
    bool serverGoneAtStart_ = false;
    Engine &engine_ = Engine::Get();
    AudMonitCallbacks table_{};
    vyra::test::TempDir dir_{"devmon"};
    std::string stateFile_;
    std::unique_ptr<PulseServer> pulse_;
    devmon::AudioWinManager *manager_ = nullptr;
};

TEST_F(DevmonManager, ListsFollowTheServerAndKeepOneEntryPerEndpoint)
{
    Start(0);
    // Render endpoints, capture endpoints, then the two defaults; no monitor source among them.
    std::vector<std::string> loaded;
    for (const auto &e : engine_.Endpoints()) {
        loaded.push_back(e.slot + " " + e.id() + " " + std::to_string(e.info.portType) + "/" +
                         std::to_string(e.info.direct));
    }
    EXPECT_EQ(loaded, (std::vector<std::string>{"added spk 23/2", "added corvalink_byom_spk 23/2",
                                                "added CorvalinkVAudio 23/2", "added corvalink_byom_mic 22/1",
                                                "added mic 22/1", "default spk 23/2", "default mic 22/1"}));
    for (const auto &m : manager_->Microphones()) {
        EXPECT_EQ(std::string(m.name).find("Monitor of"), std::string::npos) << m.name;
    }
    EXPECT_EQ(Saved(manager_), "spk");
    const AudWChar *ultra = AudioGetUltraDeviceId();
    ASSERT_NE(ultra, nullptr);
    EXPECT_EQ(NameFromId(ultra), "mic");
    EXPECT_EQ(AudioGetDeviceSampleRate(Id("spk").data()), 48000u);
    EXPECT_EQ(AudioGetDeviceSampleRate(Id("absent").data()), 0u);
    EXPECT_EQ(Logged("AudioGetDeviceSampleRate err0x80004003"), 1u);

    // A sink added and removed: one report each, and the engine asked to end watches on it.
    const std::string index = Load("module-null-sink sink_name=extra");
    ASSERT_TRUE(vyra::test::WaitFor([&] { return engine_.Count("added", "extra") == 1; }, 30000));
    ASSERT_EQ(pulse_->Pactl("set-default-sink extra"), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return engine_.Count("default", "extra") == 1; }, 30000));
    EXPECT_EQ(Saved(manager_), "extra");
    // The default's monitor source is no capture endpoint: the engine hears that no microphone
    // is the default, by a record without an id.
    ASSERT_EQ(pulse_->Pactl("set-default-source extra.monitor"), 0);
    ASSERT_EQ(pulse_->Pactl("set-default-sink spk"), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return engine_.Count("default", "spk") == 2; }, 30000));
    EXPECT_EQ(engine_.Count("default", "extra.monitor"), 0u);
    EXPECT_EQ(engine_.Count("default", ""), 1u);
    EXPECT_EQ(engine_.Endpoints("default").size(), 5u);
    EXPECT_EQ(AudioGetUltraDeviceId(), nullptr);
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return engine_.Count("removed", "extra") == 1; }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([] { return HasCtrl("0/0/0/0/extra"); }, 30000));
    EXPECT_EQ(engine_.Count("added", "extra"), 1u);

    // A second add for a listed endpoint changes nothing.
    const size_t speakers = manager_->Speakers().size();
    EXPECT_EQ(manager_->OnDeviceAdded(Id("spk").data()), 0);
    EXPECT_EQ(manager_->Speakers().size(), speakers);
    EXPECT_EQ(engine_.Count("added", "spk"), 1u);
}

// Volume and gain of a watched endpoint, the soft ports' doubled active reports, the endpoint
// free soft device and the ultrasound microphone on the default source.
TEST_F(DevmonManager, SessionReportsVolumesAndGains)
{
    Start(0);
    engine_.Clear();
    engine_.Run([] {
        AudioMonActivateDevice(Id("spk").data(), 23, 2, 1);
        return 0;
    });
    // A starting session reports a zero format first, then the filled one.
    std::vector<std::string> events;
    for (const auto &e : engine_.Events()) {
        events.push_back(Event(e));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"1/23/2/1/0/0/0/0/0 spk", "1/23/2/1/2/48000/480/4/0 spk"}));
    ASSERT_EQ(pulse_->Pactl("set-sink-volume spk 50%"), 0);
    ASSERT_EQ(pulse_->Pactl("set-sink-mute spk 1"), 0);
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            for (const auto &e : engine_.Endpoints("volume")) {
                if (e.id() == "spk" && e.info.isMuted == 1 && e.info.volLevel > 0.49f && e.info.volLevel < 0.51f) {
                    return true;
                }
            }
            return false;
        },
        30000));
    engine_.Run([] {
        AudioMonSetDeviceGain(Id("spk").data(), 23, 2, 30);
        AudioMonSetDeviceGain(Id("spk").data(), 20, 2, 80);  // only the soft ports take a gain
        return 0;
    });
    EXPECT_NE(PulseServer::Output("pactl get-sink-volume spk").find("30%"), std::string::npos);
    EXPECT_EQ(Logged("SetDevice:spk Gain:0.30 success:1\n"), 1u);
    EXPECT_EQ(Logged("Gain:0.80"), 0u);
    engine_.Run([] {
        AudioMonActivateDevice(Id("spk").data(), 23, 2, 0);
        return 0;
    });
    EXPECT_EQ(Event(engine_.Events().back()), "1/23/2/0/0/0/0/0/0 spk");

    engine_.Clear();
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 25, 1, 1);
        AudioMonActivateDevice(nullptr, 26, 1, 1);
        return 0;
    });
    events.clear();
    for (const auto &e : engine_.Events()) {
        events.push_back(Event(e));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"1/22/1/1/0/0/0/0/2 ", "1/22/1/1/2/48000/384/4/2 ",
                                                "1/26/1/1/0/0/0/0/1 mic", "1/26/1/1/1/16000/160/4/1 mic"}));
    // The ultrasound watch follows the default microphone through the engine.
    ASSERT_EQ(pulse_->Pactl("set-default-source corvalink_byom_mic"), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return CountEvent("1/26/1/1/0/0/0/0/1 corvalink_byom_mic") == 1; }, 30000));
    EXPECT_TRUE(HasCtrl("26/1/1/1/corvalink_byom_mic"));
    EXPECT_EQ(CountEvent("1/26/1/0/0/0/0/0/1 mic"), 1u);
}

// With no microphone, a sink's monitor the default recording device, there is nothing to scan
// with: nothing is switched, and the reason is logged.
TEST_F(DevmonManager, TheScanSaysWhyAMonitorAsTheDefaultSourceIsNotHeard)
{
    Start(0);
    // No microphone left (the modules by index: 4 the BYOM microphone, 5 "mic").
    ASSERT_EQ(pulse_->Pactl("unload-module 5"), 0);
    ASSERT_EQ(pulse_->Pactl("unload-module 4"), 0);
    ASSERT_EQ(pulse_->Pactl("set-default-source spk.monitor"), 0);
    // The server's default may pass to the BYOM microphone once "mic" went, and the manager may
    // read it so while it still lists that microphone: no default microphone for a moment is not
    // yet none left. Once the manager has seen both go, no later reading names a microphone.
    ASSERT_TRUE(vyra::test::WaitFor([&] {
        return engine_.Count("removed", "mic") == 1 &&
               engine_.Count("state", "corvalink_byom_mic") + engine_.Count("removed", "corvalink_byom_mic") >= 1;
    }, 30000)) << "removed " << engine_.Endpoints("removed").size() << ", state " << engine_.Endpoints("state").size();
    ASSERT_TRUE(vyra::test::WaitFor([&] { return manager_->DefaultMicrophoneId() == nullptr; }, 30000));
    engine_.Clear();
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 26, 1, 1);
        return 0;
    });
    EXPECT_EQ(Logged("ultra mic not found: the default recording device is no microphone"), 1u);
    EXPECT_TRUE(engine_.Events().empty());
}

// The user makes a sink's monitor the default recording device while the microphone stays
// plugged in: the manager has no default microphone any more, tells the engine of a default
// change with no endpoint, and the scan says why it hears nothing.
TEST_F(DevmonManager, AMonitorMadeTheDefaultSourceClearsTheDefaultMicrophone)
{
    Start(0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return devmon::NameFromId(AudioGetUltraDeviceId()) == "mic"; }, 30000));
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 26, 1, 1);
        return 0;
    });
    engine_.Clear();
    ASSERT_EQ(pulse_->Pactl("set-default-source spk.monitor"), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return manager_->DefaultMicrophoneId() == nullptr; }, 30000))
        << "the microphone stays the default after a monitor was made the default source";
    EXPECT_EQ(AudioGetUltraDeviceId(), nullptr);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return engine_.Count("default", "") == 1u; }, 30000));
    const std::vector<devmon_test::Endpoint> told = engine_.Endpoints("default");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].info.direct, 1u);
    EXPECT_EQ(told[0].info.name[0], '\0');
    // The scan was on: it says why it hears nothing now.
    EXPECT_EQ(Logged("ultra mic not found: the default recording device is no microphone"), 1u);
    // The microphone made the default again is the scan's again.
    ASSERT_EQ(pulse_->Pactl("set-default-source mic"), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return devmon::NameFromId(AudioGetUltraDeviceId()) == "mic"; }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([] { return HasCtrl("26/1/1/1/mic"); }, 30000)) << "the scan does not follow";
    EXPECT_EQ(engine_.Count("default", ""), 1u);
}

// The sound server not there yet when the monitor starts: the share and the ultrasonic scan
// asked for meanwhile take up the default output and the default microphone once the server
// comes and the monitor reports them.
TEST_F(DevmonManager, RequestsMadeBeforeTheSoundServerAnswersAreTakenUpOnceItDoes)
{
    serverGoneAtStart_ = true;
    ASSERT_NO_FATAL_FAILURE(Start(1));
    EXPECT_EQ(Logged("the sound server does not answer"), 1u);
    EXPECT_TRUE(manager_->Speakers().empty());
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 20, 3, 1);
        AudioMonActivateDevice(nullptr, 26, 1, 1);
        return 0;
    });
    EXPECT_EQ(Logged("Activate[1] Share: no default device yet"), 1u);
    EXPECT_TRUE(engine_.Events().empty());

    pulse_->Start();
    ASSERT_TRUE(pulse_->ready());
    // A watch started on an endpoint: its port, the endpoint and the endpoint's format.
    const auto started = [this](uint32_t port, const std::string &name, uint32_t rate) {
        for (const AudMonitEventInfo &e : engine_.Events()) {
            if (e.portType == port && e.insert == 1u && e.pcmConfig.rate == rate &&
                NameFromId(e.pcmConfig.addr) == name) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(vyra::test::WaitFor([&] { return started(20, "spk", 48000); }, 30000))
        << "the share never watched the default output";
    EXPECT_TRUE(vyra::test::WaitFor([&] { return started(26, "mic", 16000); }, 30000))
        << "the scan never listened on the default microphone";
    EXPECT_EQ(Saved(manager_), "spk");
    EXPECT_FALSE(manager_->Speakers().empty());
}

TEST_F(DevmonManager, ByomSpeakerBecomesTheDefaultAndIsShownAndHidden)
{
    Start(0);
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 21, 1, 1);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([] { return DefaultSink() == "corvalink_byom_spk"; }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return engine_.Count("default", "corvalink_byom_spk") == 1; }, 30000));
    EXPECT_EQ(Saved(manager_), "spk");  // the virtual speaker is never the user's own
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 21, 1, 0);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([] { return DefaultSink() == "spk"; }, 30000));

    // Not sharing: hidden (its module unloaded, the endpoint listed disabled), then shown with its
    // watch restarted.
    engine_.Clear();
    engine_.Run([] {
        AudioMonOpenDevice(nullptr, 21, 1, 0);
        return 0;
    });
    EXPECT_EQ(Logged("SetVisibility spk:Sonelle(App), enable:0 ret:0"), 1u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return engine_.Count("state", "corvalink_byom_spk") == 1; }, 30000));
    EXPECT_EQ(LastState("corvalink_byom_spk"), devmon::kStateDisabled);
    EXPECT_EQ(engine_.Count("removed", "corvalink_byom_spk"), 0u);
    EXPECT_EQ(PulseServer::Output("pactl list short modules").find("corvalink_byom_spk"), std::string::npos);
    engine_.Run([] {
        AudioMonOpenDevice(nullptr, 21, 1, 1);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([&] { return engine_.Count("state", "corvalink_byom_spk") == 2; }, 30000));
    EXPECT_EQ(LastState("corvalink_byom_spk"), devmon::kStateActive);
    ASSERT_TRUE(vyra::test::WaitFor([] { return HasCtrl("21/2/1/1/corvalink_byom_spk"); }, 30000));
    ASSERT_TRUE(
        vyra::test::WaitFor([] { return CountEvent("0/21/3/1/2/48000/480/4/0 corvalink_byom_spk") == 1; }, 30000));
    EXPECT_EQ(Logged("corvalink byom device state active.Sonelle(App)"), 1u);

    // Sharing: the virtual speaker stays; closing the share port hides it.
    engine_.Run([] {
        AudioMonOpenDevice(nullptr, 20, 3, 1);
        AudioMonOpenDevice(nullptr, 21, 1, 0);
        return 0;
    });
    EXPECT_EQ(Logged("The sound card is not hidden in the sharing."), 1u);
    EXPECT_NE(PulseServer::Output("pactl list short sinks").find("corvalink_byom_spk"), std::string::npos);
    engine_.Run([] {
        AudMonitCtrlInfo closeShare{};
        closeShare.portType = 20;
        closeShare.cmd = 2;
        closeShare.enable = 0;
        AudioMonDevControl(&closeShare);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([&] { return engine_.Count("state", "corvalink_byom_spk") == 3; }, 30000));
    EXPECT_EQ(LastState("corvalink_byom_spk"), devmon::kStateDisabled);

    // The microphone: hidden and shown the same way.
    engine_.Run([] {
        AudioMonOpenDevice(nullptr, 21, 2, 0);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([&] { return engine_.Count("state", "corvalink_byom_mic") == 1; }, 30000));
    EXPECT_EQ(LastState("corvalink_byom_mic"), devmon::kStateDisabled);
    engine_.Run([] {
        AudioMonOpenDevice(nullptr, 21, 2, 1);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([] { return HasCtrl("21/2/2/1/corvalink_byom_mic"); }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([] { return CountEvent("0/21/4/1/2/48000/480/4/0 corvalink_byom_mic") == 1; },
                                    30000));
}

// Notifications the sound server never sends (a disabled endpoint, a default that is not
// listed), delivered as the notification client would.
TEST_F(DevmonManager, StateChangesAndUnlistedDefaults)
{
    Start(0);
    engine_.Clear();
    EXPECT_EQ(manager_->OnDeviceStateChanged(Id("spk").data(), devmon::kStateDisabled), 0);
    ASSERT_EQ(engine_.Count("state", "spk"), 1u);
    EXPECT_EQ(engine_.Endpoints("state")[0].info.state, devmon::kStateDisabled);
    EXPECT_TRUE(HasCtrl("0/0/0/0/spk"));  // the engine ends the watches on it
    EXPECT_EQ(manager_->Speakers()[0].state, devmon::kStateDisabled);
    EXPECT_EQ(manager_->OnDeviceStateChanged(Id("spk").data(), 0x10), 0);
    EXPECT_EQ(manager_->Speakers()[0].state, devmon::kStateOther);
    EXPECT_EQ(manager_->OnDefaultDeviceChanged(Id("absent").data(), devmon::kFlowCapture), 0);
    EXPECT_TRUE(engine_.Endpoints("default").empty());
    EXPECT_EQ(AudioGetUltraDeviceId(), nullptr);  // the listed one is no longer the default
}

// Soft type 2: only active endpoints, a disabled one leaves the lists, reports carry mode 3.
TEST_F(DevmonManager, OnlyActiveEndpointsWithSoftTypeTwo)
{
    Start(2);
    engine_.Clear();
    EXPECT_EQ(manager_->OnDeviceStateChanged(Id("spk").data(), devmon::kStateDisabled), 0);
    EXPECT_EQ(engine_.Count("state", "spk"), 1u);
    EXPECT_EQ(engine_.Count("removed", "spk"), 1u);
    for (const auto &e : manager_->Speakers()) {
        EXPECT_NE(NameFromId(e.id), "spk");
    }
    engine_.Run([] {
        AudioMonActivateDevice(Id("mic").data(), 22, 1, 1);
        return 0;
    });
    ASSERT_FALSE(engine_.Events().empty());
    EXPECT_EQ(Event(engine_.Events().back()), "1/22/1/1/1/16000/160/4/3 mic");
}

// The installer hid the speakerphone and the microphone before the program started (their
// modules recorded, unloaded): both are listed, disabled, under their friendly names, so that the
// engine knows the BYOM driver; BYOM's open shows them and hands each open back to the engine.
TEST_F(DevmonManager, EndpointsTheInstallerHidBeforeTheStartAreListedAndShownForByom)
{
    // The script's modules by their index: 0 the protocol, 1 "spk", 2 the speakerphone, 3 the
    // microphone's sink, 4 the microphone.
    Start(0, {"unload-module 4", "unload-module 2"});
    ASSERT_EQ(PulseServer::Output("pactl list short modules").find("corvalink_byom"), std::string::npos);
    const auto listed = [&](bool speaker, const std::string &name) -> const AudIMMDeviceInfo * {
        static AudIMMDeviceInfo copy;
        for (const AudIMMDeviceInfo &e : speaker ? manager_->Speakers() : manager_->Microphones()) {
            if (NameFromId(e.id) == name) {
                copy = e;
                return &copy;
            }
        }
        return nullptr;
    };
    for (const auto &[speaker, name] : {std::pair<bool, const char *>{true, "corvalink_byom_spk"},
                                        std::pair<bool, const char *>{false, "corvalink_byom_mic"}}) {
        SCOPED_TRACE(name);
        const AudIMMDeviceInfo *e = listed(speaker, name);
        ASSERT_NE(e, nullptr) << "a hidden endpoint of the installer is not listed";
        EXPECT_EQ(e->state, devmon::kStateDisabled);
        EXPECT_STREQ(e->name, "Sonelle(App)");
        EXPECT_GE(engine_.Count("added", name), 1u) << "the engine does not know it";
    }
    engine_.Clear();
    engine_.Run([] {
        AudioMonOpenDevice(nullptr, 21, 1, 1);
        AudioMonOpenDevice(nullptr, 21, 2, 1);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([] { return HasCtrl("21/2/1/1/corvalink_byom_spk"); }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([] { return HasCtrl("21/2/2/1/corvalink_byom_mic"); }, 30000));
    EXPECT_NE(PulseServer::Output("pactl list short sinks").find("corvalink_byom_spk"), std::string::npos);
    EXPECT_NE(PulseServer::Output("pactl list short sources").find("corvalink_byom_mic"), std::string::npos);
    EXPECT_EQ(listed(true, "corvalink_byom_spk")->state, devmon::kStateActive);
    EXPECT_EQ(listed(false, "corvalink_byom_mic")->state, devmon::kStateActive);
}

TEST_F(DevmonManager, OnlyTheInstallersEndpointsAreHidden)
{
    Start(0, {}, "spk", {kByomSpk});
    engine_.Run([&] {
        AudioMonOpenDevice(nullptr, 21, 2, 0);  // the BYOM microphone is not in this state file
        return 0;
    });
    EXPECT_EQ(Logged("SetVisibility corvalink_byom_mic unsupported"), 1u);
    EXPECT_EQ(Logged("SetVisibility mic:Sonelle(App), enable:0 ret:-1"), 1u);
    EXPECT_NE(PulseServer::Output("pactl list short sources").find("corvalink_byom_mic"), std::string::npos);
    EXPECT_EQ(devmon::ModuleStateFile(), stateFile_);
}

// The share's watch follows the default output; the share's mute of the output leaves the output
// as the user has it, since a muted sink's monitor would send the room silence.
TEST_F(DevmonManager, ShareSpeakerWatchFollowsTheDefaultAndLeavesItsMute)
{
    Start(0, {"load-module module-null-sink sink_name=other rate=44100"});
    engine_.Clear();
    auto activate = [](uint32_t enable) {
        AudMonitCtrlInfo c{};
        c.portType = 20;
        c.cmd = 1;
        c.enable = enable;
        AudioMonDevControl(&c);
        return 0;
    };
    engine_.Run([&] { return activate(1); });
    EXPECT_EQ(Logged("Activate[1] Share Default Device:Null Output."), 1u);
    ASSERT_EQ(engine_.Events().size(), 1u);  // a connection event is reported once, filled
    EXPECT_EQ(Event(engine_.Events()[0]), "0/20/3/1/2/48000/480/4/0 spk");

    // Muted by the user before the share mute: still muted after it ends.
    ASSERT_EQ(pulse_->Pactl("set-sink-mute spk 1"), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Muted("spk"); }, 30000));
    engine_.Run([] {
        AudioMonSetDeviceMute(nullptr, 20, 3, 1);
        AudioMonSetDeviceMute(nullptr, 20, 3, 0);
        return 0;
    });
    EXPECT_TRUE(SinkMuted("spk"));
    EXPECT_EQ(AudioGetDeviceMute(Id("spk").data()), 1u);

    // Not muted by the user: the share's mute leaves it playing, also once the default moves and
    // the engine moves the watch.
    ASSERT_EQ(pulse_->Pactl("set-sink-mute spk 0"), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return !Muted("spk"); }, 30000));
    engine_.Run([] {
        AudioMonSetDeviceMute(nullptr, 20, 3, 1);
        return 0;
    });
    EXPECT_FALSE(SinkMuted("spk"));
    EXPECT_EQ(Logged("corvalink mute of Null Output left as it is: its loopback would record silence."), 3u);
    ASSERT_EQ(pulse_->Pactl("set-default-sink other"), 0);
    ASSERT_TRUE(vyra::test::WaitFor([] { return HasCtrl("20/1/1/1/other"); }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([] { return CountEvent("0/20/3/1/2/44100/441/4/0 other") == 1; }, 30000));
    EXPECT_EQ(CountEvent("0/20/3/0/0/0/0/0/0 spk"), 1u);
    EXPECT_FALSE(SinkMuted("spk"));
    EXPECT_FALSE(SinkMuted("other"));
    engine_.Run([] {
        AudioMonSetDeviceMute(nullptr, 20, 3, 0);
        return 0;
    });
    EXPECT_FALSE(SinkMuted("other"));
    engine_.Run([&] { return activate(0); });
    EXPECT_EQ(CountEvent("0/20/3/0/0/0/0/0/0 other"), 1u);
}

// The share port activated as a request (not handed back): with the PC client the virtual
// speaker becomes the default and the share watch follows it there through the engine.
TEST_F(DevmonManager, ShareRequestBringsTheVirtualSpeakerAlong)
{
    Start(0);
    engine_.Clear();
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 20, 3, 1);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([] { return DefaultSink() == "corvalink_byom_spk"; }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([] { return HasCtrl("20/1/1/1/corvalink_byom_spk"); }, 30000));
    // (The watch may start on the user's sink and move, or start on the virtual one at once.)
    ASSERT_TRUE(
        vyra::test::WaitFor([] { return CountEvent("0/20/3/1/2/48000/480/4/0 corvalink_byom_spk") >= 1; }, 30000));
    EXPECT_EQ(Saved(manager_), "spk");
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 20, 3, 0);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([] { return DefaultSink() == "spk"; }, 30000));
    EXPECT_GE(CountEvent("0/20/3/0/0/0/0/0/0 corvalink_byom_spk"), 1u);
}

TEST_F(DevmonManager, KeySpeakerphoneAndTheUsersSpeakerAfterIt)
{
    // Soft type 1: neither the key nor the display endpoint counts as the user's speaker.
    Start(1, {"load-module module-null-sink sink_name=key sink_properties=device.description=Sonelle(Key)"}, "key");
    EXPECT_EQ(Saved(manager_), "");
    ASSERT_EQ(pulse_->Pactl("set-default-sink corvalink_byom_spk"), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return Saved(manager_) == "corvalink_byom_spk"; }, 30000));
    // A suspended sink is present: it is the key endpoint.
    ASSERT_EQ(pulse_->Pactl("suspend-sink key 1"), 0);
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 24, 1, 1);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([] { return DefaultSink() == "key"; }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return engine_.Count("default", "key") == 2; }, 30000));
    EXPECT_EQ(Saved(manager_), "corvalink_byom_spk");
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 24, 1, 0);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([] { return DefaultSink() == "corvalink_byom_spk"; }, 30000));
    // Running, and no other direction than 1 counts.
    ASSERT_EQ(pulse_->Pactl("suspend-sink key 0"), 0);
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 24, 2, 1);
        return 0;
    });
    EXPECT_EQ(DefaultSink(), "corvalink_byom_spk");
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 24, 1, 1);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([] { return DefaultSink() == "key"; }, 30000));
}

TEST_F(DevmonManager, KeyDeactivatedWithoutASavedSpeakerPicksTheFirstOrdinaryOne)
{
    Start(1, {"load-module module-null-sink sink_name=key sink_properties=device.description=Sonelle(Key)"}, "key");
    ASSERT_EQ(Saved(manager_), "");
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 24, 1, 0);
        return 0;
    });
    ASSERT_TRUE(vyra::test::WaitFor([] { return DefaultSink() == "spk"; }, 30000));
    EXPECT_EQ(Logged("activate[0] corvalinkKey, set default device:Null Output"), 1u);
    // Without a key endpoint nothing changes.
    const std::string index = Trim(PulseServer::Output("pactl list short modules | grep sink_name=key | cut -f1"));
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return engine_.Count("removed", "key") == 1; }, 30000));
    engine_.Run([] {
        AudioMonActivateDevice(nullptr, 24, 1, 1);
        return 0;
    });
    EXPECT_EQ(Logged("keySpk Device not found"), 1u);
    EXPECT_EQ(DefaultSink(), "spk");
}

// The engine's handler calls back into the monitor from inside a notification: it completes.
TEST_F(DevmonManager, HandlerMayCallTheMonitorFromInsideANotification)
{
    std::atomic<bool> done{false};
    engine_.inside = [&](const devmon_test::Endpoint &e) {
        if (e.slot == "added" && e.id() == "inner") {
            AudioMonSetDeviceMute(e.info.id, 23, 2, 1);
            done = true;
        }
    };
    Start(0);
    Load("module-null-sink sink_name=inner");
    ASSERT_TRUE(vyra::test::WaitFor([&] { return done.load(); }, 30000));
    EXPECT_TRUE(SinkMuted("inner"));
}

}  // namespace manager_rows
