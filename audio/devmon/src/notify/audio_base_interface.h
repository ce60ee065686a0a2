// The manager's side of the endpoint notifications: what the notification objects call.
#ifndef AUDIO_BASE_INTERFACE_H
#define AUDIO_BASE_INTERFACE_H

#include <cstdint>

#include "vyra_audio_monitor.h"

namespace devmon {

class IAudioBaseInterface {
public:
    virtual int32_t OnDeviceAdded(const AudWChar *id) = 0;
    virtual int32_t OnDeviceRemoved(const AudWChar *id) = 0;
    virtual void OnSessionActive(const AudWChar *id, uint32_t direct, const AudioWinDevConfig &config, bool active) = 0;
    virtual int32_t OnDefaultDeviceChanged(const AudWChar *id, uint32_t flow) = 0;
    virtual int32_t OnDeviceStateChanged(const AudWChar *id, uint32_t state) = 0;
    virtual int32_t OnPropertyValueChanged(const AudWChar *id, uint32_t key) = 0;
    virtual void OnSimpleVolumeChanged(float volume, bool muted) = 0;
    virtual void OnVolumeChanged(const AudWChar *id, uint32_t direct, float volume, bool muted) = 0;
    virtual void OnDisplayNameChanged(const AudWChar *id, uint32_t direct, const char *name) = 0;
    virtual void OnSessionFormatChanged(const AudWChar *id, uint32_t direct, const AudioWinDevConfig &config) = 0;
    virtual void OnSessionStateChanged(const AudWChar *id, uint32_t direct, uint32_t state) = 0;
    virtual ~IAudioBaseInterface() = default;
};

}  // namespace devmon

#endif
