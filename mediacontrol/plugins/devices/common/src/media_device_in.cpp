#include "media_device_in.h"

#include <cstring>
#include <map>
#include <mutex>

#include "media_absent_interfaces.h"
#include "media_config.h"
#include "device_observers.h"
#include "media_device_notify.h"
#include "media_invoke_note.h"
#include "media_logger.h"
#include "media_platform.h"
#include "media_system_event.h"
#include "speaker_manager_interface.h"
#include "video_capture_interface.h"
#include "video_in_records.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "MediaDeviceIn";
constexpr uint32_t kNoteLimitMs = 2000;
constexpr uint32_t kMaxInputs = 82;

#define DEVICE_IN_LOG(level, function, ...) \
    MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

// Input port types reported as peripherals, by their fault-statistics names.
const std::map<uint32_t, std::string> &PeripheralNames()
{
    static const std::map<uint32_t, std::string> names = {
        {3, "VYRA_VIDEO_IN_HDMI"},
        {4, "VYRA_VIDEO_IN_TYPEC"},
        {5, "VYRA_VIDEO_IN_HDMI_CAMERA"},
        {6, "VYRA_VIDEO_IN_USB_CAMERA"},
    };
    return names;
}

const std::string *PeripheralName(uint32_t portType)
{
    auto it = PeripheralNames().find(portType);
    return it != PeripheralNames().end() ? &it->second : nullptr;
}

// The configuration items a port watches, with the flag each change raises. Item 2 is read
// but not watched: its key stays empty.
struct ConfigItem {
    int type;
    const std::string ConfigListener::*suffix;
    int flag;
};

const std::vector<ConfigItem> &WatchedItems()
{
    static const std::vector<ConfigItem> items = {
        {0, &ConfigListener::camSpeedSuffix, 1},
        {1, &ConfigListener::adaptModeSuffix, 2},
        {3, &ConfigListener::isMirrorSuffix, 8},
    };
    return items;
}

int ChangeFlagOf(int type)
{
    for (const ConfigItem &item : WatchedItems()) {
        if (item.type == type) {
            return item.flag;
        }
    }
    return 0;
}

PortInfo::ConfigType ConfigTypeOf(int type)
{
    return static_cast<PortInfo::ConfigType>(type);
}

constexpr int kAdaptModeFlag = 2;
constexpr int kMirrorFlag = 8;

// Reads the engine's input records; false with the failure logged in the caller's words.
bool ReadInputs(const std::string &name, const char *function, bool refresh, std::vector<VyraVideoInPortInfo> &records,
                uint32_t &count)
{
    count = 0;
    int ret = VyraVideoGetViCount(&count);
    if (ret == 1 || count > kMaxInputs) {
        if (refresh) {
            DEVICE_IN_LOG(ERROR, function, "%s VyraVideoGetViCount error when refresh, ret[%d], incount[%u]",
                          name.c_str(), ret, count);
        } else {
            DEVICE_IN_LOG(ERROR, function, "%s VyraVideoGetViCount error, ret[%d], incount[%u]", name.c_str(), ret,
                          count);
        }
        return false;
    }
    // More than 100 KiB: allocated, never on the caller's stack.
    records.assign(kMaxInputs, VyraVideoInPortInfo{});
    ret = count != 0 ? VyraVideoGetViPort(records.data(), count) : 0;
    if (ret == 1) {
        if (refresh) {
            DEVICE_IN_LOG(ERROR, function, "%s VyraVideoGetViPort error when refresh, ret[%d]", name.c_str(), ret);
        } else {
            DEVICE_IN_LOG(ERROR, function, "%s VyraVideoGetViPort error, ret[%d]", name.c_str(), ret);
        }
        return false;
    }
    if (ret != 0) {
        count = 0;
    }
    return true;
}

template <typename T> T *MediaInterfaceOf(uint32_t type)
{
    Media *media = IMedia::GetMedia(static_cast<int>(type));
    return media != nullptr ? static_cast<T *>(media->Interfaces()) : nullptr;
}

} // namespace

MediaDeviceIn::MediaDeviceIn(int type, const std::string &name) : MediaDevice(type, name)
{
    ioType = 0;
}

MediaDeviceIn::~MediaDeviceIn()
{
    // Off the configuration registry before the link table goes.
    MediaConfigRemoveListener(*this);
    lastLinkState.clear();
}

