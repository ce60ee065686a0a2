// The endpoint monitor against a private PulseAudio server, changed by pactl: the lists, the
// notifications and where they run, volume, mute and default, watches on one endpoint and the
// end of the server.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vyra_audiodev.h"
#include "vyra_audiodev_endpoint.h"
#include "audiodev_fault.h"
#include "audiodev_modules.h"
#include "vyra_test_files.h"
#include "vyra_test_pulse.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

using vyra::test::PulseServer;

// Every event a monitor or a watch delivered, with the thread it ran on.
struct Recorder {
    struct Entry {
        int type;  // AudioDevEventType, or 100 + AudioDevWatchReason for a watch
        AudioDevEndpoint endpoint;
        std::thread::id thread;
    };
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Entry> entries;
    std::function<void(int, const AudioDevEndpoint &)> inside;
    // Runs inside the handler, on the dispatcher.
    void SetInside(std::function<void(int, const AudioDevEndpoint &)> f)
    {
        std::lock_guard<std::mutex> lock(mu);
        inside = std::move(f);
    }

    void Add(int type, const AudioDevEndpoint *e)
    {
        std::function<void(int, const AudioDevEndpoint &)> f;
        {
            std::lock_guard<std::mutex> lock(mu);
            f = inside;
        }
        if (f) {
            f(type, *e);
        }
        std::lock_guard<std::mutex> lock(mu);
        entries.push_back({type, *e, std::this_thread::get_id()});
        cv.notify_all();
    }
    size_t Count(int type, const std::string &name)
    {
        std::lock_guard<std::mutex> lock(mu);
        size_t n = 0;
        for (const Entry &e : entries) {
            n += (e.type == type && name == e.endpoint.name) ? 1 : 0;
        }
        return n;
    }
    // Waits until an entry of the type for the name (any name when empty) satisfying ok arrives.
    bool WaitFor(int type, const std::string &name, std::function<bool(const AudioDevEndpoint &)> ok = nullptr)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] {
            for (const Entry &e : entries) {
                if (e.type == type && (name.empty() || name == e.endpoint.name) && (!ok || ok(e.endpoint))) {
                    return true;
                }
            }
            return false;
        });
    }
    std::vector<Entry> Snapshot()
    {
        std::lock_guard<std::mutex> lock(mu);
        return entries;
    }
};

void OnEvent(AudioDevEventType type, const AudioDevEndpoint *e, void *user)
{
    static_cast<Recorder *>(user)->Add(type, e);
}

void OnWatch(AudioDevWatchReason reason, const AudioDevEndpoint *e, void *user)
{
    static_cast<Recorder *>(user)->Add(100 + reason, e);
}

// What the installer loads and records: the meeting application's speaker and the virtual
// microphone over the monitor of a sink of its own.
const std::vector<std::string> kInstallerModules = {
    "module-null-sink sink_name=corvalink_byom_spk sink_properties=device.description=Sonelle(App)",
    "module-null-sink sink_name=CorvalinkVAudio",
    "module-remap-source source_name=corvalink_byom_mic master=CorvalinkVAudio.monitor "
    "source_properties=device.description=Sonelle(App)",
};

std::vector<std::string> ServerScript()
{
    std::vector<std::string> lines = {"load-module module-null-sink sink_name=spk rate=48000 channels=2"};
    for (const std::string &m : kInstallerModules) {
        lines.push_back("load-module " + m);
    }
    lines.push_back("set-default-sink spk");
    return lines;
}

class AudioDevEndpoints : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pulse_ = new PulseServer(ServerScript()); }
    static void TearDownTestSuite()
    {
        delete pulse_;
        pulse_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(pulse_->ready());
        int32_t err = 1;
        monitor_ = AudioDevMonitorOpen(OnEvent, &rec_, &err);
        ASSERT_NE(monitor_, nullptr);
        EXPECT_EQ(err, AUDIODEV_OK);
    }
    void TearDown() override { AudioDevMonitorClose(monitor_); }
    static std::string Load(const std::string &args)
    {
        std::string index = PulseServer::Output("pactl load-module " + args);
        while (!index.empty() && (index.back() == '\n' || index.back() == ' ')) {
            index.pop_back();
        }
        return index;
    }
    std::vector<AudioDevEndpoint> List(uint32_t flow)
    {
        uint32_t count = 0;
        EXPECT_EQ(AudioDevListEndpoints(monitor_, flow, nullptr, 0, &count), AUDIODEV_OK);
        std::vector<AudioDevEndpoint> list(count);
        uint32_t again = 0;
        EXPECT_EQ(AudioDevListEndpoints(monitor_, flow, list.data(), count, &again), AUDIODEV_OK);
        list.resize(std::min(count, again));
        return list;
    }

    static PulseServer *pulse_;
    Recorder rec_;
    AudioDevMonitor *monitor_ = nullptr;
};

