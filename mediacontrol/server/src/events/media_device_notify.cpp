// The observer of the port devices: plug and resolution changes, layouts of the display,
// availability, mute and error reports of the devices become media events. It keeps no state.
#include <map>

#include "media_json.h"
#include "media_server_internal.h"
#include "media_server_observers.h"
#include "virtual_image_interface.h"

namespace {
const char *const kSource = "MediaDeviceNotifyImpl";

constexpr uint32_t kDeviceVirtualCameraOut = 0x11a0000;
constexpr uint32_t kNoDeviceId = 0xFFFFFFFFu;
// The left-right layout mode and the width of a cell that fills the whole screen.
constexpr unsigned kLayoutModeLR = 0x300;
constexpr int kFullScreenWidth = 3840;
// The port device observer reports mute changes under this device id.
constexpr int kDeviceMuteDeviceId = 6;
constexpr int kCapabilityChangeEvent = 3;

bool ServesPlugin(int type)
{
    switch (static_cast<uint32_t>(type)) {
    case DEVICE_CAMERA:
    case DEVICE_HDMI_IN:
    case DEVICE_HDMI_OUT:
    case DEVICE_TYPE_C:
    case DEVICE_OPS_IN:
    case DEVICE_VIDEO_SOURCE:
    case DEVICE_WIRLESS_IN:
    case DEVICE_SCREEN_IN:
    case DEVICE_USB_IN:
    case kDeviceVirtualCameraOut:
        return true;
    default:
        return false;
    }
}

bool ServesResolution(int type)
{
    switch (static_cast<uint32_t>(type)) {
    case DEVICE_HDMI_IN:
    case DEVICE_TYPE_C:
    case DEVICE_OPS_IN:
    case DEVICE_WIRLESS_IN:
    case DEVICE_SCREEN_IN:
    case DEVICE_USB_IN:
    case kDeviceVirtualCameraOut:
        return true;
    default:
        return false;
    }
}

// The device part of media, or null with the failure logged under function.
IMediaDevice *DeviceOf(IMedia *media, const char *function)
{
    IMediaDevice *device = media != nullptr ? media->DeviceInterface() : nullptr;
    if (device == nullptr) {
        MEDIA_SRV_LOG(ERROR, function, kSource, "get MediaDevice failed, devType:%d",
                      media != nullptr ? media->Type() : 0);
    }
    return device;
}

const std::map<int32_t, VyraMediaEvent> &LayoutEvents()
{
    static const std::map<int32_t, VyraMediaEvent> events = {
        {0, VYRA_MEDIA_EVT_LAYOUT_CHANGE},   {1, VYRA_MEDIA_EVT_LAYOUT_SURFACE_DISPLAY},
        {2, VYRA_MEDIA_EVT_LAYOUT_VIEW_UPDATE},   {3, VYRA_MEDIA_EVT_AVAILABLE_LAYOUT},
        {4, VYRA_MEDIA_EVT_PREVIEW},  {5, VYRA_MEDIA_EVT_CONTENT_UPDATE},
        {6, VYRA_MEDIA_EVT_LAYOUT_TYPE_6},  {7, VYRA_MEDIA_EVT_OPEN_APPLICATION},
        {8, VYRA_MEDIA_EVT_LAYOUT_FROZEN},   {9, VYRA_MEDIA_EVT_CHECK_FILE_RESULT},
        {10, VYRA_MEDIA_EVT_TRIPLE_SCREEN_LAYOUT_CHANGE},
    };
    return events;
}

// The device id of the current main video source; kNoDeviceId when any step yields nothing.
uint32_t MainSourceId()
{
    Media *media = IMedia::GetMedia(static_cast<int>(DEVICE_VIDEO_SOURCE));
    auto *source = media != nullptr ? static_cast<VideoSourceInterface *>(media->Interfaces()) : nullptr;
    PortInfo *port = source != nullptr ? source->GetCurSourceInfo() : nullptr;
    return port != nullptr ? port->GetDeviceId() : kNoDeviceId;
}

// The device id of the first control of the video source device.
uint32_t VideoSourceDeviceId()
{
    Media *media = IMedia::GetMedia(static_cast<int>(DEVICE_VIDEO_SOURCE));
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, "GetVideoSourceDeviceId", kSource, "videoSource is nullptr");
        return kNoDeviceId;
    }
    std::vector<IMediaControl *> controls = media->GetController();
    return controls.empty() || controls.front() == nullptr ? kNoDeviceId : controls.front()->GetDeviceId();
}

