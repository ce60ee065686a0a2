/*
 * Handles the video engine's notifications about input ports, output ports and camera control.
 * Each handler checks the pointer and the record length before it reads fields at fixed byte
 * offsets. The plug, pixel and DDC handlers then map the port type to a device type and give that
 * device the address of the raw record, while the others call a manager or report an error on a
 * matching port. Input plug and pixel events reach the mutex group before the device. Handlers
 * return 0 for an event handled or ignored, and -1 for a refused record or a missing target
 * device.
 */
#include "media_video_port.h"

#include <cstring>
#include <map>

#include "media_absent_interfaces.h"
#include "media_config.h"
#include "media_device.h"
#include "media_logger.h"
#include "media_platform.h"
#include "media_video_server.h"
#include "mic_manager_interface.h"
#include "screen_in_interface.h"
#include "video_codec_interface.h"

namespace {
const char *const kFile = "VideoServer";
constexpr uint32_t kMediaVideoDec = 0x2030000;
constexpr uint32_t kUnknownDevice = 0x1880001;
constexpr int kPortTypeCamera = 0;
// ViDeviceType has no case for this type, so both input handlers deal with it before they look up
// a device.
constexpr int kPortTypeThirdIn = 11;
constexpr int kPortTypeWireless = 16;
constexpr uint32_t kStatusUnsupported = 2;
constexpr uint32_t kStatusNoSignal = 3;
constexpr uint32_t kErrCameraForbidden = 16010021;
constexpr uint32_t kErrCameraBusy = 16010022;

#define VP_LOG(level, func, ...) MediaLogger::LogPrint(MediaLogger::level, func, kFile, __LINE__, __VA_ARGS__)
#define VP_SYS(...) MediaLogger::SysLogPrint(MediaLogger::INFO, "Init", kFile, __LINE__, __VA_ARGS__)

// The offset is in bytes. No length is passed in, so the handler must have checked the record size
// before calling this.
uint32_t U32(const void *data, size_t offset)
{
    return MediaNotifyWord(data, offset);
}

uint8_t U8(const void *data, size_t offset)
{
    return static_cast<const uint8_t *>(data)[offset];
}

// The 64-byte name field, cut at its end when the engine filled it whole.
std::string Name(const void *data)
{
    // The name follows the 4-byte port number and ends at byte 68, where the next field starts.
    const char *text = static_cast<const char *>(data) + 4;
    return std::string(text, strnlen(text, 64));
}

// The fields of an input port record that the handlers read.
struct ViPort {
    uint32_t port;
    std::string name;
    // Read only for wireless ports, to tell the decoder which stream the size belongs to.
    uint32_t decoderId;
    int type;
    // The plug handler takes 0 as plugged out and any other value as plugged in. LogPixelFormat
    // singles out 2 (not supported) and 3 (no signal).
    uint32_t status;
    // Non-zero when the port supports a privacy cover; passed on for camera ports only.
    uint8_t cover;
    uint32_t width;
    uint32_t height;
    uint32_t fps;
    uint32_t x;
    uint32_t y;
    // Chooses the "p" or "i" in the logged format.
    bool progressive;
};

// The values are listed in the member order of ViPort, so reordering the structure means
// reordering them here too. The last byte read is at offset 200, so a record needs at least 201
// bytes; both callers insist on exactly kViPortInfoLen.
ViPort ReadViPort(const void *data)
{
    return ViPort{U32(data, 0),   Name(data),    U32(data, 68),  static_cast<int>(U32(data, 72)),
                  U32(data, 136), U8(data, 154), U32(data, 180), U32(data, 184),
                  U32(data, 188), U32(data, 192), U32(data, 196), U8(data, 200) != 0};
}

// Besides giving names, the keys decide which port types get a peripheral batch item:
// ReportBatchItem drops a type that is not listed here.
const std::map<int, const char *> &ViTypeNames()
{
    static const std::map<int, const char *> names = {{3, "VYRA_VIDEO_IN_HDMI"},
                                                      {4, "VYRA_VIDEO_IN_TYPEC"},
                                                      {5, "VYRA_VIDEO_IN_HDMI_CAMERA"},
                                                      {6, "VYRA_VIDEO_IN_USB_CAMERA"}};
    return names;
}
// Makes the map during static initialisation, so it already exists when the first notification
// arrives.
[[maybe_unused]] const bool g_namesMade = (ViTypeNames(), true);

// Several port types can share one device: 3 and 5 both lead to DEVICE_HDMI_IN, and 0, 1, 2 and 22
// to DEVICE_CAMERA. An unlisted type gives kUnknownDevice, which the handlers look up like any
// other type and refuse when nothing is found.
uint32_t ViDeviceType(int portType)
{
    switch (portType) {
    case 0:
    case 1:
    case 2:
    case 22:
        return DEVICE_CAMERA;
    case 3:
    case 5:
        return DEVICE_HDMI_IN;
    case 4:
        return DEVICE_TYPE_C;
    case 6:
        return DEVICE_USB_IN;
    case 7:
        return DEVICE_OPS_IN;
    case 10:
        return 0x1190000;
    case 16:
        return DEVICE_WIRLESS_IN;
    case 20:
        return 0x1870000;
    default:
        return kUnknownDevice;
    }
}

// Output port types have their own numbering: 0 is the screen here but a camera in ViDeviceType,
// so the two functions must not be swapped.
uint32_t VoDeviceType(int portType)
{
    switch (portType) {
    case 0:
        return DEVICE_SCREEN;
    case 1:
        return DEVICE_HDMI_OUT;
    case 14:
        return 0x11a0000;
    default:
        return kUnknownDevice;
    }
}

// Null covers both a type without a media object and a media object without a device interface, so
// callers have one check to make.
IMediaDevice *DeviceOf(uint32_t type)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    return media != nullptr ? media->DeviceInterface() : nullptr;
}

