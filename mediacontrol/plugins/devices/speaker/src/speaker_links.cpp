// Which sources the engine routes to which output: the sources the engine reports for an
// output, linked to the port of the first output of that type and remembered under its
// speaker, and the submix, fed with the registered sources while the submix speaker is
// connected (line inputs only when "AUDIO.LINEIN_LOCALOUT" says so).
#include <vector>

#include "audio_codec_interface.h"
#include "media_json.h"
#include "media_stream.h"
#include "mic_manager_interface.h"
#include "speaker_manager.h"

namespace {
constexpr uint32_t kNoPort = 0xFFFFFFFFu;
constexpr uint32_t kStreamAudRaw = 0x4090000;
constexpr uint32_t kInputHdmi = 1, kInputTypeC = 3, kInputOps = 6, kInputProjection = 12, kUnlinkAll = 18;
constexpr uint32_t kInputTrs = 0, kInputRca = 7, kInputCast = 10;
} // namespace

uint32_t SpeakerManager::GetAudiopOutputId(uint32_t outputType)
{
    std::vector<VyraAudioOutDevCaps> records;
    if (!FetchOutputRecords("GetAudiopOutputId", records)) {
        return kNoPort;
    }
    for (const VyraAudioOutDevCaps &record : records) {
        if (record.devType == outputType) {
            return record.portId;
        }
    }
    return kNoPort;
}

uint32_t SpeakerManager::GetAudiopInputId(uint32_t inputType)
{
    uint32_t count = 0;
    if (VyraAudioGetInputDevNums(&count) != 0) {
        SPK_LOG(ERROR, "GetAudiopInputId", "VyraAudioGetInputDevNums error");
        return kNoPort;
    }
    std::vector<VyraAudioInDevCap> records(count);
    if (VyraAudioGetInputDevCaps(count, count == 0 ? nullptr : reinterpret_cast<uint8_t *>(records.data())) != 0) {
        SPK_LOG(ERROR, "GetAudiopInputId", "VyraAudioGetInputDevCaps error");
        return kNoPort;
    }
    for (const VyraAudioInDevCap &record : records) {
        if (record.devType == inputType) {
            return record.portId;
        }
    }
    return kNoPort;
}

void SpeakerManager::AddSourceLink(uint32_t source, uint32_t port)
{
    for (const auto &entry : speakers) {
        if (entry.second.audioPortId != port) {
            continue;
        }
        std::list<uint32_t> &links = sourceLinks[entry.first];
        if (std::find(links.begin(), links.end(), source) == links.end()) {
            links.push_back(source);
        }
        return;
    }
}

void SpeakerManager::DisconnectFromDst(uint32_t port)
{
    for (const auto &entry : speakers) {
        if (entry.second.audioPortId != port) {
            continue;
        }
        std::list<uint32_t> &links = sourceLinks[entry.first];
        for (uint32_t source : links) {
            const uint32_t ret = VyraAudioStreamDisconnect(source, port);
            SPK_LOG(INFO, "DisconnectFromDst", "VyraAudioStreamDisconnect src[%#x] dst[%#x] ret[%d].", source, port,
                    static_cast<int>(ret));
        }
        links.clear();
        return;
    }
}

int32_t SpeakerManager::LinkWirelessProjectionChannel(uint32_t port)
{
    std::vector<uint32_t> channels;
    for (MediaStream *stream : IMediaStream::GetStream(static_cast<int>(kStreamAudRaw))) {
        if (stream == nullptr) {
            SPK_LOG(ERROR, "LinkWirelessProjectionChannel", "audioSourceStream is nullptr");
            continue;
        }
        MediaControl *decoder = stream->GetControl(static_cast<int>(kMediaAudioDec));
        if (decoder == nullptr) {
            SPK_LOG(ERROR, "LinkWirelessProjectionChannel", "decCodec is nullptr");
            continue;
        }
        auto *codec = static_cast<AudioCodecInterface *>(decoder->Interfaces());
        if (codec == nullptr) {
            SPK_LOG(ERROR, "LinkWirelessProjectionChannel", "get AudioCodecInterface failed!");
            continue;
        }
        channels.push_back(codec->GetChannelId());
    }
    if (channels.empty()) {
        SPK_LOG(ERROR, "LinkWirelessProjectionChannel", "channelIds is empty");
        return -1;
    }
    for (uint32_t channel : channels) {
        AddSourceLink(channel, port);
        const uint32_t ret = VyraAudioStreamConnect(channel, port);
        SPK_LOG(INFO, "LinkWirelessProjectionChannel", "VyraAudioStreamConnect src[%#x] dst[%#x] ret[%d].", channel,
                port, static_cast<int>(ret));
    }
    return 0;
}

