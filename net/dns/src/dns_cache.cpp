// Memory caches of the DNS library: one list per family (A, AAAA, SRV), newest entry first,
// each entry valid for its TTL (or the cache's maximum time) after it was stored.
#include "dns_internal.h"
#include "vyra_common.h"

#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

extern "C" {
DnsCacheHead *pstDNSCache = nullptr;
DnsCacheHead *pstDNSAAAACache = nullptr;
DnsCacheHead *pstDNSSRVCache = nullptr;
}

namespace {

// Replacement clock; null means system time. It is atomic so that one thread can set it while
// others read the time.
std::atomic<uint32_t (*)()> g_clockSeam{nullptr};

// Holds a cache's semaphore for a scope, so that every return path releases it. The semaphore is
// not recursive: a function that holds it must not call another that takes it, or it waits for
// itself. That is why the stores evict and add in two separate calls.
class CacheLock {
public:
    // Reads the cache, so callers check it for null first.
    explicit CacheLock(DnsCacheHead *cache) : sem_(cache->pstLock)
    {
        if (OsSemWait(sem_) != 0) {
            DNS_LOG(2, "wait semaphore failed!\r\n");
        }
    }
    ~CacheLock()
    {
        if (OsSemPost(sem_) != 0) {
            DNS_LOG(2, "post semaphore failed!\r\n");
        }
    }
    // A copy would post twice for a single wait and let two threads in.
    CacheLock(const CacheLock &) = delete;
    CacheLock &operator=(const CacheLock &) = delete;

private:
    OsSem *sem_;
};

// Valid while now - inserted <= ttl, the all-ones TTL standing for the cache's maximum time.
bool StillValid(uint32_t inserted, uint32_t ttl, uint32_t maxTime, uint32_t now)
{
    uint32_t limit = ttl == DNS_TTL_MAX_TIME ? maxTime : ttl;
    // Unsigned subtraction stays right when the counter wraps: stored at 0xFFFFFFF0 and read at
    // 0x10 gives an age of 32. The limit is included, so an entry stored at 1000 with TTL 60 is
    // valid through 1060. If the clock steps back, the age becomes a huge number and the entry
    // normally counts as expired.
    return now - inserted <= limit;
}

void Unlink(DnsCacheItem *item)
{
    item->pstPrev->pstNext = item->pstNext;
    item->pstNext->pstPrev = item->pstPrev;
    // Linking the entry to itself makes a second Unlink change nothing instead of disturbing its
    // old neighbours.
    item->pstNext = item->pstPrev = item;
}

// The entry must be out of the ring already. Fields that were not set are null from calloc, which
// free ignores, so this also serves address entries and half-built SRV entries.
void FreeItem(DnsCacheItem *item)
{
    free(item->pszName);
    free(item->pstSrvRecords);
    free(item->pulSrvTtls);
    free(item);
}

// Drops one entry of a cache whose lock is held.
void DropLocked(DnsCacheHead *cache, DnsCacheItem *item)
{
    Unlink(item);
    FreeItem(item);
    // Without the test a count of 0 would wrap to 0xFFFFFFFF and the cache would look full from
    // then on.
    if (cache->ulCount != 0) {
        --cache->ulCount;
    }
}

} // namespace

uint32_t DnsNowSeconds()
{
    // Loaded once, so the pointer that is tested is also the one that is called, even if
    // DnsSetClockSeam changes it in between.
    uint32_t (*clock)() = g_clockSeam.load();
    return clock != nullptr ? clock() : KSOP_GetSysTimeSec();
}

// Passing null goes back to the system clock.
void DnsSetClockSeam(uint32_t (*clock)()) { g_clockSeam.store(clock); }

