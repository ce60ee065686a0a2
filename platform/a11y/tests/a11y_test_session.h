// A private desktop session's accessibility for tests: a session bus of the test's own (a
// dbus-daemon child) whose bus launcher, activated from the installed service files, runs the
// accessibility bus and its registry in the test program's own runtime folder; and an accessible
// application of the test on that bus, serving a tree of elements as toolkits do and embedded
// in the registry like them.
#ifndef VYRA_TEST_A11Y_SESSION_H
#define VYRA_TEST_A11Y_SESSION_H

#include <dbus/dbus.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "private_screensaver.h"
#include "vyra_test_wait.h"

namespace vyra {
namespace test {

// The session bus with its accessibility bus; sets DBUS_SESSION_BUS_ADDRESS while it runs.
class A11ySession {
public:
    // Succeeds only if the bus came up and the launcher answered with an address, so after true
    // both address getters hold usable values.
    bool Start()
    {
        bus_.reset(new PrivateBus);
        if (!bus_->Start()) {
            return false;
        }
        const char *address = getenv("DBUS_SESSION_BUS_ADDRESS");
        address_ = address != nullptr ? address : "";
        return A11yAddress(&a11yAddress_);
    }

    ~A11ySession() { Stop(); }

    // Runs from the destructor too. With no bus held it returns at once and leaves the environment
    // alone, so a second call changes nothing.
    void Stop()
    {
        if (bus_ == nullptr) {
            return;
        }
        // The pid has to be asked for first: the question goes over the session bus, which the
        // reset below takes away.
        const pid_t launcher = LauncherPid();
        bus_.reset();
        // The bus launcher ends its accessibility bus, and the registry ends with that bus.
        if (launcher > 0) {
            // The guard above matters because kill() gives 0 and -1 a wider meaning: the caller's
            // own process group, and every process it may signal. LauncherPid returns just those
            // two when it finds no pid.
            kill(launcher, SIGTERM);
            (void)WaitFor([launcher] { return Gone(launcher); }, 10000);
        }
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    const std::string &SessionAddress() const { return address_; }
    const std::string &A11yBusAddress() const { return a11yAddress_; }

private:
    // True once the process has no stat file, or is a zombie that has ended and merely waits for
    // its parent to collect it.
    static bool Gone(pid_t pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            return true;
        }
        // The program name stands in parentheses and may itself hold spaces or ")", so the last
        // ")" is the one to search for. The state letter follows after one space: in "412 (sh) Z
        // 1", close is 7 and line[9] is 'Z'.
        const size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    }

    // Gives a registered connection that the caller must close and then unref, or null. It is
    // private because libdbus forbids closing a shared connection, which other users in the
    // process may hold.
    DBusConnection *SessionConnection() const
    {
        DBusError err;
        dbus_error_init(&err);
        DBusConnection *c = dbus_connection_open_private(address_.c_str(), &err);
        dbus_error_free(&err);
        if (c == nullptr) {
            return nullptr;
        }
        // Otherwise libdbus could end the whole test program when the bus goes away.
        dbus_connection_set_exit_on_disconnect(c, FALSE);
        if (!dbus_bus_register(c, &err)) {
            dbus_error_free(&err);
            dbus_connection_close(c);
            dbus_connection_unref(c);
            return nullptr;
        }
        return c;
    }

    // Consumes m, whatever the outcome. The reply belongs to the caller; null stands for an error
    // reply, a lost connection or no answer within 10 seconds.
    static DBusMessage *Call(DBusConnection *c, DBusMessage *m)
    {
        DBusError err;
        dbus_error_init(&err);
        DBusMessage *r = dbus_connection_send_with_reply_and_block(c, m, 10000, &err);
        dbus_error_free(&err);
        dbus_message_unref(m);
        return r;
    }

    // Calling a name that nobody owns yet makes the bus start its service, so this request is also
    // what brings the launcher up. On failure *out keeps its old value.
    bool A11yAddress(std::string *out) const
    {
        DBusConnection *c = SessionConnection();
        if (c == nullptr) {
            return false;
        }
        DBusMessage *r = Call(c, dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        const char *a = nullptr;
        const bool ok = r != nullptr && dbus_message_get_args(r, nullptr, DBUS_TYPE_STRING, &a, DBUS_TYPE_INVALID);
        // The string lies inside the reply, so it is copied before the reply is released.
        if (ok) {
            *out = a;
        }
        if (r != nullptr) {
            dbus_message_unref(r);
        }
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return ok;
    }

    // Returns -1 without a connection and 0 when the bus names no owner. Asking the bus itself,
    // and not the launcher, avoids starting a launcher merely to stop it.
    pid_t LauncherPid() const
    {
        DBusConnection *c = SessionConnection();
        if (c == nullptr) {
            return -1;
        }
        DBusMessage *m = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
                                                      "GetConnectionUnixProcessID");
        const char *name = "org.a11y.Bus";
        dbus_message_append_args(m, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        DBusMessage *r = Call(c, m);
        dbus_uint32_t pid = 0;
        if (r != nullptr) {
            (void)dbus_message_get_args(r, nullptr, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID);
            dbus_message_unref(r);
        }
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return static_cast<pid_t>(pid);
    }

    std::unique_ptr<PrivateBus> bus_;
    std::string address_;
    std::string a11yAddress_;
};

// One element of the test application's tree; children by index into the tree.
struct A11yNode {
    // Sent as a D-Bus object path, so it must be a valid one: libdbus rejects others. Find returns
    // the first match, so a repeated path hides the later node.
    std::string path;
    std::string name;
    std::string id;
    // Positions in the vector given to Start, used without a bounds check.
    std::vector<size_t> children;
};

// The accessible application: the tree's first node is its root
// ("/org/a11y/atspi/accessible/root"), its children the application's windows.
class A11yApp {
public:
    ~A11yApp() { Stop(); }

