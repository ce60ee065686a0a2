#include "media_video_rows.h"

#include <cstring>

#include "media_absent_interfaces.h"
#include "media_device_notify.h"
#include "media_init_module.h"
#include "media_logger.h"
#include "media_stream.h"
#include "media_video_server.h"
#include "video_codec_interface.h"
#include "vyra_video_notify.h"

namespace {
const char *const kFile = "VideoServer";
constexpr int kDataAuxEncodeStream = 0x4050000;
constexpr int kDataAuxDecodeStream = 0x4060000;
constexpr uint32_t kCapabilityChanged = 7;
constexpr uint32_t kCapabilityEvent = 8;
constexpr uint32_t kPortListUpdated = 1;

#define VR_LOG(level, func, ...) MediaLogger::LogPrint(MediaLogger::level, func, kFile, __LINE__, __VA_ARGS__)

MediaDeviceNotify *g_deviceNotify = nullptr;

uint32_t Word0(const void *data)
{
    return MediaNotifyWord(data, 0);
}

// The word a notification carries; absent when the data cannot hold it.
bool HasWord(const void *data, uint32_t length)
{
    return data != nullptr && length >= sizeof(uint32_t);
}

UvcOutInterface *UvcOut(const char *handler)
{
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceUvcOut));
    auto *uvc = media != nullptr ? static_cast<UvcOutInterface *>(media->Interfaces()) : nullptr;
    if (uvc == nullptr) {
        VR_LOG(ERROR, handler, "DEVICE_UVC_OUT is not exist!");
    }
    return uvc;
}

// The video codec interface of the control of codecType in the first stream of streamType.
VideoCodecInterface *AnnotationCodec(int streamType, uint32_t codecType, bool &found)
{
    MediaStream *stream = IMediaStream::QueryStream(streamType);
    if (stream == nullptr) {
        return nullptr;
    }
    found = true;
    MediaControl *control = stream->GetController(static_cast<int>(codecType));
    return control != nullptr ? static_cast<VideoCodecInterface *>(control->Interfaces()) : nullptr;
}
} // namespace

void RegisterDeviceNotify(MediaDeviceNotify *notify)
{
    VR_LOG(INFO, "RegisterDeviceNotify", "register device notify call back!");
    g_deviceNotify = notify;
}

int OnWallpaperDecodeOkNotify(uint32_t, const void *data, uint32_t length)
{
    if (!HasWord(data, length)) {
        VR_LOG(ERROR, "OnWallpaperDecodeOkNotify", "eventData is nullptr!");
        return -1;
    }
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceWallpaper));
    auto *wallpaper = media != nullptr ? static_cast<WallpaperInterface *>(media->Interfaces()) : nullptr;
    if (wallpaper == nullptr) {
        VR_LOG(ERROR, "OnWallpaperDecodeOkNotify", "wallpaperMeida is nullptr!");
        return -1;
    }
    wallpaper->RecvWallpaperDecodeOk(Word0(data));
    return 0;
}

int OnDecDisplayAbnormalNotify(uint32_t, const void *data, uint32_t length)
{
    const uint32_t channelId = data != nullptr && length == sizeof(uint32_t) ? Word0(data) : 0;
    VR_LOG(INFO, "OnDecDisplayAbnormalNotify", "recv dec display abnormal, channelId: %u", channelId);
    if (g_deviceNotify != nullptr) {
        g_deviceNotify->OnDecDisplayAbnormal(channelId);
    }
    return 0;
}

int OnVideoIOPortInfoUpdate(uint32_t, const void *, uint32_t)
{
    VR_LOG(INFO, "OnVideoIOPortInfoUpdate", "recv video port info update");
    IMedia::BroadcastEvent(IMedia::MEDIA_RESOURCE_UPDATE);
    if (g_deviceNotify == nullptr) {
        VR_LOG(ERROR, "OnVideoIOPortInfoUpdate", "no device notify!");
        return -1;
    }
    g_deviceNotify->OnPortUpdateEvent(kPortListUpdated);
    return 0;
}

int OnDataAuxAnnoCapReadyNotify(uint32_t, const void *, uint32_t)
{
    bool found = false;
    VideoCodecInterface *codec = AnnotationCodec(kDataAuxEncodeStream, kMediaVideoEnc, found);
    if (!found) {
        codec = AnnotationCodec(kDataAuxDecodeStream, kMediaVideoDec, found);
    }
    if (!found) {
        VR_LOG(ERROR, "OnDataAuxAnnoCapReadyNotify", "stream is nullptr!");
        return -1;
    }
    if (codec == nullptr) {
        VR_LOG(ERROR, "OnDataAuxAnnoCapReadyNotify", "get vidInterface failed");
        return -1;
    }
    codec->RecvAuxAnnoCapReady();
    return 0;
}

int OnUvcConnectNotify(uint32_t, const void *data, uint32_t length)
{
    VR_LOG(INFO, "OnUvcConnectNotify", "[UvcOut]Video callback, recv connect event!");
    UvcOutInterface *uvc = UvcOut("OnUvcConnectNotify");
    if (uvc == nullptr) {
        return -1;
    }
    uvc->UvcConnect(data, length);
    return 0;
}

