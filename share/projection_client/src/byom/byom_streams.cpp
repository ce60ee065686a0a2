/*
 * The BYOM receive streams: the capabilities the device announced for its camera and
 * microphone, the camera's video decode stream and the microphone's audio decode stream, the
 * virtual camera stream fed from the camera stream (or showing the placeholder picture while no
 * video comes), and the camera stream's statistics and bandwidth request. The video decoder
 * parameters built here serve the mirror's decoder stream as well.
 */
#include "byom_streams.h"

#include <json/json.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "conference_family.h"
#include "mirror_cast.h"
#include "projection_client_capture.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "session_values.h"
#include "vyra_mediacontrol_client.h"
#include "vyra_mediacontrol_codec_types.h"

namespace {

// The two formats ProjectionClientVideoCodecPayload accepts. Any other value fails there, before
// the decoder is touched.
constexpr uint32_t kFormatH264 = 1u;
constexpr uint32_t kFormatH265 = 2u;
constexpr uint32_t kAntiLossFeature = 1u;
// Size of the whole buffer, terminator included, so at most 1023 characters of statistics are
// parsed.
constexpr uint32_t kStatisticsLen = 1024u;

bool IsByomKind(uint32_t kind)
{
    return kind == BYOM_VIDEO || kind == BYOM_AUDIO;
}

// Every kind other than BYOM_VIDEO yields the audio channel, so callers test IsByomKind first. The
// reference points into the block and is for use only inside the ProjectionClientWithByomBlock
// call that supplied it.
ChannelParams &ByomChannel(ByomBasic &b, uint32_t kind)
{
    return kind == BYOM_VIDEO ? b.video : b.audio;
}

/* The placeholder picture's path: the installation's file under the program folder (the folder
 * of this process's executable), the relative text when that cannot be read. */
std::string PlaceholderPicturePath()
{
    char exe[PATH_MAX] = {0};
    // readlink adds no terminating null, so the returned length is used to build the string.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1u);
    std::string relative = BYOM_PLACEHOLDER_PICTURE;
    if (n <= 0) {
        return relative;
    }
    std::string folder(exe, static_cast<size_t>(n));
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) {
        return relative;
    }
    // Cutting at the slash removes it, and substr(1) drops only the dot, so exactly one slash
    // remains: for "/opt/app/client" the folder is "/opt/app" and the result starts with
    // "/opt/app/config/".
    folder.resize(slash);
    return folder + relative.substr(1); /* "./config/..." -> "<folder>/config/..." */
}

/* The video decoder inputs of a kind from its block; false without the block. */
bool DecoderInputs(uint32_t kind, VideoDecoderInputs *in)
{
    // Only BYOM_VIDEO reads the BYOM block; every other kind is answered from the mirror's decoder
    // channel. The values are listed by position, so their order must match the fields of
    // VideoDecoderInputs.
    if (kind == BYOM_VIDEO) {
        return ProjectionClientWithByomBlock([&](ByomBasic &b) {
            *in = VideoDecoderInputs{b.codec.format, b.codec.bitRate, b.codec.frameRate, b.codec.width,
                                     b.codec.height, b.codec.profile, b.codec.level, b.codec.packetMode};
        });
    }
    return ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
        /* The mirror's decoder takes H.264 (its protocol word) as the device encodes it. */
        const MirrorDecodeChannel &d = b.decoder;
        *in = VideoDecoderInputs{d.protocol, d.dataRate, d.frameRate, d.width, d.height, d.profile, d.level, 0u};
    });
}

uint32_t ByomVideoStreamId(void)
{
    // The id is copied out, so callers use it without holding the block. It stays MEDIA_ID_NONE
    // when the block is absent.
    uint32_t id = MEDIA_ID_NONE;
    (void)ProjectionClientWithByomBlock([&](ByomBasic &b) { id = b.video.streamId; });
    return id;
}

}  // namespace

/* ---- the receive kinds' ids ---- */