PulseServer *AudioDevEndpoints::pulse_ = nullptr;

TEST_F(AudioDevEndpoints, ListsSinksAndSourcesThatAreNoMonitor)
{
    std::vector<std::string> render;
    for (const AudioDevEndpoint &e : List(AUDIODEV_FLOW_RENDER)) {
        EXPECT_EQ(e.flow, AUDIODEV_FLOW_RENDER);
        EXPECT_EQ(e.state, AUDIODEV_STATE_ACTIVE);
        render.push_back(e.name);
    }
    std::sort(render.begin(), render.end());
    EXPECT_EQ(render, (std::vector<std::string>{"CorvalinkVAudio", "corvalink_byom_spk", "spk"}));
    std::vector<AudioDevEndpoint> capture = List(AUDIODEV_FLOW_CAPTURE);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_STREQ(capture[0].name, "corvalink_byom_mic");
    EXPECT_STREQ(capture[0].description, "Sonelle(App)");
    EXPECT_EQ(capture[0].flow, AUDIODEV_FLOW_CAPTURE);

    AudioDevEndpoint e{};
    ASSERT_EQ(AudioDevGetEndpoint(monitor_, "corvalink_byom_spk", &e), AUDIODEV_OK);
    EXPECT_STREQ(e.description, "Sonelle(App)");
    ASSERT_EQ(AudioDevGetEndpoint(monitor_, "spk", &e), AUDIODEV_OK);
    EXPECT_EQ(e.rate, 48000u);
    EXPECT_EQ(e.channels, 2u);
    // The monitor of the BYOM speaker ("Monitor of Sonelle(App)") is no capture endpoint.
    EXPECT_EQ(AudioDevGetEndpoint(monitor_, "corvalink_byom_spk.monitor", &e), AUDIODEV_E_NOT_FOUND);
    EXPECT_EQ(AudioDevGetEndpoint(monitor_, "absent", &e), AUDIODEV_E_NOT_FOUND);
    ASSERT_EQ(AudioDevGetDefault(monitor_, AUDIODEV_FLOW_RENDER, &e), AUDIODEV_OK);
    EXPECT_STREQ(e.name, "spk");
    EXPECT_EQ(AudioDevListEndpoints(monitor_, 2, nullptr, 0, &e.rate), AUDIODEV_E_PARAM);
}

TEST_F(AudioDevEndpoints, AddAndRemoveAreReportedOnceOnTheDispatcher)
{
    const std::string index = Load("module-null-sink sink_name=extra rate=44100");
    ASSERT_FALSE(index.empty());
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_ADDED, "extra"));
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_REMOVED, "extra"));
    // A fence: a later event, so that anything the two could still bring has arrived.
    ASSERT_EQ(pulse_->Pactl("set-sink-volume CorvalinkVAudio 40%"), 0);
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_VOLUME, "CorvalinkVAudio"));
    EXPECT_EQ(rec_.Count(AUDIODEV_EVENT_ADDED, "extra"), 1u);
    EXPECT_EQ(rec_.Count(AUDIODEV_EVENT_REMOVED, "extra"), 1u);
    for (const Recorder::Entry &e : rec_.Snapshot()) {
        EXPECT_EQ(strstr(e.endpoint.name, ".monitor"), nullptr) << e.endpoint.name;
        EXPECT_NE(e.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(rec_.Snapshot().front().endpoint.rate, 44100u);
}

// A sink's monitor made the default source is no endpoint: the flow's default is told as none,
// once, however often it moves among monitors, and a microphone made the default again is told.
TEST_F(AudioDevEndpoints, DefaultChangesAreReportedAndAMonitorSourceAsNone)
{
    // From a known start: the virtual microphone the default source, told before the fence.
    ASSERT_EQ(AudioDevSetDefault(monitor_, "corvalink_byom_mic"), AUDIODEV_OK);
    ASSERT_EQ(pulse_->Pactl("set-default-sink corvalink_byom_spk"), 0);
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_DEFAULT, "corvalink_byom_spk"));
    const size_t mark = rec_.Snapshot().size();
    auto defaults = [&] {
        std::vector<std::string> told;
        const std::vector<Recorder::Entry> all = rec_.Snapshot();
        for (size_t i = mark; i < all.size(); ++i) {
            if (all[i].type == AUDIODEV_EVENT_DEFAULT) {
                told.push_back(std::string(all[i].endpoint.name) + "/" + std::to_string(all[i].endpoint.flow));
            }
        }
        return told;
    };
    auto toldAs = [&](const std::string &what) {
        const std::vector<std::string> told = defaults();
        return static_cast<size_t>(std::count(told.begin(), told.end(), what));
    };

    ASSERT_EQ(pulse_->Pactl("set-default-source spk.monitor"), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return toldAs("/1") == 1u; }, 30000))
        << "a monitor made the default source is not told";
    // From one monitor to another: still none, nothing new to tell.
    ASSERT_EQ(pulse_->Pactl("set-default-source corvalink_byom_spk.monitor"), 0);
    ASSERT_EQ(AudioDevSetDefault(monitor_, "spk"), AUDIODEV_OK);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return toldAs("spk/0") == 1u; }, 30000));
    ASSERT_EQ(AudioDevSetDefault(monitor_, "corvalink_byom_mic"), AUDIODEV_OK);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return toldAs("corvalink_byom_mic/1") == 1u; }, 30000));
    ASSERT_EQ(pulse_->Pactl("set-default-source spk.monitor"), 0);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return toldAs("/1") == 2u; }, 30000))
        << "a monitor made the default source after a microphone is not told";
    EXPECT_EQ(defaults(), (std::vector<std::string>{"/1", "spk/0", "corvalink_byom_mic/1", "/1"}));
    for (const Recorder::Entry &e : rec_.Snapshot()) {
        EXPECT_EQ(strstr(e.endpoint.name, ".monitor"), nullptr) << e.endpoint.name;
    }
    AudioDevEndpoint e{};
    EXPECT_EQ(AudioDevGetDefault(monitor_, AUDIODEV_FLOW_CAPTURE, &e), AUDIODEV_E_NOT_FOUND);
    ASSERT_EQ(AudioDevSetDefault(monitor_, "corvalink_byom_mic"), AUDIODEV_OK);
    ASSERT_EQ(AudioDevGetDefault(monitor_, AUDIODEV_FLOW_CAPTURE, &e), AUDIODEV_OK);
    EXPECT_STREQ(e.name, "corvalink_byom_mic");
    EXPECT_EQ(AudioDevSetDefault(monitor_, "spk.monitor"), AUDIODEV_E_NOT_FOUND);
}

