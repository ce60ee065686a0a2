// Codec parameters of a stream's codec controls and the codec capabilities.
#include <cstring>
#include <memory>

#include "audio_codec_interface.h"
#include "media_control.h"
#include "media_platform.h"
#include "media_server_codec.h"
#include "media_server_internal.h"
#include "media_server_stream.h"
#include "mouse_codec_interface.h"
#include "rtp_channel_interface.h"
#include "video_codec_interface.h"

namespace {
const char *const kFile = "media_server_impl_codec";

// A non-zero bit rate is also the rate the encoder returns to after flow control.
void ApplyBitRateRule(Parameters &params)
{
    auto &video = static_cast<VideoCodecCapability &>(params);
    if (video.bitRate != 0) {
        video.originBitRate = video.bitRate;
    }
}

// Copies a parameter text with its NUL into out; a text that does not fit is refused.
int CopyText(const char *function, const std::string &text, char *out, uint32_t outSize)
{
    if (out == nullptr || text.size() + 1 > outSize) {
        MEDIA_SRV_LOG(ERROR, function, kFile, "param text length:%u exceeds buffer size:%u",
                      static_cast<unsigned>(text.size() + 1), outSize);
        return -1;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

// The decoder of a decoding stream follows the payload type its RTP channel receives.
void UpdateDecoderParam(IMediaStream &stream)
{
    MediaControl *rtpControl = stream.GetController(static_cast<int>(kMediaChannelRtp));
    auto *rtp = rtpControl != nullptr ? static_cast<RtpInterface *>(rtpControl->Interfaces()) : nullptr;
    if (rtp == nullptr) {
        MEDIA_SRV_LOG(ERROR, "UpdateDecoderParam", kFile, "get rtpInterface failed!");
        return;
    }
    MediaControl *decoderControl = stream.GetController(static_cast<int>(kMediaVideoDec));
    if (decoderControl == nullptr) {
        MEDIA_SRV_LOG(ERROR, "UpdateDecoderParam", kFile, "Get decoder from stream failed, streamId %#x.",
                      stream.StreamId());
        return;
    }
    auto *decoder = static_cast<VideoCodecInterface *>(decoderControl->Interfaces());
    if (decoder == nullptr) {
        MEDIA_SRV_LOG(ERROR, "UpdateDecoderParam", kFile, "get videoInterface failed!");
        return;
    }
    decoder->SwitchPayload(static_cast<int32_t>(rtp->GetPayloadType()));
}

// Applies one text to a codec through its interface: a fresh set read from the text, then
// the codec's setter. Its result, -1 when the codec gives no set.
template <typename Codec>
int ApplyText(Codec &codec, const std::string &text, bool bitRateRule)
{
    std::unique_ptr<Parameters> params = codec.CreateParam();
    if (params == nullptr) {
        return -1;
    }
    (void)params->InitMembers(text);
    if (bitRateRule) {
        ApplyBitRateRule(*params);
    }
    return codec.SetCodecParam(*params);
}

} // namespace

VideoCodecNotifyImpl &MediaVideoCodecObserver()
{
    static VideoCodecNotifyImpl observer;
    return observer;
}

namespace {
// Made when the library is loaded.
[[maybe_unused]] VideoCodecNotifyImpl &g_videoCodecObserver = MediaVideoCodecObserver();
} // namespace

uint32_t MediaGetCodecType(uint32_t mediaType)
{
    switch (mediaType) {
    case kMediaAudioEnc:
    case kMediaAudioDec:
    case kMediaVideoEnc:
    case kMediaVideoDec:
    case kMediaMouseDec:
    case kMediaMouseEnc:
        return mediaType;
    default:
        MEDIA_SRV_LOG(ERROR, "MediaGetCodecType", kFile, "get codec type failed, dev:%#x!", mediaType);
        return kCodecTypeNone;
    }
}

int MediaCodecSetVideoParam(IMediaStream &stream, uint32_t codecType, const char *json)
{
    MediaControl *control = stream.GetController(static_cast<int>(codecType));
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecSetVideoParam", kFile,
                      "Get controller from stream failed, codecType %#x, streamId %#x.", codecType, stream.StreamId());
        return -1;
    }
    auto *video = static_cast<VideoCodecInterface *>(control->Interfaces());
    if (video == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecSetVideoParam", kFile, "get videoInterface failed!");
        return -1;
    }
    MediaJson value;
    if (json == nullptr || GetJsonValue(json, value) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecSetVideoParam", kFile, "GetJsonValue failed!");
        return -1;
    }
    if (value.IsMember("capArray")) {
        if (MediaPlatformIsMultiProcess()) {
            video->ClearParams();
        }
        const MediaJson &array = value["capArray"];
        for (int i = 0; i < array.Size(); ++i) {
            if (ApplyText(*video, array[i].ToStyledString(), true) != 0) {
                MEDIA_SRV_LOG(ERROR, "MediaCodecSetVideoParam", kFile, "upd video codec:%d failed!",
                              static_cast<int>(codecType));
                return -1;
            }
        }
    } else if (ApplyText(*video, json, true) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecSetVideoParam", kFile, "Set video param failed, codecType %#x, streamId %#x.",
                      codecType, stream.StreamId());
        return -1;
    }
    if (static_cast<uint32_t>(stream.StreamType()) == kStreamVideoDec) {
        UpdateDecoderParam(stream);
    }
    return 0;
}

