// The accessibility bus: found through the session bus (org.a11y.Bus), its registry's list of
// applications, their elements' names, children and ids, and the focus signals they send.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "a11y_internal.h"
#include "a11y_window.h"
#include "vyra_a11y.h"

namespace {

using vyra_a11y::Ref;

constexpr const char *kRegistry = "org.a11y.atspi.Registry";
constexpr const char *kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char *kAccessible = "org.a11y.atspi.Accessible";
constexpr const char *kFocusRule =
    "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='focused'";

struct MessageUnref {
    void operator()(DBusMessage *m) const { dbus_message_unref(m); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

struct ConnectionClose {
    void operator()(DBusConnection *c) const
    {
        dbus_connection_close(c);
        dbus_connection_unref(c);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;

// A method call's answer, or null when it failed, was an error or did not come in time.
Message Call(DBusConnection *c, const char *dest, const char *path, const char *iface, const char *method,
             const char *arg1 = nullptr, const char *arg2 = nullptr)
{
    Message m(dbus_message_new_method_call(dest, path, iface, method));
    if (m == nullptr) {
        return nullptr;
    }
    if (arg1 != nullptr &&
        !dbus_message_append_args(m.get(), DBUS_TYPE_STRING, &arg1, arg2 != nullptr ? DBUS_TYPE_STRING : DBUS_TYPE_INVALID,
                                  &arg2, DBUS_TYPE_INVALID)) {
        return nullptr;
    }
    DBusError err;
    dbus_error_init(&err);
    Message reply(dbus_connection_send_with_reply_and_block(c, m.get(), VYRA_A11Y_CALL_TIMEOUT_MS, &err));
    dbus_error_free(&err);
    return reply;
}

Message GetProperty(DBusConnection *c, const Ref &e, const char *name)
{
    return Call(c, e.bus.c_str(), e.path.c_str(), DBUS_INTERFACE_PROPERTIES, "Get", kAccessible, name);
}

bool Children(DBusConnection *c, const Ref &e, std::vector<Ref> *out)
{
    Message reply = Call(c, e.bus.c_str(), e.path.c_str(), kAccessible, "GetChildren");
    return vyra_a11y::ReadChildren(reply.get(), out);
}

// A private connection to an address, registered on its bus, that never ends the process.
Connection Connect(const std::string &address)
{
    DBusError err;
    dbus_error_init(&err);
    Connection c(dbus_connection_open_private(address.c_str(), &err));
    dbus_error_free(&err);
    if (c == nullptr) {
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(c.get(), FALSE);
    if (!dbus_bus_register(c.get(), &err)) {
        dbus_error_free(&err);
        return nullptr;
    }
    return c;
}

// The accessibility bus's address, as the session's bus launcher gives it.
bool BusAddress(std::string *address)
{
    // The address as the environment gives it now (the bus library keeps the first one it read
    // for the process's life), else the user's bus in the runtime folder. Never a bus started
    // for the purpose: a desktop without a session bus has no accessibility either.
    Connection session;
    const char *env = getenv("DBUS_SESSION_BUS_ADDRESS");
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (env != nullptr && env[0] != '\0') {
        session = Connect(env);
    } else if (runtime != nullptr && runtime[0] == '/') {
        const std::string socket = std::string(runtime) + "/bus";
        if (access(socket.c_str(), F_OK) == 0) {
            session = Connect("unix:path=" + socket);
        }
    }
    if (session == nullptr) {
        return false;
    }
    Message reply = Call(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    const char *a = nullptr;
    if (reply == nullptr || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &a, DBUS_TYPE_INVALID) ||
        a == nullptr || a[0] == '\0') {
        return false;
    }
    *address = a;
    return true;
}

Ref RefOf(const VyraA11yElement *e)
{
    Ref r;
    r.bus.assign(e->bus, strnlen(e->bus, sizeof e->bus));
    r.path.assign(e->path, strnlen(e->path, sizeof e->path));
    return r;
}

bool Valid(const Ref &r)
{
    return !r.bus.empty() && r.bus.size() < VYRA_A11Y_BUS_NAME_MAX && r.path.size() < VYRA_A11Y_PATH_MAX &&
           dbus_validate_bus_name(r.bus.c_str(), nullptr) && dbus_validate_path(r.path.c_str(), nullptr);
}

void Fill(const Ref &r, VyraA11yElement *e)
{
    vyra_a11y::CopyOut(r.bus, e->bus, sizeof e->bus);
    vyra_a11y::CopyOut(r.path, e->path, sizeof e->path);
}

}  // namespace

struct VyraA11y {
    std::string address;
    std::mutex lock;  // one call at a time on the connection
    Connection conn;

    std::mutex watchLock;
    std::thread watcher;
    std::atomic<bool> stop{false};
    int wakeFd = -1;
    Connection watchConn;
};

namespace {

void Watch(VyraA11y *a, DBusConnection *c, VyraA11yFocusCallback callback, void *ctx)
{
    int busFd = -1;
    if (!dbus_connection_get_unix_fd(c, &busFd)) {
        return;
    }
    while (!a->stop.load()) {
        while (DBusMessage *raw = dbus_connection_pop_message(c)) {
            Message m(raw);
            if (vyra_a11y::IsFocusGained(m.get()) && !a->stop.load()) {
                callback(ctx);
            }
        }
        short events = POLLIN;
        if (dbus_connection_has_messages_to_send(c)) {
            events |= POLLOUT;
        }
        pollfd fds[2] = {{busFd, events, 0}, {a->wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            uint64_t drained = 0;
            (void)read(a->wakeFd, &drained, sizeof drained);
        }
        if (!dbus_connection_read_write(c, 0)) {
            return;  // the bus is gone
        }
    }
}

}  // namespace

extern "C" int VyraA11yOpen(VyraA11y **a11y)
{
    if (a11y == nullptr) {
        return VYRA_A11Y_ERR_PARAM;
    }
    *a11y = nullptr;
    std::unique_ptr<VyraA11y> a(new (std::nothrow) VyraA11y);
    if (a == nullptr) {
        return VYRA_A11Y_ERR_RESOURCE;
    }
    if (!BusAddress(&a->address)) {
        return VYRA_A11Y_ERR_BUS;
    }
    a->conn = Connect(a->address);
    if (a->conn == nullptr) {
        return VYRA_A11Y_ERR_BUS;
    }
    *a11y = a.release();
    return VYRA_A11Y_OK;
}

extern "C" void VyraA11yClose(VyraA11y *a11y)
{
    if (a11y == nullptr) {
        return;
    }
    (void)VyraA11yFocusWatchStop(a11y);
    delete a11y;
}

extern "C" int VyraA11yElementFromWindow(VyraA11y *a11y, uint64_t window, VyraA11yElement *element)
{
    if (a11y == nullptr || element == nullptr) {
        return VYRA_A11Y_ERR_PARAM;
    }
    std::memset(element, 0, sizeof *element);
    uint32_t pid = 0;
    std::string title;
    const int facts = vyra_a11y::WindowFacts(window, &pid, &title);
    if (facts != VYRA_A11Y_OK) {
        return facts;
    }
    if (pid == 0u) {
        return VYRA_A11Y_ERR_NOT_FOUND;  // a window that names no process belongs to no application we can tell
    }
    title = vyra_a11y::Bounded(title);
    std::lock_guard<std::mutex> guard(a11y->lock);
    DBusConnection *c = a11y->conn.get();
    std::vector<Ref> apps;
    if (!Children(c, Ref{kRegistry, kRootPath}, &apps)) {
        return VYRA_A11Y_ERR_REPLY;
    }
    // The top-level element named as the window; else the process's only one.
    std::vector<Ref> tops;
    for (const Ref &app : apps) {
        Message reply = Call(c, DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetConnectionUnixProcessID",
                             app.bus.c_str());
        uint32_t appPid = 0;
        if (!vyra_a11y::ReadUint32(reply.get(), &appPid) || appPid != pid) {
            continue;
        }
        std::vector<Ref> own;
        if (!Children(c, app, &own)) {
            continue;
        }
        for (const Ref &top : own) {
            std::string name;
            Message n = GetProperty(c, top, "Name");
            if (vyra_a11y::ReadStringProperty(n.get(), &name) && name == title) {
                Fill(top, element);
                return VYRA_A11Y_OK;
            }
            if (tops.size() < vyra_a11y::kChildrenMax) {
                tops.push_back(top);
            }
        }
    }
    if (tops.size() == 1u) {
        Fill(tops.front(), element);
        return VYRA_A11Y_OK;
    }
    return VYRA_A11Y_ERR_NOT_FOUND;
}

extern "C" int VyraA11yGetName(VyraA11y *a11y, const VyraA11yElement *element, char *name, size_t size)
{
    if (a11y == nullptr || element == nullptr || name == nullptr || size == 0u) {
        return VYRA_A11Y_ERR_PARAM;
    }
    name[0] = '\0';
    const Ref e = RefOf(element);
    if (!Valid(e)) {
        return VYRA_A11Y_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(a11y->lock);
    Message reply = GetProperty(a11y->conn.get(), e, "Name");
    std::string text;
    if (!vyra_a11y::ReadStringProperty(reply.get(), &text)) {
        return reply == nullptr ? VYRA_A11Y_ERR_NOT_FOUND : VYRA_A11Y_ERR_REPLY;
    }
    vyra_a11y::CopyOut(text, name, size);
    return VYRA_A11Y_OK;
}

extern "C" int VyraA11yFindChild(VyraA11y *a11y, const VyraA11yElement *parent, const char *id, VyraA11yElement *child)
{
    if (a11y == nullptr || parent == nullptr || id == nullptr || child == nullptr) {
        return VYRA_A11Y_ERR_PARAM;
    }
    const Ref p = RefOf(parent);
    if (!Valid(p)) {
        return VYRA_A11Y_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(a11y->lock);
    DBusConnection *c = a11y->conn.get();
    std::vector<Ref> children;
    if (!Children(c, p, &children)) {
        return VYRA_A11Y_ERR_REPLY;
    }
    for (const Ref &r : children) {
        std::string childId;
        Message reply = GetProperty(c, r, "AccessibleId");
        if (vyra_a11y::ReadStringProperty(reply.get(), &childId) && childId == id) {
            std::memset(child, 0, sizeof *child);
            Fill(r, child);
            return VYRA_A11Y_OK;
        }
    }
    return VYRA_A11Y_ERR_NOT_FOUND;
}

extern "C" int VyraA11yFocusWatchStart(VyraA11y *a11y, VyraA11yFocusCallback callback, void *ctx)
{
    if (a11y == nullptr || callback == nullptr) {
        return VYRA_A11Y_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(a11y->watchLock);
    if (a11y->watchConn != nullptr) {
        return VYRA_A11Y_ERR_PARAM;
    }
    Connection c = Connect(a11y->address);
    if (c == nullptr) {
        return VYRA_A11Y_ERR_BUS;
    }
    DBusError err;
    dbus_error_init(&err);
    dbus_bus_add_match(c.get(), kFocusRule, &err);
    if (dbus_error_is_set(&err)) {
        dbus_error_free(&err);
        return VYRA_A11Y_ERR_BUS;
    }
    // Toolkits send an event only while somebody listens for it: tell the registry.
    {
        Message m(dbus_message_new_method_call(kRegistry, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                                               "RegisterEvent"));
        const char *event = "object:state-changed:focused";
        const char *app = "";
        DBusMessageIter it;
        DBusMessageIter props;
        bool built = m != nullptr;
        if (built) {
            dbus_message_iter_init_append(m.get(), &it);
            built = dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &event) &&
                    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &props) &&
                    dbus_message_iter_close_container(&it, &props) &&
                    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &app);
        }
        Message reply(built ? dbus_connection_send_with_reply_and_block(c.get(), m.get(), VYRA_A11Y_CALL_TIMEOUT_MS, &err)
                            : nullptr);
        dbus_error_free(&err);
        if (reply == nullptr) {
            return VYRA_A11Y_ERR_REPLY;
        }
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        return VYRA_A11Y_ERR_RESOURCE;
    }
    a11y->wakeFd = wake;
    a11y->stop.store(false);
    DBusConnection *raw = c.get();
    try {
        a11y->watcher = std::thread(Watch, a11y, raw, callback, ctx);
    } catch (...) {
        close(wake);
        a11y->wakeFd = -1;
        return VYRA_A11Y_ERR_RESOURCE;
    }
    a11y->watchConn = std::move(c);
    return VYRA_A11Y_OK;
}

extern "C" int VyraA11yFocusWatchStop(VyraA11y *a11y)
{
    if (a11y == nullptr) {
        return VYRA_A11Y_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(a11y->watchLock);
    if (a11y->watchConn == nullptr) {
        return VYRA_A11Y_OK;
    }
    a11y->stop.store(true);
    const uint64_t one = 1;
    (void)write(a11y->wakeFd, &one, sizeof one);
    if (a11y->watcher.joinable()) {
        a11y->watcher.join();
    }
    a11y->watchConn.reset();
    close(a11y->wakeFd);
    a11y->wakeFd = -1;
    return VYRA_A11Y_OK;
}
