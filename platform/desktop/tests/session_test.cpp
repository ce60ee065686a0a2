// Keep-awake and session-lock notices against a private session bus (a dbus-daemon of the test)
// on which the test's own screen saver service answers and signals.
#include "vyra_desktop.h"
#include "vyra_test_wait.h"
#include "private_screensaver.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using vyra::test::PrivateBus;
using vyra::test::ScreenSaverService;
using vyra::test::WaitFor;

namespace {

// Outlives the lock listener's thread.
std::atomic<int> g_locks{0};

// The bus library keeps the session bus address of its first connection, so the program has
// one private bus for all its tests.
class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(bus_.Start()); }

private:
    PrivateBus bus_;
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

}  // namespace

TEST(DesktopSession, KeepAwakeHoldsOneInhibitionUntilReleased)
{
    // No screen saver on the bus: the request fails and nothing is held.
    EXPECT_EQ(VYRA_DESK_ERR_BUS, VyraDeskKeepAwake(1, "sharing"));
    ScreenSaverService saver;
    ASSERT_TRUE(saver.Start());
    EXPECT_EQ(VYRA_DESK_OK, VyraDeskKeepAwake(1, "sharing"));
    EXPECT_EQ(VYRA_DESK_OK, VyraDeskKeepAwake(1, "sharing"));  // already held: no second one
    EXPECT_EQ(VYRA_DESK_OK, VyraDeskKeepAwake(0, nullptr));
    EXPECT_EQ(VYRA_DESK_OK, VyraDeskKeepAwake(0, nullptr));  // nothing held: nothing to do
    EXPECT_EQ(VYRA_DESK_OK, VyraDeskKeepAwake(1, "mirroring"));
    EXPECT_EQ(VYRA_DESK_OK, VyraDeskKeepAwake(0, nullptr));
    EXPECT_EQ((std::vector<std::string>{"Inhibit Corvalink sharing -> 1", "UnInhibit 1",
                                        "Inhibit Corvalink mirroring -> 2", "UnInhibit 2"}),
              saver.Calls());
}

TEST(DesktopSession, LockNoticesArriveUntilListeningStops)
{
    ScreenSaverService saver;
    ASSERT_TRUE(saver.Start());
    g_locks.store(0);
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskWatchSessionLock([](void *) { g_locks.fetch_add(1); }, nullptr));
    saver.EmitActiveChanged(false);  // the saver going away is no lock
    saver.EmitActiveChanged(true);
    ASSERT_TRUE(WaitFor([] { return g_locks.load() == 1; }));
    saver.EmitActiveChanged(true);
    ASSERT_TRUE(WaitFor([] { return g_locks.load() == 2; }));
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskWatchSessionLock(nullptr, nullptr));
    EXPECT_EQ(2, g_locks.load());
}

namespace {

std::atomic<int> g_replacedLocks{0};

void CountReplaced(void *)
{
    g_replacedLocks.fetch_add(1);
}

// A callback that stops its own listening, the first time it runs.
void StopFromInside(void *)
{
    g_locks.fetch_add(1);
    (void)VyraDeskWatchSessionLock(nullptr, nullptr);
}

// A callback that hands listening over to another one.
void ReplaceFromInside(void *)
{
    (void)VyraDeskWatchSessionLock(CountReplaced, nullptr);
    g_locks.fetch_add(1);  // counted once the replacement listens
}

}  // namespace

TEST(DesktopSession, CallbackMayStopOrReplaceItsOwnListening)
{
    ScreenSaverService saver;
    ASSERT_TRUE(saver.Start());
    g_locks.store(0);
    g_replacedLocks.store(0);

    ASSERT_EQ(VYRA_DESK_OK, VyraDeskWatchSessionLock(ReplaceFromInside, nullptr));
    saver.EmitActiveChanged(true);
    ASSERT_TRUE(WaitFor([] { return g_locks.load() == 1; }));
    // The replacement hears the next lock; the replaced one does not.
    saver.EmitActiveChanged(true);
    ASSERT_TRUE(WaitFor([] { return g_replacedLocks.load() == 1; }));
    EXPECT_EQ(1, g_locks.load());

    ASSERT_EQ(VYRA_DESK_OK, VyraDeskWatchSessionLock(StopFromInside, nullptr));
    saver.EmitActiveChanged(true);
    ASSERT_TRUE(WaitFor([] { return g_locks.load() == 2; }));
    // Stopped from inside: a later start works as ever.
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskWatchSessionLock(CountReplaced, nullptr));
    saver.EmitActiveChanged(true);
    ASSERT_TRUE(WaitFor([] { return g_replacedLocks.load() == 2; }));
    EXPECT_EQ(2, g_locks.load());
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskWatchSessionLock(nullptr, nullptr));
}
