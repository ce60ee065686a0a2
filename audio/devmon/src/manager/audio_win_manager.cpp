/*
 * Keeps a list of speakers and a list of microphones in step with the sound server and reports
 * changes to the engine. Notifications come from the device client and the session watchers; a
 * typical handler looks the endpoint up, updates its entry under the mutex and raises a callback
 * with a copy of it. Reopening or ending a watch is asked of the engine through RaiseCtrl, as a
 * record of the type AudioMonDevControl takes. The mutex is recursive because handlers call each
 * other while holding it, as OnDeviceAdded does with OnDeviceStateChanged.
 */
#include "audio_win_manager.h"

#include <cstring>
#include <string>

#include "audio_endpoint_policy.h"
#include "audio_win_manager_parts.h"

namespace devmon {

const char kKeyPattern[] = "Sonelle(Key)";
const char kByomPattern[] = "Sonelle(App)";
const char kDisplayPattern[] = "VyraDisplay";

using namespace winmgr;

AudioWinManager::AudioWinManager(const AudMonitCallbacks *callbacks)
{
    if (callbacks != nullptr) {
        callbacks_ = *callbacks;
    }
    enumerator_ = Enumerator::Create();
    if (!enumerator_) {
        MLOG("create IMMDevice Enumerator failed");
        // The client and the watchers stay null after this return, which is why OnDeviceRemoved
        // and ShareSinkDefaultChange test for them.
        return;
    }
    // The watchers exist before the notification client registers: a notification may reach
    // the share bookkeeping at once.
    softSpkSession_ = std::make_unique<AudioSessionEvent>(this, enumerator_.get());
    shareSession_ = std::make_unique<AudioSessionEvent>(this, enumerator_.get());
    softMicSession_ = std::make_unique<AudioSessionEvent>(this, enumerator_.get());
    byomMicSession_ = std::make_unique<AudioSessionEvent>(this, enumerator_.get());
    deviceClient_ = std::make_unique<AudioIMMDeviceClient>(this, enumerator_.get());
    deviceClient_->LoadIMMDeviceInfo();
}

AudioWinManager::~AudioWinManager()
{
    // The notification client leaves first (waiting for a notification being delivered), so
    // that none reaches the watchers while they go; then each watcher ends its watch and
    // reports it.
    deviceClient_.reset();
    softSpkSession_.reset();
    shareSession_.reset();
    softMicSession_.reset();
    byomMicSession_.reset();
    // The client and the watchers were given its raw pointer, so it has to outlive them.
    enumerator_.reset();
}

// ---- lookups (under the mutex) ----

AudIMMDeviceInfo *AudioWinManager::ById(List &list, const AudWChar *id)
{
    // A null id matches nothing, which lets OnDefaultDeviceChanged pass one straight in. The
    // pointer returned leads into the list itself: use it under the mutex and not past an
    // insertion or removal.
    if (id == nullptr) {
        return nullptr;
    }
    for (AudIMMDeviceInfo &e : list) {
        if (SameId(e.id, id)) {
            return &e;
        }
    }
    return nullptr;
}

AudIMMDeviceInfo *AudioWinManager::ByName(List &list, const char *pattern)
{
    for (AudIMMDeviceInfo &e : list) {
        if (Named(e, pattern)) {
            return &e;
        }
    }
    return nullptr;
}

AudIMMDeviceInfo *AudioWinManager::FirstDefault(List &list)
{
    for (AudIMMDeviceInfo &e : list) {
        if (e.isDefault != 0) {
            return &e;
        }
    }
    return nullptr;
}

// A copy, so the caller can walk it without the mutex while notifications change the original.
std::vector<AudIMMDeviceInfo> AudioWinManager::Speakers()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return speakers_;
}

std::vector<AudIMMDeviceInfo> AudioWinManager::Microphones()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return microphones_;
}

EndpointId AudioWinManager::SavedSystemSpk()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    return savedSystemSpk_;
}

