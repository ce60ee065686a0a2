/* The layer's start and stop, its socket calls over the transports and select over its ids. */
#include "tsocket_internal.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// Gives sockets ids of its own and routes the calls on them to the operation table of their
// transport. The first start brings up the control part, the transports and the id map; the
// matching last stop takes them down. A call opens its id in the map, copies the descriptor and
// table, and closes the id again before it runs the operation, so no map reference is held while
// it blocks. The four send and receive calls also count themselves in the object, and whoever
// takes that count to -1 closes the descriptor. Select translates ids to native sets and back.
const char kTsocketUnit[] = "tsocket_core";

// Marks g_configWord as set, so a stored word can be told from the initial 0: a word of 5 is kept
// as 0x10005.
constexpr uint32_t kConfigStored = 0x10000u;
// Selects the log form in tsocket_ioctl; the command itself goes to the transport unchanged.
constexpr long kPlatformNonBlocking = 0x8004667EL;
constexpr int kLogEvery = 100;

// Guards g_startCount and g_configWord, and is held through the whole of a start or stop, so the
// two cannot overlap.
void *g_coreLock = nullptr;
// Starts not yet matched by a stop. Real work happens on the step from 0 to 1 and from 1 to 0; the
// steps between just count.
uint32_t g_startCount = 0;
uint32_t g_configWord = 0;
// Atomic because socket calls read it without g_coreLock. It is null before the first start and
// after the last stop.
std::atomic<TsocketHandleMap *> s_socket_handlemap{nullptr};

// Runs when the library is loaded, so the lock exists before tsocket_init first takes it.
__attribute__((constructor)) void TsocketLoad()
{
    g_coreLock = tsocket_mutex_create();
    (void)tsocket_errno_init();
}

__attribute__((destructor)) void TsocketUnload()
{
    tsocket_errno_uninit();
    tsocket_mutex_destroy(&g_coreLock);
}

TsocketHandleMap *Map()
{
    // The acquire pairs with the release store in tsocket_init: a thread that sees the pointer
    // also sees the finished map behind it.
    return s_socket_handlemap.load(std::memory_order_acquire);
}

// The object of an open id with one more reference, or null.
TsocketObject *Open(int id)
{
    return static_cast<TsocketObject *>(tsocket_handlemap_open_data(Map(), id));
}

// Gives back the reference taken by Open. Each successful Open needs exactly one, and the object
// must not be used afterwards unless its users count holds it.
void Close(int id)
{
    (void)tsocket_handlemap_close_data(Map(), id);
}

// What a call copies from an open id before it runs the operation outside every lock.
struct Snapshot {
    uint32_t sd_type;
    // The transport's own descriptor, which differs from the id. It is -1 while an accept on a
    // reserved id is still waiting.
    int32_t real_sd;
    const TransportSocketOps *ops;
};

// Copies the fields under a short reference and returns false, with the output untouched, when the
// id does not open. The copy does not keep the descriptor from being closed meanwhile; Hold does
// that.
bool Take(int id, Snapshot *out)
{
    TsocketObject *obj = Open(id);
    if (obj == nullptr) {
        return false;
    }
    TSOCKET_ASSERT(obj->id == id);
    *out = Snapshot {obj->sd_type, obj->real_sd, obj->ops};
    Close(id);
    return true;
}

// A data call holds the socket's object, and with it its descriptor, until it returns: a
// close meanwhile shuts the socket down (which ends a call waiting on it) and leaves the release
// of the descriptor to the last call out, so no call ever works on a descriptor number that was
// closed and may already belong to another socket.
TsocketObject *Hold(int id, Snapshot *out)
{
    TsocketObject *obj = Open(id);
    if (obj == nullptr) {
        return nullptr;
    }
    TSOCKET_ASSERT(obj->id == id);
    (void)__atomic_add_fetch(&obj->users, 1, __ATOMIC_ACQ_REL);
    *out = Snapshot {obj->sd_type, obj->real_sd, obj->ops};
    // The users count was raised before this, so the object stays alive once the map reference is
    // gone. In the other order a close could free it in between.
    Close(id);
    return obj;
}

// Ends a data call's hold; the last one out after the id's close releases the descriptor (its
// failure is logged; the call's own result and error stay as they were).
void Release(TsocketObject *obj)
{
    // The count starts at 0, each hold adds one, and each release and the close take one. With one
    // receive running, a close goes from 1 to 0 and leaves; the receive then goes to -1 and frees
    // the object. Without a close the receive ends at 0 and nothing is freed.
    if (__atomic_sub_fetch(&obj->users, 1, __ATOMIC_ACQ_REL) != -1) {
        return;
    }
    // The data calls read the transport's error after Release, and that error may be errno, so a
    // close made here must not disturb it.
    const int saved = errno;
    if (obj->ops->close(obj->real_sd) != 0) {
        TSOCKET_LOG(4, "close failed, ret=%d errno=%d", -1, errno);
    }
    errno = saved;
    obj->real_sd = -1;
    tsocket_free(obj);
}

// Stores the transport's error (Linux-numbered here) as the last error and gives it back.
int StoreTransportError(const TransportSocketOps *ops)
{
    // Must run straight after the failed operation: without a getlasterrno entry the error comes
    // from errno, which a log line or a free could change.
    int e = ops->getlasterrno != nullptr ? ops->getlasterrno() : errno;
    tsocket_setlasterror(e);
    return e;
}

