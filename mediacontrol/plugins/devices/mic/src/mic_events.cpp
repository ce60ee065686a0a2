#include "mic_events.h"

#include <algorithm>
#include <cstring>

namespace mic_events {
namespace {
uint32_t Word(const uint8_t *bytes, size_t offset)
{
    uint32_t w = 0;
    std::memcpy(&w, bytes + offset, sizeof w);
    return w;
}
} // namespace

bool ReadInputLevels(const void *data, size_t len, std::vector<uint32_t> &levels, bool &skipped)
{
    skipped = false;
    if (data == nullptr || len < kGroupsOffset) {
        return false;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    uint32_t groups = std::min(Word(bytes, kGroupCountOffset), kMaxGroups);
    // Only whole groups that the record holds.
    groups = std::min<uint32_t>(groups, static_cast<uint32_t>((len - kGroupsOffset) / kGroupStride));
    for (uint32_t g = 0; g < groups; ++g) {
        const size_t group = kGroupsOffset + kGroupStride * g;
        const uint32_t pairs = std::min(Word(bytes, group), kMaxPairs);
        for (uint32_t j = 0; j < pairs; ++j) {
            const uint32_t index = Word(bytes, group + 4 + 4 * j);
            const uint32_t level = Word(bytes, group + 4 + 4 * kMaxPairs + 4 * j);
            if (index >= kMaxIndex) {
                skipped = true;
                continue;
            }
            if (levels.size() < index + 1u) {
                levels.resize(index + 1u, 0);
            }
            levels[index] = level;
        }
    }
    return true;
}

bool ReadCapabilityWords(const void *data, size_t len, uint32_t (&words)[kCapabilityWords])
{
    if (data == nullptr || len < sizeof words) {
        return false;
    }
    std::memcpy(words, data, sizeof words);
    return true;
}

std::string ReadProjectionCode(const char *code, size_t room)
{
    if (code == nullptr) {
        return std::string();
    }
    return std::string(code, strnlen(code, room));
}

} // namespace mic_events