[[maybe_unused]] MediaDeviceNotifyImpl &g_deviceObserver = MediaDeviceObserver();
} // namespace

MediaDeviceNotifyImpl &MediaDeviceObserver()
{
    static MediaDeviceNotifyImpl observer;
    return observer;
}

void MediaDeviceNotifyImpl::OnDevPlugin(IMedia *media, uint32_t port, uint32_t)
{
    IMediaDevice *device = DeviceOf(media, "OnDevPlugin");
    if (device == nullptr || !ServesPlugin(media->Type())) {
        return;
    }
    std::string text = device->SerializePluginNotifyInfo(port);
    if (!text.empty()) {
        MediaNotifyText(VYRA_MEDIA_EVT_PORT_PLUG_STATE, text);
    }
}

void MediaDeviceNotifyImpl::OnDevResolution(IMedia *media, uint32_t port, const MediaResolution &, uint32_t)
{
    IMediaDevice *device = DeviceOf(media, "OnDevResolution");
    if (device == nullptr || !ServesResolution(media->Type())) {
        return;
    }
    // Sent also when empty: the subscribers take a lone terminator as "no format".
    MediaNotifyText(VYRA_MEDIA_EVT_PORT_RESOLUTION, device->SerializeResolutionNotifyInfo(port));
}

void MediaDeviceNotifyImpl::OnSourceChange(IMedia *media, uint32_t, uint32_t)
{
    MediaJson json;
    json["deviceType"] = media != nullptr ? media->Type() : 0;
    MediaNotifyJson(VYRA_MEDIA_EVT_SOURCE_CHANGE, json, kSource, "OnSourceChange", "Notify source change :%s.");
}

bool CheckLRModeWidthIsVaild(const std::string &text)
{
    MediaJson layout;
    (void)GetJsonValue(text, layout);
    if (!layout.IsMember("primaryScreen") || !layout["primaryScreen"].IsMember("foregroundLayout") ||
        !layout["primaryScreen"]["foregroundLayout"].IsMember("mode")) {
        return true;
    }
    const MediaJson &node = layout["primaryScreen"]["foregroundLayout"];
    if (node["mode"].AsUInt() != kLayoutModeLR || !node.IsMember("gridLayout")) {
        return true;
    }
    const MediaJson &grid = node["gridLayout"];
    for (int r = 0; r < grid.Size(); ++r) {
        const MediaJson &row = grid[r];
        for (int c = 0; c < row.Size(); ++c) {
            const MediaJson &size = row[c]["content"]["scaleSize"];
            if (size["width"].AsInt() == kFullScreenWidth) {
                MEDIA_SRV_LOG(WARN, "CheckLRModeWidthIsVaild", kSource,
                              "x[%d] y[%d] width[%d] height[%d] doesn't fit LR mode", size["x"].AsInt(),
                              size["y"].AsInt(), size["width"].AsInt(), size["height"].AsInt());
                return false;
            }
        }
    }
    return true;
}

void MediaDeviceNotifyImpl::OnLayoutEvent(int32_t type, const std::string &text)
{
    auto found = LayoutEvents().find(type);
    if (found == LayoutEvents().end()) {
        MEDIA_SRV_LOG(ERROR, "OnLayoutEvent", kSource, "unsupport event type[%d]!", type);
        return;
    }
    if (type == 1 && !CheckLRModeWidthIsVaild(text)) {
        return;
    }
    MediaNotifyText(found->second, text);
}

