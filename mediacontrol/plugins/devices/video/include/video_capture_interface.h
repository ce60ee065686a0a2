// The interface of a video capture control, reached through MediaControl::Interfaces() of the
// control. The order of the operations is the plug-in's own and must not change; the server
// calls only the adapt-mode and capture-size operations.
#ifndef VIDEO_CAPTURE_INTERFACE_H
#define VIDEO_CAPTURE_INTERFACE_H

#include <cstdint>

struct SnapshotFormat;
struct VideoCaptureChrStatistics;

class IVideoCapture {
public:
    virtual ~IVideoCapture() = default;
    virtual uint32_t GetCaptureId() = 0;
    virtual uint32_t GetCapturePort() = 0;
    virtual int Snapshot(uint32_t queue, uint32_t mode) = 0;
    virtual int Snapshot(uint32_t queue, const SnapshotFormat &format) = 0;
    virtual int FullSnapshot(uint32_t queue, uint32_t mode) = 0;
    virtual uint32_t GetWidth() = 0;
    virtual uint32_t GetHeight() = 0;
    virtual void OnUpdateSource() = 0;
    virtual int SetColorSpace(uint32_t colorSpace) = 0;
    virtual uint32_t GetColorSpace() = 0;
    virtual int SelectViPort(uint32_t port) = 0;
    virtual int CreateOverlayQueue() = 0;
    virtual int SetOverlayVirtualBackgroundParam(const void *param) = 0;
    virtual int SetOverlayWatermarkParam(const void *param) = 0;
    virtual int SetOverlaySiteNameParam(const void *param) = 0;
    virtual int DestoryOverlayQueue() = 0;
    virtual int EnableOverlayQueue(bool enable) = 0;
    virtual int FreezeOverlayQueue(bool freeze) = 0;
    virtual void UpdateParamWithConfig() = 0;
    virtual int SetCameraQueueid(uint32_t queueId) = 0;
    virtual int SetAnnotStatus(uint32_t status, bool on) = 0;
    // 0, or a failure code.
    virtual int SetAdaptMode(uint32_t mode) = 0;
    // 0, or a failure code.
    virtual int SetCaptureResolution(uint32_t width, uint32_t height) = 0;
    virtual int GetChrStatistics(VideoCaptureChrStatistics &statistics) = 0;
    virtual int SetOverlayBannerParam(const void *param) = 0;
};

#endif
