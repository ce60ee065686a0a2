// The interface of a video capture control, reached through MediaControl::Interfaces() of the
// control. The order of the operations is the plug-in's own and must not change; the server
// calls only the adapt-mode and capture-size operations.
#ifndef VIDEO_CAPTURE_INTERFACE_H
#define VIDEO_CAPTURE_INTERFACE_H

#include <cstdint>

class MediaJson;
struct VideoCaptureChrStatistics;

// What a capture knows of its source.
struct VideoCapturePixelInfo {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t colorSpace;
    uint32_t plugState;
};

// The picture a formatted still asks for; the two middle words are not read by the capture.
struct SnapshotFormat {
    uint32_t width;
    uint32_t height;
    uint32_t reserved[2];
    uint32_t format;
};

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
    // Creates the overlay channel of overlayType on the capture's input and gives its picture
    // queue; the result is the queue request's.
    virtual int CreateOverlayQueue(unsigned &queue, unsigned &channelId, unsigned overlayType) = 0;
    virtual int SetOverlayVirtualBackgroundParam(unsigned channelId, const char *path) = 0;
    virtual int SetOverlayWatermarkParam(unsigned channelId, const char *path) = 0;
    virtual int SetOverlaySiteNameParam(unsigned channelId, const char *name, bool isTimeStamp) = 0;
    virtual int DestoryOverlayQueue(unsigned channelId) = 0;
    virtual int EnableOverlayQueue(unsigned channelId, bool enable) = 0;
    virtual void FreezeOverlayQueue(bool freeze) = 0;
    virtual void UpdateParamWithConfig() = 0;
    virtual int SetCameraQueueid(uint32_t queueId) = 0;
    virtual int SetAnnotStatus(uint32_t status, bool on) = 0;
    // 0, or a failure code.
    virtual int SetAdaptMode(uint32_t mode) = 0;
    // 0, or a failure code.
    virtual int SetCaptureResolution(uint32_t width, uint32_t height) = 0;
    virtual int GetChrStatistics(VideoCaptureChrStatistics &statistics) = 0;
    virtual int SetOverlayBannerParam(unsigned channelId, const MediaJson &json) = 0;
};

#endif
