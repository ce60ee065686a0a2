// The device media of the video engine's input ports. A concrete device (the cast-in device, the
// external capture device) names the port types it serves; every engine input of such a type
// becomes one port of the media. The device enumerates and refreshes its ports through the
// video client, reacts to plug and resolution events (wake-up from low power, the speaker's test
// sound, running captures), tells its device observers, and watches three configuration keys
// per port (camera speed, adapt mode, mirror).
#ifndef MEDIA_DEVICE_IN_H
#define MEDIA_DEVICE_IN_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media_device.h"

class MediaDeviceIn : public MediaDevice {
public:
    MediaDeviceIn(int type, const std::string &name);
    ~MediaDeviceIn() override;

    void RefreshInfo() override;
    std::string SerializeInfo(unsigned deviceId) override;
    using MediaDevice::SerializeInfo;
    void OnRecvErrorEvent(unsigned deviceId, unsigned code) override;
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
    // Stops a running speaker test sound when this input's event calls for it.
    virtual void OnAudioTest(PortInfo &port);

    void OnWakeUp(PortInfo &port);
    // Whether the port's link change wakes the system; stores the new link state either way.
    bool CheckAwakeState(PortInfo &port);
    void OnVideoCaptureResolutinoChange(PortInfo &port);
    bool IsCurMutexDevice(PortInfo &port);
    void UpdateConfigParam(PortInfo &port);

    // {device id, link state} of every port registered by InitDevice, in registration order.
    const std::vector<std::pair<uint32_t, int32_t>> &LastLinkState() const { return lastLinkState; }

private:
    std::vector<std::pair<uint32_t, int32_t>> lastLinkState;
};

#endif
