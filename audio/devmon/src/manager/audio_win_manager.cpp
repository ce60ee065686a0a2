#include "audio_win_manager.h"

#include <cstring>
#include <string>

#include "audio_endpoint_policy.h"

namespace devmon {

const char kKeyPattern[] = "Sonelle(Key)";
const char kByomPattern[] = "Sonelle(App)";
const char kDisplayPattern[] = "VyraDisplay";

namespace {

constexpr uint32_t kConsoleRole = 0;
constexpr uint32_t kDirectIn = 1, kDirectOut = 2, kDirectShare = 3, kDirectByomMic = 4;
constexpr uint32_t kSoftPc = 0, kSoftKey = 1, kSoftOnlyActive = 2;
constexpr uint32_t kPeriodCount = 4;

#define MLOG(...) Log(kManagerSource, __LINE__, __VA_ARGS__)

bool Named(const AudIMMDeviceInfo &e, const char *pattern)
{
    return strstr(e.name, pattern) != nullptr;
}

EndpointId Copy(const AudWChar *id)
{
    EndpointId out{};
    if (id != nullptr) {
        for (size_t i = 0; i + 1 < out.size() && id[i] != 0; ++i) {
            out[i] = id[i];
        }
    }
    return out;
}

std::string Text(const AudWChar *id)
{
    return NameFromId(id);
}

uint32_t SoftType()
{
    return AudioGetDeviceSoftType();
}

}  // namespace

AudioWinManager::AudioWinManager(const AudMonitCallbacks *callbacks)
{
    if (callbacks != nullptr) {
        callbacks_ = *callbacks;
    }
    enumerator_ = Enumerator::Create();
    if (!enumerator_) {
        MLOG("create IMMDevice Enumerator failed");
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
    enumerator_.reset();
}

// ---- lookups (under the mutex) ----

AudIMMDeviceInfo *AudioWinManager::ById(List &list, const AudWChar *id)
{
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
    memcpy(ctrl.id, bounded.data(), sizeof(ctrl.id));
    if (callbacks_.onDevCtrl != nullptr) {
        callbacks_.onDevCtrl(&ctrl);
    }
}

void AudioWinManager::EndWatchOn(AudioSessionEvent *session, const AudWChar *id)
{
    if (session != nullptr && session->Initialized() && SameId(session->GetDeviceId().data(), id)) {
        session->UnInitialize();
    }
}

// ---- requests ----

void AudioWinManager::ActivateDevice(const AudWChar *id, uint32_t portType, uint32_t direct, bool activate)
{
    switch (portType) {
        case AUD_PORT_AUDIO_SHARE:
            ActivateCorvalink(activate, AUD_PORT_AUDIO_SHARE, true);
            break;
        case AUD_PORT_AUDIO_BYOM:
            ActivateByomDevice(direct, activate);
            break;
        case AUD_PORT_AUDIO_SOFT_MIC:
        case AUD_PORT_AUDIO_SOFT_SPK: {
            const bool mic = portType == AUD_PORT_AUDIO_SOFT_MIC;
            {
                std::lock_guard<std::recursive_mutex> lock(mu_);
                AudIMMDeviceInfo *e = ById(mic ? microphones_ : speakers_, id);
                if (e != nullptr) {
                    MLOG(mic ? "Activate[%u] soft mic Device:%s." : "Activate[%u] soft spk Device:%s.",
                         static_cast<unsigned>(activate), e->name);
                }
            }
            AudioSessionEvent *session = mic ? softMicSession_.get() : softSpkSession_.get();
            if (session != nullptr) {
                session->SwitchDevice(direct, id, portType, activate);
            }
            break;
        }
        case AUD_PORT_SHARE_KEY:
            ActivateShareKeyDevice(direct, activate);
            break;
        case AUD_PORT_SOFT_VIRTURE: {
            MLOG("Activate[%u] SOFT_VIRTURE. direct:%u", static_cast<unsigned>(activate), direct);
            AudioWinDevConfig config{};
            config.portType = AUD_PORT_SOFT_VIRTURE;
            config.direct = direct;
            config.channels = 2;
            config.rate = 48000;
            config.periodSize = 384;
            config.active = activate ? 1 : 0;
            config.format = 0;
            EventCallback(id, config);
            break;
        }
        case AUD_PORT_AUDIO_ULTRA: {
            EndpointId mic{};
            bool found = false;
            {
                std::lock_guard<std::recursive_mutex> lock(mu_);
                ultraActive_ = activate;
                if (AudIMMDeviceInfo *e = FirstDefault(microphones_)) {
                    mic = Copy(e->id);
                    found = true;
                }
            }
            if (found && softMicSession_) {
                softMicSession_->SwitchDevice(kDirectIn, mic.data(), AUD_PORT_AUDIO_ULTRA, activate);
            }
            break;
        }
        default:
            break;
    }
}

void AudioWinManager::ActivateCorvalink(bool activate, uint32_t portType, bool withByom)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        shareActive_ = activate;
    }
    if (withByom && SoftType() == kSoftPc) {
        ActivateByomDevice(kDirectIn, activate);
    }
    EndpointId id{};
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        AudIMMDeviceInfo *e = FirstDefault(speakers_);
        if (e == nullptr) {
            return;
        }
        MLOG("Activate[%u] Share Default Device:%s.", static_cast<unsigned>(activate), e->name);
        id = Copy(e->id);
    }
    if (shareSession_) {
        shareSession_->SwitchDevice(kDirectShare, id.data(), portType, activate);
    }
}

