#include "media_video_server.h"

#include "media_video_port.h"
#include "media_video_rows.h"

#include <cstddef>
#include <cstring>

#include "media.h"
#include "media_absent_interfaces.h"
#include "media_init_module.h"
#include "media_logger.h"
#include "media_sync_callback.h"
#include "video_codec_interface.h"
#include "vyra_video_interface.h"
#include "vyra_video_notify.h"

namespace {
const char *const kFile = "VideoServer";
constexpr uint32_t kMediaVideoEnc = 0x2020000;
constexpr uint32_t kMediaVideoDec = 0x2030000;
// The decode status record as the video service sends it: decoder (stream) id, frame rate, a
// reserved word, width, height.
constexpr uint32_t kDecodeStatusLen = sizeof(VideoDecodeStatusNotify);
static_assert(offsetof(VideoDecodeStatusNotify, frameRate) == 1 * sizeof(uint32_t), "frame rate is word 1");
static_assert(offsetof(VideoDecodeStatusNotify, width) == 3 * sizeof(uint32_t), "width is word 3");
static_assert(offsetof(VideoDecodeStatusNotify, height) == 4 * sizeof(uint32_t), "height is word 4");

#define VS_ERR(...) MediaLogger::LogPrint(MediaLogger::ERROR, __func__, kFile, __LINE__, __VA_ARGS__)
#define VS_INFO(...) MediaLogger::LogPrint(MediaLogger::INFO, __func__, kFile, __LINE__, __VA_ARGS__)

std::string g_queueServerName;
void (*g_videoExit)() = nullptr;

uint32_t Word(const void *data, uint32_t index)
{
    return MediaNotifyWord(data, index * sizeof(uint32_t));
}

// Body data that cannot hold the words a handler reads counts as absent. (Notifications whose
// word travels in the message header come with their body length, which may be 0.)
bool Holds(const void *data, uint32_t length, uint32_t bytes)
{
    return data != nullptr && length >= bytes;
}

VideoCodecManagerInterface *CodecManager(uint32_t type)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    return media != nullptr ? static_cast<VideoCodecManagerInterface *>(media->Interfaces()) : nullptr;
}

// A notification for the encoder or decoder media: present data, then the media, then call.
int ToCodecManager(const char *handler, const void *data, bool encoder,
                   void (*call)(VideoCodecManagerInterface &manager, const void *data))
{
    if (data == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, handler, kFile, __LINE__, "eventData is nullptr!");
        return -1;
    }
    VideoCodecManagerInterface *manager = CodecManager(encoder ? kMediaVideoEnc : kMediaVideoDec);
    if (manager == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, handler, kFile, __LINE__,
                              encoder ? "MEDIA_VIDEO_ENC is not exist!" : "MEDIA_VIDEO_DEC is not exist!");
        return -1;
    }
    call(*manager, data);
    return 0;
}

int OnVideoEncodeResourceInsufficientNotify(uint32_t, const void *data, uint32_t)
{
    return ToCodecManager(__func__, data, true, [](VideoCodecManagerInterface &m, const void *d) {
        m.CodecResrcInsufficientNotify(static_cast<const int32_t *>(d));
    });
}

int OnEncoderStatusChangeNotify(uint32_t, const void *data, uint32_t)
{
    return ToCodecManager(__func__, data, true, [](VideoCodecManagerInterface &m, const void *d) {
        m.RecvEncoderStatus(static_cast<const int32_t *>(d));
    });
}

int OnVideoDecodeRecreateNotify(uint32_t, const void *data, uint32_t)
{
    return ToCodecManager(__func__, data, false,
                          [](VideoCodecManagerInterface &m, const void *d) { m.RecvDecoderRecreateReq(Word(d, 0)); });
}

int OnVideoDecodeStatusNotify(uint32_t, const void *data, uint32_t length)
{
    VideoCodecManagerInterface *decoder = CodecManager(kMediaVideoDec);
    if (decoder == nullptr) {
        VS_ERR("MEDIA_VIDEO_DEC is not exist!");
        return -1;
    }
    if (!Holds(data, length, kDecodeStatusLen)) {
        VS_ERR("decInfo is nullptr!");
        return -1;
    }
    const uint32_t decoderId = Word(data, 0);
    const uint32_t width = Word(data, 3);
    const uint32_t height = Word(data, 4);
    VS_INFO("decoder id: %u, w:%u, h:%u.", decoderId, width, height);
    decoder->RecvDecodeStatus(decoderId, VideoDecodeStatus{width, height, 0, 1}, Word(data, 1));
    return 0;
}

int OnIframeRequestNotify(uint32_t, const void *data, uint32_t)
{
    return ToCodecManager(__func__, data, false,
                          [](VideoCodecManagerInterface &m, const void *d) { m.RecvKeyFrameRequest(Word(d, 0)); });
}

