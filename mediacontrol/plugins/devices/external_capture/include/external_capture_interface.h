// The interface of the external-capture device media. Its controls are video captures
// (video_capture_interface.h), which carry the adapt mode.
#ifndef EXTERNAL_CAPTURE_INTERFACE_H
#define EXTERNAL_CAPTURE_INTERFACE_H

#include <cstdint>

constexpr uint32_t kDeviceExternalCapture = 0x1190000;

class IExternalCaptureManager {
public:
    virtual ~IExternalCaptureManager() = default;
    virtual void SetVideoCallback(uint32_t deviceId, void *callback) = 0;
};

#endif