void AudioWinManager::ActivateByomDevice(uint32_t direct, bool activate)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (direct != kDirectIn) {
        byomMicActive_ = activate;
        if (ByName(microphones_, kByomPattern) == nullptr) {
            MLOG("byomMic Device not found");
        }
        return;
    }
    byomSpkActive_ = activate;
    AudIMMDeviceInfo *spk = ByName(speakers_, kByomPattern);
    if (spk == nullptr) {
        MLOG("byomSpk Device not found");
        return;
    }
    const EndpointId target = activate ? Copy(spk->id) : savedSystemSpk_;
    (void)AudioEndpoint::SetDefault(enumerator_.get(), target.data(), kConsoleRole);
}

AudIMMDeviceInfo *AudioWinManager::GetShareKeyDevice()
{
    AudIMMDeviceInfo *key = ByName(speakers_, kKeyPattern);
    if (key != nullptr && key->state == kStateActive) {
        return key;
    }
    return ByName(speakers_, kDisplayPattern);
}

void AudioWinManager::ActivateShareKeyDevice(uint32_t direct, bool activate)
{
    if (direct != kDirectIn) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    AudIMMDeviceInfo *key = GetShareKeyDevice();
    if (key == nullptr) {
        MLOG("keySpk Device not found");
        return;
    }
    if (activate) {
        (void)AudioEndpoint::SetDefault(enumerator_.get(), key->id, kConsoleRole);
        return;
    }
    if (savedSystemSpk_[0] != 0) {
        (void)AudioEndpoint::SetDefault(enumerator_.get(), savedSystemSpk_.data(), kConsoleRole);
        return;
    }
    for (AudIMMDeviceInfo &e : speakers_) {
        if (e.state == kStateActive && !Named(e, kKeyPattern) && !Named(e, kDisplayPattern)) {
            (void)AudioEndpoint::SetDefault(enumerator_.get(), e.id, kConsoleRole);
            MLOG("activate[0] corvalinkKey, set default device:%s", e.name);
            return;
        }
    }
}

bool AudioWinManager::FindByomEndpoint(bool speaker, EndpointId *id, bool *active)
{
    AudIMMDeviceInfo *e = ByName(speaker ? speakers_ : microphones_, kByomPattern);
    if (e != nullptr) {
        *id = Copy(e->id);
        *active = e->state == kStateActive;
        return true;
    }
    // Hidden, the endpoint is gone from the server and from the list: show it by the id it had.
    const EndpointId &hidden = speaker ? hiddenByomSpk_ : hiddenByomMic_;
    if (hidden[0] == 0) {
        return false;
    }
    *id = hidden;
    *active = false;
    return true;
}

void AudioWinManager::OpenShareSpeaker(bool enable)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        shareSpkOpen_ = enable;
    }
    OpenByomSpkDevice(enable);
}

void AudioWinManager::OpenByomSpkDevice(bool enable)
{
    if (SoftType() != kSoftPc) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    EndpointId id{};
    bool active = false;
    if (!FindByomEndpoint(true, &id, &active)) {
        return;
    }
    const int32_t rc = AudioEndpoint::SetVisibility(enumerator_.get(), id.data(), enable);
    if (rc == 0) {
        hiddenByomSpk_ = enable ? EndpointId{} : id;
    }
    MLOG("SetVisibility spk:%s, enable:%u ret:%d", kByomPattern, static_cast<unsigned>(enable), rc);
}