int OnReceiveFrashFrameRequestNotify(uint32_t, const void *data, uint32_t length)
{
    VS_INFO("recv frash frame request!");
    if (!Holds(data, length, sizeof(uint32_t))) {
        VS_ERR("eventData is nullptr!");
        return -1;
    }
    Media *thirdIn = IMedia::GetMedia(static_cast<int>(kDevice3rdIn));
    auto *app = thirdIn != nullptr ? static_cast<ThirdInInterface *>(thirdIn->Interfaces()) : nullptr;
    if (app != nullptr) {
        app->RecvFrameRefreshRequest(Word(data, 0));
    }
    return 0;
}

int OnVideoProxyDieNotify(uint32_t, const void *, uint32_t)
{
    if (g_videoExit == nullptr) {
        VS_ERR("no video exit callback");
        return -1;
    }
    g_videoExit();
    return 0;
}

using Handler = int (*)(uint32_t eventId, const void *data, uint32_t length);
struct Row {
    uint32_t id;
    Handler handler;
};
const Row kHandlers[] = {
    {VYRA_VIDEO_ON_ENCODE_RESOURCE_INSUFFICIENT, OnVideoEncodeResourceInsufficientNotify},
    {VYRA_VIDEO_ON_ENCODE_STATUS_NOTIFY, OnEncoderStatusChangeNotify},
    {VYRA_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY, OnVideoDecodeRecreateNotify},
    {VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY, OnVideoDecodeStatusNotify},
    {VYRA_VIDEO_ON_IFREAME_REQUEST, OnIframeRequestNotify},
    {VYRA_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY, OnWallpaperDecodeOkNotify},
    {VYRA_VIDEO_ON_DECODE_DISPLAY_ERROR_NOTIFY, OnDecDisplayAbnormalNotify},
    {104, OnReceiveFrashFrameRequestNotify},
    {VYRA_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY, OnVoPlugStateNotify},
    {VYRA_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY, OnVoDdcInfoNotify},
    {VYRA_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY, OnViPlugStateNotify},
    {VYRA_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY, OnViPixelInfoNotify},
    {VYRA_VIDEO_ON_VI_PORT_EVENT_NOTIFY, OnViEventNotify},
    {VYRA_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY, OnCameraControlResultNotify},
    {VYRA_VIDEO_ON_VIO_PORT_UPDATE_NOTIFY, OnVideoIOPortInfoUpdate},
    {VYRA_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY, OnDisplayFirstFrameNotify},
    {VYRA_VIDEO_ON_DISPLAY_DESTROY_LINK_NOTIFY, OnReceiveDisplayDestroyLinkNotify},
    {VYRA_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY, OnDataAuxAnnoCapReadyNotify},
    {200, OnUvcConnectNotify},
    {201, OnUvcDisConnectNotify},
    {202, OnUvcSetupNotify},
    {203, OnUvcDataNotify},
    {204, OnUvcStreamOnNotify},
    {205, OnUvcStreamOffNotify},
    {VYRA_VIDEO_ON_VIDEO_CAPABILITY_UPDATE, OnVideoCapbilityUpdateNotify},
    {VYRA_VIDEO_ON_VIDEO_DIE_NOTIFY, OnVideoProxyDieNotify},
};
} // namespace

uint32_t MediaNotifyWord(const void *data, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t *>(data) + offset, sizeof(value));
    return value;
}

void SetQueueServerName(const std::string &name)
{
    g_queueServerName = name;
}

const std::string &QueueServerName()
{
    return g_queueServerName;
}

void InitVideoServer()
{
    VS_INFO("Init video client begin");
    if (g_queueServerName.empty()) {
        VS_ERR("Video init, shmServer is null!");
        return;
    }
    int ret = VyraVideoInit();
    if (ret != 0) {
        VS_ERR("Video init failed ret:%#x.", static_cast<unsigned>(ret));
    }
    (void)VyraVideoAdvancedQueueClientInit(g_queueServerName.c_str());
    VyraVideoCallback callbacks{VideoCallBack, nullptr, nullptr, nullptr, nullptr};
    ret = VyraVideoSetCallback(callbacks);
    if (ret != 0) {
        VS_ERR("VyraVideoSetCallback ret = %d", ret);
    }
    VS_INFO("Init video client end");
}

int VideoCallBack(uint32_t eventId, void *data, uint32_t length)
{
    // The data is the client's and lives only until this function returns; a hand-over that
    // timed out is destroyed here and then never runs on the server task.
    SyncCallback callback;
    callback.SetCallback(OnVideoCallBack, eventId, static_cast<const void *>(data), length);
    callback.Run();
    return 0;
}

void OnVideoCallBack(uint32_t eventId, const void *data, uint32_t length)
{
    for (const Row &row : kHandlers) {
        if (row.id != eventId) {
            continue;
        }
        int ret = row.handler(eventId, data, length);
        if (ret != 0) {
            VS_ERR("Handle event:%#x failed:%#x!", eventId, static_cast<unsigned>(ret));
        }
        return;
    }
}

void RegisterVideoExitCallback(void (*callback)())
{
    VS_INFO("register video exit call back!");
    g_videoExit = callback;
}