// ---- callbacks into the engine (they only queue) ----

void AudioWinManager::Raise(void (*slot)(AudIMMDeviceInfo *), const AudIMMDeviceInfo &entry)
{
    if (slot != nullptr) {
        // The slot takes a writable pointer; the copy keeps the engine from changing the list
        // entry and is gone once the slot returns.
        AudIMMDeviceInfo copy = entry;
        slot(&copy);
    }
}

void AudioWinManager::RaiseCtrl(uint32_t portType, uint32_t cmd, uint32_t direct, uint32_t enable,
                                const AudWChar *id)
{
    AudMonitCtrlInfo ctrl{};
    ctrl.portType = portType;
    ctrl.cmd = cmd;
    ctrl.direct = direct;
    ctrl.enable = enable;
    const EndpointId bounded = Copy(id);
    // Reads sizeof(ctrl.id) bytes whatever the id's length, so EndpointId must hold at least that
    // many.
    memcpy(ctrl.id, bounded.data(), sizeof(ctrl.id));
    if (callbacks_.onDevCtrl != nullptr) {
        callbacks_.onDevCtrl(&ctrl);
    }
}

void AudioWinManager::EndWatchOn(AudioSessionEvent *session, const AudWChar *id)
{
    // A watch that has moved on to another endpoint is left running.
    if (session != nullptr && session->Initialized() && SameId(session->GetDeviceId().data(), id)) {
        session->UnInitialize();
    }
}

// ---- notifications ----

int32_t AudioWinManager::OnDeviceAdded(const AudWChar *id)
{
    AudIMMDeviceInfo info{};
    const int32_t rc = MyFormatIMMDeviceById(enumerator_.get(), id, &info);
    if (rc != 0) {
        MLOG("OnDeviceAdded: format deviceinfo err%#x", static_cast<unsigned>(rc));
        return rc;
    }
    if (Named(info, kKeyPattern)) {
        // The key's entry is listed as unmuted whatever the server reports.
        info.isMuted = 0;
    }
    // In this mode inactive endpoints stay out of the lists; that is no error, so 0 is returned.
    if (SoftType() == kSoftOnlyActive && info.state != kStateActive) {
        return 0;
    }
    const bool speaker = info.direct == kDirectOut;
    std::lock_guard<std::recursive_mutex> lock(mu_);
    List &list = speaker ? speakers_ : microphones_;
    // A second notification for a listed endpoint would leave a stale entry behind its removal
    // and report the endpoint twice.
    if (AudIMMDeviceInfo *listed = ById(list, info.id)) {
        if (listed->state != info.state) {
            // A hidden endpoint shown again: the same endpoint, now with its server's figures.
            const uint32_t isDefault = listed->isDefault;
            *listed = info;
            // OnDefaultDeviceChanged keeps this flag, so the value from the list outlives the
            // fresh read.
            listed->isDefault = isDefault;
            return OnDeviceStateChanged(info.id, info.state);
        }
        MLOG("OnDeviceAdded: %s already listed:%s", speaker ? "speaker" : "microphone", Text(info.id).c_str());
        return 0;
    }
    MLOG("OnDeviceAdded: %s :{Name:%s, deviceId:%s, state:%d, isDefault:%u, volLevel:%.2f, isMuted:%u}",
         speaker ? "speaker" : "microphone", info.name, Text(info.id).c_str(), static_cast<int>(info.state),
         static_cast<unsigned>(info.isDefault), static_cast<double>(info.volLevel), static_cast<unsigned>(info.isMuted));
    info.portType = speaker ? AUD_PORT_AUDIO_SOFT_SPK : AUD_PORT_AUDIO_SOFT_MIC;
    list.push_back(info);
    Raise(callbacks_.onDeviceAdded, info);
    // A virtual speakerphone endpoint shown again arrives as a new endpoint on the sound server.
    if (info.state == kStateActive && (speaker ? byomInOpen_ : byomOutOpen_)) {
        ResetByomActive(info);
    }
    return 0;
}

