#include "speaker_events.h"

#include <cstring>

#include "vyra_audio_api.h"

namespace speaker_events {
namespace {
uint32_t Word(const uint8_t *bytes, size_t offset)
{
    uint32_t w = 0;
    std::memcpy(&w, bytes + offset, sizeof w);
    return w;
}
} // namespace

bool ReadPortState(const void *data, size_t len, AudPortState &state)
{
    if (data == nullptr || len < sizeof(AudPortState)) {
        return false;
    }
    std::memcpy(&state, data, sizeof state);
    return true;
}

bool ReadLinkInfo(const void *data, size_t len, AudLinkInfo &link)
{
    if (data == nullptr || len < sizeof(AudLinkInfo)) {
        return false;
    }
    std::memcpy(&link, data, sizeof link);
    return true;
}

bool ReadVolumes(const void *data, size_t len, uint32_t (&values)[3])
{
    if (data == nullptr || len < kVolumesLen) {
        return false;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < 3; ++i) {
        values[i] = Word(bytes, i * 4);
    }
    return true;
}

bool ReadWord(const void *data, size_t len, uint32_t &word)
{
    if (data == nullptr || len < kPortLen) {
        return false;
    }
    word = Word(static_cast<const uint8_t *>(data), 0);
    return true;
}

bool ReadListChange(const void *data, size_t len, ListChange &change)
{
    if (data == nullptr || len < kListChangeLen) {
        return false;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    change.input = bytes[0];
    change.added = bytes[1];
    change.port = Word(bytes, 4);
    return true;
}

bool ReadOutputMode(const void *data, size_t len, bool activeOnlyWhenOne, SpeakerModeInfo &mode)
{
    if (data == nullptr || len < sizeof(VyraAudioOutputMode)) {
        return false;
    }
    VyraAudioOutputMode record;
    std::memcpy(&record, data, sizeof record);
    mode.type = record.type;
    mode.portId = record.portId;
    mode.active = activeOnlyWhenOne ? record.active == 1u : record.active != 0u;
    mode.modeFlag1 = record.flag12;
    mode.modeFlag2 = record.flag13;
    mode.modeFlag3 = record.flag526;
    mode.name.assign(record.name, strnlen(record.name, sizeof record.name));
    return true;
}

} // namespace speaker_events
