// The video service's settings in the configuration service: the typed accessors (each with its
// own number rule, kept apart on purpose: callers rely on the differences), the key parsers, the
// dispatch lookup and the change callback the configuration client calls for the module "VIDEO".
#include "jbxv_configset_common.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jbxv_cam_config.h"
#include "video_master_internal.h"
#include "vyra_os_mem.h"
#include "vyra_video_device_info.h"

namespace {

// Turns setting keys and value texts into requests to the configuration client and its answers
// back into numbers or text. Every request starts as a cleared item from MakeItem, and answers are
// cut off inside their field before a parser sees them. Change notices run the other way: each
// item is logged, its key is looked up, and the handler found gets the item itself. No state is
// kept between calls. Several accessors return 0 on a CPU that is not the master without touching
// their output, so callers must give it a start value.
constexpr uint32_t kPresetNum = 32u;
constexpr uint32_t kEngNum = 16u;

// Clears the whole request before the key goes in, so value text and length start at zero and no
// leftover stack bytes reach the client. False means the client's copy refused the key.
bool MakeItem(const char *key, tagVyraOmConfigVal *item)
{
    std::memset(item, 0, sizeof *item);
    return VyraOmConfigcopyStr2Key(item, key) == 0;
}

// A value text from the client ends inside its 1024 bytes, whatever the client answered.
void Terminate(ConfigValueRecord *value)
{
    value->data[VYRA_OM_CONFIG_VALUE_LEN - 1u] = '\0';
}

// The whole text as one signed decimal number within 32 bits (the platform's long is wider,
// so the range is checked here, not left to strtol).
bool WholeInt32(const char *text, int32_t *out)
{
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    // strtoll sets errno only on failure, so a value left by an earlier call would make a good
    // number look out of range.
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    // The end test refuses trailing text: " 12" passes because strtoll skips leading white space,
    // "12 " does not. "2147483648" parses as a long long and falls to the range test.
    if (errno != 0 || end == text || *end != '\0' || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

// One value by the rule of the number reads: 0, or -1 with the invalid marker stored.
int ParseSlot(const char *text, uint32_t *slot)
{
    int32_t v = 0;
    // Text that spells the marker's own bit pattern is refused as well, so a marker in the slot
    // can only mean failure. Negative numbers keep their bits: "-5" is stored as 4294967291, and a
    // cast to int32_t gives -5 back.
    if (!WholeInt32(text, &v) || static_cast<uint32_t>(v) == VIDEO_CFG_INVALID_NUMBER) {
        *slot = VIDEO_CFG_INVALID_NUMBER;
        return -1;
    }
    *slot = static_cast<uint32_t>(v);
    return 0;
}

// The leading decimal part as atoi takes it (white space, a sign, digits), range-checked:
// false when no digit leads or the number does not fit in 32 bits.
bool LeadingInt32(const char *text, int32_t *out)
{
    const char *p = text;
    // The cast keeps bytes above 127 from reaching isspace as negative numbers, which it does not
    // allow.
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)) != 0) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') {
        *out = 0;
        return true;  // atoi gives 0: the caller's "exactly 0" rule decides
    }
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Checked at each digit, so v cannot overflow however long the text is. The bound is one
        // above INT32_MAX because 2147483648 must survive until the sign is applied: with a minus
        // it is INT32_MIN and valid, without one the range test below refuses it.
        if (v > static_cast<long long>(INT32_MAX) + 1) {
            return false;
        }
    }
    v = negative ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

using SingleRead = uint32_t (*)(tagVyraOmConfigVal *);
using InstanceRead = uint32_t (*)(VyraOmConfigKey, ConfigValueRecord **, uint32_t *);

