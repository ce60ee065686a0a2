// A session watcher: watches the format of one endpoint's audio for the manager, reports the
// start and end of the watch, format changes and the end of the server, and holds the share
// speaker's mute bookkeeping.
#ifndef AUDIO_SESSION_EVENT_H
#define AUDIO_SESSION_EVENT_H

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "audio_base_interface.h"
#include "audio_endpoint_volume_callback.h"
#include "endpoint_access.h"
#include "endpoint_ids.h"

namespace devmon {

// Why a session ended or changed.
constexpr uint32_t kDisconnectDeviceRemoval = 0;
constexpr uint32_t kDisconnectServerShutdown = 1;
constexpr uint32_t kDisconnectFormatChanged = 2;

// Attempts at reading the format, and the pause between them.
constexpr int kFormatAttempts = 5;
constexpr uint32_t kFormatRetryMs = 100;

// The pause of the format attempts; tests replace it (null restores the real sleep).
void SetSessionSleepForTest(void (*sleepMs)(uint32_t ms));

class AudioSessionEvent {
public:
    AudioSessionEvent(IAudioBaseInterface *manager, Enumerator *enumerator);
    ~AudioSessionEvent();
    AudioSessionEvent(const AudioSessionEvent &) = delete;
    AudioSessionEvent &operator=(const AudioSessionEvent &) = delete;

    void Initialize(uint32_t direct, const AudWChar *id, uint32_t portType);
    void UnInitialize();
    void SwitchDevice(uint32_t direct, const AudWChar *id, uint32_t portType, bool on);

    bool Initialized() const;
    // A copy of the watched id (empty when none was given); read from any thread.
    std::array<AudWChar, kIdUnits> GetDeviceId() const;
    AudioWinDevConfig Config() const;
    void SetBeforeMute(bool b) { beforeMute_ = b; }
    bool GetBeforeMute() const { return beforeMute_; }
    void SetMute(bool b) { isSetMute_ = b; }
    bool GetIsSetMute() const { return isSetMute_; }

    // This process's own stream on the watched endpoint; E_INVALIDARG without one.
    int32_t SimpleGetMasterVolume(float *volume);
    int32_t SimpleGetMute(int32_t *muted);
    int32_t SimpleSetMasterVolume(float volume);
    int32_t SimpleSetMute(int32_t muted);

    void OnSessionDisconnected(uint32_t reason, const AudioDevEndpoint *now);
    // The session is this process's own stream on the watched endpoint: its media name, volume
    // and mute, and state (0 inactive, 1 active, 2 ended).
    void OnDisplayNameChanged(const char *name);
    void OnSimpleVolumeChanged(float volume, int32_t mute);
    void OnStateChanged(uint32_t state);

private:
    int32_t ReadStreamVolume(float *volume, int32_t *muted);
    static void OnWatch(AudioDevWatchReason reason, const AudioDevEndpoint *endpoint, void *user);

    IAudioBaseInterface *manager_;
    Enumerator *enumerator_;
    mutable std::mutex mu_;  // config_, initialized_; never held while calling out
    bool initialized_ = false;
    std::unique_ptr<AudioEndpointVolumeCallback> volumeCallback_;
    AudioDevWatch *watch_ = nullptr;
    AudioWinDevConfig config_{};
    float lastVolume_ = 0.0f;
    int32_t lastMute_ = 0;
    uint32_t lastState_ = kNoState;
    std::string lastName_;
    static constexpr uint32_t kNoState = 0xFFFFFFFFu;
    bool beforeMute_ = false;
    bool isSetMute_ = false;
    AudWChar deviceId_[kIdUnits] = {};
};

}  // namespace devmon

#endif
