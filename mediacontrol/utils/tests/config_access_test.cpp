// Configuration access against the real configuration service: reads with the key table,
// defaults, writes and the value cache, and listeners called on the server task.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "log_capture.h"
#include "media_config.h"
#include "service_env.h"
#include "vyra_om_config_client.h"
#include "vyra_test_wait.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Records what it is told, with the thread it is told on.
class Recorder : public ConfigListener {
public:
    // Off the registry before the members go: a notice may be dispatched meanwhile.
    ~Recorder() override { MediaConfigRemoveListener(*this); }
    // One notice as it arrived: multi tells which of the two functions was called.
    struct Call {
        bool multi;
        Pairs pairs;
        std::thread::id thread;
    };
    void OnValueChange(std::string key, std::string value) override
    {
        // The server task writes the calls while the test thread reads them, so both sides take
        // the lock.
        std::lock_guard<std::mutex> guard(lock_);
        // A single change is stored as a list of one pair, so that Seen can search both kinds of
        // call alike.
        calls_.push_back({false, {{key, value}}, std::this_thread::get_id()});
    }
    void OnMultiValueChange(Pairs changes) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back({true, changes, std::this_thread::get_id()});
    }
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Returns a copy made under the lock, so callers can walk it while further notices come
        // in.
        return calls_;
    }
    // Calls whose pairs hold this key and value.
    size_t Seen(const std::string &key, const std::string &value)
    {
        size_t n = 0;
        for (const Call &call : Calls()) {
            for (const auto &pair : call.pairs) {
                n += pair.first == key && pair.second == value ? 1 : 0;
            }
        }
        return n;
    }

private:
    std::mutex lock_;
    std::vector<Call> calls_;
};

class ConfigAccessTest : public ::testing::Test {
protected:
    // The service is started once for the suite and keeps its values from one test to the next.
    // Tests therefore put back keys that others rely on.
    static void SetUpTestSuite() { svc::Start(); }
    // Releases the server in case an earlier test failed while it was held; otherwise the notices
    // of the next test would never arrive.
    void SetUp() override { svc::HoldServer(false); }
};

