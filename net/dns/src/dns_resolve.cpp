// A/AAAA lookups: answered from the memory caches on the caller's thread, or by a detached
// thread per request that asks the name servers, stores the answer and calls back once.
#include "dns_internal.h"

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Upper limit for the retry count a caller may ask for; larger values are lowered to it in
// ResolveWithRetries.
constexpr uint32_t kMaxRetries = 10;

// One lookup on its way from StartResolve to RunRequest. It lives on the heap and owns its copy of
// the host name, so the caller's string may vanish while the request thread is running.
struct DnsAsynResolve {
    DnsHostName stHostName;
    uint32_t ulTimeOutSec;
    DnsResolveCallback pfnCallback;
    // Number of records at the front of astRecords that came from the cache. It is above 0 only
    // when both families were wanted and just one was cached.
    uint32_t ulCachedCount;
    DnsIpAddr astRecords[DNS_MAX_ADDRESSES];
    void *pvUserData;
    uint32_t ulRetryCount;
};

// Where the synchronous call collects the outcome of one lookup. lIpNum starts at -1 and is set to
// 0 or more by the callback.
struct DnsSynResult {
    DnsIpAddr astRecords[DNS_MAX_ADDRESSES];
    int32_t lIpNum;
    uint32_t ulResult;
    OsSem *pstSem;
};

void FreeRequest(DnsAsynResolve *req)
{
    // The name is a separate allocation and must go first, while the struct that points to it
    // still exists.
    free(req->stHostName.pszHostName);
    free(req);
}

// Copies records out with the synonym types 3 and 4 written as 0 and 1.
void CopyOut(const DnsIpAddr *src, DnsIpAddr *dst, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        // The full copy comes first because DNS_TransferIpAddr leaves its target alone for a type
        // it does not know and writes only part of the address for IPv4.
        dst[i] = src[i];
        DNS_TransferIpAddr(&src[i], &dst[i]);
    }
}

// Resolves one family, repeating only while no server answered in time.
uint32_t ResolveWithRetries(DnsHostName *host, DnsIpAddr *records, uint32_t *count, uint32_t capacity,
                            uint32_t timeout, uint32_t *ttls, uint32_t retries)
{
    // These are repeats on top of the first attempt: 3 allows up to 4 calls of DNS_Resolve, and 50
    // is lowered to 10, giving 11.
    uint32_t left = retries > kMaxRetries ? kMaxRetries : retries;
    uint32_t ret;
    // The count is set again in each round, because DNS_Resolve reads it as the capacity and
    // overwrites it with 0 on failure.
    for (;;) {
        *count = capacity;
        ret = DNS_Resolve(host, records, count, timeout, ttls);
        // Other errors are final at once; only a timeout is worth asking again.
        if (ret != DNS_ERR_TIMEOUT || left == 0) {
            break;
        }
        --left;
    }
    if (ret != 0) {
        *count = 0;
    }
    return ret;
}

uint32_t CheckLabels(const char *name)
{
    return strlen(name) >= 256 || dnsCheckHostName(name) != 0 ? DNS_ERR_NAME_TOO_LONG : 0;
}

void RunRequest(DnsAsynResolve *req);

// Where a lookup that the caches cannot answer is carried out.
enum class RunOn { kRequestThread, kCaller };