void MediaDeviceIn::InitDevice()
{
    InvokeNote note(kFile, "InitDevice", __LINE__, kNoteLimitMs);
    std::vector<VyraVideoInPortInfo> records;
    uint32_t count = 0;
    if (!ReadInputs(Name(), "InitDevice", false, records, count)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VyraVideoInPortInfo &record = records[i];
        if (!IsVideoTypeMatch(static_cast<int>(record.portType))) {
            continue;
        }
        unsigned deviceId = GenerateDeviceId(record.videoPort, static_cast<int>(record.portType));
        PortInfo *port = AddDevicePort(deviceId);
        if (port == nullptr) {
            DEVICE_IN_LOG(ERROR, "InitDevice", "Add Device:%#x Port failed!", deviceId);
            continue;
        }
        port->UpdateDeviceInfo(SerializeVideoInfo(reinterpret_cast<uintptr_t>(&record)));
        port->SetIsOutput(false);
        // This class's own keys and values, whatever a subclass does with its own.
        MediaDeviceIn::InitConfigKey(*port);
        MediaDeviceIn::UpdateConfigValue(*port);
        MediaResolution format = port->GetFormat().first;
        DEVICE_IN_LOG(INFO, "InitDevice",
                      "%s: register device[%s] linkState[%d] width[%u] height[%u] isProg[%u] isSlave[%d], "
                      "isSupMouse[%d]devId[%#x] port[%u] devType[%d]",
                      Name().c_str(), port->GetDeviceName().c_str(), static_cast<int>(port->GetLinkState()),
                      format.width, format.height, format.isProgressive ? 1u : 0u, port->IsSlavePort() ? 1 : 0,
                      port->GetIsSupportCursorCaptrue() ? 1 : 0, deviceId, record.videoPort,
                      static_cast<int>(record.portType));
        lastLinkState.emplace_back(deviceId, static_cast<int32_t>(port->GetLinkState()));
        const std::string *peripheral = PeripheralName(record.portType);
        if (peripheral != nullptr && port->GetLinkState() != 0) {
            DEVICE_IN_LOG(INFO, "InitDevice", "InitDevice GetLinkState:%d deviceId:%#x",
                          static_cast<int>(port->GetLinkState()), deviceId);
            (void)MediaVideoSetPeripheralBatchItem(*peripheral, static_cast<unsigned>(port->GetLinkState()),
                                                   record.videoPort, port->GetDeviceName(), false);
        }
    }
}

void MediaDeviceIn::RefreshInfo()
{
    InvokeNote note(kFile, "RefreshInfo", __LINE__, kNoteLimitMs);
    std::vector<VyraVideoInPortInfo> records;
    uint32_t count = 0;
    if (!ReadInputs(Name(), "RefreshInfo", true, records, count)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VyraVideoInPortInfo &record = records[i];
        if (!IsVideoTypeMatch(static_cast<int>(record.portType))) {
            continue;
        }
        PortInfo *port = IMediaDevice::GetPortIn(record.videoPort);
        if (port == nullptr) {
            DEVICE_IN_LOG(ERROR, "RefreshInfo", "Add Device:%#x Port failed!", record.videoPort);
            continue;
        }
        const std::string *peripheral = PeripheralName(record.portType);
        std::string portName(record.portName, strnlen(record.portName, sizeof record.portName));
        if (peripheral != nullptr && static_cast<int32_t>(port->GetLinkState()) != record.portStatus) {
            DEVICE_IN_LOG(INFO, "RefreshInfo", "RefreshInfo portType:%d portName:%s portStatus:%d DeviceName:%s",
                          static_cast<int>(record.portType), portName.c_str(), static_cast<int>(record.portStatus),
                          port->GetDeviceName().c_str());
            (void)MediaVideoSetPeripheralBatchItem(*peripheral, static_cast<unsigned>(record.portStatus),
                                                   record.videoPort, portName, false);
        }
        port->UpdateDeviceInfo(SerializeVideoInfo(reinterpret_cast<uintptr_t>(&record)));
        MediaResolution format = port->GetFormat().first;
        DEVICE_IN_LOG(INFO, "RefreshInfo",
                      "%s: update device[%s] linkState[%d] width[%u] height[%u] isProgressive[%u] isSlavePort[%d] "
                      "port:[%d]",
                      Name().c_str(), port->GetDeviceName().c_str(), static_cast<int>(port->GetLinkState()),
                      format.width, format.height, format.isProgressive ? 1u : 0u, port->IsSlavePort() ? 1 : 0,
                      static_cast<int>(record.videoPort));
    }
}

std::string MediaDeviceIn::SerializeInfo(unsigned deviceId)
{
    return video_records::InDeviceInfo(deviceId, GetDevicePortById(deviceId));
}

std::string MediaDeviceIn::SerializeVideoInfo(uintptr_t value)
{
    return video_records::InVideoInfo(*reinterpret_cast<const VyraVideoInPortInfo *>(value));
}

std::string MediaDeviceIn::SerializePluginInfo(uintptr_t value)
{
    return video_records::InPlugInfo(*reinterpret_cast<const VyraVideoInPortInfo *>(value));
}

