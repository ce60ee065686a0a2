/*
 * Follows one endpoint through a monitor watch and turns what the watch reports into calls on the
 * manager. Initialize opens the watch, stores the format, registers the volume callback, announces
 * the session and only then sets initialized_; UnInitialize takes this down again. Reports enter
 * through OnWatch, and the handlers compare them under mu_ with what was last seen, copy what they
 * need and call the manager after unlocking. The stream volume functions use the same watch, so
 * they fail while none is open.
 */
#include "audio_session_event.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "devmon_internal.h"

namespace devmon {

namespace {

const char kSource[] = "AudioSessionEvent";

std::atomic<void (*)(uint32_t)> g_sleep{nullptr};

void SleepMs(uint32_t ms)
{
    // Loaded once, so the pointer tested is the one called even if it is replaced meanwhile.
    void (*seam)(uint32_t) = g_sleep.load();
    if (seam != nullptr) {
        seam(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void SetFormat(AudioWinDevConfig *config, const AudioDevEndpoint &now)
{
    config->channels = now.channels;
    config->rate = now.rate;
    // Samples per channel in 10 ms: 48000 gives 480, 44100 gives 441. The product comes first
    // because 10 / 1000 alone would be 0 in integers.
    config->periodSize = now.rate * 10 / 1000;
    config->format = 0;  // 16-bit samples
}

void ClearFormat(AudioWinDevConfig *config)
{
    config->channels = 0;
    config->rate = 0;
    config->periodSize = 0;
    config->active = 0;
    config->format = 0;
}

}  // namespace

void SetSessionSleepForTest(void (*sleepMs)(uint32_t ms))
{
    g_sleep.store(sleepMs);
}

AudioSessionEvent::AudioSessionEvent(IAudioBaseInterface *manager, Enumerator *enumerator)
    : manager_(manager), enumerator_(enumerator)
{
}

AudioSessionEvent::~AudioSessionEvent()
{
    // The watch holds a plain pointer to this object, so it must be closed before the members go.
    // A session still running is reported inactive from here, which needs a manager that is still
    // alive.
    UnInitialize();
}

bool AudioSessionEvent::Initialized() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return initialized_;
}

std::array<AudWChar, kIdUnits> AudioSessionEvent::GetDeviceId() const
{
    std::array<AudWChar, kIdUnits> id;
    std::lock_guard<std::mutex> lock(mu_);
    memcpy(id.data(), deviceId_, sizeof(deviceId_));
    return id;
}

AudioWinDevConfig AudioSessionEvent::Config() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return config_;
}

void AudioSessionEvent::Initialize(uint32_t direct, const AudWChar *id, uint32_t portType)
{
    Log(kSource, __LINE__, "Audio Session Event Initialize start");
    const std::string name = NameFromId(id);
    AudWChar bounded[kIdUnits];
    // The id goes through UTF-8 and back, which leaves a terminated copy in bounded and turns away
    // a null, empty or malformed id as well as one that fills all 64 units. A running session is
    // kept as it is; SwitchDevice ends it first.
    if (enumerator_ == nullptr || name.empty() || !IdFromName(name, bounded, kIdUnits) || Initialized()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mu_);
        memcpy(deviceId_, bounded, sizeof(deviceId_));
        lastVolume_ = 0.0f;
        lastMute_ = 0;
        // kNoState equals none of the states 0 to 2, so the first state reported is passed on even
        // when it is 0 (inactive).
        lastState_ = kNoState;
        lastName_.clear();
        config_.portType = portType;
        config_.direct = direct;
        config_.active = 1;
    }
    // The format is what the watch reads when it starts; the endpoint may come a little later.
    AudioDevWatch *watch = nullptr;
    AudioDevEndpoint now;
    for (int attempt = 0; attempt < kFormatAttempts && watch == nullptr; ++attempt) {
        int32_t err = 0;
        watch = AudioDevWatchOpen(enumerator_->monitor(), name.c_str(), OnWatch, this, &now, &err);
        if (watch == nullptr) {
            Log(kSource, __LINE__, "GetMixFormat failed: %#x", static_cast<unsigned>(kEFail));
            // The pause follows each failed attempt, the last one too, so five failures hold the
            // caller for at least 5 x 100 = 500 ms.
            SleepMs(kFormatRetryMs);
        }
    }
    if (watch == nullptr) {
        std::lock_guard<std::mutex> lock(mu_);
        initialized_ = false;
        ClearFormat(&config_);
        Log(kSource, __LINE__, "Audio Session Get Format Failed, Event Initialize Failed");
        return;
    }
    AudioWinDevConfig config;
    {
        std::lock_guard<std::mutex> lock(mu_);
        SetFormat(&config_, now);
        config = config_;
        watch_ = watch;
    }
    Log(kSource, __LINE__, "pWfx->nChannels: %d  pWfx->nSamplesPerSec: %d", static_cast<int>(now.channels),
        static_cast<int>(now.rate));
    auto volume = std::make_unique<AudioEndpointVolumeCallback>(bounded, direct, manager_);
    volume->RegisterEndpointVolumeCtl(enumerator_);
    // Called without mu_: the mutex is not recursive, so a manager that asked for Config() or
    // GetDeviceId() during this call would block itself.
    manager_->OnSessionActive(bounded, direct, config, true);
    Log(kSource, __LINE__, "AudioSessionEvent::RegisterSessionEvent");
    {
        std::lock_guard<std::mutex> lock(mu_);
        volumeCallback_ = std::move(volume);
        // Set last, so that the manager has heard of the session's start before a handler passes
        // on a change to it.
        initialized_ = true;
    }
    Log(kSource, __LINE__, "Audio Session Event Initialize success");
}

void AudioSessionEvent::UnInitialize()
{
    AudioDevWatch *watch;
    std::unique_ptr<AudioEndpointVolumeCallback> volume;
    AudioWinDevConfig config;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!initialized_) {
            return;
        }
        // Cleared together with watch_ under one lock: a second caller returns above, so the watch
        // is closed once, and a handler that gets the lock later reports nothing.
        initialized_ = false;
        watch = watch_;
        watch_ = nullptr;
        volume = std::move(volumeCallback_);
    }
    // Outside the lock: a handler of the watch may be waiting for it.
    AudioDevWatchClose(watch);
    volume.reset();
    {
        std::lock_guard<std::mutex> lock(mu_);
        config_.channels = 0;
        config_.rate = 0;
        config_.periodSize = 0;
        config_.active = 0;
        config = config_;
    }
    Log(kSource, __LINE__, "SessionEventUnInitialize. deviceId:%s, portType:%u, direct:%u",
        NameFromId(deviceId_).c_str(), config.portType, config.direct);
    manager_->OnSessionActive(deviceId_, config.direct, config, false);
}