    // mute: the application embeds itself in the registry but never answers afterwards.
    bool Start(const std::string &a11yAddress, std::vector<A11yNode> tree, bool mute = false)
    {
        // Set before the thread exists and not changed while it runs, which is why Serve and
        // SendFocus read the tree without the lock.
        tree_ = std::move(tree);
        mute_ = mute;
        DBusError err;
        dbus_error_init(&err);
        c_ = dbus_connection_open_private(a11yAddress.c_str(), &err);
        dbus_error_free(&err);
        if (c_ == nullptr) {
            return false;
        }
        dbus_connection_set_exit_on_disconnect(c_, FALSE);
        if (!dbus_bus_register(c_, &err)) {
            // The connection stays in c_ here; Stop, at the latest from the destructor, closes it.
            dbus_error_free(&err);
            return false;
        }
        // Embedding: the registry lists the application once it knows its root (it calls nothing
        // back meanwhile, so the answer is awaited before the application serves).
        DBusMessage *m = dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                                      "org.a11y.atspi.Socket", "Embed");
        DBusMessageIter it;
        DBusMessageIter ref;
        // The bus assigns this name on registration, so it can't be read earlier.
        const char *name = dbus_bus_get_unique_name(c_);
        const char *root = "/org/a11y/atspi/accessible/root";
        dbus_message_iter_init_append(m, &it);
        // Embed takes one (so) structure: the bus name and the root's path, the same form of
        // reference that AppendRef writes.
        dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &ref);
        dbus_message_iter_append_basic(&ref, DBUS_TYPE_STRING, &name);
        dbus_message_iter_append_basic(&ref, DBUS_TYPE_OBJECT_PATH, &root);
        dbus_message_iter_close_container(&it, &ref);
        DBusMessage *r = dbus_connection_send_with_reply_and_block(c_, m, 10000, &err);
        dbus_error_free(&err);
        dbus_message_unref(m);
        const bool embedded = r != nullptr;
        if (r != nullptr) {
            dbus_message_unref(r);
        }
        // Stored before the thread starts, so a mute application drops calls from its first pass
        // on. If Embed failed, this stays false and even a mute one answers.
        embedded_ = embedded;
        // Non-blocking, since Serve reads it after every poll, also when only the bus socket had
        // something and the counter is zero.
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // Serving starts even if Embed got no answer; only the return value tells of that.
        thread_ = std::thread([this] { Serve(); });
        return embedded;
    }

    // The order counts: flag, wake, join, and only then the connection and the descriptor, both of
    // which Serve uses until it returns. Cleared fields make a repeated call harmless.
    void Stop()
    {
        if (thread_.joinable()) {
            stop_.store(true);
            Wake();
            thread_.join();
        }
        if (c_ != nullptr) {
            dbus_connection_close(c_);
            dbus_connection_unref(c_);
            c_ = nullptr;
        }
        if (wake_ >= 0) {
            close(wake_);
            wake_ = -1;
        }
    }

    // An element of the tree says it gained the focus.
    void SendFocus(size_t node)
    {
        // The body is "siiva{sv}": state name, 1 for gained, 0, a variant and an empty dictionary.
        // The index must lie within the tree; with the tests' Presentation(), node 4 sends from
        // "/app/show/slide".
        DBusMessage *s = dbus_message_new_signal(tree_[node].path.c_str(), "org.a11y.atspi.Event.Object", "StateChanged");
        DBusMessageIter it;
        DBusMessageIter v;
        DBusMessageIter props;
        const char *kind = "focused";
        const dbus_int32_t one = 1;
        const dbus_int32_t zero = 0;
        dbus_message_iter_init_append(s, &it);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &kind);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &one);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &zero);
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "i", &v);
        dbus_message_iter_append_basic(&v, DBUS_TYPE_INT32, &zero);
        dbus_message_iter_close_container(&it, &v);
        // An empty array still needs its element type, as the receiver checks the signature.
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &props);
        dbus_message_iter_close_container(&it, &props);
        {
            // Serve holds this lock for a whole pass, so the signal goes out between passes and
            // not amid a batch of answers.
            std::lock_guard<std::mutex> guard(lock_);
            dbus_connection_send(c_, s, nullptr);
        }
        dbus_message_unref(s);
        // Only after queuing: woken earlier, Serve could finish its pass before the signal was
        // there and sleep again with it unsent.
        Wake();
    }

    // Empty before Start and after Stop.
    std::string UniqueName() const { return c_ != nullptr ? dbus_bus_get_unique_name(c_) : std::string(); }
    // Counts calls answered, error answers included; those a mute application drops are left out.
    uint32_t Calls() const { return calls_.load(); }

