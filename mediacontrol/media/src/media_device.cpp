/*
 * Keeps the ports of each media device and brings them up to date from JSON texts and
 * configuration changes. A device adds ports with AddDevicePort, which also enters them in a
 * registry common to all devices, so a port can be found without knowing its device. For plug-in
 * and resolution events the derived device turns the raw value into JSON; the port is found by its
 * videoPort member, updated, and then passed to the hooks. A configuration key leads to its port
 * through GetConfigVideoPort. The device owns its ports, and its destructor takes them out of the
 * registry and deletes them.
 */
#include "media_device.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "media_json.h"

// Holds the ports of all devices in the order they were added. The pointers are borrowed from the
// devices, so a port must leave this list before it is deleted.
std::vector<PortInfo *> MediaDevice::g_RegisterInfo;

namespace {

// The video port of a port that was never given one.
constexpr uint32_t kPortUnset = 0xFFFFFFFF;

// Readers of one member each: a member that is absent leaves the field as it is.
void ReadUInt(const MediaJson &json, const char *key, uint32_t &field)
{
    if (json.IsMember(key)) {
        field = json[key].AsUInt();
    }
}

void ReadInt(const MediaJson &json, const char *key, int32_t &field)
{
    if (json.IsMember(key)) {
        field = json[key].AsInt();
    }
}

void ReadBool(const MediaJson &json, const char *key, bool &field)
{
    if (json.IsMember(key)) {
        field = json[key].AsBool();
    }
}

void ReadText(const MediaJson &json, const char *key, std::string &field)
{
    if (json.IsMember(key)) {
        field = json[key].AsString();
    }
}

template <typename E> void ReadEnum(const MediaJson &json, const char *key, E &field)
{
    if (json.IsMember(key)) {
        field = static_cast<E>(json[key].AsUInt());
    }
}

} // namespace

// ---- PortInfo ----

PortInfo::PortInfo(unsigned id) : deviceType(id & 0xFFFF0000u), deviceId(id) {}

// Each step looks for its own members, so a text may carry just a part of them. A text that does
// not parse changes nothing.
void PortInfo::UpdateDeviceInfo(const std::string &text)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        return;
    }
    DeserializeGeneralInfo(json);
    DeserializeLinkState(json);
    DeserializeFormat(json);
    DeserializeStreamType(json);
    DeserializeMutexGroup(json);
    DeserializeCapability(json);
    DeserializeCtrlCapability(json);
    DeserializeCamCapability(json);
    DeserializeIsSupportGUI(json);
    DeserializeDisplayCap(json);
    DeserializeIsSupportDestroyHWC(json);
    DeserializePtzfCap(json);
    DeserializeIsSupportCursorCaptrue(json);
    DeserializeVideoPortType(json);
    DeserializePortLocation(json);
    DeserializeTifInfo(json);
    DeserializeCameraId(json);
    DeserializeUsbDevInfo(json);
    DeserializeExtendDisplay(json);
}

void PortInfo::DeserializeGeneralInfo(const MediaJson &json)
{
    ReadUInt(json, "videoPort", videoPort);
    if (json.IsMember("deviceName")) {
        // A port of type DEVICE_WIRLESS_IN gets the fixed name whatever the text says, but only
        // when the text has a deviceName at all.
        deviceName = deviceType == DEVICE_WIRLESS_IN ? "WIRELESS" : json["deviceName"].AsString();
    }
    ReadText(json, "groupName", groupName);
    ReadBool(json, "isSlavePort", slavePort);
    ReadUInt(json, "PCIEPort", pcieport);
    ReadBool(json, "needNotify", needNotify);
    ReadBool(json, "isSupportDisable", isSupportDisable);
    ReadUInt(json, "cameraDeviceType", cameraDeviceType);
}

void PortInfo::DeserializeLinkState(const MediaJson &json)
{
    ReadEnum(json, "linkState", linkState);
}

// Once "format" is present, size, rate and position are all assigned without a test for each
// member, so a sender that changes one of them has to repeat the others.
void PortInfo::DeserializeFormat(const MediaJson &json)
{
    if (!json.IsMember("format")) {
        return;
    }
    const MediaJson &f = json["format"];
    format.width = f["width"].AsUInt();
    format.height = f["height"].AsUInt();
    format.isProgressive = f["isProgressive"].AsBool();
    format.extra = 0;
    fps = f["fps"].AsUInt();
    position = {f["x"].AsUInt(), f["y"].AsUInt()};
}

