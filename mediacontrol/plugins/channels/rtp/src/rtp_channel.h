// One RTP channel: the control of type 0x3000000 that owns one media-process stream, binds it
// to the queue of the codec it is connected to, configures it from its parameter set and
// passes requests and events between the streams and the media process.
#ifndef RTP_CHANNEL_H
#define RTP_CHANNEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media_control.h"
#include "rtp_channel_interface.h"
#include "rtp_channel_notify.h"
#include "rtp_chr_statistics.h"
#include "rtp_stream_records.h"

class RtpChannelManager;

enum RtpChannelType : int32_t { AUDIO_CHAN = 0, VIDEO_CHAN = 1, AUX_CHAN = 2 };
enum RtpDirection : int32_t { SEND = 1, RECV = 2, SENDRECV = 3 };

class RtpChannel : public RtpInterface, public MediaControl {
public:
    RtpChannel(RtpChannelManager &manager, uint32_t controlId);
    ~RtpChannel() override;

    // RtpInterface
    void SetDirection(int direction) override;
    void SetChannelType(int type) override;
    int RequestIframe() override;
    int RequestFlowControl(uint32_t bitRate) override;
    int UpdateParam(Parameters &params) override;
    int GetRtpParam(Parameters &out) override;
    int UpdateRealFromRtpChannel(RtpParametersImpl &out) override;
    std::unique_ptr<RtpParametersImpl> CreateRtpParam() override;
    int UpdateCryptoInfoToRtpChannel(RtpParametersImpl &params) override;
    uint32_t GetBufferPoolQueue() override;
    void SetUserParam(uint32_t userId, uint8_t detect, uint8_t autoBandwidth, uint8_t adaptForTp) override;
    int UpdateVideoPro(uint8_t payloadType) override;
    int GetChrStatistics(RtpChrStatistics &out) override;
    uint8_t GetPayloadType() override;

    // MediaControl
    int OnStart(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    void SetParam(Parameters &params) override;
    int CreateQueue(unsigned &queueId) override;
    int CreateQueue(unsigned count, unsigned &queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override;
    std::string Print() override;
    void *Interfaces() override;
    IMediaDevice *DeviceInterface() override { return nullptr; }

    // The parameter setter with its result: 0, or -1.
    int ApplyParam(Parameters &params);
    // Called by the manager for every other channel when a channel takes a fixed SSRC.
    void CheckFixedSsrc(uint32_t otherStream, uint32_t ssrc);
    void UpdateRealFromStatistic(RtpParametersImpl &out, const RtpMpStatistics &stats);

    // Event handlers, run by the manager on the server task.
    void RecvFlowRequest(const void *data);
    void RecvFlowIndication(const void *data);
    void RecvIframeRequest();
    void RecvRateAdjustRequest(uint32_t rate);
    void RecvPayloadChanged(uint8_t payloadType);
    void RecvAdjustFec(const void *block);
    void RecvReduceSendBitRate(uint32_t bitRate);

    // (type << 16) | (direction << 8) | (control id & 0xFF) once type, direction and user are
    // known; else 0.
    uint32_t StreamNumber() const;
    uint32_t StrmNo() const { return strmNo_; }
    uint32_t ChannelId() const { return controlId_; }
    uint32_t StrmUser() const { return strmUser_; }
    void SetStrmUser(uint32_t handle) { strmUser_ = handle; }
    const RtpParametersImpl &Params() const { return params_; }
    RtpParametersImpl &MutableParams() { return params_; }
    uint32_t IframeCount() const { return iframeCount_; }
    uint32_t CodecQueue() const { return codecQueue_; }
    bool VideoCallbackMode() const;

private:
    int CreateStrm();
    int GetVideoPro(int32_t &out);
    int ConfigStream(const char *function);
    void SetKeepAliveParam();
    void UpdateRtpRealInfo();
    void KeepCryptoCopy(const RtpParametersImpl &from);
    std::vector<RtpChannelNotify *> ChannelObservers();
    template <typename F> void TellObservers(F &&tell);
    bool ParseFlows(const void *data, std::vector<RtpFlowInfo> &flows);
    // Status text parts.
    std::string PrintProtection();
    std::string PrintStatistics();
    std::string PrintFlowControlParams();
    void TraceChrStatistics(const RtpChrStatistics &chr);

    uint32_t strmUser_ = 0xFFFFFFFFu;
    uint32_t strmNo_ = 0;
    uint32_t controlId_;
    RtpParametersImpl params_;
    uint32_t codecQueue_ = 0;
    uint32_t appCtrlQueue_ = 0;
    uint32_t bypassQueues_[4] = {0, 0, 0, 0};
    RtpChannelManager *manager_;
    uint32_t iframeCount_ = 0;
    uint32_t flowControlBandwidth_ = 0;
    bool isSupportVideoCallback_ = false;
    uint8_t changedPayload_ = 0;
    // The local ports the media process bound, from its answer to the last configuration.
    uint16_t boundRtpPort_ = 0;
    uint16_t boundRtcpPort_ = 0;
};

#endif
