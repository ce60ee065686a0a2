/* DNS library: host names to IPv4/IPv6 addresses over UDP, asked of the system's name servers.
 * Result codes are of the 0x2604xxxx family, 0 for success. */
#ifndef VYRA_DNS_H
#define VYRA_DNS_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "vyra_os_sem.h"

#include "libvyra_dns_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Zero is the only success value, so callers test for non-zero. The numbers below have gaps (there
   is no 0x26040015, for instance), so a range or table indexed by code cannot assume that they run
   on. */
#define DNS_OK 0u
#define DNS_ERR_PARAM 0x26040001u
#define DNS_ERR_FILE_OPEN 0x26040002u
#define DNS_ERR_NO_MEMORY 0x26040003u
#define DNS_ERR_THREAD 0x26040004u
#define DNS_ERR_LIST_MAKE 0x26040005u
#define DNS_ERR_LIST_EMPTY 0x26040006u
#define DNS_ERR_LIST_INDEX 0x26040007u
#define DNS_ERR_LIST_GROW 0x26040008u
#define DNS_ERR_SEMAPHORE 0x26040009u
#define DNS_ERR_NO_SERVER 0x2604000au
#define DNS_ERR_FILE_WRITE 0x2604000bu
/* Stands for a malformed line in a configuration or cache file: a "nameserver" line with no usable
   address, a blank-only line, or a limit that is not a number. */
#define DNS_ERR_FILE_LINE 0x2604000cu
#define DNS_ERR_FILE_COPY 0x2604000du
#define DNS_ERR_FILE_REWIND 0x2604000eu
#define DNS_ERR_FILE_FULL 0x2604000fu
#define DNS_ERR_SRV_NAME 0x26040010u
#define DNS_ERR_SRV_MSG_SIZE 0x26040011u
#define DNS_ERR_SRV_NOT_OFFERED 0x26040012u
#define DNS_ERR_SRV_NO_RECORD 0x26040013u
#define DNS_ERR_SRV_NOT_SRV 0x26040014u
#define DNS_ERR_SRV_REPLY 0x26040016u
#define DNS_ERR_SRV_LINE 0x26040017u
#define DNS_ERR_SRV_NAME_LONG 0x26040018u
#define DNS_ERR_SEND 0x26040019u
#define DNS_ERR_RECV 0x2604001au
#define DNS_ERR_LIST_MEMORY 0x2604001bu
#define DNS_ERR_TIMEOUT 0x2604001cu
#define DNS_ERR_DETACH 0x2604001eu
#define DNS_ERR_NOT_ASKED 0x26040020u
#define DNS_ERR_NTOP 0x26040021u
#define DNS_ERR_PTON 0x26040022u
#define DNS_ERR_SOCKET 0x26040023u
#define DNS_ERR_CONNECT 0x26040024u
/* Besides an address record of an unknown type, DNS_GetIpFromMemCache answers this while the cache
   of the asked family has not been created yet, so a miss on a fresh process differs from
   DNS_ERR_NOT_CACHED. */
#define DNS_ERR_ADDR_TYPE 0x26040025u
#define DNS_ERR_NAME_TOO_LONG 0x26040026u
#define DNS_ERR_NOT_CACHED 0x26040027u
#define DNS_ERR_NO_ADDRESS 0x26040028u
#define DNS_ERR_FILE_EXPIRED 0x26040029u
/* Lies outside the 0x2604xxxx family, so a check on the upper bits misses it. DNS_SetServer
   returns it when an IPv4 address cannot be turned into text. */
#define DNS_ERR_COPY 255u

/* Most addresses one answer carries, everywhere in the library. */
#define DNS_MAX_ADDRESSES 10u
/* Limits of a cache created with 0 for them. */
#define DNS_CACHE_DEFAULT_NUMBER 32u
/* In seconds: 24 * 3600 = 86400, one day. */
#define DNS_CACHE_DEFAULT_TIME 86400u
/* A TTL that stands for the cache's (or cache file's) maximum time. */
#define DNS_TTL_MAX_TIME 0xFFFFFFFFu

/* Address record: type 0 IPv4 (network order in the first four bytes), 1 IPv6; 3 and 4 are
 * accepted as synonyms of 0 and 1 and written out as 0 and 1. */