std::string MediaDeviceIn::SerializeResolutionInfo(uintptr_t value)
{
    return video_records::InResolutionInfo(*reinterpret_cast<const VyraVideoInPortInfo *>(value));
}

std::string MediaDeviceIn::SerializePluginNotifyInfo(unsigned deviceId)
{
    return video_records::InPluginNotifyInfo(deviceId, GetDevicePortById(deviceId));
}

std::string MediaDeviceIn::SerializeResolutionNotifyInfo(unsigned deviceId)
{
    return video_records::InResolutionNotifyInfo(deviceId, GetDevicePortById(deviceId));
}

using device_observers::DeviceObservers;

void MediaDeviceIn::NotifyPluginEvent(PortInfo &port)
{
    for (MediaDeviceNotify *observer : DeviceObservers(*this)) {
        observer->OnDevPlugin(this, port.GetDeviceId(), static_cast<uint32_t>(port.GetLinkState()));
    }
}

void MediaDeviceIn::NotifyResolutionEvent(PortInfo &port)
{
    std::pair<MediaResolution, uint32_t> format = port.GetFormat();
    for (MediaDeviceNotify *observer : DeviceObservers(*this)) {
        observer->OnDevResolution(this, port.GetDeviceId(), format.first, format.second);
    }
}

void MediaDeviceIn::OnRecvErrorEvent(unsigned deviceId, unsigned code)
{
    for (MediaDeviceNotify *observer : DeviceObservers(*this)) {
        observer->OnRecvErrorEvent(deviceId, code);
    }
}

void MediaDeviceIn::OnPluginEvent(PortInfo &port)
{
    OnAudioTest(port);
    OnWakeUp(port);
}

void MediaDeviceIn::OnResolutionEvent(PortInfo &port)
{
    OnWakeUp(port);
    OnVideoCaptureResolutinoChange(port);
}

void MediaDeviceIn::OnAudioTest(PortInfo &port)
{
    auto *speaker = MediaInterfaceOf<SpeakerManagerInterface>(DEVICE_SPEAKER);
    if (speaker == nullptr) {
        DEVICE_IN_LOG(ERROR, "OnAudioTest", "No speaker interface");
        return;
    }
    if (speaker->GetDiagnoseStatus() != 1) {
        return;
    }
    uint32_t type = static_cast<uint32_t>(Type());
    bool wired = type == DEVICE_HDMI_IN || type == DEVICE_TYPE_C || type == DEVICE_USB_IN;
    if ((wired && port.GetLinkState() == 1) || type == DEVICE_WIRLESS_IN) {
        (void)speaker->StopCompound();
    }
}

bool MediaDeviceIn::CheckAwakeState(PortInfo &port)
{
    auto entry = lastLinkState.begin();
    while (entry != lastLinkState.end() && entry->first != port.GetDeviceId()) {
        ++entry;
    }
    if (entry == lastLinkState.end()) {
        DEVICE_IN_LOG(ERROR, "CheckAwakeState", "%s: no such device in lastLinkState", port.GetDeviceName().c_str());
        return false;
    }
    int32_t old = entry->second;
    entry->second = static_cast<int32_t>(port.GetLinkState());
    int32_t now = entry->second;
    uint32_t deviceType = port.GetDeviceType();
    if (deviceType != DEVICE_OPS_IN && deviceType != DEVICE_WIRLESS_IN) {
        auto *source = MediaInterfaceOf<PresentationSourceInterface>(DEVICE_PRESENTATION_SOURCE);
        if (source == nullptr) {
            DEVICE_IN_LOG(ERROR, "CheckAwakeState", "PresentationSouceManagerInterface is nullptr");
            return false;
        }
        bool listed = false;
        for (PortInfo *candidate : source->GetPresentationSourcePorts()) {
            listed = listed || (candidate != nullptr && candidate->GetDeviceId() == port.GetDeviceId());
        }
        if (!listed) {
            return false;
        }
    }
    return (now == 1 && old != 1) || ((now == 2 || now == 3) && old == 0) ||
           (now == 0 && old != 0 && deviceType == DEVICE_HDMI_IN);
}

void MediaDeviceIn::OnWakeUp(PortInfo &port)
{
    if (!CheckAwakeState(port)) {
        return;
    }
    if (MediaDevmLowPwrWakeup() != 0) {
        DEVICE_IN_LOG(ERROR, "OnWakeUp", "%s: MediaDevmLowPwrWakeup error", port.GetDeviceName().c_str());
        return;
    }
    DEVICE_IN_LOG(INFO, "OnWakeUp", "%s triggers wake up", port.GetDeviceName().c_str());
}