bool ProjectionClientReceiveStreamIds(uint32_t kind, uint32_t *streamId, uint32_t *deviceId)
{
    // The outputs are written only when the kind is known and its block is present; on false they
    // keep the caller's values.
    if (IsByomKind(kind)) {
        return ProjectionClientWithByomBlock([&](ByomBasic &b) {
            *streamId = ByomChannel(b, kind).streamId;
            *deviceId = ByomChannel(b, kind).deviceId;
        });
    }
    if (kind == MIRROR_VIDEO) {
        return ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
            *streamId = b.decoder.streamId;
            *deviceId = b.decoder.deviceId;
        });
    }
    return false;
}

bool ProjectionClientStoreReceiveStreamIds(uint32_t kind, uint32_t streamId, uint32_t deviceId)
{
    // Accepts the same kinds as ProjectionClientReceiveStreamIds, so an id stored here can be read
    // back there.
    if (IsByomKind(kind)) {
        return ProjectionClientWithByomBlock([&](ByomBasic &b) {
            ByomChannel(b, kind).streamId = streamId;
            ByomChannel(b, kind).deviceId = deviceId;
        });
    }
    if (kind == MIRROR_VIDEO) {
        return ProjectionClientWithMirrorBlock([&](MirrorBasic &b) {
            b.decoder.streamId = streamId;
            b.decoder.deviceId = deviceId;
        });
    }
    return false;
}

/* ---- video decoder parameters ---- */

bool ProjectionClientVideoCodecPayload(uint32_t format, uint32_t profile, uint32_t *payload)
{
    // For H.265, profile 2 gives payload type 124 and every other profile 123, so this format
    // never fails.
    if (format == kFormatH265) {
        *payload = profile == 2u ? 124u : 123u;
        return true;
    }
    // H.264 accepts three profiles only: 77, for example, gives 106, while 88 is refused and
    // leaves *payload unwritten.
    if (format == kFormatH264) {
        switch (profile) {
            case 66u:
                *payload = 105u;
                return true;
            case 77u:
                *payload = 106u;
                return true;
            case 100u:
                *payload = 107u;
                return true;
            default:
                PC_LOGE("<BYOM> Vode codec failed, format = %d, profile = %d", static_cast<int>(format),
                        static_cast<int>(profile));
                return false;
        }
    }
    PC_LOGE("<BYOM> Vode codec param failed, format = %d", static_cast<int>(format));
    return false;
}

// Turns the configured mode into the decoder's value: 0 becomes 1, 1 becomes 2, and 2 becomes 4.
// An unknown mode gives 0, as does any kind other than BYOM_VIDEO, so the mirror's decoder gets 0
// whatever the configuration says.
uint32_t ProjectionClientDecoderAntiLoss(uint32_t kind, int32_t fecMode)
{
    if (kind != BYOM_VIDEO) {
        return 0u;
    }
    switch (fecMode) {
        case 0:
            return 1u;
        case 1:
            return 2u;
        case 2:
            return 4u;
        default:
            return 0u;
    }
}