// Shared body of the two public slot reads. A count of 1 goes through single and its one value; a
// larger count goes through instances with the bare key. defaults does not change the reading, it
// only adds a log entry to the trace when an instance read fails.
int StringGet(const char *key, uint32_t *values, uint32_t count, SingleRead single, InstanceRead instances,
              bool defaults)
{
    if (key == nullptr || values == nullptr || count == 0u) {
        VM_LOG_ERR("input param error, len = %u", count);
        VM_TRACE_ERR("input param error, len = %u", count);
        return -1;
    }
    // Returns success with values untouched, which a caller cannot tell from a real read.
    if (!IsMasterCpu()) {
        return 0;
    }
    tagVyraOmConfigVal item;
    if (!MakeItem(key, &item)) {
        VM_LOG_ERR("input param error, len = %u", count);
        // A key that does not fit is reported with the code a failed read of the same kind would
        // give: 1 for a single value, -1 for instances.
        return count == 1u ? 1 : -1;
    }
    if (count == 1u) {
        uint32_t ret = single(&item);
        if (ret != 0u) {
            VM_LOG_ERR("%s get fail, errorNum [%u]", key, ret);
            VM_TRACE_ERR("%s get fail, errorNum [%u]", key, ret);
            return 1;
        }
        Terminate(&item.value);
        if (ParseSlot(item.value.data, &values[0]) != 0) {
            VM_LOG_ERR("get param fail! invalid uint number!");
            VM_TRACE_ERR("get param fail! invalid uint number!");
            return -1;
        }
        return 0;
    }
    // The client hands back a buffer that this function must release, so every path below frees it
    // when it is set, the failed read included.
    ConfigValueRecord *got = nullptr;
    uint32_t m = 0u;
    uint32_t ret = instances(item.keyRec, &got, &m);
    if (ret != 0u) {
        if (defaults) {
            VM_LOG_ERR("%s get fail, result[%u]", key, ret);
        }
        VM_TRACE_ERR("%s get fail, result[%u]", key, ret);
        if (got != nullptr) {
            (void)OSMemTypeFreeMon(got, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
        }
        return -1;
    }
    int rc = 0;
    // The smaller of the two counts bounds the loop. With count 4 and two instances returned, only
    // values[0] and values[1] are written, the rest keep what the caller put there, and the result
    // is still 0. Surplus instances are ignored.
    const uint32_t k = got == nullptr ? 0u : (m < count ? m : count);
    for (uint32_t i = 0; i < k; ++i) {
        Terminate(&got[i]);
        // At the first bad text the earlier slots keep their numbers, this one holds the invalid
        // marker and later ones are untouched. Leaving the loop by break, not return, lets the
        // buffer be freed below.
        if (ParseSlot(got[i].data, &values[i]) != 0) {
            VM_LOG_ERR("get param : %u fail!", i);
            VM_TRACE_ERR("get param : %u fail!", i);
            rc = -1;
            break;
        }
        VM_TRACE_DEBUG("get param : %u", values[i]);
    }
    if (got != nullptr) {
        (void)OSMemTypeFreeMon(got, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
    }
    return rc;
}

void UpperInPlace(char *text)
{
    for (; *text != '\0'; ++text) {
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
    }
}

// A bounded, writable copy of a key for the parsers that upper-case in place.
void CopyKey(const char *key, char (&out)[VYRA_OM_CONFIG_KEY_LEN])
{
    // A key too long for the buffer is cut, not refused; the parsers then see only its beginning.
    std::snprintf(out, sizeof out, "%s", key);
}

}  // namespace

// ---- Reads and writes ---------------------------------------------------------------------------

int VyraVideoStringGet(const char *key, uint32_t *values, uint32_t count)
{
    return StringGet(key, values, count, VyraOmConfigStringGet, VyraOmConfigStringInstGet, false);
}

// Same number rule and return codes as VyraVideoStringGet, but asks the client's default-value
// calls.
int VyraVideoStringGetDefault(const char *key, uint32_t *values, uint32_t count)
{
    return StringGet(key, values, count, VyraOmConfigStringGetDefault, VyraOmConfigStringInstGetDefault, true);
}

int VyraVideoConfigStringSet(const char *key, int32_t value)
{
    // Tested before the key, so on another CPU even a null key returns 0.
    if (!IsMasterCpu()) {
        return 0;
    }
    tagVyraOmConfigVal item;
    if (key == nullptr || !MakeItem(key, &item)) {
        VM_LOG_ERR("nameParam is null");
        VM_TRACE_ERR("nameParam is null");
        return 1;
    }
    int n = std::snprintf(item.value.data, sizeof item.value.data, "%d", value);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof item.value.data) {
        VM_TRACE_ERR("sprintf_s failed !");
        return 1;
    }
    // snprintf does not count the terminator, so 120 is stored with length 3.
    item.value.len = static_cast<uint32_t>(n);
    uint32_t ret = VyraOmConfigStringSet(item);
    if (ret != 0u) {
        VM_TRACE_ERR("VyraOmConfigStringSet fail ! %x", ret);
        VM_LOG_ERR("VyraOmConfigStringSet %s len %d fail ! %x", key, static_cast<int>(item.keyLen), ret);
        return 1;
    }
    return 0;
}

