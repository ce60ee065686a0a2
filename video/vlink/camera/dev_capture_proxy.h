// The camera capturer as the capture manager drives it.
#ifndef DEV_CAPTURE_PROXY_H
#define DEV_CAPTURE_PROXY_H

#include <functional>
#include <memory>
#include <string>

#include "camera_capture_records.h"

class IDevCaptureProxy {
public:
    virtual ~IDevCaptureProxy() = default;
    // Stores the camera id (the device's symbolic link, UTF-8): 0.
    virtual int Init(std::string cameraId) = 0;
    // 0 capturing, 1 failed.
    virtual int CaptureStart(tagCameraCaptureParams *params) = 0;
    // 0.
    virtual int CaptureStop() = 0;
    virtual void SetCaptureCallback(std::function<int(_JBX_V_FRAME &)> callback) = 0;
    virtual void ReleaseBuffer(void *buffer) { (void)buffer; }
    virtual void SetNodeId(unsigned int nodeId) { (void)nodeId; }
};

// A new camera capturer, owned by the caller and destroyed through the interface after
// CaptureStop; empty when none can be made.
std::unique_ptr<IDevCaptureProxy> CreateDevCaptureProxy();

#endif