void AudioWinManager::OpenByomDevice(uint32_t portType, uint32_t direct, bool enable)
{
    const bool speaker = direct == kDirectIn;
    EndpointId id{};
    bool active = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        (speaker ? byomInOpen_ : byomOutOpen_) = enable;
        if (!FindByomEndpoint(speaker, &id, &active)) {
            return;
        }
        if (speaker && !enable && shareSpkOpen_) {
            MLOG("The sound card is not hidden in the sharing.");
            return;
        }
        const int32_t rc = AudioEndpoint::SetVisibility(enumerator_.get(), id.data(), enable);
        if (rc == 0) {
            (speaker ? hiddenByomSpk_ : hiddenByomMic_) = enable ? EndpointId{} : id;
        }
        MLOG(speaker ? "SetVisibility spk:%s, enable:%u ret:%d" : "SetVisibility mic:%s, enable:%u ret:%d",
             kByomPattern, static_cast<unsigned>(enable), rc);
    }
    // A shown endpoint that was hidden comes back through its add notification, which hands
    // the open back to the engine; the watch starts then.
    if (enable && active) {
        AudioSessionEvent *session = speaker ? shareSession_.get() : byomMicSession_.get();
        if (session != nullptr) {
            session->SwitchDevice(speaker ? kDirectShare : kDirectByomMic, id.data(), portType, true);
        }
    }
}

void AudioWinManager::SetUltraOpen(bool enable)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    ultraOpen_ = enable;
}

void AudioWinManager::SetDeviceMuteById(const AudWChar *id, bool mute)
{
    if (id == nullptr || id[0] == 0) {
        MLOG("Set device mute err. The deviceId is null.");
        return;
    }
    if (GetDeviceDataFlow(enumerator_.get(), id) == kFlowNotFound) {
        MLOG("[Set Device mute] get device err");
        return;
    }
    const int32_t rc = EndpointSetMute(enumerator_.get(), id, mute ? 1 : 0);
    MLOG("SetDevice:%s mute:%u success:%u\n", Text(id).c_str(), static_cast<unsigned>(mute),
         static_cast<unsigned>(rc == kOk));
}

void AudioWinManager::SetDeviceMute(const AudWChar *id, uint32_t portType, uint32_t, bool mute)
{
    if (portType == AUD_PORT_AUDIO_BYOM || !enumerator_) {
        return;
    }
    if (portType != AUD_PORT_AUDIO_SHARE) {
        SetDeviceMuteById(id, mute);
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    AudIMMDeviceInfo *entry = FirstDefault(speakers_);
    if (entry == nullptr) {
        MLOG("Set device mute err. The deviceId is null.");
        return;
    }
    MLOG("entry set corvalink mute default:%s. mute:%u.", entry->name, static_cast<unsigned>(mute));
    EndpointId target;
    bool value;
    if (mute) {
        shareSession_->SetBeforeMute(entry->isMuted != 0);
        shareSession_->SetMute(true);
        target = Copy(entry->id);
        value = true;
    } else if (shareSession_->GetIsSetMute()) {
        target = shareSession_->GetDeviceId();
        value = shareSession_->GetBeforeMute();
        shareSession_->SetMute(false);
    } else {
        target = Copy(entry->id);
        value = false;
    }
    MLOG("Set corvalink mute default:%s. mute:%u.", entry->name, static_cast<unsigned>(value));
    if (Named(*entry, kByomPattern)) {
        return;  // the virtual speakerphone's mute is never changed this way
    }
    SetDeviceMuteById(target.data(), value);
}

void AudioWinManager::SetDeviceGain(const AudWChar *id, uint32_t, uint32_t direct, uint32_t gain)
{
    if (!enumerator_ || id == nullptr) {
        return;
    }
    if (GetDeviceDataFlow(enumerator_.get(), id) == kFlowNotFound) {
        MLOG("SetDeviceGain get device err");
        return;
    }
    const float scalar = static_cast<float>(gain) / 100.0f;
    const int32_t rc = EndpointSetMasterVolume(enumerator_.get(), id, scalar);
    MLOG("SetDevice:%s Gain:%.2f success:%u\n", Text(id).c_str(), static_cast<double>(scalar),
         static_cast<unsigned>(rc == kOk));
    if (rc != kOk) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    AudIMMDeviceInfo *e = nullptr;
    if (direct == kDirectOut || direct == kDirectShare) {
        e = ById(speakers_, id);
    } else if (direct == kDirectIn) {
        e = ById(microphones_, id);
    }
    if (e != nullptr) {
        e->volLevel = scalar;
        Raise(callbacks_.onVolumeChanged, *e);
    }
}

void AudioWinManager::UnInitializeSession(uint32_t flow, const AudWChar *id)
{
    if (flow == kFlowRender) {
        EndWatchOn(softSpkSession_.get(), id);
        EndWatchOn(shareSession_.get(), id);
    } else if (flow == kFlowCapture) {
        EndWatchOn(softMicSession_.get(), id);
        EndWatchOn(byomMicSession_.get(), id);
    } else if (flow == kFlowNotFound) {
        MLOG("UnInitializeSession: invalid dataFlow for device %s", Text(id).c_str());
    }
}

const AudWChar *AudioWinManager::DefaultMicrophoneId()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    AudIMMDeviceInfo *e = FirstDefault(microphones_);
    if (e == nullptr) {
        return nullptr;
    }
    defaultMicrophone_ = Copy(e->id);
    return defaultMicrophone_.data();
}