TEST_F(AudioDevEndpoints, VolumeAndMuteFromPactlAndFromUs)
{
    ASSERT_EQ(pulse_->Pactl("set-sink-volume spk 50%"), 0);
    ASSERT_EQ(pulse_->Pactl("set-sink-mute spk 1"), 0);
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_VOLUME, "spk", [](const AudioDevEndpoint &e) {
        return e.muted == 1 && e.volume > 0.49f && e.volume < 0.51f;
    }));
    ASSERT_EQ(AudioDevSetVolume(monitor_, "corvalink_byom_mic", 0.25f), AUDIODEV_OK);
    ASSERT_EQ(AudioDevSetMute(monitor_, "spk", 0), AUDIODEV_OK);
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_VOLUME, "corvalink_byom_mic",
                             [](const AudioDevEndpoint &e) { return e.volume > 0.24f && e.volume < 0.26f; }));
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_VOLUME, "spk", [](const AudioDevEndpoint &e) { return e.muted == 0; }));
    EXPECT_EQ(PulseServer::Output("pactl get-source-volume corvalink_byom_mic").find("25%") != std::string::npos, true);
    EXPECT_EQ(AudioDevSetVolume(monitor_, "absent", 0.5f), AUDIODEV_E_NOT_FOUND);
    EXPECT_EQ(AudioDevSetMute(monitor_, nullptr, 1), AUDIODEV_E_PARAM);
}

// A handler that calls back into the layer from inside a notification completes: the
// notification does not hold the server loop that the call waits on.
TEST_F(AudioDevEndpoints, HandlerMayCallBackIntoTheLayer)
{
    std::atomic<int32_t> result{99};
    rec_.SetInside([&](int type, const AudioDevEndpoint &e) {
        if (type == AUDIODEV_EVENT_ADDED && std::string(e.name) == "inner") {
            result = AudioDevSetMute(monitor_, "inner", 1);
        }
    });
    const std::string index = Load("module-null-sink sink_name=inner");
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_VOLUME, "inner", [](const AudioDevEndpoint &e) { return e.muted == 1; }));
    EXPECT_EQ(result.load(), AUDIODEV_OK);
    rec_.SetInside(nullptr);
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_REMOVED, "inner"));
}

