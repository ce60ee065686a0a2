// The device media of the video engine's output ports. A concrete device (the screen device, the
// virtual camera output device) names the port types it serves; every engine output of such a
// type becomes one port of the media. The device enumerates and refreshes its ports through the
// video client, keeps each port's format in line with its configured format and capabilities,
// reads the port's enable switch, tells its device observers of plug, resolution and
// configuration events, and prints a text dump of its ports.
#ifndef MEDIA_DEVICE_OUT_H
#define MEDIA_DEVICE_OUT_H

#include <string>

#include "media_device.h"

class MediaJson;

class MediaDeviceOut : public MediaDevice {
public:
    MediaDeviceOut(int type, const std::string &name);
    ~MediaDeviceOut() override;

    std::string PrintDeviceInfo() override;
    void RefreshInfo() override;
    std::string SerializeInfo(unsigned deviceId) override;
    using MediaDevice::SerializeInfo;
    std::string SerializeVideoInfo(uintptr_t value) override;
    std::string SerializePluginInfo(uintptr_t value) override;
    std::string SerializeResolutionInfo(uintptr_t value) override;
    std::string SerializePluginNotifyInfo(unsigned deviceId) override;
    std::string SerializeResolutionNotifyInfo(unsigned deviceId) override;
    void NotifyPluginEvent(PortInfo &port) override;
    void NotifyResolutionEvent(PortInfo &port) override;
    void OnConfigNotify(PortInfo &port, int changes) override;
    void OnPluginEvent(PortInfo &port) override;
    void OnResolutionEvent(PortInfo &port) override;
    void InitConfigKey(PortInfo &port) override;
    int GetConfigVideoPort(std::string key) override;
    void ParseConfigKey(PortInfo &port, const std::string &key, int &changes) override;
    void UpdateConfigValue(PortInfo &port) override;
    void InitDevice() override;

    // Sets the port's format from its configuration: the configured format when the port has no
    // capability list or the list holds it, else the list's last entry. Only the HDMI output
    // and the screen media; other media keep the format the engine gives.
    void UpdateFormat(PortInfo &port);
    bool IsConfiguredFormatSupported(PortInfo &port);
    void GetSupportAudioState(PortInfo &port, MediaJson &json);
};

#endif