uint32_t AudioWinManager::GetDeviceSampleRate(const AudWChar *id)
{
    AudIMMDeviceInfo info{};
    const int32_t rc = MyFormatIMMDeviceById(enumerator_.get(), id, &info);
    if (rc != 0) {
        MLOG("AudioGetDeviceSampleRate err%#x", static_cast<unsigned>(rc));
        return 0;
    }
    return info.rate;
}

uint32_t AudioWinManager::GetDeviceMute(const AudWChar *id)
{
    AudIMMDeviceInfo info{};
    const int32_t rc = MyFormatIMMDeviceById(enumerator_.get(), id, &info);
    if (rc != 0) {
        MLOG("AudioGetDeviceSampleRate err%#x", static_cast<unsigned>(rc));
        return 0;
    }
    return info.isMuted;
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
        info.isMuted = 0;
    }
    if (SoftType() == kSoftOnlyActive && info.state != kStateActive) {
        return 0;
    }
    const bool speaker = info.direct == kDirectOut;
    std::lock_guard<std::recursive_mutex> lock(mu_);
    List &list = speaker ? speakers_ : microphones_;
    // A second notification for a listed endpoint would leave a stale entry behind its removal
    // and report the endpoint twice.
    if (ById(list, info.id) != nullptr) {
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
    RaiseCtrl(0, AUD_MONIT_CMD_STOP_WATCH, flow, 0, id);
    return 0;
}

int32_t AudioWinManager::OnDeviceStateChanged(const AudWChar *id, uint32_t state)
{
    const uint32_t flow = GetDeviceDataFlow(enumerator_.get(), id);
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
            OnDeviceAdded(id);
        }
    }
    if (SoftType() == kSoftOnlyActive && mapped != kStateActive) {
        OnDeviceRemoved(id);
    }
    return 0;
}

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
    const bool read = MyFormatIMMDeviceById(enumerator_.get(), id, &fresh) == 0;
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (flow == kFlowCapture) {
        if (microphones_.empty()) {
            return 0;
        }
        if (AudIMMDeviceInfo *old = FirstDefault(microphones_)) {
            old->isDefault = 0;
        }
        AudIMMDeviceInfo *e = ById(microphones_, id);
        if (e == nullptr) {
            return 0;
        }
        e->isDefault = 1;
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
    if (soft == kSoftPc && Named(*entry, kByomPattern) && !(byomInOpen_ && !byomSpkActive_)) {
        return;
    }
    savedSystemSpk_ = Copy(entry->id);
}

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
    info.pcmConfig.addr[n < kIdUnits ? n : kIdUnits - 1] = 0;
    if (config.active != 0) {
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

void AudioWinManager::OnSessionActive(const AudWChar *id, uint32_t, const AudioWinDevConfig &config, bool active)
{
    MLOG("OnSessionActive:%s, active:%u", Text(id).c_str(), static_cast<unsigned>(active));
    EventCallback(id, config);
}

void AudioWinManager::OnSessionFormatChanged(const AudWChar *id, uint32_t direct, const AudioWinDevConfig &config)
{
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
    if (direct == kDirectOut || direct == kDirectShare) {
        e = ById(speakers_, id);
    } else if (direct == kDirectIn) {
        e = ById(microphones_, id);
    }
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
