// String-keyed variant of the hash table: the table owns a private copy of every key.

#include <cstring>

#include "vos_hash.h"

#include "vyra_os_mem.h"

namespace {

constexpr const char *kSourceFile = "vos_str_hash";

uintptr_t StrKeyDup(uintptr_t key)
{
    const char *text = reinterpret_cast<const char *>(key);
    if (text == nullptr) {
        return 0;
    }
    size_t len = std::strlen(text);
    auto *copy = static_cast<char *>(OSMemTypeMallocMon(len + 1, OS_MEM_TYPE_DYN, 0u, __LINE__, kSourceFile));
    if (copy == nullptr) {
        return 0;
    }
    std::memcpy(copy, text, len + 1);
    return reinterpret_cast<uintptr_t>(copy);
}

void StrKeyFree(uintptr_t key)
{
    void *copy = reinterpret_cast<void *>(key);
    if (copy != nullptr) {
        (void)OSMemTypeFreeMon(copy, OS_MEM_TYPE_DYN, 0u, __LINE__, kSourceFile);
    }
}

} // namespace

extern "C" {

uint32_t VOS_HashCodeCalcStr(uintptr_t key, uint32_t bucketNum)
{
    const char *text = reinterpret_cast<const char *>(key);
    uint32_t h = 0;
    if (text != nullptr) {
        for (; *text != '\0'; ++text) {
            // Each byte counts as a signed char: bytes above 0x7F subtract.
            h = h * 131u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
        }
    }
    return bucketNum == 0 ? h : h % bucketNum;
}

bool VOS_HashMatchStr(uintptr_t key1, uintptr_t key2)
{
    const char *a = reinterpret_cast<const char *>(key1);
    const char *b = reinterpret_cast<const char *>(key2);
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return std::strcmp(a, b) == 0;
}

VosHashTable *VOS_StrHashCreate(uint32_t buckets)
{
    const VosDupFreeFuncPair keyOps = {StrKeyDup, StrKeyFree};
    return VOS_HashCreate(buckets, VOS_HashCodeCalcStr, VOS_HashMatchStr, &keyOps, nullptr);
}

int VOS_StrHashInsert(VosHashTable *table, const char *key, uintptr_t value)
{
    return VOS_HashInsert(table, reinterpret_cast<uintptr_t>(key), value);
}

VosHashIterator VOS_StrHashFind(VosHashTable *table, const char *key)
{
    return VOS_HashFind(table, reinterpret_cast<uintptr_t>(key));
}

VosHashIterator VOS_StrHashErase(VosHashTable *table, const char *key)
{
    return VOS_HashErase(table, reinterpret_cast<uintptr_t>(key));
}

} // extern "C"