// The channel must already hold the id of a created stream, because both media calls address it.
// The inputs come from the block of the kind, while the payload type found here is written back
// into the channel.
uint32_t ProjectionClientSetStreamDecoderParam(uint32_t kind, ChannelParams *channel)
{
    VideoDecoderInputs in{};
    if (channel == nullptr || !DecoderInputs(kind, &in)) {
        PC_LOGE(kind == MIRROR_VIDEO ? "[MIRROR] mirrorBasic null" : "[BYOM] byomBasic null");
        return 1u;
    }
    // The parentheses zero the record, so fields not set below, such as the details of the other
    // format, go to the decoder as 0.
    std::unique_ptr<VyraMediaVideoCodecParam> record(new (std::nothrow) VyraMediaVideoCodecParam());
    if (!record) {
        PC_LOGE("<BYOM> videoCodepara is nullptr");
        return 1u;
    }
    channel->packetMode = 0u;
    uint32_t payload = 0u;
    // Checked before any media call, so an unsupported format or profile leaves the decoder's
    // settings as they were.
    if (!ProjectionClientVideoCodecPayload(in.format, in.profile, &payload)) {
        PC_LOGE("<BYOM> CastGetVIdeCodecPT failed, ret = %u", 1u);
        PC_LOGE("<BYOM> CastGetVideoCodecParam failed, ret = %u", 1u);
        return 1u;
    }
    channel->payloadType = payload;
    VyraMediaVideoCodecParam &r = *record;
    r.format = in.format;
    r.bitRate = static_cast<int32_t>(in.bitRate);
    r.frameRate = static_cast<int32_t>(in.frameRate);
    r.payload = static_cast<int32_t>(payload);
    r.width = static_cast<int32_t>(in.width);
    r.height = static_cast<int32_t>(in.height);
    // Only H.264 has a packet mode. The else branch can only be H.265, since the payload lookup
    // has refused everything else.
    if (in.format == kFormatH264) {
        r.formatInfo.h264.profile = static_cast<int32_t>(in.profile);
        r.formatInfo.h264.maxLevel = static_cast<int32_t>(in.level);
        r.formatInfo.h264.packetMode = static_cast<int32_t>(in.packetMode);
    } else {
        r.formatInfo.h265.profile = static_cast<int32_t>(in.profile);
        r.formatInfo.h265.maxLevel = static_cast<int32_t>(in.level);
    }
    PC_LOGI("[BYOM_TEST] height= %d", static_cast<int>(in.height));
    PC_LOGI("<BYOM> VyraMediaSetVideoDecoderParam format %d, bitrate %d, framerate %d, payload %d",
            static_cast<int>(in.format), r.bitRate, r.frameRate, r.payload);
    PC_LOGI("<BYOM> VyraMediaSetVideoDecoderParam maxPixel height %d, width %d", r.height, r.width);
    PC_LOGI("<BYOM> VyraMediaSetVideoDecoderParam profile %d, level %d, packetization %d",
            static_cast<int>(in.profile), static_cast<int>(in.level),
            in.format == kFormatH264 ? static_cast<int>(in.packetMode) : 0);
    const int ret = VyraMediaSetVideoDecoderParam(channel->streamId, record.get(), 1u);
    Json::Value doc(Json::objectValue);
    doc["codecType"] = in.format;
    doc["payload"] = payload;
    doc["profile"] = in.profile;
    doc["maxLevel"] = in.level;
    doc["resolution"]["width"] = in.width;
    doc["resolution"]["height"] = in.height;
    doc["bitRate"] = in.bitRate;
    doc["frameRate"] = in.frameRate;
    PC_LOGI("set dec param for %#x paramJsonStr: %s", channel->streamId, ConfCompactJson(doc).c_str());
    // Tested after the settings were logged, so the log also shows the values the decoder refused.
    if (ret != 0) {
        PC_LOGE("<BYOM> VyraMediaSetVideoDecoderParam failed, medRet = %d", ret);
        return 1u;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        PC_LOGE("airCfg null");
        return 1u;
    }
    VyraMediaVideoFeature feature;
    std::memset(&feature, 0, sizeof(feature));
    feature.featureType = kAntiLossFeature;
    feature.value[0] = ProjectionClientDecoderAntiLoss(kind, cfg->fecMode);
    // The anti-loss feature is optional: a refusal is only logged, and the decoder goes on with
    // the parameters set above.
    const int featured = VyraMediaSetVideoFeature(channel->streamId, &feature);
    PC_LOGI("set feature stmId = %#x, antiloss %d, ret %d", channel->streamId, static_cast<int>(feature.value[0]),
            featured);
    return 0u;
}

/* ---- the capabilities ---- */