int32_t AudioWinManager::OnDeviceRemoved(const AudWChar *id)
{
    MLOG("AudioWinManager::OnDeviceRemoved:%s", Text(id).c_str());
    if (!deviceClient_) {
        MLOG("OnDeviceRemoved: mDeviceClient is null");
        return 0;
    }
    uint32_t flow = GetDeviceDataFlow(enumerator_.get(), id);
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // Raises the entry before erasing it, as the iterator is dead afterwards, and returns at once
    // for the same reason. The text passed as what is a format and needs exactly one %s.
    auto take = [&](List &list, const char *what) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (SameId(it->id, id)) {
                MLOG(what, it->name);
                Raise(callbacks_.onDeviceRemoved, *it);
                list.erase(it);
                return true;
            }
        }
        return false;
    };
    if (flow == kFlowRender) {
        take(speakers_, "Device Removed. Speaker : %s");
    } else if (flow == kFlowCapture) {
        take(microphones_, "Device Removed. Microphone : %s");
    } else {
        // Gone from the server: the list it was in tells its flow, so that the engine ends the
        // watches of the right flow.
        const bool spk = take(speakers_, "Device Removed. Speaker : %s");
        const bool mic = take(microphones_, "Device Removed. Microphone : %s");
        flow = spk ? kFlowRender : (mic ? kFlowCapture : kFlowNotFound);
    }
    // Sent even if neither list held the id. The flow travels in the direct field, where
    // AudioMonDevControl picks it up for UnInitializeSession.
    RaiseCtrl(0, AUD_MONIT_CMD_STOP_WATCH, flow, 0, id);
    return 0;
}

int32_t AudioWinManager::OnDeviceStateChanged(const AudWChar *id, uint32_t state)
{
    const uint32_t flow = GetDeviceDataFlow(enumerator_.get(), id);
    // The value is compared whole, so a combination of state bits becomes kStateOther and counts
    // as inactive.
    const uint32_t mapped =
        (state == kStateActive || state == kStateDisabled || state == kStateNotPresent || state == kStateUnplugged)
            ? state
            : kStateOther;
    if (flow == kFlowRender || flow == kFlowCapture) {
        bool found = false;
        {
            std::lock_guard<std::recursive_mutex> lock(mu_);
            AudIMMDeviceInfo *e = ById(flow == kFlowRender ? speakers_ : microphones_, id);
            if (e != nullptr) {
                found = true;
                e->state = mapped;
                if (mapped != kStateActive) {
                    e->isDefault = 0;  // a disabled endpoint is nobody's default
                }
                MLOG(flow == kFlowRender ? "spk Device:%s State Changed : %x" : "mic Device:%s State Changed : %x",
                     e->name, mapped);
                Raise(callbacks_.onStateChanged, *e);
                if (mapped == kStateActive) {
                    ResetByomActive(*e);
                } else {
                    RaiseCtrl(0, AUD_MONIT_CMD_STOP_WATCH, flow, 0, id);
                }
            }
        }
        if (!found) {
            // An endpoint not listed yet, for instance one skipped while inactive, is added now.
            // The block above has ended, so the lock it took is released before OnDeviceAdded
            // reads the endpoint.
            OnDeviceAdded(id);
        }
    }
    // Counterpart of the test in OnDeviceAdded: a listed endpoint that goes inactive is first
    // reported as changed, then taken off its list and reported as removed.
    if (SoftType() == kSoftOnlyActive && mapped != kStateActive) {
        OnDeviceRemoved(id);
    }
    return 0;
}