// The text read gives the stored value as it is, while the integer read applies the bounds: a
// frame rate of "0" lies below the minimum of 1 and becomes the default 60. An unknown key reads
// as an empty text and as 0.
TEST_F(ConfigAccessTest, IntegerReadsApplyTheKeyTable)
{
    EXPECT_EQ(MediaConfigGetValue("MEDIACTRL.VO.VOPORT3.FRAMERATE"), "0");
    EXPECT_EQ(MediaConfigGetIntValue("MEDIACTRL.VO.VOPORT3.FRAMERATE"), 60);
    EXPECT_EQ(MediaConfigGetIntValue("MEDIACTRL.VO.VOPORT0.WIDTH"), 3840);
    EXPECT_EQ(MediaConfigGetIntValue("AUDIO.MUTE"), 0);
    EXPECT_EQ(MediaConfigGetValue("NO.SUCH.KEY"), "");
    EXPECT_EQ(MediaConfigGetIntValue("NO.SUCH.KEY"), 0);
    EXPECT_EQ(MediaConfigGetDefaultValue("MEDIACTRL.VO.VOPORT0.WIDTH"), 3840);
    EXPECT_EQ(MediaConfigGetDefaultValue("MEDIACTRL.TEST.A"), 0);
    capture::Clear();
    // An unknown key gives -1 here, which keeps it apart from a known key whose default is 0.
    EXPECT_EQ(MediaConfigGetDefaultValue("NO.SUCH.KEY"), -1);
    size_t failed = 0;
    for (const auto &line : capture::Lines()) {
        failed += line.text.rfind("VyraOmConfigStringGetDefault failed! ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(failed, 1u);
}

// With role 0 the display mode reads 7, with role 2 it reads 1, though the test never writes the
// mode key itself. The last write restores role 0 for later tests.
TEST_F(ConfigAccessTest, TerminalRoleForcesAutoDisplayMode)
{
    ASSERT_EQ(MediaConfigSetValue("Devm.Device.terminalRole", "0"), 0);
    EXPECT_EQ(MediaConfigGetIntValue("MEDIACTRL.VO.AUTODISMODE"), 7);
    ASSERT_EQ(MediaConfigSetValue("Devm.Device.terminalRole", "2"), 0);
    EXPECT_EQ(MediaConfigGetIntValue("MEDIACTRL.VO.AUTODISMODE"), 1);
    ASSERT_EQ(MediaConfigSetValue("Devm.Device.terminalRole", "0"), 0);
}

TEST_F(ConfigAccessTest, ChangeReachesListenerOnServerTaskOnce)
{
    Recorder recorder;
    MediaConfigAddValueListener("MEDIACTRL.TEST.A", recorder);
    MediaConfigAddValueListener("MEDIACTRL.TEST.A", recorder); // a second time: still once
    ASSERT_EQ(svc::Set("MEDIACTRL.TEST.A", "a1"), 0u);
    // Notices arrive on another thread, so the test waits for each value before it writes the next
    // or counts calls.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return recorder.Seen("MEDIACTRL.TEST.A", "a1") > 0; }));
    ASSERT_EQ(svc::Set("MEDIACTRL.TEST.A", "a2"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return recorder.Seen("MEDIACTRL.TEST.A", "a2") > 0; }));
    std::vector<Recorder::Call> calls = recorder.Calls();
    // Two writes, two calls: a second registration that counted would raise this number.
    ASSERT_EQ(calls.size(), 2u);
    for (const auto &call : calls) {
        EXPECT_FALSE(call.multi);
        EXPECT_EQ(call.thread, svc::ServerThread());
    }
    EXPECT_EQ(MediaConfigGetValue("MEDIACTRL.TEST.A"), "a2");
}

// One write of two keys reaches a listener of both as a single multi change, with the pairs in the
// order written. The listener onlyB is registered for TEST.C alone and gets the same write as a
// plain value change.
TEST_F(ConfigAccessTest, TwoKeysInOneNoticeGiveOneMultiChange)
{
    Recorder both;
    Recorder onlyB;
    MediaConfigAddValueListener("MEDIACTRL.TEST.B", both);
    MediaConfigAddValueListener("MEDIACTRL.TEST.C", both);
    MediaConfigAddValueListener("MEDIACTRL.TEST.C", onlyB);
    tagVyraOmConfigVal items[2];
    // Cleared first, so that bytes the copy helpers do not write are zero rather than stack
    // contents.
    std::memset(items, 0, sizeof(items));
    ASSERT_EQ(VyraOmConfigcopyStr2Key(&items[0], "MEDIACTRL.TEST.B"), 0);
    ASSERT_EQ(VyraOmConfigcopyStr2Val(&items[0].value, "b1"), 0);
    ASSERT_EQ(VyraOmConfigcopyStr2Key(&items[1], "MEDIACTRL.TEST.C"), 0);
    ASSERT_EQ(VyraOmConfigcopyStr2Val(&items[1].value, "c1"), 0);
    ASSERT_EQ(VyraOmConfigStringMset(items, 2), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return both.Seen("MEDIACTRL.TEST.C", "c1") > 0; }));
    // Waited for separately, since seeing the notice at one listener does not prove that the other
    // has been called.
    ASSERT_TRUE(vyra::test::WaitFor([&] { return onlyB.Seen("MEDIACTRL.TEST.C", "c1") > 0; }));
    std::vector<Recorder::Call> calls = both.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].multi);
    EXPECT_EQ(calls[0].pairs, (Pairs{{"MEDIACTRL.TEST.B", "b1"}, {"MEDIACTRL.TEST.C", "c1"}}));
    calls = onlyB.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].multi);
}

// The inner listener dies at the end of its block, and its destructor takes it off the registry.
// The next change must reach the remaining listener without touching the dead one.
TEST_F(ConfigAccessTest, DestroyedListenerIsNotCalled)
{
    Recorder stays;
    {
        Recorder goes;
        MediaConfigAddValueListener("AUDIO.QUIET", goes);
        MediaConfigAddValueListener("AUDIO.QUIET", stays);
        ASSERT_EQ(svc::Set("AUDIO.QUIET", "1"), 0u);
        ASSERT_TRUE(vyra::test::WaitFor([&] { return goes.Seen("AUDIO.QUIET", "1") > 0; }));
    }
    ASSERT_EQ(svc::Set("AUDIO.QUIET", "0"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return stays.Seen("AUDIO.QUIET", "0") > 0; }));
    MediaConfigRemoveListener(stays);
    // No listener left: the key is read from the service again.
    ASSERT_EQ(svc::Set("AUDIO.QUIET", "1"), 0u);
    EXPECT_EQ(MediaConfigGetValue("AUDIO.QUIET"), "1");
    // A listener added now hears the next change; by then a notice to the removed one would
    // have been dispatched too (the notices of one key are handled in order).
    Recorder witness;
    MediaConfigAddValueListener("AUDIO.QUIET", witness);
    ASSERT_EQ(svc::Set("AUDIO.QUIET", "2"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return witness.Seen("AUDIO.QUIET", "2") > 0; }));
    // The one sighting comes from the first write. The later "1" was written after the removal and
    // must not add to it.
    EXPECT_EQ(stays.Seen("AUDIO.QUIET", "1"), 1u);
    EXPECT_EQ(stays.Seen("AUDIO.QUIET", "2"), 0u);
    MediaConfigRemoveListener(witness);
    ASSERT_EQ(svc::Set("AUDIO.QUIET", "0"), 0u);
}

