/*
 * IP lock-out table: a bounded table of remote addresses (optionally paired with a user name)
 * that failed to authenticate. Failures are counted; at the threshold an entry is locked; an
 * entry disappears (and so unlocks) once the lock time has passed since its last failure.
 * A full table evicts a randomly chosen entry. The table never allocates after creation and
 * has no lock: callers sharing one table serialise their calls.
 *
 * Times are the system run time in milliseconds (KSOP_GetSysRunTime), compared as unsigned
 * differences. Results: 0 success, 1 failure, unless a declaration says otherwise.
 */
#ifndef VYRA_ANTI_ATTACK_H
#define VYRA_ANTI_ATTACK_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_encrypt_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ANTI_ATTACK_FAMILY_IPV4 0u
#define ANTI_ATTACK_FAMILY_IPV6 1u

/* Address record: family, then 16 address bytes (IPv4 in the first 4, network order). */
typedef struct AntiAttackIpAddr {
    uint32_t family;
    uint8_t address[16];
} AntiAttackIpAddr;

typedef struct AntiAttackNode {
    struct AntiAttackNode *next;
    struct AntiAttackNode *prev;
    uint32_t inUse;
    AntiAttackIpAddr ip;
    uint32_t failCount;
    uint32_t locked;
    uint32_t lastFailTime;
    char *userName;
} AntiAttackNode;

typedef struct AntiAttackTable {
    uint32_t lockTime;
    uint32_t threshold;
    uint32_t entryCount;
    uint32_t lastCheckTime;
    uint32_t checkInterval;
    uint32_t bucketCount;
    AntiAttackNode **buckets;  /* bucketCount heads, stored right after this header */
    AntiAttackNode *entries;   /* entryCount + 1 entries; entry 0 is the free-list sentinel */
    AntiAttackNode *freeList;  /* == &entries[0] */
} AntiAttackTable;

#ifdef __cplusplus
static_assert(sizeof(AntiAttackIpAddr) == 20, "address record is a word and 16 bytes");
#endif

typedef void (*AntiAttackUnlockFunc)(const AntiAttackIpAddr *ip, const char *userName);

VYRA_ENCRYPT_API uint32_t vyra_antiattack_iplock_init(uint32_t entryCount, uint32_t lockTime, uint32_t threshold,
                                                      uint32_t checkInterval, AntiAttackTable **table);
VYRA_ENCRYPT_API void vyra_antiattack_iplock_uninit(AntiAttackTable *table);
VYRA_ENCRYPT_API uint32_t vyra_antiattack_add_lock_ip(AntiAttackTable *table, const AntiAttackIpAddr *ip,
                                                      const char *userName, uint32_t *evicted,
                                                      AntiAttackIpAddr *evictedIp);
/* 1 locked, 0 not. */
VYRA_ENCRYPT_API uint32_t vyra_antiattack_is_ip_locked(AntiAttackTable *table, const AntiAttackIpAddr *ip,
                                                       uint32_t rateLimited, const char *userName);
VYRA_ENCRYPT_API uint32_t vyra_antiattack_unlocked_ip(AntiAttackTable *table, const AntiAttackIpAddr *ip,
                                                      const char *userName);
/* 0 found, 1 not found. */
VYRA_ENCRYPT_API uint32_t vyra_antiattack_get_node_info_by_ip(AntiAttackTable *table, const AntiAttackIpAddr *ip,
                                                              const char *userName, uint32_t *failCount,
                                                              uint32_t *locked);
VYRA_ENCRYPT_API void vyra_antiattack_timed_unlock(AntiAttackTable *table, AntiAttackUnlockFunc callback);

VYRA_ENCRYPT_API void vyra_antiattack_register_logfunc(void (*func)(const char *text));
VYRA_ENCRYPT_API void ANTI_ATTACK_LOG(uint32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* Building blocks. */
VYRA_ENCRYPT_API uint32_t GenHash(const char *name);
VYRA_ENCRYPT_API void antiInitMemcacheList(void *base, uint32_t count, uint32_t size);
VYRA_ENCRYPT_API void antiAttackClearNode(AntiAttackNode *node);
VYRA_ENCRYPT_API void antiAttackSetIPNode(AntiAttackTable *table, AntiAttackNode *node, const AntiAttackIpAddr *ip,
                                          const char *userName);
VYRA_ENCRYPT_API uint32_t antiAttackKickoutRandomNode(AntiAttackTable *table, AntiAttackIpAddr *evictedIp);
VYRA_ENCRYPT_API uint32_t antiCheckSameIPv4(const AntiAttackNode *node, const AntiAttackIpAddr *ip,
                                            const char *userName);
VYRA_ENCRYPT_API uint32_t antiCheckSameIPv6(const AntiAttackNode *node, const AntiAttackIpAddr *ip,
                                            const char *userName);
/* 1 when the entry had expired and went back to the free list. */
VYRA_ENCRYPT_API uint32_t antiLockedTimeoutDelLockNode(AntiAttackTable *table, uint32_t bucket, AntiAttackNode *node,
                                                       uint32_t now);
VYRA_ENCRYPT_API AntiAttackNode *antiFindExistIpv4(AntiAttackTable *table, uint32_t bucket,
                                                   const AntiAttackIpAddr *ip, const char *userName);
VYRA_ENCRYPT_API AntiAttackNode *antiFindExistIpv6(AntiAttackTable *table, uint32_t bucket,
                                                   const AntiAttackIpAddr *ip, const char *userName);
VYRA_ENCRYPT_API AntiAttackNode *antiFindExistNode(AntiAttackTable *table, const AntiAttackIpAddr *ip,
                                                   const char *userName);
VYRA_ENCRYPT_API AntiAttackNode *antiAddLockNode(AntiAttackTable *table, uint32_t bucket);
VYRA_ENCRYPT_API void antiDelLockNode(AntiAttackTable *table, uint32_t bucket, AntiAttackNode *node);

#ifdef __cplusplus
}
#endif

#endif