typedef struct DnsIpAddr {
    /* Says which union member holds the address, so set it before handing the record to a function
       that fills it in. The memory cache and DNS_SetServer take just 0 and 1 and answer 3 or 4
       with an error. */
    uint32_t ulType;
    union {
        /* The first byte of the address comes first in memory, whatever the machine's byte order.
           The special values 0 and 0xFFFFFFFF read the same both ways, so they can be compared
           without conversion. */
        uint32_t ulIPv4;
        /* Sets the size of the union. For an IPv4 record the last twelve of these bytes carry no
           meaning, so compare records by type and by the bytes that type uses, not as whole
           structs. */
        uint8_t aucIPv6[16];
    } uHost;
} DnsIpAddr;

/* ulType: 0 A records, 1 AAAA records, 2 both (A first). */
typedef struct DnsHostName {
    /* The value 2 is a search type, not an address type: a returned DnsIpAddr is of one family or
       the other. */
    uint32_t ulType;
    char *pszHostName;
} DnsHostName;

/* Name servers in the order found; the array belongs to the caller (DNS_FreeLocalServer). */
typedef struct DnsServerList {
    DnsIpAddr *pstDnsServer;
    uint32_t ulDnsServers;
} DnsServerList;

/* The hook takes a finished string, with neither level nor format arguments. */
typedef void (*DnsLogFunc)(const char *text);

/* Called once per accepted A/AAAA request; name and records are valid during the call only. */
typedef void (*DnsResolveCallback)(uint32_t result, const char *hostName, const DnsIpAddr *records,
                                   uint32_t count, void *userData);

/* SRV result record: target without trailing dot (empty for the root name), host-order
 * numbers, and the target's address (all zero: none yet). */
typedef struct DnsSrvRecord {
    /* 255 characters and the terminator. */
    char szTarget[256];
    uint16_t usPriority;
    uint16_t usWeight;
    /* Starts at offset 256 + 2 + 2 = 260 and takes 20 bytes, which puts usPort at 280. */
    DnsIpAddr stAddr;
    uint16_t usPort;
    /* Names the two bytes that four-byte alignment would add after usPort anyway: 280 + 2 + 2 =
       284. */
    uint16_t usPad;
} DnsSrvRecord;

/* Text form of an SRV record, as the plain synchronous call delivers it. */
typedef struct DnsSrvTextRecord {
    char szTarget[256];
    uint16_t usPriority;
    uint16_t usWeight;
    /* The family of szAddr. It pushes the text to offset 256 + 2 + 2 + 4 = 264, so the two SRV
       record types agree only up to usWeight and cannot be cast to each other. */
    uint32_t ulType;
    /* Eight groups of four hex digits with seven colons make 39 characters, plus the terminator. */
    char szAddr[40];
    uint16_t usPort;
    uint16_t usPad;
} DnsSrvTextRecord;

/* Growable list of owned element pointers. */
typedef struct DnsList {
    void **ppvElems;
    uint32_t ulCapacity;
    uint32_t ulSize;
} DnsList;

/* One SRV request; its first 256 bytes are the SRV name. */
typedef struct DnsSrvAsyn DnsSrvAsyn;
/* The result comes last here, while DnsResolveCallback has it first, so one handler cannot serve
   both. */
typedef void (*DnsSrvResolveCallback)(DnsSrvAsyn *request, DnsSrvRecord *records, uint32_t count,
                                      void *userData, uint32_t result);
struct DnsSrvAsyn {
    /* Being the first member, the name shares its address with the struct, and a request pointer
       can be read as the name. A field put before it would break such a read. */
    char szSrvName[256];
    DnsSrvResolveCallback pfnCallback;
    uint32_t ulRRCount;
    uint32_t ulTimeOutSec;
    void *pvUserData;
    uint32_t ulRetryCount;
};

/* Memory cache entry: one address (A/AAAA caches) or one SRV answer (SRV cache). */
typedef struct DnsCacheItem {
    /* The entries and the sentinel form a ring, so the links of a listed entry are not null. They
       are null only between allocation and linking. */
    struct DnsCacheItem *pstNext;
    struct DnsCacheItem *pstPrev;
    /* Copy owned by the entry. The sentinel has none, so a walk must stop at the sentinel before
       it compares names. */
    char *pszName;
    /* Seconds from DnsNowSeconds at the time of storing. Reading an entry does not renew it. */
    uint32_t ulInsertTime;
    /* Nothing in the entry tells which member is in use; that follows from the cache it belongs
       to. */
    union {
        uint8_t aucAddr[16];
        uint32_t ulSrvCount;
    } uData;
    /* Owned array of uData.ulSrvCount records, null in A and AAAA entries. */
    DnsSrvRecord *pstSrvRecords;
    /* Lifetime of an A or AAAA entry. SRV entries leave it 0 and are judged by pulSrvTtls instead. */
    uint32_t ulTtl;
    /* Runs parallel to pstSrvRecords: element i is the TTL of record i, and both arrays have the
       same length. */
    uint32_t *pulSrvTtls;
} DnsCacheItem;

