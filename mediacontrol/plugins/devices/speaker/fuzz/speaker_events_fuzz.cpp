// The speaker's readers of the engine's output-device event records, fed records of any length
// and content: the first byte picks the reader, the rest is the record.
#include <cstddef>
#include <cstdint>

#include "speaker_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t *record = data + 1;
    const size_t len = size - 1;
    switch (data[0] % 6) {
    case 5: {
        AudLinkInfo link;
        (void)speaker_events::ReadLinkInfo(record, len, link);
        break;
    }
    case 0: {
        AudPortState state;
        (void)speaker_events::ReadPortState(record, len, state);
        break;
    }
    case 1: {
        uint32_t values[3];
        (void)speaker_events::ReadVolumes(record, len, values);
        break;
    }
    case 2: {
        uint32_t word = 0;
        (void)speaker_events::ReadWord(record, len, word);
        break;
    }
    case 3: {
        speaker_events::ListChange change;
        (void)speaker_events::ReadListChange(record, len, change);
        break;
    }
    default: {
        SpeakerModeInfo mode;
        if (speaker_events::ReadOutputMode(record, len, (data[0] & 0x80) != 0, mode) && mode.name.size() > 512) {
            __builtin_trap();
        }
        break;
    }
    }
    return 0;
}