int OnUvcDisConnectNotify(uint32_t, const void *data, uint32_t length)
{
    VR_LOG(INFO, "OnUvcDisConnectNotify", "[UvcOut]Video callback, recv Disconnect event!");
    UvcOutInterface *uvc = UvcOut("OnUvcDisConnectNotify");
    if (uvc == nullptr) {
        return -1;
    }
    uvc->UvcDisconnect(data, length);
    return 0;
}

int OnUvcSetupNotify(uint32_t, const void *data, uint32_t length)
{
    VR_LOG(INFO, "OnUvcSetupNotify", "[UvcOut]Video callback, recv set up event!");
    UvcOutInterface *uvc = UvcOut("OnUvcSetupNotify");
    if (uvc == nullptr) {
        return -1;
    }
    uvc->UvcSetup(data, length);
    return 0;
}

int OnUvcDataNotify(uint32_t, const void *data, uint32_t length)
{
    UvcOutInterface *uvc = UvcOut("OnUvcDataNotify");
    if (uvc == nullptr) {
        return -1;
    }
    uvc->UvcData(data, length);
    return 0;
}

int OnUvcStreamOnNotify(uint32_t, const void *, uint32_t)
{
    VR_LOG(INFO, "OnUvcStreamOnNotify", "[UvcOut]Video callback, recv stream on event!");
    UvcOutInterface *uvc = UvcOut("OnUvcStreamOnNotify");
    if (uvc == nullptr) {
        return -1;
    }
    uvc->UvcStreamOn(nullptr, 0);
    return 0;
}

int OnUvcStreamOffNotify(uint32_t, const void *, uint32_t)
{
    VR_LOG(INFO, "OnUvcStreamOffNotify", "[UvcOut]Video callback, recv stream off event!");
    UvcOutInterface *uvc = UvcOut("OnUvcStreamOffNotify");
    if (uvc == nullptr) {
        return -1;
    }
    uvc->UvcStreamOff(nullptr, 0);
    return 0;
}

int OnVideoCapbilityUpdateNotify(uint32_t, const void *data, uint32_t length)
{
    if (!HasWord(data, length)) {
        VR_LOG(ERROR, "OnVideoCapbilityUpdateNotify", "eventData is nullptr!");
        return -1;
    }
    if (g_deviceNotify == nullptr) {
        VR_LOG(ERROR, "OnVideoCapbilityUpdateNotify", "no device notify!");
        return -1;
    }
    const uint32_t value = Word0(data);
    VR_LOG(INFO, "OnVideoCapbilityUpdateNotify", "recv video capbility change, value %d", static_cast<int>(value));
    g_deviceNotify->OnVideoCapbilityUpdateEvent(value == kCapabilityChanged ? kCapabilityEvent : 0);
    return 0;
}

namespace {
// The display record: port at 0, its name in 64 bytes at 4, the decoder flag at 68 and the
// surface at 72.
constexpr uint32_t kDisplayRecordLen = VYRA_VIDEO_DISPLAY_FRAME_LEN;
constexpr size_t kDisplayNameAt = 4;
constexpr size_t kDisplayNameLen = 64;
constexpr size_t kDisplayDecAt = 68;
constexpr size_t kDisplaySurfaceAt = 72;

LayoutInterface *Display()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceLayout));
    return media != nullptr ? static_cast<LayoutInterface *>(media->Interfaces()) : nullptr;
}
} // namespace

int OnDisplayFirstFrameNotify(uint32_t, const void *data, uint32_t length)
{
    const char *fn = "OnDisplayFirstFrameNotify";
    if (data == nullptr) {
        VR_LOG(ERROR, fn, "eventData is nullptr!");
        return -1;
    }
    if (length != kDisplayRecordLen) {
        VR_LOG(ERROR, fn, "error len of notify %u", length);
        return -1;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    DisplayReadyInfo info;
    info.isDec = bytes[kDisplayDecAt] != 0;
    info.port = MediaNotifyWord(data, 0);
    info.surfaceId = MediaNotifyWord(data, kDisplaySurfaceAt);
    // The engine's name field need not end inside its 64 bytes.
    const char *name = reinterpret_cast<const char *>(bytes + kDisplayNameAt);
    info.portName.assign(name, strnlen(name, kDisplayNameLen));
    VR_LOG(INFO, fn, "display ready: surfaceId: %u %s:%u ready", info.surfaceId, info.isDec ? "dec" : "vi", info.port);
    LayoutInterface *display = Display();
    if (display != nullptr) {
        display->RecvDisplayFirstFrame(info);
    }
    return 0;
}

int OnReceiveDisplayDestroyLinkNotify(uint32_t, const void *data, uint32_t length)
{
    const char *fn = "OnReceiveDisplayDestroyLinkNotify";
    if (data == nullptr) {
        VR_LOG(ERROR, fn, "eventData is nullptr!");
        return -1;
    }
    // The surface is read at the record's end: a shorter record is refused rather than read past.
    if (length < kDisplayRecordLen) {
        VR_LOG(ERROR, fn, "error len of notify %u", length);
        return -1;
    }
    uint32_t surfaceId = MediaNotifyWord(data, kDisplaySurfaceAt);
    uint32_t port = MediaNotifyWord(data, 0);
    VR_LOG(INFO, fn, "recv clean ready notify! surfaceId %u port %u", surfaceId, port);
    LayoutInterface *display = Display();
    if (display == nullptr) {
        VR_LOG(ERROR, fn, "Get layout interface error!");
        return -1;
    }
    display->RecvDisplayDestroyLink(surfaceId, port);
    return 0;
}
