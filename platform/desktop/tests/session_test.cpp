// Keep-awake and session-lock notices against a private session bus (a dbus-daemon of the test)
// on which the test's own screen saver service answers and signals.
#include "vyra_desktop.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "private_screensaver.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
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
// one private bus for all its tests. It listens on a socket of its own folder, which a test can
// offer as a runtime folder's "bus".
class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::make_unique<vyra::test::TempDir>("session_bus");
        bus_ = std::make_unique<PrivateBus>();
        ASSERT_TRUE(bus_->Start("unix:path=" + dir_->path() + "/bus"));
    }
    void TearDown() override
    {
        bus_.reset();
        dir_.reset();
    }
    const std::string &Folder() const { return dir_->path(); }

private:
    std::unique_ptr<vyra::test::TempDir> dir_;
    std::unique_ptr<PrivateBus> bus_;
};
auto *const g_env = static_cast<BusEnvironment *>(::testing::AddGlobalTestEnvironment(new BusEnvironment));

std::atomic<int> g_forks{0};

void CountFork()
{
    g_forks.fetch_add(1);
}

// Sets (or, for nullptr, removes) a variable for the scope, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (had_) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace

// The session bus is the one the session exports, else the user's socket in the runtime folder.
// With neither the requests fail without starting a bus: starting one would fork a helper out
// of a program with many threads, whose child may hang for ever before its exec.
TEST(DesktopSession, TheSessionBusIsFoundNeverStarted)
{
    static const int registered = pthread_atfork(CountFork, nullptr, nullptr);
    ASSERT_EQ(0, registered);
    ScreenSaverService saver;
    ASSERT_TRUE(saver.Start());
    const std::string exported = getenv("DBUS_SESSION_BUS_ADDRESS");
    vyra::test::TempDir emptyRuntime("session_runtime");
    struct Row {
        const char *what;
        const char *address;  // nullptr: not exported
        std::string runtime;  // "": no runtime folder
        int expected;
    };
    const Row rows[] = {
        {"exported", exported.c_str(), emptyRuntime.path(), VYRA_DESK_OK},
        {"the runtime folder's bus", nullptr, g_env->Folder(), VYRA_DESK_OK},
        {"no bus in the runtime folder", nullptr, emptyRuntime.path(), VYRA_DESK_ERR_BUS},
        {"no runtime folder", nullptr, "", VYRA_DESK_ERR_BUS},
        {"a relative runtime folder", nullptr, "relative", VYRA_DESK_ERR_BUS},
        {"an exported autolaunch", "autolaunch:", g_env->Folder(), VYRA_DESK_ERR_BUS},
        {"an empty export", "", emptyRuntime.path(), VYRA_DESK_ERR_BUS},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", row.address);
        ScopedEnv runtime("XDG_RUNTIME_DIR", row.runtime.empty() ? nullptr : row.runtime.c_str());
        g_forks.store(0);
        EXPECT_EQ(row.expected, VyraDeskKeepAwake(1, "sharing"));
        EXPECT_EQ(VYRA_DESK_OK, VyraDeskKeepAwake(0, nullptr));
        EXPECT_EQ(row.expected, VyraDeskWatchSessionLock([](void *) {}, nullptr));
        EXPECT_EQ(VYRA_DESK_OK, VyraDeskWatchSessionLock(nullptr, nullptr));
        EXPECT_EQ(0, g_forks.load()) << "a helper process was started";
    }
    const std::vector<std::string> calls = saver.Calls();
    EXPECT_EQ((std::vector<std::string>{"Inhibit Corvalink sharing -> 1", "UnInhibit 1",
                                        "Inhibit Corvalink sharing -> 2", "UnInhibit 2"}),
              calls);
}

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
