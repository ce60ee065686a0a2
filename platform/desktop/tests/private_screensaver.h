// A private session bus for tests (a dbus-daemon child of the test program) and a screen saver
// service on it that answers Inhibit and UnInhibit, records them and signals ActiveChanged.
#ifndef VYRA_TEST_PRIVATE_SCREENSAVER_H
#define VYRA_TEST_PRIVATE_SCREENSAVER_H

#include <dbus/dbus.h>

#include <signal.h>
#include <sys/eventfd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../src/bus_wait.h"

namespace vyra {
namespace test {

// Forks a dbus-daemon and puts a small screen saver service on it, so that code using the session
// bus can be tested apart from the user's own bus. The two classes meet only through
// DBUS_SESSION_BUS_ADDRESS: starting the bus sets it and the service connects to the bus it names,
// so the bus has to be started first. The service then runs one thread that answers calls and
// sends signals, while the test reaches that thread through a mutex, an atomic stop flag and an
// eventfd that wakes it.
class PrivateBus {
public:
    // listen, when given, is the bus's own address (e.g. "unix:path=..."); else the session default.
    bool Start(const std::string &listen = std::string())
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        // Both strings are built before the fork, which leaves the child little to do but exec.
        const std::string fd = std::to_string(fds[1]);
        const std::string listenArg = "--address=" + listen;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            if (listen.empty()) {
                execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address",
                       fd.c_str(), static_cast<char *>(nullptr));
            } else {
                execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listenArg.c_str(),
                       "--print-address", fd.c_str(), static_cast<char *>(nullptr));
            }
            // Reached only when exec failed. _exit skips the exit handlers and stream buffers the
            // child copied from the test program.
            _exit(127);
        }
        // The daemon now holds the only write end. If the parent kept its own, the read below
        // would block for ever instead of seeing the end of the pipe when the daemon fails to
        // start.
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
        // The pid is set even when Start failed after the fork, so that child is reaped too.
        // Waiting makes sure the daemon is gone when the destructor returns.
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
        // With DO_NOT_QUEUE a name that already has an owner is refused at once, instead of
        // leaving this connection in line for it. Start then returns false, and the destructor
        // still closes the connection.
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
            // The mutex is taken only after the dispatch has returned: OnMessage locks the same
            // non-recursive mutex, so holding it across the dispatch would deadlock.
            while (!stop_.load() && vyra_desktop::BusDispatchOrWait(c_, wakeFd_)) {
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
        // The flag is set before the wake, so that the woken thread sees it. The join comes before
        // the descriptor and the connection are closed, as the loop uses both. A private
        // connection must be closed before its last reference is dropped.
        stop_.store(true);
        vyra_desktop::BusWake(wakeFd_);
        if (thread_.joinable()) {
            thread_.join();
        }
        if (wakeFd_ >= 0) {
            close(wakeFd_);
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
    // Leaves the sending to the service's thread. There is one slot, not a queue: false followed
    // by true before the thread looks goes out as a single signal carrying true.
    void EmitActiveChanged(bool active)
    {
        std::lock_guard<std::mutex> guard(lock_);
        emitLock_ = true;
        emitValue_ = active;
        vyra_desktop::BusWake(wakeFd_);
    }

private:
    static DBusHandlerResult OnMessage(DBusConnection *c, DBusMessage *m, void *self)
    {
        auto *s = static_cast<ScreenSaverService *>(self);
        if (dbus_message_is_method_call(m, "org.freedesktop.ScreenSaver", "Inhibit")) {
            const char *app = "";
            const char *reason = "";
            dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &app, DBUS_TYPE_STRING, &reason, DBUS_TYPE_INVALID);
            // Incremented before use, so the first cookie is 1. Only the service's thread touches
            // the counter, which is why it is outside the lock.
            dbus_uint32_t cookie = ++s->cookie_;
            {
                // Recorded before the reply is sent, so a caller that has its answer also finds
                // the call in Calls().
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
            // Stays 0 when the message carries no such argument, and is then recorded as
            // "UnInhibit 0".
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
    int wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);   // stop or a signal to send
    std::mutex lock_;
    std::vector<std::string> calls_;
    dbus_uint32_t cookie_ = 0;
    bool emitLock_ = false;
    bool emitValue_ = false;
};

}  // namespace test
}  // namespace vyra

#endif
