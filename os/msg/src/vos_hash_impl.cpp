// Chained hash table with fixed buckets: creation, insert, look-up, erase, iteration.

#include "vos_hash.h"

#include "vyra_os_mem.h"

namespace {

constexpr const char *kSourceFile = "vos_hash_impl";

void *HashAlloc(size_t size, uint32_t line)
{
    return OSMemTypeMallocMon(size, OS_MEM_TYPE_DYN, 0u, line, kSourceFile);
}

void HashFree(void *block, uint32_t line)
{
    (void)OSMemTypeFreeMon(block, OS_MEM_TYPE_DYN, 0u, line, kSourceFile);
}

void InitHead(VosHashEntry *head)
{
    head->key = 0;
    head->value = 0;
    head->table = nullptr;
    head->next = head;
    head->prev = head;
}

// A bucket head is recognised by its null table: entries always name their table.
bool IsHead(const VosHashEntry *it)
{
    return it->table == nullptr;
}

VosHashBuckets *CreateBuckets(uint32_t bucketNum)
{
    auto *buckets = static_cast<VosHashBuckets *>(HashAlloc(sizeof(VosHashBuckets), __LINE__));
    if (buckets == nullptr) {
        return nullptr;
    }
    buckets->heads = static_cast<VosHashEntry *>(HashAlloc(sizeof(VosHashEntry) * bucketNum, __LINE__));
    if (buckets->heads == nullptr) {
        HashFree(buckets, __LINE__);
        return nullptr;
    }
    buckets->bucketNum = bucketNum;
    for (uint32_t i = 0; i < bucketNum; ++i) {
        InitHead(&buckets->heads[i]);
    }
    return buckets;
}

VosHashEntry *EndOf(const VosHashBuckets *buckets)
{
    return &buckets->heads[buckets->bucketNum - 1];
}

// Bucket of a key. A custom hash function that answers out of range is folded back in
// rather than allowed to index past the bucket array.
uint32_t BucketOf(const VosHashTable *table, uintptr_t key)
{
    return table->hooks.hashFunc(key, table->bucketNum) % table->bucketNum;
}

VosHashEntry *FindInBucket(const VosHashTable *table, uintptr_t key)
{
    VosHashEntry *head = &table->buckets->heads[BucketOf(table, key)];
    for (VosHashEntry *e = head->next; e != head; e = e->next) {
        if (table->hooks.matchFunc(e->key, key)) {
            return e;
        }
    }
    return nullptr;
}

void Unlink(VosHashEntry *e)
{
    e->prev->next = e->next;
    e->next->prev = e->prev;
    e->next = e;
    e->prev = e;
}

void RemoveAll(VosHashTable *table)
{
    VosHashBuckets *buckets = table->buckets;
    for (uint32_t i = 0; i < buckets->bucketNum; ++i) {
        VosHashEntry *head = &buckets->heads[i];
        while (head->next != head) {
            VosHashEntry *e = head->next;
            Unlink(e);
            FreeListNode(e);
        }
    }
    table->size = 0;
}

} // namespace

