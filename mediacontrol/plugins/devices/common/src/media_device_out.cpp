#include "media_device_out.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "media_config.h"
#include "device_observers.h"
#include "media_device_notify.h"
#include "media_logger.h"
#include "video_out_records.h"
#include "vyra_video_interface.h"

namespace {

const char *const kFile = "MediaDeviceOut";
constexpr uint32_t kMaxOutputs = 55;
// Flags of a configured format the port cannot show: size, frame rate, extend mode, progressive.
constexpr int kUnsupportedFormatFlags = 23;

#define DEVICE_OUT_LOG(level, function, ...) \
    MediaLogger::LogPrint(MediaLogger::level, function, kFile, __LINE__, __VA_ARGS__)

enum OutConfigType : int { kWidth = 5, kHeight = 6, kFrameRate = 7, kExtendMode = 8, kProgressive = 9 };

PortInfo::ConfigType ConfigTypeOf(int type)
{
    return static_cast<PortInfo::ConfigType>(type);
}

// The change flag of each per-port configuration type, built once per plug-in.
const std::vector<int> &ChangeFlags()
{
    static const std::vector<int> flags = [] {
        std::vector<int> table(PortInfo::CONFIG_TYPE_COUNT, 0);
        table[kWidth] = 1;
        table[kHeight] = 1;
        table[kFrameRate] = 2;
        table[kExtendMode] = 4;
        table[kProgressive] = 1;
        return table;
    }();
    return flags;
}

const std::string &SuffixOf(const ConfigListener &listener, int type)
{
    switch (type) {
    case kWidth:
        return listener.widthSuffix;
    case kHeight:
        return listener.heightSuffix;
    case kFrameRate:
        return listener.frameRateSuffix;
    case kExtendMode:
        return listener.extendModeSuffix;
    default:
        return listener.isProgressiveSuffix;
    }
}

// Reads the engine's output records; false with the failure logged.
bool ReadOutputs(const std::string &name, const char *function, std::vector<VyraVideoOutPortInfo> &records,
                 uint32_t &count)
{
    count = 0;
    int ret = VyraVideoGetVoCount(&count);
    if (ret == 1 || count > kMaxOutputs) {
        DEVICE_OUT_LOG(ERROR, function, "%s VyraVideoGetVoCount error, ret[%d], outCount[%u]", name.c_str(), ret,
                       count);
        return false;
    }
    // 55 records are 130,680 bytes: allocated, never on the caller's stack.
    records.assign(kMaxOutputs, VyraVideoOutPortInfo{});
    ret = count != 0 ? VyraVideoGetVoPort(records.data(), count) : 0;
    if (ret == 1) {
        DEVICE_OUT_LOG(ERROR, function, "%s VyraVideoGetVoPort error, ret[%d]", name.c_str(), ret);
        return false;
    }
    if (ret != 0) {
        count = 0;
    }
    return true;
}

struct ConfiguredFormat {
    MediaResolution resolution;
    uint32_t frameRate;
};

ConfiguredFormat ConfiguredOf(const PortInfo &port)
{
    auto value = [&port](int type) { return port.GetConfigValueKey(ConfigTypeOf(type)).value; };
    return {{static_cast<uint32_t>(value(kWidth)), static_cast<uint32_t>(value(kHeight)), 0, value(kProgressive) != 0},
            static_cast<uint32_t>(value(kFrameRate))};
}

bool Matches(const std::pair<MediaResolution, uint32_t> &cap, const ConfiguredFormat &wanted)
{
    return cap.first.width == wanted.resolution.width && cap.first.height == wanted.resolution.height &&
           cap.second == wanted.frameRate && cap.first.isProgressive == wanted.resolution.isProgressive;
}

// Appends what format gives, or failure when the text does not fit.
template <size_t N, typename... Args>
void AppendFormatted(std::string &out, const char *failure, const char *format, Args... args)
{
    char buffer[N];
    int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n < 0) {
        out += failure;
        return;
    }
    if (static_cast<size_t>(n) >= sizeof buffer) {
        // What fitted follows the failure text.
        out += failure;
    }
    out += buffer;
}

} // namespace

using device_observers::DeviceObservers;

MediaDeviceOut::MediaDeviceOut(int type, const std::string &name) : MediaDevice(type, name)
{
    ioType = 1;
}

MediaDeviceOut::~MediaDeviceOut()
{
    MediaConfigRemoveListener(*this);
}

