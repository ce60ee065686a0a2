// The notification objects against a private PulseAudio server changed by pactl, reporting to a
// recording manager: endpoint lists and changes, session watches with their formats, volumes
// and the end of the server, and a manager that calls back from inside a notification.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "audio_imm_device_client.h"
#include "audio_session_event.h"
#include "endpoint_access.h"
#include "endpoint_ids.h"
#include "vyra_audiodev.h"
#include "vyra_test_pulse.h"
#include "vyra_test_wait.h"

namespace {

using devmon::NameFromId;
using vyra::test::PulseServer;

// Converts an endpoint name to the unit buffer the functions under test take. The vector is a
// temporary in calls such as `Id("spk").data()`, so the pointer is good only until that full
// expression ends. EXPECT is used because ASSERT needs a function that returns void.
std::vector<AudWChar> Id(const std::string &name)
{
    std::vector<AudWChar> id(devmon::kIdUnits);
    EXPECT_TRUE(devmon::IdFromName(name, id.data(), id.size()));
    return id;
}

// Field order matters to the expected strings: portType/direct/channels/rate/periodSize/active. A
// session begun with `Initialize(3, id, 20)` on a 48000 Hz stereo sink reads "20/3/2/48000/480/1",
// the third argument coming first.
std::string Cfg(const AudioWinDevConfig &c)
{
    return std::to_string(c.portType) + "/" + std::to_string(c.direct) + "/" + std::to_string(c.channels) + "/" +
           std::to_string(c.rate) + "/" + std::to_string(c.periodSize) + "/" + std::to_string(c.active);
}

// Every call as a line "Name id args", in order, from whichever thread.
class RecordingBase : public devmon::IAudioBaseInterface {
public:
    // Runs inside every call, on the caller's thread.
    void SetInside(std::function<void(const std::string &)> f)
    {
        std::lock_guard<std::mutex> lock(mu_);
        inside_ = std::move(f);
    }

    int32_t OnDeviceAdded(const AudWChar *id) override { return Add("Added " + NameFromId(id)); }
    int32_t OnDeviceRemoved(const AudWChar *id) override { return Add("Removed " + NameFromId(id)); }
    void OnSessionActive(const AudWChar *id, uint32_t, const AudioWinDevConfig &c, bool active) override
    {
        // Two flags end this line: the one inside the config, then the call's own argument, as in
        // ".../480/1 1".
        Add("Active " + NameFromId(id) + " " + Cfg(c) + " " + (active ? "1" : "0"));
    }
    int32_t OnDefaultDeviceChanged(const AudWChar *id, uint32_t flow) override
    {
        return Add("Default " + NameFromId(id) + " " + std::to_string(flow));
    }
    int32_t OnDeviceStateChanged(const AudWChar *id, uint32_t state) override
    {
        return Add("State " + NameFromId(id) + " " + std::to_string(state));
    }
    // Accepted but not recorded, since some tests compare the complete list of lines.
    int32_t OnPropertyValueChanged(const AudWChar *, uint32_t) override { return 0; }
    void OnSimpleVolumeChanged(float volume, bool muted) override
    {
        // Adding 0.5 rounds to the nearest percent. A float just under 0.6 gives 60, where plain
        // truncation would give 59.
        Add("Simple " + std::to_string(static_cast<int>(volume * 100 + 0.5f)) + " " + (muted ? "1" : "0"));
    }
    void OnVolumeChanged(const AudWChar *id, uint32_t, float volume, bool muted) override
    {
        Add("Volume " + NameFromId(id) + " " + std::to_string(static_cast<int>(volume * 100 + 0.5f)) + " " +
            (muted ? "1" : "0"));
    }
    void OnDisplayNameChanged(const AudWChar *id, uint32_t, const char *name) override
    {
        Add("Name " + NameFromId(id) + " " + name);
    }
    void OnSessionFormatChanged(const AudWChar *id, uint32_t, const AudioWinDevConfig &c) override
    {
        Add("Format " + NameFromId(id) + " " + Cfg(c));
    }
    void OnSessionStateChanged(const AudWChar *id, uint32_t, uint32_t state) override
    {
        Add("SessionState " + NameFromId(id) + " " + std::to_string(state));
    }