int MediaCodecGetVideoParam(IMediaStream &stream, uint32_t codecType, char *out, uint32_t outSize)
{
    MediaControl *control = stream.GetController(static_cast<int>(codecType));
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecGetVideoParam", kFile,
                      "Get controller from stream failed, codecType %#x, streamId %#x.", codecType, stream.StreamId());
        return -1;
    }
    auto *video = static_cast<VideoCodecInterface *>(control->Interfaces());
    if (video == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecGetVideoParam", kFile, "get videoInterface failed!");
        return -1;
    }
    std::unique_ptr<Parameters> params = video->CreateParam();
    if (params == nullptr || video->UpdateRealFromVideoCodec(*params) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecGetVideoParam", kFile, "Get video param failed, codecType %#x, streamId %#x.",
                      codecType, stream.StreamId());
        return -1;
    }
    return CopyText("MediaCodecGetVideoParam", params->ToJsonString(), out, outSize);
}

int MediaCodecSetAudioParam(IMediaStream &stream, uint32_t codecType, const char *json)
{
    MediaControl *control = stream.GetController(static_cast<int>(codecType));
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecSetAudioParam", kFile, "get controller failed, codecType:%#x", codecType);
        return -1;
    }
    auto *audio = static_cast<AudioCodecInterface *>(control->Interfaces());
    if (audio == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecSetAudioParam", kFile, "get audio codec interface failed!");
        return -1;
    }
    MediaJson value;
    if (json == nullptr || GetJsonValue(json, value) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecSetAudioParam", kFile, "GetJsonValue failed!");
        return -1;
    }
    if (value.IsMember("capArray")) {
        const MediaJson &array = value["capArray"];
        for (int i = 0; i < array.Size(); ++i) {
            if (ApplyText(*audio, array[i].ToStyledString(), false) != 0) {
                MEDIA_SRV_LOG(ERROR, "MediaCodecSetAudioParam", kFile, "upd audio codec:%#x failed!", codecType);
                return -1;
            }
        }
    } else if (ApplyText(*audio, json, false) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecSetAudioParam", kFile, "upd audio codec:%#x failed!", codecType);
        return -1;
    }
    return 0;
}

int MediaCodecGetAudioParam(IMediaStream &stream, uint32_t codecType, char *out, uint32_t outSize)
{
    MediaControl *control = stream.GetController(static_cast<int>(codecType));
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecGetAudioParam", kFile, "get controller failed, codecType:%#x", codecType);
        return -1;
    }
    auto *audio = static_cast<AudioCodecInterface *>(control->Interfaces());
    if (audio == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecGetAudioParam", kFile, "get audio codec interface failed!");
        return -1;
    }
    std::unique_ptr<Parameters> params = audio->CreateParam();
    if (params == nullptr || audio->UpdateRealFromAudioCodec(*params) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecGetAudioParam", kFile, "Get audio param failed, codecType %#x, streamId %#x.",
                      codecType, stream.StreamId());
        return -1;
    }
    return CopyText("MediaCodecGetAudioParam", params->ToJsonString(), out, outSize);
}