// The cast is not checked at run time. T must be the interface that the media object of this type
// really provides, so the two have to be changed together.
template <typename T> T *InterfaceOf(uint32_t type)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    return media != nullptr ? static_cast<T *>(media->Interfaces()) : nullptr;
}

// The number is the address of the engine's own record, not of a copy.
uintptr_t Address(const void *data)
{
    return reinterpret_cast<uintptr_t>(data);
}

const char *PlugText(bool in)
{
    return in ? "plug in" : "plug out";
}

// The peripheral batch item of a connected HDMI, Type-C or camera input.
void ReportBatchItem(const char *handler, const ViPort &vi)
{
    // Types outside 3 to 6, such as camera type 0, leave here without an item.
    if (ViTypeNames().find(vi.type) == ViTypeNames().end()) {
        return;
    }
    VP_LOG(ERROR, handler, "%s portStatus:%d port:%u portName:%s", handler, static_cast<int>(vi.status), vi.port,
           vi.name.c_str());
    (void)MediaVideoSetPeripheralBatchItem(ViPlugBatchItemDeviceType(vi.type, vi.port), vi.status, vi.port, vi.name,
                                           false);
}

void NotifyWirelessDecoder(const ViPort &vi)
{
    auto *decoder = InterfaceOf<VideoCodecManagerInterface>(kMediaVideoDec);
    if (decoder == nullptr) {
        VP_LOG(ERROR, "OnViPixelInfoNotify", "MEDIA_VIDEO_DEC is not exist!");
    } else if (vi.width == 0 || vi.height == 0 || vi.fps == 0) {
        VP_LOG(ERROR, "OnViPixelInfoNotify", "invaid resolution or fps");
    } else {
        decoder->RecvDecodeStatus(vi.decoderId, VideoDecodeStatus{vi.width, vi.height, 0, 1}, vi.fps);
        // Success leaves here, so the line below is logged for both kinds of failure.
        return;
    }
    VP_LOG(ERROR, "OnViPixelInfoNotify", "decode status notify failed!");
}

