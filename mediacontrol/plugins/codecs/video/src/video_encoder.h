// The video encoder control: one encoder stream of the video engine, driven through the video
// client. It creates and deletes the engine encoder, connects it to its source's capture input,
// turns parameter sets into the engine's encoder records and hands the engine the queue the
// RTP channel reads.
#ifndef VIDEO_ENCODER_H
#define VIDEO_ENCODER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media_control.h"
#include "video_codec_interface.h"
#include "vyra_video_interface.h"

class VideoEncoder : public VideoCodecInterface, public MediaControl, public ControlNotify {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    explicit VideoEncoder(IMedia &media);
    ~VideoEncoder() override;

    int SetCodecParam(Parameters &params) override;
    int UpdateFromVideoCodec(Parameters &out) override;
    void GetDecodeResolution(VideoResolution &) override {}
    int UpdateRealFromVideoCodec(Parameters &out) override;
    int ReconnectVideoCodec(MediaControl &source) override;
    uint32_t GetEngineNo() override { return encStmNo; }
    bool IsVideoLoop() override { return loopEnabled; }
    void FocreKeyFrame() override;
    int Snapshot(uint32_t queueId, uint32_t memType) override;
    int ConnectCodec(MediaControl &source) override;
    std::unique_ptr<Parameters> CreateParam() override;
    int SetMediaPictureMode(bool) override { return 0; }
    void SetRemotePktLost(const uint32_t fecInfo[2]) override;
    int SetVideoLoop(uint32_t peerEngineNo, bool enable) override;
    void ClearParams() override {}
    void RecvAuxAnnoCapReady() override;
    int SetAnnotStatus(uint32_t, bool) override { return 0; }
    void SetVirtualCodec() override {}
    void SwitchPayload(int32_t) override {}
    int GetChrDecStatistics(VideoDecoderChrStatistics &) override { return 0; }
    int GetChrEncStatistics(VideoEncoderChrStatistics &out) override;

    int OnStart(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    void OnSuspend(MediaStream *stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    int CreateQueue(unsigned &queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override;
    void DisconnectQueue(unsigned queueId, MediaControl &peer) override;
    void SetParam(Parameters &params) override;
    std::string Print() override;
    void *Interfaces() override;
    std::vector<unsigned> GetQueue() override;
    IMediaDevice *DeviceInterface() override { return nullptr; }

    using MediaControl::ConnectQueue;
    using MediaControl::CreateQueue;

    // The result of the last SetParam (SetParam itself returns nothing to the object model).
    int ApplyParam(Parameters &in);
    // Fills the engine's encoder record from the current set; -1 for a codec it cannot map.
    int SwitchParam2VideoParam(VyraVideoEncParam &record);
    const VideoCodecParameters &Params() const { return params; }
    bool IsConnected() const { return isConnect; }
    bool NeedsRestart() const { return needRestart; }
    uint32_t InputNo() const { return inputNo; }

    // The capture input behind a source control, or -1 (as 0xFFFFFFFF) with its log line.
    static int64_t GetCaptureId(MediaControl &source);

private:
    uint32_t GetStrmType();

    uint32_t encStmNo = kNone;
    uint32_t inputNo = kNone;
    uint32_t snapshotQueueId = 0;
    uint32_t loopHandle = kNone;
    bool loopEnabled = false;
    VideoCodecParameters params;
    MediaControl *sourceControl = nullptr;
    uint32_t secondQueueId = kNone;
    uint32_t outputQueueId = kNone;
    bool isConnect = false;
    bool needRestart = false;
    uint32_t forceKeyFrameCount = 0;
};

// A fresh set's real values from the engine's status of an encoder: resolution, frame rate,
// bit rate, protocol and profile, each with its bit.
void VideoEncoderFillFromStatus(const VyraVideoEncStatus &status, VideoCodecParameters &p);

#endif
