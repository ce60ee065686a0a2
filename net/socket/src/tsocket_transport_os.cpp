/* The OS socket transport: the layer's operations over the platform's sockets, its descriptor
 * sets over the wrappers' 64-handle sets and select over poll(). */
#include "tsocket_internal.h"

#include "vyra_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {
const char kTsocketUnit[] = "tsocket_transport_os";
} // namespace

extern "C" {

VYRA_SOCKET_API int os_socket_init(void)
{
    // KSOP_InitSocket reports success as 1, not 0. Other results become -1 here, so callers of
    // this layer can keep testing for 0.
    if (KSOP_InitSocket() != 1) {
        TSOCKET_LOG(4, "WSAStartup failed!");
        return -1;
    }
    return 0;
}

// The socket library's start is not undone here, as on the platform this stands in for.
VYRA_SOCKET_API int os_socket_uninit(void) { return 0; }

// Opens a plain OS descriptor and returns it, or -1 with errno set. The tos value is not applied
// to the socket; it appears only in the failure log.
VYRA_SOCKET_API int os_socket(int domain, int type, int protocol, int tos)
{
    int s = socket(domain, type, protocol);
    if (s < 0) {
        // Logging runs formatting and a registered hook, either of which can change errno. The
        // value is saved before the two log lines and put back after them, so os_getlasterrno
        // still reports why socket() failed.
        int e = errno;
        TSOCKET_LOG(4, "socket error, ret=%d, errno=%d", s, e);
        TSOCKET_LOG(4, "socket param:damain=%d type=%d protocol=%d tos=%d", domain, type, protocol, tos);
        errno = e;
        return -1;
    }
    return s;
}

// Unlike the other calls here, a failed connect also stores its error in the layer through
// tsocket_setlasterror. A non-blocking connect that is still under way takes the same path: it
// returns -1 with EINPROGRESS and is logged at level 4, so a caller must check the error before
// giving up on the socket.
VYRA_SOCKET_API int os_connect(int sd, const struct sockaddr *address, socklen_t length)
{
    int r = connect(sd, address, length);
    if (r != 0) {
        int e = errno;
        // Platform errors are Linux-numbered already: the layer takes them as they are.
        tsocket_setlasterror(e);
        TSOCKET_LOG(4, "connect error, ret=%d, errno=%d mapErrCode=%d", r, e, e);
        TSOCKET_LOG(4, "connect param:sockfd=%d addr=%p addrlen=%d", sd, static_cast<const void *>(address),
                    static_cast<int>(length));
        errno = e;
    }
    return r;
}

// Expands to the whole body of a wrapper: it evaluates the call once, logs a negative result with
// errno kept across the logging, and returns from the enclosing function, so nothing placed after
// it runs. The result keeps the type of the call, so the text must take it first with a matching
// format, %d for int and %zd for ssize_t, and errno second as %d.
#define OS_CALL_LOGGED(call, level, text)                                                                              \
    do {                                                                                                              \
        auto r_ = (call);                                                                                             \
        if (r_ < 0) {                                                                                                 \
            int e_ = errno;                                                                                           \
            TSOCKET_LOG(level, text, r_, e_);                                                                         \
            errno = e_;                                                                                               \
        }                                                                                                             \
        return r_;                                                                                                    \
    } while (0)

VYRA_SOCKET_API int os_bind(int sd, const struct sockaddr *address, socklen_t length)
{
    OS_CALL_LOGGED(bind(sd, address, length), 4, "bind error, ret=%d, errno=%d");
}

VYRA_SOCKET_API int os_listen(int sd, int backlog)
{
    OS_CALL_LOGGED(listen(sd, backlog), 4, "listen error, ret=%d, errno=%d");
}

// Address and length may both be null, as accept() allows, when the caller does not need the
// peer's address.
VYRA_SOCKET_API int os_accept(int sd, struct sockaddr *address, socklen_t *length)
{
    OS_CALL_LOGGED(accept(sd, address, length), 4, "accept error, ret=%d, errno=%d");
}

// A close ends what other threads wait for on the socket (a receive, a select), as closing a
// socket does on the platform this stands in for: shut down first, then release.
VYRA_SOCKET_API int os_close(int sd)
{
    // Shutting down an unconnected or listening socket can fail with ENOTCONN. The caller's errno
    // is put back so that this expected failure does not show after a close that succeeds.
    int e = errno;
    (void)shutdown(sd, SHUT_RDWR);
    errno = e;
    OS_CALL_LOGGED(close(sd), 4, "close error, ret=%d, errno=%d");
}

// A result of 0 is passed on without a log line, as it is the peer's orderly end of the stream and
// not an error. The data calls log at level 1, where bind, listen, accept and close use 4: a
// threshold of 2 or more silences routine failures such as EAGAIN on a non-blocking socket.
VYRA_SOCKET_API ssize_t os_recv(int sd, void *buffer, size_t length, int flags)
{
    OS_CALL_LOGGED(recv(sd, buffer, length, flags), 1, "recv error, ret=%zd, errno=%d");
}

VYRA_SOCKET_API ssize_t os_recvfrom(int sd, void *buffer, size_t length, int flags, struct sockaddr *address,
                                    socklen_t *addressLength)
{
    OS_CALL_LOGGED(recvfrom(sd, buffer, length, flags, address, addressLength), 1,
                   "recvform error, ret=%zd, errno=%d");
}

// MSG_NOSIGNAL is added to the caller's flags because writing to a connection that has gone would
// otherwise raise SIGPIPE, which ends the process by default. With it the call returns -1 with
// EPIPE.
VYRA_SOCKET_API ssize_t os_send(int sd, const void *data, size_t length, int flags)
{
    OS_CALL_LOGGED(send(sd, data, length, flags | MSG_NOSIGNAL), 1, "send error, ret=%zd, errno=%d");
}

// An unconnected datagram socket here never reports an ICMP port-unreachable as a reset, so
// nothing needs switching off before the datagram.
VYRA_SOCKET_API ssize_t os_sendto(int sd, const void *data, size_t length, int flags, const struct sockaddr *address,
                                  socklen_t addressLength)
{
    OS_CALL_LOGGED(sendto(sd, data, length, flags | MSG_NOSIGNAL, address, addressLength), 1,
                   "sendto error, ret=%zd, errno=%d");
}

// The argument is handed on as a pointer to a 32-bit value, so the caller must pass a uint32_t and
// not a wider or narrower type.
VYRA_SOCKET_API int os_ioctl(int sd, long command, void *argument)
{
    return KSOP_IoctlSocket(sd, command, static_cast<uint32_t *>(argument));
}

VYRA_SOCKET_API int os_getsockname(int sd, struct sockaddr *address, socklen_t *length)
{
    return getsockname(sd, address, length);
}

VYRA_SOCKET_API int os_getpeername(int sd, struct sockaddr *address, socklen_t *length)
{
    return getpeername(sd, address, length);
}

// The handle of this transport already is the system's descriptor, so the real socket is sd
// itself: 42 gives 42.
VYRA_SOCKET_API int os_getrealsocket(int sd, int *real)
{
    *real = sd;
    return 0;
}

// Gives the right answer only while the wrappers above restore errno after logging, and only on
// the thread that made the failed call, since errno is per thread.
VYRA_SOCKET_API int os_getlasterrno(void) { return errno; }

VYRA_SOCKET_API int os_setsockopt(int sd, int level, int option, const void *value, socklen_t length)
{
    return setsockopt(sd, level, option, value, length);
}

VYRA_SOCKET_API int os_getsockopt(int sd, int level, int option, void *value, socklen_t *length)
{
    return getsockopt(sd, level, option, value, length);
}

// The value os_socket returns on failure, which lets the layer tell a failed socket from a good
// one without knowing the transport.
VYRA_SOCKET_API int os_getsocketinvalid(void) { return -1; }
VYRA_SOCKET_API int os_fcntl(int, int, long) { return 0; }

// The block comes back uninitialised, its count included, so os_fd_zero must run on it before any
// other set operation. The caller owns it and gives it back through os_fd_destory; null means the
// allocation failed.
VYRA_SOCKET_API void *os_fd_create(void)
{
    void *set = std::malloc(sizeof(KsopFdSet));
    if (set == nullptr) {
        TSOCKET_LOG(4, "malloc failed size=%zu", sizeof(KsopFdSet));
    }
    return set;
}

VYRA_SOCKET_API void os_fd_destory(void *set) { std::free(set); }

VYRA_SOCKET_API void os_fd_zero(void *set)
{
    if (set == nullptr) {
        TSOCKET_LOG(4, "fd_set ptr is NULL!");
        return;
    }
    KSOP_FD_ZERO(static_cast<KsopFdSet *>(set));
}

// A set is a list of at most 64 handles. A handle already present is not added twice, and one that
// comes when the list is full is dropped without a report: adding 0 to 69 leaves 0 to 63.
VYRA_SOCKET_API void os_fd_set(int sd, void *set)
{
    if (set == nullptr) {
        TSOCKET_LOG(4, "fd_set ptr is NULL!");
        return;
    }
    KSOP_FD_SET(sd, static_cast<KsopFdSet *>(set));
}

VYRA_SOCKET_API void os_fd_clr(int sd, void *set)
{
    if (set == nullptr) {
        TSOCKET_LOG(4, "fd_set ptr is NULL!");
        return;
    }
    KSOP_FD_CLR(sd, static_cast<KsopFdSet *>(set));
}

VYRA_SOCKET_API int os_fd_isset(int sd, void *set)
{
    if (set == nullptr) {
        TSOCKET_LOG(4, "fd_set ptr is NULL!");
        return 0;
    }
    return KSOP_FD_ISSET(sd, static_cast<KsopFdSet *>(set));
}

// The sets are rewritten to hold just the ready handles, so a caller that waits in a loop must
// fill them again before each call. The nfds given here serves the failure log alone; the wrapper
// receives a fixed 1024, which does not limit the handle numbers, because a set lists its handles
// and is not a bit mask.
VYRA_SOCKET_API int os_select(int nfds, void *readSet, void *writeSet, void *exceptSet, struct timeval *timeout)
{
    int r = KSOP_Select(1024, static_cast<KsopFdSet *>(readSet), static_cast<KsopFdSet *>(writeSet),
                        static_cast<KsopFdSet *>(exceptSet), timeout);
    if (r < 0) {
        int e = errno;
        TSOCKET_LOG(4, "select failed. errno=%d nfd=%d", e, nfds);
        errno = e;
    }
    return r;
}

VYRA_SOCKET_API int os_ctrl_init(void) { return 0; }
VYRA_SOCKET_API int os_ctrl_uninit(void) { return 0; }

} // extern "C"

