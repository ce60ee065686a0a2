// Device capabilities and camera services: the audio business capabilities, the BYOM
// capability, the speaker output modes, the camera's privacy cover, capability record and
// pan-tilt-zoom value, and the binding of video and audio callbacks to devices.
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "external_capture_interface.h"
#include "media.h"
#include "media_absent_interfaces.h"
#include "media_capability.h"
#include "media_device.h"
#include "media_invoke_note.h"
#include "media_server_device_ops.h"
#include "media_server_internal.h"
#include "media_server_observers.h"
#include "mic_manager_interface.h"
#include "screen_manager_interface.h"
#include "speaker_manager_interface.h"
#include "speaker_notify.h"

namespace {
// Each entry point turns a device type or id into a media object, asks it for its typed interface
// and forwards the call. Results are mostly the interface's own, with -1 added when the media or
// the interface is absent. The business capabilities work differently: a table picks a check by
// id, and an absent interface reads as 0, the same as "not supported". Two readers fill raw byte
// records owned by the caller, with a layout fixed by the offsets and assertions below. Nothing is
// cached between calls, so each answer reflects the devices at that moment.
const char *const kFile = "media_server_impl_device";
constexpr uint32_t kNoteLimitMs = 2000;
// The upper 16 bits of a device id are its type and the lower 16 pick the device within it:
// 0x1010003 masks to 0x1010000.
constexpr uint32_t kTypeMask = 0xFFFF0000u;
constexpr uint32_t kSubmixKind = 10;
constexpr uint32_t kExternalCaptureType = 0x1190000;

// Declares a local named note, so it can appear once per scope. The object lives until the
// function returns, which lets it cover the whole call, and __LINE__ is the line where the macro
// is used.
#define CAPS_NOTE(function) InvokeNote note(kFile, function, __LINE__, kNoteLimitMs)

// ---- the camera capability record: its fields and where they lie ----

// A descriptor block: flag, first value, 32 data bytes, 96 bytes never copied, last value.
struct CameraDescriptor {
    // The padding is spelled out so that the struct matches the record byte for byte: 1 + 3 + 4 +
    // 32 + 96 + 4 = 140.
    uint8_t flag;
    uint8_t pad[3];
    uint32_t first;
    uint8_t data[32];
    uint8_t unused[96];
    uint32_t last;
};
static_assert(sizeof(CameraDescriptor) == 140, "descriptor block");
static_assert(offsetof(CameraDescriptor, first) == 4, "descriptor first value");
static_assert(offsetof(CameraDescriptor, data) == 8, "descriptor data");
static_assert(offsetof(CameraDescriptor, last) == 136, "descriptor last value");

// A range item: flag, a 64-bit value at offset 4 (unaligned in the record), a second value.
struct CameraRange {
    uint8_t flag;
    uint8_t pad[3];
    // Held as bytes on purpose. A uint64_t member would normally be aligned to 8, moving the value
    // from offset 4 to 8 and growing the struct from 16 to 24 bytes.
    uint8_t value[8];
    uint32_t second;
};
static_assert(sizeof(CameraRange) == 16, "range item");
static_assert(offsetof(CameraRange, value) == 4, "range value");
static_assert(offsetof(CameraRange, second) == 12, "range second value");

// Descriptors and ranges interleave without gaps. The first descriptor covers 8 to 147, a range
// follows at 148, and 148 + 16 = 164 starts the next descriptor. Moving one entry therefore shifts
// every later offset in both tables.
constexpr size_t kDescriptorOffsets[] = {8, 164, 368, 540, 760, 900, 1072, 1212, 1352, 1492, 1632};
constexpr size_t kRangeOffsets[] = {148, 304, 320, 336, 352, 508, 524, 680, 696, 712, 728, 744, 1040, 1056, 1772};
// 8 header bytes + 11 * 140 + 15 * 16 = 1788. This proves only the total size; a wrong offset with
// the same number of entries still compiles.
static_assert(8 + 11 * sizeof(CameraDescriptor) + 15 * sizeof(CameraRange) == kCameraCapabilityLen,
              "camera capability record");
static_assert(sizeof(CameraCapabilityRecord) == kCameraCapabilityLen, "camera capability record");

// Copies the record field by field; padding and the unused descriptor bytes stay as out holds them.
void CopyCameraCapability(const uint8_t *in, uint8_t *out)
{
    // The header fields are copied one by one because byte 3 between them is padding and is left
    // alone in out.
    std::memcpy(out, in, 2);          // u16 first header field
    std::memcpy(out + 2, in + 2, 1);  // u8 second header field
    std::memcpy(out + 4, in + 4, 4);  // u32 third header field
    // Each block goes through a local struct, so no typed pointer is ever laid over the byte
    // buffers. For the block at 164, the data lands at 172 to 203, bytes 204 to 299 stay as they
    // were, and the last value goes to 300.
    for (size_t at : kDescriptorOffsets) {
        CameraDescriptor from;
        std::memcpy(&from, in + at, sizeof(from));
        std::memcpy(out + at + offsetof(CameraDescriptor, flag), &from.flag, sizeof(from.flag));
        std::memcpy(out + at + offsetof(CameraDescriptor, first), &from.first, sizeof(from.first));
        std::memcpy(out + at + offsetof(CameraDescriptor, data), from.data, sizeof(from.data));
        std::memcpy(out + at + offsetof(CameraDescriptor, last), &from.last, sizeof(from.last));
    }
    for (size_t at : kRangeOffsets) {
        CameraRange from;
        std::memcpy(&from, in + at, sizeof(from));
        std::memcpy(out + at + offsetof(CameraRange, flag), &from.flag, sizeof(from.flag));
        std::memcpy(out + at + offsetof(CameraRange, value), from.value, sizeof(from.value));
        std::memcpy(out + at + offsetof(CameraRange, second), &from.second, sizeof(from.second));
    }
}

// ---- the speaker mode record ----
static_assert(4 + kSpeakerModeMax * kSpeakerModeEntryLen == kSpeakerModeRecordLen, "speaker mode record");

void PutU32(uint8_t *out, uint32_t value)
{
    // A byte copy, since out may have any alignment; the value keeps the machine's own byte order.
    std::memcpy(out, &value, sizeof(value));
}

// ---- audio business capabilities ----

int MicCapabilityIsOne(uint32_t index)
{
    auto *mic = MediaInterfaceOf<MicManagerInterface>(DEVICE_MIC);
    if (mic == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaGetAudioBusinessCap", kFile, "get mic error");
        return 0;
    }
    // Reduces the answer to yes or no: a capability value of 2 gives 0 here, whereas
    // CameraDependent hands the raw value on.
    return mic->GetAudioSupportCap(index) == 1 ? 1 : 0;
}

// The mic capability, only while the current video source is a camera.
int CameraDependent(uint32_t index)
{
    // One log name serves all the business ids routed here (0, 8 and 9), so the log does not tell
    // them apart.
    const char *fn = "MediaGetAudioAcousticBaffleCap";
    auto *source = MediaInterfaceOf<VideoSourceInterface>(DEVICE_VIDEO_SOURCE);
    if (source == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get videoSource error");
        return 0;
    }
    PortInfo *port = source->GetCurSourceInfo();
    if (port == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get GetCurSourceInfo empty");
        return 0;
    }
    const uint32_t type = port->GetDeviceType();
    auto *mic = MediaInterfaceOf<MicManagerInterface>(DEVICE_MIC);
    if (mic == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get mic error");
        return 0;
    }
    // Asked before the source type is tested, so that the trace shows both values even when the
    // answer will be 0.
    const uint32_t state = mic->GetAudioSupportCap(index);
    MediaLogger::TracePrint(MediaLogger::INFO, fn, kFile, __LINE__, "videoSourceType=[%u] && state=%u", type, state);
    // With a camera as source a state of 2 is returned as 2; with any other source the same state
    // becomes 0.
    return type == DEVICE_CAMERA ? static_cast<int>(state) : 0;
}

// The state of the speaker's submix entry (its device of kind 10).
int SubmixStatus()
{
    auto *speaker = MediaInterfaceOf<SpeakerManagerInterface>(DEVICE_SPEAKER);
    if (speaker == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaGetAudioSubmixStatus", kFile, "get spk error");
        return 0;
    }
    // The first entry of the kind decides. Having no such entry gives 0, which a caller cannot
    // tell from an entry whose connect state is 0.
    for (const auto &entry : speaker->GetSpeakerInfoMap()) {
        if (entry.second.devType == kSubmixKind) {
            return static_cast<int>(entry.second.connectState);
        }
    }
    return 0;
}

// Built once, on the first call, and then only read. The keys are the business ids, and the mic
// checks pass the same number on as the capability index. Ids without an entry, such as 4, 5 and
// 7, are answered with 0 by the caller.
const std::map<int, std::function<int()>> &BusinessChecks()
{
    static const std::map<int, std::function<int()>> checks = {
        {0, [] { return CameraDependent(0); }}, {1, [] { return MicCapabilityIsOne(1); }},
        {2, [] { return MicCapabilityIsOne(2); }}, {3, SubmixStatus},
        {6, [] { return MicCapabilityIsOne(6); }}, {8, [] { return CameraDependent(8); }},
        {9, [] { return CameraDependent(9); }},
    };
    return checks;
}

// The camera-control interface, logging what is missing.
CameraCtrlInterface *CameraControl(const char *fn)
{
    // The media and its interface are fetched in two steps so that the log can say which of the
    // two was absent.
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceCameraCtrl));
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get device camera control failed");
        return nullptr;
    }
    auto *camera = MediaInterfaceOf<CameraCtrlInterface>(media);
    if (camera == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get camera control interface failed!");
    }
    return camera;
}

