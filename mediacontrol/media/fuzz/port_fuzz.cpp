// Port descriptions and configuration keys, the outside input a device reads. The first byte
// picks the parser (bit 0) and the port type (bit 1); the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media_device.h"

namespace {

// Every field a description can change, as one text.
std::string Snapshot(const PortInfo &p)
{
    std::string s = std::to_string(p.GetVideoPort()) + "|" + p.GetDeviceName() + "|" + p.GetGroupName() + "|" +
                    std::to_string(p.IsSlavePort()) + std::to_string(p.GetPCIEPort()) + std::to_string(p.IsNeedNotify()) +
                    std::to_string(p.GetLinkState()) + "|" + std::to_string(p.GetFormat().first.width) + "x" +
                    std::to_string(p.GetFormat().first.height) + "@" + std::to_string(p.GetFormat().second) + "|" +
                    std::to_string(p.GetStreamType()) + std::to_string(p.GetGroupId()) + "|" +
                    std::to_string(p.GetCapability().size()) + "|" + std::to_string(p.GetCtrlCapability().size()) +
                    std::to_string(p.GetCtrlParamNum()) + std::to_string(p.GetCtrlParamType()) + "|" +
                    std::to_string(p.GetCamCtrlPortCap().size()) + std::to_string(p.GetCamCtrlPortType()) + "|" +
                    p.GetTifInputId() + std::to_string(p.GetCameraId()) + "|" + p.GetUsbDeviceInfo().serialNumber +
                    std::to_string(p.GetProtLocation()) + std::to_string(p.GetExtendDisplay());
    for (const auto &c : p.GetCtrlCapability()) {
        s += "|" + c.paramName + "=" + c.option;
    }
    return s;
}

void CheckDescription(const std::string &text, unsigned deviceId)
{
    PortInfo once(deviceId);
    once.UpdateDeviceInfo(text);
    if (once.GetDeviceId() != deviceId || once.GetDeviceType() != (deviceId & 0xFFFF0000u)) {
        abort();
    }
    if (deviceId >> 16 == (DEVICE_WIRLESS_IN >> 16) && !once.GetDeviceName().empty() &&
        once.GetDeviceName() != "WIRELESS") {
        abort();
    }
    // Applying the same description again changes nothing.
    std::string first = Snapshot(once);
    once.UpdateDeviceInfo(text);
    if (Snapshot(once) != first) {
        abort();
    }
    unsigned vp = MediaDevice::DeserializeVideoPort(text);
    if (vp != 0xFFFFFFFFu && once.GetVideoPort() != vp) {
        abort();
    }
}

void CheckKey(const std::string &key)
{
    const std::string prefix = "MEDIACTRL.VI.VIPORT";
    int port = MediaParseConfigVideoPort(key, prefix, "fuzz");
    if (port < -1 || port > 15 || (port >= 0 && key.size() < prefix.size())) {
        abort();
    }
    // The port found in a key is found again in a key built from it.
    if (port >= 0 && MediaParseConfigVideoPort(prefix + std::to_string(port) + ".WIDTH", prefix, "fuzz") != port) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    if ((data[0] & 1u) == 0) {
        CheckDescription(text, (data[0] & 2u) != 0 ? 0x1120100u : 0x1010200u);
    } else {
        CheckKey(text);
    }
    return 0;
}