// When one side of the virtual speakerphone comes back, asks the engine to open the other
// direction again if that was open. A speaker turning active with byomInOpen_ set gives an open
// request for kDirectIn that carries the speaker's id; with the flag clear nothing is sent.
void AudioWinManager::ResetByomActive(const AudIMMDeviceInfo &entry)
{
    if (!Named(entry, kByomPattern)) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    MLOG("corvalink byom device state active.%s", entry.name);
    if (entry.direct == kDirectOut && byomInOpen_) {
        RaiseCtrl(AUD_PORT_AUDIO_BYOM, AUD_MONIT_CMD_OPEN, kDirectIn, 1, entry.id);
    } else if (entry.direct == kDirectIn && byomOutOpen_) {
        RaiseCtrl(AUD_PORT_AUDIO_BYOM, AUD_MONIT_CMD_OPEN, kDirectOut, 1, entry.id);
    }
}

int32_t AudioWinManager::OnDefaultDeviceChanged(const AudWChar *id, uint32_t flow)
{
    MLOG("AudioWinManager::OnDefaultDeviceChanged:%s", Text(id).c_str());
    AudIMMDeviceInfo fresh{};
    // Fails for an endpoint that cannot be read; the default flags still move then, but
    // onDefaultChanged is not raised with its figures.
    const bool read = MyFormatIMMDeviceById(enumerator_.get(), id, &fresh) == 0;
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (flow == kFlowCapture) {
        if (microphones_.empty()) {
            return 0;
        }
        AudIMMDeviceInfo *old = FirstDefault(microphones_);
        // Cleared before the new id is looked at, so the old microphone does not stay marked when
        // the new default is null or not listed.
        if (old != nullptr) {
            old->isDefault = 0;
        }
        if (id == nullptr) {
            // No default recording device is a change too: whoever listened on the microphone
            // that was the default (the ultrasonic scan) learns that it has none.
            if (old != nullptr) {
                if (ultraActive_) {
                    MLOG("ultra mic not found: the default recording device is no microphone");
                }
                // A zeroed entry with only the direction filled in tells the engine that no
                // microphone is the default.
                AudIMMDeviceInfo none{};
                none.direct = kDirectIn;
                Raise(callbacks_.onDefaultChanged, none);
            }
            return 0;
        }
        AudIMMDeviceInfo *e = ById(microphones_, id);
        if (e == nullptr) {
            return 0;
        }
        e->isDefault = 1;
        // The ultrasonic scan follows the default microphone, so its activation is requested again
        // for the new one.
        if (ultraActive_) {
            RaiseCtrl(AUD_PORT_AUDIO_ULTRA, AUD_MONIT_CMD_ACTIVATE, kDirectIn, 1, id);
        }
        if (read) {
            Raise(callbacks_.onDefaultChanged, fresh);
        }
        return 0;
    }
    if (AudIMMDeviceInfo *old = FirstDefault(speakers_)) {
        old->isDefault = 0;
    }
    AudIMMDeviceInfo *e = ById(speakers_, id);
    if (e != nullptr) {
        e->isDefault = 1;
    }
    // An unlisted speaker leaves e null: the saved speaker then stays, while the share step can
    // still give the old speaker its mute state back.
    SaveSystemSpkDevice(e);
    if (shareActive_) {
        ShareSinkDefaultChange(e);
    }
    if (read) {
        Raise(callbacks_.onDefaultChanged, fresh);
    }
    return 0;
}

void AudioWinManager::SaveSystemSpkDevice(const AudIMMDeviceInfo *entry)
{
    if (entry == nullptr) {
        return;
    }
    const uint32_t soft = SoftType();
    if (soft == kSoftKey && (Named(*entry, kKeyPattern) || Named(*entry, kDisplayPattern))) {
        return;
    }
    // The BYOM speaker is saved in just one case, byomInOpen_ true and byomSpkActive_ false; the
    // other three combinations keep the earlier id.
    if (soft == kSoftPc && Named(*entry, kByomPattern) && !(byomInOpen_ && !byomSpkActive_)) {
        return;
    }
    // The id is copied rather than pointed to, because the list entry may move or go while the
    // saved speaker is still wanted.
    savedSystemSpk_ = Copy(entry->id);
}

