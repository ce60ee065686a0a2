// What the speaker media tells its observers of kind 1, and its output-mode record. The
// speaker raises these operations by position, so their order is part of the interface.
#ifndef SPEAKER_NOTIFY_H
#define SPEAKER_NOTIFY_H

#include <cstdint>
#include <string>
#include <vector>

#include "media.h"

// One output mode of the audio engine.
struct SpeakerModeInfo {
    uint32_t type = 0;
    uint32_t portId = 0;
    bool active = false;
    uint8_t modeFlag1 = 0;
    uint8_t modeFlag2 = 0;
    uint8_t modeFlag3 = 0;
    std::string name;
    uint32_t volume = 0;
    uint32_t minGain = 0;
    uint32_t maxGain = 0;
};

class SpeakerNotify : public MediaNotify {
public:
    static constexpr uint32_t kSpeakerKind = 1;

    ~SpeakerNotify() override = default;
    virtual void OnOutputVolume(const std::vector<uint32_t> &values) = 0;
    virtual void OnDiagnoseStatusChange(int32_t kind, uint8_t status) = 0;
    virtual void OnSpeakerEvent(const std::string &json) = 0;
    virtual void OnMuteStateChange(uint32_t mediaType, int32_t state) = 0;
    virtual void OnPortStateChange(uint32_t deviceId, uint32_t state, uint32_t inUse, const std::string &name) = 0;
    virtual void OnDefaultDeviceChange(int32_t type, uint32_t deviceId) = 0;
    virtual void OnSpeakerModeChange(const SpeakerModeInfo &mode) = 0;
    virtual void OnOutGainChange(const std::string &json) = 0;
    virtual void OnAudioServerReady() = 0;
};

#endif
