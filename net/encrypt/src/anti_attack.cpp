// The IP lock-out table: buckets of circular lists over a fixed pool of entries.
#include "vyra_anti_attack.h"

#include "anti_attack_internal.h"
#include "vyra_common.h"
#include "vyra_encrypt.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Null selects the system run time. AntiAttackSetClockSeam puts another time source here, which
// Now() then uses for every timestamp and comparison.
std::atomic<AntiAttackClockFn> g_clock{nullptr};

uint32_t Now()
{
    // Loaded once, so the null test and the call see the same pointer even if another thread swaps
    // it in between.
    AntiAttackClockFn fn = g_clock.load();
    return fn != nullptr ? fn() : KSOP_GetSysRunTime();
}

// Adds the first four address bytes, read in host byte order, to the name hash; unsigned
// wrap-around is harmless. IPv6 addresses that agree in those four bytes share a bucket for the
// same name and are told apart only by the full comparison. The modulo is defined because creation
// refuses an entry count of 0, which is also the bucket count.
uint32_t BucketOf(const AntiAttackTable *t, const AntiAttackIpAddr *ip, const char *userName)
{
    uint32_t first4 = 0;
    std::memcpy(&first4, ip->address, sizeof(first4));
    return (first4 + GenHash(userName)) % t->bucketCount;
}

// len is the number of address bytes compared, 4 or 16. A null name on either side leaves the name
// out of the comparison; two names must be equal, case included.
bool SameAddress(const AntiAttackNode *n, const AntiAttackIpAddr *ip, const char *userName, size_t len)
{
    if (n->inUse == 0 || n->ip.family != ip->family || std::memcmp(n->ip.address, ip->address, len) != 0) {
        return false;
    }
    return userName == nullptr || n->userName == nullptr || std::strcmp(n->userName, userName) == 0;
}

// Links a free-list or bucket neighbour pair around a node.
void Unlink(AntiAttackNode *n)
{
    n->prev->next = n->next;
    n->next->prev = n->prev;
    // Linking the node to itself keeps it a valid ring of one. A node that was already alone
    // passes through the two writes above unchanged.
    n->next = n;
    n->prev = n;
}

void InsertAfter(AntiAttackNode *pos, AntiAttackNode *n)
{
    n->next = pos->next;
    n->prev = pos;
    pos->next->prev = n;
    pos->next = n;
}

// A lookup also changes the table: each expired entry met in the bucket goes back to the free
// list. The walk doesn't stop at a match, so the whole bucket is swept, and the last match wins,
// with the head checked last.
AntiAttackNode *FindInBucket(AntiAttackTable *t, uint32_t bucket, const AntiAttackIpAddr *ip,
                             const char *userName, size_t len)
{
    AntiAttackNode *head = t->buckets[bucket];
    if (head == nullptr) {
        return nullptr;
    }
    uint32_t now = Now();
    AntiAttackNode *found = nullptr;
    // Successors first, the head last; each successor is taken before its entry may expire.
    AntiAttackNode *n = head->next;
    while (n != head) {
        AntiAttackNode *next = n->next;
        if (antiLockedTimeoutDelLockNode(t, bucket, n, now) == 0 && SameAddress(n, ip, userName, len)) {
            found = n;
        }
        n = next;
    }
    // The loop above ends on reaching head, so head must stay linked until the successors are
    // done. Releasing it earlier would move it into the free-list ring.
    if (antiLockedTimeoutDelLockNode(t, bucket, head, now) == 0 && SameAddress(head, ip, userName, len)) {
        found = head;
    }
    return found;
}

}  // namespace

void AntiAttackSetClockSeam(AntiAttackClockFn fn)
{
    g_clock.store(fn);
}

