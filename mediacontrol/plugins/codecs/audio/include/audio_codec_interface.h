// The interfaces through which the media-control server and the stream plug-ins reach the
// audio codec controls and the audio codec media. The operations keep the order every user of
// these interfaces relies on.
#ifndef AUDIO_CODEC_INTERFACE_H
#define AUDIO_CODEC_INTERFACE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "media_control.h"
#include "media_parameters.h"

struct AudioDecoderChrStatistics;
struct AudioEncoderChrStatistics;

constexpr uint32_t kMediaAudioEnc = 0x2000000;
constexpr uint32_t kMediaAudioDec = 0x2010000;

// The interface of the audio encoder and decoder controls (their Interfaces()).
class AudioCodecInterface {
public:
    virtual ~AudioCodecInterface() = default;
    virtual int SetCodecParam(Parameters &params) = 0;
    virtual int UpdateFromAudioCodec(Parameters &out) = 0;
    virtual int UpdateRealFromAudioCodec(Parameters &out) = 0;
    virtual int SendDtmf(const std::vector<char> &digits, const uint32_t &pt, const uint32_t &type) = 0;
    virtual uint32_t GetChannelId() = 0;
    virtual int AddSource(uint32_t source) = 0;
    virtual int DelSource(uint32_t source) = 0;
    virtual void DisconnectAllSource() = 0;
    virtual void ConnectAllSource() = 0;
    virtual std::unique_ptr<Parameters> CreateParam() = 0;
    virtual void SetRemotePktLost(const float &loss) = 0;
    virtual int GetChrDecStatistics(AudioDecoderChrStatistics &out) = 0;
    virtual int GetChrEncStatistics(AudioEncoderChrStatistics &out) = 0;
};

// The interface of the audio encoder and decoder media (their Interfaces()).
class AudioCodecManagerInterface {
public:
    virtual ~AudioCodecManagerInterface() = default;
    // One owned parameter set per codec of the engine, and the number of channels.
    virtual int GetCapabilty(std::vector<std::unique_ptr<Parameters>> &out, uint32_t &maxChannel) = 0;
    virtual void NotifyBandwidth(uint32_t channel, int32_t value) = 0;
    virtual void SetExtraDelay(int32_t ms) = 0;
};

// An observer of an audio encoder control: the audio service's bandwidth for the control's
// channel.
class AudioEncoderNotify : public ControlNotify {
public:
    ~AudioEncoderNotify() override = default;
    virtual void RecvBandwidthNotify(MediaControl &control, int32_t bandwidth) = 0;
};

#endif
