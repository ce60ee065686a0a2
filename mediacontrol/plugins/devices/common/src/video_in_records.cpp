#include "video_in_records.h"

#include "media_json.h"
#include "video_records_text.h"

namespace video_records {
namespace {

// Size of the resolution a port reports while it has no usable signal.
constexpr int kNoSignalWidth = 3840;
constexpr int kNoSignalHeight = 2160;
constexpr int kNoSignalFps = 30;

bool NoSignal(const VyraVideoInPortInfo &r)
{
    return r.portStatus == 2 || r.portStatus == 3;
}

void PutPlug(MediaJson &json, const VyraVideoInPortInfo &r)
{
    json["videoPort"] = MediaJson(r.videoPort);
    json["linkState"] = MediaJson(static_cast<int>(r.portStatus));
    json["ptzfCap"] = MediaJson(r.ptzfCap);
    json["deviceName"] = MediaJson(FieldText(r.portName));
    json["portLocation"] = MediaJson(static_cast<int>(r.portLocation));
    json["cameraId"] = MediaJson(static_cast<int>(r.cameraId));
    json["isSupportExtendDisplay"] = MediaJson(r.isSupportExtendDisplay != 0);
}

void PutResolution(MediaJson &json, const VyraVideoInPortInfo &r)
{
    PutPlug(json, r);
    MediaJson &format = json["format"];
    if (NoSignal(r)) {
        format["width"] = MediaJson(kNoSignalWidth);
        format["height"] = MediaJson(kNoSignalHeight);
        format["fps"] = MediaJson(kNoSignalFps);
    } else {
        format["width"] = MediaJson(r.width);
        format["height"] = MediaJson(r.height);
        format["fps"] = MediaJson(r.frameRate);
    }
    format["x"] = MediaJson(static_cast<int>(r.x));
    format["y"] = MediaJson(static_cast<int>(r.y));
    format["isProgressive"] = MediaJson(r.isProgressive != 0);
    json["colorSpace"] = MediaJson(ColorSpaceOf(r));
    json["cameraDeviceType"] = MediaJson(r.cameraDeviceType);
    MediaJson &usb = json["usbDevInfo"];
    usb["vid"] = MediaJson(static_cast<int>(r.usbVid));
    usb["pid"] = MediaJson(static_cast<int>(r.usbPid));
    usb["bcdDevice"] = MediaJson(static_cast<int>(r.usbBcdDevice));
    usb["manufacture"] = MediaJson(FieldText(r.manufacture));
    usb["product"] = MediaJson(FieldText(r.product));
    usb["serialNumber"] = MediaJson(FieldText(r.serialNumber));
    json["tifInputId"] = MediaJson(FieldText(r.tifInputId));
    json["tifPortId"] = MediaJson(r.tifPortId);
    json["cameraId"] = MediaJson(static_cast<int>(r.cameraId));
}

// Ports that need no notification are of this type.
constexpr uint32_t kSilentPortType = 19;

} // namespace

int ColorSpaceOf(const VyraVideoInPortInfo &record)
{
    for (int i = 0; i < 4; ++i) {
        if (record.colorSpaceFlags[i] != 0) {
            return i;
        }
    }
    return 4;
}

std::string InPlugInfo(const VyraVideoInPortInfo &record)
{
    MediaJson json;
    PutPlug(json, record);
    return json.ToStyledString();
}

std::string InResolutionInfo(const VyraVideoInPortInfo &record)
{
    MediaJson json;
    PutResolution(json, record);
    return json.ToStyledString();
}

std::string InVideoInfo(const VyraVideoInPortInfo &r)
{
    MediaJson json;
    PutResolution(json, r);
    json["deviceName"] = MediaJson(FieldText(r.portName));
    json["groupName"] = MediaJson(FieldText(r.groupName));
    json["streamType"] = MediaJson(static_cast<int>(r.streamType));
    json["mutexGroup"] = MediaJson(r.mutexGroup);
    json["isSlavePort"] = MediaJson(r.isSlavePort != 0);
    json["isSupportCursorCaptrue"] = MediaJson(r.isSupportCursorCaptrue != 0);
    json["PCIEPort"] = MediaJson(r.pciePort);
    json["needNotify"] = MediaJson(r.portType != kSilentPortType);
    json["camCtrlPortType"] = MediaJson(static_cast<int>(r.camCtrlPortType));
    json["isSupportOpenness"] = MediaJson(r.isSupportOpenness != 0);
    json["camCtrlPortNum"] = MediaJson(r.camCtrlPortNum);
    json["isSupportDisable"] = MediaJson(r.isSupportDisable != 0);
    json["camModuleType"] = MediaJson(static_cast<int>(r.camModuleType));
    json["isSupportPrivacyCover"] = MediaJson(r.isSupportPrivacyCover != 0);
    json["videoPortType"] = MediaJson(static_cast<int>(r.portType));
    uint32_t caps = r.camCtrlPortNum < VYRA_VIDEO_CAM_CTRL_PORT_CAP_NUM ? r.camCtrlPortNum
                                                                        : VYRA_VIDEO_CAM_CTRL_PORT_CAP_NUM;
    if (caps != 0) {
        MediaJson &list = json["camCtrlPortCap"];
        for (uint32_t i = 0; i < caps; ++i) {
            const VyraVideoCamCtrlPortCap &cap = r.camCtrlPortCap[i];
            MediaJson entry;
            entry["portId"] = MediaJson(cap.portId);
            entry["camCtrlType"] = MediaJson(static_cast<int>(cap.camCtrlType));
            entry["portName"] = MediaJson(FieldText(cap.portName));
            list.Append(entry);
        }
    }
    return json.ToStyledString();
}

namespace {

void PutFormat(MediaJson &format, const PortInfo &port)
{
    std::pair<MediaResolution, uint32_t> f = port.GetFormat();
    format["width"] = MediaJson(f.first.width);
    format["height"] = MediaJson(f.first.height);
    format["isProgressive"] = MediaJson(f.first.isProgressive);
    format["fps"] = MediaJson(f.second);
}

} // namespace

std::string InDeviceInfo(unsigned deviceId, const PortInfo *port)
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
    json["mainAuxType"] = MediaJson(static_cast<int>(port->GetStreamType()));
    json["mutexDeviceId"] = MediaJson(port->GetMutexGroupId());
    json["camCtrlPortType"] = MediaJson(static_cast<int>(port->GetCamCtrlPortType()));
    json["isSupportOpenness"] = MediaJson(port->GetSupportOpenness());
    json["isSupportDisable"] = MediaJson(port->GetIsSupportDisable());
    json["ptzfCap"] = MediaJson(port->GetPtzfCap());
    json["framingCap"] = MediaJson(port->GetPtzfCap() != 0 ? 1 : 0);
    json["groupName"] = MediaJson(port->GetGroupName());
    PutFormat(json["format"], *port);
    json["cameraDeviceType"] = MediaJson(port->GetCameraDeviceType());
    json["videoPortType"] = MediaJson(port->GetVideoPortType());
    PortInfo::UsbDeviceInfo usb = port->GetUsbDeviceInfo();
    MediaJson &u = json["usbDeviceInfo"];
    u["vid"] = MediaJson(static_cast<int>(usb.vid));
    u["pid"] = MediaJson(static_cast<int>(usb.pid));
    u["bcdDevice"] = MediaJson(static_cast<int>(usb.bcdDevice));
    u["manufacture"] = MediaJson(usb.manufacture);
    u["product"] = MediaJson(usb.product);
    u["serialNumber"] = MediaJson(usb.serialNumber);
    json["portLocation"] = MediaJson(static_cast<int>(port->GetProtLocation()));
    json["tifInputId"] = MediaJson(port->GetTifInputId());
    json["tifPortId"] = MediaJson(port->GetTifPortId());
    json["cameraId"] = MediaJson(static_cast<int>(port->GetCameraId()));
    return json.ToStyledString();
}