extern "C" {

DnsCacheHead *DNS_CreateCache(uint32_t type, uint32_t maxNumber, uint32_t maxTime)
{
    if (type > 2) {
        return nullptr;
    }
    auto *head = static_cast<DnsCacheHead *>(calloc(1, sizeof(DnsCacheHead)));
    auto *lock = static_cast<OsSem *>(calloc(1, sizeof(OsSem)));
    auto *sentinel = static_cast<DnsCacheItem *>(calloc(1, sizeof(DnsCacheItem)));
    // The semaphore is initialised last, and only if the three allocations worked, so the failure
    // branch has memory to free but no live semaphore to destroy.
    if (head == nullptr || lock == nullptr || sentinel == nullptr || OsSemInit(lock, 0, 1) != 0) {
        free(head);
        free(lock);
        free(sentinel);
        return nullptr;
    }
    // An empty ring is a sentinel linked to itself. Inserting and unlinking then need no null
    // checks or special case for the first entry.
    sentinel->pstNext = sentinel->pstPrev = sentinel;
    head->ulType = type;
    // As 0 becomes the default, the limit is at least 1.
    head->ulMaxNumber = maxNumber == 0 ? DNS_CACHE_DEFAULT_NUMBER : maxNumber;
    head->ulMaxTime = maxTime == 0 ? DNS_CACHE_DEFAULT_TIME : maxTime;
    head->ulCount = 0;
    head->pstLock = lock;
    head->pstList = sentinel;
    return head;
}

void dnsDestoryCacheItem(DnsCacheItem *item)
{
    if (item == nullptr) {
        return;
    }
    // Null links mean the entry was not linked yet; Unlink would follow them.
    if (item->pstNext != nullptr && item->pstPrev != nullptr) {
        Unlink(item);
    }
    FreeItem(item);
}

void dnsDestoryCacheItemList(DnsCacheItem *sentinel)
{
    if (sentinel == nullptr) {
        return;
    }
    DnsCacheItem *item = sentinel->pstNext;
    while (item != nullptr && item != sentinel) {
        // Taken before the entry is freed. The entries are not unlinked one by one, since the
        // whole ring goes, sentinel included.
        DnsCacheItem *next = item->pstNext;
        FreeItem(item);
        item = next;
    }
    free(sentinel);
}

void DNS_DestoryCache(DnsCacheHead **cache)
{
    if (cache == nullptr || *cache == nullptr) {
        return;
    }
    DnsCacheHead *head = *cache;
    // Kept in a local because the head that points to it is freed before the semaphore is posted
    // and destroyed.
    OsSem *lock = head->pstLock;
    // Lets a thread that is working on the list finish before the entries are freed.
    if (OsSemWait(lock) != 0) {
        DNS_LOG(2, "wait semaphore failed!\r\n");
    }
    dnsDestoryCacheItemList(head->pstList);
    free(head);
    *cache = nullptr;
    if (OsSemPost(lock) != 0) {
        DNS_LOG(2, "post semaphore failed!\r\n");
    }
    OsSemDestroy(lock);
    free(lock);
}

DnsCacheHead **DNS_GetCacheByType(uint32_t type)
{
    switch (type) {
    case 0:
        return &pstDNSCache;
    case 1:
        return &pstDNSAAAACache;
    case 2:
        return &pstDNSSRVCache;
    default:
        return nullptr;
    }
}

DnsCacheHead *dnsGetCacheByType(uint32_t type)
{
    // An SRV type gives null here, so an address lookup cannot walk SRV entries, whose union holds
    // a count instead of an address.
    return type == 0 ? pstDNSCache : type == 1 ? pstDNSAAAACache : nullptr;
}

DnsCacheItem *dnsAddItemToCache(DnsCacheHead *cache, const char *name)
{
    if (cache == nullptr || name == nullptr) {
        return nullptr;
    }
    auto *item = static_cast<DnsCacheItem *>(calloc(1, sizeof(DnsCacheItem)));
    if (item == nullptr) {
        return nullptr;
    }
    item->pszName = KSOP_StrDupEx(name);
    if (item->pszName == nullptr) {
        free(item);
        return nullptr;
    }
    item->ulInsertTime = DnsNowSeconds();
    DnsCacheItem *sentinel = cache->pstList;
    // The new entry goes between the sentinel and the former first one. The old first entry must
    // get its back link before sentinel->pstNext is overwritten, since that pointer is the way to
    // reach it.
    item->pstNext = sentinel->pstNext;
    item->pstPrev = sentinel;
    sentinel->pstNext->pstPrev = item;
    sentinel->pstNext = item;
    return item;
}

uint32_t dnsAddIPToCache(DnsCacheHead *cache, const char *name, const DnsIpAddr *record, uint32_t ttl)
{
    if (cache == nullptr || name == nullptr || record == nullptr) {
        return DNS_ERR_PARAM;
    }
    CacheLock lock(cache);
    DnsCacheItem *item = dnsAddItemToCache(cache, name);
    if (item == nullptr) {
        return DNS_ERR_NO_MEMORY;
    }
    // The entry is already in the ring at this point, so an unknown type has to take it out again.
    // The count is raised on success only and needs no correction.
    if (record->ulType == 1) {
        memcpy(item->uData.aucAddr, record->uHost.aucIPv6, 16);
    } else if (record->ulType == 0) {
        // The bytes are copied as they are, in network order; the other twelve are zero from
        // calloc.
        memcpy(item->uData.aucAddr, &record->uHost.ulIPv4, 4);
    } else {
        dnsDestoryCacheItem(item);
        return DNS_ERR_ADDR_TYPE;
    }
    item->ulTtl = ttl;
    ++cache->ulCount;
    return 0;
}

uint32_t dnsAddSRVToCache(DnsCacheHead *cache, const char *name, const DnsSrvRecord *records, uint32_t number,
                          const uint32_t *ttls)
{
    if (cache == nullptr || name == nullptr || records == nullptr || ttls == nullptr || number == 0) {
        return DNS_ERR_PARAM;
    }
    CacheLock lock(cache);
    DnsCacheItem *item = dnsAddItemToCache(cache, name);
    if (item == nullptr) {
        return DNS_ERR_NO_MEMORY;
    }
    item->pstSrvRecords = static_cast<DnsSrvRecord *>(malloc(sizeof(DnsSrvRecord) * number));
    item->pulSrvTtls = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * number));
    // One of the two may have been allocated; destroying the entry frees whichever exists and
    // unlinks it.
    if (item->pstSrvRecords == nullptr || item->pulSrvTtls == nullptr) {
        dnsDestoryCacheItem(item);
        return DNS_ERR_LIST_MEMORY;
    }
    memcpy(item->pstSrvRecords, records, sizeof(DnsSrvRecord) * number);
    memcpy(item->pulSrvTtls, ttls, sizeof(uint32_t) * number);
    item->uData.ulSrvCount = number;
    ++cache->ulCount;
    return 0;
}