// Closes the socket of one slot at stop.
void CloseAtStop(void *data)
{
    auto *obj = static_cast<TsocketObject *>(data);
    if (obj == nullptr) {
        return;
    }
    // A data call still under way is ended by a shut-down and releases the socket itself.
    if (__atomic_load_n(&obj->users, __ATOMIC_ACQUIRE) > 0) {
        TsocketWakeWaiters(obj->ops, obj->real_sd);
    }
    // A result other than -1 means a data call still holds the object; its Release then closes the
    // descriptor and frees the memory.
    if (__atomic_sub_fetch(&obj->users, 1, __ATOMIC_ACQ_REL) != -1) {
        return;
    }
    if (obj->ops != nullptr && obj->ops->close != nullptr) {
        (void)obj->ops->close(obj->real_sd);
    }
    // Wipes the object before it is freed; unlike a plain memset, this call is not dropped by the
    // optimiser as a dead store.
    OPENSSL_cleanse(obj, sizeof(*obj));
    tsocket_free(obj);
}

// Logs on the 1st, 101st, 201st... occurrence of one cause.
bool Every100(std::atomic<uint32_t> &counter)
{
    // fetch_add returns the value before the increment, so the first occurrence tests 0 and the
    // 101st tests 100.
    return counter.fetch_add(1) % kLogEvery == 0;
}

void Lock() { tsocket_mutex_lock(g_coreLock); }
void Unlock() { tsocket_mutex_unlock(g_coreLock); }

} // namespace

// Lends out the current map, which the layer still owns; the pointer is null while the layer is
// stopped.
TsocketHandleMap *TsocketCurrentMapForTest(void)
{
    return Map();
}

extern "C" {

// Starts the layer or, when it already runs, just raises the count and returns 0. A failed step
// undoes the earlier ones in reverse order and leaves the count at 0, so a later call can try
// again from the beginning.
VYRA_SOCKET_API int tsocket_init(void)
{
    TSOCKET_TRACE_IN("tsocket_init");
    Lock();
    if (g_startCount != 0) {
        g_startCount++;
        Unlock();
        TSOCKET_LOG(3, "tsocket already init!");
        return 0;
    }
    int r = ctrl_init();
    if (r != 0) {
        TSOCKET_LOG(4, "ctrl_init failed");
        Unlock();
        return r;
    }
    r = transport_init();
    if (r != 0) {
        TSOCKET_LOG(4, "transport_init failed");
        (void)ctrl_uninit();
        Unlock();
        return r;
    }
    // The limit given to the map is the same one that bounds ids in the tsocket_fd_ calls and in
    // tsocket_select.
    TsocketHandleMap *map = tsocket_handlemap_init(TSOCKET_MAX_ID);
    if (map == nullptr) {
        TSOCKET_LOG(4, "core_init failed");
        transport_uninit();
        (void)ctrl_uninit();
        Unlock();
        return -1;
    }
    // Published last, once the transports are up, because other threads can open ids as soon as
    // they see the pointer.
    s_socket_handlemap.store(map, std::memory_order_release);
    g_startCount = 1;
    Unlock();
    TSOCKET_TRACE_OUT("tsocket_init");
    return 0;
}

// Undoes one start. With two starts, the first call just lowers the count and the second tears the
// layer down; one more returns -1.
VYRA_SOCKET_API int tsocket_uninit(void)
{
    TSOCKET_TRACE_IN("tsocket_uninit");
    Lock();
    if (g_startCount == 0) {
        Unlock();
        TSOCKET_LOG(4, "tsocket not init!");
        return -1;
    }
    TSOCKET_LOG(2, "tsocket_uninit");
    if (--g_startCount == 0) {
        TSOCKET_LOG(3, "tsocket_uninit real!");
        // The pointer is taken out first, so calls that load it from here on find no map. The
        // transports stop afterwards, because CloseAtStop still calls their close operations.
        tsocket_handlemap_uninit(s_socket_handlemap.exchange(nullptr), CloseAtStop);
        TSOCKET_LOG(3, "core uninit finish!");
        transport_uninit();
        TSOCKET_LOG(3, "transport uninit finish!");
        (void)ctrl_uninit();
        TSOCKET_LOG(3, "ctrl uninit finish!");
        TSOCKET_LOG(3, "core unregister finish!");
    }
    Unlock();
    TSOCKET_LOG(5, "tsocket_uninit succeed");
    return 0;
}

// Stops the layer whatever the count: after three starts one call is enough, and a following
// tsocket_uninit returns -1.
VYRA_SOCKET_API int tsocket_uninit_force(void)
{
    Lock();
    if (g_startCount == 0) {
        Unlock();
        TSOCKET_LOG(4, "tsocket not init!");
        return -1;
    }
    tsocket_handlemap_uninit(s_socket_handlemap.exchange(nullptr), CloseAtStop);
    (void)ctrl_uninit();
    transport_uninit();
    g_startCount = 0;
    Unlock();
    TSOCKET_LOG(5, "tsocket_uninit_force succeed");
    return 0;
}

// Accepted before the first start, and just once for a nonzero word. A zero word stores nothing
// and returns 0, so it does not use up that one chance. Stopping the layer does not clear a stored
// word.
VYRA_SOCKET_API int tsocket_config(uint32_t word)
{
    Lock();
    int r = 0;
    if (g_startCount != 0) {
        r = -1;
    } else if ((g_configWord & kConfigStored) != 0) {
        TSOCKET_LOG(3, "tsocket is already config");
        r = -1;
    } else if (word != 0) {
        g_configWord = word | kConfigStored;
    } else {
        TSOCKET_LOG(3, "tsocket only support OS socket!");
    }
    Unlock();
    return r;
}

// Returns 0 whether or not the id is open, so the result cannot serve as a test of the id.
VYRA_SOCKET_API int tsocket_debug_print_tsocket(int id)
{
    TsocketObject *obj = Open(id);
    if (obj == nullptr) {
        TSOCKET_LOG(4, "invaild sockfd=%d", id);
        return 0;
    }
    TSOCKET_LOG(1, "socket info:id=%d real_sd=%d type=%d", obj->id, obj->real_sd, static_cast<int>(obj->sd_type));
    // The reference is kept until the fields have been logged, as the object is read directly here
    // and not through a copy.
    Close(id);
    return 0;
}

// Builds the object, then the native socket, then the id. Each failure releases what the earlier
// steps made, stores a last error and returns -1.
VYRA_SOCKET_API int tsocket_socket(int domain, int type, int protocol, const TsocketOptions *options)
{
    TSOCKET_TRACE_IN("tsocket_socket");
    // Without options the socket uses the OS transport and a tos of 1.
    uint32_t sdType = options != nullptr ? static_cast<uint32_t>(options->sd_type) : TSOCKET_SD_TYPE_OS;
    int32_t tos = options != nullptr ? options->tos : 1;
    TSOCKET_LOG(1, "tsocket_socket(domain=%d, type=%d, protocol=%d sd_type=%d tos=%d)", domain, type, protocol,
                static_cast<int>(sdType), tos);
    const TransportSocketOps *ops = transport_get_socket_ops(sdType);
    if (ops == nullptr) {
        TSOCKET_LOG(4, "socket type is not support, type=%d", static_cast<int>(sdType));
        tsocket_setlasterror(94);
        return -1;
    }
    auto *obj = static_cast<TsocketObject *>(tsocket_malloc(sizeof(TsocketObject)));
    if (obj == nullptr) {
        TSOCKET_LOG(4, "malloc failed size=%zu", sizeof(TsocketObject));
        tsocket_setlasterror(12);
        return -1;
    }
    *obj = TsocketObject {sdType, tos, -1, ops, -1, 0};
    TSOCKET_ASSERT(ops->socket && ops->close);
    if (ops->socket == nullptr || ops->getsocketinvalid == nullptr) {
        tsocket_free(obj);
        tsocket_setlasterror(14);
        return -1;
    }
    int sd = ops->socket(domain, type, protocol, tos);
    // Each transport names its own invalid descriptor, so the result is compared with that and not
    // with a fixed -1.
    if (sd == ops->getsocketinvalid()) {
        // Read before the log line and the free, either of which might change errno.
        int e = StoreTransportError(ops);
        TSOCKET_LOG(4, "socket error, real_sd=%d errno=%d", sd, e);
        tsocket_free(obj);
        return -1;
    }
    int id = tsocket_handlemap_malloc(Map(), obj);
    // No id owns the new descriptor yet, so it has to be closed here or it would leak.
    if (id < 0) {
        TSOCKET_LOG(4, "too many socket!");
        (void)ops->close(sd);
        tsocket_free(obj);
        tsocket_setlasterror(24);
        return -1;
    }
    obj->real_sd = sd;
    obj->id = id;
    TSOCKET_LOG(1, "socket info:id=%d real_sd=%d type=%d", id, sd, static_cast<int>(sdType));
    TSOCKET_LOG(5, "tsocket_socket:id=%d real_sd=%d type=%d", id, sd, static_cast<int>(sdType));
    TSOCKET_TRACE_OUT("tsocket_socket");
    return id;
}

} // extern "C"