void PortInfo::DeserializeStreamType(const MediaJson &json)
{
    ReadEnum(json, "streamType", streamType);
}

void PortInfo::DeserializeMutexGroup(const MediaJson &json)
{
    ReadUInt(json, "mutexGroup", groupId);
}

void PortInfo::DeserializeCapability(const MediaJson &json)
{
    // The member is looked up with exactly this spelling; changing it here without changing the
    // sender would leave the list unread.
    if (!json.IsMember("capbility")) {
        return;
    }
    const MediaJson &list = json["capbility"];
    // Cleared only when a new list is at hand, so a text without one keeps the old entries, and a
    // new list replaces them instead of adding to them.
    capability.clear();
    for (int i = 0; i < list.Size(); ++i) {
        const MediaJson &e = list[i];
        MediaResolution r{e["width"].AsUInt(), e["height"].AsUInt(), 0, e["isProgressive"].AsBool()};
        capability.emplace_back(r, e["fps"].AsUInt());
    }
}

void PortInfo::DeserializeCtrlCapability(const MediaJson &json)
{
    // Emptied before the members are looked for, unlike capability: a text that lacks any of
    // ctrlParamNum, ctrlParamType and ctrlParam leaves this list empty.
    ctrlCapability.clear();
    if (!json.IsMember("ctrlParamNum")) {
        return;
    }
    ctrlParamNum = json["ctrlParamNum"].AsUInt();
    if (!json.IsMember("ctrlParamType")) {
        return;
    }
    ctrlParamType = json["ctrlParamType"].AsUInt();
    if (!json.IsMember("ctrlParam")) {
        return;
    }
    const MediaJson &list = json["ctrlParam"];
    for (int i = 0; i < list.Size(); ++i) {
        const MediaJson &e = list[i];
        ctrlCapability.push_back({e["paramName"].AsString(), e["option"].AsString(), e["defaultValue"].AsUInt()});
    }
}

void PortInfo::DeserializeCamCapability(const MediaJson &json)
{
    ReadInt(json, "camCtrlPortType", camCtrlPortType);
    ReadUInt(json, "camCtrlPortNum", camCtrlPortNum);
    ReadBool(json, "isSupportOpenness", supportOpenness);
    ReadUInt(json, "camModuleType", camModuleType);
    ReadBool(json, "isSupportPrivacyCover", isSupportPrivacyCover);
    // The single values above are taken even from a text without this list; the list itself is
    // replaced as a whole or left alone.
    if (!json.IsMember("camCtrlPortCap")) {
        return;
    }
    const MediaJson &list = json["camCtrlPortCap"];
    camCtrlPortCap.clear();
    for (int i = 0; i < list.Size(); ++i) {
        const MediaJson &e = list[i];
        camCtrlPortCap.push_back({e["portId"].AsUInt(), e["camCtrlType"].AsInt(), e["portName"].AsString()});
    }
}

void PortInfo::DeserializeIsSupportGUI(const MediaJson &json)
{
    ReadBool(json, "isSupportGUI", isSupportGUI);
}

void PortInfo::DeserializeDisplayCap(const MediaJson &json)
{
    ReadUInt(json, "displayCap", voDisplayCap);
}

void PortInfo::DeserializeIsSupportDestroyHWC(const MediaJson &json)
{
    ReadBool(json, "isSupportDestroyHWC", isSupportDestroyHWC);
}

void PortInfo::DeserializePtzfCap(const MediaJson &json)
{
    ReadUInt(json, "ptzfCap", ptzfCap);
}

void PortInfo::DeserializeIsSupportCursorCaptrue(const MediaJson &json)
{
    ReadBool(json, "isSupportCursorCaptrue", isSupportCursorCaptrue);
}

void PortInfo::DeserializeVideoPortType(const MediaJson &json)
{
    ReadUInt(json, "videoPortType", videoPortType);
}

void PortInfo::DeserializePortLocation(const MediaJson &json)
{
    ReadEnum(json, "portLocation", portLocation);
}

void PortInfo::DeserializeTifInfo(const MediaJson &json)
{
    ReadText(json, "tifInputId", tifInputId);
    ReadUInt(json, "tifPortId", tifPortId);
}

