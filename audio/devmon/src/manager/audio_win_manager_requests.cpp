// The device manager's requests: what the engine asks of the endpoints by port type.
#include <cstring>

#include "audio_endpoint_policy.h"
#include "audio_win_manager.h"
#include "audio_win_manager_parts.h"

namespace devmon {

using namespace winmgr;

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
            } else if (!found && activate) {
                // A sink's monitor as the default recording device hears only what this PC plays,
                // never the room's ultrasonic code: the scan waits for a microphone.
                MLOG("ultra mic not found: the default recording device is no microphone");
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
            // Not lost: the share takes up the default output once the server reports one.
            MLOG("Activate[%u] Share: no default device yet", static_cast<unsigned>(activate));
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
    // A hidden endpoint stays listed, disabled, whoever hid it (the installer, an earlier run).
    AudIMMDeviceInfo *e = ByName(speaker ? speakers_ : microphones_, kByomPattern);
    if (e == nullptr) {
        return false;
    }
    *id = Copy(e->id);
    *active = e->state == kStateActive;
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
    if (EndpointLoopbackFollowsMute()) {
        // The share records this output's loopback: muting it here would send the room silence,
        // so the output keeps the mute the user gave it.
        MLOG("corvalink mute of %s left as it is: its loopback would record silence.", entry->name);
        return;
    }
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

}  // namespace devmon
