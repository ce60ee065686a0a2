// The audio codec media: the encoder media creates the encoder controls, answers the
// capability query from the engine's codec list and relays the audio service's bandwidth to the
// observers of the encoders on the reported channel.
#ifndef AUDIO_CODEC_MANAGERS_H
#define AUDIO_CODEC_MANAGERS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "audio_codec_interface.h"
#include "media.h"
#include "media_config.h"

// One default parameter set per codec the engine supports; -1 (list unchanged) when the engine
// cannot be asked.
int AudioCodecCapabilities(std::vector<std::unique_ptr<Parameters>> &out);
// The same from the engine's 776-byte codec record: the codecs whose supported word is 1, each
// with the mask of the engine's FEC features.
void AudioCodecCapabilitiesOf(const uint8_t *record, std::vector<std::unique_ptr<Parameters>> &out);

class AudioEncoderManager : public AudioCodecManagerInterface, public Media {
public:
    AudioEncoderManager();
    int GetCapabilty(std::vector<std::unique_ptr<Parameters>> &out, uint32_t &maxChannel) override;
    void NotifyBandwidth(uint32_t channel, int32_t value) override;
    void SetExtraDelay(int32_t ms) override;

    void *Interfaces() override;
    void OnDeregisterMedia() override;
    void DestoryControl(MediaControl &control) override;
    MediaControl *CreateControl(unsigned deviceId) override;
    void OnRegisterMedia(const Parameters &params) override;
};

// The decoder media: creates the decoder controls and keeps their playback delay at the
// configured lip-sync delay ("AUDIO.AVSYNC") plus the extra delay.
class AudioDecoderManager : public AudioCodecManagerInterface, public Media, public ConfigListener {
public:
    AudioDecoderManager();
    ~AudioDecoderManager() override;
    int GetCapabilty(std::vector<std::unique_ptr<Parameters>> &out, uint32_t &maxChannel) override;
    void NotifyBandwidth(uint32_t channel, int32_t value) override;
    void SetExtraDelay(int32_t ms) override;

    void *Interfaces() override;
    MediaControl *CreateControl(unsigned deviceId) override;
    void OnRegisterMedia(const Parameters &params) override;
    void OnDeregisterMedia() override;
    void DestoryControl(MediaControl &control) override;
    void OnValueChange(std::string key, std::string value) override;

private:
    void UpdateDelays();
    int32_t extraDelayMs = 0;
    int32_t avSyncDelayMs = 0;
};

#endif
