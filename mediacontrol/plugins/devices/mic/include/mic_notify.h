// What the microphone media tells its observers of kind 2. The microphone raises these
// operations by position, so their order is part of the interface.
#ifndef MIC_NOTIFY_H
#define MIC_NOTIFY_H

#include <cstdint>
#include <string>
#include <vector>

#include "media.h"

class MicNotify : public MediaNotify {
public:
    static constexpr uint32_t kMicKind = 2;

    ~MicNotify() override = default;
    virtual void OnInputVolume(const std::vector<uint32_t> &levels) = 0;
    virtual void OnAudioAbnormal(uint32_t unused, const std::string &json) = 0;
    virtual void OnControlStatus(uint32_t deviceId, uint32_t running) = 0;
    virtual void OnMuteStateChange(uint32_t mediaType, uint32_t mute) = 0;
    virtual void OnMicEvent(const std::string &json) = 0;
    virtual void OnPortStateChange(uint32_t deviceId, uint32_t state, uint32_t inUse, const std::string &name) = 0;
    virtual void OnDefaultDeviceChange(uint32_t type, uint32_t deviceId) = 0;
};

#endif