    // A line not seen within the wait fails with every line the manager was told.
    ::testing::AssertionResult WaitFor(const std::string &line)
    {
        // The predicate is tested before sleeping and looks at the whole history, so a line told
        // earlier succeeds at once and nothing is consumed. To wait for a repeat of the same line,
        // compare `Count` instead. The predicate runs with `mu_` held, hence `CountLocked`:
        // `Count` would lock the same non-recursive mutex again.
        std::unique_lock<std::mutex> lock(mu_);
        if (cv_.wait_for(lock, std::chrono::seconds(30), [&] { return CountLocked(line) > 0; })) {
            return ::testing::AssertionSuccess();
        }
        ::testing::AssertionResult r = ::testing::AssertionFailure();
        r << "\"" << line << "\" not told within 30 s; told:";
        for (const std::string &l : lines_) {
            r << "\n  " << l;
        }
        return r;
    }
    size_t Count(const std::string &line)
    {
        std::lock_guard<std::mutex> lock(mu_);
        return CountLocked(line);
    }
    // Returns a copy, so a test can walk it while a notification thread goes on appending.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mu_);
        return lines_;
    }

private:
    int32_t Add(const std::string &line)
    {
        // The hook is copied under the lock but run outside it, so it can take as long as it needs
        // or use this object's locking methods without deadlock.
        std::function<void(const std::string &)> f;
        {
            std::lock_guard<std::mutex> lock(mu_);
            f = inside_;
        }
        if (f) {
            // The hook runs before the line is recorded. Once `WaitFor` has seen a line, the hook
            // for that line has therefore returned, and its results can be read.
            f(line);
        }
        std::lock_guard<std::mutex> lock(mu_);
        lines_.push_back(line);
        cv_.notify_all();
        return 0;
    }
    // The caller must hold `mu_`. Lines match whole, so "Simple 60" would not count "Simple 60 0".
    size_t CountLocked(const std::string &line)
    {
        size_t n = 0;
        for (const std::string &l : lines_) {
            n += l == line ? 1 : 0;
        }
        return n;
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    std::function<void(const std::string &)> inside_;
};

std::atomic<int> g_sleeps{0};
// Stands in for the session's sleep: it checks the requested delay and returns at once, so the
// retries take no real time.
void CountSleep(uint32_t ms)
{
    EXPECT_EQ(ms, devmon::kFormatRetryMs);
    ++g_sleeps;
}

// One server is shared by the suite, while the manager and enumerator are new for each test. Tests
// must therefore put back the defaults and unload the sinks they add: the first test compares the
// complete endpoint list. Clients and sessions are locals of the test body, so they are destroyed
// before the manager and enumerator they point to.
class DevmonNotify : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Order matters: the remapped source needs `CorvalinkVAudio.monitor`, which exists only
        // once that sink is loaded, and the defaults can name only loaded devices. The first test
        // also expects the sinks in this order.
        pulse_ = new PulseServer({
            "load-module module-null-sink sink_name=spk rate=48000 channels=2",
            "load-module module-null-sink sink_name=corvalink_byom_spk sink_properties=device.description=Sonelle(App)",
            "load-module module-null-sink sink_name=CorvalinkVAudio",
            "load-module module-remap-source source_name=corvalink_byom_mic master=CorvalinkVAudio.monitor "
            "source_properties=device.description=Sonelle(App)",
            "set-default-sink spk",
            "set-default-source corvalink_byom_mic",
        });
    }
    static void TearDownTestSuite()
    {
        delete pulse_;
        pulse_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(pulse_->ready());
        enumerator_ = devmon::Enumerator::Create();
        ASSERT_NE(enumerator_, nullptr);
    }
    // Runs even when an ASSERT ended the body early, so `CountSleep` does not stay installed for
    // later tests.
    void TearDown() override { devmon::SetSessionSleepForTest(nullptr); }
    // pactl prints the new module's index followed by a newline. The newline is stripped so that
    // the index can be appended to "unload-module ".
    static std::string Load(const std::string &args)
    {
        std::string index = PulseServer::Output("pactl load-module " + args);
        while (!index.empty() && index.back() == '\n') {
            index.pop_back();
        }
        return index;
    }

    static PulseServer *pulse_;
    RecordingBase manager_;
    std::unique_ptr<devmon::Enumerator> enumerator_;
};

