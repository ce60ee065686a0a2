/*
 * ICMP ping: a series of echo requests (ICMPv6 for IPv6 destinations) to one destination, with
 * the count of replies and their round-trip times. Synchronous: VYRA_NETB_PingStart returns
 * when every echo has been answered or has timed out, pausing one second after each echo.
 *
 * Results: 0 or one of the NETB_PING_E_* codes below.
 */
#ifndef VYRA_PING_H
#define VYRA_PING_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

#include "libvyra_ping_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NETB_PING_E_PARAM 0x2A050001u     /* null request, bad kind, null host, size or DSCP */
#define NETB_PING_E_RESOURCE 0x2A050004u  /* socket start, ICMP handle or buffer failure */
#define NETB_PING_E_RESOLVE 0x2A050005u   /* no IPv4 or IPv6 address for the destination */
#define NETB_PING_E_TEXT_COPY 0x26040020u /* the destination text cannot be copied */

/* Address kinds of a request. */
#define NETB_PING_ADDR_IPV4 0u
#define NETB_PING_ADDR_IPV6 1u
#define NETB_PING_ADDR_HOST_MIN 2u /* 2, 3 and 4: a host text (a name or an address text) */
#define NETB_PING_ADDR_HOST_MAX 4u

#define NETB_PING_DEFAULT_COUNT 4u
#define NETB_PING_DEFAULT_TIMEOUT 5000u
#define NETB_PING_DEFAULT_SIZE 56u
#define NETB_PING_MIN_SIZE 12u
#define NETB_PING_MAX_SIZE 65468u
#define NETB_PING_DSCP_LIMIT 64u
#define NETB_PING_REPLY_WAIT_MS 1000u

/* The request. The address field holds the binary address (4 bytes for IPv4, 16 for IPv6) or,
 * for the host kinds, the pointer to the host text in its first bytes. */
typedef struct NetbPingParam {
    uint32_t tag;     /* copied into the result */
    uint32_t kind;    /* NETB_PING_ADDR_* */
    union {
        uint8_t bytes[16];
        const char *host;
    } address;
    uint32_t count;   /* 0: 4 */
    uint32_t timeout; /* milliseconds, 0: 5000; kept, not applied to the echoes */
    uint32_t size;    /* payload bytes, 0: 56; else 12..65468 */
    uint32_t dscp;    /* below 64; kept, not applied to the echoes */
} NetbPingParam;

/* The report. The three times are 0 when no reply came. */
typedef struct NetbPingResult {
    uint32_t tag;
    uint32_t received;
    uint32_t lost;    /* sent - received */
    uint32_t average; /* milliseconds, sum / received */
    uint32_t minimum;
    uint32_t maximum;
} NetbPingResult;

#ifdef __cplusplus
static_assert(sizeof(NetbPingParam) == 40, "ping request is 40 bytes");
static_assert(offsetof(NetbPingParam, address) == 8 && offsetof(NetbPingParam, count) == 24,
              "ping request layout");
static_assert(sizeof(NetbPingResult) == 24, "ping result is six words");
#endif

typedef void (*NetbPingReportFunc)(const NetbPingResult *result);
typedef void (*NetbPingLogFunc)(const char *text);

/* The state of one call. */
typedef struct NetbPingSession {
    char destination[256];
    char canonicalName[256];
    uint8_t address[128]; /* the resolved socket address (at most 127 bytes are kept) */
    int32_t family;       /* AF_INET or AF_INET6 */
    uint32_t count;
    uint32_t timeout;
    uint32_t size;
    uint32_t dscp;
    uint32_t tag;
    uintptr_t callerValue;
    NetbPingReportFunc report;
    uint32_t sent;
    uint32_t received;
    uint32_t sum;
    uint32_t minimum; /* starts at 4294967295 */
    uint32_t maximum;
} NetbPingSession;

VYRA_PING_API uint32_t VYRA_NETB_PingStart(const NetbPingParam *request, uintptr_t callerValue,
                                           NetbPingReportFunc report, NetbPingResult *result);
VYRA_PING_API NetbPingLogFunc VYRA_NETB_pingRegisterLog(NetbPingLogFunc func);
VYRA_PING_API void VYRA_DebugSend(const char *module, uint32_t level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
VYRA_PING_API void PingBlankPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
VYRA_PING_API uint32_t VYRA_NETB_pingDebugSwitchSet(uint32_t bit);
VYRA_PING_API uint32_t VYRA_NETB_PingDebugSwitchSet(uint32_t bit);

/* The steps of one call, exported under their own names. */
VYRA_PING_API uint32_t netbPing(NetbPingSession *session, NetbPingResult *result);
VYRA_PING_API uint32_t netbPingInit(NetbPingSession *session);
VYRA_PING_API uint32_t netbPingSendPing(NetbPingSession *session);
VYRA_PING_API uint32_t sendping(NetbPingSession *session);
VYRA_PING_API uint32_t sendping6(NetbPingSession *session);
VYRA_PING_API void pingstats(NetbPingSession *session, NetbPingResult *result);
/* Statistics of one reply: status 0 counts it with its round-trip time, others as lost. */
VYRA_PING_API void processIcmpReply(NetbPingSession *session, uint32_t status, uint32_t roundTripMs);
VYRA_PING_API void processIcmp6Reply(NetbPingSession *session, uint32_t status, uint32_t roundTripMs);
VYRA_PING_API void pingTraceInfo(const NetbPingSession *session);
VYRA_PING_API void pingTraceDetailInfo(const NetbPingSession *session);

#ifdef __cplusplus
}
#endif

#endif