void AudioSessionEvent::SwitchDevice(uint32_t direct, const AudWChar *id, uint32_t portType, bool on)
{
    // Initialize does nothing while a session runs, so the old one ends first, even for the same
    // id. If the new one then fails to open, no session is left.
    UnInitialize();
    if (on) {
        Initialize(direct, id, portType);
    }
}

int32_t AudioSessionEvent::ReadStreamVolume(float *volume, int32_t *muted)
{
    float v = 0.0f;
    int32_t m = 0;
    // Held across the call so that UnInitialize cannot take watch_ and close it meanwhile. The
    // outputs are written only on success.
    std::lock_guard<std::mutex> lock(mu_);
    if (watch_ == nullptr || AudioDevWatchStreamVolume(watch_, &v, &m) != AUDIODEV_OK) {
        return kEInvalidArg;
    }
    if (volume != nullptr) {
        *volume = v;
    }
    if (muted != nullptr) {
        *muted = m;
    }
    return kOk;
}

int32_t AudioSessionEvent::SimpleGetMasterVolume(float *volume)
{
    return volume != nullptr ? ReadStreamVolume(volume, nullptr) : kEInvalidArg;
}

int32_t AudioSessionEvent::SimpleGetMute(int32_t *muted)
{
    return muted != nullptr ? ReadStreamVolume(nullptr, muted) : kEInvalidArg;
}

int32_t AudioSessionEvent::SimpleSetMasterVolume(float volume)
{
    std::lock_guard<std::mutex> lock(mu_);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (watch_ == nullptr || !(volume >= 0.0f && volume <= 1.0f)) {
        return kEInvalidArg;
    }
    return AudioDevWatchSetStreamVolume(watch_, volume) == AUDIODEV_OK ? kOk : kEInvalidArg;
}