// The PTZ operations address camera 0x1010000 for device id 0.
CameraCtrlInterface *PtzCamera(const char *fn, uint32_t &deviceId)
{
    uint32_t devType = deviceId & kTypeMask;
    // The id is changed in the caller's variable, so the later PTZ call uses the replaced id too.
    // For 0 the mask above has already given type 0, which is why both values are set here.
    if (deviceId == 0) {
        devType = DEVICE_CAMERA;
        deviceId = DEVICE_CAMERA;
    }
    MEDIA_SRV_LOG(INFO, fn, kFile, "MediaCmdCameraCtrl enter, devType[%#x] deviceId %#x", devType, deviceId);
    auto *camera = MediaInterfaceOf<CameraCtrlInterface>(kDeviceCameraCtrl);
    if (camera == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "interface is null, devType [%#x]!", devType);
    }
    return camera;
}

// The speaker interface, logging what is missing.
SpeakerManagerInterface *Speaker(const char *fn)
{
    Media *media = IMedia::GetMedia(static_cast<int>(DEVICE_SPEAKER));
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get device speaker failed");
        return nullptr;
    }
    auto *speaker = MediaInterfaceOf<SpeakerManagerInterface>(media);
    if (speaker == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get speaker interface failed!");
    }
    return speaker;
}
} // namespace

