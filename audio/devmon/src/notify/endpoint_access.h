// The endpoints of the sound server as the notification objects and the manager reach them: the
// enumerator (one monitor connection whose notifications it hands to the registered clients on
// the monitor's dispatcher thread) and the endpoint functions over it, by endpoint id.
#ifndef ENDPOINT_ACCESS_H
#define ENDPOINT_ACCESS_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vyra_audio_monitor.h"
#include "vyra_audiodev_endpoint.h"

namespace devmon {

// Results in the form the device code expects of the system's endpoint calls.
constexpr int32_t kOk = 0;
constexpr int32_t kEPointer = static_cast<int32_t>(0x80004003u);
constexpr int32_t kEInvalidArg = static_cast<int32_t>(0x80070057u);
constexpr int32_t kEFail = static_cast<int32_t>(0x80004005u);

// Endpoint states and data flows of the records.
constexpr uint32_t kStateActive = 1, kStateDisabled = 2, kStateNotPresent = 4, kStateUnplugged = 8, kStateOther = 9;
constexpr uint32_t kFlowRender = 0, kFlowCapture = 1, kFlowUnknown = 2, kFlowNotFound = 3;

class EndpointNotificationClient {
public:
    virtual void OnEndpointEvent(AudioDevEventType type, const AudioDevEndpoint &endpoint) = 0;
    virtual ~EndpointNotificationClient() = default;
};

class Enumerator {
public:
    // Null when the sound server cannot be reached.
    static std::unique_ptr<Enumerator> Create();
    ~Enumerator();
    Enumerator(const Enumerator &) = delete;
    Enumerator &operator=(const Enumerator &) = delete;

    AudioDevMonitor *monitor() const { return monitor_; }
    // Registered clients get every notification; unregistering waits for one being delivered
    // (unless called from inside it).
    void Register(EndpointNotificationClient *client);
    void Unregister(EndpointNotificationClient *client);

private:
    Enumerator() = default;
    static void OnEvent(AudioDevEventType type, const AudioDevEndpoint *endpoint, void *user);

    AudioDevMonitor *monitor_ = nullptr;
    std::recursive_mutex mu_;
    std::vector<EndpointNotificationClient *> clients_;
};

// The installer's state file: $VYRA_AUDIO_MODULE_STATE when set, else
// "$XDG_CONFIG_HOME/Corvalink/audio_modules.state" (~/.config when XDG_CONFIG_HOME is unset).
std::string ModuleStateFile();

// The installer's endpoints of a flow that are hidden now (their modules unloaded): they stay
// known as disabled endpoints, so that a hidden speakerphone is still found and can be shown,
// whoever hid it. Empty when the state file cannot be read.
std::vector<AudioDevEndpoint> HiddenEndpoints(Enumerator *e, uint32_t flow);

// The endpoint functions. A hidden endpoint of the installer's reads as disabled. A null enumerator or id gives E_POINTER (E_INVALIDARG for the volume
// functions), an endpoint that cannot be fetched E_FAIL.
int32_t GetDeviceFriendlyNameById(Enumerator *e, const AudWChar *id, char *text, uint32_t size);
int32_t EndpointGetMasterVolume(Enumerator *e, const AudWChar *id, float *volume);
int32_t EndpointSetMasterVolume(Enumerator *e, const AudWChar *id, float volume);
int32_t EndpointGetMute(Enumerator *e, const AudWChar *id, int32_t *muted);
int32_t EndpointSetMute(Enumerator *e, const AudWChar *id, int32_t muted);
// Whether a loopback capture of a render endpoint records silence once the endpoint is muted.
inline bool EndpointLoopbackFollowsMute()
{
    return AUDIODEV_MONITOR_FOLLOWS_MUTE != 0;
}
// Stores the endpoint's rate in info->rate; 0 silently when it cannot be read.
int32_t EndpointGetMasterSampleRate(Enumerator *e, const AudWChar *id, AudIMMDeviceInfo *info);
// 1, 2, 4, 8, else 9; an unreadable endpoint counts as not present.
uint32_t GetDeviceState(Enumerator *e, const AudWChar *id);
int32_t MyFormatIMMDeviceById(Enumerator *e, const AudWChar *id, AudIMMDeviceInfo *info);
// 0 render, 1 capture, 2 unknown, 3 not found.
uint32_t GetDeviceDataFlow(Enumerator *e, const AudWChar *id);
// Fills the record from a monitor endpoint; -1 when the id does not fit.
int32_t FormatEndpoint(const AudioDevEndpoint &endpoint, AudIMMDeviceInfo *info);

}  // namespace devmon

#endif
