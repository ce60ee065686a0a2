// What the section reader and the device lookups share with the capacity tables: the tables
// themselves and their one lock, and the writes the reader makes while it walks the section.
#ifndef AUDM_DEV_CAPS_INTERNAL_H
#define AUDM_DEV_CAPS_INTERNAL_H

#include <cstdint>
#include <mutex>

#include "aud_hal_xml.h"
#include "audm_dev_caps.h"

namespace audm_caps {

struct Table {
    AudmDevCapacity slots[AUDM_DEV_CAPS_MAX];
    uint32_t count;
};
// Hold Mutex() while reading or writing either table.
Table &In();
Table &Out();
std::mutex &Mutex();

// The reader's writes, each under the lock: both lists grow in file order; Restart empties a
// table; Store puts an entry into the slot after the last stored one (0 when the table is full,
// else the new count).
void AppendSupportedPort(uint32_t portType);
void AppendUpStream(uint32_t key, uint32_t inport);
void Restart(Table &t);
uint32_t Store(Table &t, const AudmDevCapacity &entry);

// Whether the entry's endpoint id equals id (both NUL-terminated, at most AUDM_DEV_ID_LEN units).
inline bool SameDeviceId(const AudmDevCapacity &e, const AudWChar *id)
{
    for (uint32_t i = 0; i < AUDM_DEV_ID_LEN; ++i) {
        if (e.deviceId[i] != id[i]) {
            return false;
        }
        if (id[i] == 0) {
            return true;
        }
    }
    return false; // an id longer than any entry can hold
}

}  // namespace audm_caps

// The "audio_device_capacity" element of the engine XML file (null: logged). Each "input" or
// "output" child restarts its table from the first slot; the supported-port and up-stream lists
// keep what earlier reads appended.
void AudioXmlParseDeviceCapacity(AudXmlNode *node);

#endif  // AUDM_DEV_CAPS_INTERNAL_H