std::string InPluginNotifyInfo(unsigned deviceId, const PortInfo *port)
{
    if (port == nullptr) {
        return std::string();
    }
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceName"] = MediaJson(port->GetDeviceName());
    json["plugStatus"] = MediaJson(static_cast<int>(port->GetLinkState()));
    json["mainAuxType"] = MediaJson(static_cast<int>(port->GetStreamType()));
    json["portLocation"] = MediaJson(static_cast<int>(port->GetProtLocation()));
    return json.ToStyledString();
}

std::string InResolutionNotifyInfo(unsigned deviceId, const PortInfo *port)
{
    if (port == nullptr) {
        return std::string();
    }
    MediaJson json;
    json["deviceId"] = MediaJson(deviceId);
    json["deviceName"] = MediaJson(port->GetDeviceName());
    json["plugStatus"] = MediaJson(static_cast<int>(port->GetLinkState()));
    MediaJson &format = json["format"];
    PutFormat(format, *port);
    std::pair<uint32_t, uint32_t> position = port->GetPosition();
    format["posX"] = MediaJson(position.first);
    format["posY"] = MediaJson(position.second);
    json["cameraDeviceType"] = MediaJson(port->GetCameraDeviceType());
    json["portLocation"] = MediaJson(static_cast<int>(port->GetProtLocation()));
    json["tifInputId"] = MediaJson(port->GetTifInputId());
    json["tifPortId"] = MediaJson(port->GetTifPortId());
    return json.ToStyledString();
}

} // namespace video_records