void LogPixelFormat(const ViPort &vi)
{
    // The no-signal and unsupported states return early, so a size is logged only for the other
    // states.
    if (vi.status == kStatusNoSignal) {
        VP_SYS("VideoIn[%s] is no signal.", vi.name.c_str());
        return;
    }
    if (vi.status == kStatusUnsupported) {
        VP_SYS("VideoIn[%s]'s pixel is not supported.", vi.name.c_str());
        return;
    }
    // For wireless input the rate is left out of the text.
    const std::string rate = vi.type == kPortTypeWireless ? "" : std::to_string(vi.fps) + "Hz";
    // The height alone selects the short form: 1920x1080 progressive at 60 logs "1080p 60Hz",
    // while 1280x720 at 50 logs "1280x720 50Hz".
    if (vi.height == 1080) {
        VP_SYS("VideoIn[%s] format [%u%s %s].", vi.name.c_str(), 1080u, vi.progressive ? "p" : "i", rate.c_str());
    } else {
        VP_SYS("VideoIn[%s] format [%ux%u %s].", vi.name.c_str(), vi.width, vi.height, rate.c_str());
    }
}
} // namespace

// Returns the name of the port type, or "" for a type not in the table. Only when the configured
// main stream source is 255 is the port compared with the one the video source currently uses.
// With 255 configured and port 3 current, port 3 gives "HDMI_MAIN_SOURCE", while port 4 of type 5
// still gives "VYRA_VIDEO_IN_HDMI_CAMERA".
std::string ViPlugBatchItemDeviceType(int portType, uint32_t port)
{
    const int mainPort = MediaConfigGetIntValue("MEDIACTRL.VI.MAINSTREAMSRC");
    auto found = ViTypeNames().find(portType);
    const std::string name = found == ViTypeNames().end() ? "" : found->second;
    if (mainPort != 255) {
        return name;
    }
    auto *source = InterfaceOf<VideoSourceInterface>(DEVICE_VIDEO_SOURCE);
    PortInfo *current = source != nullptr ? source->GetCurSourceInfo() : nullptr;
    // Without a current source this value matches no ordinary port number, so the type name is
    // returned.
    const uint32_t currentPort = current != nullptr ? current->GetVideoPort() : 0xFFFFFFFFu;
    VP_LOG(ERROR, "ViPlugBatchItemDeviceType", "ViPlugBatchItemDeviceType srcPort[%u], mainSourcePort[%u] curVideoPort[%u]",
           port, 255u, currentPort);
    return currentPort == port ? "HDMI_MAIN_SOURCE" : name;
}

int OnViPlugStateNotify(uint32_t, const void *data, uint32_t length)
{
    // The length must match exactly, because the field offsets hold for this one record layout.
    if (data == nullptr || length != kViPortInfoLen) {
        VP_LOG(ERROR, "OnViPlugStateNotify", "VyraVideoInPortInfo is null! or wrong len[%u], target len[%u]", length,
               kViPortInfoLen);
        return -1;
    }
    const ViPort vi = ReadViPort(data);
    const bool in = vi.status != 0;
    // The cover flag is set on the port before the device hears of the plug event, so code run by
    // that event finds it up to date. A port that is not known is skipped without failing the
    // event.
    if (vi.type == kPortTypeCamera) {
        PortInfo *port = IMediaDevice::GetPortIn(vi.port);
        if (port != nullptr) {
            port->SetIsSupportPrivacyCover(vi.cover != 0);
        }
    } else if (vi.type == kPortTypeThirdIn) {
        // Returns before the mutex group, the batch item and the device are involved.
        MediaLogger::TracePrint(MediaLogger::INFO, "OnViPlugStateNotify", kFile, __LINE__, "ignore vi plug[%u]  %s",
                                vi.port, in ? "in" : "out");
        return 0;
    }
    VP_LOG(INFO, "OnViPlugStateNotify", "Vi plug[%u] %s [x:%u y:%u] cover[%d] portType[%d]", vi.port,
           in ? "in" : "out", vi.x, vi.y, static_cast<int>(vi.cover), vi.type);
    VP_SYS("VideoIn[%s] %s.", vi.name.c_str(), PlugText(in));
    // The group is optional and is told first. It therefore also hears of an event for which the
    // device lookup below fails and -1 is returned.
    if (IMediaDevice *mutex = DeviceOf(kDeviceMutexGroup)) {
        mutex->RecvPluginEvent(Address(data));
    }
    const uint32_t type = ViDeviceType(vi.type);
    IMediaDevice *device = DeviceOf(type);
    if (device == nullptr) {
        VP_LOG(ERROR, "OnViPlugStateNotify", "get MediaDevice failed, devType:%d", static_cast<int>(type));
        return -1;
    }
    // Comes after the device check, so a port without a device reports no batch item.
    ReportBatchItem("OnViPlugStateNotify", vi);
    device->RecvPluginEvent(Address(data));
    return 0;
}

