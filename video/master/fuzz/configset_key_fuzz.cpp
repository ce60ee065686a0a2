// Key texts of change notices on any bytes: the number after a word (word and key from the
// input, both upper-cased in place), the engine and preset numbers, the dispatch lookup and the
// change log line of a notice item carrying the rest of the input as values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jbxv_configset_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char key[VYRA_OM_CONFIG_KEY_LEN] = {0};
    char word[32] = {0};
    size_t wordLen = size > 0u ? data[0] % sizeof word : 0u;
    size_t at = size > 0u ? 1u : 0u;
    for (size_t i = 0; i < wordLen && at < size; ++i) {
        word[i] = static_cast<char>(data[at++]);
    }
    size_t keyLen = 0u;
    for (; keyLen < sizeof key - 1u && at < size; ++keyLen) {
        key[keyLen] = static_cast<char>(data[at++]);
    }
    uint32_t n = 0u;
    char k1[sizeof key];
    std::memcpy(k1, key, sizeof key);
    (void)GetNumAfterKeyName(k1, word, &n);
    std::memcpy(k1, key, sizeof key);
    (void)GetKeyNameInEngNo(k1, &n);
    std::memcpy(k1, key, sizeof key);
    (void)GetKeyNamePrepos(k1, &n);
    (void)VyraVideoIsPresetCfgItem(key);
    VideoCfgItem item{};
    (void)VyraVideoGetCfgItem(key, &item);

    VyraOmConfigItemCollection notice;
    std::memset(&notice, 0, sizeof notice);
    std::memcpy(notice.key, key, sizeof notice.key);
    notice.keyLen = static_cast<uint8_t>(keyLen);
    std::vector<VyraOmConfigCollectionVal> vals;
    while (at < size && vals.size() < 4u) {
        VyraOmConfigCollectionVal v;
        std::memset(&v, 0, sizeof v);
        size_t len = data[at++] % 64u;
        for (size_t i = 0; i < len && at < size; ++i) {
            v.data[i] = static_cast<char>(data[at++]);
        }
        v.index = at < size ? data[at++] : 0u;
        vals.push_back(v);
    }
    notice.valueCount = static_cast<uint8_t>(vals.size());
    notice.vals = vals.empty() ? nullptr : vals.data();
    VyraVideoCtrlCfgLog(notice);
    return 0;
}