TEST_F(ConfigAccessTest, WriteUpdatesTheCacheBeforeTheNotice)
{
    Recorder recorder;
    MediaConfigAddValueListener("AUDIO.MUTE", recorder);
    // While dispatch is held, a new value in the cache can come just from the write itself, not
    // from its notice.
    svc::HoldServer(true); // no notice can be dispatched
    ASSERT_EQ(MediaConfigSetValue("AUDIO.MUTE", "1"), 0);
    EXPECT_EQ(MediaConfigGetValue("AUDIO.MUTE"), "1");
    EXPECT_EQ(MediaConfigGetIntValue("AUDIO.MUTE"), 1);
    // The write does not call the listener directly; it hears of the change when the server runs
    // again.
    EXPECT_TRUE(recorder.Calls().empty());
    // A write of another process reaches the cache through the notice only.
    ASSERT_EQ(svc::Set("AUDIO.MUTE", "0"), 0u);
    EXPECT_EQ(MediaConfigGetValue("AUDIO.MUTE"), "1");
    svc::HoldServer(false);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return recorder.Seen("AUDIO.MUTE", "0") > 0; }));
    // The notice has replaced the cached "1" with the "0" that was written past the cache.
    EXPECT_EQ(MediaConfigGetValue("AUDIO.MUTE"), "0");
    MediaConfigReWatchValue(); // watching again changes nothing for the listeners
    ASSERT_EQ(svc::Set("AUDIO.MUTE", "1"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return recorder.Seen("AUDIO.MUTE", "1") > 0; }));
}

// Both spellings name one key. The notice carries the upper-case form to both listeners, so a
// listener must not compare it with the spelling it registered under.
TEST_F(ConfigAccessTest, ListenersHearTheirKeyInWhateverCaseItIsSpelled)
{
    const std::string stored = "DEVM.DEVICE.TERMINALROLE"; // as the service keeps it
    Recorder mixed;
    Recorder upper;
    MediaConfigAddValueListener("Devm.Device.terminalRole", mixed);
    MediaConfigAddValueListener(stored, upper);
    ASSERT_EQ(svc::Set("Devm.Device.terminalRole", "2"), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return mixed.Seen(stored, "2") > 0; }));
    ASSERT_TRUE(vyra::test::WaitFor([&] { return upper.Seen(stored, "2") > 0; }));
    // One registration for both spellings: each listener is told once.
    EXPECT_EQ(mixed.Calls().size(), 1u);
    EXPECT_EQ(upper.Calls().size(), 1u);
    // The cached value answers every spelling, also after a write under another one.
    EXPECT_EQ(MediaConfigGetValue("devm.device.terminalRole"), "2");
    // Written in a third spelling and read back in another: a cache keyed by the exact text would
    // still answer "2". This also leaves role 0 behind for the other tests.
    ASSERT_EQ(MediaConfigSetValue("devm.DEVICE.terminalrole", "0"), 0);
    EXPECT_EQ(MediaConfigGetValue("Devm.Device.terminalRole"), "0");
    ASSERT_TRUE(vyra::test::WaitFor([&] { return mixed.Seen(stored, "0") > 0; }));
    MediaConfigRemoveListener(mixed);
    MediaConfigRemoveListener(upper);
}

// Port keys are built as prefix, port number and suffix, so the dot must belong to the suffix and
// the prefix must end right before the number. The listener is never registered, so this needs no
// running service.
TEST(ConfigListenerBase, CarriesThePortKeyParts)
{
    ConfigListener listener;
    EXPECT_EQ(listener.voPortPrefix + "3" + listener.frameRateSuffix, "MEDIACTRL.VO.VOPORT3.FRAMERATE");
    EXPECT_EQ(listener.viPortPrefix + "0" + listener.camSpeedSuffix, "MEDIACTRL.VI.VIPORT0.CAMSPEED");
    for (const std::string *s : {&listener.extendModeSuffix, &listener.widthSuffix, &listener.heightSuffix,
                                 &listener.isProgressiveSuffix, &listener.adaptModeSuffix,
                                 &listener.resetPrePosSuffix, &listener.isMirrorSuffix}) {
        EXPECT_EQ(s->front(), '.');
    }
}

} // namespace