int OnViPixelInfoNotify(uint32_t, const void *data, uint32_t length)
{
    // Shorter records are refused as the plug handler refuses them: every field read lies
    // inside the record.
    if (data == nullptr || length != kViPortInfoLen) {
        VP_LOG(ERROR, "OnViPixelInfoNotify", "VyraVideoInPortInfo is null! or wrong len[%u], target len[%u]", length,
               kViPortInfoLen);
        return -1;
    }
    const ViPort vi = ReadViPort(data);
    VP_LOG(INFO, "OnViPixelInfoNotify", "Vi pixel[%u][%d][x:%u y:%u][%ux%u %s %uHz]", vi.port,
           static_cast<int>(vi.status), vi.x, vi.y, vi.width, vi.height, vi.progressive ? "p" : "i", vi.fps);
    // Only the port number is handed on for this type. The event counts as handled even when the
    // interface is absent, and it goes no further.
    if (vi.type == kPortTypeThirdIn) {
        if (auto *app = InterfaceOf<ThirdInInterface>(kDevice3rdIn)) {
            app->RecvThirdInPixelInfo(vi.port);
        }
        return 0;
    }
    LogPixelFormat(vi);
    // A failed decoder notification is only logged; the event still goes on to the mutex group and
    // the wireless device.
    if (vi.type == kPortTypeWireless) {
        NotifyWirelessDecoder(vi);
    }
    if (IMediaDevice *mutex = DeviceOf(kDeviceMutexGroup)) {
        mutex->RecvResolutionEvent(Address(data));
    }
    const uint32_t type = ViDeviceType(vi.type);
    IMediaDevice *device = DeviceOf(type);
    if (device == nullptr) {
        VP_LOG(ERROR, "OnViPixelInfoNotify", "get MediaDevice failed, devType:%d", static_cast<int>(type));
        return -1;
    }
    ReportBatchItem("OnViPixelInfoNotify", vi);
    device->RecvResolutionEvent(Address(data));
    return 0;
}