/* Memory cache of one family (0 A, 1 AAAA, 2 SRV): newest entry first after the sentinel. */
typedef struct DnsCacheHead {
    uint32_t ulType;
    /* Counts entries, which differ by family: five A addresses of one name fill five places, while
       an SRV answer with five records fills one. */
    uint32_t ulMaxNumber;
    /* Used for entries stored with DNS_TTL_MAX_TIME. It does not cap other TTLs: with a maximum of
       86400, an entry stored with 200000 stays valid for 200000 seconds. */
    uint32_t ulMaxTime;
    /* Entries in the list, without the sentinel. It has to change together with the links, because
       the stores compare it with ulMaxNumber to decide on eviction. */
    uint32_t ulCount;
    /* Allocated apart from the head, so that DNS_DestoryCache can still release it once the head
       is freed. */
    OsSem *pstLock;
    /* The sentinel, not an entry: the newest entry is pstList->pstNext, the oldest
       pstList->pstPrev. */
    DnsCacheItem *pstList;
} DnsCacheHead;

VYRA_DNS_API extern uint32_t g_ulDnsLogLevel;
VYRA_DNS_API extern DnsLogFunc g_fnDnsLogFunc;
VYRA_DNS_API extern DnsLogFunc g_dnsLogFunc;
VYRA_DNS_API extern uint16_t g_usQueryId;
/* These three stay null until the first store of their family creates the cache, and are null
   again after VYRA_NETB_DnsCleanBuffer. Lookups report an error on null and do not create one. */
VYRA_DNS_API extern DnsCacheHead *pstDNSCache;
VYRA_DNS_API extern DnsCacheHead *pstDNSAAAACache;
VYRA_DNS_API extern DnsCacheHead *pstDNSSRVCache;

/* The library lock: held for server location and (later) cache and configuration work, never
 * while a query is in flight or a callback runs. Not recursive. */
VYRA_DNS_API extern pthread_mutex_t g_stDnsThreadMutex;

/* The callers bracket their work with these four in the order open, wait, post, close, passing a
   null handle. */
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

/* A/AAAA lookups. */
VYRA_DNS_API uint32_t VYRA_NETB_DnsGetIpByAsynResolveEx(const char *pszHostName, uint32_t ulSearchType,
                                                        int32_t ulTimeOutSec, DnsResolveCallback callback,
                                                        void *userData, uint32_t retryCount);
VYRA_DNS_API uint32_t VYRA_NETB_DnsGetIpBySynResolveEx(const char *pszHostName, uint32_t ulSearchType,
                                                       DnsIpAddr *records, uint32_t *count,
                                                       int32_t ulTimeOutSec, uint32_t retryCount);
VYRA_DNS_API void *DNS_AsynResolveThread(void *arg);
VYRA_DNS_API void DnsSynResolveCallback(uint32_t result, const char *hostName, const DnsIpAddr *records,
                                        uint32_t count, void *userData);
VYRA_DNS_API void VYRA_NETB_DnsCleanBuffer(void);
/* The family is chosen by records[0].ulType, which must be set before the call. The count is
   output only, so records needs room for DNS_MAX_ADDRESSES elements whatever it held before. */
VYRA_DNS_API uint32_t DNS_GetIpFromCache(const char *name, DnsIpAddr *records, uint32_t *count);
/* Stores one address per call and does not look for an equal one, so storing the same address
   twice takes two places and returns it twice. */
VYRA_DNS_API uint32_t DNS_SetIpToCache(const char *name, DnsIpAddr record, uint32_t ttl);

/* Memory caches. */
VYRA_DNS_API DnsCacheHead *DNS_CreateCache(uint32_t type, uint32_t maxNumber, uint32_t maxTime);
/* Takes the address of the pointer so that it can set it to null. */
VYRA_DNS_API void DNS_DestoryCache(DnsCacheHead **cache);
/* Returns the place where the cache pointer is kept, so a caller can create the cache there; it
   knows all three families. dnsGetCacheByType returns the cache itself, for types 0 and 1 only. */
