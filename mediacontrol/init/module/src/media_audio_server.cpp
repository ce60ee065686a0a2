#include "media_audio_server.h"

#include <cstring>

#include "audio_codec_interface.h"
#include "media.h"
#include "media_init_module.h"
#include "media_logger.h"
#include "media_platform.h"
#include "media_sync_callback.h"
#include "media_video_server.h"
#include "mic_manager_interface.h"
#include "speaker_manager_interface.h"
#include "vyra_audio_api.h"

namespace {
const char *const kFile = "AudioServer";

#define AS_LOG(level, func, ...) MediaLogger::LogPrint(MediaLogger::level, func, kFile, __LINE__, __VA_ARGS__)

// Kinds of the managers' device events.
constexpr uint32_t kKindLevels = 0;
constexpr uint32_t kKindGain = 1;
constexpr uint32_t kKindDefault = 2;
constexpr uint32_t kKindList = 3;
constexpr uint32_t kKindOutputMode = 4;
constexpr uint32_t kKindCompoundEnd = 5;
constexpr uint32_t kKindTtsEnd = 6;

MicManagerInterface *Mic()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceMic));
    return media != nullptr ? static_cast<MicManagerInterface *>(media->Interfaces()) : nullptr;
}

SpeakerManagerInterface *Speaker()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceSpeaker));
    return media != nullptr ? static_cast<SpeakerManagerInterface *>(media->Interfaces()) : nullptr;
}

// The speaker manager of the speaker media, with the two failures told apart.
SpeakerManagerInterface *SpeakerMedia(const char *handler, const char *noInterface)
{
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceSpeaker));
    if (media == nullptr) {
        AS_LOG(ERROR, handler, "no speaker media!");
        return nullptr;
    }
    auto *speaker = static_cast<SpeakerManagerInterface *>(media->Interfaces());
    if (speaker == nullptr) {
        AS_LOG(ERROR, handler, "%s", noInterface);
    }
    return speaker;
}

uint32_t U32(const void *data, size_t offset)
{
    return MediaNotifyWord(data, offset);
}

void AudioDeviceEventNotify(uint32_t, void *data)
{
    if (MicManagerInterface *mic = Mic()) {
        mic->NotifyEvent(kKindLevels, data);
    }
    if (SpeakerManagerInterface *speaker = Speaker()) {
        speaker->OnAudioEvent(kKindLevels, data);
    }
}

void AudPortInStateNotify(uint32_t eventId, void *data)
{
    MicManagerInterface *mic = Mic();
    if (data == nullptr) {
        AS_LOG(INFO, "AudPortInStateNotify", "eventData is null");
        return;
    }
    if (mic == nullptr) {
        AS_LOG(INFO, "AudPortInStateNotify", "mic interface is null");
        return;
    }
    AS_LOG(INFO, "AudPortInStateNotify", "recv VYRA_AUD_EVENT_INPUT_STATUS, portId %#x, state %u", U32(data, 0),
           U32(data, 4));
    mic->RecvAudPortState(eventId, data);
}

void AudPortOutStateNotify(uint32_t eventId, void *data)
{
    if (data == nullptr) {
        AS_LOG(INFO, "AudPortOutStateNotify", "eventData is null");
        return;
    }
    SpeakerManagerInterface *speaker = SpeakerMedia("AudPortOutStateNotify", "SpeakerManagerInterface is null!");
    if (speaker == nullptr) {
        return;
    }
    AS_LOG(INFO, "AudPortOutStateNotify", "recv VYRA_AUD_EVENT_OUTPUT_STATUS, portId %#x, state %u", U32(data, 0),
           U32(data, 4));
    speaker->RecvAudPortState(eventId, *static_cast<const AudPortState *>(data));
}