TEST_F(AudioDevEndpoints, WatchSeesRemovalReturnFormatAndVolume)
{
    std::string index = Load("module-null-sink sink_name=watched rate=48000");
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_ADDED, "watched"));
    Recorder watchRec;
    AudioDevEndpoint now{};
    int32_t err = 1;
    AudioDevWatch *w = AudioDevWatchOpen(monitor_, "watched", OnWatch, &watchRec, &now, &err);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(now.rate, 48000u);
    float volume = 0;
    int32_t muted = 0;
    EXPECT_EQ(AudioDevWatchStreamVolume(w, &volume, &muted), AUDIODEV_E_NOT_FOUND);

    // Our own playback stream on the watched sink gives the watch a stream volume.
    AudioDevFormat mix{};
    AudioDevStream *play = AudioDevConnect("watched", AUDIODEV_PLAYBACK, 48000, 2, &mix, &err);
    ASSERT_NE(play, nullptr);
    ASSERT_EQ(AudioDevStart(play, 48000, 2, 7680, 0), AUDIODEV_OK);
    ASSERT_EQ(AudioDevWatchStreamVolume(w, &volume, &muted), AUDIODEV_OK);
    EXPECT_FLOAT_EQ(volume, 1.0f);
    EXPECT_EQ(muted, 0);
    AudioDevClose(play);

    ASSERT_EQ(pulse_->Pactl("set-sink-volume watched 50%"), 0);
    ASSERT_TRUE(watchRec.WaitFor(100 + AUDIODEV_WATCH_VOLUME, "watched"));
    // Reloaded at another rate: removed, then back with the new format, and at the full volume
    // of a new sink, which is a change of volume from the watch's 50 %. (Once the server read the
    // new sink after another client had set its volume, that change is in the return itself.)
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    index = Load("module-null-sink sink_name=watched rate=44100");
    ASSERT_TRUE(watchRec.WaitFor(100 + AUDIODEV_WATCH_FORMAT_CHANGED, "watched",
                                 [](const AudioDevEndpoint &e) { return e.rate == 44100; }));
    EXPECT_EQ(watchRec.Count(100 + AUDIODEV_WATCH_REMOVED, "watched"), 1u);
    // Another sink's changes are not the watch's; told after everything the watch had before.
    ASSERT_EQ(pulse_->Pactl("set-sink-volume spk 30%"), 0);
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_VOLUME, "spk"));
    EXPECT_TRUE(watchRec.WaitFor(100 + AUDIODEV_WATCH_VOLUME, "watched",
                                 [](const AudioDevEndpoint &e) { return e.volume == 1.0f && e.muted == 0; }))
        << "the sink came back at another volume and the watch was not told";
    EXPECT_EQ(watchRec.Count(100 + AUDIODEV_WATCH_VOLUME, "watched"), 2u);
    for (const Recorder::Entry &e : watchRec.Snapshot()) {
        EXPECT_STREQ(e.endpoint.name, "watched");
    }
    AudioDevWatchClose(w);
    const size_t seen = watchRec.Snapshot().size();
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_REMOVED, "watched"));
    EXPECT_EQ(watchRec.Snapshot().size(), seen);
    EXPECT_EQ(AudioDevWatchOpen(monitor_, "watched", OnWatch, &watchRec, &now, &err), nullptr);
    EXPECT_EQ(err, AUDIODEV_E_NOT_FOUND);
}

// A watch opened while another client changes the endpoint's mute starts from what it was told
// and then hears every change: once the change is through, the watch's last word is the server's.
// The watch's first reading waits on the server, and the monitor may take the change meanwhile.
TEST_F(AudioDevEndpoints, AWatchOpenedWhileTheEndpointChangesMissesNoChange)
{
    // A source: its reading takes the server several answers.
    const std::string index = Load("module-null-source source_name=busy");
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_ADDED, "busy"));
    Recorder otherRec;
    int32_t err = 1;
    AudioDevMonitor *other = AudioDevMonitorOpen(OnEvent, &otherRec, &err);
    ASSERT_NE(other, nullptr);
    size_t changes = 0;
    for (int32_t round = 0; round < 500 && !HasFailure(); ++round) {
        const int32_t muted = (round + 1) % 2;  // each round changes the mute
        std::thread change([&] { EXPECT_EQ(AudioDevSetMute(other, "busy", muted), AUDIODEV_OK); });
        Recorder watchRec;
        AudioDevEndpoint now{};
        AudioDevWatch *w = AudioDevWatchOpen(monitor_, "busy", OnWatch, &watchRec, &now, &err);
        change.join();
        ASSERT_NE(w, nullptr);
        // The monitor's own report of the change, then the watch's view: what it was told at the
        // opening and then by each report of its own.
        ++changes;
        ASSERT_TRUE(vyra::test::WaitFor([&] { return rec_.Count(AUDIODEV_EVENT_VOLUME, "busy") >= changes; }, 30000));
        auto view = [&] {
            int32_t seen = now.muted;
            for (const Recorder::Entry &e : watchRec.Snapshot()) {
                if (e.type == 100 + AUDIODEV_WATCH_VOLUME) {
                    seen = e.endpoint.muted;
                }
            }
            return seen;
        };
        EXPECT_TRUE(vyra::test::WaitFor([&] { return view() == muted; }, 10000))
            << "round " << round << ": the watch was left with mute " << view() << ", the server has " << muted;
        AudioDevWatchClose(w);
    }
    AudioDevMonitorClose(other);
    ASSERT_EQ(pulse_->Pactl("unload-module " + index), 0);
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_REMOVED, "busy"));
}

