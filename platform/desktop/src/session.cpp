// Keep-awake and session-lock notices through the desktop's screen saver on the session bus.
//
// The screen saver ties an inhibition to the connection that asked for it, so the keep-awake
// request keeps a private connection open until it is released (or the process ends).
#include "vyra_desktop.h"

#include <dbus/dbus.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bus_wait.h"

namespace {

constexpr const char *kService = "org.freedesktop.ScreenSaver";
constexpr const char *kPath = "/org/freedesktop/ScreenSaver";
constexpr const char *kInterface = "org.freedesktop.ScreenSaver";
constexpr int kCallTimeoutMs = 2000;

// The session bus's address: the one the session exports, else the user's bus socket in the
// runtime folder; "" when the session has no bus. Left to itself the bus library would then
// "autolaunch": fork a helper out of this process and exec dbus-launch. A child of a process
// with many threads may do nothing but exec, yet the library's child walks and closes the
// descriptors first (allocating): with an allocator lock taken by another thread at the fork it
// never gets to exec, spins for ever and keeps the program's descriptors open. No session bus
// only means no keep-awake and no lock notices, so none is started.
std::string SessionAddress()
{
    const char *exported = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (exported != nullptr && exported[0] != '\0') {
        return std::strstr(exported, "autolaunch:") == nullptr ? std::string(exported) : std::string();
    }
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
        return std::string();
    }
    const std::string path = std::string(runtime) + "/bus";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        return std::string();
    }
    char *escaped = dbus_address_escape_value(path.c_str());
    if (escaped == nullptr) {
        return std::string();
    }
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

DBusConnection *OpenSession()
{
    const std::string address = SessionAddress();
    if (address.empty()) {
        return nullptr;
    }
    DBusError err;
    dbus_error_init(&err);
    DBusConnection *c = dbus_connection_open_private(address.c_str(), &err);
    if (c != nullptr && !dbus_bus_register(c, &err)) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        c = nullptr;
    }
    dbus_error_free(&err);
    if (c != nullptr) {
        dbus_connection_set_exit_on_disconnect(c, FALSE);
    }
    return c;
}

void CloseSession(DBusConnection *c)
{
    if (c != nullptr) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
}

struct KeepAwake {
    std::mutex lock;
    DBusConnection *connection = nullptr;
    dbus_uint32_t cookie = 0;
} g_keepAwake;

int Inhibit(const char *reason)
{
    DBusConnection *c = OpenSession();
    if (c == nullptr) {
        return VYRA_DESK_ERR_BUS;
    }
    DBusMessage *call = dbus_message_new_method_call(kService, kPath, kInterface, "Inhibit");
    const char *app = "Corvalink";
    const char *why = reason != nullptr ? reason : "";
    if (call == nullptr ||
        !dbus_message_append_args(call, DBUS_TYPE_STRING, &app, DBUS_TYPE_STRING, &why, DBUS_TYPE_INVALID)) {
        if (call != nullptr) {
            dbus_message_unref(call);
        }
        CloseSession(c);
        return VYRA_DESK_ERR_RESOURCE;
    }
    DBusError err;
    dbus_error_init(&err);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(c, call, kCallTimeoutMs, &err);
    dbus_message_unref(call);
    dbus_uint32_t cookie = 0;
    bool ok = reply != nullptr && dbus_message_get_args(reply, &err, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID);
    if (reply != nullptr) {
        dbus_message_unref(reply);
    }
    dbus_error_free(&err);
    if (!ok) {
        CloseSession(c);
        return VYRA_DESK_ERR_BUS;
    }
    g_keepAwake.connection = c;
    g_keepAwake.cookie = cookie;
    return VYRA_DESK_OK;
}

void UnInhibit()
{
    DBusMessage *call = dbus_message_new_method_call(kService, kPath, kInterface, "UnInhibit");
    if (call != nullptr &&
        dbus_message_append_args(call, DBUS_TYPE_UINT32, &g_keepAwake.cookie, DBUS_TYPE_INVALID)) {
        DBusError err;
        dbus_error_init(&err);
        DBusMessage *reply =
            dbus_connection_send_with_reply_and_block(g_keepAwake.connection, call, kCallTimeoutMs, &err);
        if (reply != nullptr) {
            dbus_message_unref(reply);
        }
        dbus_error_free(&err);
    }
    if (call != nullptr) {
        dbus_message_unref(call);
    }
    // Closing the connection releases the inhibition even when the call was not answered.
    CloseSession(g_keepAwake.connection);
    g_keepAwake.connection = nullptr;
    g_keepAwake.cookie = 0;
}

