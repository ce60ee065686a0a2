// Item records: filling, copying, checking, number conversions and the grouping of indexed
// records into collections and back.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boundsafe.h"
#include "config_client_internal.h"
#include "vyra_os_mem.h"

namespace {

// A number text: not empty; a digit first, or a sign where allowed; after that only digits.
bool NumberText(const char *text, bool signAllowed)
{
    // A lone sign such as "-" passes this test; VyraConfigStrToIntValue refuses it later because
    // no digit is converted. "+5" needs signAllowed, while " 5" and "5x" are refused in both
    // modes.
    const char first = text[0];
    if (first == '\0') {
        return false;
    }
    const bool firstOk = (first >= '0' && first <= '9') || (signAllowed && (first == '+' || first == '-'));
    if (!firstOk) {
        return false;
    }
    for (const char *p = text + 1; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    return true;
}

// The common body of the five number readers: check the text, then convert it as a signed
// 32-bit number. The record is the caller's copy, so a NUL can be forced at its end.
int ParseNumber(ConfigValueRecord &value, bool signAllowed, int32_t *out)
{
    value.data[VYRA_OM_CONFIG_VALUE_LEN - 1u] = '\0';
    // The strict check comes first because strtoll on its own would skip leading blanks and accept
    // a sign. IsDig returns 0 for a good text, not for a bad one.
    if (IsDig(value.data, signAllowed ? 1 : 0) != 0) {
        return -1;
    }
    if (VyraConfigStrToIntValue(value.data, out) != 0) {
        CFG_LOG_GENERAL(1, "VyraConfigStrToIntValue failed.");
        return -1;
    }
    return 0;
}

bool SameKey(const tagVyraOmConfigVal &a, const tagVyraOmConfigVal &b)
{
    // keyLen takes no part: records whose key text agrees belong together. The bound stops the
    // comparison at the field's end when a NUL is missing.
    return strncmp(a.key, b.key, VYRA_OM_CONFIG_KEY_LEN) == 0;
}

} // namespace

extern "C" int VyraOmConfigcopyStr2Key(tagVyraOmConfigVal *item, const char *text)
{
    if (item == nullptr || text == nullptr) {
        CFG_LOG_GENERAL(1, "VyraOmConfigcopyStr2Key param is null");
        return -1;
    }
    const size_t len = strnlen(text, VYRA_OM_CONFIG_KEY_LEN);
    // The scan stops at the field's size, so a result of VYRA_OM_CONFIG_KEY_LEN means that the
    // text and its NUL do not fit. An empty key is refused, and item is unchanged on this path.
    if (len == 0u || len >= VYRA_OM_CONFIG_KEY_LEN) {
        return -1;
    }
    item->keyLen = static_cast<uint8_t>(len);
    return strcpy_s(item->key, sizeof(item->key), text);
}

extern "C" int VyraOmConfigcopyStr2Val(ConfigValueRecord *value, const char *text)
{
    if (value == nullptr || text == nullptr) {
        CFG_LOG_GENERAL(1, "VyraOmConfigcopyStr2Val param is null");
        return -1;
    }
    const size_t len = strnlen(text, VYRA_OM_CONFIG_VALUE_LEN);
    if (len >= VYRA_OM_CONFIG_VALUE_LEN) {
        return -1;
    }
    value->len = static_cast<uint32_t>(len);
    return strcpy_s(value->data, sizeof(value->data), text);
}

extern "C" int VyraOmConfigcopyKey(tagVyraOmConfigVal *item, VyraOmConfigKey key)
{
    if (item == nullptr) {
        CFG_LOG_GENERAL(1, "VyraOmConfigcopyKey param is null");
        return -1;
    }
    item->keyLen = key.keyLen;
    // The extra byte brings the NUL along: keyLen 3 copies 4 bytes. keyLen has to describe key.key
    // correctly, as the text itself is not looked at; a length beyond the key field is refused by
    // memcpy_s.
    return memcpy_s(item->key, sizeof(item->key), key.key, static_cast<size_t>(key.keyLen) + 1u);
}

extern "C" int VyraOmConfigcopyVal(ConfigValueRecord *dest, ConfigValueRecord src)
{
    if (dest == nullptr) {
        CFG_LOG_GENERAL(1, "VyraOmConfigcopyVal param is null");
        return -1;
    }
    // At most src.len characters are taken, so src.data needs no NUL when len is right. A text
    // that leaves no room for the NUL in dest is refused, and dest->len keeps its old value then.
    const int ret = strncpy_s(dest->data, sizeof(dest->data), src.data, src.len);
    if (ret != 0) {
        CFG_LOG_GENERAL(1, "ConfigcopyVal strncpy_s failed, ret = %d", ret);
        return -1;
    }
    dest->len = src.len;
    return 0;
}

extern "C" int VyraOmConfigcopyItem(tagVyraOmConfigVal *dest, tagVyraOmConfigVal src)
{
    if (dest == nullptr) {
        CFG_LOG_GENERAL(1, "VyraOmConfigcopyItem param is null");
        return -1;
    }
    const int ret = VyraOmConfigcopyKey(dest, src.keyRec);
    if (ret != 0) {
        return ret;
    }
    return VyraOmConfigcopyVal(&dest->value, src.value);
}

extern "C" int VyraOmConfigcopyValWithIndex(ConfigIndexedValue *dest, ConfigIndexedValue src)
{
    if (dest == nullptr) {
        CFG_LOG_GENERAL(1, "VyraOmConfigcopyValWithIndex param is null");
        return -1;
    }
    const int ret = VyraOmConfigcopyVal(&dest->val, src.val);
    // The index is stored even if the value could not be copied, so go by the return value.
    dest->index = src.index;
    return ret;
}

extern "C" int VyraOmConfigcopyCollection(ConfigCollectionItem *dest, ConfigCollectionItem src)
{
    // A source that claims values but has no array could not be copied from.
    if (dest == nullptr || dest->vals == nullptr || (src.valueCount != 0u && src.vals == nullptr)) {
        CFG_LOG_GENERAL(1, "VyraOmConfigcopyCollection param is null");
        return -1;
    }
    if (memcpy_s(dest->key, sizeof(dest->key), src.key, sizeof(src.key)) != 0) {
        return -1;
    }
    dest->keyLen = src.keyLen;
    // dest->vals must already have room for src.valueCount values; nothing is allocated here.
    dest->valueCount = src.valueCount;
    for (uint32_t i = 0; i < src.valueCount; ++i) {
        if (VyraOmConfigcopyValWithIndex(&dest->vals[i], src.vals[i]) != 0) {
            return -1;
        }
    }
    return 0;
}

extern "C" int VyraOmConfigcopyCollections(ConfigCollections *dest, uint32_t count, const ConfigCollectionItem *src)
{
    if (dest == nullptr || dest->item == nullptr || src == nullptr) {
        CFG_LOG_GENERAL(1, "VyraOmConfigcopyCollections param is null");
        return -1;
    }
    dest->count = count;
    // Copying nothing counts as an error, though dest->count has been set to 0 by then.
    if (count == 0u) {
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // dest->item must hold count entries whose vals arrays are already allocated. The first
        // failure ends the loop, and the later entries stay as they were.
        const int ret = VyraOmConfigcopyCollection(&dest->item[i], src[i]);
        if (ret != 0) {
            return ret;
        }
    }
    return 0;
}

namespace {

// Writes one number as the value text with its length.
template <typename T>
int SetNumberText(ConfigValueRecord *value, const char *format, T number, const char *name)
{
    if (value == nullptr) {
        CFG_LOG_GENERAL(1, "%s param is null", name);
        return -1;
    }
    // format has to match T exactly, as variable arguments are not converted to fit it; the two
    // callers cast to the long long types for that reason, because the 64-bit typedefs differ
    // between platforms. 42 becomes "42" with len 2.
    const int n = snprintf_s(value->data, sizeof(value->data), sizeof(value->data) - 1u, format, number);
    if (n < 0) {
        return -1;
    }
    value->len = static_cast<uint32_t>(n);
    return 0;
}

} // namespace

extern "C" int VyraOmConfigsetUintValue(ConfigValueRecord *value, uint64_t number)
{
    return SetNumberText(value, "%llu", static_cast<unsigned long long>(number), "VyraOmConfigsetUintValue");
}

extern "C" int VyraOmConfigsetIntValue(ConfigValueRecord *value, int64_t number)
{
    return SetNumberText(value, "%lld", static_cast<long long>(number), "VyraOmConfigsetIntValue");
}

extern "C" int IsDig(const char *text, int signAllowed)
{
    if (text == nullptr) {
        CFG_LOG_GENERAL(1, "IsDig param is null");
        return -1;
    }
    return NumberText(text, signAllowed != 0) ? 0 : -1;
}

extern "C" int VyraConfigStrToIntValue(const char *text, int32_t *out)
{
    if (text == nullptr || out == nullptr) {
        CFG_LOG_GENERAL(1, "ptr is null");
        return -1;
    }
    // The number is a signed 32-bit one whatever width the platform's long has: a wider
    // result is clamped and reported as the overflow it would have been.
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would be taken for
    // this call's.
    errno = 0;
    long long wide = strtoll(text, &end, 10);
    bool range = (errno == ERANGE);
    // 2147483647 passes unchanged with range still false; 2147483648 is clamped to the same number
    // but with range set, and that flag is what tells them apart below.
    if (wide > INT32_MAX) {
        wide = INT32_MAX;
        range = true;
    } else if (wide < INT32_MIN) {
        wide = INT32_MIN;
        range = true;
    }
    *out = static_cast<int32_t>(wide);
    // Nothing was converted, or something is left over as in "12x". *out has been written by now,
    // 12 in this example, so it means nothing unless 0 is returned.
    if (end == text || *end != '\0') {
        CFG_LOG_GENERAL(1, "invalid str = %s.", text);
        return -1;
    }
    if (range && (wide == INT32_MAX || wide == INT32_MIN)) {
        CFG_LOG_GENERAL(1, "Overflow condition occurred.str = %s.", text);
        return -1;
    }
    return 0;
}

namespace {

// One number reader: the text as a signed 32-bit number, refused when it exceeds limit, then
// widened into the caller's type (a 32-bit result sign-extends into the 64-bit types).
template <typename T>
int ReadNumber(T *out, ConfigValueRecord &value, bool signAllowed, int32_t limit, const char *name)
{
    if (out == nullptr) {
        CFG_LOG_GENERAL(1, "%s param is null", name);
        return -1;
    }
    // The text is converted into a local number, so *out is written on success alone. There is no
    // lower limit to test: the unsigned readers pass signAllowed as false, which refuses a minus
    // sign.
    int32_t number = 0;
    if (ParseNumber(value, signAllowed, &number) != 0) {
        return -1;
    }
    // A value that does not fit the type is refused rather than cut to its low bits.
    if (number > limit) {
        CFG_LOG_GENERAL(1, "%s out of range: %d", name, number);
        return -1;
    }
    *out = static_cast<T>(static_cast<int64_t>(number));
    return 0;
}

} // namespace

extern "C" int VyraOmConfigstr2U8Value(uint8_t *out, ConfigValueRecord value)
{
    // "255" is accepted and "256" refused; a plain cast would have turned 256 into 0.
    return ReadNumber(out, value, false, UINT8_MAX, "VyraOmConfigstr2U8Value");
}

extern "C" int VyraOmConfigstr2U32Value(uint32_t *out, ConfigValueRecord value)
{
    // The conversion passes through a signed 32-bit number, so the top value here is 2147483647
    // and not 4294967295.
    return ReadNumber(out, value, false, INT32_MAX, "VyraOmConfigstr2U32Value");
}

extern "C" int VyraOmConfigstr2I32Value(int32_t *out, ConfigValueRecord value)
{
    return ReadNumber(out, value, true, INT32_MAX, "VyraOmConfigstr2I32Value");
}

extern "C" int VyraOmConfigstr2U64Value(uint64_t *out, ConfigValueRecord value)
{
    return ReadNumber(out, value, false, INT32_MAX, "VyraOmConfigstr2U64Value");
}

extern "C" int VyraOmConfigstr2I64Value(int64_t *out, ConfigValueRecord value)
{
    return ReadNumber(out, value, true, INT32_MAX, "VyraOmConfigstr2I64Value");
}

extern "C" uint32_t CheckKey(tagVyraOmConfigVal *item)
{
    if (item == nullptr) {
        CFG_LOG_STORM(1, "key is null");
        return VYRA_OM_CONFIG_CHECK_NULL;
    }
    // Written into the caller's record before strlen, which is then bounded by the field.
    item->key[VYRA_OM_CONFIG_KEY_LEN - 1u] = '\0';
    const size_t len = strlen(item->key);
    if (len != item->keyLen) {
        CFG_LOG_STORM(1, "key: %s-%d, len: %zu", item->key, static_cast<int>(item->keyLen), len);
        return VYRA_OM_CONFIG_CHECK_LEN;
    }
    return 0;
}

extern "C" uint32_t CheckVal(ConfigValueRecord *value)
{
    if (value == nullptr) {
        CFG_LOG_STORM(1, "%s", "val is null");
        return VYRA_OM_CONFIG_CHECK_NULL;
    }
    value->data[VYRA_OM_CONFIG_VALUE_LEN - 1u] = '\0';
    const size_t len = strlen(value->data);
    // data and len must agree: an empty text needs len 0, and a text that filled the whole field
    // is one character shorter after the forced NUL.
    if (len != value->len) {
        CFG_LOG_STORM(1, "%d, len: %zu", static_cast<int>(value->len), len);
        return VYRA_OM_CONFIG_CHECK_LEN;
    }
    return 0;
}

extern "C" uint32_t GetItemCnt(const ConfigIndexedRecord *records, uint32_t count)
{
    if (records == nullptr || count == 0u) {
        CFG_LOG_STORM(1, "GetItemCnt failed, param is null");
        // The error code shares the return value with real counts, so a caller has to rule out
        // null and zero itself, as ConfigBuildCollections does.
        return VYRA_OM_CONFIG_ERR_NULL;
    }
    uint32_t groups = 1;
    for (uint32_t i = 1; i < count; ++i) {
        // Neighbours alone are compared, so equal keys must be adjacent: A A B gives 2 groups, A B
        // A gives 3.
        if (!SameKey(records[i].item, records[i - 1u].item)) {
            ++groups;
        }
    }
    return groups;
}

extern "C" uint32_t Index2collections(const ConfigIndexedRecord *records, uint32_t count, ConfigCollections **out)
{
    // This entry caps the number of records; ConfigBuildCollections caps groups and values per key
    // instead, and VyraOmConfigGetBasic calls it directly for long replies.
    if (records == nullptr || out == nullptr || count == 0u || count > VYRA_OM_CONFIG_MAX_ITEMS) {
        return VYRA_OM_CONFIG_ERR_NULL;
    }
    return ConfigBuildCollections(records, count, out);
}

extern "C" uint32_t ConfigBuildCollections(const ConfigIndexedRecord *records, uint32_t count,
                                           ConfigCollections **out)
{
    if (records == nullptr || out == nullptr || count == 0u) {
        return VYRA_OM_CONFIG_ERR_NULL;
    }
    *out = nullptr;
    const uint32_t groups = GetItemCnt(records, count);
    // The collections hold at most 500 items: more could never be freed.
    if (groups > VYRA_OM_CONFIG_MAX_ITEMS) {
        CFG_LOG_GENERAL(1, "Index2collections: %u items, at most %u", groups, VYRA_OM_CONFIG_MAX_ITEMS);
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    // The value count of an item is one byte: a longer run of one key cannot be held.
    for (uint32_t start = 0; start < count;) {
        // Runs of equal keys are measured here before any memory is taken, so these refusals leave
        // *out null. For A A B the runs are 0 to 1 and 2 alone.
        uint32_t end = start + 1u;
        while (end < count && SameKey(records[end].item, records[start].item)) {
            ++end;
        }
        if (end - start > VYRA_OM_CONFIG_MAX_VALUES) {
            CFG_LOG_GENERAL(1, "Index2collections: %u values of one key, at most %u", end - start,
                            VYRA_OM_CONFIG_MAX_VALUES);
            return VYRA_OM_CONFIG_ERR_BAD_REPLY;
        }
        start = end;
    }
    auto *des = static_cast<ConfigCollections *>(OsMemMalloc(sizeof(ConfigCollections)));
    if (des == nullptr) {
        CFG_LOG_GENERAL(1, "VyraOmConfigGetBasic: OsMemMalloc failed");
        return VYRA_OM_CONFIG_ERR_MEM;
    }
    // Zeroed and then published through *out at once: if a later step fails, the caller finds the
    // partial result there and must pass it to VyraOmConfigFreeCollections. That function accepts
    // a null item with count 0.
    std::memset(des, 0, sizeof(*des));
    *out = des;
    des->item = static_cast<ConfigCollectionItem *>(OsMemMalloc(sizeof(ConfigCollectionItem) * groups));
    if (des->item == nullptr) {
        CFG_LOG_GENERAL(1, "VyraOmConfigGetBasic: OsMemMalloc(des->item:%d) failed", static_cast<int>(groups));
        return VYRA_OM_CONFIG_ERR_MEM;
    }
    // Null vals in the entries not built yet let VyraOmConfigFreeCollections walk all count
    // entries after a failure halfway. count is therefore set after this and not before.
    std::memset(des->item, 0, sizeof(ConfigCollectionItem) * groups);
    des->count = groups;

    uint32_t built = 0;
    for (uint32_t start = 0; start < count && built < groups;) {
        uint32_t end = start + 1u;
        while (end < count && SameKey(records[end].item, records[start].item)) {
            ++end;
        }
        ConfigCollectionItem &dst = des->item[built];
        const tagVyraOmConfigVal &first = records[start].item;
        if (memcpy_s(dst.key, sizeof(dst.key), first.key, sizeof(first.key)) != 0) {
            CFG_LOG_GENERAL(1, "VyraOmConfigcopyKey failed");
        }
        dst.key[VYRA_OM_CONFIG_KEY_LEN - 1u] = '\0';
        dst.keyLen = first.keyLen;
        dst.valueCount = static_cast<uint8_t>(end - start);
        dst.vals = static_cast<ConfigIndexedValue *>(OsMemMalloc(sizeof(ConfigIndexedValue) * (end - start)));
        if (dst.vals == nullptr) {
            CFG_LOG_GENERAL(1, "VyraOmConfigGetBasic: OsMemMalloc(des->item[index].vals):%d failed",
                            static_cast<int>(built));
            dst.valueCount = 0;
            return VYRA_OM_CONFIG_ERR_MEM;
        }
        for (uint32_t i = start; i < end; ++i) {
            ConfigIndexedValue &v = dst.vals[i - start];
            // The value is copied, so the result does not point into records, which for
            // VyraOmConfigGetBasic is the reply's memory.
            std::memcpy(&v.val, &records[i].item.value, sizeof(ConfigValueRecord));
            v.index = records[i].index;
        }
        ++built;
        start = end;
    }
    if (built != groups) {
        CFG_LOG_GENERAL(1, "VYRA_OM_CONFIG_BUG : %d-%d", static_cast<int>(built), static_cast<int>(groups));
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    return 0;
}

extern "C" uint32_t VyraOmConfigIndex2Collections(const ConfigIndexedRecord *records, uint32_t count,
                                                  ConfigCollections **out)
{
    return Index2collections(records, count, out);
}

extern "C" uint32_t collections2Index(const ConfigCollections *collections, tagVyraOmConfigVal *out)
{
    if (collections == nullptr || out == nullptr || (collections->count != 0u && collections->item == nullptr)) {
        return VYRA_OM_CONFIG_ERR_NULL;
    }
    // next runs across all items and gives the next free slot; out must have room for the sum of
    // the value counts, which VyraOmConfigSetCollections works out beforehand.
    uint32_t next = 0;
    for (uint32_t i = 0; i < collections->count; ++i) {
        const ConfigCollectionItem &item = collections->item[i];
        if (item.valueCount == 0u) {
            continue;
        }
        if (item.vals == nullptr) {
            return VYRA_OM_CONFIG_ERR_BAD_REPLY;
        }
        char key[VYRA_OM_CONFIG_KEY_LEN];
        std::memcpy(key, item.key, sizeof(key));
        key[VYRA_OM_CONFIG_KEY_LEN - 1u] = '\0';
        for (uint32_t v = 0; v < item.valueCount; ++v) {
            tagVyraOmConfigVal &dst = out[next++];
            // The suffix is the value's stored index, not its position: key "a.b" with indexes 0
            // and 3 gives "a.b.0" and "a.b.3".
            const int n = snprintf_s(dst.key, sizeof(dst.key), sizeof(dst.key) - 1u, "%s.%d", key,
                                     static_cast<int>(item.vals[v].index));
            if (n <= 0) {
                return VYRA_OM_CONFIG_ERR_BAD_REPLY;
            }
            dst.keyLen = static_cast<uint8_t>(n);
            char text[VYRA_OM_CONFIG_VALUE_LEN];
            std::memcpy(text, item.vals[v].data, sizeof(text));
            text[VYRA_OM_CONFIG_VALUE_LEN - 1u] = '\0';
            if (strcpy_s(dst.value.data, sizeof(dst.value.data), text) != 0) {
                return VYRA_OM_CONFIG_ERR_BAD_REPLY;
            }
            dst.value.len = static_cast<uint32_t>(strlen(dst.value.data));
        }
    }
    return 0;
}

extern "C" void VyraOmConfigFreeCollections(ConfigCollections *collections)
{
    // Above the cap nothing is freed at all, which is why ConfigBuildCollections refuses to build
    // more groups than that.
    if (collections == nullptr || collections->count > VYRA_OM_CONFIG_MAX_ITEMS) {
        return;
    }
    // Freed from the inside out: the vals pointers live in the item array and the item pointer
    // lives in collections, so each has to be read before its holder is freed.
    if (collections->item != nullptr) {
        for (uint32_t i = 0; i < collections->count; ++i) {
            if (collections->item[i].vals != nullptr) {
                (void)OsMemFree(collections->item[i].vals);
            }
        }
        (void)OsMemFree(collections->item);
    }
    (void)OsMemFree(collections);
}