void PortInfo::DeserializeCameraId(const MediaJson &json)
{
    ReadInt(json, "cameraId", cameraId);
}

void PortInfo::DeserializeUsbDevInfo(const MediaJson &json)
{
    if (!json.IsMember("usbDevInfo")) {
        return;
    }
    const MediaJson &u = json["usbDevInfo"];
    // All six values are replaced together, so the numbers and texts of two USB devices do not
    // mix.
    usbDeviceInfo = {u["vid"].AsInt(),         u["pid"].AsInt(),     u["bcdDevice"].AsInt(),
                     u["manufacture"].AsString(), u["product"].AsString(), u["serialNumber"].AsString()};
}

void PortInfo::DeserializeExtendDisplay(const MediaJson &json)
{
    ReadBool(json, "isSupportExtendDisplay", isSupportExtendDisplay);
}

void PortInfo::DeserializeColorSpace(const MediaJson &json)
{
    ReadInt(json, "colorSpace", colorSpace);
}

// A type outside the table is ignored, which keeps the index within configEntries.
// GetConfigValueKey answers such a type with an empty key and 0.
void PortInfo::SetConfigKey(ConfigType type, std::string key)
{
    if (type >= 0 && type < CONFIG_TYPE_COUNT) {
        configEntries[type].key = std::move(key);
    }
}

void PortInfo::SetConfigValue(ConfigType type, int value)
{
    if (type >= 0 && type < CONFIG_TYPE_COUNT) {
        configEntries[type].value = value;
    }
}

PortInfo::ConfigEntry PortInfo::GetConfigValueKey(ConfigType type) const
{
    if (type >= 0 && type < CONFIG_TYPE_COUNT) {
        return configEntries[type];
    }
    return ConfigEntry{std::string(), 0};
}

// Setting works only from 0, so the first state holds until it is cleared. With states 1 and 2,
// setting 1 and then 2 leaves 1; clearing 2 changes nothing, since 1 & ~2 is 1; clearing 1 gives
// 0, and only then can 2 be set.
void PortInfo::SetStreamState(StreamState s, bool set)
{
    if (set) {
        if (streamState == 0) {
            streamState = s;
        }
        return;
    }
    streamState = static_cast<StreamState>(streamState & ~s);
}

// ---- IMediaDevice ----

IMediaDevice::~IMediaDevice() = default;

// This lookup and the two below search the ports of all devices, not those of one device.
PortInfo *IMediaDevice::GetDeviceInfo(unsigned deviceId)
{
    return MediaDevice::GetRegisterDeviceInfo(deviceId);
}

PortInfo *IMediaDevice::GetPortIn(unsigned videoPort)
{
    return MediaDevice::GetRegisterPortIn(videoPort);
}

PortInfo *IMediaDevice::GetPortOut(unsigned videoPort)
{
    return MediaDevice::GetRegisterPortOut(videoPort);
}

// ---- MediaDevice ----

MediaDevice::MediaDevice(int type, const std::string &name) : Media(type, name) {}

MediaDevice::~MediaDevice()
{
    // Off the configuration registry first: the server task may be dispatching a change to
    // this device, which reads the ports; the removal waits for such a dispatch to end.
    MediaConfigRemoveListener(*this);
    for (PortInfo *port : ports) {
        // The port leaves the shared registry before the delete; otherwise the next registry
        // lookup would read freed memory.
        g_RegisterInfo.erase(std::remove(g_RegisterInfo.begin(), g_RegisterInfo.end(), port), g_RegisterInfo.end());
        delete port;
    }
    ports.clear();
}

IMediaDevice *MediaDevice::DeviceInterface()
{
    return this;
}