int32_t SpeakerManager::OnAudioEngineConnect(const AudLinkInfo &link)
{
    SPK_LOG(INFO, "OnAudioEngineConnect", "LinkAudioChannel from src[%#x] to dst[%#x].", link.inputType,
            link.outputType);
    const uint32_t dst = GetAudiopOutputId(link.outputType);
    switch (link.inputType) {
    case kInputHdmi:
    case kInputTypeC:
    case kInputOps: {
        const uint32_t src = GetAudiopInputId(link.inputType);
        const uint32_t ret = VyraAudioStreamConnect(link.newSourceId, dst);
        SPK_LOG(INFO, "OnAudioEngineConnect", "VyraAudioStreamConnect newSrcId[%#x] src[%#x] dst[%#x] ret[%d].",
                link.newSourceId, src, dst, static_cast<int>(ret));
        AddSourceLink(link.newSourceId, dst);
        return static_cast<int32_t>(ret);
    }
    case kInputProjection:
        return LinkWirelessProjectionChannel(dst);
    case kUnlinkAll:
        DisconnectFromDst(dst);
        return -1;
    default:
        SPK_LOG(ERROR, "OnAudioEngineConnect", "unsupported inputType %#x.", link.inputType);
        return -1;
    }
}

std::set<uint32_t> SpeakerManager::MicPortsOfTypes(std::initializer_list<uint32_t> types, bool &found)
{
    std::set<uint32_t> ports;
    Media *media = IMedia::GetMedia(static_cast<int>(kDeviceMic));
    auto *mic = media != nullptr ? static_cast<MicManagerInterface *>(media->Interfaces()) : nullptr;
    found = mic != nullptr;
    if (mic == nullptr) {
        SPK_LOG(ERROR, "GetSubmixLineInPort", "mic interface is null!");
        return ports;
    }
    for (uint32_t type : types) {
        for (const MicInfo &info : mic->GetMicInfoByType(type)) {
            ports.insert(info.portId);
        }
    }
    return ports;
}

std::set<uint32_t> SpeakerManager::GetSubmixLineInPort()
{
    bool found = false;
    return MicPortsOfTypes({kInputTrs, kInputRca}, found);
}

void SpeakerManager::RefreshSubmixLinks()
{
    const std::set<uint32_t> lineIn = GetSubmixLineInPort();
    lineInLocalOut = MediaConfigGetIntValue("AUDIO.LINEIN_LOCALOUT");
    // The submix port is looked up again for every request.
    auto submixPort = [this]() { return GetAudiopOutputId(kSubmixType); };
    for (auto &entry : submixSources) {
        const uint32_t source = entry.first;
        const bool isLineIn = lineIn.count(source) != 0;
        if (submixLinked && entry.second == 0) {
            if (lineInLocalOut != 0 || !isLineIn) {
                entry.second = 1;
                (void)VyraAudioStreamConnect(source, submixPort());
            }
        } else if (submixLinked && entry.second == 1) {
            if (lineInLocalOut == 0 && isLineIn) {
                entry.second = 0;
                (void)VyraAudioStreamDisconnect(source, submixPort());
            }
        } else if (!submixLinked && entry.second == 1) {
            entry.second = 0;
            (void)VyraAudioStreamDisconnect(source, submixPort());
        }
    }
}

void SpeakerManager::SwitchSubmixSources(const std::set<uint32_t> &ids, bool on)
{
    for (uint32_t id : ids) {
        if (on) {
            submixSources.emplace(id, 0u);
            continue;
        }
        auto it = submixSources.find(id);
        if (it == submixSources.end()) {
            continue;
        }
        if (it->second == 1) {
            (void)VyraAudioStreamDisconnect(id, GetAudiopOutputId(kSubmixType));
        }
        submixSources.erase(it);
    }
    RefreshSubmixLinks();
}

void SpeakerManager::SwitchSubmixSource(uint32_t id, bool on)
{
    SwitchSubmixSources(std::set<uint32_t>{id}, on);
}

void SpeakerManager::UpdateSubmixLinkState(uint32_t state)
{
    MediaJson json;
    json["event"] = MediaJson(3);
    json["data"] = MediaJson(static_cast<unsigned int>(state));
    const std::string text = json.ToStyledString();
    ForEachSpeakerObserver([&](SpeakerNotify &n) { n.OnSpeakerEvent(text); });
    submixLinked = state != 0;
    if (state != 0) {
        SwitchSubmixSources(GetSubmixLineInPort(), true);
        bool found = false;
        const std::set<uint32_t> cast = MicPortsOfTypes({kInputCast}, found);
        if (found) {
            SwitchSubmixSources(cast, true);
        }
    }
    RefreshSubmixLinks();
}