int MediaGetAudioBusinessCap(int businessId)
{
    auto found = BusinessChecks().find(businessId);
    if (found == BusinessChecks().end()) {
        MEDIA_SRV_LOG(INFO, "MediaGetAudioBusinessCap", kFile, "businessId = %d not found ", businessId);
        return 0;
    }
    // The check runs on every query, so the answer can change when the video source or the submix
    // connection changes.
    return found->second();
}

int MediaGetByomCap()
{
    return MediaGetCapability("is_support_byom");
}

// The buffer length is not passed in: out must hold kSpeakerModeRecordLen bytes, a 4-byte count
// followed by fixed-size entries. It is not written until the mode list has been read.
int MediaDeviceGetSpeakerModeParam(uint8_t *out)
{
    const char *fn = "MediaDeviceGetSpeakerModeParam";
    CAPS_NOTE(fn);
    SpeakerManagerInterface *speaker = Speaker(fn);
    if (speaker == nullptr) {
        return -1;
    }
    std::vector<SpeakerModeInfo> modes;
    int ret = speaker->GetSpeakerModeInfoList(modes);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get speaker mode list failed[%d]!", ret);
        // The interface's own code is returned, so callers should test for non-zero and not just
        // for -1.
        return ret;
    }
    size_t count = modes.size();
    if (count > kSpeakerModeMax) {
        // The record has room for 32 modes; the rest are left out.
        MEDIA_SRV_LOG(ERROR, fn, kFile, "speaker mode num[%u] over [%u], the rest are left out",
                      static_cast<uint32_t>(count), static_cast<uint32_t>(kSpeakerModeMax));
        count = kSpeakerModeMax;
    }
    // Written after the clamp, so the count never exceeds the entries that fit. If an entry fails
    // below, the count and the earlier entries are already in out, so the record is valid only
    // when the result is 0.
    PutU32(out, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) {
        // Entry i starts after the count, so entry 2 is at 4 + 2 * kSpeakerModeEntryLen.
        if (!MediaSpeakerModeRecord(modes[i], out + 4 + i * kSpeakerModeEntryLen)) {
            MEDIA_SRV_LOG(ERROR, fn, kFile, "strcpy out put name failed[%d]", -1);
            return -1;
        }
    }
    return 0;
}

int MediaDeviceSetSpeakerMode(uint32_t a, uint32_t b)
{
    const char *fn = "MediaDeviceSetSpeakerMode";
    CAPS_NOTE(fn);
    SpeakerManagerInterface *speaker = Speaker(fn);
    if (speaker == nullptr) {
        return -1;
    }
    // The bits are kept and read as signed: 0xFFFFFFFF reaches the interface as -1.
    return speaker->SetSpeakeOutputMode(static_cast<int32_t>(a), static_cast<int32_t>(b));
}