extern "C" {

uint32_t VOS_HashCodeCalcInt(uintptr_t key, uint32_t bucketNum)
{
    uint32_t x = static_cast<uint32_t>(key);
    x = ~x + (x << 15);
    x = x ^ (x >> 12);
    x = x + (x << 2);
    x = x ^ (x >> 4);
    x = x * 2057u;
    x = x ^ (x >> 16);
    return bucketNum == 0 ? x : x % bucketNum;
}

bool VOS_HashMatchInt(uintptr_t key1, uintptr_t key2)
{
    return key1 == key2;
}

void VosHashHookRegister(VosHashHooks *hooks, const VosHashCodeMatchPair *hashMatchPair,
                         const VosDupFreeFuncPair *keyOps, const VosDupFreeFuncPair *valueOps)
{
    if (hooks == nullptr) {
        return;
    }
    hooks->hashFunc = (hashMatchPair != nullptr && hashMatchPair->hashFunc != nullptr) ? hashMatchPair->hashFunc
                                                                                       : VOS_HashCodeCalcInt;
    hooks->matchFunc = (hashMatchPair != nullptr && hashMatchPair->matchFunc != nullptr) ? hashMatchPair->matchFunc
                                                                                         : VOS_HashMatchInt;
    hooks->keyDupFunc = keyOps != nullptr ? keyOps->dupFunc : nullptr;
    hooks->keyFreeFunc = keyOps != nullptr ? keyOps->freeFunc : nullptr;
    hooks->valueDupFunc = valueOps != nullptr ? valueOps->dupFunc : nullptr;
    hooks->valueFreeFunc = valueOps != nullptr ? valueOps->freeFunc : nullptr;
}

VosHashTable *VOS_HashCreate(uint32_t buckets, VosHashCodeFunc hashFunc, VosHashMatchFunc matchFunc,
                             const VosDupFreeFuncPair *keyOps, const VosDupFreeFuncPair *valueOps)
{
    // Without a bucket there is no end iterator and no bucket to hash to.
    if (buckets == 0) {
        return nullptr;
    }
    auto *table = static_cast<VosHashTable *>(HashAlloc(sizeof(VosHashTable), __LINE__));
    if (table == nullptr) {
        return nullptr;
    }
    table->buckets = CreateBuckets(buckets);
    if (table->buckets == nullptr) {
        HashFree(table, __LINE__);
        return nullptr;
    }
    const VosHashCodeMatchPair pair = {hashFunc, matchFunc};
    VosHashHookRegister(&table->hooks, &pair, keyOps, valueOps);
    table->bucketNum = buckets;
    table->size = 0;
    return table;
}

int VOS_HashInsert(VosHashTable *table, uintptr_t key, uintptr_t value)
{
    if (table == nullptr) {
        return 1;
    }
    VosHashEntry *head = &table->buckets->heads[BucketOf(table, key)];
    for (VosHashEntry *e = head->next; e != head; e = e->next) {
        if (table->hooks.matchFunc(e->key, key)) {
            return 1; // callers look up first when they mean to replace
        }
    }
    auto *entry = static_cast<VosHashEntry *>(HashAlloc(sizeof(VosHashEntry), __LINE__));
    if (entry == nullptr) {
        return 1;
    }
    entry->key = key;
    if (table->hooks.keyDupFunc != nullptr) {
        entry->key = table->hooks.keyDupFunc(key);
        if (entry->key == 0) {
            FreeDataEntry(entry);
            return 1;
        }
    }
    entry->value = table->hooks.valueDupFunc != nullptr ? table->hooks.valueDupFunc(value) : value;
    entry->table = table;
    entry->next = head;
    entry->prev = head->prev;
    head->prev->next = entry;
    head->prev = entry;
    table->size++;
    return 0;
}

VosHashIterator VOS_HashFind(VosHashTable *table, uintptr_t key)
{
    if (table == nullptr) {
        return nullptr;
    }
    VosHashEntry *e = FindInBucket(table, key);
    return e != nullptr ? e : EndOf(table->buckets);
}

int VOS_HashAt(VosHashTable *table, uintptr_t key, uintptr_t *valueOut)
{
    if (table == nullptr || valueOut == nullptr) {
        return 1;
    }
    VosHashEntry *e = FindInBucket(table, key);
    if (e == nullptr) {
        return 1;
    }
    *valueOut = e->value;
    return 0;
}

VosHashIterator VOS_HashErase(VosHashTable *table, uintptr_t key)
{
    if (table == nullptr) {
        return nullptr;
    }
    VosHashEntry *e = FindInBucket(table, key);
    if (e == nullptr) {
        return EndOf(table->buckets);
    }
    VosHashIterator next = HashNextNode(table->buckets, e);
    Unlink(e);
    table->size--;
    FreeListNode(e);
    return next;
}

uint32_t VOS_HashSize(const VosHashTable *table)
{
    return table != nullptr ? table->size : 0;
}

bool VOS_HashEmpty(const VosHashTable *table)
{
    return VOS_HashSize(table) == 0;
}

void VOS_HashClear(VosHashTable *table)
{
    if (table == nullptr) {
        return;
    }
    // Emptying the heads in place leaves the same empty set of the creation size as a fresh
    // allocation would, and cannot fail.
    RemoveAll(table);
}

void VOS_HashDestory(VosHashTable *table)
{
    if (table == nullptr) {
        return;
    }
    RemoveAll(table);
    HashFree(table->buckets->heads, __LINE__);
    HashFree(table->buckets, __LINE__);
    HashFree(table, __LINE__);
}

VosHashIterator VOS_HashIterBegin(VosHashTable *table)
{
    return table != nullptr ? HashFirstNode(table->buckets) : nullptr;
}

VosHashIterator VOS_HashIterNext(VosHashTable *table, VosHashIterator it)
{
    if (table == nullptr) {
        return nullptr;
    }
    return HashNextNode(table->buckets, it);
}

VosHashIterator VOS_HashIterEnd(VosHashTable *table)
{
    return table != nullptr ? EndOf(table->buckets) : nullptr;
}

uintptr_t VOS_HashIterKey(VosHashIterator it)
{
    return it != nullptr ? it->key : 0;
}

uintptr_t VOS_HashIterValue(VosHashIterator it)
{
    return it != nullptr ? it->value : 0;
}

VosHashIterator HashFirstNodeByBktIndex(VosHashBuckets *buckets, uint32_t index)
{
    if (buckets == nullptr) {
        return nullptr;
    }
    for (uint32_t i = index; i < buckets->bucketNum; ++i) {
        VosHashEntry *head = &buckets->heads[i];
        if (head->next != head) {
            return head->next;
        }
    }
    return EndOf(buckets);
}

VosHashIterator HashFirstNode(VosHashBuckets *buckets)
{
    return HashFirstNodeByBktIndex(buckets, 0);
}

VosHashIterator HashNextNode(VosHashBuckets *buckets, VosHashIterator it)
{
    if (buckets == nullptr) {
        return nullptr;
    }
    if (it == nullptr || IsHead(it)) {
        return EndOf(buckets);
    }
    VosHashEntry *next = it->next;
    if (!IsHead(next)) {
        return next;
    }
    // The walk reached its bucket's head: continue with the next non-empty bucket.
    auto index = static_cast<uint32_t>(next - buckets->heads);
    return HashFirstNodeByBktIndex(buckets, index + 1);
}

uint32_t AdaptDataEntryKey(VosHashIterator it, const VosHashBuckets *buckets)
{
    if (it == nullptr || buckets == nullptr || IsHead(it)) {
        return 0;
    }
    return it->table->hooks.hashFunc(it->key, buckets->bucketNum) % buckets->bucketNum;
}

bool AdaptDataEntryMatch(VosHashIterator it1, VosHashIterator it2)
{
    if (it1 == nullptr || it2 == nullptr || IsHead(it1)) {
        return false;
    }
    return it1->table->hooks.matchFunc(it1->key, it2->key);
}

void FreeDataEntry(VosHashEntry *entry)
{
    if (entry != nullptr) {
        HashFree(entry, __LINE__);
    }
}

void FreeListNode(VosHashIterator it)
{
    if (it == nullptr || IsHead(it)) {
        return;
    }
    VosHashTable *table = it->table;
    if (table->hooks.keyFreeFunc != nullptr) {
        table->hooks.keyFreeFunc(it->key);
    }
    if (table->hooks.valueFreeFunc != nullptr) {
        table->hooks.valueFreeFunc(it->value);
    }
    FreeDataEntry(it);
}

VosHashTable *VOS_IntHashCreate(uint32_t buckets)
{
    return VOS_HashCreate(buckets, VOS_HashCodeCalcInt, VOS_HashMatchInt, nullptr, nullptr);
}

int VOS_IntHashInsert(VosHashTable *table, uintptr_t key, uintptr_t value)
{
    return VOS_HashInsert(table, key, value);
}

VosHashIterator VOS_IntHashFind(VosHashTable *table, uintptr_t key)
{
    return VOS_HashFind(table, key);
}

VosHashIterator VOS_IntHashErase(VosHashTable *table, uintptr_t key)
{
    return VOS_HashErase(table, key);
}

} // extern "C"