void MediaDeviceIn::OnVideoCaptureResolutinoChange(PortInfo &port)
{
    if (port.GetLinkState() == 0) {
        DEVICE_IN_LOG(INFO, "OnVideoCaptureResolutinoChange", "%s: no need to update video capture",
                      port.GetDeviceName().c_str());
        return;
    }
    for (IMediaControl *control : GetController()) {
        if (control == nullptr) {
            DEVICE_IN_LOG(ERROR, "OnVideoCaptureResolutinoChange", "%s: controller is nullptr", Name().c_str());
            continue;
        }
        // Only captures answer: a control of another kind is skipped like one without interface.
        auto *capture = control->Interfaces() != nullptr ? dynamic_cast<IVideoCapture *>(control) : nullptr;
        if (capture == nullptr) {
            DEVICE_IN_LOG(ERROR, "OnVideoCaptureResolutinoChange", "%s: interface is nullptr", Name().c_str());
            continue;
        }
        if (capture->GetCaptureId() == port.GetVideoPort()) {
            capture->OnUpdateSource();
        }
        DEVICE_IN_LOG(INFO, "OnVideoCaptureResolutinoChange", "%s triggers update videoCapture",
                      port.GetDeviceName().c_str());
    }
}

void MediaDeviceIn::InitConfigKey(PortInfo &port)
{
    std::string number = std::to_string(port.GetVideoPort());
    for (const ConfigItem &item : WatchedItems()) {
        std::string key = viPortPrefix + number + this->*item.suffix;
        port.SetConfigKey(ConfigTypeOf(item.type), key);
        MediaConfigAddValueListener(key, *this);
    }
}

int MediaDeviceIn::GetConfigVideoPort(std::string key)
{
    return GetConfigViVideoPort(key);
}

void MediaDeviceIn::UpdateConfigValue(PortInfo &port)
{
    for (int type = 0; type <= 3; ++type) {
        port.SetConfigValue(ConfigTypeOf(type), MediaConfigGetIntValue(port.GetConfigValueKey(ConfigTypeOf(type)).key));
    }
}

void MediaDeviceIn::ParseConfigKey(PortInfo &port, const std::string &key, int &changes)
{
    for (int type = 0; type <= 3; ++type) {
        if (port.GetConfigValueKey(ConfigTypeOf(type)).key != key) {
            continue;
        }
        // Read again from the configuration, not taken from the notification.
        port.SetConfigValue(ConfigTypeOf(type), MediaConfigGetIntValue(key));
        changes |= ChangeFlagOf(type);
        return;
    }
}

void MediaDeviceIn::OnConfigNotify(PortInfo &port, int changes)
{
    if (changes == 0) {
        DEVICE_IN_LOG(INFO, "OnConfigNotify", "flag == 0");
        return;
    }
    if (port.GetGroupId() != 0 && !IsCurMutexDevice(port)) {
        DEVICE_IN_LOG(INFO, "OnConfigNotify", "video port %u is not cur mutex", port.GetVideoPort());
        return;
    }
    // One handler runs even when both flags are set: both apply the whole configuration.
    if ((changes & kAdaptModeFlag) != 0 || (changes & kMirrorFlag) != 0) {
        UpdateConfigParam(port);
    }
}

bool MediaDeviceIn::IsCurMutexDevice(PortInfo &port)
{
    auto *groups = MediaInterfaceOf<MutexGroupInterface>(DEVICE_MUTEXC);
    if (groups == nullptr) {
        DEVICE_IN_LOG(ERROR, "IsCurMutexDevice", "no such mutex type media");
        return false;
    }
    PortInfo *shown = groups->GetShowingPort(port.GetGroupId());
    if (shown == nullptr) {
        DEVICE_IN_LOG(ERROR, "IsCurMutexDevice", "get showing device in group error");
        return false;
    }
    return shown->GetVideoPort() == port.GetVideoPort();
}

void MediaDeviceIn::UpdateConfigParam(PortInfo &port)
{
    Media *media = IMedia::GetMedia(static_cast<int>(port.GetDeviceType()));
    if (media == nullptr) {
        DEVICE_IN_LOG(ERROR, "UpdateConfigParam", "media is null!");
        return;
    }
    std::vector<IMediaControl *> open = media->GetControllerByDeviceId(port.GetDeviceId());
    IMediaControl *control = open.empty() ? nullptr : open.front();
    bool opened = false;
    if (control == nullptr) {
        control = media->OpenControl(port.GetDeviceId());
        if (control == nullptr) {
            DEVICE_IN_LOG(ERROR, "UpdateConfigParam", "create controll error!");
            return;
        }
        opened = true;
    }
    if (control->Interfaces() != nullptr) {
        if (auto *capture = dynamic_cast<IVideoCapture *>(control)) {
            capture->UpdateParamWithConfig();
        }
    }
    if (opened) {
        media->CloseControl(*control);
    }
}