int OnViEventNotify(uint32_t, const void *data, uint32_t length)
{
    // A longer record is accepted here, unlike the port records, since only the three words at
    // offsets 0, 4 and 8 are read.
    if (data == nullptr || length < kViEventInfoLen) {
        VP_LOG(ERROR, "OnViEventNotify", "VyraVideoViEventInfo is null!");
        return -1;
    }
    const uint32_t port = U32(data, 0);
    const uint32_t kind = U32(data, 4);
    const uint32_t value = U32(data, 8);
    VP_LOG(INFO, "OnViEventNotify", "port %u recv vi event %d", port, static_cast<int>(kind));
    auto *screenIn = InterfaceOf<IScreenInManager>(kDeviceScreenIn);
    // Checked before the switch, so no kind of event is handled without the screen-in manager.
    if (screenIn == nullptr) {
        VP_LOG(ERROR, "OnViEventNotify", "no screen in source.");
        return -1;
    }
    switch (kind) {
    case 0: {
        const int32_t base = screenIn->GetFirstVideoPort();
        int32_t index = 0;
        // Turns the port into an index counted from the first screen-in port: with base 8, port 10
        // gives 2. A base of -1 or a port below the base leaves index 0. Comparing in 64 bits
        // keeps the unsigned port and the signed base from being mixed in one unsigned comparison.
        if (base != -1 && static_cast<int64_t>(port) >= base) {
            index = static_cast<int32_t>(port - static_cast<uint32_t>(base));
        }
        VP_LOG(INFO, "OnViEventNotify", "CAPTURE_STATE info %d, screenIndex %d", static_cast<int>(value), index);
        screenIn->NotifyPortEvent(2, static_cast<int32_t>(value), index);
        return 0;
    }
    case 1:
        VP_LOG(INFO, "OnViEventNotify", "MOTION_STATE info %d", static_cast<int>(value));
        screenIn->NotifyPortEvent(4, static_cast<int32_t>(value), 0);
        return 0;
    case 3:
        VP_LOG(INFO, "OnViEventNotify", "CAPTURE_STATE info contentType %d", static_cast<int>(value));
        screenIn->NotifyPortEvent(5, static_cast<int32_t>(value), 0);
        return 0;
    case 2: {
        // Only the low byte carries the flag, so a value of 0x100 counts as not in use.
        const uint8_t inUse = static_cast<uint8_t>(value & 0xFF);
        VP_LOG(INFO, "OnViEventNotify", "MOTION_THIRD_PARTY_USAGE info %d", static_cast<int>(inUse));
        // The mutex group is told before the port and microphone lookups, so it has the new state
        // even when those fail and -1 is returned.
        if (auto *groups = InterfaceOf<MutexGroupInterface>(kDeviceMutexGroup)) {
            groups->RecvThirdPartyUsage(port, inUse != 0);
        }
        PortInfo *input = IMediaDevice::GetPortIn(port);
        auto *mic = InterfaceOf<MicManagerInterface>(kDeviceMic);
        if (input == nullptr || mic == nullptr) {
            return -1;
        }
        // The microphone manager is given the device name of the port, not its number.
        mic->RecvThirdPartyUsage(input->GetDeviceName(), inUse);
        return 0;
    }
    // Unknown kinds are ignored and reported as success.
    default:
        return 0;
    }
}

int OnVoPlugStateNotify(uint32_t, const void *data, uint32_t length)
{
    if (data == nullptr || length != kVoPortInfoLen) {
        VP_LOG(ERROR, "OnVoPlugStateNotify", "VyraVideoOutPortInfo is null! or wrong len[%u], target len[%u]", length,
               kVoPortInfoLen);
        return -1;
    }
    const uint32_t port = U32(data, 0);
    const std::string name = Name(data);
    const int type = static_cast<int>(U32(data, 68));
    const uint32_t link = U32(data, 84);
    const bool in = link != 0;
    PortInfo *out = IMediaDevice::GetPortOut(port);
    // A repeated notification ends here: if the port already holds the reported link value, the
    // device is not told again. A port that is not known cannot be compared, so its event goes on
    // to the device.
    if (out != nullptr && static_cast<uint32_t>(out->GetLinkState()) == link) {
        VP_LOG(INFO, "OnVoPlugStateNotify", "Vo %u already %s", port, in ? "in" : "out");
        return 0;
    }
    VP_LOG(INFO, "OnVoPlugStateNotify", "Vo[%s][%u] plug %s, portType:%d", name.c_str(), port, in ? "in" : "out", type);
    VP_SYS("VideoOut[%s] %s.", name.c_str(), PlugText(in));
    const uint32_t deviceType = VoDeviceType(type);
    IMediaDevice *device = DeviceOf(deviceType);
    if (device == nullptr) {
        VP_LOG(ERROR, "OnVoPlugStateNotify", "get MediaDevice failed, devType:%#x", deviceType);
        return -1;
    }
    device->RecvPluginEvent(Address(data));
    return 0;
}