// A watch closed from its own handler ends there; the monitor goes on.
TEST_F(AudioDevEndpoints, WatchClosedFromItsHandler)
{
    struct Self {
        std::atomic<AudioDevWatch *> watch{nullptr};
        std::atomic<int> calls{0};
    } self;
    AudioDevEndpoint now{};
    int32_t err = 0;
    self.watch = AudioDevWatchOpen(
        monitor_, "CorvalinkVAudio",
        [](AudioDevWatchReason, const AudioDevEndpoint *, void *user) {
            auto *s = static_cast<Self *>(user);
            if (s->calls++ == 0) {
                AudioDevWatchClose(s->watch);
            }
        },
        &self, &now, &err);
    ASSERT_NE(self.watch.load(), nullptr);
    ASSERT_EQ(pulse_->Pactl("set-sink-volume CorvalinkVAudio 20%"), 0);
    ASSERT_EQ(pulse_->Pactl("set-sink-volume CorvalinkVAudio 30%"), 0);
    // The monitor may read both changes as one, and its handler hears a change before the
    // watches on that endpoint do: the watch's first call is waited for itself.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return self.calls.load() >= 1; }, 10000)) << "the watch heard no change";
    // One more change, heard by the monitor's handler: everything queued before it has been
    // dispatched by then, and the closed watch is told nothing more.
    ASSERT_EQ(pulse_->Pactl("set-sink-volume CorvalinkVAudio 40%"), 0);
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_VOLUME, "CorvalinkVAudio",
                             [](const AudioDevEndpoint &e) { return e.volume > 0.39f && e.volume < 0.41f; }));
    EXPECT_EQ(self.calls.load(), 1);
}

// Only what the installer recorded is hidden and shown, by its module and exactly as loaded.
TEST_F(AudioDevEndpoints, HideAndShowOnlyTheInstallersModules)
{
    vyra::test::TempDir dir;
    const std::string state = dir.path() + "/modules";
    std::string text = "# loaded by the installer\n";
    for (const std::string &m : kInstallerModules) {
        text += m + "\n";
    }
    vyra::test::WriteBytes(state, text.data(), text.size());

    uint32_t count = 1;
    ASSERT_EQ(AudioDevListHidden(monitor_, state.c_str(), AUDIODEV_FLOW_RENDER, nullptr, 0, &count), AUDIODEV_OK);
    EXPECT_EQ(count, 0u) << "nothing is hidden yet";
    ASSERT_EQ(AudioDevSetVisible(monitor_, state.c_str(), "corvalink_byom_spk", 0), AUDIODEV_OK);
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_REMOVED, "corvalink_byom_spk"));
    EXPECT_EQ(PulseServer::Output("pactl list short modules").find("corvalink_byom_spk"), std::string::npos);
    // Hidden, it is still known: disabled, under the name it will have when shown.
    AudioDevEndpoint hidden[2]{};
    ASSERT_EQ(AudioDevListHidden(monitor_, state.c_str(), AUDIODEV_FLOW_RENDER, hidden, 2, &count), AUDIODEV_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(hidden[0].name, "corvalink_byom_spk");
    EXPECT_STREQ(hidden[0].description, "Sonelle(App)");
    EXPECT_EQ(hidden[0].flow, AUDIODEV_FLOW_RENDER);
    EXPECT_EQ(hidden[0].state, AUDIODEV_STATE_DISABLED);
    ASSERT_EQ(AudioDevListHidden(monitor_, state.c_str(), AUDIODEV_FLOW_CAPTURE, hidden, 2, &count), AUDIODEV_OK);
    EXPECT_EQ(count, 0u) << "a hidden sink is no capture endpoint";
    EXPECT_EQ(AudioDevListHidden(monitor_, (dir.path() + "/absent").c_str(), AUDIODEV_FLOW_RENDER, hidden, 2, &count),
              AUDIODEV_E_PARAM);
    EXPECT_EQ(AudioDevSetVisible(monitor_, state.c_str(), "corvalink_byom_spk", 0), AUDIODEV_OK);
    ASSERT_EQ(AudioDevSetVisible(monitor_, state.c_str(), "corvalink_byom_spk", 1), AUDIODEV_OK);
    ASSERT_TRUE(rec_.WaitFor(AUDIODEV_EVENT_ADDED, "corvalink_byom_spk",
                             [](const AudioDevEndpoint &e) { return std::string(e.description) == "Sonelle(App)"; }));
    EXPECT_EQ(AudioDevSetVisible(monitor_, state.c_str(), "corvalink_byom_spk", 1), AUDIODEV_OK);
    EXPECT_EQ(rec_.Count(AUDIODEV_EVENT_ADDED, "corvalink_byom_spk"), 1u);
    ASSERT_EQ(AudioDevListHidden(monitor_, state.c_str(), AUDIODEV_FLOW_RENDER, hidden, 2, &count), AUDIODEV_OK);
    EXPECT_EQ(count, 0u) << "shown again";

    // A sink the installer did not make, and state files that cannot be trusted.
    EXPECT_EQ(AudioDevSetVisible(monitor_, state.c_str(), "spk", 0), AUDIODEV_E_UNSUPPORTED);
    EXPECT_EQ(AudioDevSetVisible(monitor_, (dir.path() + "/absent").c_str(), "corvalink_byom_spk", 0), AUDIODEV_E_PARAM);
    const std::string bad = dir.path() + "/bad";
    vyra::test::WriteBytes(bad, "sh -c reboot sink_name=spk\n", 27);
    EXPECT_EQ(AudioDevSetVisible(monitor_, bad.c_str(), "spk", 0), AUDIODEV_E_PARAM);
    AudioDevEndpoint e{};
    EXPECT_EQ(AudioDevGetEndpoint(monitor_, "spk", &e), AUDIODEV_OK);
}