namespace {

// The common road of the calls on an existing id: open, copy, run the operation with no lock
// held, store and log a failure. *ran tells whether the operation was called.
template <typename Has, typename Run>
int OnId(int id, const char *emptyLine, const char *failLine, bool keepErrorForUnknown, Has has, Run run,
         bool *ran = nullptr)
{
    Snapshot s {};
    if (!Take(id, &s)) {
        TSOCKET_LOG(4, "invaild sockfd=%d", id);
        // Of the callers, tsocket_shutdown alone asks to keep the earlier last error when the id
        // is unknown.
        if (!keepErrorForUnknown) {
            tsocket_setlasterror(9);
        }
        return -1;
    }
    // An operation the transport lacks stores the same error as an unknown id; the two are told
    // apart by their log lines.
    if (!has(s.ops)) {
        TSOCKET_LOG(4, "%s", emptyLine);
        tsocket_setlasterror(9);
        return -1;
    }
    // Set just before the operation, so a caller can tell its failure from a bad id or an empty
    // slot, for which no transport error exists.
    if (ran != nullptr) {
        *ran = true;
    }
    int r = run(s);
    if (r != 0) {
        int e = StoreTransportError(s.ops);
        TSOCKET_LOG(4, failLine, r, e);
        // The log line may have changed errno, so the transport's error is put back as the last
        // step.
        errno = e;
        return -1;
    }
    return 0;
}

} // namespace