// Reads the same record layout as the output plug handler but passes it on as a resolution event.
// There is no check for repeats, so each valid record reaches the device.
int OnVoDdcInfoNotify(uint32_t, const void *data, uint32_t length)
{
    if (data == nullptr || length != kVoPortInfoLen) {
        VP_LOG(ERROR, "OnVoDdcInfoNotify", "VyraVideoOutPortInfo is null! or wrong len[%u], target len[%u]", length,
               kVoPortInfoLen);
        return -1;
    }
    const int type = static_cast<int>(U32(data, 68));
    VP_LOG(INFO, "OnVoDdcInfoNotify", "Vo[%s][%u] ddc info, portType:%d, portState:%d, [%dx%d]%s", Name(data).c_str(),
           U32(data, 0), type, static_cast<int>(U32(data, 84)), static_cast<int>(U32(data, 100)),
           static_cast<int>(U32(data, 104)), U8(data, 112) != 0 ? "p" : "i");
    const uint32_t deviceType = VoDeviceType(type);
    IMediaDevice *device = DeviceOf(deviceType);
    if (device == nullptr) {
        VP_LOG(ERROR, "OnVoDdcInfoNotify", "get MediaDevice failed, devType:%d", static_cast<int>(deviceType));
        return -1;
    }
    device->RecvResolutionEvent(Address(data));
    return 0;
}

int OnCameraControlResultNotify(uint32_t eventId, const void *data, uint32_t length)
{
    if (data == nullptr || length < kCamCtrlStatusLen) {
        VP_LOG(ERROR, "OnCameraControlResultNotify", "VyraVideoCamCtrlStatus is null!");
        return -1;
    }
    const uint32_t physPort = U32(data, 0);
    const uint32_t command = U32(data, 4);
    const uint32_t errCode = U32(data, 8);
    VP_LOG(INFO, "OnCameraControlResultNotify", "recv Camera Control Result [%#x]! port=[%u] errCode[%u] camCtrlCmd[%u]",
           eventId, physPort, errCode, command);
    // HDMI input ports are searched before camera ports, and the first port with the reported
    // number ends the search with either a result or an error.
    for (uint32_t type : {static_cast<uint32_t>(DEVICE_HDMI_IN), static_cast<uint32_t>(DEVICE_CAMERA)}) {
        IMediaDevice *device = DeviceOf(type);
        if (device == nullptr) {
            VP_LOG(ERROR, "OnCameraControlResultNotify", "[%#x] is null!", type);
            return -1;
        }
        for (PortInfo *port : device->GetDevicePort()) {
            // The port list may hold null entries, which are passed over.
            if (port == nullptr || port->GetVideoPort() != physPort) {
                continue;
            }
            // Only 13 and 14 can be translated: 13 becomes 16010021 (forbidden) and 14 becomes
            // 16010022 (busy). Any other code is refused, so the choice below needs to test for 13
            // only.
            if (errCode != 13 && errCode != 14) {
                VP_LOG(ERROR, "OnCameraControlResultNotify", "Invalid errCode [%u] for phyport[%u].", errCode, physPort);
                return -1;
            }
            // The error is reported under the port's device id, not under the physical port number
            // from the record.
            device->OnRecvErrorEvent(port->GetDeviceId(), errCode == 13 ? kErrCameraForbidden : kErrCameraBusy);
            return 0;
        }
    }
    // Reached only when neither device has a port with this number.
    VP_LOG(ERROR, "OnCameraControlResultNotify", "get phyport[%u] failed", physPort);
    return -1;
}
