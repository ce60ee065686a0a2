// The server's device services: main-source switching, the device commands, device
// information and control, capabilities and camera services. They run on the server task.
#ifndef MEDIA_SERVER_DEVICE_OPS_H
#define MEDIA_SERVER_DEVICE_OPS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// Main-source switching and small device operations.
int MediaCmdVideoSourceUpdate(uint32_t deviceId);
// The caller gives 5 zeroed bytes; byte k is 1 when output policy k is enabled.
void MediaGetOutputCapabilityFlags(uint8_t *flags);
int MediaGetVerifyImageResult(const char *image, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5,
                              uint32_t a6, uint32_t a7);
void MediaAuxSourceDelayNotify(uint32_t fromDevice, uint32_t toDevice);
// The main-source index map as it stands (empty before the first switch).
std::map<uint32_t, int32_t> MediaMainSourceMapForTest();
void MediaResetMainSourceMapForTest();

// Device commands: (device id, whole JSON text, never null) → 0 / -1, or the device's result.
using MediaDeviceCommandHandler = int (*)(uint32_t deviceId, const char *json);
struct MediaDeviceCommand {
    const char *name;
    MediaDeviceCommandHandler handler;
};
// The 26 commands in the order the dispatcher compares their names.
const MediaDeviceCommand *MediaDeviceCommandTable(size_t &count);
// The first command of that exact name, or null.
const MediaDeviceCommand *MediaFindDeviceCommand(const std::string &name);

#endif