PulseServer *DevmonNotify::pulse_ = nullptr;

TEST_F(DevmonNotify, LoadsTheListsThenTheDefaultsAndFollowsChanges)
{
    devmon::AudioIMMDeviceClient client(&manager_, enumerator_.get());
    client.LoadIMMDeviceInfo();
    // Compared with no wait, so the load must report everything before it returns: sinks, then the
    // source, then the default for flow 0 and for flow 1.
    EXPECT_EQ(manager_.Lines(),
              (std::vector<std::string>{"Added spk", "Added corvalink_byom_spk", "Added CorvalinkVAudio",
                                        "Added corvalink_byom_mic", "Default spk 0", "Default corvalink_byom_mic 1"}));
    const std::string index = Load("module-null-sink sink_name=extra");
    ASSERT_TRUE(manager_.WaitFor("Added extra"));
    ASSERT_EQ(pulse_->Pactl("set-default-sink extra"), 0);
    ASSERT_TRUE(manager_.WaitFor("Default extra 0"));
    // The default goes back to spk before the unload, so the sink being removed is not the default
    // one and later tests find spk in place.
    ASSERT_EQ(pulse_->Pactl("set-default-sink spk"), 0);
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    ASSERT_TRUE(manager_.WaitFor("Removed extra"));
    EXPECT_EQ(manager_.Count("Added extra"), 1u);
    // PulseAudio gives a sink a monitor source named after it, so loading "extra" also made
    // "extra.monitor". No line may mention one.
    for (const std::string &l : manager_.Lines()) {
        EXPECT_EQ(l.find("monitor"), std::string::npos) << l;
    }

    AudIMMDeviceInfo info{};
    ASSERT_EQ(devmon::MyFormatIMMDeviceById(enumerator_.get(), Id("corvalink_byom_mic").data(), &info), 0);
    EXPECT_STREQ(info.name, "Sonelle(App)");
    EXPECT_EQ(info.direct, 1u);
    EXPECT_EQ(info.state, devmon::kStateActive);
    EXPECT_EQ(devmon::GetDeviceDataFlow(enumerator_.get(), Id("spk").data()), devmon::kFlowRender);
    EXPECT_EQ(devmon::GetDeviceDataFlow(enumerator_.get(), Id("corvalink_byom_mic").data()), devmon::kFlowCapture);
    // The monitor exists on the server, yet gets the same answer as a null enumerator: monitors
    // are not endpoints.
    EXPECT_EQ(devmon::GetDeviceDataFlow(enumerator_.get(), Id("spk.monitor").data()), devmon::kFlowNotFound);
    EXPECT_EQ(devmon::GetDeviceDataFlow(nullptr, Id("spk").data()), devmon::kFlowNotFound);
    EXPECT_EQ(devmon::GetDeviceState(enumerator_.get(), Id("absent").data()), devmon::kStateNotPresent);
    EXPECT_EQ(devmon::MyFormatIMMDeviceById(enumerator_.get(), Id("absent").data(), &info), devmon::kEPointer);
    EXPECT_EQ(devmon::EndpointGetMasterSampleRate(enumerator_.get(), Id("spk").data(), &info), 0);
    EXPECT_EQ(info.rate, 48000u);
}