int VyraVideoConfigStringInstSet(const char *key, const int32_t *values, uint32_t count)
{
    // Arguments are tested before the CPU, so a bad call fails everywhere. At least two values are
    // needed; a single one belongs to VyraVideoConfigStringSet.
    if (key == nullptr || values == nullptr || count < 2u) {
        VM_TRACE_ERR("input param error, len = %u", count);
        return -1;
    }
    if (!IsMasterCpu()) {
        return 0;
    }
    tagVyraOmConfigVal item;
    if (!MakeItem(key, &item)) {
        return -1;
    }
    // All records are formatted before the one client call, so a formatting failure writes
    // nothing. The position in the array is the instance: values[0] goes to the first record.
    std::vector<ConfigValueRecord> recs(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::memset(&recs[i], 0, sizeof recs[i]);
        int n = std::snprintf(recs[i].data, sizeof recs[i].data, "%d", values[i]);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof recs[i].data) {
            VM_TRACE_ERR("sprintf_s failed !");
            return 1;
        }
        recs[i].len = static_cast<uint32_t>(n);
    }
    uint32_t ret = VyraOmConfigStringInstSet(item.keyRec, recs.data(), count);
    if (ret != 0u) {
        VM_TRACE_ERR("ret = %d, %s fail", static_cast<int>(ret), key);
        VM_LOG_ERR("ret = %d, %s fail", static_cast<int>(ret), key);
        return -1;
    }
    return 0;
}

// Has no CPU test, unlike VyraVideoConfigStringSet, so the write goes to the client wherever it is
// called. The number is turned into text by the client's own helper.
int VideoConfigSetInt32(const char *key, int32_t value)
{
    tagVyraOmConfigVal item;
    if (key == nullptr || !MakeItem(key, &item)) {
        // The key may be the null that led here, and printing null with %s is undefined, hence the
        // substitute text.
        VM_LOG_ERR("Copy %s to config key error.", key != nullptr ? key : "(null)");
        VM_TRACE_ERR("Copy %s to config key error.", key != nullptr ? key : "(null)");
        return 1;
    }
    if (VyraOmConfigsetIntValue(&item.value, value) != 0) {
        VM_LOG_ERR("Copy %d to config error.", value);
        VM_TRACE_ERR("Copy %d to config error.", value);
        return 1;
    }
    uint32_t ret = VyraOmConfigStringSet(item);
    if (ret != 0u) {
        VM_LOG_ERR("Set %s:%d failed, ret = %u.", key, value, ret);
        VM_TRACE_ERR("Set %s:%d failed, ret = %u.", key, value, ret);
        return 1;
    }
    VM_LOG_INFO("Set %s:%d success.", key, value);
    VM_TRACE_INFO("Set %s:%d success.", key, value);
    return 0;
}

int VideoConfigGetInt32(const char *key, int32_t *value, bool useDefault)
{
    // Returns before the argument check and leaves *value untouched, so the caller's start value
    // stands as the result.
    if (!IsMasterCpu()) {
        return 0;
    }
    tagVyraOmConfigVal item;
    if (key == nullptr || value == nullptr || !MakeItem(key, &item)) {
        VM_LOG_ERR("input is error");
        return 1;
    }
    uint32_t ret = useDefault ? VyraOmConfigStringGetDefault(&item) : VyraOmConfigStringGet(&item);
    if (ret != 0u) {
        VM_LOG_ERR("Get %s: failed ret = %u.", key, ret);
        VM_TRACE_ERR("Get %s: failed ret = %u.", key, ret);
        return 1;
    }
    Terminate(&item.value);
    int32_t v = 0;
    // Only the leading number counts, so "25fps" reads as 25. Zero is accepted only from the exact
    // text "0": "abc", "00" and an empty text all come out as 0 and are refused here, leaving
    // *value as it was.
    if (!LeadingInt32(item.value.data, &v) || (v == 0 && std::strcmp(item.value.data, "0") != 0)) {
        VM_LOG_ERR("Copy Config Value to %s failed.", key);
        VM_TRACE_ERR("Copy Config Value to %s failed.", key);
        return 1;
    }
    *value = v;
    return 0;
}