// What an endpoint will be called once its module is loaded: the device.description of its
// property list, quoted or not, and whether it is a sink or a source.
// A 48 kHz source made of a 44.1 kHz microphone carries nothing above 22.05 kHz: its rate is the
// microphone's, through every source between them; a source of its own keeps its rate.
TEST(AudioDevEndpointServer, AVirtualSourceHasTheLowestRateOfTheSourcesItIsMadeOf)
{
    PulseServer pulse({"load-module module-null-source source_name=hw44 rate=44100 channels=1",
                       "load-module module-remap-source source_name=remap48 master=hw44 rate=48000 channels=1",
                       "load-module module-remap-source source_name=again48 master=remap48 rate=48000 channels=1",
                       "load-module module-null-source source_name=hw48 rate=48000 channels=1"});
    ASSERT_TRUE(pulse.ready());
    int32_t err = 0;
    AudioDevMonitor *m = AudioDevMonitorOpen(nullptr, nullptr, &err);
    ASSERT_NE(m, nullptr);
    const struct {
        const char *name;
        uint32_t rate;
    } cases[] = {{"hw44", 44100}, {"remap48", 44100}, {"again48", 44100}, {"hw48", 48000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AudioDevEndpoint e{};
        ASSERT_EQ(AudioDevGetEndpoint(m, c.name, &e), AUDIODEV_OK);
        EXPECT_EQ(e.rate, c.rate);
    }
    AudioDevMonitorClose(m);
}

TEST(AudioDevModuleState, GivesEachEndpointsFlowAndFriendlyName)
{
    const std::string text =
        "module-null-sink sink_name=feed rate=48000 sink_properties=device.description=VyraMicFeed(App)\n"
        "module-remap-source source_name=mic master=feed.monitor source_properties=device.description=Sonelle(App)\n"
        "module-null-sink sink_name=spk sink_properties=\"device.description='VyraSpeakerphone(App) (Sonelle(App))' "
        "device.icon_name=x\"\n"
        "module-null-sink sink_name=plain\n";
    std::vector<audiodev::ModuleEntry> entries;
    ASSERT_TRUE(audiodev::ParseModuleState(text.data(), text.size(), &entries));
    ASSERT_EQ(entries.size(), 4u);
    const struct {
        const char *endpoint;
        bool sink;
        const char *description;
    } want[] = {{"feed", true, "VyraMicFeed(App)"},
                {"mic", false, "Sonelle(App)"},
                {"spk", true, "VyraSpeakerphone(App) (Sonelle(App))"},
                {"plain", true, ""}};
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(want[i].endpoint);
        EXPECT_EQ(entries[i].endpoint, want[i].endpoint);
        EXPECT_EQ(entries[i].sink, want[i].sink);
        EXPECT_EQ(entries[i].description, want[i].description);
    }
}