// Ends waits on a socket without releasing its descriptor, so the number cannot be handed out
// again while another thread still uses it. A transport with its own shutdown is asked to do it.
// The OS table leaves that entry null and is recognised by its close function instead; for other
// transports without a shutdown nothing happens.
void TsocketWakeWaiters(const TransportSocketOps *ops, int32_t sd)
{
    if (ops == nullptr) {
        return;
    }
    if (ops->shutdown != nullptr) {
        (void)ops->shutdown(sd, SHUT_RDWR);
    } else if (ops->close == os_close) {
        const int e = errno;
        (void)shutdown(sd, SHUT_RDWR);
        errno = e;
    }
}

extern "C" {

// The entries are positional and must follow the order of the struct's fields. The null between
// os_accept and os_close is the shutdown entry, which TsocketWakeWaiters relies on to reach its
// os_close branch.
const TransportSocketOps transport_os_socket = {
    "os_socket",     "os socket",     TSOCKET_SD_TYPE_OS,
    os_socket_init,  os_socket_uninit, os_socket,
    os_connect,      os_bind,         os_listen,
    os_accept,       nullptr,         os_close,
    os_recv,         os_recvfrom,     os_send,
    os_sendto,       os_ioctl,        os_getsockname,
    os_getpeername,  os_getrealsocket, os_getlasterrno,
    os_setsockopt,   os_getsockopt,   os_getsocketinvalid,
    os_fcntl,
};

// Carries the same name and type as the socket table, which ties the two together. The select
// operation lives here, beside the sets it works on.
const TransportFdSetOps transport_fd_set_os = {
    "os_socket", "os socket", TSOCKET_SD_TYPE_OS, os_fd_zero, os_fd_set, os_fd_clr, os_fd_isset,
    os_fd_create, os_fd_destory, os_select,
};

const TransportCtrlOps ctrl_os = {"os_socket", "os_ctrl", os_ctrl_init, os_ctrl_uninit};

} // extern "C"
