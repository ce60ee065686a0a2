// Named integer capabilities of the device model: built-in values, overridden at start-up by
// the capability file and the AI configuration file under the configuration directory.
#ifndef MEDIA_CAPABILITY_H
#define MEDIA_CAPABILITY_H

#include <cstdint>
#include <string>

#include "libvyra_mediacontrol_utils_export.h"

// Once at start-up, before any reader.
VYRA_MEDIACONTROL_UTILS_API void MediaCapabilityInit(uint16_t logId);
// 0 for a name not in the table.
VYRA_MEDIACONTROL_UTILS_API int MediaGetCapability(const std::string &name);
// Changes only the run-time capability "is_slave_chip_ready".
VYRA_MEDIACONTROL_UTILS_API void MediaSetCapability(const std::string &name, int value);

#endif