void ByomStoreCapsParam(const ByomRecvParams &p, ByomBasic &b)
{
    // Runs inside the block access of its caller. Codec, channels, sample rate and PCM flag come
    // from the device; bit rate and payload type are fixed.
    ByomAudioCaps &a = b.audioCaps;
    a.format = p.audio.codecType;
    a.channels = p.audio.channels;
    a.sampleRate = p.audio.sampleRate;
    a.pcm = p.audio.pcm;
    a.bitRate = BYOM_AUDIO_BIT_RATE;
    a.payloadType = BYOM_AUDIO_PAYLOAD;
    ByomVideoCodecWords &v = b.codec;
    v.format = p.videoCodecType;
    v.bitRate = p.bandwidth;
    v.frameRate = p.frameRate;
    v.width = p.width;
    v.height = p.height;
    // For any other format the profile and level keep their former values, while the format itself
    // is replaced.
    if (v.format == kFormatH264 || v.format == kFormatH265) {
        v.profile = p.profile;
        v.level = p.level;
    }
    // This value reaches the decoder through DecoderInputs, and only for H.264.
    v.packetMode = 1u;
    b.common.payloadCount = 1u;
}

void WriteByomCapsParam(const ByomRecvParams *params)
{
    if (params == nullptr) {
        return;
    }
    // An absent block is the one failure that gets logged; the caller learns nothing of it, as
    // there is no result.
    const bool present = ProjectionClientWithByomBlock([&](ByomBasic &b) { ByomStoreCapsParam(*params, b); });
    if (!present) {
        PC_LOGE("[BYOM] byomBasic null");
        return;
    }
    PC_LOGI("<BYOM> WriteByomCapsParam MIC format: %u, channels: %u, sample: %u, isPCM: %u,", params->audio.codecType,
            params->audio.channels, params->audio.sampleRate, params->audio.pcm);
    PC_LOGI("<BYOM> WriteByomCapsParam MIC bitrate: %u, payload: %u", BYOM_AUDIO_BIT_RATE, BYOM_AUDIO_PAYLOAD);
    PC_LOGI("[BYOM_TEST] height= %u", params->height);
}

uint32_t AirCM_SetByomCommonCaps(void)
{
    // The parameters are read into a local copy before the block is entered, so a failed read
    // leaves the stored capabilities unchanged.
    ByomRecvParams p{};
    if (ProjectionClientGetByomRecvParams(&p) != 0u || ProjectionClientGetGlbCfg() == nullptr) {
        PC_LOGE("byomBasic or proClientCfg is null");
        return 1u;
    }
    ByomCommonCaps c{};
    const bool present = ProjectionClientWithByomBlock([&](ByomBasic &b) {
        ByomCommonCaps &k = b.common;
        k.profile = p.profile;
        k.level = p.level;
        k.width = p.width;
        k.height = p.height;
        k.frameRate = p.frameRate;
        k.bandwidth = p.bandwidth;
        k.fec = p.fecs;
        k.payloadCount = 1u;
        k.second.profile = p.profile;
        k.second.level = p.level;
        k.second.width = p.width;
        k.second.height = p.height;
        k.second.frameRate = p.frameRate;
        k.second.payloadType = BYOM_COMMON_PAYLOAD;
        // The camera channel gets the same values as the common capabilities, because
        // ProjectionClientOpenByomChannel later hands a copy of that channel to the stream's
        // creation. Profile and level are narrowed to 8 and 16 bits.
        b.video.profileIdc = static_cast<uint8_t>(p.profile);
        b.video.levelIdc = static_cast<uint16_t>(p.level);
        b.video.width = p.width;
        b.video.height = p.height;
        b.video.frameRate = p.frameRate;
        b.video.maxRate = p.bandwidth;
        // Copied out so that the log line below reads the local copy and not the shared block.
        c = k;
    });
    if (!present) {
        PC_LOGE("byomBasic or proClientCfg is null");
        return 1u;
    }
    PC_LOGI("[BYOM] AirCM_SetByomCommonCaps done, pro:%d, w: %u, h: %u, fps: %u, bw: %u, ptNum: %u.", 0, c.width,
            c.height, c.frameRate, c.bandwidth, c.payloadCount);
    return 0u;
}

uint32_t ProjectionClientGetByomLocalCaps(void)
{
    return 0u;
}

/* ---- the decode streams ---- */

