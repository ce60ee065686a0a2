// The overlay channels of the interface: the engine names each text banner or background overlay
// of a camera by a channel id of its own; the library remembers which camera a channel belongs to
// and hands the requests to that camera and to the background node behind it.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "background_virtuality_node.h"
#include "camera_capture_node.h"
#include "vlink_log.h"
#include "vyra_video_vlink.h"

namespace {

constexpr AdaptOverlayType kOverlayText = 0;
constexpr AdaptOverlayType kOverlayBackground = 3;
// Where the parts this library reads sit in the engine's overlay block.
constexpr size_t kOverlayTextInfoOffset = 36;
constexpr size_t kOverlayBackgroundOffset = 52;
// The block's bytes that each channel kind reads: the text information runs up to where the
// background bytes start; the background kind reads its 1024 bytes.
constexpr size_t kOverlayTextNeed = kOverlayBackgroundOffset;
constexpr size_t kOverlayBackgroundNeed = kOverlayBackgroundOffset + 1024;

// Channel id -> camera image number, one map per kept type. A lock of their own, so that two
// engine tasks calling at once cannot corrupt them (calls are still one channel change at a time
// as the engine sees them).
struct OverlayChannels {
    OverlayChannels()
    {
        text.max_load_factor(1.0f);
        background.max_load_factor(1.0f);
    }
    std::mutex mutex;
    std::unordered_map<uint32_t, uint32_t> text;
    std::unordered_map<uint32_t, uint32_t> background;
};

OverlayChannels &Channels()
{
    static OverlayChannels channels;
    return channels;
}

bool FindChannel(std::unordered_map<uint32_t, uint32_t> OverlayChannels::*map, uint32_t channelId, uint32_t &imgNo)
{
    OverlayChannels &channels = Channels();
    std::lock_guard<std::mutex> lock(channels.mutex);
    auto it = (channels.*map).find(channelId);
    if (it == (channels.*map).end()) {
        return false;
    }
    imgNo = it->second;
    return true;
}

void EraseChannel(std::unordered_map<uint32_t, uint32_t> OverlayChannels::*map, uint32_t channelId)
{
    OverlayChannels &channels = Channels();
    std::lock_guard<std::mutex> lock(channels.mutex);
    (channels.*map).erase(channelId);
}

// The background node behind the camera imgNo, or null (logged) when the camera or the node is not there.
std::shared_ptr<BackgroundVirtualityNode> BackgroundOf(const std::shared_ptr<CameraCaptureNode> &camera,
                                                       uint32_t imgNo, uint32_t channelId)
{
    if (!camera) {
        VLINK_ERR("GetNodeByUnique fail, imgNo:%d channelId:%d", static_cast<int>(imgNo), static_cast<int>(channelId));
        return nullptr;
    }
    uint32_t bgNodeId = 0;
    if (CameraCaptureNode::GetBgVirtualNodeId(imgNo, bgNodeId) != 0) {
        VLINK_ERR("GetBgVirtualNodeId fail, imgNo:%d channelId:%d", static_cast<int>(imgNo), static_cast<int>(channelId));
        return nullptr;
    }
    return VideoVlinkNode::GetNodeByUnique<BackgroundVirtualityNode>(bgNodeId);
}

} // namespace

