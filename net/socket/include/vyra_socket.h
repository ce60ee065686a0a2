/*
 * Socket wrappers: the one place through which the system's libraries reach the platform's
 * socket calls, so that callers need no platform header.
 *
 * The wrappers keep no state and pass the platform's results through.
 */
#ifndef VYRA_SOCKET_H
#define VYRA_SOCKET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* IPv4 address family value accepted by KSOP_Inet_Pton. */
#define KSOP_AF_INET 2

/* The platform's IPv6 address family value (10 on Linux). */
int KXUP_Socket_Get_AF_INET6(void);

/* Converts an address text to its binary form: family KSOP_AF_INET writes 4 bytes (network
 * order), the IPv6 family of KXUP_Socket_Get_AF_INET6 writes 16 bytes. 1 on success, 0 when
 * the text is not an address of that family (or is null), -1 for any other family (out is not
 * touched). A null out with a valid family counts as "not an address". */
int KSOP_Inet_Pton(int family, const char *text, void *out);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_SOCKET_H */
