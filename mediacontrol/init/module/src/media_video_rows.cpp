#include "media_video_rows.h"

#include <cstring>

#include "media_absent_interfaces.h"
#include "media_device_notify.h"
#include "media_init_module.h"
#include "media_logger.h"
#include "media_stream.h"
#include "media_video_server.h"
#include "video_codec_interface.h"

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