// The asynchronous lookup; the synchronous call runs the same request on its own thread, since
// it waits for the answer anyway and a thread of its own would only add two hand-offs.
uint32_t StartResolve(const char *pszHostName, uint32_t ulSearchType, int32_t ulTimeOutSec,
                      DnsResolveCallback callback, void *userData, uint32_t retryCount, RunOn where)
{
    DNS_LOG(5, "Entren VYRA_NETB_DnsGetIpByAsynResolve");
    DNS_LOG(5, "ulSearchType: %d", static_cast<int>(ulSearchType));
    DNS_LOG(5, "ulTimeOutSec: %d", static_cast<int>(ulTimeOutSec));
    // A result other than 0 means that the callback was not and will not be called, so callers can
    // clean up themselves. A negative timeout must be refused here, as it is cast to unsigned
    // further down.
    if (ulSearchType > 2 || ulTimeOutSec < 0 || pszHostName == nullptr || callback == nullptr) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return DNS_ERR_PARAM;
    }
    if (CheckLabels(pszHostName) != 0) {
        return DNS_ERR_NAME_TOO_LONG;
    }
    DnsIpAddr carried[DNS_MAX_ADDRESSES] = {};
    uint32_t carriedCount = 0;
    uint32_t family = ulSearchType;
    DNS_SemOpen(nullptr);
    DNS_SemWait(nullptr);
    if (ulSearchType <= 1) {
        DnsIpAddr found[DNS_MAX_ADDRESSES] = {};
        // The first record doubles as input: its type tells the cache which family is wanted. For
        // the same reason v6[0] is set to 1 below, while v4 keeps its zero.
        found[0].ulType = ulSearchType;
        uint32_t n = 0;
        uint32_t ret = DNS_GetIpFromMemCache(pszHostName, found, &n);
        if (ret == 0) {
            DNS_LOG(5, "DNS_GetIpFromCache Success ulFindCount:%d", static_cast<int>(n));
            // The lock is released before the callback runs. It is not recursive, so a callback
            // that starts another lookup would otherwise block on it for good.
            DNS_SemPost(nullptr);
            DNS_SemClose(nullptr);
            // The records are on this function's stack and valid only during the callback, which
            // must copy what it wants to keep.
            callback(0, pszHostName, found, n, userData);
            return 0;
        }
    } else {
        DnsIpAddr v4[DNS_MAX_ADDRESSES] = {};
        DnsIpAddr v6[DNS_MAX_ADDRESSES] = {};
        v6[0].ulType = 1;
        uint32_t n4 = 0, n6 = 0;
        uint32_t r4 = DNS_GetIpFromMemCache(pszHostName, v4, &n4);
        DNS_LOG(5, "DNS_GetIpFromCache lRes: %x Count %d", r4, static_cast<int>(n4));
        uint32_t r6 = DNS_GetIpFromMemCache(pszHostName, v6, &n6);
        DNS_LOG(5, "DNS_GetIpFromCache ulRetIpv6: %x Count %d", r6, static_cast<int>(n6));
        if (r4 == 0 && r6 == 0) {
            DnsIpAddr both[DNS_MAX_ADDRESSES];
            memcpy(both, v4, n4 * sizeof(DnsIpAddr));
            uint32_t n = n4;
            // IPv4 records come first and IPv6 ones fill the room that remains; any beyond
            // DNS_MAX_ADDRESSES are dropped.
            for (uint32_t i = 0; i < n6 && n < DNS_MAX_ADDRESSES; ++i) {
                both[n++] = v6[i];
            }
            DNS_SemPost(nullptr);
            DNS_SemClose(nullptr);
            callback(0, pszHostName, both, n, userData);
            return 0;
        }
        if (r4 == 0) {
            // Only the missing family is asked from the servers. The cached one travels with the
            // request and is joined to the answer in RunRequest.
            family = 1;
            memcpy(carried, v4, n4 * sizeof(DnsIpAddr));
            carriedCount = n4;
        } else if (r6 == 0) {
            family = 0;
            memcpy(carried, v6, n6 * sizeof(DnsIpAddr));
            carriedCount = n6;
        }
    }
    DNS_SemPost(nullptr);
    DNS_SemClose(nullptr);

    auto *req = static_cast<DnsAsynResolve *>(calloc(1, sizeof(DnsAsynResolve)));
    if (req == nullptr) {
        DNS_LOG(2, "alloc memory failed!\r\n");
        return DNS_ERR_NO_MEMORY;
    }
    size_t len = strlen(pszHostName);
    req->stHostName.pszHostName = static_cast<char *>(malloc(len + 1));
    if (req->stHostName.pszHostName == nullptr) {
        DNS_LOG(2, "alloc memory failed!\r\n");
        free(req);
        return DNS_ERR_NO_MEMORY;
    }
    memcpy(req->stHostName.pszHostName, pszHostName, len + 1);
    req->stHostName.ulType = family;
    req->ulTimeOutSec = static_cast<uint32_t>(ulTimeOutSec);
    req->pfnCallback = callback;
    req->pvUserData = userData;
    req->ulRetryCount = retryCount;
    memcpy(req->astRecords, carried, carriedCount * sizeof(DnsIpAddr));
    req->ulCachedCount = carriedCount;

    if (where == RunOn::kCaller) {
        // RunRequest frees the request and has called back by the time it returns, so req must not
        // be used after this.
        RunRequest(req);
        return 0;
    }
    pthread_t thread;
    // Once the thread exists it owns the request and may already have freed it. Only when creation
    // fails is it still ours to free.
    if (pthread_create(&thread, nullptr, DNS_AsynResolveThread, req) != 0) {
        FreeRequest(req);
        DNS_LOG(2, "create thread failed!\r\n");
        return DNS_ERR_THREAD;
    }
    return 0;
}

} // namespace

