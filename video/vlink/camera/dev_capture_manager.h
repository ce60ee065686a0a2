// Between a camera node and its capturer: starts and stops the capturer under the capture lock,
// converts every captured frame in place to planar I420 (Y, then U and V at a quarter each, the
// block's height rounded up to 16), counts it through the stream statistics and hands it to the
// node. Converted blocks travel with the frame and come back through ReleaseBuffer.
#ifndef DEV_CAPTURE_MANAGER_H
#define DEV_CAPTURE_MANAGER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "camera_capture_records.h"
#include "dev_capture_proxy.h"

struct VyraVideoOverlayTextInfo;

// The text overlay behind a camera; this system has none.
class ICsnProxy {
public:
    virtual ~ICsnProxy() = default;
};
std::unique_ptr<ICsnProxy> CreateCsnProxy();
// Does nothing.
void ConvertPixBuffer(_JBX_V_FRAME &frame);

// Largest accepted frame side.
constexpr uint32_t kCaptureFrameSideMax = 8192;

// The rounded I420 block size of a w x h frame: w x (h rounded up to 16) x 3 / 2.
uint32_t CaptureI420BlockSize(uint32_t width, uint32_t height);

class DevCaptureManager {
public:
    DevCaptureManager();
    ~DevCaptureManager();
    DevCaptureManager(const DevCaptureManager &) = delete;
    DevCaptureManager &operator=(const DevCaptureManager &) = delete;

    void SetNodeId(uint32_t nodeId) { m_nodeId = nodeId; }
    // Stands in another capturer before Init (tests, the file camera).
    void SetCaptureProxy(std::unique_ptr<IDevCaptureProxy> proxy) { m_devCaptureProxy = std::move(proxy); }
    void SetFrameCallback(std::function<int(_JBX_V_FRAME &)> callback) { m_frameCallback = std::move(callback); }

    int Init(const std::string &cameraId);
    int CaptureStart(tagCameraCaptureParams *params);
    int CaptureStop();
    int OnCaptureCbkFrame(_JBX_V_FRAME &frame);
    static int ConvertToI420(_JBX_V_FRAME &frame);
    static int FrameConvert(_JBX_V_FRAME &frame) { return ConvertToI420(frame); }
    static void ReleaseBuffer(void *buffer);
    int CaptureQiCreate();
    int CaptureQiDestory();
    int SetIvrParam(int index, const VyraVideoOverlayTextInfo *info);
    int CloseIvr();

    static int TransRotate(_JBX_V_FRAME &frame);
    static int MirrorYuvI420(_JBX_V_FRAME &frame);
    static int CopyNv21(_JBX_V_FRAME &frame);
    static int CopyYuv420(_JBX_V_FRAME &frame);

    // The capture lock, for a test that checks it is free.
    std::recursive_mutex &CaptureMutexForTest() { return m_captureMutex; }

private:
    std::unique_ptr<IDevCaptureProxy> m_devCaptureProxy;
    std::recursive_mutex m_captureMutex;
    std::unique_ptr<ICsnProxy> m_csnProxy;
    std::function<int(_JBX_V_FRAME &)> m_frameCallback;
    uint32_t m_nodeId = 0;
    uintptr_t m_qiHandle = 0;
    bool m_started = false;
};

#endif
