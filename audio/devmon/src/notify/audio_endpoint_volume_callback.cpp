#include "audio_endpoint_volume_callback.h"

#include "devmon_internal.h"

namespace devmon {

namespace {

const char kSource[] = "AudioEndpointVolumeCallback";

}  // namespace

AudioEndpointVolumeCallback::AudioEndpointVolumeCallback(const AudWChar *id, uint32_t direct,
                                                         IAudioBaseInterface *manager)
    : manager_(manager), direct_(direct)
{
    std::string name = NameFromId(id);
    idValid_ = !name.empty() && IdFromName(name, deviceId_, kIdUnits);
    if (!idValid_) {
        Log(kSource, __LINE__, "devInfo.addr set err!!!");
    }
}

AudioEndpointVolumeCallback::~AudioEndpointVolumeCallback()
{
    UnRegisterEndpointVolumeCtl();
}

int32_t AudioEndpointVolumeCallback::RegisterEndpointVolumeCtl(Enumerator *enumerator)
{
    if (!idValid_ || enumerator == nullptr || watch_ != nullptr) {
        return 0;
    }
    AudioDevEndpoint now;
    int32_t err = 0;
    watch_ = AudioDevWatchOpen(enumerator->monitor(), NameFromId(deviceId_).c_str(), OnWatch, this, &now, &err);
    if (watch_ == nullptr) {
        Log(kSource, __LINE__, "InitEndpointVolumeCtl client Get Service err: %#x", static_cast<unsigned>(kEFail));
        return 0;
    }
    OnNotify(now.volume, now.muted != 0);
    return 1;
}

void AudioEndpointVolumeCallback::UnRegisterEndpointVolumeCtl()
{
    AudioDevWatch *w = watch_;
    watch_ = nullptr;
    AudioDevWatchClose(w);
}

void AudioEndpointVolumeCallback::OnNotify(float volume, bool muted)
{
    volume_.store(volume);
    muted_.store(muted);
    manager_->OnVolumeChanged(deviceId_, direct_, volume, muted);
}

void AudioEndpointVolumeCallback::OnWatch(AudioDevWatchReason reason, const AudioDevEndpoint *endpoint, void *user)
{
    if (reason == AUDIODEV_WATCH_VOLUME) {
        static_cast<AudioEndpointVolumeCallback *>(user)->OnNotify(endpoint->volume, endpoint->muted != 0);
    }
}

}  // namespace devmon
