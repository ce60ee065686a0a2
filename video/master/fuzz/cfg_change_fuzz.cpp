// A change notice of the configuration service on any bytes: its keys (one of the watched keys,
// picked by a byte, or free text) and their values with instance indices, through the change
// dispatcher and the handlers it reaches. Nothing is written anywhere: without a master chip the
// configuration reads and writes do nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "video_neighbours.h"
#include "vyra_video_config.h"
#include "vyra_video_main_ctrl.h"

namespace {

struct Reader {
    const uint8_t *p;
    size_t n;
    uint8_t Byte()
    {
        if (n == 0u) {
            return 0u;
        }
        --n;
        return *p++;
    }
    // Up to max bytes of text, its length taken from one byte.
    void Text(char *out, size_t max)
    {
        size_t len = Byte() % max;
        for (size_t i = 0; i < len; ++i) {
            out[i] = static_cast<char>(Byte());
        }
        out[len] = '\0';
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The service counts as started: an MTU change hands its value on at once.
    static const bool started = JBXV_SetInitFlag(1u) == 0u || true;
    (void)started;
    Reader r{data, size};
    uint32_t tableSize = 0u;
    const VideoCfgKeyEntry *table = VyraVideoCfgKeyTable(&tableSize);
    const uint32_t count = r.Byte() % 4u;
    std::vector<ConfigCollectionItem> items(count);
    std::vector<std::vector<ConfigIndexedValue>> values(count);
    for (uint32_t i = 0; i < count; ++i) {
        ConfigCollectionItem &item = items[i];
        std::memset(&item, 0, sizeof item);
        uint8_t pick = r.Byte();
        if (pick < tableSize) {
            std::strncpy(item.key, table[pick].cfgName, sizeof item.key - 1u);
        } else {
            r.Text(item.key, sizeof item.key);
        }
        item.keyLen = static_cast<uint8_t>(std::strlen(item.key));
        values[i].resize(r.Byte() % 4u);
        for (ConfigIndexedValue &v : values[i]) {
            std::memset(&v, 0, sizeof v);
            r.Text(v.data, 24u);
            v.len = static_cast<uint32_t>(std::strlen(v.data));
            v.index = r.Byte();
        }
        item.valueCount = static_cast<uint8_t>(values[i].size());
        item.vals = values[i].empty() ? nullptr : values[i].data();
    }
    ConfigCollections list{count, items.empty() ? nullptr : items.data()};
    VyraVideoCfgCallback(0x10000u, 0u, 0u, &list);
    VideoOmDevmEventCallback(r.Byte(), 0u, 0u, nullptr);
    return 0;
}