void MediaDeviceOut::InitDevice()
{
    std::vector<VyraVideoOutPortInfo> records;
    uint32_t count = 0;
    if (!ReadOutputs(Name(), "InitDevice", records, count)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VyraVideoOutPortInfo &record = records[i];
        if (!IsVideoTypeMatch(static_cast<int>(record.portType))) {
            continue;
        }
        unsigned deviceId = GenerateDeviceId(record.videoPort, static_cast<int>(record.portType));
        PortInfo *port = AddDevicePort(deviceId);
        if (port == nullptr) {
            DEVICE_OUT_LOG(ERROR, "InitDevice", "Add Device:%#x Port failed!", deviceId);
            continue;
        }
        port->UpdateDeviceInfo(SerializeVideoInfo(reinterpret_cast<uintptr_t>(&record)));
        port->SetIsOutput(true);
        // Through the table: a subclass's own keys and values take part.
        InitConfigKey(*port);
        UpdateConfigValue(*port);
        if (!IsConfiguredFormatSupported(*port)) {
            OnConfigNotify(*port, kUnsupportedFormatFlags);
        }
        MediaResolution format = port->GetFormat().first;
        DEVICE_OUT_LOG(INFO, "InitDevice",
                       "%s: register device[%s] linkState[%d] width[%u] height[%u] isProgressive[%u] "
                       "isSlavePort[%d] devId[%#x] voPort[%u]",
                       Name().c_str(), port->GetDeviceName().c_str(), static_cast<int>(port->GetLinkState()),
                       format.width, format.height, format.isProgressive ? 1u : 0u, port->IsSlavePort() ? 1 : 0,
                       deviceId, record.videoPort);
    }
}

void MediaDeviceOut::RefreshInfo()
{
    std::vector<VyraVideoOutPortInfo> records;
    uint32_t count = 0;
    if (!ReadOutputs(Name(), "RefreshInfo", records, count)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const VyraVideoOutPortInfo &record = records[i];
        if (!IsVideoTypeMatch(static_cast<int>(record.portType))) {
            continue;
        }
        PortInfo *port = IMediaDevice::GetPortOut(record.videoPort);
        if (port == nullptr) {
            DEVICE_OUT_LOG(ERROR, "RefreshInfo", "Add Device:%#x Port failed!", record.videoPort);
            continue;
        }
        port->UpdateDeviceInfo(SerializeVideoInfo(reinterpret_cast<uintptr_t>(&record)));
        UpdateConfigValue(*port);
        MediaResolution format = port->GetFormat().first;
        DEVICE_OUT_LOG(INFO, "RefreshInfo",
                       "%s: update device[%s] linkState[%d] width[%u] height[%u] isProgressive[%u] isSlavePort[%d] "
                       "deviceId[%#x]",
                       Name().c_str(), port->GetDeviceName().c_str(), static_cast<int>(port->GetLinkState()),
                       format.width, format.height, format.isProgressive ? 1u : 0u, port->IsSlavePort() ? 1 : 0,
                       port->GetDeviceId());
    }
}

std::string MediaDeviceOut::SerializeInfo(unsigned deviceId)
{
    return video_records::OutDeviceInfo(deviceId, GetDevicePortById(deviceId));
}

std::string MediaDeviceOut::SerializeVideoInfo(uintptr_t value)
{
    return video_records::OutVideoInfo(*reinterpret_cast<const VyraVideoOutPortInfo *>(value));
}

std::string MediaDeviceOut::SerializePluginInfo(uintptr_t value)
{
    return video_records::OutPlugInfo(*reinterpret_cast<const VyraVideoOutPortInfo *>(value));
}

std::string MediaDeviceOut::SerializeResolutionInfo(uintptr_t value)
{
    return video_records::OutResolutionInfo(*reinterpret_cast<const VyraVideoOutPortInfo *>(value));
}

std::string MediaDeviceOut::SerializePluginNotifyInfo(unsigned deviceId)
{
    return video_records::OutPluginNotifyInfo(deviceId, GetDevicePortById(deviceId));
}

std::string MediaDeviceOut::SerializeResolutionNotifyInfo(unsigned deviceId)
{
    return video_records::OutResolutionNotifyInfo(deviceId, GetDevicePortById(deviceId));
}

// The observers are called under the media's lock, so that the list cannot change meanwhile
// and an observer may call back into the media on this thread.
void MediaDeviceOut::NotifyPluginEvent(PortInfo &port)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    for (MediaDeviceNotify *observer : DeviceObservers(*this)) {
        observer->OnDevPlugin(this, port.GetDeviceId(), static_cast<uint32_t>(port.GetLinkState()));
    }
}

void MediaDeviceOut::NotifyResolutionEvent(PortInfo &port)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (port.GetLinkState() == 0 || port.GetLinkState() == 2) {
        return;
    }
    std::pair<MediaResolution, uint32_t> format = port.GetFormat();
    for (MediaDeviceNotify *observer : DeviceObservers(*this)) {
        observer->OnDevResolution(this, port.GetDeviceId(), format.first, format.second);
    }
}

void MediaDeviceOut::OnConfigNotify(PortInfo &port, int changes)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (port.GetLinkState() == 0) {
        return;
    }
    for (MediaDeviceNotify *observer : DeviceObservers(*this)) {
        observer->OnDevConfigNotify(this, port.GetDeviceId(), static_cast<uint32_t>(changes));
    }
}

void MediaDeviceOut::OnPluginEvent(PortInfo &) {}

void MediaDeviceOut::OnResolutionEvent(PortInfo &port)
{
    UpdateFormat(port);
}

void MediaDeviceOut::InitConfigKey(PortInfo &port)
{
    std::string number = std::to_string(port.GetVideoPort());
    for (int type : {kExtendMode, kWidth, kHeight, kProgressive, kFrameRate}) {
        std::string key = voPortPrefix + number + SuffixOf(*this, type);
        port.SetConfigKey(ConfigTypeOf(type), key);
        MediaConfigAddValueListener(key, *this);
    }
}

