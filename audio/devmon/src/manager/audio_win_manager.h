// The device manager: the lists of render and capture endpoints, the engine's requests on them
// (share speaker, virtual BYOM speakerphone, the projection key's speakerphone, the soft and
// ultrasound devices) and the endpoint and session notifications turned into the engine's
// callbacks.
//
// Requests come from the engine's monitor task, notifications from the sound-server layer's
// dispatcher thread. One recursive mutex guards the lists, the flags, the saved user speaker and
// the share watcher's mute bookkeeping; it is never held while a session watch starts or ends
// (ending one waits for its handler, which may wait for the mutex). Work a notification would do
// on the session watches goes back to the engine as a control record instead, so watches change
// on the engine's task only.
#ifndef AUDIO_WIN_MANAGER_H
#define AUDIO_WIN_MANAGER_H

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "audio_base_interface.h"
#include "audio_imm_device_client.h"
#include "audio_session_event.h"
#include "devmon_internal.h"
#include "endpoint_access.h"
#include "endpoint_ids.h"

namespace devmon {

extern const char kKeyPattern[];      // "Sonelle(Key)"
extern const char kByomPattern[];     // "Sonelle(App)"
extern const char kDisplayPattern[];  // "VyraDisplay"

using EndpointId = std::array<AudWChar, kIdUnits>;

class AudioWinManager final : public Manager, public IAudioBaseInterface {
public:
    // Connects, loads the endpoints (reporting each, then the two defaults). A sound server that
    // does not answer yet is waited for: its endpoints are reported once it does. Only a monitor
    // that cannot be made at all leaves the manager without enumerator, doing nothing.
    explicit AudioWinManager(const AudMonitCallbacks *callbacks);
    ~AudioWinManager() override;
    AudioWinManager(const AudioWinManager &) = delete;
    AudioWinManager &operator=(const AudioWinManager &) = delete;

    // The engine's requests.
    void ActivateDevice(const AudWChar *id, uint32_t portType, uint32_t direct, bool activate) override;
    void ActivateCorvalink(bool activate, uint32_t portType, bool withByom) override;
    void OpenShareSpeaker(bool enable) override;
    void OpenByomDevice(uint32_t portType, uint32_t direct, bool enable) override;
    void SetUltraOpen(bool enable) override;
    void SetDeviceMute(const AudWChar *id, uint32_t portType, uint32_t direct, bool mute) override;
    void SetDeviceGain(const AudWChar *id, uint32_t portType, uint32_t direct, uint32_t gain) override;
    void UnInitializeSession(uint32_t flow, const AudWChar *id) override;
    const AudWChar *DefaultMicrophoneId() override;
    uint32_t GetDeviceSampleRate(const AudWChar *id) override;
    uint32_t GetDeviceMute(const AudWChar *id) override;
    void SetDeviceMuteById(const AudWChar *id, bool mute);

    // The notifications.
    int32_t OnDeviceAdded(const AudWChar *id) override;
    int32_t OnDeviceRemoved(const AudWChar *id) override;
    void OnSessionActive(const AudWChar *id, uint32_t direct, const AudioWinDevConfig &config, bool active) override;
    int32_t OnDefaultDeviceChanged(const AudWChar *id, uint32_t flow) override;
    int32_t OnDeviceStateChanged(const AudWChar *id, uint32_t state) override;
    int32_t OnPropertyValueChanged(const AudWChar *id, uint32_t key) override;
    void OnSimpleVolumeChanged(float volume, bool muted) override;
    void OnVolumeChanged(const AudWChar *id, uint32_t direct, float volume, bool muted) override;
    void OnDisplayNameChanged(const AudWChar *id, uint32_t direct, const char *name) override;
    void OnSessionFormatChanged(const AudWChar *id, uint32_t direct, const AudioWinDevConfig &config) override;
    void OnSessionStateChanged(const AudWChar *id, uint32_t direct, uint32_t state) override;

    // Copies of the state, for the tests.
    std::vector<AudIMMDeviceInfo> Speakers();
    std::vector<AudIMMDeviceInfo> Microphones();
    EndpointId SavedSystemSpk();
    AudioSessionEvent *ShareSession() { return shareSession_.get(); }
    AudioSessionEvent *SoftMicSession() { return softMicSession_.get(); }
    AudioSessionEvent *ByomMicSession() { return byomMicSession_.get(); }
    bool HasEnumerator() const { return enumerator_ != nullptr; }

private:
    using List = std::vector<AudIMMDeviceInfo>;
    static AudIMMDeviceInfo *ById(List &list, const AudWChar *id);
    static AudIMMDeviceInfo *ByName(List &list, const char *pattern);
    static AudIMMDeviceInfo *FirstDefault(List &list);

    void ActivateByomDevice(uint32_t direct, bool activate);
    void ActivateShareKeyDevice(uint32_t direct, bool activate);
    void OpenByomSpkDevice(bool enable);
    // The first virtual speakerphone endpoint of a list, shown or hidden (a hidden one is listed
    // disabled); false when there is none to act on.
    bool FindByomEndpoint(bool speaker, EndpointId *id, bool *active);
    AudIMMDeviceInfo *GetShareKeyDevice();
    void SaveSystemSpkDevice(const AudIMMDeviceInfo *entry);
    void ShareSinkDefaultChange(const AudIMMDeviceInfo *entry);
    void ResetByomActive(const AudIMMDeviceInfo &entry);
    void EventCallback(const AudWChar *id, const AudioWinDevConfig &config);
    void RaiseCtrl(uint32_t portType, uint32_t cmd, uint32_t direct, uint32_t enable, const AudWChar *id);
    void Raise(void (*slot)(AudIMMDeviceInfo *), const AudIMMDeviceInfo &entry);
    // Ends a session watch when it watches the id; outside the mutex.
    static void EndWatchOn(AudioSessionEvent *session, const AudWChar *id);

    AudMonitCallbacks callbacks_{};
    std::recursive_mutex mu_;
    std::unique_ptr<Enumerator> enumerator_;
    std::unique_ptr<AudioIMMDeviceClient> deviceClient_;
    std::unique_ptr<AudioSessionEvent> softSpkSession_;
    std::unique_ptr<AudioSessionEvent> shareSession_;
    std::unique_ptr<AudioSessionEvent> softMicSession_;
    std::unique_ptr<AudioSessionEvent> byomMicSession_;
    List microphones_;
    List speakers_;
    bool shareSpkOpen_ = false;
    bool ultraOpen_ = false;
    bool byomInOpen_ = false;
    bool byomOutOpen_ = false;
    bool shareActive_ = false;
    bool byomSpkActive_ = false;
    bool byomMicActive_ = false;
    bool ultraActive_ = false;
    EndpointId savedSystemSpk_{};
    EndpointId defaultMicrophone_{};  // what DefaultMicrophoneId hands out
};

// The manager Init made, or null.
AudioWinManager *OwnedManagerForTest();

}  // namespace devmon

#endif