// Reads one instance by its full key, such as name.3 for instance 3, on any CPU. Unlike
// VideoConfigGetInt32 it demands that the whole text is a number.
int VideoConfigInstGetInt32(const char *name, uint32_t instance, int32_t *value)
{
    if (name == nullptr || value == nullptr) {
        VM_LOG_ERR("input is error");
        return 1;
    }
    char key[VYRA_OM_CONFIG_KEY_LEN + 1u];
    int n = std::snprintf(key, sizeof key, "%s.%u", name, instance);
    // snprintf returns the length the full key would have, so a cut key is noticed here. The
    // longest key accepted leaves room for its terminator in the client's field. This failure
    // returns -1, the others 1.
    if (n < 0 || static_cast<size_t>(n) >= VYRA_OM_CONFIG_KEY_LEN) {
        VM_TRACE_ERR("%s is %d.", "strLen", -1);
        return -1;
    }
    tagVyraOmConfigVal item;
    if (!MakeItem(key, &item)) {
        VM_LOG_ERR("Copy %s to config error.", key);
        VM_TRACE_ERR("Copy %s to config error.", key);
        return 1;
    }
    uint32_t ret = VyraOmConfigStringGet(&item);
    if (ret != 0u) {
        VM_LOG_ERR("Get %s: failed ret = %u.", key, ret);
        VM_TRACE_ERR("Get %s: failed ret = %u.", key, ret);
        return 1;
    }
    Terminate(&item.value);
    int32_t v = 0;
    // Text that is no number counts as a successful read: "25fps" stores the marker and returns 0.
    // Callers must compare *value with VIDEO_CFG_INVALID_NUMBER as well as test the result.
    if (!WholeInt32(item.value.data, &v)) {
        *value = static_cast<int32_t>(VIDEO_CFG_INVALID_NUMBER);
        return 0;
    }
    // Reached by whole numbers equal to zero but written otherwise, such as "00" or "-0"; they
    // fail with *value unchanged.
    if (v == 0 && std::strcmp(item.value.data, "0") != 0) {
        VM_LOG_ERR("Copy Config Value to %s failed.", key);
        VM_TRACE_ERR("Copy Config Value to %s failed.", key);
        return 1;
    }
    *value = v;
    return 0;
}

int VideoConfigStringSet(const char *key, const char *text)
{
    if (key == nullptr || text == nullptr) {
        VM_LOG_ERR("input is error");
        return 1;
    }
    if (!IsMasterCpu()) {
        return 0;
    }
    tagVyraOmConfigVal item;
    // The text is copied only once the key is accepted, and a refusal of either ends the call
    // before anything is written.
    if (!MakeItem(key, &item) || VyraOmConfigcopyStr2Val(&item.value, text) != 0) {
        VM_LOG_ERR("strcpy_s failed !");
        return 1;
    }
    if (VyraOmConfigStringSet(item) != 0u) {
        VM_LOG_ERR("VyraOmConfigStringSet fail !");
        return 1;
    }
    return 0;
}

// Asks the client on any CPU, so a result of 0 does mean that text was filled.
int VideoConfigStringGet(const char *key, char *text)
{
    if (key == nullptr || text == nullptr) {
        VM_LOG_ERR("input is error");
        return 1;
    }
    tagVyraOmConfigVal item;
    if (!MakeItem(key, &item)) {
        VM_LOG_ERR("Copy %s to config error.", key);
        return 1;
    }
    uint32_t ret = VyraOmConfigStringGet(&item);
    if (ret != 0u) {
        VM_LOG_ERR("Get %s: failed ret = %u.", key, ret);
        VM_TRACE_ERR("Get %s: failed ret = %u.", key, ret);
        return 1;
    }
    Terminate(&item.value);
    // The whole fixed-size field is copied, not just the text up to its terminator. Even a value
    // of "1" writes the caller's buffer to its end, so a shorter buffer would be overrun.
    std::memcpy(text, item.value.data, VYRA_OM_CONFIG_VALUE_LEN);
    return 0;
}

// ---- Key parsers ----------------------------------------------------------------------------------

int GetNumAfterKeyName(char *key, char *word, uint32_t *out)
{
    if (key == nullptr || word == nullptr || out == nullptr) {
        return 1;
    }
    // Both strings are changed in place to make the search ignore case, so neither may be a string
    // literal.
    UpperInPlace(key);
    UpperInPlace(word);
    // Only the first occurrence of the word is looked at; a later one followed by a number is not
    // tried.
    const char *at = std::strstr(key, word);
    const size_t wordLen = std::strlen(word);
    if (at == nullptr || at[wordLen] == '\0') {
        VM_LOG_ERR("find string error! keyName[%s]", key);
        VM_TRACE_ERR("find string error! keyName[%s]", key);
        return 1;
    }
    const char *p = at + wordLen;
    // The digits must follow the word directly: with the word PREPOS, "PREPOS12.X" gives 12 and
    // ignores the rest, while "PREPOS.12" fails.
    if (*p < '0' || *p > '9') {
        VM_LOG_ERR("parameter parsing error! keyName[%s]", key);
        VM_TRACE_ERR("parameter parsing error! keyName[%s]", key);
        return 1;
    }
    // 64 bits wide, so that one more digit on a value that still passed the 32-bit test cannot
    // wrap before the next test.
    uint64_t v = 0u;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10u + static_cast<uint64_t>(*p - '0');
        // A number past 32 bits names nothing: it must not wrap into a valid one.
        if (v > UINT32_MAX) {
            VM_LOG_ERR("parameter parsing error! keyName[%s]", key);
            VM_TRACE_ERR("parameter parsing error! keyName[%s]", key);
            return 1;
        }
    }
    *out = static_cast<uint32_t>(v);
    return 0;
}

