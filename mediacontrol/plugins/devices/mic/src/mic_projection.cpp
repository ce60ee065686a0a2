// The capabilities that only make sense with a camera as the video source, switched as that
// source changes, and the projection inputs: the audio inputs that carry the sound of an HDMI-in
// or Type-C capture port of the same name, whose plug-in is reported as abnormal in a set-up
// where that sound would take the wrong path.
#include "media_absent_interfaces.h"
#include "media_capability.h"
#include "media_device.h"
#include "media_invoke_note.h"
#include "media_json.h"
#include "mic_manager.h"
#include "speaker_manager_interface.h"

namespace {
constexpr uint32_t kKindMask = 0xFFFF0000u;
constexpr uint32_t kKindCamera = 0x1010000;
constexpr uint32_t kKindHdmiIn = 0x1030000;
constexpr uint32_t kKindTypeC = 0x1090000;
constexpr uint32_t kKindVideoSource = 0x10b0000;
constexpr uint32_t kOutputHdmi = 1;
constexpr uint32_t kOutputModeNoCheck = 3;
// The engine capability types that follow the camera, in the order they are switched.
constexpr uint32_t kCameraCapabilities[] = {1, 14, 15, 0};

VideoSourceInterface *VideoSource()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kKindVideoSource));
    return media != nullptr ? static_cast<VideoSourceInterface *>(media->Interfaces()) : nullptr;
}

IMediaDevice *CaptureDevice(uint32_t kind)
{
    Media *media = IMedia::GetMedia(static_cast<int>(kind));
    return media != nullptr ? media->DeviceInterface() : nullptr;
}
} // namespace

void MicrophoneManager::ListenCaptureMedia()
{
    // Priority 1 of no flexible kind.
    const MediaObserverInfo::ObserverInfo info{false, 1, 0xFFFFFFFFu};
    Media *source = Media::GetRegisterMedia(static_cast<int>(kKindVideoSource));
    if (source != nullptr) {
        Listen(*source, info);
        InitCapability();
    }
    for (uint32_t kind : {kKindHdmiIn, kKindTypeC}) {
        Media *media = IMedia::GetMedia(static_cast<int>(kind));
        if (media != nullptr) {
            Listen(*media, info);
        }
    }
}

void MicrophoneManager::onMediaLoad(Media &other)
{
    const MediaObserverInfo::ObserverInfo info{false, 1, 0xFFFFFFFFu};
    const uint32_t kind = static_cast<uint32_t>(other.Type()) & kKindMask;
    if (kind == kKindHdmiIn || kind == kKindTypeC) {
        Listen(other, info);
    } else if (kind == kKindVideoSource) {
        InitCapability();
        Listen(other, info);
    }
}

void MicrophoneManager::SetCameraCondition(const PortInfo &port)
{
    const uint8_t camera = port.GetDeviceType() == kKindCamera ? 1 : 0;
    for (uint32_t type : kCameraCapabilities) {
        capabilitySwitches[type].condition = camera;
        ApplyCapability(type);
    }
}

void MicrophoneManager::InitCapability()
{
    InvokeNote note(kMicFile, "InitCapability", __LINE__, 2000);
    VideoSourceInterface *source = VideoSource();
    if (source == nullptr) {
        MIC_LOG(ERROR, "InitCapability", "no such media, DEVICE_VIDEO_SOURCE");
        return;
    }
    PortInfo *port = source->GetCurSourceInfo();
    if (port == nullptr) {
        MIC_LOG(ERROR, "InitCapability", "no video source");
        return;
    }
    SetCameraCondition(*port);
    MIC_LOG(INFO, "InitCapability", "init capability, enable[%d]", port->GetDeviceType() == kKindCamera ? 1 : 0);
}

void MicrophoneManager::OnSourceChange(IMedia *, uint32_t, uint32_t deviceId)
{
    InvokeNote note(kMicFile, "OnSourceChange", __LINE__, 2000);
    IMediaDevice *device = CaptureDevice(deviceId & kKindMask);
    if (device == nullptr) {
        MIC_LOG(ERROR, "OnSourceChange", "get IMediaDevice error");
        return;
    }
    PortInfo *port = device->GetDevicePortById(deviceId);
    if (port == nullptr) {
        return;
    }
    MIC_LOG(INFO, "OnSourceChange", " port->GetDeviceType()  %#x, DEVICE_CAMERA=%#x", port->GetDeviceType(),
            kKindCamera);
    SetCameraCondition(*port);
}

void MicrophoneManager::InitProjectionDevPlugStatus()
{
    std::vector<PortInfo *> ports;
    const std::pair<uint32_t, const char *> kinds[] = {{kKindHdmiIn, "get hdmiDevice error"},
                                                       {kKindTypeC, "get typecDevice error"}};
    for (const auto &kind : kinds) {
        IMediaDevice *device = CaptureDevice(kind.first);
        if (device == nullptr) {
            MIC_LOG(ERROR, "InitProjectionDevPlugStatus", "%s", kind.second);
            continue;
        }
        const std::vector<PortInfo *> found = device->GetDevicePort();
        ports.insert(ports.end(), found.begin(), found.end());
    }
    for (auto &entry : mics) {
        MicInfo &info = entry.second;
        for (const PortInfo *port : ports) {
            if (port == nullptr || port->GetDeviceName() != info.name) {
                continue;
            }
            info.projectionLinkState = static_cast<uint32_t>(port->GetLinkState());
            info.abnormalReported = info.projectionLinkState != 0;
            info.projectionInput = true;
            MIC_LOG(INFO, "InitProjectionDevPlugStatus", "set projDevPlugState %s plugState=%u", info.name.c_str(),
                    info.projectionLinkState);
        }
    }
}