// A sink's monitor made the default recording device is no endpoint: the manager hears of a
// default change with no id, and of the microphone when it is the default again.
TEST_F(DevmonNotify, AMonitorMadeTheDefaultSourceIsADefaultChangeWithNoId)
{
    devmon::AudioIMMDeviceClient client(&manager_, enumerator_.get());
    client.LoadIMMDeviceInfo();
    ASSERT_EQ(manager_.Count("Default corvalink_byom_mic 1"), 1u);
    ASSERT_EQ(pulse_->Pactl("set-default-source spk.monitor"), 0);
    // Two spaces: the name between them is empty because no id was given.
    const bool told = manager_.WaitFor("Default  1");
    // The microphone is restored before `told` is asserted, so a failure here does not leave the
    // monitor as default for the tests that follow.
    ASSERT_EQ(pulse_->Pactl("set-default-source corvalink_byom_mic"), 0);
    ASSERT_TRUE(told) << "a monitor as the default source is not told as no default";
    // `LoadIMMDeviceInfo` already told this line once, so waiting for the line itself would pass
    // immediately. The count must reach 2.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return manager_.Count("Default corvalink_byom_mic 1") == 2u; }, 30000));
    EXPECT_EQ(manager_.Count("Default  1"), 1u);
    EXPECT_EQ(manager_.Count("Default  0"), 0u);
}

// The manager calls back into the endpoint functions from inside a notification; it completes.
TEST_F(DevmonNotify, ManagerMayCallBackFromInsideANotification)
{
    // 99 stays in place unless the hook runs, so a hook that was never called does not pass as
    // success.
    std::atomic<int32_t> result{99};
    manager_.SetInside([&](const std::string &line) {
        if (line == "Added inner") {
            result = devmon::EndpointSetMute(enumerator_.get(), Id("inner").data(), 1);
        }
    });
    // `LoadIMMDeviceInfo` is not called here: constructing the client is enough to receive
    // changes. The hook is installed first, so it is in place for the first notification.
    devmon::AudioIMMDeviceClient client(&manager_, enumerator_.get());
    const std::string index = Load("module-null-sink sink_name=inner");
    ASSERT_TRUE(manager_.WaitFor("Added inner"));
    EXPECT_EQ(result.load(), devmon::kOk);
    int32_t muted = 0;
    EXPECT_EQ(devmon::EndpointGetMute(enumerator_.get(), Id("inner").data(), &muted), devmon::kOk);
    EXPECT_EQ(muted, 1);
    // The hook refers to the local `result`, while `manager_` outlives this body.
    manager_.SetInside(nullptr);
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    ASSERT_TRUE(manager_.WaitFor("Removed inner"));
}