// Evicts the entry stored longest ago. When every entry was stored in the current second the
// last one in the list (the oldest by order) goes, so a burst of stores cannot grow the cache
// past its maximum.
void dnsDelOldestRecord(DnsCacheHead *cache)
{
    if (cache == nullptr) {
        return;
    }
    CacheLock lock(cache);
    uint32_t now = DnsNowSeconds();
    DnsCacheItem *sentinel = cache->pstList;
    DnsCacheItem *oldest = nullptr;
    for (DnsCacheItem *item = sentinel->pstNext; item != sentinel; item = item->pstNext) {
        // Entries are met newest first, so "<=" lets a later one win a tie: with times 10, 8, 8 in
        // list order the last is chosen.
        if (item->ulInsertTime < now && (oldest == nullptr || item->ulInsertTime <= oldest->ulInsertTime)) {
            oldest = item;
        }
    }
    // Reached when no entry is older than the current second. The sentinel's back link is the end
    // of the list, or the sentinel itself when the cache is empty.
    if (oldest == nullptr && sentinel->pstPrev != sentinel) {
        oldest = sentinel->pstPrev;
    }
    if (oldest != nullptr) {
        DropLocked(cache, oldest);
    }
}

uint32_t dnsSetCacheRecordToHost(const DnsCacheItem *item, DnsIpAddr *record)
{
    if (item == nullptr || record == nullptr) {
        return DNS_ERR_PARAM;
    }
    // The type is an input, set by the caller, because the entry does not record its family.
    if (record->ulType == 1) {
        memcpy(record->uHost.aucIPv6, item->uData.aucAddr, 16);
    } else if (record->ulType == 0) {
        // Clears the whole union so that the bytes behind the IPv4 address hold nothing left from
        // earlier use.
        memset(&record->uHost, 0, sizeof record->uHost);
        memcpy(&record->uHost.ulIPv4, item->uData.aucAddr, 4);
    } else {
        return DNS_ERR_ADDR_TYPE;
    }
    return 0;
}

