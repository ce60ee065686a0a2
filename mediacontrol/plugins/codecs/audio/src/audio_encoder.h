// The audio encoder control: one send channel of the audio engine with its codec record, the
// RTP channel's packet buffers, the engine sources connected to it (counted), DTMF and the
// send statistics. Every operation runs on the media-control server task.
#ifndef AUDIO_ENCODER_H
#define AUDIO_ENCODER_H

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "audio_codec_impl.h"
#include "audio_codec_interface.h"
#include "media_control.h"

class AudioEncoder : public AudioCodecInterface, public MediaControl {
public:
    explicit AudioEncoder(IMedia &media);
    ~AudioEncoder() override;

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

    int OnCreate() override;
    int OnStart(MediaStream *stream) override;
    int OnStop(MediaStream *stream) override;
    void OnDestroy() override;
    void SetParam(Parameters &params) override;
    std::string Print() override;
    void ConnectQueue(std::vector<unsigned> &queues, MediaControl &peer) override;
    void *Interfaces() override;

    // SetParam's result (the control interface's SetParam has none).
    int ApplyParam(Parameters &params);

private:
    struct Source {
        uint32_t id;
        uint32_t count;
    };
    AudioCodecImpl codecParams;
    uint32_t channelId = 0;
    uint32_t rtpBuffer = 0;
    uint32_t enc2RtpBuffer = 0;
    uint32_t enc2RtcpBuffer = 0;
    std::list<Source> sources;
    uint32_t transferBuffer = 0;
};

#endif
