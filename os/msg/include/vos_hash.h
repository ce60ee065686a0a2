/*
 * Chained hash table of machine words (integers or pointers).
 *
 * The bucket count is fixed at creation (there is no rehash). Each bucket is a circular
 * list of entries, new entries at its end. Hash, match, and the optional key and value
 * copy/release functions are chosen at creation; the integer-key and string-key variants
 * below fill them in. Iteration visits buckets in index order and the entries of a bucket
 * in insertion order; the end iterator is the head of the last bucket. Erasing the entry
 * under an iterator is done with VOS_HashErase, whose result continues the walk.
 *
 * The table locks nothing; its user serialises every access. Memory comes from the
 * monitored allocator (libvyra_os_mem).
 */
#ifndef VOS_HASH_H
#define VOS_HASH_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "libvyra_os_msg_export.h"

#include "vos_list.h" /* VosDupFunc, VosFreeFunc, VosDupFreeFuncPair */

#ifdef __cplusplus
extern "C" {
#endif

/* (key, bucket count) -> bucket index; with a bucket count of 0 the raw hash. */
typedef uint32_t (*VosHashCodeFunc)(uintptr_t key, uint32_t bucketNum);
/* True when the two keys are equal. */
typedef bool (*VosHashMatchFunc)(uintptr_t key1, uintptr_t key2);

typedef struct VosHashCodeMatchPair {
    VosHashCodeFunc hashFunc;
    VosHashMatchFunc matchFunc;
} VosHashCodeMatchPair;

/* Everything a table is made from (filled by VosHashHookRegister). */
typedef struct VosHashHooks {
    VosHashCodeFunc hashFunc;
    VosHashMatchFunc matchFunc;
    VosDupFunc keyDupFunc;
    VosFreeFunc keyFreeFunc;
    VosDupFunc valueDupFunc;
    VosFreeFunc valueFreeFunc;
} VosHashHooks;

struct VosHashTable;

/* An entry in its bucket's circular list. A bucket head has the same shape with a null
 * table and zero key and value, so reading the key or value of the end iterator gives 0. */
typedef struct VosHashEntry {
    uintptr_t key;
    uintptr_t value;
    struct VosHashTable *table;
    struct VosHashEntry *next;
    struct VosHashEntry *prev;
} VosHashEntry;

typedef VosHashEntry *VosHashIterator;

/* The bucket set: bucketNum circular list heads. */
typedef struct VosHashBuckets {
    uint32_t bucketNum;
    VosHashEntry *heads;
} VosHashBuckets;

typedef struct VosHashTable {
    VosHashHooks hooks;
    uint32_t bucketNum;
    VosHashBuckets *buckets;
    uint32_t size;
} VosHashTable;

/* Thomas Wang's 32-bit integer hash of the key's low 32 bits, mod bucketNum (raw for 0). */
VYRA_OS_MSG_API uint32_t VOS_HashCodeCalcInt(uintptr_t key, uint32_t bucketNum);
VYRA_OS_MSG_API bool VOS_HashMatchInt(uintptr_t key1, uintptr_t key2);
/* h = h * 131 + c over the bytes of the NUL-terminated text at key, each taken as a
 * signed char, mod bucketNum (raw for 0). A null text hashes to 0. */
VYRA_OS_MSG_API uint32_t VOS_HashCodeCalcStr(uintptr_t key, uint32_t bucketNum);
/* True when both texts are equal (two null texts are equal, one null text is not). */
VYRA_OS_MSG_API bool VOS_HashMatchStr(uintptr_t key1, uintptr_t key2);

/* A table with `buckets` bucket heads; a null hash or match function takes the integer one; keyOps
 * and valueOps may be null. Null when buckets is 0 or memory runs out (nothing kept). */
VYRA_OS_MSG_API VosHashTable *VOS_HashCreate(uint32_t buckets, VosHashCodeFunc hashFunc, VosHashMatchFunc matchFunc,
                             const VosDupFreeFuncPair *keyOps, const VosDupFreeFuncPair *valueOps);
/* 0, or 1 when the key is present (the old value stays), memory runs out or the key copy
 * yields nothing. */
VYRA_OS_MSG_API int VOS_HashInsert(VosHashTable *table, uintptr_t key, uintptr_t value);
/* The key's entry, or the end iterator (null for a null table). */
VYRA_OS_MSG_API VosHashIterator VOS_HashFind(VosHashTable *table, uintptr_t key);
/* 0 and the value in *valueOut, or 1 when the key is absent. */
VYRA_OS_MSG_API int VOS_HashAt(VosHashTable *table, uintptr_t key, uintptr_t *valueOut);
/* Removes the key's entry (releasing key and value) and returns the iterator after it, or
 * the end iterator (also when the key is absent). */
VYRA_OS_MSG_API VosHashIterator VOS_HashErase(VosHashTable *table, uintptr_t key);
VYRA_OS_MSG_API uint32_t VOS_HashSize(const VosHashTable *table);
VYRA_OS_MSG_API bool VOS_HashEmpty(const VosHashTable *table);
/* Removes every entry; the table stays usable with its creation bucket count. */
VYRA_OS_MSG_API void VOS_HashClear(VosHashTable *table);
/* Removes every entry and frees the table. */
VYRA_OS_MSG_API void VOS_HashDestory(VosHashTable *table);

VYRA_OS_MSG_API VosHashIterator VOS_HashIterBegin(VosHashTable *table);
VYRA_OS_MSG_API VosHashIterator VOS_HashIterNext(VosHashTable *table, VosHashIterator it);
VYRA_OS_MSG_API VosHashIterator VOS_HashIterEnd(VosHashTable *table);
VYRA_OS_MSG_API uintptr_t VOS_HashIterKey(VosHashIterator it);
VYRA_OS_MSG_API uintptr_t VOS_HashIterValue(VosHashIterator it);

/* Bucket-set steps. */
VYRA_OS_MSG_API VosHashIterator HashFirstNodeByBktIndex(VosHashBuckets *buckets, uint32_t index);
VYRA_OS_MSG_API VosHashIterator HashFirstNode(VosHashBuckets *buckets);
VYRA_OS_MSG_API VosHashIterator HashNextNode(VosHashBuckets *buckets, VosHashIterator it);
/* Entry steps. */
VYRA_OS_MSG_API uint32_t AdaptDataEntryKey(VosHashIterator it, const VosHashBuckets *buckets);
VYRA_OS_MSG_API bool AdaptDataEntryMatch(VosHashIterator it1, VosHashIterator it2);
VYRA_OS_MSG_API void FreeDataEntry(VosHashEntry *entry);
VYRA_OS_MSG_API void FreeListNode(VosHashIterator it);

/* Fills hooks; a null pair (or a null member) gives the integer hash and match. */
VYRA_OS_MSG_API void VosHashHookRegister(VosHashHooks *hooks, const VosHashCodeMatchPair *hashMatchPair,
                         const VosDupFreeFuncPair *keyOps, const VosDupFreeFuncPair *valueOps);

/* Integer keys: integer hash and match, no copies. */
VYRA_OS_MSG_API VosHashTable *VOS_IntHashCreate(uint32_t buckets);
VYRA_OS_MSG_API int VOS_IntHashInsert(VosHashTable *table, uintptr_t key, uintptr_t value);
VYRA_OS_MSG_API VosHashIterator VOS_IntHashFind(VosHashTable *table, uintptr_t key);
VYRA_OS_MSG_API VosHashIterator VOS_IntHashErase(VosHashTable *table, uintptr_t key);

/* String keys: the table stores and owns a private copy of each NUL-terminated key;
 * values are stored as given. */
VYRA_OS_MSG_API VosHashTable *VOS_StrHashCreate(uint32_t buckets);
VYRA_OS_MSG_API int VOS_StrHashInsert(VosHashTable *table, const char *key, uintptr_t value);
VYRA_OS_MSG_API VosHashIterator VOS_StrHashFind(VosHashTable *table, const char *key);
VYRA_OS_MSG_API VosHashIterator VOS_StrHashErase(VosHashTable *table, const char *key);

#ifdef __cplusplus
}
#endif

#endif /* VOS_HASH_H */