int MediaDeviceSetPrivacyCoverState(bool covered)
{
    const char *fn = "MediaDeviceSetPrivacyCoverState";
    CAPS_NOTE(fn);
    CameraCtrlInterface *camera = CameraControl(fn);
    return camera != nullptr ? camera->SetPrivacyCoverState(covered) : -1;
}

int MediaGetCameraCapability(uint32_t deviceId, uint8_t *out)
{
    const char *fn = "MediaGetCameraCapability";
    CAPS_NOTE(fn);
    CameraCtrlInterface *camera = CameraControl(fn);
    if (camera == nullptr) {
        return -1;
    }
    CameraCapabilityRecord record;
    // Cleared first because the result of the query is not looked at: whatever the camera leaves
    // unwritten reaches the caller as zero.
    std::memset(&record, 0, sizeof(record));
    (void)camera->GetCameraCapability(deviceId, record);
    // out must have room for the full 1788 bytes, although its padding and unused bytes are not
    // written.
    CopyCameraCapability(record.bytes, out);
    return 0;
}

int MediaInfoSetCamPTZ(uint32_t deviceId, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint64_t v)
{
    const char *fn = "MediaInfoSetCamPTZ";
    CAPS_NOTE(fn);
    // deviceId is this function's own copy. PtzCamera may replace a 0 in it, so it has to run
    // before the id is handed to the interface.
    CameraCtrlInterface *camera = PtzCamera(fn, deviceId);
    return camera != nullptr ? camera->SetCamPTZ(deviceId, w0, w1, w2, w3, v) : -1;
}

int MediaInfoGetCamPTZ(uint32_t deviceId, CameraPtzValue &value)
{
    const char *fn = "MediaInfoGetCamPTZ";
    CAPS_NOTE(fn);
    CameraCtrlInterface *camera = PtzCamera(fn, deviceId);
    return camera != nullptr ? camera->GetCamPTZ(deviceId, value) : -1;
}

int MediaSetVideoCallback(uint32_t deviceId, void *callback)
{
    const char *fn = "MediaSetVideoCallback";
    MEDIA_SRV_LOG(INFO, fn, kFile, "MediaSetVideoCallback for device %#x", deviceId);
    Media *media = IMedia::GetMedia(static_cast<int>(deviceId & kTypeMask));
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get media error, deviceId %#x", deviceId);
        return -1;
    }
    // The branch follows the type the media reports, not the masked id used to find it.
    const uint32_t type = static_cast<uint32_t>(media->Type());
    if (type == kExternalCaptureType) {
        auto *capture = MediaInterfaceOf<IExternalCaptureManager>(media);
        if (capture == nullptr) {
            MEDIA_SRV_LOG(ERROR, fn, kFile, "get interface error");
            return -1;
        }
        // The lookup needed only the type, but the full id is passed on, low bits included. The
        // callback is not checked here, so a null one is forwarded as well.
        capture->SetVideoCallback(deviceId, callback);
        return 0;
    }
    if (type == DEVICE_SCREEN) {
        auto *screen = MediaInterfaceOf<IScreenManager>(media);
        if (screen == nullptr) {
            MEDIA_SRV_LOG(ERROR, fn, kFile, "get interface error");
            return -1;
        }
        screen->SetVideoCallback(deviceId, callback);
        return 0;
    }
    // Media of other types accept the request with 0 and the callback is bound nowhere; the audio
    // counterpart answers -1 in that case.
    return 0;
}

int MediaSetAudioCallback(uint32_t deviceId, uint32_t a, uint32_t b, uint32_t c, MicAudioCallback callback)
{
    const char *fn = "MediaSetAudioCallback";
    MEDIA_SRV_LOG(INFO, fn, kFile, "MediaSetAudioCallback for device %#x", deviceId);
    Media *media = IMedia::GetMedia(static_cast<int>(deviceId & kTypeMask));
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "get media error, deviceId %#x", deviceId);
        return -1;
    }
    // Audio callbacks exist only for mics, so any other type is refused before an interface is
    // requested.
    if (static_cast<uint32_t>(media->Type()) != DEVICE_MIC) {
        return -1;
    }
    auto *mic = MediaInterfaceOf<MicManagerInterface>(media);
    if (mic == nullptr) {
        MEDIA_SRV_LOG(ERROR, fn, kFile, "Mic interface is null!");
        return -1;
    }
    return mic->SetAudioCallback(deviceId, a, b, c, callback);
}