// Carries the share's mute over to the new default speaker. If the share muted speaker A, which
// was unmuted before, and the default moves to B, A gets its unmuted state back and B is muted.
// BYOM speakers are left out of both steps.
void AudioWinManager::ShareSinkDefaultChange(const AudIMMDeviceInfo *entry)
{
    MLOG("Share Sink DefaultChange:%s ", entry != nullptr ? entry->name : "");
    const bool hadMuted = shareSession_ && shareSession_->GetIsSetMute();
    if (hadMuted) {
        AudIMMDeviceInfo *last = ById(speakers_, shareSession_->GetDeviceId().data());
        if (last != nullptr) {
            MLOG("reset last session dev[%s] mute[%u] state", last->name, 1u);
            if (!Named(*last, kByomPattern)) {
                SetDeviceMuteById(last->id, shareSession_->GetBeforeMute());
            }
        }
    }
    if (entry == nullptr) {
        return;
    }
    const EndpointId id = Copy(entry->id);
    RaiseCtrl(AUD_PORT_AUDIO_SHARE, AUD_MONIT_CMD_ACTIVATE, kDirectIn, 1, id.data());
    if (hadMuted && !Named(*entry, kByomPattern)) {
        MLOG("set now device:%s mute:[%u]", entry->name, 1u);
        SetDeviceMute(id.data(), AUD_PORT_AUDIO_SHARE, kDirectShare, true);
    }
}

void AudioWinManager::EventCallback(const AudWChar *id, const AudioWinDevConfig &config)
{
    const uint32_t soft = SoftType();
    AudMonitEventInfo info{};
    info.eventType = AUD_MONIT_EVENT_SAMPLE_CHANGE;
    info.portType = config.portType;
    if (soft == kSoftPc && (config.portType == AUD_PORT_AUDIO_SHARE || config.portType == AUD_PORT_AUDIO_BYOM)) {
        info.eventType = AUD_MONIT_EVENT_CONNECT_CHANGE;
    }
    if (config.portType == AUD_PORT_SOFT_VIRTURE) {
        info.portType = config.direct == kDirectIn ? AUD_PORT_AUDIO_SOFT_MIC : AUD_PORT_AUDIO_SOFT_SPK;
        info.pcmConfig.mode = 2;
    } else if (config.portType == AUD_PORT_AUDIO_ULTRA) {
        info.pcmConfig.mode = 1;
    }
    // Comes last so that it overrides a mode chosen by port type above.
    if (soft == kSoftOnlyActive) {
        info.pcmConfig.mode = 3;
    }
    info.hasIds = 1;
    info.hasRate = 1;
    info.cardId = 0;
    info.insert = config.active;
    info.direct = config.direct;
    info.pcmConfig.direct = config.direct;
    size_t n = 0;
    if (id != nullptr) {
        while (n < kIdUnits && id[n] != 0) {
            info.pcmConfig.addr[n] = id[n];
            ++n;
        }
    }
    if (n == kIdUnits) {
        MLOG("devInfo.addr set err!!!");
    }
    // An id that fills all kIdUnits units loses its last one to the terminator; a shorter id is
    // terminated right after its text.
    info.pcmConfig.addr[n < kIdUnits ? n : kIdUnits - 1] = 0;
    if (config.active != 0) {
        // An active sample change is sent twice, first with rate, channels and format still zero,
        // then with them filled in. The copy keeps the first call from altering the second event.
        // An inactive or connect event goes out once.
        if (info.eventType == AUD_MONIT_EVENT_SAMPLE_CHANGE && callbacks_.onDevEvent != nullptr) {
            AudMonitEventInfo first = info;
            callbacks_.onDevEvent(&first);
        }
        info.pcmConfig.card = 0;
        info.pcmConfig.channels = config.channels;
        info.pcmConfig.rate = config.rate;
        info.pcmConfig.period_size = config.periodSize;
        info.pcmConfig.period_count = kPeriodCount;
        info.pcmConfig.format = config.format;
    }
    if (callbacks_.onDevEvent != nullptr) {
        callbacks_.onDevEvent(&info);
    }
}