extern "C" {

VYRA_SOCKET_API int tsocket_connect(int id, const struct sockaddr *address, socklen_t length)
{
    TSOCKET_TRACE_IN("tsocket_connect");
    TSOCKET_LOG(1, "tsocket_connect(%d, %d)", id, static_cast<int>(length));
    // Logged before the id is looked up, so the address appears in the log even when the id turns
    // out to be bad.
    tsocket_debug_sockaddr(address, length);
    bool ran = false;
    int r = OnId(id, "connect_func is NULL", "connect error, ret=%d errno=%d", false,
                 [](const TransportSocketOps *o) { return o->connect != nullptr; },
                 [&](const Snapshot &s) { return s.ops->connect(s.real_sd, address, length); }, &ran);
    if (r != 0 && ran) {
        // The caller reading the platform's error after the log lines sees that of the connect.
        tsocket_set_syserror(tsocket_getlasterror());
    }
    return r;
}

VYRA_SOCKET_API int tsocket_bind(int id, const struct sockaddr *address, socklen_t length)
{
    TSOCKET_LOG(1, "tsocket_bind(%d, %d)", id, static_cast<int>(length));
    tsocket_debug_sockaddr(address, length);
    return OnId(id, "bind_func is NULL", "bind error, ret=%d errno=%d", false,
                [](const TransportSocketOps *o) { return o->bind != nullptr; },
                [&](const Snapshot &s) { return s.ops->bind(s.real_sd, address, length); });
}

VYRA_SOCKET_API int tsocket_listen(int id, int backlog)
{
    TSOCKET_LOG(1, "tsocket_listen(%d, %d)", id, backlog);
    return OnId(id, "listen_func is NULL", "listen error, ret=%d errno=%d", false,
                [](const TransportSocketOps *o) { return o->listen != nullptr; },
                [&](const Snapshot &s) { return s.ops->listen(s.real_sd, backlog); });
}

VYRA_SOCKET_API int tsocket_shutdown(int id, int how)
{
    TSOCKET_LOG(1, "tsocket_shutdown(%d, %d)", id, how);
    // The true keeps the previous last error when the id is unknown, unlike the other calls that
    // go through OnId.
    return OnId(id, "shutdown_func is NULL", "shutdown error, ret=%d errno=%d", true,
                [](const TransportSocketOps *o) { return o->shutdown != nullptr; },
                [&](const Snapshot &s) { return s.ops->shutdown(s.real_sd, how); });
}

VYRA_SOCKET_API int tsocket_ioctl(int id, long command, void *argument)
{
    // The argument is read here for the log alone, so null has to be excluded first; the transport
    // receives the pointer in either case.
    if (command == kPlatformNonBlocking && argument != nullptr) {
        TSOCKET_LOG(1, "tsocket_ioctl(%d, 0x%x, %d)", id, static_cast<unsigned>(command),
                    static_cast<int>(*static_cast<uint32_t *>(argument)));
    } else {
        TSOCKET_LOG(1, "tsocket_ioctl(%d, %d)", id, static_cast<int>(command));
    }
    return OnId(id, "ioctl_func is NULL", "ioctl error, ret=%d errno=%d", false,
                [](const TransportSocketOps *o) { return o->ioctl != nullptr; },
                [&](const Snapshot &s) { return s.ops->ioctl(s.real_sd, command, argument); });
}

} // extern "C"

namespace {

// getsockname and getpeername: the address is checked after a success.
int NameCall(int id, bool peer, struct sockaddr *address, socklen_t *length)
{
    // The peer flag picks the operation and both log texts together, so the log names the call
    // that was really made.
    int r = OnId(id, peer ? "getpeername_func is NULL" : "getsockname_func is NULL",
                 peer ? "getpeernam error, ret=%d errno=%d" : "getsockname error, ret=%d errno=%d", false,
                 [peer](const TransportSocketOps *o) { return (peer ? o->getpeername : o->getsockname) != nullptr; },
                 [&](const Snapshot &s) {
                     return (peer ? s.ops->getpeername : s.ops->getsockname)(s.real_sd, address, length);
                 });
    // Before a success the caller's address and length need not hold anything meaningful, so they
    // are logged afterwards.
    if (r == 0 && address != nullptr && length != nullptr) {
        tsocket_debug_sockaddr(address, *length);
    }
    return r;
}

} // namespace

