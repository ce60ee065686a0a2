// The configuration change handler fed with arbitrary change collections: items whose keys are
// table keys or raw bytes, with any number of values of any text and instance index. There is
// no bus and no engine: every send fails at once, and nothing may be read past a field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dispatch/audio_config_keys.h"

namespace {

struct Reader {
    const uint8_t *p;
    size_t left;
    uint8_t Byte()
    {
        if (left == 0u) {
            return 0u;
        }
        --left;
        return *p++;
    }
    void Bytes(void *out, size_t n)
    {
        const size_t k = n < left ? n : left;
        memcpy(out, p, k);
        p += k;
        left -= k;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{data, size};
    const uint32_t count = r.Byte() % 5u;
    std::vector<ConfigCollectionItem> items(count);
    std::vector<std::vector<ConfigIndexedValue>> values(count);
    for (uint32_t i = 0; i < count; ++i) {
        ConfigCollectionItem &it = items[i];
        memset(&it, 0, sizeof(it));
        const uint8_t pick = r.Byte();
        if (pick < AUDIO_CFG_ITEM_COUNT) {
            const char *key = AudioCfgTable()[pick].key;
            memcpy(it.key, key, strlen(key));
        } else {
            // A raw key fills the whole field, without a NUL.
            r.Bytes(it.key, sizeof(it.key));
        }
        it.keyLen = static_cast<uint8_t>(strnlen(it.key, sizeof(it.key)));
        const uint8_t n = r.Byte() % 4u;
        values[i].resize(n);
        for (ConfigIndexedValue &v : values[i]) {
            memset(&v, 0, sizeof(v));
            const size_t len = r.Byte() % 24u;
            r.Bytes(v.data, len);
            v.len = static_cast<uint32_t>(len);
            v.index = r.Byte();
        }
        it.valueCount = n;
        it.vals = n != 0u ? values[i].data() : nullptr;
    }
    ConfigCollections c{count, count != 0u ? items.data() : nullptr};
    AudioOnConfigUpdate(VYRA_OM_CONFIG_NOTIFY, 0, 0, &c);
    return 0;
}
