// The master volume and mute of one endpoint, reported to the manager when registered and on
// every change.
#ifndef AUDIO_ENDPOINT_VOLUME_CALLBACK_H
#define AUDIO_ENDPOINT_VOLUME_CALLBACK_H

#include <atomic>

#include "audio_base_interface.h"
#include "endpoint_access.h"
#include "endpoint_ids.h"

namespace devmon {

class AudioEndpointVolumeCallback {
public:
    AudioEndpointVolumeCallback(const AudWChar *id, uint32_t direct, IAudioBaseInterface *manager);
    ~AudioEndpointVolumeCallback();
    AudioEndpointVolumeCallback(const AudioEndpointVolumeCallback &) = delete;
    AudioEndpointVolumeCallback &operator=(const AudioEndpointVolumeCallback &) = delete;

    // Reads and reports the volume at once, then watches it; 0 when it cannot.
    int32_t RegisterEndpointVolumeCtl(Enumerator *enumerator);
    void UnRegisterEndpointVolumeCtl();
    // A change of the endpoint's volume or mute.
    void OnNotify(float volume, bool muted);

    float GetEndpointVolume() const { return volume_.load(); }
    bool GetmEndpointMute() const { return muted_.load(); }

private:
    static void OnWatch(AudioDevWatchReason reason, const AudioDevEndpoint *endpoint, void *user);

    IAudioBaseInterface *manager_;
    AudWChar deviceId_[kIdUnits] = {};
    bool idValid_ = false;
    uint32_t direct_;
    AudioDevWatch *watch_ = nullptr;
    std::atomic<float> volume_{0.0f};
    std::atomic<bool> muted_{false};
};

}  // namespace devmon

#endif
