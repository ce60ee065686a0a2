#include "audio_codec_managers.h"

#include <cstring>
#include <new>

#include "audio_codec_impl.h"
#include "audio_decoder.h"
#include "audio_encoder.h"
#include "media_logger.h"

namespace {
const char kFile[] = "AudioCodecManager";
constexpr uint32_t kEngineCodecs = 19;
constexpr size_t kEntryWords = 10;  // 40 bytes per engine codec after the leading word
constexpr size_t kFecFlagWords[] = {191, 192, 193};

uint32_t Word(const uint8_t *record, size_t index)
{
    uint32_t w = 0;
    std::memcpy(&w, record + index * 4, sizeof w);
    return w;
}
} // namespace

int AudioCodecCapabilities(std::vector<std::unique_ptr<Parameters>> &out)
{
    uint8_t record[VYRA_AUDIO_CODEC_CAP_LEN] = {};
    const uint32_t ret = VyraAudioGetCodecCapability(record);
    if (ret != 0) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "GetCapabilty", kFile, __LINE__,
                              "VyraAudioGetCodecCapability err ret[%d]", static_cast<int>(ret));
        return -1;
    }
    AudioCodecCapabilitiesOf(record, out);
    return 0;
}

void AudioCodecCapabilitiesOf(const uint8_t *record, std::vector<std::unique_ptr<Parameters>> &out)
{
    int32_t mask = 0;
    for (size_t bit = 0; bit < 3; ++bit) {
        if (Word(record, kFecFlagWords[bit]) == 1u) {
            mask |= 1 << bit;
        }
    }
    for (uint32_t index = 0; index < kEngineCodecs; ++index) {
        if (Word(record, 1 + kEntryWords * index) != 1u) {
            continue;
        }
        std::unique_ptr<AudioCodecImpl> set(new (std::nothrow) AudioCodecImpl());
        if (set == nullptr) {
            continue;
        }
        FillFromCapabilityIndex(*set, index);
        set->SetFecInfo(false, 0, mask);
        out.push_back(std::move(set));
    }
}

AudioEncoderManager::AudioEncoderManager() : Media(static_cast<int>(kMediaAudioEnc), "AudioEncMan") {}

int AudioEncoderManager::GetCapabilty(std::vector<std::unique_ptr<Parameters>> &out, uint32_t &)
{
    // The channel count is the caller's: it is not written here.
    return AudioCodecCapabilities(out);
}

void AudioEncoderManager::NotifyBandwidth(uint32_t channel, int32_t value)
{
    for (IMediaControl *entry : GetController()) {
        auto *control = dynamic_cast<MediaControl *>(entry);
        auto *encoder = control != nullptr ? static_cast<AudioCodecInterface *>(control->Interfaces()) : nullptr;
        if (encoder == nullptr || encoder->GetChannelId() != channel) {
            continue;
        }
        std::lock_guard<std::recursive_mutex> guard(control->GetLock());
        std::vector<Observer<IMediaControl> *> observers;
        {
            std::lock_guard<std::recursive_mutex> subject(control->SubjectMutex());
            observers = control->GetObservers();
        }
        for (Observer<IMediaControl> *observer : observers) {
            auto *notify = dynamic_cast<AudioEncoderNotify *>(observer);
            if (notify != nullptr) {
                notify->RecvBandwidthNotify(*control, value);
            }
        }
    }
}

void AudioEncoderManager::SetExtraDelay(int32_t) {}

void *AudioEncoderManager::Interfaces()
{
    return static_cast<AudioCodecManagerInterface *>(this);
}

void AudioEncoderManager::OnDeregisterMedia()
{
    MediaLogger::LogPrint(MediaLogger::INFO, "OnDeregisterMedia", kFile, __LINE__, "on deregister audio succeed!");
}

void AudioEncoderManager::DestoryControl(MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

MediaControl *AudioEncoderManager::CreateControl(unsigned)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    AudioEncoder *control = new (std::nothrow) AudioEncoder(*this);
    if (control == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", kFile, __LINE__, "create controller failed!");
    }
    return control;
}

void AudioEncoderManager::OnRegisterMedia(const Parameters &)
{
    MediaLogger::LogPrint(MediaLogger::INFO, "OnRegisterMedia", kFile, __LINE__, "on register audio succeed!");
}

// ---- the decoder media ----

namespace {
const char kAvSyncKey[] = "AUDIO.AVSYNC";
} // namespace

AudioDecoderManager::AudioDecoderManager() : Media(static_cast<int>(kMediaAudioDec), "AudioDecoder") {}

AudioDecoderManager::~AudioDecoderManager()
{
    MediaConfigRemoveListener(*this);
}

int AudioDecoderManager::GetCapabilty(std::vector<std::unique_ptr<Parameters>> &out, uint32_t &)
{
    return AudioCodecCapabilities(out);
}

void AudioDecoderManager::NotifyBandwidth(uint32_t, int32_t) {}

void AudioDecoderManager::SetExtraDelay(int32_t ms)
{
    extraDelayMs = ms;
    UpdateDelays();
}

void AudioDecoderManager::UpdateDelays()
{
    const uint32_t delay = static_cast<uint32_t>(avSyncDelayMs + extraDelayMs);
    for (IMediaControl *entry : GetController()) {
        auto *decoder = dynamic_cast<AudioDecoder *>(entry);
        if (decoder != nullptr) {
            decoder->UpdateDelay(delay);
        }
    }
}

void *AudioDecoderManager::Interfaces()
{
    return static_cast<AudioCodecManagerInterface *>(this);
}

MediaControl *AudioDecoderManager::CreateControl(unsigned)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    AudioDecoder *control = new (std::nothrow) AudioDecoder(*this);
    if (control == nullptr) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "CreateControl", kFile, __LINE__, "audio decoder new failed!");
        return nullptr;
    }
    control->UpdateDelay(static_cast<uint32_t>(avSyncDelayMs + extraDelayMs));
    return control;
}

void AudioDecoderManager::OnRegisterMedia(const Parameters &)
{
    MediaConfigAddValueListener(kAvSyncKey, *this);
    avSyncDelayMs = MediaConfigGetIntValue(kAvSyncKey);
    MediaLogger::LogPrint(MediaLogger::INFO, "OnRegisterMedia", kFile, __LINE__, "register succeed!");
}

void AudioDecoderManager::OnDeregisterMedia()
{
    MediaLogger::LogPrint(MediaLogger::INFO, "OnDeregisterMedia", kFile, __LINE__, "unregister succeed!");
}

void AudioDecoderManager::DestoryControl(MediaControl &control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

void AudioDecoderManager::OnValueChange(std::string key, std::string value)
{
    MediaLogger::LogPrint(MediaLogger::INFO, "OnValueChange", kFile, __LINE__, "key %s value %s", key.c_str(),
                          value.c_str());
    if (key != kAvSyncKey) {
        return;
    }
    avSyncDelayMs = MediaConfigGetIntValue(kAvSyncKey);
    UpdateDelays();
}
