/*
 * Socket wrappers: the one place through which the system's libraries reach the platform's
 * socket calls, so that callers need no platform header of their own for addresses, sets and
 * families.
 *
 * The wrappers keep no state (beyond the start counter of KSOP_InitSocket) and pass the
 * platform's results through; the platform's error after a failed call is read with
 * KSOP_GetLastSocketErr. Sending never raises SIGPIPE: a peer that has gone away is reported
 * by the call's result and error number (EPIPE / ECONNRESET), as the callers expect.
 */
#ifndef VYRA_SOCKET_H
#define VYRA_SOCKET_H

#include <netdb.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

#include "libvyra_socket_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* IPv4 address family value. */
#define KSOP_AF_INET 2
/* IPv6 family number some callers pass literally; KSOP_Inet_Pton and KSOP_Inet_Ntop take it
 * as the platform's IPv6 family. */
#define KSOP_AF_INET6_LITERAL 23
/* Value of an invalid socket handle. */
#define KSOP_INVALID_SOCKET (-1)
/* Non-blocking switch and readable-byte count of KSOP_IoctlSocket (the platform's own FIONBIO
 * and FIONREAD are accepted too). */
#define KSOP_FIONBIO 0x8004667EL
#define KSOP_FIONREAD 0x4004667FL

/* Descriptor set of the wrappers: a count followed by up to 64 handles, in the order they were
 * added, each at most once. KSOP_Select takes any handle value (no limit of 1024). */
#define KSOP_FD_SETSIZE 64
typedef struct KsopFdSet {
    uint32_t fd_count;
    int32_t fd_array[KSOP_FD_SETSIZE];
} KsopFdSet;
#ifdef __cplusplus
static_assert(sizeof(KsopFdSet) == 260, "KsopFdSet size");
#else
_Static_assert(sizeof(KsopFdSet) == 260, "KsopFdSet size");
#endif

/* Start and stop of the socket library: counted, nothing to start on this system.
 * KSOP_InitSocket returns 1; KSOP_DInitSocket 0, or -1 when not started. */
VYRA_SOCKET_API int KSOP_InitSocket(void);
VYRA_SOCKET_API int KSOP_DInitSocket(void);

/* The platform's IPv6 address family value (10 on Linux). */
VYRA_SOCKET_API int KXUP_Socket_Get_AF_INET6(void);

VYRA_SOCKET_API int KSOP_Socket(int family, int type, int protocol);
VYRA_SOCKET_API int KSOP_Bind(int s, const struct sockaddr *address, socklen_t length);  /* null: -1 */
VYRA_SOCKET_API int KSOP_Listen(int s, int backlog);
VYRA_SOCKET_API int KSOP_Accept(int s, struct sockaddr *address, socklen_t *length);
VYRA_SOCKET_API int KSOP_Connect(int s, const struct sockaddr *address, socklen_t length); /* null: -1 */
VYRA_SOCKET_API int KSOP_CloseSocket(int s);
VYRA_SOCKET_API ssize_t KSOP_Send(int s, const void *data, size_t length, int flags);          /* null: -1 */
VYRA_SOCKET_API ssize_t KSOP_Recv(int s, void *buffer, size_t length, int flags);              /* null: -1 */
VYRA_SOCKET_API ssize_t KSOP_Sendto(int s, const void *data, size_t length, int flags,
                                    const struct sockaddr *address, socklen_t addressLength);  /* null: 0 */
VYRA_SOCKET_API ssize_t KSOP_Recvfrom(int s, void *buffer, size_t length, int flags,
                                      struct sockaddr *address, socklen_t *addressLength);     /* null: 0 */
/* Waits for the handles of the given sets (any may be null); n is not used. On return each set
 * holds only its ready handles. The count of ready (handle, set) pairs, 0 on time-out (null
 * timeout: no limit), -1 on failure (EBADF for a handle that is not open). A failed connect
 * counts as writable and as an exception; read SO_ERROR after writability. */
VYRA_SOCKET_API int KSOP_Select(int n, KsopFdSet *readSet, KsopFdSet *writeSet, KsopFdSet *exceptSet,
                                const struct timeval *timeout);
VYRA_SOCKET_API int KSOP_SetSockOpt(int s, int level, int option, const void *value, socklen_t length);
VYRA_SOCKET_API int KSOP_GetSockOpt(int s, int level, int option, void *value, socklen_t *length);
VYRA_SOCKET_API int KSOP_IoctlSocket(int s, long command, uint32_t *argument);
VYRA_SOCKET_API int KSOP_GetSockName(int s, struct sockaddr *address, socklen_t *length);
VYRA_SOCKET_API int KSOP_GetPeerName(int s, struct sockaddr *address, socklen_t *length);
/* inet_addr; 0 for null text. */
VYRA_SOCKET_API uint32_t KSOP_InetAddr(const char *text);

/* Address text -> bytes: family KSOP_AF_INET writes 4 bytes (network order), the IPv6 family
 * (KXUP_Socket_Get_AF_INET6 or KSOP_AF_INET6_LITERAL) 16 bytes. The text may carry a port
 * ("1.2.3.4:8080", "[::1]:80") and an IPv6 scope ("fe80::1%eth0"); both are dropped.
 * 1 on success, 0 when the text is no address of that family (or a pointer is null),
 * -1 for any other family (out untouched). */
VYRA_SOCKET_API int KSOP_Inet_Pton(int family, const char *text, void *out);
/* Address bytes -> text in out (size bytes): out, or null for size 0, another family or a
 * text that does not fit. */
VYRA_SOCKET_API const char *KSOP_Inet_Ntop(int family, const void *address, char *out, size_t size);

/* getaddrinfo; -1 for a null result pointer and whenever the list is left null. */
VYRA_SOCKET_API int KSOP_GetAddrInfo(const char *node, const char *service, const struct addrinfo *hints,
                                     struct addrinfo **result);
VYRA_SOCKET_API void KSOP_FreeAddrInfo(struct addrinfo *list); /* nothing for null */

/* Set operations: each returns the set (null stays null). KSOP_FD_SET appends a handle not yet
 * in the set while it holds fewer than 64; KSOP_FD_CLR removes the first equal entry and moves
 * the later ones down. KSOP_FD_ISSET: 1 or 0 (0 for null). */
VYRA_SOCKET_API KsopFdSet *KSOP_FD_ZERO(KsopFdSet *set);
VYRA_SOCKET_API KsopFdSet *KSOP_FD_SET(int s, KsopFdSet *set);
VYRA_SOCKET_API KsopFdSet *KSOP_FD_CLR(int s, KsopFdSet *set);
VYRA_SOCKET_API int KSOP_FD_ISSET(int s, const KsopFdSet *set);

/* Nothing to do on this system. */
VYRA_SOCKET_API void kxup_set_socketport_no_inherit(void);
VYRA_SOCKET_API void ksopAddrInfoSwapNameAndAddr(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_SOCKET_H */