std::string MediaDevice::PrintDeviceInfo()
{
    std::string report;
    for (PortInfo *port : ports) {
        if (port == nullptr) {
            return "port is nullptr";
        }
        auto format = port->GetFormat();
        char block[1024];
        int n = snprintf(block, sizeof block,
                         "name: %-20s\ndeviceId:  0x%-8x phyId: %-10u streamType: %-10u group: %-10u\n"
                         "linkState: %-10d width: %-10u height:     %-10u isProgressive:   %-10u fps:   %-10u\n"
                         "isSlave:   %-10d PCIEPort: %-7u ptzfCap:    %-10u isSupportOpenness: %-10u "
                         "isSupportDisable: %d\n",
                         port->GetDeviceName().c_str(), port->GetDeviceId(), port->GetVideoPort(),
                         static_cast<unsigned>(port->GetStreamType()), port->GetGroupId(),
                         static_cast<int>(port->GetLinkState()), format.first.width, format.first.height,
                         static_cast<unsigned>(format.first.isProgressive), format.second,
                         static_cast<int>(port->IsSlavePort()), port->GetPCIEPort(), port->GetPtzfCap(),
                         static_cast<unsigned>(port->GetSupportOpenness()),
                         static_cast<int>(port->GetIsSupportDisable()));
        // snprintf returns the length the whole text needs without its terminating zero, so a
        // result of 1024 already means that the block was cut. The report collected so far is then
        // dropped in favour of the message.
        if (n < 0 || static_cast<size_t>(n) >= sizeof block) {
            return "Get device Info failed!";
        }
        report.append(block, static_cast<size_t>(n));
        for (const auto &cap : port->GetCapability()) {
            char line[256];
            int m = snprintf(line, sizeof line, "capWidth: %-10u capHeight: %-10u capFps: %-10u\n", cap.first.width,
                             cap.first.height, cap.second);
            if (m < 0 || static_cast<size_t>(m) >= sizeof line) {
                // A capability line that does not fit costs only that line; the report goes on.
                report += "sprintf_s error\n";
            } else {
                report.append(line, static_cast<size_t>(m));
            }
        }
    }
    return report;
}

std::vector<PortInfo *> MediaDevice::GetDevicePort() const
{
    return ports;
}

PortInfo *MediaDevice::GetDevicePortById(unsigned deviceId) const
{
    for (PortInfo *port : ports) {
        if (port->GetDeviceId() == deviceId) {
            return port;
        }
    }
    return nullptr;
}

PortInfo *MediaDevice::GetDevicePortByVideo(unsigned videoPort) const
{
    // A port without a video port answers no lookup.
    if (videoPort == kPortUnset) {
        return nullptr;
    }
    // The direction is not compared here, unlike in FindRegistered: the device's first port with
    // this number is returned.
    for (PortInfo *port : ports) {
        if (port->GetVideoPort() == videoPort) {
            return port;
        }
    }
    return nullptr;
}

void MediaDevice::RefreshInfo() {}

// The value is opaque here, and SerializePluginInfo of the derived device has to know what it
// holds. The port is looked up by the video port it already has, so an event cannot give a port
// its first one; an event that matches no port is dropped. The update comes before both hooks, so
// they see the new data.
void MediaDevice::RecvPluginEvent(uintptr_t value)
{
    std::string text = SerializePluginInfo(value);
    PortInfo *port = GetDevicePort(text);
    if (port == nullptr) {
        return;
    }
    port->UpdateDeviceInfo(text);
    OnPluginEvent(*port);
    NotifyPluginEvent(*port);
}

// Takes the same path as RecvPluginEvent, with a serializer and hooks of its own.
void MediaDevice::RecvResolutionEvent(uintptr_t value)
{
    std::string text = SerializeResolutionInfo(value);
    PortInfo *port = GetDevicePort(text);
    if (port == nullptr) {
        return;
    }
    port->UpdateDeviceInfo(text);
    OnResolutionEvent(*port);
    NotifyResolutionEvent(*port);
}

std::string MediaDevice::SerializeInfo(unsigned)
{
    return std::string();
}

// count is both the next list index and the final deviceNum, so skipped ports leave no gap. Of
// three ports where the second needs no notice, the first and third land at 0 and 1, and deviceNum
// is 2.
std::string MediaDevice::SerializeInfo()
{
    MediaJson json;
    MediaJson &list = json["deviceInfo"];
    int count = 0;
    for (PortInfo *port : ports) {
        if (port->IsNeedNotify()) {
            list[count]["deviceId"] = MediaJson(port->GetDeviceId());
            ++count;
        }
    }
    json["deviceType"] = MediaJson(Type());
    json["typeName"] = MediaJson(Name());
    json["IOType"] = MediaJson(static_cast<unsigned>(ioType));
    json["mediaType"] = MediaJson(1);
    json["deviceNum"] = MediaJson(count);
    return json.ToStyledString();
}

void MediaDevice::OnChipInitialized() {}
void MediaDevice::OnRecvErrorEvent(unsigned, unsigned) {}