extern "C" {

uint32_t VYRA_NETB_DnsGetIpByAsynResolveEx(const char *pszHostName, uint32_t ulSearchType, int32_t ulTimeOutSec,
                                           DnsResolveCallback callback, void *userData, uint32_t retryCount)
{
    return StartResolve(pszHostName, ulSearchType, ulTimeOutSec, callback, userData, retryCount,
                        RunOn::kRequestThread);
}

void *DNS_AsynResolveThread(void *arg)
{
    DNS_LOG(5, "Entren DNS_AsynResolveThread");
    if (arg == nullptr) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return nullptr;
    }
    auto *req = static_cast<DnsAsynResolve *>(arg);
    // Nobody joins this thread, so it has to be detached for its resources to be released when it
    // ends.
    if (pthread_detach(pthread_self()) != 0) {
        DNS_LOG(2, "set thread to be detached failed!\r\n");
        // The caller was already told that the lookup started, so even this failure must be
        // reported through the callback.
        req->pfnCallback(DNS_ERR_DETACH, req->stHostName.pszHostName, nullptr, 0, req->pvUserData);
        FreeRequest(req);
        return nullptr;
    }
    RunRequest(req);
    return nullptr;
}

} // extern "C"

namespace {

// Asks the servers for a request, stores the answer in the memory cache and calls back once;
// the request is freed.
void RunRequest(DnsAsynResolve *req)
{
    DNS_LOG(5, "pstAsynResolve->stHostName.ulType: %d", static_cast<int>(req->stHostName.ulType));
    DnsIpAddr found[DNS_MAX_ADDRESSES] = {};
    uint32_t ttls[DNS_MAX_ADDRESSES] = {};
    uint32_t foundCount = 0;
    uint32_t ret;
    if (req->stHostName.ulType <= 1) {
        ret = ResolveWithRetries(&req->stHostName, found, &foundCount, DNS_MAX_ADDRESSES, req->ulTimeOutSec, ttls,
                                 req->ulRetryCount);
        DNS_LOG(5, "DNS_Resolve ulRet: %d ulIpCount: %d", static_cast<int>(ret), static_cast<int>(foundCount));
    } else {
        // DNS_Resolve handles one family at a time, so the type is switched to 0, then to 1, and
        // put back to 2 at the end.
        req->stHostName.ulType = 0;
        uint32_t n4 = 0, n6 = 0;
        uint32_t r4 = ResolveWithRetries(&req->stHostName, found, &n4, DNS_MAX_ADDRESSES, req->ulTimeOutSec, ttls,
                                         req->ulRetryCount);
        DNS_LOG(5, "DNS_Resolve ulIpv4Ret: %d ulIpv4Count: %d", static_cast<int>(r4), static_cast<int>(n4));
        uint32_t r6 = 1;
        // The IPv6 records are written directly behind the IPv4 ones, with the times to live at
        // the same offsets, so both arrays stay gapless. If IPv4 has filled them, IPv6 is not
        // asked and r6 stays a failure.
        if (n4 < DNS_MAX_ADDRESSES) {
            req->stHostName.ulType = 1;
            r6 = ResolveWithRetries(&req->stHostName, found + n4, &n6, DNS_MAX_ADDRESSES - n4, req->ulTimeOutSec,
                                    ttls + n4, req->ulRetryCount);
            DNS_LOG(5, "DNS_Resolve ulIpv6Ret: %d ulIpv6Count: %d", static_cast<int>(r6), static_cast<int>(n6));
        }
        req->stHostName.ulType = 2;
        foundCount = n4 + n6;
        // One family is enough for success. If both fail, the IPv4 error is the one reported.
        ret = (r4 == 0 || r6 == 0) ? 0 : r4;
    }
    const char *name = req->stHostName.pszHostName;
    if (ret != 0) {
        // If the other family came from the cache, the failure is turned into a success with those
        // records; the error is passed on only when there is nothing to deliver.
        req->pfnCallback(req->ulCachedCount == 0 ? ret : 0, name, req->astRecords, req->ulCachedCount,
                         req->pvUserData);
        FreeRequest(req);
        return;
    }
    // All records are stored with the shortest time to live, so the name does not expire
    // piecemeal: 300, 60 and 120 give 60 for each. Reading ttls[0] is valid because success
    // implies at least one record.
    uint32_t smallest = ttls[0];
    for (uint32_t i = 1; i < foundCount; ++i) {
        smallest = ttls[i] < smallest ? ttls[i] : smallest;
    }
    DNS_SemOpen(nullptr);
    // Held over the whole loop, so another lookup cannot see half of the addresses in the cache.
    DNS_SemWait(nullptr);
    for (uint32_t i = 0; i < foundCount; ++i) {
        DnsIpAddr rec{};
        DNS_TransferIpAddr(&found[i], &rec);
        uint32_t stored = DNS_SetIpToMemCache(name, rec, smallest);
        if (stored != 0) {
            // The answer is good even when the cache cannot keep it: it still goes to the caller.
            DNS_LOG(3, "DNS_AsynResolveThread  DNS_SetIpToCache failed");
            break;
        }
    }
    DNS_SemPost(nullptr);
    DNS_SemClose(nullptr);
    // New records go behind the cached ones: with 2 cached and 1 found, the new one lands at index
    // 2 and 3 are delivered.
    uint32_t n = req->ulCachedCount;
    for (uint32_t i = 0; i < foundCount && n < DNS_MAX_ADDRESSES; ++i) {
        CopyOut(&found[i], &req->astRecords[n++], 1);
    }
    req->pfnCallback(0, name, req->astRecords, n, req->pvUserData);
    // Must come after the callback, since both the name and the records handed to it belong to the
    // request.
    FreeRequest(req);
}

} // namespace

