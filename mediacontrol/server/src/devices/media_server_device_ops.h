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
// The bare-word command "lowPwrSleep" of the display; 0 for it, -1 for any other.
int MediaDeviceControlByType(int deviceType, const char *command);
// cpu: the sender processor of the request (1 master, 2 slave).
void MediaDeviceSetUvcInfo(uint32_t cpu, const void *info, uint32_t infoLen);
void MediaDeviceSyncVideoSourceToSlave(uint32_t cpu, const void *info);

// Device capabilities and camera services.
constexpr size_t kCameraCapabilityLen = 1788;
constexpr size_t kSpeakerModeMax = 32;
constexpr size_t kSpeakerModeRecordLen = 17156;
struct CameraPtzValue;
using MicAudioCallbackFn = void (*)(void *context, const void *data, uint32_t length);
// 0 for an unknown business id or a missing device.
int MediaGetAudioBusinessCap(int businessId);
int MediaGetByomCap();
// out: kSpeakerModeRecordLen zeroed bytes; 0, -1 or the device's failure code.
int MediaDeviceGetSpeakerModeParam(uint8_t *out);
int MediaDeviceSetSpeakerMode(uint32_t a, uint32_t b);
int MediaDeviceSetPrivacyCoverState(bool covered);
// out: kCameraCapabilityLen zeroed bytes.
int MediaGetCameraCapability(uint32_t deviceId, uint8_t *out);
int MediaInfoSetCamPTZ(uint32_t deviceId, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint64_t v);
int MediaInfoGetCamPTZ(uint32_t deviceId, CameraPtzValue &value);
int MediaSetVideoCallback(uint32_t deviceId, void *callback);
int MediaSetAudioCallback(uint32_t deviceId, uint32_t a, uint32_t b, uint32_t c, MicAudioCallbackFn callback);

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