extern "C" {

VYRA_SOCKET_API int tsocket_getsockname(int id, struct sockaddr *address, socklen_t *length)
{
    TSOCKET_LOG(1, "tsocket_getsockname(%d)", id);
    return NameCall(id, false, address, length);
}

VYRA_SOCKET_API int tsocket_getpeername(int id, struct sockaddr *address, socklen_t *length)
{
    TSOCKET_LOG(1, "tsocket_getpeername(%d)", id);
    return NameCall(id, true, address, length);
}

VYRA_SOCKET_API int tsocket_getrealsocket(int id, int *real)
{
    TSOCKET_LOG(1, "tsocket_getrealsocket(%d)", id);
    if (real == nullptr) {
        TSOCKET_LOG(4, "invaild real_socksd!");
        tsocket_setlasterror(22);
        return -1;
    }
    // The transport writes to a local, so *real is set on failure too: an unknown id leaves -1
    // there and not the caller's old value.
    int value = -1;
    int r = OnId(id, "getrealsocket_func is NULL", "getrealsocket error, ret=%d errno=%d",
                 false, [](const TransportSocketOps *o) { return o->getrealsocket != nullptr; },
                 [&](const Snapshot &s) { return s.ops->getrealsocket(s.real_sd, &value); });
    *real = value;
    return r;
}

VYRA_SOCKET_API int tsocket_getsocketettype(int id, uint32_t *sdType)
{
    if (sdType == nullptr) {
        TSOCKET_LOG(4, "sd_type ptr is NULL!");
        tsocket_setlasterror(22);
        return -1;
    }
    // The type is stored in the object itself, so a copy is enough and no transport operation is
    // needed.
    Snapshot s {};
    if (!Take(id, &s)) {
        TSOCKET_LOG(4, "invaild sockfd=%d", id);
        tsocket_setlasterror(9);
        return -1;
    }
    *sdType = s.sd_type;
    return 0;
}

VYRA_SOCKET_API int tsocket_setsockopt(int id, int level, int option, const void *value, socklen_t length)
{
    TSOCKET_LOG(2, "tsocket_setsockopt(%d, %d, %d, %d)", id, level, option, static_cast<int>(length));
    return OnId(id, "setsockopt_func is NULL", "setsockopt error, ret=%d errno=%d", false,
                [](const TransportSocketOps *o) { return o->setsockopt != nullptr; },
                [&](const Snapshot &s) { return s.ops->setsockopt(s.real_sd, level, option, value, length); });
}

VYRA_SOCKET_API int tsocket_getsockopt(int id, int level, int option, void *value, socklen_t *length)
{
    TSOCKET_LOG(2, "tsocket_getsockopt(%d, %d, %d)", id, level, option);
    return OnId(id, "getsockopt_func is NULL", "getsockopt error, ret=%d errno=%d", false,
                [](const TransportSocketOps *o) { return o->getsockopt != nullptr; },
                [&](const Snapshot &s) { return s.ops->getsockopt(s.real_sd, level, option, value, length); });
}

VYRA_SOCKET_API int tsocket_fcntl(int id, int command, ...)
{
    va_list ap;
    va_start(ap, command);
    // Read as a long for each command and handed to the transport as it came.
    long argument = va_arg(ap, long);
    va_end(ap);
    TSOCKET_LOG(1, "tsocket_fcntl(%d, %d)", id, command);
    return OnId(id, "fcntl_func is NULL", "fcntl error, ret=%d errno=%d", false,
                [](const TransportSocketOps *o) { return o->fcntl != nullptr; },
                [&](const Snapshot &s) { return s.ops->fcntl(s.real_sd, command, argument); });
}

// Returns a new id that takes over the listener's transport and tos. The object and the id are
// made before the blocking accept, so once a connection arrives nothing is left that could fail
// for lack of memory or ids.
VYRA_SOCKET_API int tsocket_accept(int id, struct sockaddr *address, socklen_t *length)
{
    TSOCKET_TRACE_IN("tsocket_accept");
    TSOCKET_LOG(1, "tsocket_accept(%d)", id);
    TsocketObject *listener = Open(id);
    if (listener == nullptr) {
        TSOCKET_LOG(4, "invaild sockfd=%d", id);
        tsocket_setlasterror(9);
        return -1;
    }
    // Copied whole so the listener's reference can be dropped at once; holding it would last as
    // long as the accept waits.
    TsocketObject copy = *listener;
    Close(id);
    auto *obj = static_cast<TsocketObject *>(tsocket_malloc(sizeof(TsocketObject)));
    if (obj == nullptr) {
        TSOCKET_LOG(4, "malloc failed size=%zu", sizeof(TsocketObject));
        tsocket_setlasterror(12);
        return -1;
    }
    *obj = TsocketObject {copy.sd_type, copy.tos, -1, copy.ops, -1, 0};
    if (copy.ops->accept == nullptr) {
        TSOCKET_LOG(4, "accept_func is NULL");
        tsocket_free(obj);
        tsocket_setlasterror(38);
        return -1;
    }
    // The new id is held from here on, also while the accept blocks.
    int newId = tsocket_handlemap_malloc(Map(), obj);
    // With no id left the call fails here, before a connection is taken from the listener's queue.
    if (newId < 0) {
        TSOCKET_LOG(4, "too many socket!");
        tsocket_free(obj);
        tsocket_setlasterror(24);
        return -1;
    }
    obj->id = newId;
    int sd = copy.ops->accept(copy.real_sd, address, length);
    // A table without getsocketinvalid is taken to use -1 as its invalid descriptor.
    if (sd == (copy.ops->getsocketinvalid != nullptr ? copy.ops->getsocketinvalid() : -1)) {
        int e = StoreTransportError(copy.ops);
        // The reserved id was not returned to the caller, so it is taken back out of the map
        // before its object is freed.
        if (tsocket_handlemap_free(Map(), newId) == nullptr) {
            TSOCKET_LOG(4, "handlemap_close_data");
        }
        tsocket_free(obj);
        TSOCKET_LOG(4, "accept error, ret=%d errno=%d", sd, e);
        // Set again after the log line, so the caller finds the accept's own error in errno.
        errno = e;
        return -1;
    }
    if (address != nullptr && length != nullptr) {
        tsocket_debug_sockaddr(address, *length);
    }
    // Until this store the object holds -1, which tsocket_select treats as a socket that cannot be
    // waited on.
    obj->real_sd = sd;
    TSOCKET_LOG(1, "socket info:id=%d real_sd=%d type=%d", newId, sd, static_cast<int>(copy.sd_type));
    TSOCKET_LOG(5, "tsocket_accept info:id=%d real_sd=%d type=%d", newId, sd, static_cast<int>(copy.sd_type));
    return newId;
}

// Removes the id first and closes the descriptor second. With data calls still running it wakes
// them, returns 0 and leaves the closing to the last of them, whose failure is then logged but not
// returned.
VYRA_SOCKET_API int tsocket_close(int id)
{
    TSOCKET_TRACE_IN("tsocket_close");
    TSOCKET_LOG(2, "tsocket_close(%d)", id);
    Snapshot s {};
    if (!Take(id, &s)) {
        TSOCKET_LOG(4, "invaild sockfd=%d", id);
        tsocket_setlasterror(9);
        return -1;
    }
    // Checked before the id is given up, so a socket that its transport cannot close keeps its id.
    if (s.ops->close == nullptr) {
        TSOCKET_LOG(4, "close_func is NULL");
        tsocket_setlasterror(9);
        return -1;
    }
    // The id is released first: a descriptor is closed only once nothing can reach it through
    // the id any more, so an id whose release fails keeps a descriptor that is still its own.
    auto *obj = static_cast<TsocketObject *>(tsocket_handlemap_free(Map(), id));
    // Another thread may have closed the id since Take, so the earlier success does not settle
    // this.
    if (obj == nullptr) {
        TSOCKET_LOG(4, "handlemap_free! sockfd=%d", id);
        tsocket_setlasterror(9);
        return -1;
    }
    // No call can take the socket any more. One still under way on it is ended by shutting the
    // socket down, and the descriptor is released when it returns.
    if (__atomic_load_n(&obj->users, __ATOMIC_ACQUIRE) > 0) {
        TsocketWakeWaiters(s.ops, obj->real_sd);
    }
    // With no data call running the count goes from 0 to -1 and the close happens below. With two
    // running it goes from 2 to 1, and the second Release reaches -1.
    if (__atomic_sub_fetch(&obj->users, 1, __ATOMIC_ACQ_REL) != -1) {
        return 0;
    }
    int result = 0;
    if (s.ops->close(obj->real_sd) != 0) {
        // A failed close returns -1, but the id and the object are gone all the same, so the call
        // must not be repeated on that id.
        int e = StoreTransportError(s.ops);
        TSOCKET_LOG(4, "close failed, ret=%d errno=%d", -1, e);
        result = -1;
    }
    obj->real_sd = -1;
    tsocket_free(obj);
    return result;
}

} // extern "C"