TEST(AudioDevModuleState, ParsesTheInstallersRecordWithinItsBounds)
{
    struct Case {
        std::string text;
        bool ok;
        std::vector<std::string> endpoints;
    } cases[] = {
        {"", true, {}},
        {"# only a comment\n\n   \n", true, {}},
        {"module-null-sink sink_name=a rate=48000\r\nmodule-remap-source master=a.monitor source_name=b", true, {"a", "b"}},
        {"  module-null-sink\tsink_name=a  \n", true, {"a"}},
        // A quoted text is one word: what it holds names nothing.
        {"module-null-sink sink_properties=\"device.description='x sink_name=b'\" sink_name=c\n", true, {"c"}},
        {"module-null-sink sink_name='a' sink_properties=device.description=A\\ B\n", true, {"a"}},
        {"module-null-sink sink_name=a sink_properties=\"device.description=x\n", false, {}},  // left open
        {"module-null-sink rate=48000\n", false, {}},           // no endpoint
        {"module-null-sink sink_name=\n", false, {}},           // empty endpoint
        {"module-null-sink sink_names=a\n", false, {}},         // not the key
        {"load-module module-null-sink sink_name=a\n", false, {}},
        {"module-Null sink_name=a\n", false, {}},
        {std::string("module-null-sink sink_name=a\0b\n", 32), false, {}},
        {"module-null-sink sink_name=" + std::string(audiodev::kModuleLineMaxBytes, 'x') + "\n", false, {}},
        {std::string(audiodev::kModuleStateMaxBytes + 1, '#'), false, {}},
    };
    std::string many;
    for (size_t i = 0; i <= audiodev::kModuleStateMaxLines; ++i) {
        many += "module-null-sink sink_name=s" + std::to_string(i) + "\n";
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        std::vector<audiodev::ModuleEntry> entries;
        EXPECT_EQ(audiodev::ParseModuleState(c.text.data(), c.text.size(), &entries), c.ok);
        std::vector<std::string> endpoints;
        for (const audiodev::ModuleEntry &e : entries) {
            endpoints.push_back(e.endpoint);
        }
        EXPECT_EQ(endpoints, c.endpoints);
    }
    std::vector<audiodev::ModuleEntry> entries;
    EXPECT_FALSE(audiodev::ParseModuleState(many.data(), many.size(), &entries));
    EXPECT_TRUE(audiodev::ParseModuleState(many.data(), many.rfind("module-"), &entries));
    ASSERT_EQ(entries.size(), audiodev::kModuleStateMaxLines);
    EXPECT_EQ(entries[0].module, "module-null-sink");
    EXPECT_EQ(entries[0].args, "sink_name=s0");
}

// The server ends (killed as a crash would, then told to exit) and a new one starts on the same
// socket: the end is reported once each time, and the monitor connects again by itself, reports
// the endpoints as added and the default as new, and its watch hears its endpoint come back. A
// sink loaded by hand before the end is not on the new server: it is reported removed.
TEST(AudioDevEndpointServer, TheMonitorSurvivesARestartOfTheServer)
{
    PulseServer pulse({"load-module module-null-sink sink_name=spk"});
    ASSERT_TRUE(pulse.ready());
    Recorder rec;
    Recorder watchRec;
    int32_t err = 1;
    AudioDevMonitor *m = AudioDevMonitorOpen(OnEvent, &rec, &err);
    ASSERT_NE(m, nullptr);
    AudioDevEndpoint now{};
    AudioDevWatch *w = AudioDevWatchOpen(m, "spk", OnWatch, &watchRec, &now, &err);
    ASSERT_NE(w, nullptr);
    const std::function<void()> ends[] = {[&] { pulse.Kill(); }, [&] { ASSERT_EQ(pulse.Pactl("exit"), 0); }};
    size_t round = 0;
    for (const auto &end : ends) {
        ++round;
        SCOPED_TRACE(round);
        ASSERT_EQ(pulse.Pactl("load-module module-null-sink sink_name=extra"), 0);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return rec.Count(AUDIODEV_EVENT_ADDED, "extra") == round; }, 30000));
        end();
        ASSERT_TRUE(vyra::test::WaitFor([&] { return rec.Count(AUDIODEV_EVENT_SERVER_LOST, "") == round; }, 30000));
        ASSERT_TRUE(
            vyra::test::WaitFor([&] { return watchRec.Count(100 + AUDIODEV_WATCH_SERVER_LOST, "") == round; }, 30000));
        EXPECT_EQ(AudioDevGetEndpoint(m, "spk", &now), AUDIODEV_E_INVALIDATED);
        EXPECT_EQ(AudioDevSetMute(m, "spk", 1), AUDIODEV_E_INVALIDATED);

        pulse.Start();
        ASSERT_TRUE(pulse.ready());
        ASSERT_TRUE(vyra::test::WaitFor([&] { return rec.Count(AUDIODEV_EVENT_ADDED, "spk") == round; }, 30000));
        ASSERT_TRUE(vyra::test::WaitFor([&] { return rec.Count(AUDIODEV_EVENT_DEFAULT, "spk") == round; }, 30000));
        ASSERT_TRUE(
            vyra::test::WaitFor([&] { return watchRec.Count(100 + AUDIODEV_WATCH_FORMAT_CHANGED, "spk") == round; },
                                30000));
        ASSERT_TRUE(vyra::test::WaitFor([&] { return rec.Count(AUDIODEV_EVENT_REMOVED, "extra") == round; }, 30000));
        EXPECT_EQ(rec.Count(AUDIODEV_EVENT_REMOVED, "spk"), 0u);
        EXPECT_EQ(AudioDevGetEndpoint(m, "spk", &now), AUDIODEV_OK);
        EXPECT_EQ(AudioDevSetMute(m, "spk", 1), AUDIODEV_OK);
        ASSERT_TRUE(rec.WaitFor(AUDIODEV_EVENT_VOLUME, "spk", [](const AudioDevEndpoint &e) { return e.muted == 1; }));
        (void)AudioDevSetMute(m, "spk", 0);
    }
    EXPECT_EQ(rec.Count(AUDIODEV_EVENT_SERVER_LOST, ""), 2u);
    AudioDevWatchClose(w);
    AudioDevMonitorClose(m);
}