VYRA_DNS_API DnsCacheHead **DNS_GetCacheByType(uint32_t type);
VYRA_DNS_API DnsCacheHead *dnsGetCacheByType(uint32_t type);
VYRA_DNS_API uint32_t DNS_SetIpToMemCache(const char *name, DnsIpAddr record, uint32_t ttl);
VYRA_DNS_API uint32_t DNS_GetIpFromMemCache(const char *name, DnsIpAddr *records, uint32_t *count);
VYRA_DNS_API uint32_t DNS_SetSrvToMemCache(const char *name, const DnsSrvRecord *records, uint32_t number,
                                           const uint32_t *ttls);
/* Here the count goes both ways: on entry the room in records, on success the number copied. */
VYRA_DNS_API uint32_t DNS_GetSrvFromMemCache(const char *name, DnsSrvRecord *records, uint32_t *count);
/* Takes no lock and leaves ulCount alone: the caller holds the cache's lock and adds to the count
   once the entry is complete. */
VYRA_DNS_API DnsCacheItem *dnsAddItemToCache(DnsCacheHead *cache, const char *name);
VYRA_DNS_API uint32_t dnsAddIPToCache(DnsCacheHead *cache, const char *name, const DnsIpAddr *record,
                                      uint32_t ttl);
VYRA_DNS_API uint32_t dnsAddSRVToCache(DnsCacheHead *cache, const char *name, const DnsSrvRecord *records,
                                       uint32_t number, const uint32_t *ttls);
VYRA_DNS_API void dnsDelOldestRecord(DnsCacheHead *cache);
/* Leaves ulCount unchanged, so it suits an entry that has not been counted yet. */
VYRA_DNS_API void dnsDestoryCacheItem(DnsCacheItem *item);
VYRA_DNS_API void dnsDestoryCacheItemList(DnsCacheItem *sentinel);
VYRA_DNS_API uint32_t dnsSetCacheRecordToHost(const DnsCacheItem *item, DnsIpAddr *record);

/* File caches of addresses. */
VYRA_DNS_API uint32_t DNS_SetIpToFileCache(const char *name, DnsIpAddr record, uint32_t ttl);
VYRA_DNS_API uint32_t DNS_GetIpFromFileCache(const char *name, DnsIpAddr *records, uint32_t *count);
VYRA_DNS_API uint32_t DNS_CopyOneFileToAnother(const char *source, const char *destination);

/* Configuration files. */
VYRA_DNS_API uint32_t VYRA_NETB_DnsSetConfig(uint32_t ulMask, const DnsIpAddr *pstFirstServer,
                                             const DnsIpAddr *pstSecondServer, uint32_t maxNumber,
                                             uint32_t maxTime);
/* The mask bits are those of the setter: 0x2 first server, 0x4 second, 0x8 entry limit, 0x10 time
   limit. An output whose bit is clear is left untouched and may be null. */
VYRA_DNS_API uint32_t VYRA_NETB_DnsGetConfig(uint32_t ulMask, DnsIpAddr *pstFirstServer,
                                             DnsIpAddr *pstSecondServer, uint32_t *pulRecordNum,
                                             uint32_t *pulTime);
VYRA_DNS_API uint32_t VYRA_NETB_SetServer(const DnsIpAddr *servers, uint32_t number);
VYRA_DNS_API uint32_t VYRA_NETB_GetServer(DnsIpAddr *servers, uint32_t number, uint32_t *pulServerCount);
/* The index counts "nameserver" lines from 1 to 3. An all-zero address removes the line, and later
   servers move up by one. */
VYRA_DNS_API uint32_t DNS_SetServer(uint32_t index, const DnsIpAddr *server);
/* A server that is not in the file is no error: the record comes back all zero with result 0. */
VYRA_DNS_API uint32_t DNS_GetServer(uint32_t index, DnsIpAddr *server);
VYRA_DNS_API uint32_t DNS_SetCache(const char *path, uint32_t maxNumber, uint32_t maxTime);
/* Either pointer may be null, but not both. The values come from the A cache file alone. */
VYRA_DNS_API uint32_t DNS_GetCache(uint32_t *maxNumber, uint32_t *maxTime);

/* SRV lookups. */
VYRA_DNS_API uint32_t VYRA_NETB_DnsGetSrvByAsynResolveEx(const char *service, const char *protocol,
                                                         const char *domain, int32_t timeOutSec,
                                                         int32_t capacity, DnsSrvResolveCallback callback,
                                                         void *userData, uint32_t retryCount);
VYRA_DNS_API uint32_t VYRA_NETB_DnsGetSrvBySynResolveEx(const char *service, const char *protocol,
                                                        const char *domain, DnsSrvRecord *records,
                                                        uint32_t *pulRRCount, int32_t timeOutSec,
                                                        uint32_t retryCount);