extern "C" {

// Copies the result into the waiting call's holder, as the records passed in are gone after the
// callback, and then posts the semaphore.
void DnsSynResolveCallback(uint32_t result, const char *hostName, const DnsIpAddr *records, uint32_t count,
                           void *userData)
{
    (void)hostName;
    auto *holder = static_cast<DnsSynResult *>(userData);
    if (holder == nullptr) {
        return;
    }
    // A success without records keeps its result of 0, so the synchronous call then returns 0 with
    // a count of 0.
    if (result != 0 || count == 0 || records == nullptr) {
        holder->lIpNum = 0;
        holder->ulResult = result;
    } else {
        uint32_t n = count > DNS_MAX_ADDRESSES ? DNS_MAX_ADDRESSES : count;
        CopyOut(records, holder->astRecords, n);
        holder->lIpNum = static_cast<int32_t>(n);
        holder->ulResult = 0;
    }
    // Posted on failure as well; otherwise the second DNS_Lock in the synchronous call would wait
    // forever.
    DNS_UnLock(holder->pstSem);
}

uint32_t VYRA_NETB_DnsGetIpBySynResolveEx(const char *pszHostName, uint32_t ulSearchType, DnsIpAddr *records,
                                          uint32_t *count, int32_t ulTimeOutSec, uint32_t retryCount)
{
    DNS_LOG(5, "Entern VYRA_NETB_DnsGetIpBySynResolve");
    DNS_LOG(5, "pszHostName: %s", pszHostName != nullptr ? pszHostName : "");
    DNS_LOG(5, "ulSearchType: %d", static_cast<int>(ulSearchType));
    // On entry count is the room in records, so 0 is refused.
    if (pszHostName == nullptr || records == nullptr || count == nullptr || ulSearchType > 2 || *count == 0) {
        DNS_LOG(2, "inputting parameter error!\r\n");
        return DNS_ERR_PARAM;
    }
    OsSem sem;
    if (DNS_InitLock(&sem) != 0) {
        return DNS_ERR_SEMAPHORE;
    }
    DnsSynResult first{};
    DnsSynResult second{};
    first.lIpNum = second.lIpNum = -1;
    first.pstSem = second.pstSem = &sem;

    // Runs one lookup and leaves the semaphore as it found it. It starts at 1; the first lock
    // takes it to 0, the callback posts it to 1, the second lock proves that the callback ran, and
    // the unlock restores 1 for the next run.
    auto run = [&](uint32_t type, DnsSynResult *holder, const char *failText) -> uint32_t {
        DNS_Lock(&sem);
        uint32_t r = StartResolve(pszHostName, type, ulTimeOutSec, DnsSynResolveCallback, holder, retryCount,
                                  RunOn::kCaller);
        if (r != 0) {
            DNS_LOG(3, failText, r);
            // The callback did not run in this case, so the count taken above is given back here.
            DNS_UnLock(&sem);
            return r;
        }
        DNS_Lock(&sem);
        DNS_UnLock(&sem);
        return 0;
    };

    uint32_t ret;
    DnsIpAddr all[DNS_MAX_ADDRESSES];
    uint32_t n = 0;
    if (ulSearchType <= 1) {
        ret = run(ulSearchType, &first, "VYRA_NETB_DnsGetIpByAsynResolve  lRet: %x");
        if (ret != 0) {
            DNS_DestoryLock(&sem);
            return ret;
        }
        DNS_LOG(5, "VYRA_NETB_DnsGetIpByAsynResolve Success stResult.lIpNum: %d", static_cast<int>(first.lIpNum));
    } else {
        // Both families are fetched as two separate lookups, one after the other, each with its
        // own holder so that the second cannot overwrite the first.
        ret = run(0, &first, "VYRA_NETB_DnsGetIpByAsynResolve A lRet: %x");
        if (ret == 0) {
            DNS_LOG(5, "VYRA_NETB_DnsGetIpByAsynResolve A Success stResult.lIpNum: %d",
                    static_cast<int>(first.lIpNum));
            ret = run(1, &second, "VYRA_NETB_DnsGetIpByAsynResolve AAAA lRet: %x");
        }
        if (ret != 0) {
            DNS_DestoryLock(&sem);
            return ret;
        }
        DNS_LOG(5, "VYRA_NETB_DnsGetIpByAsynResolve AAAA Success stResultIpv6.lIpNum: %d",
                static_cast<int>(second.lIpNum));
    }
    for (int32_t i = 0; i < first.lIpNum && n < DNS_MAX_ADDRESSES; ++i) {
        all[n++] = first.astRecords[i];
    }
    // For a single family the second holder still has -1, so this loop does not run.
    for (int32_t i = 0; i < second.lIpNum && n < DNS_MAX_ADDRESSES; ++i) {
        all[n++] = second.astRecords[i];
    }
    DNS_LOG(5, "VYRA_NETB_DnsGetIpBySynResolve stResult.lIpNum: %d", static_cast<int>(n));
    DNS_DestoryLock(&sem);
    if (n == 0) {
        *count = 0;
        // When both families were asked and neither gave an address, this is the result of the
        // IPv4 lookup.
        return first.ulResult;
    }
    // Records beyond the caller's room are dropped without an error: 5 found with room for 3
    // returns 3.
    uint32_t copy = n < *count ? n : *count;
    CopyOut(all, records, copy);
    *count = copy;
    return 0;
}

} // extern "C"
