// Keep-awake and session-lock notices against a private session bus (a dbus-daemon of the test)
// on which the test's own screen saver service answers and signals.
#include "vyra_desktop.h"
#include "vyra_test_wait.h"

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

using vyra::test::WaitFor;

namespace {

class PrivateBus {
public:
    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
                   fd.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string address;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            address.push_back(c);
        }
        close(fds[0]);
        if (address.empty()) {
            return false;
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return true;
    }
    ~PrivateBus()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

// The screen saver of the test: answers Inhibit with cookies 1, 2, ... and records the calls.
class ScreenSaverService {
public:
    bool Start()
    {
        DBusError err;
        dbus_error_init(&err);
        c_ = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
        bool ok = c_ != nullptr && dbus_bus_request_name(c_, "org.freedesktop.ScreenSaver",
                                                         DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) ==
                                       DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free(&err);
        if (!ok) {
            return false;
        }
        dbus_connection_set_exit_on_disconnect(c_, FALSE);
        dbus_connection_add_filter(c_, OnMessage, this, nullptr);
        thread_ = std::thread([this] {
            while (!stop_.load() && dbus_connection_read_write_dispatch(c_, 50)) {
                std::lock_guard<std::mutex> guard(lock_);
                if (emitLock_) {
                    emitLock_ = false;
                    DBusMessage *s = dbus_message_new_signal("/org/freedesktop/ScreenSaver",
                                                             "org.freedesktop.ScreenSaver", "ActiveChanged");
                    dbus_bool_t active = emitValue_ ? TRUE : FALSE;
                    dbus_message_append_args(s, DBUS_TYPE_BOOLEAN, &active, DBUS_TYPE_INVALID);
                    dbus_connection_send(c_, s, nullptr);
                    dbus_message_unref(s);
                }
            }
        });
        return true;
    }
    ~ScreenSaverService()
    {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
        if (c_ != nullptr) {
            dbus_connection_close(c_);
            dbus_connection_unref(c_);
        }
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    void EmitActiveChanged(bool active)
    {
        std::lock_guard<std::mutex> guard(lock_);
        emitLock_ = true;
        emitValue_ = active;
    }

private:
    static DBusHandlerResult OnMessage(DBusConnection *c, DBusMessage *m, void *self)
    {
        auto *s = static_cast<ScreenSaverService *>(self);
        if (dbus_message_is_method_call(m, "org.freedesktop.ScreenSaver", "Inhibit")) {
            const char *app = "";
            const char *reason = "";
            dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &app, DBUS_TYPE_STRING, &reason, DBUS_TYPE_INVALID);
            dbus_uint32_t cookie = ++s->cookie_;
            {
                std::lock_guard<std::mutex> guard(s->lock_);
                s->calls_.push_back(std::string("Inhibit ") + app + " " + reason + " -> " + std::to_string(cookie));
            }
            DBusMessage *reply = dbus_message_new_method_return(m);
            dbus_message_append_args(reply, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
            dbus_connection_send(c, reply, nullptr);
            dbus_message_unref(reply);
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        if (dbus_message_is_method_call(m, "org.freedesktop.ScreenSaver", "UnInhibit")) {
            dbus_uint32_t cookie = 0;
            dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
            {
                std::lock_guard<std::mutex> guard(s->lock_);
                s->calls_.push_back("UnInhibit " + std::to_string(cookie));
            }
            DBusMessage *reply = dbus_message_new_method_return(m);
            dbus_connection_send(c, reply, nullptr);
            dbus_message_unref(reply);
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    DBusConnection *c_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::string> calls_;
    dbus_uint32_t cookie_ = 0;
    bool emitLock_ = false;
    bool emitValue_ = false;
};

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