int32_t AudioSessionEvent::SimpleSetMute(int32_t muted)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (watch_ == nullptr) {
        return kEInvalidArg;
    }
    return AudioDevWatchSetStreamMute(watch_, muted != 0 ? 1 : 0) == AUDIODEV_OK ? kOk : kEInvalidArg;
}

void AudioSessionEvent::OnSessionDisconnected(uint32_t reason, const AudioDevEndpoint *now)
{
    Log(kSource, __LINE__, "AudioSessionDisconnectReason:%u", reason);
    AudioWinDevConfig config;
    AudWChar id[kIdUnits];
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!initialized_ || reason == kDisconnectDeviceRemoval) {
            return;  // the endpoint's removal reaches the manager on its own
        }
        if (reason == kDisconnectFormatChanged) {
            // With channels and rate both unchanged there is nothing to tell. A change from 48000
            // to 44100 is passed on, with periodSize going from 480 to 441.
            if (now == nullptr || (now->channels == config_.channels && now->rate == config_.rate)) {
                return;
            }
            SetFormat(&config_, *now);
            config_.active = 1;
            Log(kSource, __LINE__, "DisconnectReasonFormatChanged:{channels:%d, rate:%lu, format:%d}",
                static_cast<int>(now->channels), static_cast<unsigned long>(now->rate), 16);
        } else {
            // The session stays initialized with its watch open, only inactive and without a
            // format. A real format reported later differs from these zeros and makes the session
            // active again.
            ClearFormat(&config_);
        }
        config = config_;
        memcpy(id, deviceId_, sizeof(id));
    }
    manager_->OnSessionFormatChanged(id, config.direct, config);
}

void AudioSessionEvent::OnDisplayNameChanged(const char *name)
{
    AudWChar id[kIdUnits];
    uint32_t direct;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // lastName_ starts empty, so a stream without a name causes no report. name must not be
        // null, since std::string compares and copies it.
        if (!initialized_ || lastName_ == name) {
            return;
        }
        lastName_ = name;
        memcpy(id, deviceId_, sizeof(id));
        direct = config_.direct;
    }
    manager_->OnDisplayNameChanged(id, direct, name);
}

void AudioSessionEvent::OnSimpleVolumeChanged(float volume, int32_t mute)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!initialized_ || (volume == lastVolume_ && mute == lastMute_)) {
            return;
        }
        lastVolume_ = volume;
        lastMute_ = mute;
    }
    Log(kSource, __LINE__, "Volume Changed. newMute:%u, Volume:%d.", static_cast<unsigned>(mute),
        static_cast<int>(volume * 100));
    manager_->OnSimpleVolumeChanged(volume, mute != 0);
}

void AudioSessionEvent::OnStateChanged(uint32_t state)
{
    AudWChar id[kIdUnits];
    uint32_t direct;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!initialized_ || state == lastState_) {
            return;
        }
        lastState_ = state;
        memcpy(id, deviceId_, sizeof(id));
        direct = config_.direct;
    }
    manager_->OnSessionStateChanged(id, direct, state);
}

void AudioSessionEvent::OnWatch(AudioDevWatchReason reason, const AudioDevEndpoint *endpoint, void *user)
{
    auto *self = static_cast<AudioSessionEvent *>(user);
    switch (reason) {
        case AUDIODEV_WATCH_REMOVED:
            self->OnSessionDisconnected(kDisconnectDeviceRemoval, endpoint);
            break;
        case AUDIODEV_WATCH_FORMAT_CHANGED:
            self->OnSessionDisconnected(kDisconnectFormatChanged, endpoint);
            break;
        case AUDIODEV_WATCH_SERVER_LOST:
            self->OnSessionDisconnected(kDisconnectServerShutdown, endpoint);
            break;
        case AUDIODEV_WATCH_STREAM:
            // One report carries the whole stream, and each handler drops what it has already
            // passed on: when only the mute changes, the manager gets a single call, from
            // OnSimpleVolumeChanged.
            self->OnDisplayNameChanged(endpoint->description);
            self->OnSimpleVolumeChanged(endpoint->volume, endpoint->muted);
            self->OnStateChanged(endpoint->state);
            break;
        default:
            break;  // volumes go to the endpoint volume callback
    }
}

}  // namespace devmon