void AudioBandwidthNotify(uint32_t, void *data)
{
    if (data == nullptr) {
        AS_LOG(ERROR, "AudioBandwidthNotify", "eventData is nullptr");
        return;
    }
    Media *media = IMedia::GetMedia(static_cast<int>(kMediaAudioEnc));
    auto *encoder = media != nullptr ? static_cast<AudioCodecManagerInterface *>(media->Interfaces()) : nullptr;
    if (encoder == nullptr) {
        AS_LOG(ERROR, "AudioBandwidthNotify", "get codec interface failed");
        return;
    }
    const uint32_t channel = U32(data, 0);
    const int32_t bandwidth = static_cast<int32_t>(U32(data, 4));
    AS_LOG(INFO, "AudioBandwidthNotify", "recv channel %d bandwidth %d ", static_cast<int>(channel), bandwidth);
    encoder->NotifyBandwidth(channel, bandwidth);
}

void AudioServerStart(uint32_t, void *)
{
    AS_LOG(INFO, "AudioServerStart", "AudioServerStart");
    MicManagerInterface *mic = Mic();
    if (mic == nullptr) {
        AS_LOG(ERROR, "AudioServerStart", "micInterface is null!");
        return;
    }
    mic->ReloadMicInfo();
    SpeakerManagerInterface *speaker = Speaker();
    if (speaker == nullptr) {
        AS_LOG(ERROR, "AudioServerStart", "speakerInterface is null!");
        return;
    }
    speaker->OnAudioServerStart();
}

void AudioTtsEndNotify(uint32_t, void *data)
{
    SpeakerManagerInterface *speaker = Speaker();
    if (speaker == nullptr) {
        AS_LOG(ERROR, "AudioTtsEndNotify", "speakerInterface is nullptr!");
        return;
    }
    if (data == nullptr) {
        AS_LOG(ERROR, "AudioTtsEndNotify", "event data is nullptr!");
        return;
    }
    AS_LOG(INFO, "AudioTtsEndNotify", "tts notify status[%d]", static_cast<int>(U32(data, 0)));
    speaker->OnAudioEvent(kKindTtsEnd, data);
}

void AudLinkStream(uint32_t, void *data)
{
    if (data == nullptr) {
        AS_LOG(ERROR, "AudLinkStream", "eventData is null!");
        return;
    }
    SpeakerManagerInterface *speaker = SpeakerMedia("AudLinkStream", "speakerInterface is null!");
    if (speaker != nullptr) {
        (void)speaker->OnAudioEngineConnect(*static_cast<const AudLinkInfo *>(data));
    }
}

void AudioMuteDetectionNotify(uint32_t eventId, void *data)
{
    if (MicManagerInterface *mic = Mic()) {
        mic->RecvMuteDetection(eventId, data);
    }
}

// Runs call on the microphone manager, or logs text when there is none.
template <typename F> void ToMic(const char *handler, const char *text, F &&call)
{
    MicManagerInterface *mic = Mic();
    if (mic == nullptr) {
        AS_LOG(ERROR, handler, "%s", text);
        return;
    }
    call(*mic);
}

template <typename F> void ToSpeaker(const char *handler, const char *text, F &&call)
{
    SpeakerManagerInterface *speaker = Speaker();
    if (speaker == nullptr) {
        AS_LOG(ERROR, handler, "%s", text);
        return;
    }
    call(*speaker);
}

void AudioAcousticBaffleNotify(uint32_t eventId, void *data)
{
    ToMic("AudioAcousticBaffleNotify", "MicManagerInterface is null!",
          [&](MicManagerInterface &mic) { mic.AcousticBaffleNotify(eventId, data); });
}

void AudioBusinessNotify(uint32_t eventId, void *data)
{
    ToMic("AudioBusinessNotify", "MicManagerInterface is null!",
          [&](MicManagerInterface &mic) { mic.BusinessNotifyEvent(eventId, data); });
}

void AudioHowlingNotify(uint32_t eventId, void *data)
{
    if (MicManagerInterface *mic = Mic()) {
        mic->RecvHowling(eventId, data);
    }
}