// The active argument is only logged; the event takes its state from config.active.
void AudioWinManager::OnSessionActive(const AudWChar *id, uint32_t, const AudioWinDevConfig &config, bool active)
{
    MLOG("OnSessionActive:%s, active:%u", Text(id).c_str(), static_cast<unsigned>(active));
    EventCallback(id, config);
}

void AudioWinManager::OnSessionFormatChanged(const AudWChar *id, uint32_t direct, const AudioWinDevConfig &config)
{
    // Sent before the lookup, so the engine hears of the new format even if the endpoint is in
    // neither list.
    EventCallback(id, config);
    MLOG("AudioWinManager::OnSessionFormatChanged:%s rate:%u", Text(id).c_str(), config.rate);
    uint32_t flow = GetDeviceDataFlow(enumerator_.get(), id);
    if (flow != kFlowRender && flow != kFlowCapture) {
        // The endpoint cannot be read (the server's end): the watch's direction tells the flow.
        flow = (direct == kDirectIn || direct == kDirectByomMic) ? kFlowCapture : kFlowRender;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    AudIMMDeviceInfo *e = ById(flow == kFlowCapture ? microphones_ : speakers_, id);
    if (e == nullptr) {
        MLOG(flow == kFlowCapture ? "micDevice is NULL" : "spkDevice is NULL");
        return;
    }
    e->rate = config.rate;
    Raise(callbacks_.onSampleRateChanged, *e);
}

void AudioWinManager::OnVolumeChanged(const AudWChar *id, uint32_t direct, float volume, bool muted)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    AudIMMDeviceInfo *e = nullptr;
    // Other directions leave e null, so their volume changes are dropped.
    if (direct == kDirectOut || direct == kDirectShare) {
        e = ById(speakers_, id);
    } else if (direct == kDirectIn) {
        e = ById(microphones_, id);
    }
    // Repeats are filtered out: a report of 0.50 unmuted for an entry that already says so raises
    // nothing.
    if (e == nullptr || (e->volLevel == volume && (e->isMuted != 0) == muted)) {
        return;
    }
    e->volLevel = volume;
    e->isMuted = muted ? 1 : 0;
    MLOG(direct == kDirectIn ? "mic %s VolumeChanged volume:%.2f, isMuted:%u"
                             : "spk %s VolumeChanged volume:%.2f, isMuted:%u",
         e->name, static_cast<double>(volume), static_cast<unsigned>(muted));
    Raise(callbacks_.onVolumeChanged, *e);
}

// This and the handlers below it change no entry and raise no callback; they only log.
int32_t AudioWinManager::OnPropertyValueChanged(const AudWChar *id, uint32_t)
{
    MLOG("AudioWinManager::OnPropertyValueChanged:%s", Text(id).c_str());
    return 0;
}

void AudioWinManager::OnSimpleVolumeChanged(float volume, bool muted)
{
    MLOG("AudioWinManager::OnSimpleVolumeChanged. newVolume:%.2f, isMuted:%u", static_cast<double>(volume),
         static_cast<unsigned>(muted));
}

void AudioWinManager::OnDisplayNameChanged(const AudWChar *, uint32_t, const char *name)
{
    MLOG("AudioWinManager::OnDisplayNameChanged:%s", name != nullptr ? name : "");
}

void AudioWinManager::OnSessionStateChanged(const AudWChar *id, uint32_t, uint32_t state)
{
    MLOG("AudioWinManager::OnSessionStateChanged:%s newState:%#x", Text(id).c_str(), state);
}

}  // namespace devmon
