// The microphone, speaker, UVC, RTP-channel and video-codec observers: each operation becomes
// one media event. They keep no state, so the plug-in threads that raise them may overlap.
#include <cstring>
#include <map>

#include "media_json.h"
#include "media_server_codec.h"
#include "media_server_internal.h"
#include "media_server_observers.h"

namespace {

// The device ids the audio observers report mute changes under.
constexpr int kMicMuteDeviceId = 4;
constexpr int kSpeakerMuteDeviceId = 5;

void SendVolumes(VyraMediaEvent event, const char *member, const std::vector<uint32_t> &levels)
{
    if (levels.empty()) {
        return;
    }
    MediaJson list;
    for (uint32_t level : levels) {
        MediaJson item;
        item["volume"] = static_cast<int>(level);
        list.Append(item);
    }
    MediaJson json;
    json[member] = list;
    MediaNotifyJson(event, json);
}

void SendPlugStatus(uint32_t deviceId, uint32_t plugStatus, uint32_t inUse, const std::string &name)
{
    MediaJson json;
    json["deviceId"] = deviceId;
    json["plugStatus"] = static_cast<int>(plugStatus);
    json["isUsed"] = inUse;
    json["deviceName"] = name;
    MediaNotifyJson(VYRA_MEDIA_EVT_PORT_PLUG_STATE, json);
}

void SendDefaultDevice(uint32_t type, uint32_t deviceId)
{
    MediaJson json;
    json["type"] = type;
    json["deviceId"] = deviceId;
    MediaNotifyJson(VYRA_MEDIA_EVT_DEVICE_DEFAULT_CHANGE, json);
}

// Diagnose types of the speaker to the kinds the subscribers know.
const std::map<int32_t, int32_t> &DiagnoseKinds()
{
    static const std::map<int32_t, int32_t> kinds = {{0, 4}, {1, 1}};
    return kinds;
}
[[maybe_unused]] const bool g_diagnoseMade = (DiagnoseKinds(), true);

void PutU32(uint8_t *out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

[[maybe_unused]] MicNotifyImpl &g_micObserver = MediaMicObserver();
[[maybe_unused]] SpeakerNotifyImpl &g_speakerObserver = MediaSpeakerObserver();
[[maybe_unused]] UvacManagerNotifyImpl &g_uvacObserver = MediaUvacObserver();
} // namespace

void MediaNotifyJson(VyraMediaEvent event, const MediaJson &json, const char *source, const char *function,
                     const char *format)
{
    std::string text = json.ToStyledString();
    if (format != nullptr) {
        MediaLogger::LogPrint(MediaLogger::INFO, function, source, __LINE__, format, text.c_str());
    }
    MediaNotifyText(event, text);
}

void MediaNotifyText(VyraMediaEvent event, const std::string &text, const char *source, const char *function,
                     const char *format)
{
    MediaSrvNotifySubscriber(event, text.c_str(), static_cast<unsigned>(text.size() + 1));
    if (format != nullptr) {
        MediaLogger::LogPrint(MediaLogger::INFO, function, source, __LINE__, format, text.c_str());
    }
}

MicNotifyImpl &MediaMicObserver()
{
    static MicNotifyImpl observer;
    return observer;
}

SpeakerNotifyImpl &MediaSpeakerObserver()
{
    static SpeakerNotifyImpl observer;
    return observer;
}

UvacManagerNotifyImpl &MediaUvacObserver()
{
    static UvacManagerNotifyImpl observer;
    return observer;
}

void MicNotifyImpl::OnInputVolume(const std::vector<uint32_t> &levels)
{
    SendVolumes(VYRA_MEDIA_EVT_MIC_VOLUME, "inputVol", levels);
}

void MicNotifyImpl::OnAudioAbnormal(uint32_t, const std::string &text)
{
    MediaNotifyText(VYRA_MEDIA_EVT_PORT_PLUG_STATE, text);
}

void MicNotifyImpl::OnControlStatus(uint32_t deviceId, uint32_t state)
{
    MediaJson json;
    json["deviceId"] = deviceId;
    json["state"] = static_cast<int>(state);
    MediaNotifyJson(VYRA_MEDIA_EVT_DEVICE_AVAILABILITY, json);
}

void MicNotifyImpl::OnMuteStateChange(uint32_t, uint32_t muted)
{
    MediaJson json;
    json["deviceId"] = kMicMuteDeviceId;
    json["state"] = muted != 0 ? 1 : 0;
    MediaNotifyJson(VYRA_MEDIA_EVT_DEVICE_MUTED, json);
}

void MicNotifyImpl::OnMicEvent(const std::string &text)
{
    MediaNotifyText(VYRA_MEDIA_EVT_AUDIO_BUSINESS, text);
}

void MicNotifyImpl::OnPortStateChange(uint32_t deviceId, uint32_t plugStatus, uint32_t inUse, const std::string &name)
{
    SendPlugStatus(deviceId, plugStatus, inUse, name);
}

void MicNotifyImpl::OnDefaultDeviceChange(uint32_t type, uint32_t deviceId)
{
    SendDefaultDevice(type, deviceId);
}

void SpeakerNotifyImpl::OnOutputVolume(const std::vector<uint32_t> &values)
{
    SendVolumes(VYRA_MEDIA_EVT_SPEAKER_VOLUME, "outputVol", values);
}

void SpeakerNotifyImpl::OnDiagnoseStatusChange(int32_t type, uint8_t status)
{
    auto found = DiagnoseKinds().find(type);
    if (found == DiagnoseKinds().end()) {
        MEDIA_SRV_LOG(ERROR, "OnDiagnoseStatusChange", "SpeakerNotifyImpl", "diagnose type [%d] is invalid", type);
        return;
    }
    MEDIA_SRV_LOG(INFO, "OnDiagnoseStatusChange", "SpeakerNotifyImpl", "notify type [%d] diagnose status [%d]",
                  found->second, static_cast<int>(status));
    uint8_t record[kDiagnoseRecordLen] = {};
    PutU32(record, static_cast<uint32_t>(found->second));
    record[4] = status;
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_DIAGNOSE_STATUS, record, sizeof(record));
}