void MicrophoneManager::OnDevPlugin(IMedia *media, uint32_t deviceId, uint32_t linkState)
{
    if (media == nullptr) {
        return;
    }
    const uint32_t kind = static_cast<uint32_t>(media->Type()) & kKindMask;
    if (kind == kKindTypeC || kind == kKindHdmiIn) {
        OnProjecttionDevPlugin(*media, deviceId, linkState);
    }
}

void MicrophoneManager::OnProjecttionDevPlugin(IMedia &media, uint32_t deviceId, uint32_t linkState)
{
    IMediaDevice *device = media.DeviceInterface();
    if (device == nullptr) {
        MIC_LOG(ERROR, "OnProjecttionDevPlugin", "get MediaDevice failed, devType:%d", media.Type());
        return;
    }
    PortInfo *port = device->GetDevicePortById(deviceId);
    if (port == nullptr) {
        MIC_LOG(ERROR, "OnProjecttionDevPlugin", "get GetDeviceInfo failed, deviceId:%d", static_cast<int>(deviceId));
        return;
    }
    const std::string name = port->GetDeviceName();
    for (auto &entry : mics) {
        MicInfo &info = entry.second;
        if (info.name == name) {
            info.projectionLinkState = linkState;
            info.abnormalReported = false;
            info.projectionInput = true;
            return;
        }
    }
    MIC_LOG(ERROR, "OnProjecttionDevPlugin", "plug Not found %#x %s", deviceId, name.c_str());
}

bool MicrophoneManager::IsVideoSourceDevice(const std::string &name)
{
    VideoSourceInterface *source = VideoSource();
    if (source == nullptr) {
        MIC_LOG(ERROR, "IsVideoSourceDevice", "no such media, DEVICE_VIDEO_SOURCE");
        return false;
    }
    PortInfo *port = source->GetCurSourceInfo();
    if (port == nullptr) {
        MIC_LOG(ERROR, "IsVideoSourceDevice", "no video source");
        return false;
    }
    return port->GetDeviceName() == name;
}

bool MicrophoneManager::CheckIsPlugIn(const std::string &name) const
{
    for (const auto &entry : mics) {
        const MicInfo &info = entry.second;
        if (info.name == name &&
            (!info.projectionInput || info.projectionLinkState == 0 || !info.abnormalReported)) {
            return true;
        }
    }
    return false;
}

void MicrophoneManager::OnProjectionDeviceStatusChange(uint32_t linkState, uint32_t deviceId,
                                                       const std::string &name)
{
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceSpeaker));
    auto *speaker = media != nullptr ? static_cast<SpeakerManagerInterface *>(media->Interfaces()) : nullptr;
    if (speaker == nullptr) {
        MIC_LOG(ERROR, "OnProjectionDeviceStatusChange", "no such media, DEVICE_SPEAKER");
        return;
    }
    uint32_t hdmiConnectState = 0;
    for (const auto &entry : speaker->GetSpeakerInfoMap()) {
        if (entry.second.devType == kOutputHdmi) {
            hdmiConnectState = entry.second.connectState;
        }
    }
    const int policy = MediaConfigGetIntValue("MEDIACTRL.VO.DOUBLESCREENPOLICY");
    const int opsMode = MediaConfigGetIntValue("DEVM.OPS.USEMODE");
    const bool plugIn = CheckIsPlugIn(name);
    const bool videoSource = IsVideoSourceDevice(name);
    MIC_LOG(DEBUG, "OnProjectionDeviceStatusChange",
            "DOUBLESCREENPOLICY:%u,m_audioOutputMode:%u,linkState:%u,hdmiConnectState:%u opsMode=%u "
            "checkIsPlugIn=%u checkIsvieoSouce:%d",
            static_cast<unsigned>(policy), audioOutputMode, linkState, hdmiConnectState,
            static_cast<unsigned>(opsMode), plugIn ? 1u : 0u, videoSource ? 1 : 0);
    if (linkState == 0 || !plugIn || policy != 1 || hdmiConnectState != 1 ||
        MediaGetCapability("config_audio_output") != 1 || opsMode == 0 || videoSource ||
        audioOutputMode == kOutputModeNoCheck) {
        return;
    }
    for (auto &entry : mics) {
        MicInfo &info = entry.second;
        if (info.name == name && info.projectionInput) {
            if (info.projectionLinkState == 1) {
                info.abnormalReported = true;
            }
            break;
        }
    }
    MediaJson json;
    json["deviceId"] = MediaJson(static_cast<unsigned int>(deviceId));
    json["plugStatus"] = MediaJson(static_cast<unsigned int>(linkState));
    json["abnormalType"] = MediaJson(1);
    const std::string text = json.ToStyledString();
    ForEachMicObserver([&](MicNotify &n) { n.OnAudioAbnormal(0, text); });
}