private:
    void Wake()
    {
        // An eventfd takes exactly eight bytes and adds them to its counter, so several wakes
        // before a read merge into one.
        const uint64_t one = 1;
        (void)write(wake_, &one, sizeof one);
    }

    const A11yNode *Find(const char *path) const
    {
        for (const A11yNode &n : tree_) {
            if (path != nullptr && n.path == path) {
                return &n;
            }
        }
        return nullptr;
    }

    void AppendRef(DBusMessageIter *it, const std::string &bus, const std::string &path)
    {
        DBusMessageIter ref;
        const char *b = bus.c_str();
        const char *p = path.c_str();
        dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &ref);
        dbus_message_iter_append_basic(&ref, DBUS_TYPE_STRING, &b);
        dbus_message_iter_append_basic(&ref, DBUS_TYPE_OBJECT_PATH, &p);
        dbus_message_iter_close_container(it, &ref);
    }

    // Each path returns a new message, errors included, which Serve sends and releases. The
    // element is looked up first, so an unknown path gets the same error for any method.
    DBusMessage *Answer(DBusMessage *m)
    {
        const A11yNode *n = Find(dbus_message_get_path(m));
        if (n == nullptr) {
            return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_OBJECT, "no such element");
        }
        if (dbus_message_is_method_call(m, "org.a11y.atspi.Accessible", "GetChildren")) {
            DBusMessage *r = dbus_message_new_method_return(m);
            DBusMessageIter it;
            DBusMessageIter arr;
            dbus_message_iter_init_append(r, &it);
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(so)", &arr);
            // For the root of Presentation(), children {1, 2} become references to "/app/show" and
            // "/app/editor"; a leaf gives an empty array, not an error.
            for (size_t i : n->children) {
                AppendRef(&arr, UniqueName(), tree_[i].path);
            }
            dbus_message_iter_close_container(&it, &arr);
            return r;
        }
        if (dbus_message_is_method_call(m, DBUS_INTERFACE_PROPERTIES, "Get")) {
            const char *iface = nullptr;
            const char *prop = nullptr;
            if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop, DBUS_TYPE_INVALID) ||
                std::strcmp(iface, "org.a11y.atspi.Accessible") != 0) {
                return dbus_message_new_error(m, DBUS_ERROR_INVALID_ARGS, "no such interface");
            }
            const std::string *text = std::strcmp(prop, "Name") == 0 ? &n->name
                                      : std::strcmp(prop, "AccessibleId") == 0 ? &n->id
                                      : nullptr;
            if (text == nullptr) {
                return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
            }
            DBusMessage *r = dbus_message_new_method_return(m);
            DBusMessageIter it;
            DBusMessageIter v;
            const char *s = text->c_str();
            dbus_message_iter_init_append(r, &it);
            // Properties.Get returns its value wrapped in a variant, whatever the type.
            dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &v);
            dbus_message_iter_append_basic(&v, DBUS_TYPE_STRING, &s);
            dbus_message_iter_close_container(&it, &v);
            return r;
        }
        return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "not served");
    }

    void Serve()
    {
        int fd = -1;
        dbus_connection_get_unix_fd(c_, &fd);
        while (!stop_.load()) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                // Zero timeout: it takes what has arrived and doesn't wait, since waiting here
                // would keep the lock from SendFocus.
                dbus_connection_read_write(c_, 0);
                while (DBusMessage *m = dbus_connection_pop_message(c_)) {
                    // A muted call is still read and released, so its caller gets no reply at all
                    // and must run into its own timeout.
                    if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL && (!mute_ || !embedded_.load())) {
                        calls_.fetch_add(1u);
                        DBusMessage *r = Answer(m);
                        dbus_connection_send(c_, r, nullptr);
                        dbus_message_unref(r);
                    } else if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_RETURN ||
                               dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_ERROR) {
                        // answers to our own calls are taken by their pending calls
                    }
                    dbus_message_unref(m);
                }
                // Everything must be written before sleeping, because the poll below watches for
                // input only and wouldn't notice a socket ready for output.
                dbus_connection_flush(c_);
            }
            // Sleeps without the lock and without a time limit; only bus traffic or Wake ends it.
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
            (void)poll(fds, 2, -1);
            // Reading sets the counter back to zero; left standing, it would make each later poll
            // return at once.
            uint64_t drained = 0;
            (void)read(wake_, &drained, sizeof drained);
        }
    }

    std::vector<A11yNode> tree_;
    bool mute_ = false;
    std::atomic<bool> embedded_{false};
    DBusConnection *c_ = nullptr;
    int wake_ = -1;
    std::mutex lock_;
    std::thread thread_;
    // Stop sets it and nothing clears it, so one object serves for one Start.
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> calls_{0u};
};

}  // namespace test
}  // namespace vyra

#endif /* VYRA_TEST_A11Y_SESSION_H */