namespace {

// The number after word in key (a copy of word is upper-cased, key in place), the parser's
// failure logged: 0, 1 not parsed, 2 parsed but not below limit.
int NumberBelow(char *key, const char *wordText, uint32_t limit, uint32_t *n)
{
    // The parser upper-cases its word, so the literal passed by the callers needs a writable copy.
    // Words beyond 31 characters would be cut.
    char word[32];
    std::snprintf(word, sizeof word, "%s", wordText);
    int ret = GetNumAfterKeyName(key, word, n);
    if (ret != 0) {
        VM_LOG_ERR("GetNumAfterKeyName fail ret:[%d]!", ret);
        VM_TRACE_ERR("GetNumAfterKeyName fail ret:[%d]!", ret);
        return 1;
    }
    // *n is already filled when 2 is returned, which lets the callers log the number they refuse.
    return *n < limit ? 0 : 2;
}

}  // namespace

// Accepts preset numbers 0 to 31 and writes *out only on success. Off the master CPU it fails, so
// VyraVideoIsPresetCfgItem and the preset branch of the dispatch lookup find nothing there either.
int GetKeyNamePrepos(char *key, uint32_t *out)
{
    if (key == nullptr || out == nullptr || !IsMasterCpu()) {
        return 1;
    }
    uint32_t n = 0u;
    int ret = NumberBelow(key, "Prepos", kPresetNum, &n);
    if (ret == 2) {
        VM_LOG_ERR("prepos[%u] error", n);
        VM_TRACE_ERR("prepos[%u] error", n);
    }
    if (ret != 0) {
        return 1;
    }
    *out = n;
    return 0;
}

// Accepts engine numbers 0 to 15 with no CPU condition: a key containing "Video.Viport3" in any
// case gives 3, one with 16 fails. The key comes back upper-cased.
int GetKeyNameInEngNo(char *key, uint32_t *out)
{
    if (key == nullptr || out == nullptr) {
        return 1;
    }
    uint32_t n = 0u;
    int ret = NumberBelow(key, "Video.Viport", kEngNum, &n);
    if (ret == 2) {
        VM_LOG_ERR("engNo[%u]", n);
        VM_TRACE_ERR("engNo[%u]", n);
    }
    if (ret != 0) {
        return 1;
    }
    *out = n;
    return 0;
}

// Returns 0 for a preset key and 1 otherwise, so it must not be used as a truth value. It works on
// a copy, leaving the caller's key in its own case.
int VyraVideoIsPresetCfgItem(const char *key)
{
    if (key == nullptr) {
        return 1;
    }
    char copy[VYRA_OM_CONFIG_KEY_LEN];
    CopyKey(key, copy);
    uint32_t n = 0u;
    int ret = GetKeyNamePrepos(copy, &n);
    if (ret != 0) {
        VM_LOG_ERR("GetKeyNamePrepos fail ret:[%d]!", ret);
        VM_TRACE_ERR("GetKeyNamePrepos fail ret:[%d]!", ret);
        return 1;
    }
    return 0;
}

// ---- Change dispatch ------------------------------------------------------------------------------

