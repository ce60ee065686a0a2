// Endpoint ids: the sound server's UTF-8 names carried as UTF-16 text of at most 64 units with
// the terminator, as the records and the engine hold them.
#ifndef ENDPOINT_IDS_H
#define ENDPOINT_IDS_H

#include <cstddef>
#include <string>

#include "vyra_audio_monitor.h"

namespace devmon {

constexpr size_t kIdUnits = AUD_IMM_DEVICE_ID_COPY_LEN;

// Copies name into out (units of room) as UTF-16; false when it does not fit or is not UTF-8.
bool IdFromName(const std::string &name, AudWChar *out, size_t units);
// The UTF-8 name of an id read up to its terminator or 64 units; empty when not valid UTF-16.
std::string NameFromId(const AudWChar *id);
// Equal ids within the bound.
bool SameId(const AudWChar *a, const AudWChar *b);

}  // namespace devmon

#endif
