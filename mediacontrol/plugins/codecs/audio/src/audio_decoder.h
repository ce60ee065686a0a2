// The audio decoder control: one receive channel of the audio engine with its receive codec and
// further codec capabilities, the RTP channel's packet queues, local playback on the default
// speaker and the submix for raw audio, the lip-sync delay, the sources and the receive
// statistics. Every operation runs on the media-control server task.
#ifndef AUDIO_DECODER_H
#define AUDIO_DECODER_H

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "audio_codec_impl.h"
#include "audio_codec_interface.h"
#include "media_control.h"
#include "rtp_channel_notify.h"

// It also observes the RTP channel it follows; of the channel's events it has a use for none.
class AudioDecoder : public AudioCodecInterface, public MediaControl, public RtpChannelNotify {
public:
    explicit AudioDecoder(IMedia &media);
    ~AudioDecoder() override;

    int SetCodecParam(Parameters &params) override;
    int UpdateFromAudioCodec(Parameters &out) override;
    int UpdateRealFromAudioCodec(Parameters &out) override;
    int SendDtmf(const std::vector<char> &digits, const uint32_t &pt, const uint32_t &type) override;
    uint32_t GetChannelId() override;
    int AddSource(uint32_t source) override;
    int DelSource(uint32_t source) override;
    void DisconnectAllSource() override;
    void ConnectAllSource() override;
    std::unique_ptr<Parameters> CreateParam() override;
    void SetRemotePktLost(const float &loss) override;
    int GetChrDecStatistics(AudioDecoderChrStatistics &out) override;
    int GetChrEncStatistics(AudioEncoderChrStatistics &out) override;

    int OnStart(MediaStream *stream) override;
    void OnSuspend(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    void SetParam(Parameters &params) override;
    std::string Print() override;
    int CreateQueue(unsigned &queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool active) override;
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override;
    void *Interfaces() override;

    void RecvIframeRequest(MediaControl &channel) override;
    void RecvFlowRequest(MediaControl &channel, std::vector<RtpFlowInfo> &flows) override;
    void RecvFlowIndication(MediaControl &channel, std::vector<RtpFlowInfo> &flows) override;
    void RecvRateAdjustRequest(MediaControl &channel, uint32_t rate) override;
    // The payload type of the received audio changed: the decoder cannot follow.
    void RecvPayloadChanged(MediaControl &channel, uint8_t payloadType) override;
    void RecvAdjustFec(MediaControl &channel, const void *block) override;
    void RecvReduceSendBitRate(MediaControl &channel, uint32_t bitRate) override;

    // SetParam's result (the control interface's SetParam has none).
    int ApplyParam(Parameters &params);
    // The playback delay the decoder media keeps for all its decoders.
    void UpdateDelay(uint32_t delayMs);

private:
    int UpdateParam();
    int UpdateCapability(AudioCodecImpl &set);
    bool IsTransfer();

    std::unique_ptr<AudioCodecImpl> codecParams;
    std::list<std::unique_ptr<AudioCodecImpl>> capabilities;
    uint32_t channelId = 0;
    uint32_t rtpBuffer = 0;
    uint32_t rtpQueue = 0;
    uint32_t rtcpQueue = 0;
    bool delayEnable = false;
    uint32_t delayTimeMs = 0;
    std::list<uint32_t> sources;
    uint32_t transferQueue = 0;
};

#endif
