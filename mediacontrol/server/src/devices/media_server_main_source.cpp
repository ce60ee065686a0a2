// Main-source switching and the small device operations other requests call: the video source
// update, the output-policy flags, the image check and the delayed auxiliary-source change.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "media.h"
#include "media_absent_interfaces.h"
#include "media_capability.h"
#include "media_device.h"
#include "media_invoke_note.h"
#include "media_server_device_ops.h"
#include "media_server_internal.h"
#include "virtual_image_interface.h"
#include "vyra_video_interface.h"
#include "wired_source_interface.h"

namespace {
const char *const kFile = "media_server_impl_device";
constexpr uint32_t kNoteLimitMs = 2000;
constexpr int32_t kNoDevice = -1;
constexpr uint32_t kCameraIndex = 0;
constexpr uint32_t kHdmiIndex = 1;
constexpr uint32_t kFirstUsbIndex = 2;
constexpr uint32_t kInitialIndexes = 8;

// Created on the first switch, kept for the process; one calling thread at a time.
std::unique_ptr<std::map<uint32_t, int32_t>> g_mainSourceMap;

const std::unordered_map<int32_t, const char *> &OutputPolicyNames()
{
    static const std::unordered_map<int32_t, const char *> names = {
        {0, "output_policy_fixed"},
        {1, "output_policy_large_small"},
        {2, "output_policy_clone"},
        {3, "output_policy_single"},
        {4, "output_policy_aux_priority"},
    };
    return names;
}

// Numbers the USB inputs from index 2 in ascending video-port order (equal ports keep the
// manager's order).
void NumberUsbInputs(std::map<uint32_t, int32_t> &map, std::vector<PortInfo *> ports)
{
    ports.erase(std::remove_if(ports.begin(), ports.end(),
                               [](PortInfo *port) { return port->GetDeviceType() != DEVICE_USB_IN; }),
                ports.end());
    std::stable_sort(ports.begin(), ports.end(),
                     [](PortInfo *a, PortInfo *b) { return a->GetVideoPort() < b->GetVideoPort(); });
    uint32_t index = kFirstUsbIndex;
    for (PortInfo *port : ports) {
        map[index++] = static_cast<int32_t>(port->GetDeviceId());
    }
}
} // namespace

int MediaSwitchMainSource(uint32_t index)
{
    if (!g_mainSourceMap) {
        g_mainSourceMap = std::make_unique<std::map<uint32_t, int32_t>>();
        for (uint32_t i = 0; i < kInitialIndexes; ++i) {
            (*g_mainSourceMap)[i] = kNoDevice;
        }
    }
    std::map<uint32_t, int32_t> &map = *g_mainSourceMap;
    if (map.find(index) == map.end()) {
        return -1;
    }
    auto *wired = MediaInterfaceOf<WiredSourceManagerInterface>(kDeviceWiredSource);
    if (wired == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaSwitchMainSource", kFile, "wiredSource is nullptr");
        return -1;
    }
    // The list is the caller's; the ports stay the wired device media's.
    const std::vector<PortInfo *> ports = wired->GetSourcePortList(DEVICE_VIDEO_SOURCE);
    for (PortInfo *port : ports) {
        if (port == nullptr) {
            continue;
        }
        if (port->GetDeviceType() == DEVICE_CAMERA) {
            map[kCameraIndex] = static_cast<int32_t>(port->GetDeviceId());
        } else if (port->GetDeviceType() == DEVICE_HDMI_IN) {
            map[kHdmiIndex] = static_cast<int32_t>(port->GetDeviceId());
        }
    }
    if (map[index] == kNoDevice) {
        std::vector<PortInfo *> present;
        std::copy_if(ports.begin(), ports.end(), std::back_inserter(present),
                     [](PortInfo *port) { return port != nullptr; });
        NumberUsbInputs(map, present);
    }
    if (map[index] == kNoDevice) {
        return -1;
    }
    return MediaCmdVideoSourceUpdate(static_cast<uint32_t>(map[index]));
}

int MediaCmdVideoSourceUpdate(uint32_t deviceId)
{
    InvokeNote note(kFile, "MediaCmdVideoSourceUpdate", __LINE__, kNoteLimitMs);
    auto *source = MediaInterfaceOf<VideoSourceInterface>(DEVICE_VIDEO_SOURCE);
    if (source == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCmdVideoSourceUpdate", kFile, "get interface failed");
        return -1;
    }
    int ret = source->VideoSourceUpdate(deviceId);
    if (ret != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaCmdVideoSourceUpdate", kFile, "VideoSourceUpdate failed, ret:%d", ret);
        return -1;
    }
    MEDIA_SRV_LOG(INFO, "MediaCmdVideoSourceUpdate", kFile, "update videosource success, target device[%#x]",
                  deviceId);
    return 0;
}

void MediaGetOutputCapabilityFlags(uint8_t *flags)
{
    for (const auto &entry : OutputPolicyNames()) {
        flags[entry.first] = MediaGetCapability(entry.second) != 0 ? 1 : 0;
    }
}

int MediaGetVerifyImageResult(const char *image, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5,
                              uint32_t a6, uint32_t a7)
{
    auto *manager = MediaInterfaceOf<IVirtualImageManager>(DEVICE_VIRTUAL_IN);
    if (manager == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaGetVerifyImageResult", kFile, "Get VirtualImageManagerInterface failed!");
        return -1;
    }
    // The seven words in order are the engine's 28-byte requirement record.
    const uint32_t words[] = {a1, a2, a3, a4, a5, a6, a7};
    static_assert(sizeof(words) == sizeof(VyraVideoImageRequirement), "image requirement record");
    VyraVideoImageRequirement requirement;
    std::memcpy(&requirement, words, sizeof(requirement));
    return manager->VerifyImage(image, requirement);
}

void MediaAuxSourceDelayNotify(uint32_t fromDevice, uint32_t toDevice)
{
    MEDIA_SRV_LOG(INFO, "MediaAuxSourceDelayNotify", kFile, "notify aux source change from %#x to %#x",
                  fromDevice, toDevice);
    auto *source = MediaInterfaceOf<PresentationSourceInterface>(DEVICE_PRESENTATION_SOURCE);
    if (source != nullptr) {
        source->AuxSourceDelayNotify(fromDevice, toDevice);
    }
}

std::map<uint32_t, int32_t> MediaMainSourceMapForTest()
{
    return g_mainSourceMap ? *g_mainSourceMap : std::map<uint32_t, int32_t>();
}

void MediaResetMainSourceMapForTest()
{
    g_mainSourceMap.reset();
}