uint32_t ProjectionClientOpenByomChannel(uint32_t kind)
{
    if (!IsByomKind(kind)) {
        PC_LOGE("[BYOM] streamType %d not support!", static_cast<int>(kind));
        return 1u;
    }
    // The channel is copied and the stream is made outside the block access. Changes to this copy
    // are not written back here.
    ChannelParams channel{};
    if (!ProjectionClientWithByomBlock([&](ByomBasic &b) { channel = ByomChannel(b, kind); })) {
        PC_LOGE("[BYOM] byomBasic null");
        return 8u;
    }
    // A failed start may leave a stream that was created but is not running, so the same copy is
    // passed on to be stopped and freed.
    if (CreateAndStartStream(kind, &channel) != 0u) {
        PC_LOGE("[BYOM] ProjectionClientOpenByomChannel failed[%u]!", 1u);
        (void)StopAndFreeStream(kind, &channel);
        return 1u;
    }
    PC_LOGI("open dec channel done");
    return 0u;
}

uint32_t ProjectionClientStopByomStream(uint32_t kind)
{
    ChannelParams channel{};
    if (!ProjectionClientWithByomBlock([&](ByomBasic &b) {
            // An unknown kind leaves the channel at its defaults; the kind is tested again below,
            // so a default id is never taken for a stream.
            if (IsByomKind(kind)) {
                channel = ByomChannel(b, kind);
            }
        })) {
        PC_LOGE("[BYOM] byomBasic null");
        return 8u;
    }
    uint32_t ret = 0u;
    // MEDIA_ID_NONE means there is nothing to stop, which makes closing a stream that was never
    // opened a success.
    if (IsByomKind(kind) && channel.streamId != MEDIA_ID_NONE) {
        ret = StopAndFreeStream(kind, &channel);
    }
    PC_LOGI("[BYOM] StopAndFreeStream: streamType: %d, ret %d", static_cast<int>(kind), static_cast<int>(ret));
    return 0u;
}

/* ---- the virtual camera stream ---- */

uint32_t CreatAndStartVirtualDisplayStream(void)
{
    PC_LOGI("<BYOM+> CreatAndStartVirtualDisplayStream in");
    if (ProjectionClientGetByomBasicBlock() == nullptr) {
        PC_LOGE("[BYOM] byomBasic null");
        return 1u;
    }
    // Read before the virtual camera stream is entered, so the two guarded accesses are not
    // nested.
    const uint32_t video = ByomVideoStreamId();
    return ProjectionClientWithVirtualCameraStream([&](uint32_t &id) {
        uint32_t made = MEDIA_ID_NONE;
        int ret = VyraMediaCreateForkStreamFromStreamId(video, MEDIA_STREAM_VIRTUAL_CAMERA, &made);
        if (ret != 0) {
            PC_LOGE("<BYOM> create fork display stream failed, ret %#x, streamIdIn: %#x, streamIdOut: %#x",
                    static_cast<uint32_t>(ret), video, made);
            return 1u;
        }
        // Stored before the start, so that if starting fails, a later
        // ProjectionClientFreeVirtualStreams still finds the stream to free.
        id = made;
        ret = VyraMediaStartStream(made);
        if (ret != 0) {
            PC_LOGE("<BYOM> start fork display stream failed, ret %#x, streamId %#x", static_cast<uint32_t>(ret),
                    made);
            return 1u;
        }
        return 0u;
    });
}