VYRA_DNS_API uint32_t vyra_dns_get_srv_resolve_syn(const char *service, const char *protocol,
                                                   const char *domain, DnsSrvTextRecord *records,
                                                   int32_t *count);
VYRA_DNS_API void *DNS_SrvAsynThread(void *request);
VYRA_DNS_API uint32_t DNS_SrvQuery(const char *name, uint32_t timeOutSec, uint32_t *count, DnsList *list,
                                   uint32_t *ttls);
VYRA_DNS_API uint32_t DNS_SrvRead(const int *sock, uint16_t identifier, uint8_t *buffer, uint32_t length,
                                  uint32_t *count, DnsList *list, uint32_t *ttls);
VYRA_DNS_API uint32_t DNS_SrvBuildName(const char *service, const char *protocol, const char *domain,
                                       char *buffer, uint32_t size);
VYRA_DNS_API uint32_t DNS_SrvBuildMsg(char *name, uint8_t *buffer, uint32_t size, uint16_t identifier,
                                      uint32_t *length);
VYRA_DNS_API uint16_t DNS_SrvBuildOptions(uint16_t qr, uint16_t opcode, uint16_t aa, uint16_t tc, uint16_t rd,
                                          uint16_t ra, uint16_t z, uint16_t rcode);
VYRA_DNS_API uint32_t DNS_SrvMsgSend(const uint8_t *msg, uint32_t length, const DnsIpAddr *server, int *sock);
VYRA_DNS_API uint32_t DNS_SrvMsgRecv(const int *sock, uint8_t *buffer, uint32_t length, uint32_t *received);
VYRA_DNS_API void DNS_SrvTargetIsIp(DnsSrvRecord *records, uint32_t count);
VYRA_DNS_API void DNS_SrvNoIpGetIp(DnsSrvRecord *records, uint32_t *count, uint32_t capacity);
VYRA_DNS_API void DNS_SrvNoIpv4GetIp(DnsSrvRecord *records, uint32_t *count, uint32_t capacity);
VYRA_DNS_API void DNS_SrvNoIpRemoveTarget(DnsSrvRecord *records, uint32_t *count, uint32_t capacity);
VYRA_DNS_API uint32_t DNS_SetSrvToCache(const char *name, const DnsSrvRecord *records, uint32_t number,
                                        const uint32_t *ttls);
VYRA_DNS_API uint32_t DNS_GetSrvFromCache(const char *name, DnsSrvRecord *records, uint32_t *count);
VYRA_DNS_API uint32_t DNS_ListInit(DnsList *list);
VYRA_DNS_API void DNS_ListUninit(DnsList *list);
VYRA_DNS_API uint32_t DNS_ListGetSize(const DnsList *list);
VYRA_DNS_API uint32_t DNS_ListPush(DnsList *list, void *element);
VYRA_DNS_API uint32_t DNS_ListPop(DnsList *list, void **element);
VYRA_DNS_API uint32_t DNS_ListGetElem(const DnsList *list, uint32_t index, void **element);
VYRA_DNS_API void *DNS_ListGetTop(const DnsList *list);
VYRA_DNS_API uint32_t DNS_ListInsertAt(DnsList *list, uint32_t index, void *element);
VYRA_DNS_API uint32_t DNS_ListRemoveAt(DnsList *list, uint32_t index);

/* SRV file cache. */
VYRA_DNS_API uint32_t DNS_SetSrvToFileCache(const char *name, const DnsSrvRecord *records, uint32_t count,
                                            const uint32_t *ttls);
VYRA_DNS_API uint32_t DNS_GetSrvFromFileCache(const char *name, DnsSrvRecord *records, uint32_t *count);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
/* 4 + 16. The records cross a C interface, so a changed size would break callers built against the
   old layout. A plain C build skips these checks. */
static_assert(sizeof(DnsIpAddr) == 20, "DnsIpAddr is 20 bytes");
static_assert(sizeof(DnsSrvRecord) == 284, "DnsSrvRecord is 284 bytes");
/* 256 + 2 + 2 + 4 + 40 + 2 + 2 = 308. */
static_assert(sizeof(DnsSrvTextRecord) == 308, "DnsSrvTextRecord is 308 bytes");
static_assert(offsetof(DnsSrvRecord, stAddr) == 260 && offsetof(DnsSrvRecord, usPort) == 280, "DnsSrvRecord layout");
static_assert(offsetof(DnsSrvTextRecord, szAddr) == 264 && offsetof(DnsSrvTextRecord, usPort) == 304,
              "DnsSrvTextRecord layout");
#endif

#endif