int MediaCodecSetMouseParam(IMediaStream &stream, uint32_t codecType, const char *json)
{
    MediaControl *control = stream.GetController(static_cast<int>(codecType));
    if (control == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecSetMouseParam", kFile, "get controller failed, codecType:%#x", codecType);
        return -1;
    }
    auto *mouse = static_cast<MouseCodecInterface *>(control->Interfaces());
    if (mouse == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecSetMouseParam", kFile, "get mouse codec interface failed!");
        return -1;
    }
    MediaJson value;
    if (json == nullptr || GetJsonValue(json, value) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecSetMouseParam", kFile, "GetJsonValue failed!");
        return -1;
    }
    if (ApplyText(*mouse, json, false) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaCodecSetMouseParam", kFile, "Set mouse param failed, codecType %#x, streamId %#x.",
                      codecType, stream.StreamId());
        return -1;
    }
    return 0;
}

int MediaVideoCodecInfo(uint32_t codecMediaType, MediaJson &out)
{
    Media *media = IMedia::GetMedia(static_cast<int>(MediaGetCodecType(codecMediaType)));
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaVideoCodecInfo", kFile, "get codec failed!");
        return -1;
    }
    auto *manager = static_cast<VideoCodecManagerInterface *>(media->Interfaces());
    if (manager == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaVideoCodecInfo", kFile, "get codec interface failed");
        return -1;
    }
    std::vector<VideoCodecCapability> capabilities;
    uint32_t maxChannel = 0;
    if (manager->GetCapabilty(capabilities, maxChannel) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaVideoCodecInfo", kFile, "Get capability failed.");
        return -1;
    }
    for (VideoCodecCapability &capability : capabilities) {
        MediaJson entry;
        if (GetJsonValue(capability.ToJsonString(), entry) != 0) {
            MEDIA_SRV_LOG(ERROR, "MediaVideoCodecInfo", kFile, "GetJsonValue err.");
            return -1;
        }
        out["capabilityInfo"].Append(entry);
    }
    out["codecType"] = MediaJson(static_cast<int>(codecMediaType));
    out["maxChannel"] = MediaJson(maxChannel);
    return 0;
}

int MediaAudioCodecInfo(uint32_t codecMediaType, MediaJson &out)
{
    Media *media = IMedia::GetMedia(static_cast<int>(MediaGetCodecType(codecMediaType)));
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaAudioCodecInfo", kFile, "get codec failed!");
        return -1;
    }
    auto *manager = static_cast<AudioCodecManagerInterface *>(media->Interfaces());
    if (manager == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaAudioCodecInfo", kFile, "get codec interface failed");
        return -1;
    }
    std::vector<std::unique_ptr<Parameters>> capabilities;
    uint32_t maxChannel = 0;
    if (manager->GetCapabilty(capabilities, maxChannel) != 0) {
        MEDIA_SRV_LOG(ERROR, "MediaAudioCodecInfo", kFile, "Get capability failed.");
        return -1;
    }
    MediaJson entries;
    for (std::unique_ptr<Parameters> &capability : capabilities) {
        MediaJson entry;
        if (capability == nullptr || GetJsonValue(capability->ToJsonString(), entry) != 0) {
            MEDIA_SRV_LOG(ERROR, "MediaAudioCodecInfo", kFile, "GetJsonValue err.");
            return -1;
        }
        entries.Append(entry);
    }
    out["codecType"] = MediaJson(static_cast<int>(codecMediaType));
    out["maxChannel"] = MediaJson(maxChannel);
    out["capabilityInfo"] = MediaJson("");
    if (entries.Size() >= 1) {
        out["capabilityInfo"] = entries;
    }
    return 0;
}

void MediaListenVideoCodec()
{
    Media *media = IMedia::GetMedia(static_cast<int>(kMediaVideoEnc));
    if (media == nullptr) {
        MEDIA_SRV_LOG(ERROR, "MediaListenVideoCodec", kFile, "media is null, mediaType:%#x", kMediaVideoEnc);
        return;
    }
    MediaVideoCodecObserver().Listen(*media, MediaObserverInfo::ObserverInfo{false, 1, 0xFFFFFFFFu});
}