void SpeakerNotifyImpl::OnSpeakerEvent(const std::string &text)
{
    MediaNotifyText(VYRA_MEDIA_EVT_AUDIO_BUSINESS, text);
}

void SpeakerNotifyImpl::OnMuteStateChange(uint32_t, int32_t state)
{
    MediaJson json;
    json["deviceId"] = kSpeakerMuteDeviceId;
    json["state"] = static_cast<unsigned>(state);
    MediaNotifyJson(VYRA_MEDIA_EVT_DEVICE_MUTED, json);
}

void SpeakerNotifyImpl::OnPortStateChange(uint32_t deviceId, uint32_t plugStatus, uint32_t inUse,
                                          const std::string &name)
{
    SendPlugStatus(deviceId, plugStatus, inUse, name);
}

void SpeakerNotifyImpl::OnDefaultDeviceChange(int32_t type, uint32_t deviceId)
{
    SendDefaultDevice(static_cast<uint32_t>(type), deviceId);
}

bool MediaSpeakerModeRecord(const SpeakerModeInfo &mode, uint8_t *out)
{
    std::memset(out, 0, kSpeakerModeEntryLen);
    if (mode.name.size() >= kSpeakerModeNameLen) {
        return false;
    }
    PutU32(out, mode.type);
    PutU32(out + 4, mode.portId);
    // The third word holds the active flag and the three mode flags, in that byte order.
    out[8] = mode.active ? 1u : 0u;
    out[9] = mode.modeFlag1;
    out[10] = mode.modeFlag2;
    out[11] = mode.modeFlag3;
    std::memcpy(out + 12, mode.name.data(), mode.name.size());
    PutU32(out + 524, mode.volume);
    PutU32(out + 528, mode.minGain);
    PutU32(out + 532, mode.maxGain);
    return true;
}

void SpeakerNotifyImpl::OnSpeakerModeChange(const SpeakerModeInfo &mode)
{
    uint8_t record[kSpeakerModeEntryLen];
    if (!MediaSpeakerModeRecord(mode, record)) {
        // The bounded copy's failure code: the name does not fit.
        MEDIA_SRV_LOG(ERROR, "OnSpeakerModeChange", "SpeakerNotifyImpl", "strcpy out put name failed[%d]", -1);
        return;
    }
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_SPEAKER_MODE_CHANGE, record, sizeof(record));
}

void SpeakerNotifyImpl::OnOutGainChange(const std::string &text)
{
    MediaNotifyText(VYRA_MEDIA_EVT_SPEAKER_DATA, text);
}

void SpeakerNotifyImpl::OnAudioServerReady()
{
    MediaJson json;
    json["southernStart"] = 1;
    json["module"] = 1;
    MediaNotifyJson(VYRA_MEDIA_EVT_SERVICE_STATUS, json);
}

void UvacManagerNotifyImpl::UvacByomEventNotify(uint32_t deviceId, uint32_t type, uint8_t data)
{
    MediaJson json;
    json["deviceId"] = deviceId;
    json["type"] = type;
    json["data"] = static_cast<int>(data);
    MediaNotifyJson(VYRA_MEDIA_EVT_BYOM_REQUEST, json, "UvacManagerNotifyImpl", "UvacByomEventNotify", "Notify REQUEST BYOM :%s.");
}

void RtpNotifyImpl::OnChannelData(const void *data, uint32_t length)
{
    MediaSrvNotifySubscriber(VYRA_MEDIA_EVT_RTP_CHANNEL_DATA, data, length);
}

void VideoCodecNotifyImpl::OnCodecResrcInsufficientNotify(const std::string &text)
{
    MediaNotifyText(VYRA_MEDIA_EVT_VIDEO_NOTIFY, text, "VideoCodecNotifyImpl", "OnCodecResrcInsufficientNotify",
                    "Notify video capbility:%s.");
}

void VideoCodecNotifyImpl::OnEncoderStatusNotify(const std::string &text)
{
    MediaNotifyText(VYRA_MEDIA_EVT_ENCODER_STATUS, text, "VideoCodecNotifyImpl", "OnEncoderStatusNotify", "Notify encoder status:%s.");
}
