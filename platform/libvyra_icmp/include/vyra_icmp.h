/*
 * ICMP and ICMPv6 echo: the echo calls the system's ping is written against. One handle sends
 * one echo request at a time and waits for its reply.
 *
 * On this platform a handle is an ICMP socket: a datagram ICMP socket where the system lets
 * this user open one (its ping group range), a raw socket otherwise (root or CAP_NET_RAW).
 * Round-trip times come from the monotonic clock.
 */
#ifndef VYRA_ICMP_H
#define VYRA_ICMP_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

#include "libvyra_icmp_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VyraIcmpHandle VyraIcmpHandle;

/* Results of VyraIcmpSendEcho. */
#define VYRA_ICMP_REPLY 0       /* an echo reply came back; the round-trip time is set */
#define VYRA_ICMP_NO_REPLY 1    /* nothing matching came back in time */
#define VYRA_ICMP_SEND_FAILED 2 /* the request could not be sent (bad argument, no route, ...) */

/* Opens a handle for AF_INET or AF_INET6; null when neither socket kind can be opened. */
VYRA_ICMP_API VyraIcmpHandle *VyraIcmpOpen(int family);
VYRA_ICMP_API void VyraIcmpClose(VyraIcmpHandle *handle);
/* 1 when the handle is a raw socket, 0 for a datagram ICMP socket. */
VYRA_ICMP_API int VyraIcmpIsRaw(const VyraIcmpHandle *handle);

/* Sends one echo request carrying the payload to the destination (of the handle's family) and
 * waits at most timeoutMs for the matching reply (same identifier, same sequence number). */
VYRA_ICMP_API int VyraIcmpSendEcho(VyraIcmpHandle *handle, const struct sockaddr *destination,
                                   socklen_t destinationLength, const void *payload, size_t payloadSize,
                                   uint32_t timeoutMs, uint32_t *roundTripMs);

/* The Internet checksum (ones' complement of the ones'-complement sum of 16-bit words). */
VYRA_ICMP_API uint16_t VyraIcmpChecksum(const void *data, size_t length);

#ifdef __cplusplus
}
#endif

#endif