uint32_t CreateAndStartVirtualPicStream(void)
{
    PC_LOGI("<BYOM+> CreateAndStartVirtualPicStream begin");
    return ProjectionClientWithVirtualCameraStream([](uint32_t &id) {
        uint32_t made = MEDIA_ID_NONE;
        int ret = VyraMediaCreateStreamFromSource(MEDIA_DEVICE_VIRTUAL_IN, MEDIA_STREAM_VIRTUAL_CAMERA, &made);
        PC_LOGI("<BYOM+> VyraMediaCreateStreamFromSource streamId %#x ret:%u", made, static_cast<uint32_t>(ret));
        if (ret != 0) {
            return 1u;
        }
        // Kept at once, so the stream can still be freed later when setting the path or starting
        // fails.
        id = made;
        Json::Value doc(Json::objectValue);
        doc["picPath"] = PlaceholderPicturePath();
        const std::string text = ProjectionClientDocText(doc);
        PC_LOGI("<BYOM+> CreateAndStartVirtualPicStream picPathJson=%s", text.c_str());
        // The picture's path is set before the start, so the stream has its picture from the
        // beginning.
        ret = VyraMediaStreamSetParam(made, MEDIA_DEVICE_VIRTUAL_IN, text.c_str());
        if (ret != 0) {
            PC_LOGE("<BYOM+> VyraMediaStreamSetParam failed:%u", static_cast<uint32_t>(ret));
            return 1u;
        }
        ret = VyraMediaStartStream(made);
        if (ret != 0) {
            PC_LOGE("<BYOM+> VyraMediaStartStream failed:%u", static_cast<uint32_t>(ret));
            return 1u;
        }
        return 0u;
    });
}

uint32_t ProjectionClientFreeVirtualStreams(void)
{
    return ProjectionClientStopAndFreeVirtualCameraStream();
}

// Switches the picture on the existing virtual stream and creates nothing. Display mode, camera
// state and decoder stay as they are, so the watch goes on and may repeat this call on every tick
// without packets.
void SetDefaultImage(void)
{
    (void)ProjectionClientWithVirtualCameraStream([](uint32_t &id) {
        Json::Value doc(Json::objectValue);
        doc["cmd"] = "SetDefaultImage";
        doc["param"]["filePath"] = PlaceholderPicturePath();
        const std::string text = ProjectionClientDocText(doc);
        const int ret = VyraMediaStreamControl(id, text.c_str());
        PC_LOGI("SetDefaultImage %#x ret %d", id, ret);
        return ret == 0 ? 0u : 1u;
    });
}

/* ---- the camera stream's statistics and bandwidth ---- */

uint32_t ProjectionClientByomCameraStatistics(uint32_t *totalPackets, uint32_t *lossPercent)
{
    // Past this check both outputs are set to 0 before anything can fail, and WatchTick relies on
    // that because it ignores the result.
    if (totalPackets == nullptr || lossPercent == nullptr) {
        return 1u;
    }
    *totalPackets = 0u;
    *lossPercent = 0u;
    const uint32_t stream = ByomVideoStreamId();
    if (stream == MEDIA_ID_NONE) {
        return 1u;
    }
    // The buffer starts zeroed, and its last byte is set to null again after the read, so the text
    // is terminated even if the answer fills all 1024 bytes.
    std::unique_ptr<char[]> text(new (std::nothrow) char[kStatisticsLen]());
    if (!text || VyraMediaStreamGetParam(stream, MEDIA_PARAM_RTP_CHANNEL, text.get(), kStatisticsLen) != 0) {
        return 1u;
    }
    text[kStatisticsLen - 1u] = '\0';
    const size_t len = strnlen(text.get(), kStatisticsLen);
    uint32_t packets = 0u;
    uint32_t loss = 0u;
    // Both figures must parse, or both stay 0. ParseFramerateJson supplies the loss here, and it
    // is limited to 100: a value of 130 is passed on as 100.
    if (ParseTotalPacketsJson(text.get(), len, &packets) != 0u || ParseFramerateJson(text.get(), len, &loss) != 0u) {
        return 1u;
    }
    *totalPackets = packets;
    *lossPercent = loss > 100u ? 100u : loss;
    return 0u;
}

uint32_t ProjectionClientRequestByomBandwidth(uint32_t bandwidth)
{
    const uint32_t stream = ByomVideoStreamId();
    // Without a camera stream no request is made and the result is 1.
    if (stream == MEDIA_ID_NONE) {
        return 1u;
    }
    return VyraMediaRequestFlowControl(stream, bandwidth) == 0 ? 0u : 1u;
}
