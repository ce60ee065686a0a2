// The video decoder control: one decoder stream of the video engine, driven through the video
// client. It keeps one parameter set per RTP payload type and gives the engine the one in use,
// hands the engine the queue the RTP channel fills, follows the channel's payload changes and
// answers the picture-mode, loop, snapshot, annotation, re-creation and statistics requests.
#ifndef VIDEO_DECODER_H
#define VIDEO_DECODER_H

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "media_control.h"
#include "rtp_channel_notify.h"
#include "video_codec_interface.h"
#include "vyra_video_interface.h"

// It observes the control in front of it; the RTP channel tells only its own observer kind, so
// the decoder is one of those and has a use for the payload change alone.
class VideoDecoder : public VideoCodecInterface, public MediaControl, public RtpChannelNotify {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    explicit VideoDecoder(IMedia &media);
    ~VideoDecoder() override;

    int SetCodecParam(Parameters &params) override;
    int UpdateFromVideoCodec(Parameters &out) override;
    void GetDecodeResolution(VideoResolution &out) override;
    int UpdateRealFromVideoCodec(Parameters &out) override;
    int ReconnectVideoCodec(MediaControl &) override { return 0; }
    uint32_t GetEngineNo() override { return decoderEngineNo; }
    bool IsVideoLoop() override { return loopEnabled; }
    void FocreKeyFrame() override {}
    int Snapshot(uint32_t queueId, uint32_t memType) override;
    int ConnectCodec(MediaControl &) override { return 0; }
    std::unique_ptr<Parameters> CreateParam() override;
    int SetMediaPictureMode(bool antiJitter) override;
    void SetRemotePktLost(const uint32_t[2]) override {}
    int SetVideoLoop(uint32_t encoderNo, bool enable) override;
    void ClearParams() override;
    void RecvAuxAnnoCapReady() override;
    int SetAnnotStatus(uint32_t direction, bool enable) override;
    void SetVirtualCodec() override;
    void SwitchPayload(int32_t payload) override;
    int GetChrDecStatistics(VideoDecoderChrStatistics &out) override;
    int GetChrEncStatistics(VideoEncoderChrStatistics &) override { return 0; }

    int OnStart(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    int CreateQueue(unsigned &queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override;
    void SetParam(Parameters &params) override;
    std::string Print() override;
    void *Interfaces() override;
    IMediaDevice *DeviceInterface() override { return nullptr; }

    using MediaControl::ConnectQueue;
    using MediaControl::CreateQueue;

    void RecvIframeRequest(MediaControl &) override {}
    void RecvFlowRequest(MediaControl &, std::vector<RtpFlowInfo> &) override {}
    void RecvFlowIndication(MediaControl &, std::vector<RtpFlowInfo> &) override {}
    void RecvRateAdjustRequest(MediaControl &, uint32_t) override {}
    void RecvPayloadChanged(MediaControl &sender, uint8_t payloadType) override;
    void RecvAdjustFec(MediaControl &, const void *) override {}
    void RecvReduceSendBitRate(MediaControl &, uint32_t) override {}

    // SetParam's result (the control interface's SetParam has none).
    int ApplyParam(Parameters &given);
    // What the manager hands on from the engine's notifications.
    void RecvDecodeStatus(const VideoDecodeStatus &size, uint32_t frameRate);
    void RecvKeyFrameRequest();
    void RecvDecoderRecreateReq();
    // Fills out from a status record as the real-value queries report it.
    void FillFromStatus(const VyraVideoDecStatus &status, VideoCodecParameters &out);

    // The engine's decoder type for a codec type and device type; -1 for one it cannot decode.
    static int32_t EngineCodecType(int32_t codecType, int32_t codecDeviceType);
    // The stream type code of the engine record for a stream type.
    static uint32_t StreamTypeCode(uint32_t streamType);

    const std::list<std::unique_ptr<VideoCodecParameters>> &ParamSets() const { return paramSets; }
    const VideoCodecParameters *Current() const { return currentUsingParam; }
    bool IsVirtual() const { return isVirtual; }
    bool SupportsVideoCallback() const { return isSupportVideoCallback; }
    uint32_t InputQueueId() const { return inputQueueId; }
    uint32_t SecondQueueId() const { return secondQueueId; }
    uint32_t WbQueueId() const { return wbQueueId; }
    uint32_t AuxChannelQueueId() const { return auxChannelQueueId; }
    uint32_t AnnotationQueueId() const { return annotationQueueId; }
    uint32_t LoopHandle() const { return loopHandle; }
    uint32_t KeyFrameRequestCount() const { return keyFrameRequestCount; }
    uint32_t DecodedFrameRate() const { return decodedFrameRate; }

private:
    int UpdateParam();
    uint32_t GetStrmType();
    std::vector<Observer<IMediaControl> *> ObserverSnapshot();
    void SelectPayload(uint32_t payload);

    uint32_t wbQueueId = 0;
    uint32_t decoderEngineNo = kNone;
    uint32_t loopHandle = 0;
    bool loopEnabled = false;
    VideoDecodeStatus decodedResolution{0, 0, 0, 1};
    uint32_t decodedFrameRate = 0;
    std::list<std::unique_ptr<VideoCodecParameters>> paramSets;
    VideoCodecParameters *currentUsingParam = nullptr;
    uint32_t secondQueueId = kNone;
    uint32_t inputQueueId = kNone;
    uint32_t keyFrameRequestCount = 0;
    uint32_t auxChannelQueueId = 0;
    uint32_t annotationQueueId = kNone;
    bool isVirtual = false;
    bool isSupportVideoCallback = false;
    uint32_t secType = 3;
    uint64_t m_rcvFrameCounts = 0;
    uint64_t m_decFrameCounts = 0;
    uint64_t m_decOverTime = 0;
    uint64_t m_decOverCnt = 0;
};

#endif
