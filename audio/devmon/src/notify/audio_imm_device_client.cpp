#include "audio_imm_device_client.h"

#include <algorithm>
#include <vector>

#include "devmon_internal.h"
#include "endpoint_ids.h"

namespace devmon {

namespace {

const char kSource[] = "AudioIMMDeviceClient";
constexpr uint32_t kConsoleRole = 0;

}  // namespace

AudioIMMDeviceClient::AudioIMMDeviceClient(IAudioBaseInterface *manager, Enumerator *enumerator)
    : manager_(manager), enumerator_(enumerator)
{
    if (enumerator_ == nullptr) {
        Log(kSource, __LINE__, "register callback failed");
        return;
    }
    enumerator_->Register(this);
}

AudioIMMDeviceClient::~AudioIMMDeviceClient()
{
    if (enumerator_ != nullptr) {
        enumerator_->Unregister(this);
    }
}

int32_t AudioIMMDeviceClient::LoadDeviceList(Enumerator *enumerator, uint32_t flow, IAudioBaseInterface *manager)
{
    if (enumerator == nullptr) {
        Log(kSource, __LINE__, "pEnumerator is null");
        return -1;
    }
    uint32_t count = 0;
    if (AudioDevListEndpoints(enumerator->monitor(), flow, nullptr, 0, &count) != AUDIODEV_OK) {
        Log(kSource, __LINE__, "EnumAudioEndpoints failed when get collection, 0x%0x", static_cast<unsigned>(kEFail));
        return -1;
    }
    std::vector<AudioDevEndpoint> list(count);
    uint32_t again = 0;
    if (AudioDevListEndpoints(enumerator->monitor(), flow, list.data(), count, &again) != AUDIODEV_OK) {
        Log(kSource, __LINE__, "Get device Count failed, 0x%0x", static_cast<unsigned>(kEFail));
        return -1;
    }
    list.resize(std::min(count, again));
    // The installer's hidden endpoints are listed too, disabled, as a hidden endpoint is.
    const std::vector<AudioDevEndpoint> hidden = HiddenEndpoints(enumerator, flow);
    list.insert(list.end(), hidden.begin(), hidden.end());
    for (const AudioDevEndpoint &e : list) {
        AudWChar id[kIdUnits];
        if (IdFromName(e.name, id, kIdUnits) && manager != nullptr) {
            manager->OnDeviceAdded(id);
        }
    }
    return 0;
}

void AudioIMMDeviceClient::LoadIMMDeviceInfo()
{
    LoadDeviceList(enumerator_, AUDIODEV_FLOW_RENDER, manager_);
    LoadDeviceList(enumerator_, AUDIODEV_FLOW_CAPTURE, manager_);
    if (enumerator_ == nullptr) {
        return;
    }
    for (uint32_t flow : {AUDIODEV_FLOW_RENDER, AUDIODEV_FLOW_CAPTURE}) {
        AudioDevEndpoint e;
        AudWChar id[kIdUnits];
        if (AudioDevGetDefault(enumerator_->monitor(), flow, &e) == AUDIODEV_OK && IdFromName(e.name, id, kIdUnits)) {
            manager_->OnDefaultDeviceChanged(id, flow);
        }
    }
}

void AudioIMMDeviceClient::OnDeviceStateChanged(const AudWChar *id, uint32_t state)
{
    if (state == kStateNotPresent || state == kStateUnplugged) {
        manager_->OnDeviceRemoved(id);
    } else {
        manager_->OnDeviceStateChanged(id, state);
    }
}

void AudioIMMDeviceClient::OnDeviceAdded(const AudWChar *id, const char *friendlyName)
{
    if (id == nullptr) {
        return;
    }
    Log(kSource, __LINE__, "add device :%s", friendlyName != nullptr ? friendlyName : "");
    manager_->OnDeviceAdded(id);
}

void AudioIMMDeviceClient::OnDeviceRemoved(const AudWChar *id)
{
    manager_->OnDeviceRemoved(id);
}

void AudioIMMDeviceClient::OnDefaultDeviceChanged(uint32_t flow, uint32_t role, const AudWChar *id,
                                                  const char *friendlyName)
{
    if (role != kConsoleRole) {
        return;
    }
    // No id: the flow has no default endpoint now (a sink's monitor made the default recording
    // device); the manager lets go of the default it knew.
    Log(kSource, __LINE__, "default change : device name:%s", friendlyName != nullptr ? friendlyName : "");
    manager_->OnDefaultDeviceChanged(id, flow);
}

void AudioIMMDeviceClient::OnEndpointEvent(AudioDevEventType type, const AudioDevEndpoint &e)
{
    if (type == AUDIODEV_EVENT_DEFAULT && e.name[0] == '\0') {
        OnDefaultDeviceChanged(e.flow, kConsoleRole, nullptr, "");
        return;
    }
    AudWChar id[kIdUnits];
    if (!IdFromName(e.name, id, kIdUnits)) {
        return;  // no id the records can hold
    }
    switch (type) {
        case AUDIODEV_EVENT_ADDED:
            OnDeviceAdded(id, e.description);
            break;
        case AUDIODEV_EVENT_REMOVED:
            // Hiding unloads an installer's endpoint: it stays, disabled, and is shown again
            // under the same id.
            if (GetDeviceState(enumerator_, id) == kStateDisabled) {
                OnDeviceStateChanged(id, kStateDisabled);
            } else {
                OnDeviceRemoved(id);
            }
            break;
        case AUDIODEV_EVENT_STATE:
            OnDeviceStateChanged(id, e.state);
            break;
        case AUDIODEV_EVENT_DEFAULT:
            OnDefaultDeviceChanged(e.flow, kConsoleRole, id, e.description);
            break;
        default:
            break;  // volumes reach the endpoint volume callbacks, the server's end the session watchers
    }
}

}  // namespace devmon