void MediaDeviceNotifyImpl::OnAvailability(IMedia *, uint32_t deviceId, int32_t state)
{
    MediaJson json;
    json["deviceId"] = deviceId;
    json["state"] = state;
    json["mainSourceId"] = MainSourceId();
    uint32_t videoSource = VideoSourceDeviceId();
    if (videoSource != 0 && videoSource != MainSourceId()) {
        Media *media = IMedia::GetMedia(static_cast<int>(DEVICE_VIRTUAL_IN));
        auto *images = media != nullptr ? static_cast<IVirtualImageManager *>(media->Interfaces()) : nullptr;
        if (images != nullptr && images->GetImageTypeByDeviceId(videoSource) == 0) {
            json["mainSourceVirtualId"] = videoSource;
        }
    }
    MediaNotifyJson(VYRA_MEDIA_EVT_DEVICE_AVAILABILITY, json);
    MediaLogger::TracePrint(MediaLogger::INFO, "OnAvailability", kSource, __LINE__,
                            "deviceId:%#x mainSourceId:%#x videosourceId %#x state:%d.", deviceId, MainSourceId(),
                            videoSource, state);
}

void MediaDeviceNotifyImpl::OnMuteChange(uint32_t, uint32_t, uint8_t state)
{
    MediaJson json;
    json["deviceId"] = kDeviceMuteDeviceId;
    json["state"] = static_cast<int>(state);
    MediaNotifyJson(VYRA_MEDIA_EVT_DEVICE_MUTED, json);
}

void MediaDeviceNotifyImpl::OnLayoutStreamOperation(const std::string &text)
{
    MediaNotifyText(VYRA_MEDIA_EVT_CREATE_AND_HOLD_STREAM, text, kSource, "OnLayoutStreamOperation", "Notify displayCap change :%s.");
}

void MediaDeviceNotifyImpl::OnRecvErrorEvent(uint32_t deviceId, uint32_t reason)
{
    MediaJson json;
    json["deviceId"] = deviceId;
    json["reason"] = reason;
    MediaNotifyJson(VYRA_MEDIA_EVT_CAMERA_ACCESS_FORBIDDEN, json);
    MEDIA_SRV_LOG(INFO, "OnRecvErrorEvent", kSource, "NotifyCameraAccessForbidden deviceId[%#x] reason[%u]", deviceId,
                  reason);
}

void MediaDeviceNotifyImpl::OnRecvPortEvent(const std::string &text)
{
    MediaNotifyText(VYRA_MEDIA_EVT_VIDEO_NOTIFY, text, kSource, "OnRecvPortEvent", "Notify port event:%s.");
}

void MediaDeviceNotifyImpl::OnVideoCapbilityUpdateEvent(uint32_t value)
{
    MediaJson json;
    json["event"] = kCapabilityChangeEvent;
    json["data"] = value;
    MediaNotifyJson(VYRA_MEDIA_EVT_VIDEO_NOTIFY, json, kSource, "OnVideoCapbilityUpdateEvent", "Notify capbility change:%s.");
}

void MediaDeviceNotifyImpl::OnInnerCameratEvent(const std::string &text)
{
    MediaNotifyText(VYRA_MEDIA_EVT_INNER_CAMERA_EVENT, text, kSource, "OnInnerCameratEvent", "Notify inner camera event:%s.");
}

void MediaDeviceNotifyImpl::OnPortUpdateEvent(uint32_t type)
{
    MediaJson json;
    json["type"] = type;
    MediaNotifyJson(VYRA_MEDIA_EVT_PORT_UPDATE, json, kSource, "OnPortUpdateEvent", "Notify port update:%s.");
}

void MediaDeviceNotifyImpl::OnErrorInfo(uint32_t code, const std::string &message)
{
    MediaJson json;
    json["error_code"] = code;
    json["error_msg"] = message;
    MediaNotifyJson(VYRA_MEDIA_EVT_DEVICE_ERROR_INFO, json);
}

void MediaDeviceNotifyImpl::OnDecDisplayAbnormal(uint32_t channelId)
{
    MediaJson json;
    json["channelId"] = channelId;
    MediaNotifyJson(VYRA_MEDIA_EVT_DEC_DISPLAY_ABNORMAL, json);
    MEDIA_SRV_LOG(INFO, "OnDecDisplayAbnormal", kSource, "Notify dec display abnormal, channelId:%u.", channelId);
}
