// The interface of a control of the virtual camera output device, reached through
// MediaControl::Interfaces(). The order of the operations is the plug-in's own.
#ifndef VIRTUAL_CAMERA_OUT_INTERFACE_H
#define VIRTUAL_CAMERA_OUT_INTERFACE_H

#include <cstdint>
#include <string>

#include "media_device.h"

constexpr uint32_t kDeviceVirtualCameraOut = 0x11a0000;

class IVirtualCameraOut {
public:
    virtual ~IVirtualCameraOut() = default;
    virtual void SetFormat(MediaResolution resolution, uint32_t frameRate) = 0;
    // The output's picture while nothing is sent; 0 or a failure code.
    virtual int SetCamOutDefaultImage(const std::string &path) = 0;
};

// The interface of the virtual camera output media (its Interfaces()).
class IVirtualCameraOutManager {
public:
    virtual ~IVirtualCameraOutManager() = default;
    // Switches the output of one virtual camera port; 0 or a failure code.
    virtual int EnableDevice(uint32_t deviceId, bool enable) = 0;
};

#endif