int VyraVideoGetCfgItem(const char *key, VideoCfgItem *out)
{
    if (key == nullptr || out == nullptr) {
        VM_TRACE_ERR("Check pointer Failed !cfgName is NULL!");
        return 1;
    }
    // The camera-parameter entries stand first in the table, the video entries behind them.
    uint32_t n = 0u;
    // The table is searched before the preset rule, so a key listed there keeps its own handler
    // even if it also contains a preset number.
    const VideoCfgKeyEntry *table = VyraVideoCfgKeyTable(&n);
    for (uint32_t i = 0; i < n; ++i) {
        if (strcasecmp(table[i].cfgName, key) == 0) {
            *out = table[i];
            return 0;
        }
    }
    if (VyraVideoIsPresetCfgItem(key) != 0) {
        return 1;
    }
    char upper[VYRA_OM_CONFIG_KEY_LEN];
    CopyKey(key, upper);
    UpperInPlace(upper);
    // Points at the caller's own key, not a copy, so the entry is usable only while that buffer
    // lives. In VyraVideoCfgCallback that is one pass of the loop. A table hit carries the table's
    // name instead.
    out->cfgName = key;
    // "LOCAL" may stand anywhere in the key; a preset key without it counts as remote.
    out->cfgId = std::strstr(upper, "LOCAL") != nullptr ? VIDEO_CFG_ID_PRESET_LOCAL : VIDEO_CFG_ID_PRESET_REMOTE;
    out->handler = VyraVideoCfgItemCamSetPreset;
    return 0;
}

void VyraVideoCtrlCfgLog(VyraOmConfigItemCollection item)
{
    char key[VYRA_OM_CONFIG_KEY_LEN];
    // The key field may be full to its last byte, so it is copied and terminated before being used
    // as a string.
    std::memcpy(key, item.key, sizeof key);
    key[sizeof key - 1u] = '\0';
    std::string text = key;
    if (item.vals == nullptr) {
        text += "error, nullptr!";
    } else {
        for (uint32_t i = 0; i < item.valueCount; ++i) {
            const VyraOmConfigCollectionVal &v = item.vals[i];
            // The leading bracket closes the one opened by the log format below. Key K with value
            // 5 at index 0 appears as key:[K] idx:[0]val:[5]. Only the low eight bits of the index
            // are shown.
            text += "] idx:[" + std::to_string(v.index & 0xFFu) + "]val:[";
            text.append(v.data, strnlen(v.data, sizeof v.data));
            text += "]";
        }
    }
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Line breaks inside a value are replaced so that one notice stays on one log line. The
        // result is passed as an argument, not as the format, so percent signs in it are harmless.
        if (c == '\n') {
            out += "%A";
        } else {
            out += c;
        }
    }
    VM_LOG_INFO("VyraVideoCtrlCfgLog, key:[%s", out.c_str());
    VM_TRACE_INFO("VyraVideoCtrlCfgLog,key:[%s", out.c_str());
}

void VyraVideoCfgCallback(uint32_t msgId, uint32_t reserved1, uint32_t reserved2, ConfigCollections *list)
{
    (void)reserved1;
    (void)reserved2;
    if (msgId != VIDEO_CFG_CHANGE_NOTICE || list == nullptr) {
        VM_TRACE_ERR("VyraVideoCfgCallback failed msgid[%d] or data is nullptr!", static_cast<int>(msgId));
        return;
    }
    if (list->item == nullptr) {
        VM_TRACE_ERR("VyraOmConfigItemCollection empty!");
        return;
    }
    // Items are independent: an unknown key or a missing handler skips that item, and the rest are
    // still dispatched.
    for (uint32_t i = 0; i < list->count; ++i) {
        const VyraOmConfigItemCollection &item = list->item[i];
        VyraVideoCtrlCfgLog(item);
        char key[VYRA_OM_CONFIG_KEY_LEN];
        std::memcpy(key, item.key, sizeof key);
        key[sizeof key - 1u] = '\0';
        VideoCfgItem hit{};
        if (VyraVideoGetCfgItem(key, &hit) != 0) {
            VM_LOG_ERR("Get config cfgItem failed!!! key:[%s]", key);
            VM_TRACE_ERR("Get config cfgItem failed!!! key:[%s]", key);
            continue;
        }
        if (hit.handler == nullptr) {
            VM_LOG_ERR("Get config cfgItem nullptr!!! id:[%d]", static_cast<int>(hit.cfgId));
            VM_TRACE_ERR("Get config cfgItem nullptr!!! id:[%d]", static_cast<int>(hit.cfgId));
            continue;
        }
        // The handler gets the item as the client delivered it. vals is not tested here, so each
        // handler has to check it for null. The result is only logged: a failed handler is neither
        // retried nor reported to the client.
        int ret = hit.handler(hit.cfgId, &item);
        VM_LOG_INFO(" Ret : %d, cfgItem.cfgId : %d", ret, static_cast<int>(hit.cfgId));
        VM_TRACE_INFO(" Ret : %d, cfgItem.cfgId : %d", ret, static_cast<int>(hit.cfgId));
    }
}
