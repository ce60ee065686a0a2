// The microphone's readers of the engine's input events, fed records of any length and content:
// the first byte picks the reader, the rest is the record. The level vector never grows past
// the bounded index range.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mic_events.h"
#include "speaker_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t *record = data + 1;
    const size_t len = size - 1;
    switch (data[0] % 5) {
    case 3: {
        uint32_t words[mic_events::kCapabilityWords];
        (void)mic_events::ReadCapabilityWords(record, len, words);
        break;
    }
    case 4: {
        // The code comes without a length: the reader never looks past its room.
        const size_t room = len < mic_events::kProjectionCodeRoom ? len : mic_events::kProjectionCodeRoom;
        if (mic_events::ReadProjectionCode(reinterpret_cast<const char *>(record), room).size() > room) {
            __builtin_trap();
        }
        break;
    }
    case 0: {
        std::vector<uint32_t> levels;
        bool skipped = false;
        if (mic_events::ReadInputLevels(record, len, levels, skipped) && levels.size() > mic_events::kMaxIndex) {
            __builtin_trap();
        }
        break;
    }
    case 1: {
        AudPortState state;
        (void)speaker_events::ReadPortState(record, len, state);
        break;
    }
    default: {
        speaker_events::ListChange change;
        (void)speaker_events::ReadListChange(record, len, change);
        break;
    }
    }
    return 0;
}
