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

// Device information and device control.
class MediaNotify;
int MediaDevicesInfo(int deviceType, char *out, int outLen);
int MediaDevicesInfoById(uint32_t deviceId, char *out, int outLen);
int MediaDevicesInfoByType(uint32_t count, const uint32_t *types, char *out, int outLen);
uint32_t MediaGetDevTypeById(uint32_t deviceId);
uint32_t MediaGetAvailableDeviceNum();
uint32_t MediaGetAvailableDeviceTypes(uint32_t *out, uint32_t max);
bool MediaDeviceIsRecordDeviceControl(const char *json);
// cpu: the sender processor of the request (1 master, 2 slave).
void MediaDeviceSetUvcInfo(uint32_t cpu, const void *info, uint32_t infoLen);
void MediaDeviceSyncVideoSourceToSlave(uint32_t cpu, const void *info);

// The server's device observers, which the listeners subscribe to the device media at
// initialisation; an absent observer is not subscribed.
struct MediaDeviceListeners {
    MediaNotify *device = nullptr;
    MediaNotify *mic = nullptr;
    MediaNotify *speaker = nullptr;
    MediaNotify *uvac = nullptr;
    // Hands the device observer to the device port manager.
    void (*registerDeviceNotify)(MediaNotify &device) = nullptr;
};
void MediaSetDeviceListeners(const MediaDeviceListeners &listeners);
void MediaListenPort();
void MediaListenAudio();
void MediaListenUvac();

#endif
