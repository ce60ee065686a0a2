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

// One default parameter set per codec the engine supports; -1 (list unchanged) when the engine
// cannot be asked.
int AudioCodecCapabilities(std::vector<std::unique_ptr<Parameters>> &out);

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

#endif