std::string MediaDevice::SerializeVideoInfo(uintptr_t)
{
    return std::string();
}

std::string MediaDevice::SerializePluginInfo(uintptr_t)
{
    return std::string();
}

std::string MediaDevice::SerializeResolutionInfo(uintptr_t)
{
    return std::string();
}

std::string MediaDevice::SerializePluginNotifyInfo(unsigned)
{
    return std::string();
}

std::string MediaDevice::SerializeResolutionNotifyInfo(unsigned)
{
    return std::string();
}

void MediaDevice::NotifyPluginEvent(PortInfo &) {}
void MediaDevice::NotifyResolutionEvent(PortInfo &) {}
void MediaDevice::OnConfigNotify(PortInfo &, int) {}
void MediaDevice::OnPluginEvent(PortInfo &) {}
void MediaDevice::OnResolutionEvent(PortInfo &) {}
void MediaDevice::InitConfigKey(PortInfo &) {}

// A negative number means that the key names no port and is caught before the cast to unsigned.
// The log prints it unsigned, so -1 shows up as 4294967295.
PortInfo *MediaDevice::ConfigPort(const std::string &key)
{
    int vp = GetConfigVideoPort(key);
    PortInfo *port = vp < 0 ? nullptr : GetDevicePortByVideo(static_cast<unsigned>(vp));
    if (port == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "OnValueChange", "MediaDevice", __LINE__,
                              "%s doesn't find this videoPort[%u]", Name().c_str(), static_cast<unsigned>(vp));
    }
    return port;
}

// The value is only logged. ParseConfigKey gets the key alone, so an override that needs the value
// has to fetch it itself. What it stores in changes goes to OnConfigNotify, which runs even if
// changes stayed 0.
void MediaDevice::OnValueChange(std::string key, std::string value)
{
    MediaLogger::LogPrint(MediaLogger::INFO, "OnValueChange", "MediaDevice", __LINE__,
                          "%s receives config, key[%s]-value[%s]", Name().c_str(), key.c_str(), value.c_str());
    PortInfo *port = ConfigPort(key);
    if (port == nullptr) {
        return;
    }
    int changes = 0;
    ParseConfigKey(*port, key, changes);
    OnConfigNotify(*port, changes);
}

void MediaDevice::OnMultiValueChange(std::vector<std::pair<std::string, std::string>> changes)
{
    if (changes.empty()) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "OnMultiValueChange", "MediaDevice", __LINE__,
                              "%s gets empty keyValues", Name().c_str());
        return;
    }
    // The first key picks the port for the whole batch. The port numbers in later keys are not
    // looked at here, so a batch must not mix ports.
    PortInfo *port = ConfigPort(changes.front().first);
    if (port == nullptr) {
        return;
    }
    int mask = 0;
    for (const auto &change : changes) {
        MediaLogger::LogPrint(MediaLogger::INFO, "OnValueChange", "MediaDevice", __LINE__,
                              "%s receives config, key[%s]-value[%s]", Name().c_str(), change.first.c_str(),
                              change.second.c_str());
        // The same mask passes through every call, so an override has to add its bits and keep
        // those set before. OnConfigNotify then runs once for the batch instead of once for each
        // key.
        ParseConfigKey(*port, change.first, mask);
    }
    OnConfigNotify(*port, mask);
}

int MediaDevice::GetConfigVideoPort(std::string)
{
    return kNoVideoPort;
}

void MediaDevice::ParseConfigKey(PortInfo &, const std::string &, int &) {}
void MediaDevice::UpdateConfigValue(PortInfo &) {}
void MediaDevice::InitDevice() {}

// Puts the index in bits 8-15: type 0x01020000 and index 3 give 0x01020300. The low byte stays 0
// and is where Media::GenerateId places the control number. The index must stay below 256, because
// 256 << 8 is 0x10000 and reaches into the type bits. Index 0 gives the type itself, which is also
// the device id of a control opened with id 0.
unsigned MediaDevice::GenerateDeviceId(unsigned index, int)
{
    return static_cast<unsigned>(Type()) | (index << 8);
}

bool MediaDevice::IsVideoTypeMatch(int)
{
    return false;
}