extern "C" {

// Polynomial hash modulo 2^32: "ab" gives 97 * 131 + 98 = 12805. Null and the empty name both give
// 0. The cast to signed char makes bytes from 0x80 up count as negative whether or not the
// platform's plain char is signed.
uint32_t GenHash(const char *name)
{
    uint32_t h = 0;
    if (name == nullptr) {
        return 0;
    }
    for (const char *p = name; *p != '\0'; ++p) {
        h = h * 131u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    }
    return h;
}

// Joins count elements of size bytes into one ring. It writes through the first two pointers of
// each element, so next and prev must stay the first two fields of AntiAttackNode, in that order.
// With count 3, element 0 gets next 1 and prev 2; with count 1 the element points to itself.
void antiInitMemcacheList(void *base, uint32_t count, uint32_t size)
{
    if (base == nullptr || count == 0) {
        return;
    }
    auto *bytes = static_cast<uint8_t *>(base);
    for (uint32_t i = 0; i < count; ++i) {
        void **links = reinterpret_cast<void **>(bytes + static_cast<size_t>(i) * size);
        links[0] = bytes + static_cast<size_t>((i + 1) % count) * size;
        links[1] = bytes + static_cast<size_t>((i + count - 1) % count) * size;
    }
}

// Resets the contents but leaves next and prev alone, so it can run on a linked node. The node
// owns its userName copy, which is released here.
void antiAttackClearNode(AntiAttackNode *node)
{
    if (node == nullptr) {
        return;
    }
    node->inUse = 0;
    node->failCount = 0;
    node->locked = 0;
    node->lastFailTime = 0;
    std::free(node->userName);
    node->userName = nullptr;
    std::memset(&node->ip, 0, sizeof(node->ip));
}

uint32_t antiCheckSameIPv4(const AntiAttackNode *node, const AntiAttackIpAddr *ip, const char *userName)
{
    return SameAddress(node, ip, userName, 4) ? 1 : 0;
}

uint32_t antiCheckSameIPv6(const AntiAttackNode *node, const AntiAttackIpAddr *ip, const char *userName)
{
    return SameAddress(node, ip, userName, 16) ? 1 : 0;
}

AntiAttackNode *antiAddLockNode(AntiAttackTable *table, uint32_t bucket)
{
    // entries[0] is the sentinel and never holds an address; when its next is itself, the pool is
    // used up.
    AntiAttackNode *node = table->freeList->next;
    if (node == table->freeList) {
        return nullptr;
    }
    Unlink(node);
    AntiAttackNode *head = table->buckets[bucket];
    if (head == nullptr) {
        table->buckets[bucket] = node;
    } else {
        // The new node goes behind the head, which stays in place. It still has inUse 0, by which
        // antiAttackSetIPNode recognises a first failure.
        InsertAfter(head, node);
    }
    return node;
}

void antiDelLockNode(AntiAttackTable *table, uint32_t bucket, AntiAttackNode *node)
{
    // The head must be moved on before Unlink, which makes node->next point to the node itself. A
    // node that was alone leaves the bucket null, the mark of an empty bucket.
    if (table->buckets[bucket] == node) {
        table->buckets[bucket] = node->next != node ? node->next : nullptr;
    }
    Unlink(node);
    InsertAfter(table->freeList, node);
    antiAttackClearNode(node);
}

uint32_t antiLockedTimeoutDelLockNode(AntiAttackTable *table, uint32_t bucket, AntiAttackNode *node, uint32_t now)
{
    // The unsigned difference survives a wrap of the clock: last failure 0xFFFFFFF0 and now 0x10
    // give 32 ms. An entry exactly lockTime old is still kept.
    if (node->inUse == 0 || now - node->lastFailTime <= table->lockTime) {
        return 0;
    }
    antiDelLockNode(table, bucket, node);
    return 1;
}

AntiAttackNode *antiFindExistIpv4(AntiAttackTable *table, uint32_t bucket, const AntiAttackIpAddr *ip,
                                  const char *userName)
{
    return FindInBucket(table, bucket, ip, userName, 4);
}

AntiAttackNode *antiFindExistIpv6(AntiAttackTable *table, uint32_t bucket, const AntiAttackIpAddr *ip,
                                  const char *userName)
{
    return FindInBucket(table, bucket, ip, userName, 16);
}

AntiAttackNode *antiFindExistNode(AntiAttackTable *table, const AntiAttackIpAddr *ip, const char *userName)
{
    uint32_t bucket = BucketOf(table, ip, userName);
    // Any family other than IPv6 takes the four-byte comparison, but SameAddress still requires
    // the stored family to be equal.
    return ip->family == ANTI_ATTACK_FAMILY_IPV6 ? antiFindExistIpv6(table, bucket, ip, userName)
                                                 : antiFindExistIpv4(table, bucket, ip, userName);
}

// Draws a bucket at random and evicts its head, whether locked or not. An empty bucket costs one
// of the five draws, so the call can return 1 while other buckets hold entries. A failed random
// source also ends it with 1.
uint32_t antiAttackKickoutRandomNode(AntiAttackTable *table, AntiAttackIpAddr *evictedIp)
{
    for (int draw = 0; draw < 5; ++draw) {
        uint32_t r = 0;
        if (VYRA_CPYPT_RealRandom(reinterpret_cast<unsigned char *>(&r), sizeof(r)) != 0) {
            return 1;
        }
        uint32_t bucket = r % table->bucketCount;
        AntiAttackNode *head = table->buckets[bucket];
        if (head == nullptr) {
            continue;
        }
        // Copied before the release, because antiDelLockNode zeroes the node's address.
        if (evictedIp != nullptr) {
            *evictedIp = head->ip;
        }
        antiDelLockNode(table, bucket, head);
        return 0;
    }
    return 1;
}

// Records one failure. With threshold 3, the third failure sets locked; a threshold of 0 or 1
// locks at the first. Each further failure renews lastFailTime and so extends the lock.
void antiAttackSetIPNode(AntiAttackTable *table, AntiAttackNode *node, const AntiAttackIpAddr *ip,
                         const char *userName)
{
    node->ip = *ip;
    if (node->inUse != 0) {
        node->failCount++;
    } else {
        node->failCount = 1;
        node->locked = 0;
    }
    if (userName != nullptr) {
        // The new copy is made before the old one is freed, so a failed strdup leaves the previous
        // name in place.
        char *copy = strdup(userName);
        if (copy != nullptr) {
            std::free(node->userName);
            node->userName = copy;
        }
    }
    node->inUse = 1;
    if (node->failCount >= table->threshold) {
        node->locked = 1;
    }
    node->lastFailTime = Now();
}

uint32_t vyra_antiattack_iplock_init(uint32_t entryCount, uint32_t lockTime, uint32_t threshold,
                                     uint32_t checkInterval, AntiAttackTable **table)
{
    if (entryCount == 0 || table == nullptr) {
        return 1;
    }
    // A non-null *table is taken as an existing table: only the three settings change, entryCount
    // is ignored and entries stay. The caller must therefore set *table to null before the first
    // call.
    if (*table != nullptr) {
        (*table)->lockTime = lockTime;
        (*table)->threshold = threshold;
        (*table)->checkInterval = checkInterval;
        return 0;
    }
    // Rounds the header up to pointer alignment, since the bucket array follows it in the same
    // block. With alignment 8, 48 stays 48 and 50 would become 56.
    size_t headerSize = (sizeof(AntiAttackTable) + alignof(AntiAttackNode *) - 1) & ~(alignof(AntiAttackNode *) - 1);
    auto *t = static_cast<AntiAttackTable *>(std::calloc(1, headerSize + sizeof(AntiAttackNode *) * entryCount));
    if (t == nullptr) {
        return 1;
    }
    auto *entries = static_cast<AntiAttackNode *>(std::calloc(static_cast<size_t>(entryCount) + 1, sizeof(AntiAttackNode)));
    if (entries == nullptr) {
        std::free(t);
        return 1;
    }
    t->lockTime = lockTime;
    t->threshold = threshold;
    t->entryCount = entryCount;
    t->checkInterval = checkInterval;
    t->bucketCount = entryCount;
    t->buckets = reinterpret_cast<AntiAttackNode **>(reinterpret_cast<uint8_t *>(t) + headerSize);
    t->entries = entries;
    t->freeList = &entries[0];
    antiInitMemcacheList(entries, entryCount + 1, sizeof(AntiAttackNode));
    *table = t;
    return 0;
}

void vyra_antiattack_iplock_uninit(AntiAttackTable *table)
{
    if (table == nullptr) {
        return;
    }
    // The bound is inclusive because the pool has entryCount + 1 elements. The bucket array needs
    // no free of its own, as it is part of the table's block.
    for (uint32_t i = 0; i <= table->entryCount; ++i) {
        std::free(table->entries[i].userName);
    }
    std::free(table->entries);
    std::free(table);
}

uint32_t vyra_antiattack_add_lock_ip(AntiAttackTable *table, const AntiAttackIpAddr *ip, const char *userName,
                                     uint32_t *evicted, AntiAttackIpAddr *evictedIp)
{
    if (table == nullptr || ip == nullptr) {
        return 1;
    }
    if (evicted != nullptr) {
        *evicted = 0;
    }
    // This search comes before the free-list test because it may release expired entries of the
    // bucket, which can spare an eviction.
    AntiAttackNode *node = antiFindExistNode(table, ip, userName);
    if (node == nullptr) {
        if (table->freeList->next == table->freeList) {
            if (evicted != nullptr) {
                *evicted = 1;
            }
            if (antiAttackKickoutRandomNode(table, evictedIp) != 0) {
                return 1;
            }
        }
        node = antiAddLockNode(table, BucketOf(table, ip, userName));
        if (node == nullptr) {
            return 1;
        }
    }
    antiAttackSetIPNode(table, node, ip, userName);
    return 0;
}

uint32_t vyra_antiattack_is_ip_locked(AntiAttackTable *table, const AntiAttackIpAddr *ip, uint32_t rateLimited,
                                      const char *userName)
{
    if (table == nullptr || ip == nullptr) {
        return 0;
    }
    if (rateLimited == 1) {
        uint32_t now = Now();
        // Queries closer together than the interval are answered "locked" whatever the key.
        if (now - table->lastCheckTime < table->checkInterval) {
            return 1;
        }
        // Only a query that gets through moves the time on, so steady polling is still answered.
        // With interval 1000 and last check 5000, a query at 5900 returns 1 and one at 6000 is
        // looked up.
        table->lastCheckTime = now;
    }
    AntiAttackNode *node = antiFindExistNode(table, ip, userName);
    return node != nullptr ? node->locked : 0;
}

uint32_t vyra_antiattack_unlocked_ip(AntiAttackTable *table, const AntiAttackIpAddr *ip, const char *userName)
{
    if (table == nullptr || ip == nullptr) {
        return 1;
    }
    AntiAttackNode *node = antiFindExistNode(table, ip, userName);
    if (node != nullptr) {
        // The same address and name give the bucket the node was found in, which antiDelLockNode
        // needs to correct the head. An address that isn't found also counts as success.
        antiDelLockNode(table, BucketOf(table, ip, userName), node);
    }
    return 0;
}

uint32_t vyra_antiattack_get_node_info_by_ip(AntiAttackTable *table, const AntiAttackIpAddr *ip,
                                             const char *userName, uint32_t *failCount, uint32_t *locked)
{
    if (table == nullptr || ip == nullptr) {
        return 1;
    }
    AntiAttackNode *node = antiFindExistNode(table, ip, userName);
    if (node == nullptr) {
        return 1;
    }
    if (failCount != nullptr) {
        *failCount = node->failCount;
    }
    if (locked != nullptr) {
        *locked = node->locked;
    }
    return 0;
}

// Sweeps all buckets against a single reading of the clock, and reports each expired entry to the
// callback before releasing it.
void vyra_antiattack_timed_unlock(AntiAttackTable *table, AntiAttackUnlockFunc callback)
{
    if (table == nullptr) {
        return;
    }
    uint32_t now = Now();
    for (uint32_t b = 0; b < table->bucketCount; ++b) {
        AntiAttackNode *head = table->buckets[b];
        if (head == nullptr) {
            continue;
        }
        AntiAttackNode *n = head->next;
        bool headDone = false;
        while (!headDone) {
            // Decided before n can be released, so the head is handled once, as the last node. In
            // a bucket of one, head->next is the head and the loop runs once.
            headDone = n == head;
            AntiAttackNode *next = n->next;
            if (n->inUse != 0 && now - n->lastFailTime > table->lockTime) {
                if (callback != nullptr) {
                    // Must precede the release, which zeroes the address and frees the name; the
                    // callback has to copy what it wants to keep. It must not change this table,
                    // because next has already been read.
                    callback(&n->ip, n->userName);
                }
                antiDelLockNode(table, b, n);
            }
            n = next;
        }
    }
}

void vyra_antiattack_register_logfunc(void (*func)(const char *text))
{
    __atomic_store_n(&g_fnAntiAttackLogFunc, func, __ATOMIC_RELEASE);
}

void ANTI_ATTACK_LOG(uint32_t level, const char *format, ...)
{
    // The acquire load pairs with the release store in the register function. Working on the local
    // copy keeps the pointer tested and the pointer called the same.
    VyraEncryptLogFunc func = __atomic_load_n(&g_fnAntiAttackLogFunc, __ATOMIC_ACQUIRE);
    if (func == nullptr || level > g_ulAntiLogLevel || format == nullptr) {
        return;
    }
    char text[512];
    va_list ap;
    va_start(ap, format);
    // Longer messages are cut to 511 characters and still delivered; only a negative result, a
    // formatting error, drops the message.
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        EncryptBlankPrint("DNS_LOG secure func vsprintf_s return fail!");
        return;
    }
    func(text);
}

}  // extern "C"
