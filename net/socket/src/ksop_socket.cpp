/* Thin socket wrappers with their null checks. */
#include "vyra_socket.h"

#include <netdb.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {
// Starts minus stops: the platform needs no start, the count only pairs the calls.
std::atomic<int> g_startCount{0};
} // namespace

extern "C" {

// Raises the count by one and always reports 1. Each call is meant to be matched by one
// KSOP_DInitSocket.
VYRA_SOCKET_API int KSOP_InitSocket(void)
{
    g_startCount.fetch_add(1);
    return 1;
}

VYRA_SOCKET_API int KSOP_DInitSocket(void)
{
    int n = g_startCount.load();
    // A failed exchange reloads n, so the loop retries with the current count and stops at 0. A
    // surplus stop returns -1 and the count does not go negative.
    while (n > 0) {
        if (g_startCount.compare_exchange_weak(n, n - 1)) {
            return 0;
        }
    }
    return -1;
}

VYRA_SOCKET_API int KSOP_Socket(int family, int type, int protocol)
{
    return socket(family, type, protocol);
}

// A null address gives -1 before any system call is made, so errno keeps its earlier value.
VYRA_SOCKET_API int KSOP_Bind(int s, const struct sockaddr *address, socklen_t length)
{
    return address != nullptr ? bind(s, address, length) : -1;
}

VYRA_SOCKET_API int KSOP_Listen(int s, int backlog) { return listen(s, backlog); }

// Address and length go through unchecked because accept allows a null address when the peer is
// not wanted.
VYRA_SOCKET_API int KSOP_Accept(int s, struct sockaddr *address, socklen_t *length)
{
    return accept(s, address, length);
}

VYRA_SOCKET_API int KSOP_Connect(int s, const struct sockaddr *address, socklen_t length)
{
    return address != nullptr ? connect(s, address, length) : -1;
}

VYRA_SOCKET_API int KSOP_CloseSocket(int s) { return close(s); }

// MSG_NOSIGNAL makes a send on a broken connection fail with EPIPE; otherwise it would raise
// SIGPIPE, which ends the process by default.
VYRA_SOCKET_API ssize_t KSOP_Send(int s, const void *data, size_t length, int flags)
{
    return data != nullptr ? send(s, data, length, flags | MSG_NOSIGNAL) : -1;
}

VYRA_SOCKET_API ssize_t KSOP_Recv(int s, void *buffer, size_t length, int flags)
{
    return buffer != nullptr ? recv(s, buffer, length, flags) : -1;
}

// A null buffer gives 0 here and in KSOP_Recvfrom, while KSOP_Send and KSOP_Recv give -1 for it.
VYRA_SOCKET_API ssize_t KSOP_Sendto(int s, const void *data, size_t length, int flags,
                                    const struct sockaddr *address, socklen_t addressLength)
{
    return data != nullptr ? sendto(s, data, length, flags | MSG_NOSIGNAL, address, addressLength) : 0;
}

VYRA_SOCKET_API ssize_t KSOP_Recvfrom(int s, void *buffer, size_t length, int flags, struct sockaddr *address,
                                      socklen_t *addressLength)
{
    return buffer != nullptr ? recvfrom(s, buffer, length, flags, address, addressLength) : 0;
}

VYRA_SOCKET_API int KSOP_SetSockOpt(int s, int level, int option, const void *value, socklen_t length)
{
    return value != nullptr ? setsockopt(s, level, option, value, length) : -1;
}

VYRA_SOCKET_API int KSOP_GetSockOpt(int s, int level, int option, void *value, socklen_t *length)
{
    return (value != nullptr && length != nullptr) ? getsockopt(s, level, option, value, length) : -1;
}

// The two commands handled here are accepted under the wrapper's number and the platform's number
// alike.
VYRA_SOCKET_API int KSOP_IoctlSocket(int s, long command, uint32_t *argument)
{
    if (command == KSOP_FIONBIO || command == static_cast<long>(FIONBIO)) {
        if (argument == nullptr) {
            errno = EFAULT;
            return -1;
        }
        // The platform reads an int through the pointer, so the caller's unsigned value is reduced
        // to 0 or 1 in a local first: 5 switches non-blocking mode on just as 1 does.
        int on = *argument != 0 ? 1 : 0;
        return ioctl(s, FIONBIO, &on);
    }
    if (command == KSOP_FIONREAD || command == static_cast<long>(FIONREAD)) {
        if (argument == nullptr) {
            errno = EFAULT;
            return -1;
        }
        int n = 0;
        // The count goes through a local, so the caller's value stays unchanged when the call
        // fails.
        int ret = ioctl(s, FIONREAD, &n);
        if (ret == 0) {
            *argument = static_cast<uint32_t>(n);
        }
        return ret;
    }
    // Other commands reach the platform with the caller's pointer as it is, null included.
    return ioctl(s, static_cast<unsigned long>(command), argument);
}

VYRA_SOCKET_API int KSOP_GetSockName(int s, struct sockaddr *address, socklen_t *length)
{
    return (address != nullptr && length != nullptr) ? getsockname(s, address, length) : -1;
}

VYRA_SOCKET_API int KSOP_GetPeerName(int s, struct sockaddr *address, socklen_t *length)
{
    return (address != nullptr && length != nullptr) ? getpeername(s, address, length) : -1;
}

// The result is cleared before the lookup, so the pointer afterwards tells whether a list was
// stored. A list that is handed out belongs to the caller, who gives it back through
// KSOP_FreeAddrInfo.
VYRA_SOCKET_API int KSOP_GetAddrInfo(const char *node, const char *service, const struct addrinfo *hints,
                                     struct addrinfo **result)
{
    if (result == nullptr) {
        return -1;
    }
    *result = nullptr;
    int ret = getaddrinfo(node, service, hints, result);
    // With no list stored the answer is -1, so the resolver's own error code does not reach the
    // caller.
    return *result == nullptr ? -1 : ret;
}

VYRA_SOCKET_API void KSOP_FreeAddrInfo(struct addrinfo *list)
{
    // KSOP_GetAddrInfo leaves null behind on a failed lookup, and freeaddrinfo is not specified
    // for null.
    if (list != nullptr) {
        freeaddrinfo(list);
    }
}

VYRA_SOCKET_API void kxup_set_socketport_no_inherit(void) {}
VYRA_SOCKET_API void ksopAddrInfoSwapNameAndAddr(void) {}

} // extern "C"
