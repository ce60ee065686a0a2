/*
 * Opens the connection to the sound server, hands its events to the registered clients and answers
 * questions about single endpoints by id. Reads go through Fetch, which turns the id into a name,
 * asks the monitor and then looks among the hidden endpoints; writes go through SetOnEndpoint,
 * which turns to the monitor alone. FormatEndpoint builds the device record from what was read.
 * The client list is guarded by a recursive mutex that stays held while an event is delivered, so
 * handlers may register and unregister.
 */
#include "endpoint_access.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "devmon_internal.h"
#include "endpoint_ids.h"

namespace devmon {

namespace {

const char kSource[] = "AudioIMMDeviceClient";

int32_t Fetch(Enumerator *e, const AudWChar *id, AudioDevEndpoint *endpoint)
{
    if (e == nullptr || id == nullptr) {
        return kEPointer;
    }
    std::string name = NameFromId(id);
    if (name.empty()) {
        return kEFail;
    }
    const int32_t rc = AudioDevGetEndpoint(e->monitor(), name.c_str(), endpoint);
    if (rc == AUDIODEV_OK) {
        return kOk;
    }
    // Only a name the monitor does not know is looked for among the hidden endpoints; another
    // error ends the search.
    if (rc != AUDIODEV_E_NOT_FOUND) {
        return kEFail;
    }
    for (uint32_t flow : {AUDIODEV_FLOW_RENDER, AUDIODEV_FLOW_CAPTURE}) {
        for (const AudioDevEndpoint &hidden : HiddenEndpoints(e, flow)) {
            if (name == hidden.name) {
                *endpoint = hidden;
                return kOk;
            }
        }
    }
    return kEFail;
}

uint32_t MapState(uint32_t state)
{
    // One state at a time is expected: 4 stays 4, while 0 or a combination such as 3 becomes
    // kStateOther (9).
    switch (state) {
        case kStateActive:
        case kStateDisabled:
        case kStateNotPresent:
        case kStateUnplugged:
            return state;
        default:
            return kStateOther;
    }
}

}  // namespace

std::vector<AudioDevEndpoint> HiddenEndpoints(Enumerator *e, uint32_t flow)
{
    std::vector<AudioDevEndpoint> list;
    if (e == nullptr) {
        return list;
    }
    const std::string stateFile = ModuleStateFile();
    // The first call asks for the number alone, the second fills the list. The number may change
    // in between: with room for 3, a second answer of 5 keeps 3 and one of 2 keeps 2.
    uint32_t count = 0;
    if (AudioDevListHidden(e->monitor(), stateFile.c_str(), flow, nullptr, 0, &count) != AUDIODEV_OK || count == 0) {
        return list;
    }
    list.resize(count);
    uint32_t again = 0;
    if (AudioDevListHidden(e->monitor(), stateFile.c_str(), flow, list.data(), count, &again) != AUDIODEV_OK) {
        list.clear();
        return list;
    }
    list.resize(std::min(count, again));
    return list;
}

std::unique_ptr<Enumerator> Enumerator::Create()
{
    // make_unique cannot reach the private constructor. The monitor gets this object's address as
    // user data, and that address stays the same when the unique_ptr is handed to the caller.
    std::unique_ptr<Enumerator> e(new (std::nothrow) Enumerator);
    if (!e) {
        return nullptr;
    }
    int32_t err = 0;
    // A sound server that is slow to answer at the program's start (a loaded machine, a desktop
    // still starting its session) is waited for: the endpoints come as they are reported once it
    // answers, and with them what was asked of them meanwhile (the share follows the default
    // output as soon as there is one). Failing here would leave the program without endpoints
    // for the rest of its life.
    e->monitor_ = AudioDevMonitorOpenAwaiting(OnEvent, e.get(), &err);
    if (e->monitor_ == nullptr) {
        return nullptr;
    }
    if (err != AUDIODEV_OK) {
        Log(kSource, __LINE__, "the sound server does not answer (%d): the endpoints are taken up once it does",
            static_cast<int>(err));
    }
    return e;
}

Enumerator::~Enumerator()
{
    // The mutex and the list are destroyed only after this body, so an event delivered during the
    // close still finds them.
    AudioDevMonitorClose(monitor_);
}

void Enumerator::Register(EndpointNotificationClient *client)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // The client is not owned. One registered twice gets each event twice, and a single Unregister
    // removes both entries.
    clients_.push_back(client);
}