// ---- Lock listener ----

// One listener: its own connection, thread, stop flag and the descriptor that wakes the thread
// to see the flag. The thread keeps it alive.
struct Listener {
    std::atomic<bool> stop{false};
    VyraDeskLockCallback callback = nullptr;
    void *ctx = nullptr;
    int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

    Listener() = default;
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    ~Listener()
    {
        if (wakeFd >= 0) {
            close(wakeFd);
        }
    }
    void Stop()
    {
        stop.store(true);
        vyra_desktop::BusWake(wakeFd);
    }
};

struct LockListener {
    std::mutex lock;  // guards the two members below; never held across a join
    std::thread thread;
    std::shared_ptr<Listener> current;
} g_lock;

DBusHandlerResult OnSignal(DBusConnection *, DBusMessage *message, void *data)
{
    auto *listener = static_cast<Listener *>(data);
    if (!listener->stop.load() && vyra_desktop::ScreenSaverActivated(message)) {
        listener->callback(listener->ctx);
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// Ends a listener taken out of g_lock. Its callback may be the caller (a callback that stops
// or replaces its own listening): that thread cannot wait for itself, so it is let go and ends
// on its own once the callback returns.
void EndListener(std::thread &thread, const std::shared_ptr<Listener> &listener)
{
    if (listener) {
        listener->Stop();
    }
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

}  // namespace

extern "C" int VyraDeskKeepAwake(int32_t on, const char *reason)
{
    std::lock_guard<std::mutex> guard(g_keepAwake.lock);
    if (on != 0) {
        return g_keepAwake.connection != nullptr ? VYRA_DESK_OK : Inhibit(reason);
    }
    if (g_keepAwake.connection != nullptr) {
        UnInhibit();
    }
    return VYRA_DESK_OK;
}

namespace {

// Starts listening into g_lock (its lock held by the caller).
int StartListener(VyraDeskLockCallback callback, void *ctx)
{
    auto listener = std::make_shared<Listener>();
    listener->callback = callback;
    listener->ctx = ctx;
    DBusConnection *c = OpenSession();
    if (c == nullptr) {
        return VYRA_DESK_ERR_BUS;
    }
    DBusError err;
    dbus_error_init(&err);
    dbus_bus_add_match(c, "type='signal',interface='org.freedesktop.ScreenSaver',member='ActiveChanged'", &err);
    bool matched = !dbus_error_is_set(&err);
    dbus_error_free(&err);
    if (!matched || !dbus_connection_add_filter(c, OnSignal, listener.get(), nullptr)) {
        CloseSession(c);
        return VYRA_DESK_ERR_BUS;
    }
    // The match is in force once the bus has answered a round trip after it.
    dbus_connection_flush(c);
    try {
        g_lock.thread = std::thread([c, listener] {
            while (!listener->stop.load() && vyra_desktop::BusDispatchOrWait(c, listener->wakeFd)) {
            }
            CloseSession(c);
        });
    } catch (...) {
        CloseSession(c);
        return VYRA_DESK_ERR_RESOURCE;
    }
    g_lock.current = listener;
    return VYRA_DESK_OK;
}

}  // namespace

extern "C" int VyraDeskWatchSessionLock(VyraDeskLockCallback callback, void *ctx)
{
    std::thread old;
    std::shared_ptr<Listener> oldListener;
    int result = VYRA_DESK_OK;
    {
        std::lock_guard<std::mutex> guard(g_lock.lock);
        old = std::move(g_lock.thread);
        oldListener = std::move(g_lock.current);
        if (oldListener) {
            oldListener->Stop();
        }
        if (callback != nullptr) {
            result = StartListener(callback, ctx);
        }
    }
    EndListener(old, oldListener);
    return result;
}

namespace vyra_desktop {

bool ScreenSaverActivated(DBusMessage *message)
{
    if (!dbus_message_is_signal(message, kInterface, "ActiveChanged")) {
        return false;
    }
    dbus_bool_t active = FALSE;
    DBusError err;
    dbus_error_init(&err);
    const bool read = dbus_message_get_args(message, &err, DBUS_TYPE_BOOLEAN, &active, DBUS_TYPE_INVALID);
    dbus_error_free(&err);
    return read && active;
}

}  // namespace vyra_desktop