TEST_F(DevmonNotify, SessionWatchReportsVolumeFormatAndItsEnd)
{
    std::string index = Load("module-null-sink sink_name=watched rate=48000 channels=2");
    devmon::AudioSessionEvent session(&manager_, enumerator_.get());
    session.Initialize(3, Id("watched").data(), 20);
    ASSERT_TRUE(session.Initialized());
    // Both lines must be there when `Initialize` returns, volume before activation. The period is
    // 48000 / 100 = 480 frames, which is 10 ms.
    EXPECT_EQ(manager_.Lines(), (std::vector<std::string>{"Volume watched 100 0", "Active watched 20/3/2/48000/480/1 1"}));
    // The session's simple volume is that of our own stream on the endpoint, when there is one.
    float volume = 0;
    EXPECT_EQ(session.SimpleGetMasterVolume(&volume), devmon::kEInvalidArg);
    AudioDevFormat mix{};
    int32_t err = 0;
    AudioDevStream *play = AudioDevConnect("watched", AUDIODEV_PLAYBACK, 48000, 2, &mix, &err);
    ASSERT_NE(play, nullptr);
    ASSERT_EQ(AudioDevStart(play, 48000, 2, 7680, 0), AUDIODEV_OK);
    // Our stream appearing is the session becoming active, with its name and volume.
    ASSERT_TRUE(manager_.WaitFor("SessionState watched 1"));
    ASSERT_TRUE(manager_.WaitFor("Name watched playback"));
    ASSERT_TRUE(manager_.WaitFor("Simple 100 0"));
    // Takes the first sink input listed, so the stream opened above must be the first on the
    // server.
    ASSERT_EQ(pulse_->Run("pactl set-sink-input-volume $(pactl list short sink-inputs | cut -f1 | head -1) 60%"), 0);
    ASSERT_TRUE(manager_.WaitFor("Simple 60 0"));
    EXPECT_EQ(session.SimpleGetMasterVolume(&volume), devmon::kOk);
    EXPECT_NEAR(volume, 0.6f, 0.01f);
    // Starts at 1 so that reading 0 proves the call wrote it.
    int32_t muted = 1;
    EXPECT_EQ(session.SimpleGetMute(&muted), devmon::kOk);
    EXPECT_EQ(muted, 0);
    // Set through the session: the server's own view of the stream follows.
    EXPECT_EQ(session.SimpleSetMasterVolume(0.25f), devmon::kOk);
    EXPECT_EQ(session.SimpleSetMute(1), devmon::kOk);
    EXPECT_EQ(session.SimpleGetMasterVolume(&volume), devmon::kOk);
    EXPECT_NEAR(volume, 0.25f, 0.01f);
    const std::string input = PulseServer::Output("pactl list sink-inputs");
    EXPECT_NE(input.find("Mute: yes"), std::string::npos) << input;
    // The surrounding spaces keep "125%" from matching.
    EXPECT_NE(input.find(" 25% "), std::string::npos) << input;
    // Above 1.0 is refused, and the volume stays at 25, as the next wait shows.
    EXPECT_EQ(session.SimpleSetMasterVolume(1.5f), devmon::kEInvalidArg);
    ASSERT_TRUE(manager_.WaitFor("Simple 25 1"));
    EXPECT_EQ(manager_.Count("Simple 25 1"), 1u);
    AudioDevClose(play);
    ASSERT_TRUE(manager_.WaitFor("SessionState watched 2"));
    EXPECT_EQ(session.SimpleSetMute(0), devmon::kEInvalidArg);  // no stream of ours any more

    // Two commands may give an intermediate "Volume watched 50 0". Only the final state is
    // awaited.
    ASSERT_EQ(pulse_->Pactl("set-sink-volume watched 50%"), 0);
    ASSERT_EQ(pulse_->Pactl("set-sink-mute watched 1"), 0);
    ASSERT_TRUE(manager_.WaitFor("Volume watched 50 1"));

    // Reloaded at the same rate: nothing; at 44100: one format change.
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    index = Load("module-null-sink sink_name=watched rate=48000 channels=2");
    // A notification that must not come cannot be waited for, so a volume change serves as a
    // marker: its line shows the session is following the reloaded sink. The values 40 and 30 are
    // new to the history, so an older line cannot satisfy the wait.
    ASSERT_EQ(pulse_->Pactl("set-sink-volume watched 40%"), 0);
    ASSERT_TRUE(manager_.WaitFor("Volume watched 40 0"));
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    index = Load("module-null-sink sink_name=watched rate=44100 channels=2");
    ASSERT_TRUE(manager_.WaitFor("Format watched 20/3/2/44100/441/1"));
    ASSERT_EQ(pulse_->Pactl("set-sink-volume watched 30%"), 0);
    ASSERT_TRUE(manager_.WaitFor("Volume watched 30 0"));
    // Counts lines that begin with "Format". Exactly one means the 48000 reload told none and the
    // 44100 reload told one, with period 44100 / 100 = 441.
    size_t formats = 0;
    for (const std::string &l : manager_.Lines()) {
        formats += l.rfind("Format", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(formats, 1u);

    session.SwitchDevice(3, Id("spk").data(), 20, false);
    EXPECT_FALSE(session.Initialized());
    // With false as the last argument the session ends without starting on spk. The closing line
    // keeps 20/3 and zeroes the rest, and is there as soon as the call returns.
    EXPECT_EQ(manager_.Lines().back(), "Active watched 20/3/0/0/0/0 0");
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
}

TEST_F(DevmonNotify, SessionOnAMissingEndpointTriesFiveTimesAndReportsNothing)
{
    // The counter is global, so it is reset before the hook goes in.
    g_sleeps = 0;
    devmon::SetSessionSleepForTest(CountSleep);
    devmon::AudioSessionEvent session(&manager_, enumerator_.get());
    session.Initialize(3, Id("absent").data(), 20);
    EXPECT_FALSE(session.Initialized());
    // One sleep for each attempt, the last one included.
    EXPECT_EQ(g_sleeps.load(), devmon::kFormatAttempts);
    // Ending a session that never began must tell the manager nothing either.
    session.UnInitialize();
    EXPECT_TRUE(manager_.Lines().empty());
}

TEST(DevmonNotifyServer, TheServersEndReportsAZeroedFormat)
{
    // Uses its own server because the test ends it, which would break the suite's shared one.
    PulseServer pulse({"load-module module-null-sink sink_name=spk rate=48000"});
    ASSERT_TRUE(pulse.ready());
    auto enumerator = devmon::Enumerator::Create();
    ASSERT_NE(enumerator, nullptr);
    RecordingBase manager;
    devmon::AudioSessionEvent session(&manager, enumerator.get());
    session.Initialize(2, Id("spk").data(), 23);
    ASSERT_TRUE(session.Initialized());
    ASSERT_EQ(pulse.Pactl("exit"), 0);
    // The two values given to `Initialize` survive as 23/2, while channels, rate, period and
    // active become 0.
    ASSERT_TRUE(manager.WaitFor("Format spk 23/2/0/0/0/0"));
}

TEST(DevmonIds, Utf16IdsWithinTheirBound)
{
    AudWChar id[devmon::kIdUnits];
    ASSERT_TRUE(devmon::IdFromName("Sonelle(App) \xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xa4", id, devmon::kIdUnits));
    // "Sonelle(App)" fills units 0 to 11 and the space unit 12, so the two-byte character lands at
    // 13 and the three-byte one at 14. The four-byte one lies beyond U+FFFF and takes a surrogate
    // pair, whose high half is at 15.
    EXPECT_EQ(id[13], 0x00e9);
    EXPECT_EQ(id[14], 0x20ac);
    EXPECT_EQ(id[15], 0xd83c);
    EXPECT_EQ(NameFromId(id), "Sonelle(App) \xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xa4");
    // 63 units fit and 64 do not, because the terminating zero needs a place as well.
    EXPECT_TRUE(devmon::IdFromName(std::string(63, 'a'), id, devmon::kIdUnits));
    EXPECT_FALSE(devmon::IdFromName(std::string(64, 'a'), id, devmon::kIdUnits));
    // The byte 0xff never occurs in valid UTF-8.
    EXPECT_FALSE(devmon::IdFromName("\xff", id, devmon::kIdUnits));
    // A low surrogate with no high one before it has no character to stand for, so the whole name
    // comes back empty.
    AudWChar lone[] = {0xdc00, 0};
    EXPECT_EQ(NameFromId(lone), "");
    // The two calls make separate buffers, so equality must come from the contents, not the
    // pointers.
    EXPECT_TRUE(devmon::SameId(Id("a").data(), Id("a").data()));
    EXPECT_FALSE(devmon::SameId(Id("a").data(), Id("b").data()));
}

}  // namespace
