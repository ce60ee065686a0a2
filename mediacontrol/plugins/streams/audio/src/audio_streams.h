// The streams of a conference's sound and of the local transfer device: RTP audio received,
// decoded and played on the speaker; a microphone's mix of the selected audio inputs encoded
// and sent over RTP; and the same codecs between a microphone or speaker and the transfer
// device instead of an RTP channel.
#ifndef AUDIO_STREAMS_H
#define AUDIO_STREAMS_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio_codec_interface.h"
#include "media.h"
#include "media_config.h"
#include "media_device_notify.h"
#include "media_stream.h"
#include "rtp_channel_notify.h"

constexpr uint32_t kStreamAudEnc = 0x4070000;
constexpr uint32_t kStreamAudDec = 0x4080000;
constexpr uint32_t kStreamAudRaw = 0x4090000;
constexpr uint32_t kStreamAudPlay = 0x40a0000;
constexpr uint32_t kStreamAudioEncTransfer = 0x4270000;
constexpr uint32_t kStreamAudioDecTransfer = 0x4280000;
constexpr uint32_t kStreamPresentationEnc = 0x4030000;
constexpr uint32_t kStreamPresentationDataEnc = 0x4050000;
constexpr uint32_t kAudioRtpChannel = 0x3000000;
constexpr uint32_t kAudioMicDevice = 0x10e0000;
constexpr uint32_t kAudioSpeakerDevice = 0x10f0003;
constexpr uint32_t kAudioVideoSource = 0x10b0000;
constexpr uint32_t kAudioScreenIn = 0x1170000;
constexpr uint32_t kAudioTransferDevice = 0x1140000;
constexpr uint32_t kAudioQueueNotCreated = 0x7FFFFFFF;

// Wakes the device when it is in low power (what a starting audio stream does).
void AudioStreamWakeUp();

class AudioDecStream : public MediaStream {
public:
    AudioDecStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId) {}
    int Start() override;
    void Suspend() override;
    int Stop() override;
    int Release() override;
    std::string PrintStream() override;

    int CreateController();
    int ConnectControllers();
    void NotifyPresentation(int event);
    void ProcessSubmix(State state);
    void SwitchSubmixDevice(bool on);

private:
    uint32_t queDec2Rtp = kAudioQueueNotCreated;
    uint32_t queDec2Rtcp = kAudioQueueNotCreated;
};

class AudioEncStream : public MediaStream,
                       public RtpChannelNotify,
                       public AudioEncoderNotify,
                       public ConfigListener,
                       public MediaDeviceNotify {
public:
    AudioEncStream(MediaStreamGroup &group, unsigned streamId);
    ~AudioEncStream() override;
    int Start() override;
    void Suspend() override;
    int Stop() override;
    int Release() override;
    std::string PrintStream() override;

    void OnSourceChange(IMedia *media, uint32_t oldDeviceId, uint32_t newDeviceId) override;
    void RecvAdjustFec(MediaControl &control, const void *fecInfo) override;
    void RecvBandwidthNotify(MediaControl &control, int32_t bandwidth) override;
    void OnValueChange(std::string key, std::string value) override;

    void RecvIframeRequest(MediaControl &) override {}
    void RecvFlowRequest(MediaControl &, std::vector<RtpFlowInfo> &) override {}
    void RecvFlowIndication(MediaControl &, std::vector<RtpFlowInfo> &) override {}
    void RecvRateAdjustRequest(MediaControl &, uint32_t) override {}
    void RecvPayloadChanged(MediaControl &, uint8_t) override {}
    void RecvReduceSendBitRate(MediaControl &, uint32_t) override {}

    int CreateController(unsigned deviceId);
    int ConnectRtp2Enc();
    void EnableSource(unsigned sourceDeviceId, bool on);
    int GetAudioChannelId(unsigned sourceDeviceId);
    void EnableLineInMic(bool on);
    bool IsLineInToRemote();
    void EnableCorvalink(bool on);
    bool IsInnerMicExisted();

private:
    // Adds or removes port on the encoder; false when the encoder is missing or refuses.
    bool ChangeInput(int32_t port, bool on);

    // Written on the configuration thread as well as on the server's request thread.
    std::atomic<int32_t> corvalinkPort{-1};
    uint32_t queEnc2Rtp = 0;
    uint32_t queEnc2Rtcp = 0;
    std::atomic<bool> lineInEnabled{false};
};

class AudioEncTransferStream : public MediaStream {
public:
    AudioEncTransferStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId) {}
    int Start() override;
    int Stop() override;
    int Release() override;
    std::string PrintStream() override;

    int CreateController(unsigned deviceId);
    int ConnectEnc2Transfer();
    int ConnectInput2Enc(unsigned deviceId, bool on);

private:
    uint32_t transferQueue = 0;
    uint32_t micDeviceId = 0;
};

class AudioDecTransferStream : public MediaStream {
public:
    AudioDecTransferStream(MediaStreamGroup &group, unsigned streamId) : MediaStream(group, streamId) {}
    int Start() override;
    int Stop() override;
    int Release() override;
    std::string PrintStream() override;

    int CreateController(unsigned deviceId);
    int ConnectDec2Transfer();
    int ConnectDec2Output(unsigned deviceId, bool on);

private:
    uint32_t transferQueue = 0;
    uint32_t speakerDeviceId = 0;
};

#endif
