// The audio engine's output-device event records as the speaker reads them. The start-up module
// hands the engine's event data on unchanged and without a length, so each reader takes the
// record's fixed size and reads nothing beyond it.
#ifndef SPEAKER_EVENTS_H
#define SPEAKER_EVENTS_H

#include <cstddef>
#include <cstdint>

#include "speaker_notify.h"

// Plug state of an output port (the engine's output-status event).
struct AudPortState {
    uint32_t port;
    uint32_t state;
    uint32_t inUse;
};
static_assert(sizeof(AudPortState) == 12, "output port state");

// A new source of the engine to link to an output (the engine's stream-link event).
struct AudLinkInfo {
    uint32_t inputType;
    uint32_t newSourceId;
    uint32_t outputType;
};
static_assert(sizeof(AudLinkInfo) == 12, "stream link");

namespace speaker_events {

constexpr size_t kVolumesLen = 12;     // three output volumes
constexpr size_t kPortLen = 4;         // gain change, default change
constexpr size_t kListChangeLen = 8;   // input flag, added flag, two bytes, port
constexpr size_t kIdLen = 4;           // compound end (id), text-to-speech end (status)

struct ListChange {
    uint8_t input = 0;
    uint8_t added = 0;
    uint32_t port = 0;
};

// Each reader returns false (and fills nothing) for a null record or one shorter than its size.
bool ReadPortState(const void *data, size_t len, AudPortState &state);
bool ReadLinkInfo(const void *data, size_t len, AudLinkInfo &link);
bool ReadVolumes(const void *data, size_t len, uint32_t (&values)[3]);
bool ReadWord(const void *data, size_t len, uint32_t &word);
bool ReadListChange(const void *data, size_t len, ListChange &change);
// An output-mode record: type, port, the three flag bytes and the name (up to its first NUL
// within its field). activeOnlyWhenOne: the mode list counts a mode active only for an active
// word of 1, the mode-change event for any word other than 0.
bool ReadOutputMode(const void *data, size_t len, bool activeOnlyWhenOne, SpeakerModeInfo &mode);

} // namespace speaker_events

#endif