extern "C" {

int VyraVideoVlinkOverlayParamCreate(unsigned imgNo, unsigned channelId, unsigned &queId, AdaptOverlayType type)
{
    VLINK_INFO("Overlay Param Create: imgNo[%u], channelId[%u], queId[%u], vlinkOverlayType[%d]", imgNo, channelId,
               queId, static_cast<int>(type));
    {
        OverlayChannels &channels = Channels();
        std::lock_guard<std::mutex> lock(channels.mutex);
        if (type == kOverlayBackground) {
            channels.background[channelId] = imgNo;
        } else if (type == kOverlayText) {
            channels.text[channelId] = imgNo;
        }
    }
    VLINK_INFO("VyraVideoVlinkOverlayParamCreate enter imgNo:%d channelId:%d", static_cast<int>(imgNo),
               static_cast<int>(channelId));
    return 0;
}

int VyraVideoVlinkOverlayParamDestroy(unsigned channelId)
{
    VLINK_INFO("Overlay Param Destroy: channelId[%u]", channelId);
    uint32_t imgNo = 0;
    for (auto map : {&OverlayChannels::text, &OverlayChannels::background}) {
        if (FindChannel(map, channelId, imgNo)) {
            int ret = VyraVideoVlinkOverlayParamEnable(channelId, false);
            EraseChannel(map, channelId);
            return ret;
        }
    }
    return 0;
}

int VyraVideoVlinkOverlayParamEnable(unsigned channelId, bool enable)
{
    VLINK_INFO("Overlay Param Enable: channelId[%u], enable[%d]", channelId, enable ? 1 : 0);
    uint32_t imgNo = 0;
    if (FindChannel(&OverlayChannels::background, channelId, imgNo)) {
        CameraCaptureNode::SetBgVirtualParamEnableStatus(enable, imgNo);
        std::shared_ptr<BackgroundVirtualityNode> background =
            BackgroundOf(VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(imgNo), imgNo, channelId);
        if (background) {
            background->SetEnable(enable);
        }
        return 0;
    }
    if (enable) {
        return 0; // a text banner is switched on by setting its parameters
    }
    if (FindChannel(&OverlayChannels::text, channelId, imgNo)) {
        std::shared_ptr<CameraCaptureNode> camera = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(imgNo);
        if (!camera) {
            VLINK_ERR("GetNodeByUnique fail, imgNo:%d", static_cast<int>(imgNo));
            return 1;
        }
        return camera->CloseIvr();
    }
    VLINK_ERR("channel:%d not create!", static_cast<int>(channelId));
    return 1;
}

int VyraVideoVlinkOverlayParamSet(unsigned channelId, const VyraVideoOverlayHeader *header, unsigned length,
                                  unsigned char *data)
{
    (void)data;
    VLINK_INFO("Overlay Param Set: channelId[%u]", channelId);
    uint32_t imgNo = 0;
    bool isBackground = FindChannel(&OverlayChannels::background, channelId, imgNo);
    if (!isBackground && !FindChannel(&OverlayChannels::text, channelId, imgNo)) {
        VLINK_ERR("channel:%d not create!", static_cast<int>(channelId));
        return 1;
    }
    if (header == nullptr) {
        VLINK_ERR("overlay header is nullptr, channelId:%d", static_cast<int>(channelId));
        return 1;
    }
    // The block comes from outside the library: what it is said to hold bounds what is read.
    const size_t need = isBackground ? kOverlayBackgroundNeed : kOverlayTextNeed;
    if (length < need) {
        VLINK_ERR("overlay block too short, channelId:%d length[%u] need[%zu]", static_cast<int>(channelId), length,
                  need);
        return 1;
    }
    const auto *block = reinterpret_cast<const uint8_t *>(header);
    std::shared_ptr<CameraCaptureNode> camera = VideoVlinkNode::GetNodeByUnique<CameraCaptureNode>(imgNo);
    if (isBackground) {
        BackgroundVirtualityParams params{};
        std::memcpy(params.engineParams, block + kOverlayBackgroundOffset, sizeof(params.engineParams));
        CameraCaptureNode::SetBgVirtualParam(params, imgNo);
        std::shared_ptr<BackgroundVirtualityNode> background = BackgroundOf(camera, imgNo, channelId);
        if (camera) {
            tagCameraCaptureParams cameraParams{};
            camera->GetParam(cameraParams);
            params.width = cameraParams.uiWidth;
            params.height = cameraParams.uiHeight;
            params.frameRate = cameraParams.uiFrameRate;
            params.reserved = 0;
        }
        if (background) {
            background->SetParam(params);
        }
        return 0;
    }
    if (!camera) {
        VLINK_ERR("GetNodeByUnique fail, imgNo:%d", static_cast<int>(imgNo));
        return 1;
    }
    return camera->SetIvrParam(1, reinterpret_cast<const VyraVideoOverlayTextInfo *>(block + kOverlayTextInfoOffset));
}

} // extern "C"
