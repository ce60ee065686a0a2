// The control through which a stream takes pictures from one video-input port of the video
// engine. A device media makes one for every control opened on one of its device ids. The
// control opens, starts, stops and closes the engine's input for its port, hands the input's
// picture queue on, keeps the source's size, rate, colour space and plug state current and
// tells its observers (VideoCaptureNotify) what changed, takes stills, and carries the
// per-input extras (annotation, adapt mode, capture size, face queue, statistics, overlays).
//
// Several controls of one media may share one engine input: the input stops only with its last
// running user and closes only with its last user.
#ifndef VIDEO_CAPTURE_H
#define VIDEO_CAPTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "media_control.h"
#include "video_capture_chr_statistics.h"
#include "video_capture_interface.h"
#include "vyra_video_interface.h"

class VideoCapture : public IVideoCapture, public MediaControl {
public:
    static constexpr uint32_t kNoCapture = 255;
    static constexpr int kStreamSlots = 7;
    // The most input records the engine may report.
    static constexpr uint32_t kMaxInputs = 82;

    VideoCapture(IMedia &media, unsigned capturePort);
    ~VideoCapture() override = default;

    // MediaControl
    int OnStart(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    void SetParam(Parameters &params) override;
    int CreateQueue(unsigned &queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override;
    std::string Print() override;
    void *Interfaces() override;

    // IVideoCapture
    uint32_t GetCaptureId() override { return captureId; }
    uint32_t GetCapturePort() override { return capturePort; }
    // queue 0xFFFFFFFF (-1): the queue a whiteboard control connected.
    int Snapshot(uint32_t queue, uint32_t mode) override;
    int Snapshot(uint32_t queue, const SnapshotFormat &format) override;
    int FullSnapshot(uint32_t queue, uint32_t mode) override;
    uint32_t GetWidth() override { return width; }
    uint32_t GetHeight() override { return height; }
    void OnUpdateSource() override;
    int SetColorSpace(uint32_t value) override;
    uint32_t GetColorSpace() override;
    int SelectViPort(uint32_t port) override;
    int CreateOverlayQueue(unsigned &queue, unsigned &channelId, unsigned overlayType) override;
    int SetOverlayVirtualBackgroundParam(unsigned channelId, const char *path) override;
    int SetOverlayWatermarkParam(unsigned channelId, const char *path) override;
    int SetOverlaySiteNameParam(unsigned channelId, const char *name, bool isTimeStamp) override;
    int DestoryOverlayQueue(unsigned channelId) override;
    int EnableOverlayQueue(unsigned channelId, bool enable) override;
    void FreezeOverlayQueue(bool freeze) override;
    void UpdateParamWithConfig() override;
    int SetCameraQueueid(uint32_t queueId) override;
    int SetAnnotStatus(uint32_t status, bool on) override;
    int SetAdaptMode(uint32_t mode) override;
    int SetCaptureResolution(uint32_t w, uint32_t h) override;
    int GetChrStatistics(VideoCaptureChrStatistics &statistics) override;
    int SetOverlayBannerParam(unsigned channelId, const MediaJson &json) override;

    // The source's pixel information now; -1 when it cannot be learned.
    int QueryPixelInfo(VideoCapturePixelInfo &out);
    uint32_t GetFrameRate() const { return frameRate; }
    uint32_t GetPlugState() const { return plugState; }
    int32_t GetSnapshotQueueId() const { return snapshotQueueId; }
    uint32_t GetOverlayChannelId() const { return overlayChannelId; }

private:
    void InitPixelWidthAndHeight();
    void InitPixelByVideoDevice();
    // The controlled media when it is a device; null with the failure logged under function.
    IMedia *DeviceMedia(const char *function);
    // Reads the engine's input records into records; false with the failure logged.
    bool ReadInputRecords(const char *function, std::vector<VyraVideoInPortInfo> &records, uint32_t &count);
    int QueryPixelByVideoDevice(VideoCapturePixelInfo &out);
    int QueryPixelByMediaDevice(VideoCapturePixelInfo &out);
    void CheckAndSavePlugInfo(const VideoCapturePixelInfo &info, unsigned &updateType);
    // Patches the port's configured adapt mode and mirror flag into param; false without a port.
    bool ApplyPortConfig(VyraVideoInPortParam &param);
    // How many other controls of the media hold this engine input (running ones only when asked).
    int OtherUsersOfInput(bool runningOnly);
    int SendSnapshot(uint32_t kind, uint32_t queue, uint32_t mode, const SnapshotFormat *format);
    void UpdateChrStatistics(const VyraVideoViChrStatistics &in, VideoCaptureChrStatistics &out);

    uint32_t captureId = kNoCapture;
    uint32_t capturePort;
    int32_t connectedQueueId = -1;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRate = 0;
    uint32_t colorSpace = 4;
    uint32_t plugState = 0;
    VyraVideoInPortParam viParam{};
    uint32_t overlayChannelId = 0;
    int32_t snapshotQueueId = -1;
    bool sizeFromFallback = false;
};

#endif
