// The configuration client's collection packing on any list of indexed records (a change
// notice or a read reply): records it groups keep their order, keys, values and indices, the
// groups are the runs of equal keys, packed back they give one item per value with its
// instance key, and the collections free cleanly.
#include "vyra_om_config_client.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
void Fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The records' text fields as the client treats them: cut at their last byte.
std::string Field(const char *text, size_t width)
{
    return std::string(text, strnlen(text, width - 1u));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input is a list of runs, four bytes each, so long runs of one key are as easy to reach
    // as short ones: key selector (low 3 bits; the top bit adds 255 to the run), run length - 1,
    // first index, value byte. Indices and values step along the run. A last odd byte fills the
    // first record's text fields with raw bytes, without terminators. At most 600 records, so
    // lists past the 500 a call takes are reached too.
    std::vector<ConfigIndexedRecord> records;
    for (size_t at = 0; at + 4u <= size && records.size() < 600u; at += 4u) {
        const uint8_t *in = data + at;
        const std::string key = "MOD.K" + std::to_string(in[0] % 8u);
        const size_t run = 1u + in[1] + ((in[0] & 0x80u) != 0u ? 255u : 0u);
        for (size_t i = 0; i < run && records.size() < 600u; ++i) {
            ConfigIndexedRecord rec;
            std::memset(&rec, 0, sizeof(rec));
            std::memcpy(rec.item.key, key.c_str(), key.size());
            rec.item.keyLen = static_cast<uint8_t>(key.size());
            rec.index = static_cast<uint8_t>(in[2] + i);
            rec.item.value.data[0] = static_cast<char>(static_cast<uint8_t>(in[3] + i) | 1u);
            rec.item.value.len = 1;
            records.push_back(rec);
        }
    }
    if (size % 4u != 0u && !records.empty()) {
        std::memset(records[0].item.key, data[size - 1], sizeof(records[0].item.key));
        std::memset(records[0].item.value.data, data[size - 1], sizeof(records[0].item.value.data));
    }
    const uint32_t count = static_cast<uint32_t>(records.size());
    ConfigCollections *out = nullptr;
    const uint32_t ret = VyraOmConfigIndex2Collections(records.data(), count, &out);
    if (count == 0u || count > 500u) {
        if (ret != 16u) {
            Fail("a list outside 1..500 records was not refused with 16");
        }
        VyraOmConfigFreeCollections(out);
        return 0;
    }
    // A run of one key longer than an item's one-byte value count is refused as a bad reply.
    size_t longest = 0;
    for (size_t r = 0, len = 0; r < records.size(); ++r) {
        const bool same = r > 0u && Field(records[r].item.key, sizeof(records[r].item.key)) ==
                                        Field(records[r - 1u].item.key, sizeof(records[r - 1u].item.key));
        len = same ? len + 1u : 1u;
        longest = len > longest ? len : longest;
    }
    if (longest > 255u && ret != VYRA_OM_CONFIG_ERR_BAD_REPLY) {
        Fail("a run of more than 255 values of one key was not refused as a bad reply");
    }
    if (ret != 0u) {
        VyraOmConfigFreeCollections(out);
        return 0;
    }
    if (out == nullptr || out->count != GetItemCnt(records.data(), count)) {
        Fail("group count differs");
    }
    uint32_t next = 0;
    for (uint32_t g = 0; g < out->count; ++g) {
        const ConfigCollectionItem &item = out->item[g];
        if (item.valueCount == 0u) {
            Fail("a group of no values");
        }
        for (uint32_t v = 0; v < item.valueCount; ++v, ++next) {
            const ConfigIndexedRecord &rec = records[next];
            if (Field(item.key, sizeof(item.key)) != Field(rec.item.key, sizeof(rec.item.key)) ||
                item.vals[v].index != rec.index ||
                std::memcmp(&item.vals[v].val, &rec.item.value, sizeof(ConfigValueRecord)) != 0) {
                Fail("a grouped value differs from its record");
            }
        }
    }
    if (next != count) {
        Fail("records lost in grouping");
    }
    std::vector<tagVyraOmConfigVal> back(count);
    if (collections2Index(out, back.data()) == 0u) {
        next = 0;
        for (uint32_t g = 0; g < out->count; ++g) {
            const ConfigCollectionItem &item = out->item[g];
            for (uint32_t v = 0; v < item.valueCount; ++v, ++next) {
                const std::string expected =
                    Field(item.key, sizeof(item.key)) + "." + std::to_string(item.vals[v].index);
                if (std::string(back[next].key) != expected || back[next].keyLen != expected.size() ||
                    std::string(back[next].value.data) != Field(item.vals[v].data, sizeof(item.vals[v].data)) ||
                    CheckVal(&back[next].value) != 0) {
                    Fail("a packed item differs from its value");
                }
            }
        }
    }
    VyraOmConfigFreeCollections(out);
    return 0;
}