uint32_t DNS_SetIpToMemCache(const char *name, DnsIpAddr record, uint32_t ttl)
{
    // The limit to 0 and 1 matters because DNS_GetCacheByType also accepts 2 and would hand out
    // the SRV cache for an address.
    DnsCacheHead **slot = record.ulType <= 1 ? DNS_GetCacheByType(record.ulType) : nullptr;
    if (slot == nullptr) {
        return DNS_ERR_ADDR_TYPE;
    }
    if (*slot == nullptr) {
        *slot = DNS_CreateCache(record.ulType, 0, 0);
        if (*slot == nullptr) {
            return DNS_ERR_ADDR_TYPE;
        }
    }
    // Makes room for one entry: at 32 of 32 one is dropped and one added, leaving 32. The eviction
    // takes and releases the lock by itself before the store takes it.
    if ((*slot)->ulCount >= (*slot)->ulMaxNumber) {
        dnsDelOldestRecord(*slot);
    }
    return dnsAddIPToCache(*slot, name, &record, ttl);
}

uint32_t DNS_GetIpFromMemCache(const char *name, DnsIpAddr *records, uint32_t *count)
{
    DNS_LOG(5, "Entern DNS_GetIpFromMemCache");
    if (name == nullptr || records == nullptr || count == nullptr) {
        DNS_LOG(3, "DNS_GetIpFromMemCache param is null");
        return DNS_ERR_PARAM;
    }
    // The asked family is passed in the first output record, so it is read before the loop writes
    // there.
    uint32_t type = records[0].ulType;
    DnsCacheHead *cache = dnsGetCacheByType(type);
    if (cache == nullptr) {
        DNS_LOG(3, "dnsGetCacheByType failed");
        return DNS_ERR_ADDR_TYPE;
    }
    CacheLock lock(cache);
    uint32_t now = DnsNowSeconds();
    uint32_t found = 0;
    DnsCacheItem *sentinel = cache->pstList;
    for (DnsCacheItem *item = sentinel->pstNext; item != sentinel && found < DNS_MAX_ADDRESSES;) {
        // Saved first because DropLocked frees the entry. Expiry is checked for matching names
        // alone; other expired entries stay until they are asked for or evicted.
        DnsCacheItem *next = item->pstNext;
        // DNS names do not depend on case; the stored spelling is kept.
        if (strcasecmp(item->pszName, name) == 0) {
            if (!StillValid(item->ulInsertTime, item->ulTtl, cache->ulMaxTime, now)) {
                DropLocked(cache, item);
            } else {
                records[found].ulType = type;
                (void)dnsSetCacheRecordToHost(item, &records[found]);
                ++found;
            }
        }
        item = next;
    }
    // On a miss the caller's count keeps its old value.
    if (found == 0) {
        return DNS_ERR_NOT_CACHED;
    }
    *count = found;
    return 0;
}