namespace {

// One counter per call and cause, so a flood of one error does not use up the log lines of
// another.
std::atomic<uint32_t> g_recvBadId{0}, g_recvNoOp{0};
std::atomic<uint32_t> g_recvfromBadId{0}, g_recvfromNoOp{0}, g_recvfromFail{0};
std::atomic<uint32_t> g_sendBadId{0}, g_sendNoOp{0};
std::atomic<uint32_t> g_sendtoBadId{0}, g_sendtoNoOp{0};

// Opens the id of a data call; a bad id or an empty slot is logged once per hundred.
// The caller ends a successful take with Release(*held).
bool DataTake(int id, bool hasOp(const TransportSocketOps *), std::atomic<uint32_t> &badId,
              std::atomic<uint32_t> &noOp, const char *badLine, const char *noOpLine, Snapshot *s,
              TsocketObject **held)
{
    *held = Hold(id, s);
    if (*held == nullptr) {
        // The printed number is the occurrence itself: 1 on the first line, 101 on the next.
        uint32_t n = badId.load();
        if (Every100(badId)) {
            TSOCKET_LOG(4, badLine, id, n + 1);
        }
        tsocket_setlasterror(9);
        return false;
    }
    if (!hasOp(s->ops)) {
        // The hold is given back here and the pointer cleared, so a false result leaves the caller
        // nothing to release.
        Release(*held);
        *held = nullptr;
        uint32_t n = noOp.load();
        if (Every100(noOp)) {
            TSOCKET_LOG(4, noOpLine, n + 1);
        }
        tsocket_setlasterror(9);
        return false;
    }
    return true;
}

} // namespace

void TsocketResetLogCountersForTest(void)
{
    // Lists all nine counters, so the next occurrence of each cause is logged again. A counter
    // added above has to be added here too.
    for (std::atomic<uint32_t> *c : {&g_recvBadId, &g_recvNoOp, &g_recvfromBadId, &g_recvfromNoOp, &g_recvfromFail,
                                     &g_sendBadId, &g_sendNoOp, &g_sendtoBadId, &g_sendtoNoOp}) {
        c->store(0);
    }
}

