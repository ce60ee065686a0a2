/* DNS library: host names to IPv4/IPv6 addresses over UDP, asked of the system's name servers.
 * Result codes are of the 0x2604xxxx family, 0 for success. */
#ifndef VYRA_DNS_H
#define VYRA_DNS_H

#include <pthread.h>
#include <stdint.h>

#include "vyra_os_sem.h"

#include "libvyra_dns_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DNS_OK 0u
#define DNS_ERR_PARAM 0x26040001u
#define DNS_ERR_FILE_OPEN 0x26040002u
#define DNS_ERR_NO_MEMORY 0x26040003u
#define DNS_ERR_THREAD 0x26040004u
#define DNS_ERR_SEMAPHORE 0x26040009u
#define DNS_ERR_NO_SERVER 0x2604000au
#define DNS_ERR_SEND 0x26040019u
#define DNS_ERR_LIST_MEMORY 0x2604001bu
#define DNS_ERR_TIMEOUT 0x2604001cu
#define DNS_ERR_DETACH 0x2604001eu
#define DNS_ERR_NTOP 0x26040021u
#define DNS_ERR_PTON 0x26040022u
#define DNS_ERR_SOCKET 0x26040023u
#define DNS_ERR_CONNECT 0x26040024u
#define DNS_ERR_ADDR_TYPE 0x26040025u
#define DNS_ERR_NAME_TOO_LONG 0x26040026u
#define DNS_ERR_NO_ADDRESS 0x26040028u
#define DNS_ERR_COPY 255u

/* Most addresses one answer carries, everywhere in the library. */
#define DNS_MAX_ADDRESSES 10u

/* Address record: type 0 IPv4 (network order in the first four bytes), 1 IPv6; 3 and 4 are
 * accepted as synonyms of 0 and 1 and written out as 0 and 1. */
typedef struct DnsIpAddr {
    uint32_t ulType;
    union {
        uint32_t ulIPv4;
        uint8_t aucIPv6[16];
    } uHost;
} DnsIpAddr;

/* ulType: 0 A records, 1 AAAA records, 2 both (A first). */
typedef struct DnsHostName {
    uint32_t ulType;
    char *pszHostName;
} DnsHostName;

/* Name servers in the order found; the array belongs to the caller (DNS_FreeLocalServer). */
typedef struct DnsServerList {
    DnsIpAddr *pstDnsServer;
    uint32_t ulDnsServers;
} DnsServerList;

typedef void (*DnsLogFunc)(const char *text);

VYRA_DNS_API extern uint32_t g_ulDnsLogLevel;
VYRA_DNS_API extern DnsLogFunc g_fnDnsLogFunc;
VYRA_DNS_API extern DnsLogFunc g_dnsLogFunc;
VYRA_DNS_API extern uint16_t g_usQueryId;

/* The library lock: held for server location and (later) cache and configuration work, never
 * while a query is in flight or a callback runs. Not recursive. */
VYRA_DNS_API extern pthread_mutex_t g_stDnsThreadMutex;

VYRA_DNS_API uint32_t DNS_SemOpen(void *handle);
VYRA_DNS_API uint32_t DNS_SemWait(void *handle);
VYRA_DNS_API uint32_t DNS_SemPost(void *handle);
VYRA_DNS_API uint32_t DNS_SemClose(void *handle);
VYRA_DNS_API uint32_t DNS_InitLock(OsSem *sem);
VYRA_DNS_API uint32_t DNS_Lock(OsSem *sem);
VYRA_DNS_API uint32_t DNS_UnLock(OsSem *sem);
VYRA_DNS_API uint32_t DNS_DestoryLock(OsSem *sem);

/* Copies the 30-character version text; size must leave room for its terminator. */
VYRA_DNS_API uint32_t VYRA_NETB_DNS_GetVersion(char *buffer, uint32_t size);
VYRA_DNS_API uint32_t VYRA_NETB_DnsSemUnLink(void);
VYRA_DNS_API void DnsGetServerListFromLinkproperty(void);

VYRA_DNS_API void VYRA_NETB_DnsSetLogLevel(uint32_t level);
VYRA_DNS_API void VYRA_NETB_DnsRegisterLogFunc(DnsLogFunc fn);
VYRA_DNS_API void vyra_dns_register_log(DnsLogFunc fn);
VYRA_DNS_API void DNS_LOG(uint32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
VYRA_DNS_API void DnsBlankPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

VYRA_DNS_API uint32_t DNS_Resolve(DnsHostName *host, DnsIpAddr *records, uint32_t *count,
                                  uint32_t timeoutSec, uint32_t *ttls);
VYRA_DNS_API uint32_t DNS_LocateDnsServer(DnsServerList *list);
VYRA_DNS_API uint32_t dnsAddLocalServer(const char *text, DnsServerList *list);
VYRA_DNS_API void DNS_FreeLocalServer(DnsServerList *list);
VYRA_DNS_API uint32_t GetIpv6DnsServer(DnsServerList *list);
VYRA_DNS_API uint32_t DNS_JudgeTheServerIsAvalible(uint32_t index, const DnsServerList *list, DnsIpAddr *out);
VYRA_DNS_API void DNS_TransferIpAddr(const DnsIpAddr *src, DnsIpAddr *dst);
VYRA_DNS_API uint32_t DNS_GetServerIpAndIpType(const char *text, DnsIpAddr *record);
VYRA_DNS_API uint32_t DNS_CreatSocketAndConnect(int *sock, const DnsIpAddr *server);
VYRA_DNS_API uint32_t DNS_Query(char *name, uint32_t length, const DnsIpAddr *server, uint32_t type,
                                int *sock, uint16_t *identifier);
VYRA_DNS_API uint32_t DNS_Read(int sock, uint16_t identifier, DnsIpAddr *records, uint32_t *count,
                               uint32_t *ttls);
VYRA_DNS_API const uint8_t *DNS_ParseRecord(const uint8_t *pos, uint32_t available);
VYRA_DNS_API uint16_t DNS_Build2Bytes(const uint8_t *pos);
VYRA_DNS_API uint32_t DNS_Build4Bytes(const uint8_t *pos);
VYRA_DNS_API uint32_t dnsCheckHostName(const char *name);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(DnsIpAddr) == 20, "DnsIpAddr is 20 bytes");
#endif

#endif