int MediaDeviceOut::GetConfigVideoPort(std::string key)
{
    return GetConfigVoVideoPort(key);
}

void MediaDeviceOut::ParseConfigKey(PortInfo &port, const std::string &key, int &changes)
{
    for (int type = kWidth; type <= kProgressive; ++type) {
        if (port.GetConfigValueKey(ConfigTypeOf(type)).key != key) {
            continue;
        }
        port.SetConfigValue(ConfigTypeOf(type), MediaConfigGetIntValue(key));
        changes |= ChangeFlags()[static_cast<size_t>(type)];
        UpdateFormat(port);
        return;
    }
}

void MediaDeviceOut::UpdateConfigValue(PortInfo &port)
{
    for (int type = kWidth; type <= kProgressive; ++type) {
        port.SetConfigValue(ConfigTypeOf(type), MediaConfigGetIntValue(port.GetConfigValueKey(ConfigTypeOf(type)).key));
    }
    UpdateFormat(port);
    if (port.GetIsSupportDisable()) {
        int value = MediaConfigGetIntValue("MEDIACTRL.VO.VOPORT.ENABLE." + std::to_string(port.GetVideoPort()));
        port.Enable(value == 1);
        DEVICE_OUT_LOG(INFO, "UpdateConfigValue", "%#x enable display[%d]", port.GetDeviceId(), value == 1 ? 1 : 0);
    }
}

void MediaDeviceOut::UpdateFormat(PortInfo &port)
{
    uint32_t type = static_cast<uint32_t>(Type());
    if (type != DEVICE_HDMI_OUT && type != DEVICE_SCREEN) {
        return;
    }
    ConfiguredFormat wanted = ConfiguredOf(port);
    std::vector<std::pair<MediaResolution, uint32_t>> caps = port.GetCapability();
    for (const auto &cap : caps) {
        if (Matches(cap, wanted)) {
            port.SetFormat(wanted.resolution, wanted.frameRate);
            return;
        }
    }
    if (caps.empty()) {
        port.SetFormat(wanted.resolution, wanted.frameRate);
        return;
    }
    port.SetFormat(caps.back().first, caps.back().second);
}

bool MediaDeviceOut::IsConfiguredFormatSupported(PortInfo &port)
{
    ConfiguredFormat wanted = ConfiguredOf(port);
    std::vector<std::pair<MediaResolution, uint32_t>> caps = port.GetCapability();
    if (caps.empty()) {
        return true;
    }
    for (const auto &cap : caps) {
        if (Matches(cap, wanted)) {
            return true;
        }
    }
    return false;
}

void MediaDeviceOut::GetSupportAudioState(PortInfo &port, MediaJson &json)
{
    video_records::AddSupportAudioState(port.GetDeviceName(), json);
}

std::string MediaDeviceOut::PrintDeviceInfo()
{
    std::string out;
    for (PortInfo *port : GetDevicePort()) {
        if (port == nullptr) {
            return "port is nullptr";
        }
        std::pair<MediaResolution, uint32_t> format = port->GetFormat();
        AppendFormatted<1024>(
            out, "Get device Info failed!\n",
            "name: %-20s\ndeviceId:  0x%-8x phyId: %-10u streamType: %-10u group: %-10u\nlinkState: %-10u width: "
            "%-10u height:     %-10u isProgressive: %-10u fps:   %-10u\nisSlave:   %-10d PCIEPort: %-7u "
            "isSupportDisable: %d\n",
            port->GetDeviceName().c_str(), port->GetDeviceId(), port->GetVideoPort(),
            static_cast<unsigned>(port->GetStreamType()), port->GetGroupId(),
            static_cast<unsigned>(port->GetLinkState()), format.first.width, format.first.height,
            format.first.isProgressive ? 1u : 0u, format.second, port->IsSlavePort() ? 1 : 0, port->GetPCIEPort(),
            port->GetIsSupportDisable() ? 1 : 0);
        for (const auto &cap : port->GetCapability()) {
            AppendFormatted<256>(out, "sprintf_s error\n",
                                 "capWidth: %-10u capHeight: %-10u capIsP: %-10u capFps: %-10u\n", cap.first.width,
                                 cap.first.height, cap.first.isProgressive ? 1u : 0u, cap.second);
        }
        AppendFormatted<256>(out, "sprintf_s error\n", "ctrlParamType: %-10d ctrlParamNum: %-10d\n",
                             static_cast<int>(port->GetCtrlParamType()), static_cast<int>(port->GetCtrlParamNum()));
        for (const PortInfo::CtrlCapability &cap : port->GetCtrlCapability()) {
            AppendFormatted<256>(out, "sprintf_s error\n",
                                 "ctrlCapParamName: %-10s ctrlCapOption: %-10s ctrlCapDefaultValue: %-10u \n",
                                 cap.paramName.c_str(), cap.option.c_str(), cap.defaultValue);
        }
    }
    return out;
}