void AudioInGainChangeNotify(uint32_t, void *data)
{
    ToMic("AudioInGainChangeNotify", "MicManagerInterface is nullptr!",
          [&](MicManagerInterface &mic) { mic.NotifyEvent(kKindGain, data); });
}

void AudioOutGainChangeNotify(uint32_t, void *data)
{
    ToSpeaker("AudioOutGainChangeNotify", "speakerInterface is nullptr!",
              [&](SpeakerManagerInterface &speaker) { speaker.OnAudioEvent(kKindGain, data); });
}

// The port id of a default-device event; a missing record is refused before it is read.
bool DefaultPort(const char *handler, const void *data, uint32_t &port)
{
    if (data == nullptr) {
        AS_LOG(ERROR, handler, "eventData is nullptr");
        return false;
    }
    port = U32(data, 0);
    return true;
}

void AudioInDeviceDefaultChangeNotify(uint32_t, void *data)
{
    ToMic("AudioInDeviceDefaultChangeNotify", "MicManagerInterface is nullptr!", [&](MicManagerInterface &mic) {
        uint32_t port = 0;
        if (DefaultPort("AudioInDeviceDefaultChangeNotify", data, port)) {
            AS_LOG(INFO, "AudioInDeviceDefaultChangeNotify", "mic default dev change, port[%#x]", port);
            mic.NotifyEvent(kKindDefault, data);
        }
    });
}

void AudioOutDeviceDefaultChangeNotify(uint32_t, void *data)
{
    ToSpeaker("AudioOutDeviceDefaultChangeNotify", "speakerInterface is nullptr!", [&](SpeakerManagerInterface &speaker) {
        uint32_t port = 0;
        if (DefaultPort("AudioOutDeviceDefaultChangeNotify", data, port)) {
            AS_LOG(INFO, "AudioOutDeviceDefaultChangeNotify", "spk default dev change, port[%#x]", port);
            speaker.OnAudioEvent(kKindDefault, data);
        }
    });
}

void AudioDeviceListChangeNotify(uint32_t, void *data)
{
    if (data == nullptr) {
        AS_LOG(ERROR, "AudioDeviceListChangeNotify", "eventData is nullptr");
        return;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    AS_LOG(INFO, "AudioDeviceListChangeNotify", "recv VYRA_AUD_EVENT_DEV_LISTS_CHANGE, portId[%#x], bIn[%u] bAdd[%u]",
           U32(data, 4), static_cast<unsigned>(bytes[0]), static_cast<unsigned>(bytes[1]));
    if (bytes[0] != 0) {
        ToMic("AudioDeviceListChangeNotify", "micInterface is nullptr!",
              [&](MicManagerInterface &mic) { mic.NotifyEvent(kKindList, data); });
    } else {
        ToSpeaker("AudioDeviceListChangeNotify", "speakerInterface is nullptr!",
                  [&](SpeakerManagerInterface &speaker) { speaker.OnAudioEvent(kKindList, data); });
    }
}

void AudioOutputModeChangeNotify(uint32_t, void *data)
{
    if (SpeakerManagerInterface *speaker = Speaker()) {
        speaker->OnAudioEvent(kKindOutputMode, data);
    }
}

void AudioProjectionFind(uint32_t eventId, void *data)
{
    ToMic("AudioProjectionFind", "MicManagerInterface is null!", [&](MicManagerInterface &mic) {
        mic.AudioProjectionFindNotify(eventId, static_cast<const char *>(data));
    });
}

void AudioCompoundPlayEnd(uint32_t, void *data)
{
    AS_LOG(INFO, "AudioCompoundPlayEnd", "Compound play end");
    if (SpeakerManagerInterface *speaker = Speaker()) {
        speaker->OnAudioEvent(kKindCompoundEnd, data);
    }
}

void AudioWakeUpEventNotify(uint32_t eventId, void *data)
{
    AS_LOG(INFO, "AudioWakeUpEventNotify", "wake up event notify");
    ToMic("AudioWakeUpEventNotify", "MicManagerInterface is null!",
          [&](MicManagerInterface &mic) { mic.WakeUpEventNotify(eventId, data); });
}

using Handler = void (*)(uint32_t eventId, void *data);
struct Row {
    uint32_t id;
    Handler handler;
};
const Row kHandlers[] = {
    {0, AudioDeviceEventNotify},
    {1, AudPortInStateNotify},
    {2, AudPortOutStateNotify},
    {3, AudioBandwidthNotify},
    {5, AudioServerStart},
    {9, AudioTtsEndNotify},
    {10, AudLinkStream},
    {11, AudioMuteDetectionNotify},
    {12, AudioAcousticBaffleNotify},
    {13, AudioBusinessNotify},
    {14, AudioHowlingNotify},
    {15, AudioInGainChangeNotify},
    {16, AudioOutGainChangeNotify},
    {17, AudioInDeviceDefaultChangeNotify},
    {18, AudioOutDeviceDefaultChangeNotify},
    {19, AudioDeviceListChangeNotify},
    {20, AudioOutputModeChangeNotify},
    {21, AudioProjectionFind},
    {22, AudioCompoundPlayEnd},
    {23, AudioWakeUpEventNotify},
};

// Set by tests only, before the binding runs.
MediaAudioSubscribeFn g_subscribe = nullptr;
} // namespace