void Enumerator::Unregister(EndpointNotificationClient *client)
{
    // OnEvent holds mu_ while it delivers, so a caller on another thread must not hold a lock that
    // a client's handler waits for, or both stop.
    std::lock_guard<std::recursive_mutex> lock(mu_);
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

void Enumerator::OnEvent(AudioDevEventType type, const AudioDevEndpoint *endpoint, void *user)
{
    auto *self = static_cast<Enumerator *>(user);
    std::lock_guard<std::recursive_mutex> lock(self->mu_);
    // A handler may change clients_, which would break a loop over the list itself, so the loop
    // runs over a copy. The check below skips a client that an earlier handler unregistered during
    // this event; one registered meanwhile starts with the next.
    const std::vector<EndpointNotificationClient *> clients = self->clients_;
    for (EndpointNotificationClient *c : clients) {
        if (std::find(self->clients_.begin(), self->clients_.end(), c) != self->clients_.end()) {
            c->OnEndpointEvent(type, *endpoint);
        }
    }
}

int32_t GetDeviceFriendlyNameById(Enumerator *e, const AudWChar *id, char *text, uint32_t)
{
    AudioDevEndpoint endpoint;
    int32_t rc = Fetch(e, id, &endpoint);
    if (rc != kOk || text == nullptr) {
        return kEPointer;
    }
    // The record's name field is 512 bytes whatever size the caller gives.
    snprintf(text, AUD_MONIT_NAME_LEN, "%s", endpoint.description);
    return kOk;
}

namespace {

// value points at the caller's own parameter and is good only during this call. The setters pass
// lambdas without captures, which convert to the plain function pointer, and each must cast value
// back to the type it passed in.
int32_t SetOnEndpoint(Enumerator *e, const AudWChar *id, const char *failText,
                      int32_t (*set)(AudioDevMonitor *, const char *, const void *), const void *value)
{
    if (e == nullptr || id == nullptr) {
        return kEInvalidArg;
    }
    if (set(e->monitor(), NameFromId(id).c_str(), value) != AUDIODEV_OK) {
        Log(kSource, __LINE__, failText, static_cast<unsigned>(kEFail));
        return kEFail;
    }
    return kOk;
}

}  // namespace

int32_t EndpointGetMasterVolume(Enumerator *e, const AudWChar *id, float *volume)
{
    AudioDevEndpoint endpoint;
    if (volume == nullptr || Fetch(e, id, &endpoint) != kOk) {
        return kEInvalidArg;
    }
    *volume = endpoint.volume;
    return kOk;
}

int32_t EndpointSetMasterVolume(Enumerator *e, const AudWChar *id, float volume)
{
    return SetOnEndpoint(e, id, "active IAudioEndpointVolume err: %#x",
                         [](AudioDevMonitor *m, const char *name, const void *v) {
                             return AudioDevSetVolume(m, name, *static_cast<const float *>(v));
                         },
                         &volume);
}

int32_t EndpointGetMute(Enumerator *e, const AudWChar *id, int32_t *muted)
{
    AudioDevEndpoint endpoint;
    if (muted == nullptr || Fetch(e, id, &endpoint) != kOk) {
        return kEInvalidArg;
    }
    *muted = endpoint.muted;
    return kOk;
}

int32_t EndpointSetMute(Enumerator *e, const AudWChar *id, int32_t muted)
{
    return SetOnEndpoint(e, id, "set mute err: %#x",
                         [](AudioDevMonitor *m, const char *name, const void *v) {
                             return AudioDevSetMute(m, name, *static_cast<const int32_t *>(v));
                         },
                         &muted);
}

int32_t EndpointGetMasterSampleRate(Enumerator *e, const AudWChar *id, AudIMMDeviceInfo *info)
{
    AudioDevEndpoint endpoint;
    // Failure returns 0 and kOk is 0 too, so the result does not tell them apart; on failure
    // info->rate is left untouched.
    if (info == nullptr || Fetch(e, id, &endpoint) != kOk) {
        return 0;
    }
    info->rate = endpoint.rate;
    return kOk;
}

uint32_t GetDeviceState(Enumerator *e, const AudWChar *id)
{
    AudioDevEndpoint endpoint;
    return Fetch(e, id, &endpoint) == kOk ? MapState(endpoint.state) : kStateNotPresent;
}

int32_t FormatEndpoint(const AudioDevEndpoint &endpoint, AudIMMDeviceInfo *info)
{
    memset(info, 0, sizeof(*info));
    // Not the kFlow numbering: render is 2 and capture 1 here, against 0 and 1 there.
    info->direct = endpoint.flow == AUDIODEV_FLOW_RENDER ? 2u : 1u;
    info->portType = endpoint.flow == AUDIODEV_FLOW_RENDER ? AUD_PORT_AUDIO_SOFT_SPK : AUD_PORT_AUDIO_SOFT_MIC;
    if (!IdFromName(endpoint.name, info->id, kIdUnits)) {
        Log(kSource, __LINE__, "devInfo.addr set err!!!");
        return -1;
    }
    snprintf(info->name, sizeof(info->name), "%s", endpoint.description);
    info->state = MapState(endpoint.state);
    // Other states keep the zeros of the memset: an unplugged endpoint set to 0.8 is recorded with
    // volLevel 0 and rate 0.
    if (info->state == kStateActive) {
        info->volLevel = endpoint.volume;
        info->isMuted = endpoint.muted != 0 ? 1 : 0;
        info->rate = endpoint.rate;
    }
    return 0;
}

int32_t MyFormatIMMDeviceById(Enumerator *e, const AudWChar *id, AudIMMDeviceInfo *info)
{
    if (e == nullptr) {
        Log(kSource, __LINE__, "pEnumerator is null");
        return kEPointer;
    }
    AudioDevEndpoint endpoint;
    if (info == nullptr || Fetch(e, id, &endpoint) != kOk) {
        return kEPointer;
    }
    return FormatEndpoint(endpoint, info);
}

uint32_t GetDeviceDataFlow(Enumerator *e, const AudWChar *id)
{
    AudioDevEndpoint endpoint;
    if (Fetch(e, id, &endpoint) != kOk) {
        Log(kSource, __LINE__, "get windows audio device failed when get device data flow");
        return kFlowNotFound;
    }
    return endpoint.flow == AUDIODEV_FLOW_RENDER ? kFlowRender : kFlowCapture;
}

}  // namespace devmon
