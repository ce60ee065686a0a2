#include "video_out_records.h"

#include "media_capability.h"
#include "media_json.h"
#include "media_logger.h"
#include "video_records_text.h"

namespace video_records {
namespace {

// Ports that need no notification are of this type.
constexpr uint32_t kSilentPortType = 10;

void PutResolution(MediaJson &json, const VyraVideoOutPortInfo &r)
{
    json["videoPort"] = MediaJson(r.videoPort);
    json["linkState"] = MediaJson(static_cast<int>(r.linkState));
    MediaJson &format = json["format"];
    format["width"] = MediaJson(r.width);
    format["height"] = MediaJson(r.height);
    format["fps"] = MediaJson(r.frameRate);
    format["isProgressive"] = MediaJson(r.isProgressive != 0);
    uint32_t caps = r.capabilityNum < VYRA_VIDEO_OUT_CAPABILITY_NUM ? r.capabilityNum : VYRA_VIDEO_OUT_CAPABILITY_NUM;
    if (caps != 0) {
        MediaJson &list = json["capbility"];
        for (uint32_t i = 0; i < caps; ++i) {
            const VyraVideoOutCapability &c = r.capability[i];
            MediaJson entry;
            entry["width"] = MediaJson(c.width);
            entry["height"] = MediaJson(c.height);
            entry["fps"] = MediaJson(c.frameRate);
            entry["isProgressive"] = MediaJson(c.isProgressive != 0);
            list.Append(entry);
        }
    }
    json["ctrlParamType"] = MediaJson(static_cast<int>(r.ctrlParamType));
    json["ctrlParamNum"] = MediaJson(r.ctrlParamNum);
    uint32_t params = r.ctrlParamNum < VYRA_VIDEO_OUT_CTRL_PARAM_NUM ? r.ctrlParamNum : VYRA_VIDEO_OUT_CTRL_PARAM_NUM;
    if (params != 0) {
        MediaJson &list = json["ctrlParam"];
        for (uint32_t i = 0; i < params; ++i) {
            const VyraVideoOutCtrlParam &p = r.ctrlParam[i];
            MediaJson entry;
            entry["paramName"] = MediaJson(FieldText(p.paramName));
            entry["option"] = MediaJson(FieldText(p.option));
            entry["defaultValue"] = MediaJson(static_cast<int>(p.defaultValue));
            list.Append(entry);
        }
    }
}

} // namespace

uint32_t OutDisplayCap(uint32_t videoPort)
{
    if (videoPort != 1 && videoPort != 2) {
        return 0;
    }
    uint32_t cap = 0;
    if (MediaGetCapability("secondary_show_local_main") == 1) {
        cap |= 1u;
    }
    if (MediaGetCapability("secondary_show_remote_main") == 1) {
        cap |= 2u;
    }
    if (MediaGetCapability("secondary_show_aux") == 1) {
        cap |= 4u;
    }
    return cap;
}

std::string OutPlugInfo(const VyraVideoOutPortInfo &record)
{
    MediaJson json;
    if (record.linkState == 1) {
        json["linkState"] = MediaJson(static_cast<int>(record.linkState));
        json["videoPort"] = MediaJson(record.videoPort);
    } else {
        PutResolution(json, record);
    }
    return json.ToStyledString();
}

std::string OutResolutionInfo(const VyraVideoOutPortInfo &record)
{
    MediaJson json;
    PutResolution(json, record);
    return json.ToStyledString();
}

std::string OutVideoInfo(const VyraVideoOutPortInfo &r)
{
    MediaJson json;
    PutResolution(json, r);
    json["deviceName"] = MediaJson(FieldText(r.portName));
    json["mutexGroup"] = MediaJson(r.mutexGroup);
    json["isSlavePort"] = MediaJson(r.isSlavePort != 0);
    json["PCIEPort"] = MediaJson(r.pciePort);
    json["needNotify"] = MediaJson(r.portType != kSilentPortType);
    json["isSupportGUI"] = MediaJson(r.isSupportGUI != 0);
    json["streamType"] = MediaJson(static_cast<int>(r.streamType));
    json["isSupportDestroyHWC"] = MediaJson(r.isSupportDestroyHWC != 0);
    json["isSupportDisable"] = MediaJson(r.isSupportDisable != 0);
    if (r.videoPort == 1 || r.videoPort == 2) {
        json["displayCap"] = MediaJson(OutDisplayCap(r.videoPort));
    } else {
        json["displayCap"] = MediaJson(0);
    }
    return json.ToStyledString();
}

namespace {

void PutFormat(MediaJson &format, const MediaResolution &resolution, uint32_t fps)
{
    format["width"] = MediaJson(resolution.width);
    format["height"] = MediaJson(resolution.height);
    format["isProgressive"] = MediaJson(resolution.isProgressive);
    format["fps"] = MediaJson(fps);
}

} // namespace

std::string OutDeviceInfo(unsigned deviceId, const PortInfo *port)
{
    if (port == nullptr) {
        return std::string();
    }
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceType"] = MediaJson(static_cast<int>(port->GetDeviceType()));
    json["deviceName"] = MediaJson(port->GetDeviceName());
    json["videoPortId"] = MediaJson(port->GetVideoPort());
    json["plugStatus"] = MediaJson(static_cast<int>(port->GetLinkState()));
    json["mutexDeviceId"] = MediaJson(port->GetGroupId());
    json["videoPresentationType"] = MediaJson(static_cast<int>(port->GetStreamType()));
    json["supportGUI"] = MediaJson(port->GetIsSupportGUI() ? 1 : 0);
    json["displayCap"] = MediaJson(port->GetVoDisplayCap());
    json["isSupportDisable"] = MediaJson(port->GetIsSupportDisable());
    AddSupportAudioState(port->GetDeviceName(), json);
    std::pair<MediaResolution, uint32_t> current = port->GetFormat();
    PutFormat(json["curformat"], current.first, current.second);
    std::vector<std::pair<MediaResolution, uint32_t>> formats = port->GetCapability();
    if (!formats.empty()) {
        MediaJson &list = json["format"];
        for (const auto &f : formats) {
            MediaJson entry;
            PutFormat(entry, f.first, f.second);
            list.Append(entry);
        }
    }
    json["ctrlParamType"] = MediaJson(static_cast<int>(port->GetCtrlParamType()));
    json["ctrlParamNum"] = MediaJson(static_cast<int>(port->GetCtrlParamNum()));
    std::vector<PortInfo::CtrlCapability> params = port->GetCtrlCapability();
    if (!params.empty()) {
        MediaJson &list = json["ctrlParam"];
        for (const PortInfo::CtrlCapability &p : params) {
            MediaJson entry;
            entry["paramName"] = MediaJson(p.paramName);
            entry["option"] = MediaJson(p.option);
            entry["defaultValue"] = MediaJson(p.defaultValue);
            list.Append(entry);
        }
    }
    json["screenId"] = MediaJson(port->GetScreenId());
    return json.ToStyledString();
}

std::string OutPluginNotifyInfo(unsigned deviceId, const PortInfo *port)
{
    if (port == nullptr) {
        return std::string();
    }
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["plugStatus"] = MediaJson(static_cast<int>(port->GetLinkState()));
    return json.ToStyledString();
}

std::string OutResolutionNotifyInfo(unsigned deviceId, const PortInfo *port)
{
    if (port == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "SerializeResolutionNotifyInfo", "MediaDeviceOut", __LINE__,
                              "info is null ");
        return std::string();
    }
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceName"] = MediaJson(port->GetDeviceName());
    json["plugStatus"] = MediaJson(static_cast<int>(port->GetLinkState()));
    std::pair<MediaResolution, uint32_t> f = port->GetFormat();
    MediaJson &format = json["format"];
    format["width"] = MediaJson(f.first.width);
    format["height"] = MediaJson(f.first.height);
    format["fps"] = MediaJson(f.second);
    return json.ToStyledString();
}

} // namespace video_records