extern "C" {

// Holds the object across the receive, so a close from another thread cannot free the descriptor
// under it. Returns the transport's byte count, 0 included, or -1 with the error stored.
VYRA_SOCKET_API ssize_t tsocket_recv(int id, void *buffer, size_t length, int flags)
{
    TSOCKET_TRACE_IN("tsocket_recv");
    TSOCKET_LOG(1, "tsocket_recv(%d, %zu, %d)", id, length, flags);
    Snapshot s {};
    TsocketObject *held = nullptr;
    if (!DataTake(
            id, [](const TransportSocketOps *o) { return o->recv != nullptr; }, g_recvBadId, g_recvNoOp,
            "invaild sockfd=%d, loop=%u", "recv_func is NULL, loop=%u", &s, &held)) {
        return -1;
    }
    ssize_t r = s.ops->recv(s.real_sd, buffer, length, flags);
    // Released before the result is examined, so success and failure share one release. Release
    // keeps errno intact, which lets the error be read after it.
    Release(held);
    if (r < 0) {
        int e = StoreTransportError(s.ops);
        TSOCKET_LOG(2, "recv(%d, %zu, %d) error, ret=%zd errno=%d", id, length, flags, r, e);
        // Comes after the log line, which may itself have changed the platform's error.
        tsocket_set_syserror(e);
        return -1;
    }
    TSOCKET_LOG(1, "recv %zd byte", r);
    return r;
}

VYRA_SOCKET_API ssize_t tsocket_recvfrom(int id, void *buffer, size_t length, int flags, struct sockaddr *address,
                                         socklen_t *addressLength)
{
    TSOCKET_TRACE_IN("tsocket_recvfrom");
    TSOCKET_LOG(1, "tsocket_recvfrom(%d, %zu, %d)", id, length, flags);
    Snapshot s {};
    TsocketObject *held = nullptr;
    if (!DataTake(
            id, [](const TransportSocketOps *o) { return o->recvfrom != nullptr; }, g_recvfromBadId,
            g_recvfromNoOp, "invaild sockfd=%d loop=%u", "recvfrom_func is NUL Lloop=%u", &s, &held)) {
        return -1;
    }
    ssize_t r = s.ops->recvfrom(s.real_sd, buffer, length, flags, address, addressLength);
    Release(held);
    if (r < 0) {
        int e = StoreTransportError(s.ops);
        // This one result is logged each time at level 1 and left out of g_recvfromFail. Other
        // failures share that counter and are logged once per hundred, so a loop that keeps
        // failing does not fill the log.
        if (r == -35) {
            TSOCKET_LOG(1, "recvfrom(%d, %zu, %d) error, ret=%zd errno=%d", id, length, flags, r, e);
        } else {
            uint32_t n = g_recvfromFail.load();
            if (Every100(g_recvfromFail)) {
                TSOCKET_LOG(4, "recvfrom(%d, %zu, %d) error, ret=%zd errno=%d loop = %u", id, length, flags, r, e,
                            n + 1);
            }
        }
        tsocket_set_syserror(e);
        return -1;
    }
    TSOCKET_LOG(1, "recvfrom %zd byte", r);
    // The sender's address is logged only when bytes arrived and the caller gave room for both the
    // address and its length.
    if (r > 0 && address != nullptr && addressLength != nullptr) {
        tsocket_debug_sockaddr(address, *addressLength);
    }
    return r;
}

VYRA_SOCKET_API ssize_t tsocket_send(int id, const void *data, size_t length, int flags)
{
    TSOCKET_TRACE_IN("tsocket_send");
    TSOCKET_LOG(1, "tsocket_send(%d, %zu, %d)", id, length, flags);
    Snapshot s {};
    TsocketObject *held = nullptr;
    if (!DataTake(
            id, [](const TransportSocketOps *o) { return o->send != nullptr; }, g_sendBadId, g_sendNoOp,
            "invaild sockfd=%d loop=%u", "send_func is NULL loop=%u", &s, &held)) {
        return -1;
    }
    TSOCKET_LOG(1, "tsocket_send(%d)", s.real_sd);
    // The count may be smaller than length; it is returned as it is, and sending the rest is left
    // to the caller.
    ssize_t r = s.ops->send(s.real_sd, data, length, flags);
    Release(held);
    if (r < 0) {
        int e = StoreTransportError(s.ops);
        TSOCKET_LOG(2, "send(%d, %zu, %d) error, ret=%zd errno=%d", id, length, flags, r, e);
        tsocket_set_syserror(e);
        return -1;
    }
    TSOCKET_LOG(1, "send %zd byte", r);
    return r;
}

VYRA_SOCKET_API ssize_t tsocket_sendto(int id, const void *data, size_t length, int flags,
                                       const struct sockaddr *address, socklen_t addressLength)
{
    TSOCKET_TRACE_IN("tsocket_sendto");
    TSOCKET_LOG(1, "tsocket_sendto(%d, %zu, %d, %d)", id, length, flags, static_cast<int>(addressLength));
    // A null address is passed on as it is, which suits a connected socket; only the log needs it
    // to be present.
    if (address != nullptr) {
        tsocket_debug_sockaddr(address, addressLength);
    }
    Snapshot s {};
    TsocketObject *held = nullptr;
    if (!DataTake(
            id, [](const TransportSocketOps *o) { return o->sendto != nullptr; }, g_sendtoBadId, g_sendtoNoOp,
            "invaild sockfd=%d loop=%u", "sendto_func is NULL loop=%u", &s, &held)) {
        return -1;
    }
    ssize_t r = s.ops->sendto(s.real_sd, data, length, flags, address, addressLength);
    Release(held);
    if (r < 0) {
        int e = StoreTransportError(s.ops);
        TSOCKET_LOG(2, "sendto(%d, %zu, %d, %d) error, ret=%zd errno=%d", id, length, flags,
                    static_cast<int>(addressLength), r, e);
        tsocket_set_syserror(e);
        return -1;
    }
    TSOCKET_LOG(1, "sendto %zd byte", r);
    return r;
}

/* Descriptor sets of the layer. */

VYRA_SOCKET_API void tsocket_fd_zero(TsocketSdSet *set)
{
    if (set == nullptr) {
        TSOCKET_LOG(4, "fd_set is NULL");
        return;
    }
    std::memset(set->bits, 0, sizeof(set->bits));
    // Also forgets the transport, so the next id added decides it anew. Until then tsocket_select
    // refuses the set.
    set->type = TSOCKET_SD_TYPE_NONE;
}

// The first id added fixes the set's transport, and ids of another one are refused, since a select
// runs on the native sets of a single transport. A refusal is only logged; tsocket_fd_isset shows
// whether the id went in.
VYRA_SOCKET_API void tsocket_fd_set(int id, TsocketSdSet *set)
{
    if (id < 0 || id >= TSOCKET_MAX_ID || set == nullptr) {
        TSOCKET_LOG(4, "sockfd=%d", id);
        return;
    }
    Snapshot s {};
    if (!Take(id, &s) || s.sd_type == TSOCKET_SD_TYPE_NONE) {
        TSOCKET_LOG(4, "tsocket_fd_set failed sockfd is bad fd. sockfd=%d", id);
        return;
    }
    if (set->type == TSOCKET_SD_TYPE_NONE) {
        set->type = s.sd_type;
    } else if (set->type != s.sd_type) {
        TSOCKET_LOG(4, "tsocket_fd_set failed sockfd type=%d fd_set type=%d", static_cast<int>(s.sd_type),
                    static_cast<int>(set->type));
        return;
    }
    // The id is split into a word and a bit: 37 is bit 5 of word 1.
    set->bits[id / 32] |= 1u << (id % 32);
}

// Does not open the id, so one that is already closed can still be removed. The set keeps its
// transport type even when its last bit goes.
VYRA_SOCKET_API int tsocket_fd_clr(int id, TsocketSdSet *set)
{
    if (id < 0 || id >= TSOCKET_MAX_ID || set == nullptr) {
        TSOCKET_LOG(4, "sockfd=%d", id);
        return 0;
    }
    set->bits[id / 32] &= ~(1u << (id % 32));
    return 0;
}

// Tests the bit without asking the map; after tsocket_select a set bit can also belong to an id
// that was closed during the wait.
VYRA_SOCKET_API int tsocket_fd_isset(int id, const TsocketSdSet *set)
{
    if (id < 0 || id >= TSOCKET_MAX_ID || set == nullptr) {
        TSOCKET_LOG(4, "sockfd=%d", id);
        return 0;
    }
    return (set->bits[id / 32] >> (id % 32)) & 1u;
}

} // extern "C"

namespace {

// The native sets of one select, destroyed once on every road out.
struct NativeSets {
    // Stays null until the first id found decides the transport, or until a select without any
    // sets takes the OS one.
    const TransportFdSetOps *ops = nullptr;
    void *sets[3] = {nullptr, nullptr, nullptr};
    // Lets tsocket_select return from any step without cleaning up by hand, also when only some of
    // the native sets were created.
    ~NativeSets()
    {
        for (void *&s : sets) {
            if (s != nullptr && ops != nullptr) {
                ops->fd_destory(s);
                s = nullptr;
            }
        }
    }
};

// Leaves the type alone, so a cleared set still belongs to its transport and gets past the
// empty-set check of the next select.
void ClearBits(TsocketSdSet *const sets[3])
{
    for (int k = 0; k < 3; ++k) {
        if (sets[k] != nullptr) {
            std::memset(sets[k]->bits, 0, sizeof(sets[k]->bits));
        }
    }
}

} // namespace