const std::vector<uint32_t> &MediaAudioEventIds()
{
    static const std::vector<uint32_t> ids = {0, 1, 2, 10, 11, 12, 13, 3, 5, 15, 16, 17, 18, 19, 14, 20, 21, 22, 23, 9};
    return ids;
}

void SubscribeAudioEvent()
{
    for (uint32_t id : MediaAudioEventIds()) {
        uint32_t ret = g_subscribe != nullptr ? g_subscribe(id, 1, AudioCallBack, 0)
                                              : VyraAudioSubscribeEvent(id, 1, AudioCallBack, 0);
        if (ret != 0) {
            AS_LOG(ERROR, "SubscribeAudioEvent", "Subscribe audio event index:%d failed:%d!", static_cast<int>(id),
                   static_cast<int>(ret));
        }
    }
}

void MediaAudioSetSubscribeForTest(MediaAudioSubscribeFn subscribe)
{
    g_subscribe = subscribe;
}

void InitAudioServer()
{
    AS_LOG(INFO, "InitAudioServer", "Init audio client begin");
    const std::string &name = QueueServerName();
    if (name.empty()) {
        AS_LOG(ERROR, "InitAudioServer", "Audio init, shmServer is null!");
        return;
    }
    (void)VyraAudioClientUninit();
    uint32_t ret = VyraAudioClientInit();
    if (ret != 0) {
        AS_LOG(ERROR, "InitAudioServer", "Audio client init failed:%#x.", ret);
    }
    (void)VyraAudioSetServerName(name.c_str());
    if (MediaPlatformHasDevm()) {
        AS_LOG(INFO, "InitAudioServer", "Subscribe audio event later");
        AS_LOG(INFO, "InitAudioServer", "Init audio client end");
        return;
    }
    SubscribeAudioEvent();
    AS_LOG(INFO, "InitAudioServer", "Init audio client end");
}

void AudioCallBack(uint32_t eventId, uint32_t userData, void *data)
{
    // The event data is the client's and lives only until this function returns.
    SyncCallback callback;
    callback.SetCallback(OnAudioCallBack, eventId, userData, data);
    callback.Run();
}

void OnAudioCallBack(uint32_t eventId, uint32_t, void *data)
{
    for (const Row &row : kHandlers) {
        if (row.id == eventId) {
            row.handler(eventId, data);
            return;
        }
    }
    AS_LOG(ERROR, "OnAudioCallBack", "eventId = %d not found ", static_cast<int>(eventId));
}