// The device owns the new port and the registry only borrows it. The id is not checked for
// duplicates; lookups by id return the port added first. Null means that there was no memory for
// the object.
PortInfo *MediaDevice::AddDevicePort(unsigned deviceId)
{
    PortInfo *port = new (std::nothrow) PortInfo(deviceId);
    if (port == nullptr) {
        return nullptr;
    }
    ports.push_back(port);
    g_RegisterInfo.push_back(port);
    return port;
}

// A text that does not parse or has no videoPort yields kPortUnset, which the lookup refuses, so
// the caller gets null.
PortInfo *MediaDevice::GetDevicePort(const std::string &json) const
{
    return GetDevicePortByVideo(DeserializeVideoPort(json));
}

unsigned MediaDevice::DeserializeVideoPort(const std::string &text)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0 || !json.IsMember("videoPort")) {
        return kPortUnset;
    }
    return json["videoPort"].AsUInt();
}

// Looks the port up by the control's device id, since the low byte of the control id holds a
// sequence number and would match no port made with GenerateDeviceId.
void MediaDevice::ClearControllerInfo(MediaControl &control)
{
    PortInfo *port = GetDevicePortById(control.GetDeviceId());
    if (port == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "ClearControllerInfo", "MediaDevice", __LINE__,
                              "controller doesn't have portInfo, id[%u]", control.GetDeviceId());
        return;
    }
    port->DeRegisterController();
}

// Reads the port number between the prefix and the next dot. If "3.mode" follows the prefix, it is
// cut to "3" and the result is 3; "16.mode" is refused, as ports run from 0 to 15. Only the length
// of the prefix is used and its text is not compared, so the caller has to pass a key that starts
// with it. function is the caller's name for the log, and -1 reports every failure.
int MediaParseConfigVideoPort(const std::string &key, const std::string &prefix, const char *function)
{
    if (key.size() < prefix.size()) {
        MediaLogger::LogPrint(MediaLogger::ERROR, function, "MediaDevice", __LINE__, "key[%s] has wrong length",
                              key.c_str());
        return -1;
    }
    std::string digits = key.substr(prefix.size());
    // Without a dot, find returns npos and substr keeps the whole rest.
    digits = digits.substr(0, digits.find('.'));
    // strtoul sets errno on overflow but does not reset it on success, so an ERANGE left by an
    // earlier call would be taken for an overflow here.
    errno = 0;
    unsigned long value = strtoul(digits.c_str(), nullptr, 10);
    bool overflow = errno == ERANGE || value > 0xFFFFFFFFul;
    // A leading '-' makes strtoul negate: such a text names no port either.
    if (overflow || value > 15 || digits.find('-') != std::string::npos) {
        MediaLogger::LogPrint(MediaLogger::ERROR, function, "MediaDevice", __LINE__, "wrong phyPort[%u]",
                              static_cast<unsigned>(value));
        return -1;
    }
    return static_cast<int>(value);
}

int MediaDevice::GetConfigViVideoPort(const std::string &key)
{
    return MediaParseConfigVideoPort(key, viPortPrefix, "GetConfigViVideoPort");
}

int MediaDevice::GetConfigVoVideoPort(const std::string &key)
{
    return MediaParseConfigVideoPort(key, voPortPrefix, "GetConfigVoVideoPort");
}

// Compares the full device id, so a control id, with its sequence number in the low byte, does not
// find the port it was derived from.
PortInfo *MediaDevice::GetRegisterDeviceInfo(unsigned deviceId)
{
    for (PortInfo *port : g_RegisterInfo) {
        if (port->GetDeviceId() == deviceId) {
            return port;
        }
    }
    return nullptr;
}

namespace {

// The same number may belong to an input port and to an output port, so output picks the
// direction. Among equal matches the port registered first is returned.
PortInfo *FindRegistered(const std::vector<PortInfo *> &registry, unsigned videoPort, bool output)
{
    if (videoPort == kPortUnset) {
        return nullptr;
    }
    for (PortInfo *port : registry) {
        if (port->GetVideoPort() == videoPort && port->IsOutPutPort() == output) {
            return port;
        }
    }
    return nullptr;
}

} // namespace

PortInfo *MediaDevice::GetRegisterPortIn(unsigned videoPort)
{
    return FindRegistered(g_RegisterInfo, videoPort, false);
}

PortInfo *MediaDevice::GetRegisterPortOut(unsigned videoPort)
{
    return FindRegistered(g_RegisterInfo, videoPort, true);
}