// The layer's clock for the seam: a second passes at every look, so a wait for a server that
// does not answer is over at once.
std::atomic<int64_t> g_lookNs{0};
int64_t SecondPerLook()
{
    return g_lookNs += 1000000000LL;
}

// A server that is not there yet at the monitor's start (its socket refuses), or is there and
// does not answer within the layer's wait (stopped): the awaiting monitor opens anyway, answers
// requests as invalidated meanwhile, and once the server answers reports its endpoints as added
// and its default as new, and serves requests; a watch opens on what it reported.
TEST(AudioDevEndpointServer, TheAwaitingMonitorTakesUpAServerThatAnswersLate)
{
    struct Row {
        const char *what;
        bool stopped;  // held (stopped) rather than gone
    };
    for (const Row &row : {Row{"gone, its socket left", false}, Row{"stopped past the wait", true}}) {
        SCOPED_TRACE(row.what);
        PulseServer pulse({"load-module module-null-sink sink_name=spk rate=48000 channels=2", "set-default-sink spk"});
        ASSERT_TRUE(pulse.ready());
        // The server goes on whatever the case's end: a stopped server would not end.
        struct Resume {
            pid_t pid;
            ~Resume()
            {
                if (pid > 0) {
                    kill(pid, SIGCONT);
                }
            }
        } resume{-1};
        if (row.stopped) {
            resume.pid = pulse.pid();
            ASSERT_EQ(kill(resume.pid, SIGSTOP), 0);
            AudioDevSetClock(SecondPerLook);
        } else {
            pulse.Kill();
        }
        Recorder rec;
        int32_t err = AUDIODEV_OK;
        AudioDevMonitor *m = AudioDevMonitorOpenAwaiting(OnEvent, &rec, &err);
        AudioDevSetClock(nullptr);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(err, AUDIODEV_E_CONNECT);
        AudioDevEndpoint now{};
        EXPECT_EQ(AudioDevGetEndpoint(m, "spk", &now), AUDIODEV_E_INVALIDATED);
        EXPECT_EQ(rec.Count(AUDIODEV_EVENT_ADDED, "spk"), 0u);

        if (row.stopped) {
            ASSERT_EQ(kill(resume.pid, SIGCONT), 0);
            resume.pid = -1;
        } else {
            pulse.Start();
            ASSERT_TRUE(pulse.ready());
        }
        EXPECT_TRUE(rec.WaitFor(AUDIODEV_EVENT_ADDED, "spk")) << "the server's sink was never reported";
        EXPECT_TRUE(rec.WaitFor(AUDIODEV_EVENT_DEFAULT, "spk")) << "the server's default was never reported";
        EXPECT_EQ(rec.Count(AUDIODEV_EVENT_ADDED, "spk"), 1u);
        EXPECT_EQ(AudioDevGetEndpoint(m, "spk", &now), AUDIODEV_OK);
        Recorder watchRec;
        AudioDevWatch *w = AudioDevWatchOpen(m, "spk", OnWatch, &watchRec, &now, &err);
        EXPECT_NE(w, nullptr);
        EXPECT_EQ(now.rate, 48000u);
        AudioDevWatchClose(w);
        AudioDevMonitorClose(m);
    }
    int32_t err = AUDIODEV_OK;
    EXPECT_EQ(AudioDevMonitorOpenAwaiting(nullptr, nullptr, &err), nullptr)
        << "a monitor without a handler tells nothing";
    EXPECT_EQ(err, AUDIODEV_E_PARAM);
}

TEST(AudioDevEndpointServer, OpenFailsWithoutAServer)
{
    setenv("PULSE_SERVER", "unix:/nonexistent/audiodev/native", 1);
    int32_t err = 0;
    EXPECT_EQ(AudioDevMonitorOpen(OnEvent, nullptr, &err), nullptr);
    EXPECT_EQ(err, AUDIODEV_E_CONNECT);
    unsetenv("PULSE_SERVER");
    AudioDevMonitorClose(nullptr);
    AudioDevWatchClose(nullptr);
}

}  // namespace