extern "C" {

// Translates ids to descriptors, waits on the transport's select and translates the ready ones
// back. The result counts bits over all sets, so an id ready to read and write counts twice. The
// nfds argument appears only in a log line; the ids come from scanning the bits.
VYRA_SOCKET_API int tsocket_select(int nfds, TsocketSdSet *readSet, TsocketSdSet *writeSet, TsocketSdSet *exceptSet,
                                   struct timeval *timeout)
{
    TsocketSdSet *const sets[3] = {readSet, writeSet, exceptSet};
    for (TsocketSdSet *set : sets) {
        // A set that was zeroed and not filled since names no transport, so the call fails before
        // anything is created. This path stores no last error.
        if (set != nullptr && set->type == TSOCKET_SD_TYPE_NONE) {
            TSOCKET_LOG(4, "sd_set is empty nfds=%d", nfds);
            return -1;
        }
    }
    NativeSets native;
    bool any = readSet != nullptr || writeSet != nullptr || exceptSet != nullptr;
    uint32_t selectType = TSOCKET_SD_TYPE_NONE;
    // Without any sets the call is a plain wait, for which the OS transport's select serves with
    // the timeout.
    if (!any) {
        native.ops = transport_get_fd_set_ops(TSOCKET_SD_TYPE_OS);
    }
    int highest = -1;
    for (int w = 0; w < TSOCKET_MAX_ID / 32; ++w) {
        uint32_t word = 0;
        for (TsocketSdSet *set : sets) {
            // The three sets are joined word by word, so 32 ids can be skipped at once when none
            // of them is asked for.
            word |= set != nullptr ? set->bits[w] : 0u;
        }
        if (word == 0) {
            continue;
        }
        for (int b = 0; b < 32; ++b) {
            int id = w * 32 + b;
            for (int k = 0; k < 3; ++k) {
                if (sets[k] == nullptr || ((sets[k]->bits[w] >> b) & 1u) == 0) {
                    continue;
                }
                Snapshot s {};
                // An id that is closed or still waiting in an accept fails the whole call; the
                // caller's bits are unchanged at this point.
                if (!Take(id, &s) || s.real_sd == -1) {
                    tsocket_setlasterror(9);
                    return -1;
                }
                if (native.ops == nullptr) {
                    // The first id found picks the transport. Native sets are then created for
                    // every set the caller passed, including one without any bits.
                    selectType = s.sd_type;
                    native.ops = selectType == TSOCKET_SD_TYPE_NONE ? nullptr : transport_get_fd_set_ops(selectType);
                    if (native.ops == nullptr) {
                        tsocket_setlasterror(9);
                        return -1;
                    }
                    for (int j = 0; j < 3; ++j) {
                        if (sets[j] == nullptr) {
                            continue;
                        }
                        native.sets[j] = native.ops->fd_create();
                        if (native.sets[j] == nullptr) {
                            tsocket_setlasterror(12);
                            return -1;
                        }
                        native.ops->fd_zero(native.sets[j]);
                    }
                } else if (s.sd_type != selectType) {
                    // Sets passed together can have different types, which tsocket_fd_set cannot
                    // notice because it sees one set at a time.
                    tsocket_setlasterror(9);
                    return -1;
                }
                native.ops->fd_set(s.real_sd, native.sets[k]);
                highest = id;
            }
        }
    }
    // Reached when sets were given but none has a bit left, for example after each id was removed
    // with tsocket_fd_clr.
    if (native.ops == nullptr) {
        TSOCKET_LOG(1, "debug fd_set is not set fd!");
        tsocket_setlasterror(9);
        return -1;
    }
    int r = native.ops->select(highest + 1, native.sets[0], native.sets[1], native.sets[2], timeout);
    if (r < 0) {
        // Saved first, as storing the last error or logging may change errno.
        int e = errno;
        tsocket_setlasterror(e);
        TSOCKET_LOG(4, "select ret=%d", r);
        // Cleared so that a caller who tests the sets after a failure does not take its own
        // request bits for ready sockets.
        ClearBits(sets);
        return -1;
    }
    if (r == 0) {
        ClearBits(sets);
        return 0;
    }
    // Results are gathered apart because the caller's bits are still the list of ids asked for
    // while this loop runs.
    uint32_t result[3][TSOCKET_MAX_ID / 32] = {};
    int count = 0;
    for (int w = 0; w < TSOCKET_MAX_ID / 32; ++w) {
        for (int b = 0; b < 32; ++b) {
            int id = w * 32 + b;
            for (int k = 0; k < 3; ++k) {
                if (sets[k] == nullptr || ((sets[k]->bits[w] >> b) & 1u) == 0) {
                    continue;
                }
                Snapshot s {};
                bool ready;
                // The id was closed during the wait. It is reported as ready so the caller goes on
                // to use it and learns of the close from that call's error, where it would
                // otherwise keep waiting.
                if (!Take(id, &s) || s.real_sd == -1) {
                    TSOCKET_LOG(3, "socket %d is close", id);
                    ready = true;
                } else {
                    ready = native.ops->fd_isset(s.real_sd, native.sets[k]) != 0;
                }
                if (ready) {
                    result[k][w] |= 1u << b;
                    ++count;
                }
            }
        }
    }
    // The native select may report something that matches none of the ids asked for; the caller
    // then sees the same outcome as a timeout.
    if (count == 0) {
        ClearBits(sets);
        return 0;
    }
    for (int k = 0; k < 3; ++k) {
        if (sets[k] != nullptr) {
            // Replaces the request with the answer, so ids that were asked for but are not ready
            // lose their bits and must be set again before the next select.
            std::memcpy(sets[k]->bits, result[k], sizeof(result[k]));
        }
    }
    return count;
}

} // extern "C"