uint32_t DNS_SetSrvToMemCache(const char *name, const DnsSrvRecord *records, uint32_t number, const uint32_t *ttls)
{
    if (pstDNSSRVCache == nullptr) {
        pstDNSSRVCache = DNS_CreateCache(2, 0, 0);
        if (pstDNSSRVCache == nullptr) {
            return DNS_ERR_NO_MEMORY;
        }
    }
    if (pstDNSSRVCache->ulCount >= pstDNSSRVCache->ulMaxNumber) {
        dnsDelOldestRecord(pstDNSSRVCache);
    }
    return dnsAddSRVToCache(pstDNSSRVCache, name, records, number, ttls);
}

uint32_t DNS_GetSrvFromMemCache(const char *name, DnsSrvRecord *records, uint32_t *count)
{
    DNS_LOG(5, "Entern DNS_GetSrvFromMemCache ");
    if (name == nullptr || records == nullptr || count == nullptr) {
        DNS_LOG(3, "DNS_GetSrvFromMemCache param is invalid");
        return DNS_ERR_PARAM;
    }
    DnsCacheHead *cache = pstDNSSRVCache;
    if (cache == nullptr) {
        DNS_LOG(3, "DNS_GetSrvFromMemCache pstCacheHead is null");
        return DNS_ERR_NO_MEMORY;
    }
    CacheLock lock(cache);
    uint32_t now = DnsNowSeconds();
    DnsCacheItem *sentinel = cache->pstList;
    for (DnsCacheItem *item = sentinel->pstNext; item != sentinel;) {
        DnsCacheItem *next = item->pstNext;
        if (strcasecmp(item->pszName, name) == 0) {
            bool valid = true;
            // An answer is valid as a whole or not at all: with TTLs of 300 and 60 seconds it is
            // dropped once it is older than 60, so a lookup does not return part of it.
            for (uint32_t i = 0; i < item->uData.ulSrvCount && valid; ++i) {
                valid = StillValid(item->ulInsertTime, item->pulSrvTtls[i], cache->ulMaxTime, now);
            }
            if (!valid) {
                DropLocked(cache, item);
            } else {
                // Copies no more than the caller has room for: five stored records and a count of
                // 3 give the first three. The newest valid answer for the name wins, because the
                // walk starts there and returns.
                uint32_t n = item->uData.ulSrvCount < *count ? item->uData.ulSrvCount : *count;
                memcpy(records, item->pstSrvRecords, sizeof(DnsSrvRecord) * n);
                *count = n;
                return 0;
            }
        }
        item = next;
    }
    return DNS_ERR_SRV_NO_RECORD;
}

uint32_t DNS_GetIpFromCache(const char *name, DnsIpAddr *records, uint32_t *count)
{
    // This layer uses the memory cache only; the file caches are not consulted.
    return DNS_GetIpFromMemCache(name, records, count);
}

uint32_t DNS_SetIpToCache(const char *name, DnsIpAddr record, uint32_t ttl)
{
    return DNS_SetIpToMemCache(name, record, ttl);
}

uint32_t DNS_SetSrvToCache(const char *name, const DnsSrvRecord *records, uint32_t number, const uint32_t *ttls)
{
    return DNS_SetSrvToMemCache(name, records, number, ttls);
}

uint32_t DNS_GetSrvFromCache(const char *name, DnsSrvRecord *records, uint32_t *count)
{
    return DNS_GetSrvFromMemCache(name, records, count);
}

void VYRA_NETB_DnsCleanBuffer(void)
{
    DNS_LOG(5, "Entren VYRA_NETB_DnsCleanBuffer");
    // The library lock is taken first and each cache's own lock inside DNS_DestoryCache, so code
    // that needs both must keep that order. Caches that were not created are skipped, and the next
    // store makes a new one with the default limits.
    DNS_SemOpen(nullptr);
    DNS_SemWait(nullptr);
    DNS_DestoryCache(&pstDNSCache);
    DNS_DestoryCache(&pstDNSAAAACache);
    DNS_DestoryCache(&pstDNSSRVCache);
    DNS_SemPost(nullptr);
    DNS_SemClose(nullptr);
    DNS_LOG(5, "Out VYRA_NETB_DnsCleanBuffer");
}

} // extern "C"
