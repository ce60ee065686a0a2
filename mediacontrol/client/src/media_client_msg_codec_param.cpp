/*
 * What a stream's codec is told: codec descriptions and options (encoder, decoder, audio),
 * single codec features and the capture region of the mouse-pointer decoder. Each is a JSON
 * object handed to VyraMediaStreamSetParam with the codec control it is meant for.
 */
#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "media_client_codec_tables.h"
#include "media_client_internal.h"
#include "media_json.h"

namespace {

// The video "codecType" of a description whose format or profile has no number of its own.
constexpr int kOtherVideoCodec = 8;

void WriteH263(const MediaVideoFormat &f, MediaJson &o)
{
    o["codecType"] = MediaJson(0);
    o["multiGobMode"] = MediaJson(f.h263.multiGobMode != 0u);
    o["auxFmt"] = MediaJson(static_cast<int>(f.h263.auxFmt));
}

void WriteH264(const MediaVideoFormat &f, MediaJson &o)
{
    MEDIA_CLI_INFO("level %d, profile %d", f.h264.maxLevel, f.h264.profile);
    o["maxLevel"] = MediaJson(static_cast<int>(f.h264.maxLevel));
    o["profile"] = MediaJson(static_cast<int>(f.h264.profile));
    o["packetMode"] = MediaJson(static_cast<int>(f.h264.packetMode));
    switch (f.h264.profile) {
        case 66:
            o["codecType"] = MediaJson(1);
            break;
        case 77:
            o["codecType"] = MediaJson(2);
            break;
        case 100:
            o["codecType"] = MediaJson(3);
            break;
        default:
            break;
    }
}

void WriteH265(const MediaVideoFormat &f, MediaJson &o)
{
    MEDIA_CLI_INFO("level %d, profile %d", f.h265.maxLevel, f.h265.profile);
    o["maxLevel"] = MediaJson(static_cast<int>(f.h265.maxLevel));
    o["profile"] = MediaJson(static_cast<int>(f.h265.profile));
    if (f.h265.profile >= 1 && f.h265.profile <= 3) {
        o["codecType"] = MediaJson(3 + f.h265.profile);
    }
}

void WriteQuality(const MediaVideoFormat &f, MediaJson &o)
{
    o["compQuality"] = MediaJson(static_cast<unsigned int>(f.compQuality));
}

bool SerializeVideoCodecParam(const VyraMediaVideoCodecParam *records, uint32_t count, MediaJson &body)
{
    // At least one record: a decoder must accept some codec, and an empty list says nothing.
    if (count == 0u || count > VYRA_MEDIA_MAX_CODEC_PARAMS) {
        MEDIA_CLI_ERR("Input size:%u is error!", count);
        return false;
    }
    using Writer = std::function<void(const MediaVideoFormat &, MediaJson &)>;
    const std::array<Writer, VYRA_MEDIA_VIDEO_FORMATS> writers = {WriteH263, WriteH264, WriteH265, WriteQuality};
    MediaJson list;
    for (uint32_t i = 0u; i < count; ++i) {
        const VyraMediaVideoCodecParam &r = records[i];
        MediaJson o;
        o["codecType"] = MediaJson(kOtherVideoCodec);
        o["bitRate"] = MediaJson(static_cast<int>(r.bitRate));
        o["frameRate"] = MediaJson(static_cast<int>(r.frameRate));
        o["payload"] = MediaJson(static_cast<int>(r.payload));
        o["effectPriority"] = MediaJson(static_cast<int>(r.effectPriority));
        o["dtFmtCap"] = MediaJson(static_cast<unsigned long long>(r.dtFmtCap));
        o["resolution"]["width"] = MediaJson(static_cast<int>(r.width));
        o["resolution"]["height"] = MediaJson(static_cast<int>(r.height));
        o["isSvc"] = MediaJson(r.isSvc != 0u);
        o["codecDeviceType"] = MediaJson(static_cast<int>(r.codecDeviceType));
        if (r.format < VYRA_MEDIA_VIDEO_FORMATS) {
            writers[r.format](r.formatInfo, o);
        }
        list.Append(o);
    }
    body["capArray"] = list;
    return true;
}

bool SerializeAudioCodecParam(const VyraMediaAudioCodecParam *records, uint32_t count, MediaJson &body)
{
    // At least one record: a decoder must accept some codec, and an empty list says nothing.
    if (count == 0u || count > VYRA_MEDIA_MAX_CODEC_PARAMS) {
        MEDIA_CLI_ERR("Input size:%u is error!", count);
        return false;
    }
    MediaJson list;
    for (uint32_t i = 0u; i < count; ++i) {
        const VyraMediaAudioCodecParam &r = records[i];
        MediaJson element;
        MediaJson &info = element["codecInfo"];
        info["codecType"] = MediaJson(static_cast<int>(r.codecType));
        info["bitrate"] = MediaJson(static_cast<int>(r.bitrate));
        info["sample"] = MediaJson(static_cast<int>(MediaCliAudioSampleIndex(r.sampleRate)));
        info["payload"] = MediaJson(static_cast<int>(r.payload));
        info["channels"] = MediaJson(static_cast<int>(r.channels));
        info["volumeEnable"] = MediaJson(r.volumeEnable != 0u);
        info["netAteEnable"] = MediaJson(r.netAteEnable != 0u);
        info["doaFlag"] = MediaJson(r.doaFlag != 0u);
        switch (r.codecType) {
            case VYRA_MEDIA_AUDIO_AACLD: {
                MediaJson &a = element["aacld"];
                a["subFrameNum"] = MediaJson(static_cast<unsigned int>(r.options.aacld.subFrameNum));
                a["packetMode"] = MediaJson(static_cast<int>(r.options.aacld.packetMode));
                a["latmBandMode"] = MediaJson(static_cast<int>(r.options.aacld.latmBandMode));
                a["brMode"] = MediaJson(static_cast<int>(r.options.aacld.brMode));
                a["windowType"] = MediaJson(static_cast<int>(r.options.aacld.windowType));
                break;
            }
            case VYRA_MEDIA_AUDIO_OPUS: {
                MediaJson &o = element["opus"];
                o["version"] = MediaJson(static_cast<int>(r.options.opus.version));
                o["minRate"] = MediaJson(static_cast<int>(r.options.opus.minRate));
                break;
            }
            case VYRA_MEDIA_AUDIO_G7221C:
                element["g7221c"]["seqence"] = MediaJson(static_cast<int>(r.options.g7221c.seqence));
                break;
            default:
                break;
        }
        list.Append(element);
    }
    body["capArray"] = list;
    return true;
}

// Sends a codec body; logs a refused send with the parameter type.
int SendCodecText(uint32_t streamId, uint32_t paramType, const MediaJson &body)
{
    int ret = VyraMediaStreamSetParam(streamId, paramType, body.ToStyledString().c_str());
    if (ret != 0) {
        MEDIA_CLI_ERR("SetParam [%#x] failed. ret:%d.", paramType, ret);
    }
    return ret;
}

int SetVideoCodecParam(uint32_t streamId, uint32_t paramType, const VyraMediaVideoCodecParam *param, uint32_t count)
{
    MediaJson body;
    if (!SerializeVideoCodecParam(param, count, body)) {
        MEDIA_CLI_ERR("SerializeVideoCodecParam [%#x] failed.", paramType);
        return MEDIA_ERR_INVALID_PARAM;
    }
    return SendCodecText(streamId, paramType, body);
}

int SetAudioCodecParam(uint32_t streamId, uint32_t paramType, const VyraMediaAudioCodecParam *param, uint32_t count)
{
    MediaJson body;
    if (!SerializeAudioCodecParam(param, count, body)) {
        MEDIA_CLI_ERR("SerializeAudioCodecParam [%#x] failed.", paramType);
        return MEDIA_ERR_INVALID_PARAM;
    }
    return SendCodecText(streamId, paramType, body);
}

// The argument checks every codec setter makes: a null record is logged, stream id -1 is not.
bool CodecArgsValid(uint32_t streamId, const void *param)
{
    if (param == nullptr) {
        MEDIA_CLI_ERR("param is null ptr.");
        return false;
    }
    return streamId != VYRA_MEDIA_INVALID_STREAM;
}

}  // namespace

extern "C" int VyraMediaSetVideoDecoderParam(uint32_t streamId, const VyraMediaVideoCodecParam *param,
                                             uint32_t count)
{
    MEDIA_CLI_NOTE();
    if (!CodecArgsValid(streamId, param)) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    return SetVideoCodecParam(streamId, VYRA_MEDIA_CODEC_VIDEO_DEC, param, count);
}

extern "C" int VyraMediaSetVideoEncoderParam(uint32_t streamId, const VyraMediaVideoCodecParam *param)
{
    MEDIA_CLI_NOTE();
    if (!CodecArgsValid(streamId, param)) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    MEDIA_CLI_INFO("size of VyraMediaVideoCodecParam is %u", static_cast<uint32_t>(sizeof(VyraMediaVideoCodecParam)));
    MEDIA_CLI_INFO("format %u, bitrate %d, fmrate %d, payload %d, imageQuality %d, dtFmtCap %llu", param->format,
                   param->bitRate, param->frameRate, param->payload, param->effectPriority,
                   static_cast<unsigned long long>(param->dtFmtCap));
    return SetVideoCodecParam(streamId, VYRA_MEDIA_CODEC_VIDEO_ENC, param, 1u);
}

extern "C" int VyraMediaSetAudioDecoderParam(uint32_t streamId, const VyraMediaAudioCodecParam *param,
                                             uint32_t count)
{
    MEDIA_CLI_NOTE();
    if (!CodecArgsValid(streamId, param)) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    return SetAudioCodecParam(streamId, VYRA_MEDIA_CODEC_AUDIO_DEC, param, count);
}

extern "C" int VyraMediaSetAudioEncoderParam(uint32_t streamId, const VyraMediaAudioCodecParam *param)
{
    MEDIA_CLI_NOTE();
    if (!CodecArgsValid(streamId, param)) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    return SetAudioCodecParam(streamId, VYRA_MEDIA_CODEC_AUDIO_ENC, param, 1u);
}

extern "C" int VyraMediaSetVideoDecoderParamEx(uint32_t streamId, const VyraMediaVideoDecoderParamEx *param)
{
    MEDIA_CLI_NOTE();
    if (!CodecArgsValid(streamId, param)) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    MediaJson body;
    body["winHandle"] = MediaJson(static_cast<unsigned long long>(param->winHandle));
    body["isSupportWindowOutput"] = MediaJson(param->isSupportWindowOutput != 0u);
    return SendCodecText(streamId, VYRA_MEDIA_CODEC_VIDEO_DEC, body);
}

extern "C" int VyraMediaSetVideoEncoderParamEx(uint32_t streamId, const VyraMediaVideoEncoderParamEx *param)
{
    MEDIA_CLI_NOTE();
    if (!CodecArgsValid(streamId, param)) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    MediaJson body;
    if (param->lineBdw != 0u) {
        body["lineBdw"] = MediaJson(static_cast<unsigned int>(param->lineBdw));
    }
    body["flowCtrlMode"] = MediaJson(static_cast<int>(param->flowCtrlMode));
    body["rcMode"] = MediaJson(static_cast<int>(param->rcMode));
    body["skipFrame"] = MediaJson(static_cast<unsigned int>(param->skipFrame));
    body["surperFr"] = MediaJson(static_cast<unsigned int>(param->surperFr));
    body["auxDelay"] = MediaJson(static_cast<unsigned int>(param->auxDelay));
    body["scaleMode"] = MediaJson(static_cast<unsigned int>(param->scaleMode));
    return SendCodecText(streamId, VYRA_MEDIA_CODEC_VIDEO_ENC, body);
}

extern "C" int VyraMediaSetVideoFeature(uint32_t streamId, const VyraMediaVideoFeature *feature)
{
    MEDIA_CLI_NOTE();
    if (feature == nullptr) {
        MEDIA_CLI_ERR("features is null ptr.");
        return MEDIA_ERR_INVALID_PARAM;
    }
    uint32_t paramType = 0u;
    if (!MediaCliStreamCodecParamType(streamId, paramType)) {
        MEDIA_CLI_ERR("invalid streamType %#x", streamId & 0x0FFF0000u);
        return MEDIA_ERR_INVALID_PARAM;
    }
    MediaJson body;
    const uint32_t *v = feature->value;
    switch (feature->featureType) {
        case 1: {
            uint32_t index = 0u;
            if (MediaCliVideoFecIndex(v[0], index)) {
                body["fec"] = MediaJson(static_cast<int>(index));
            }
            break;
        }
        case 2:
            body["sliceMode"] = MediaJson(static_cast<int>(v[0]));
            break;
        case 3:
            body["effectPriority"] = MediaJson(static_cast<int>(v[0]));
            break;
        case 5:
            body["maxFrameRate"] = MediaJson(static_cast<unsigned int>(v[0]));
            break;
        case 6:
            body["frameRate"] = MediaJson(static_cast<unsigned int>(v[0]));
            body["mouseShape"] = MediaJson(static_cast<unsigned int>(v[1]));
            body["outputEngNo"] = MediaJson(static_cast<unsigned int>(v[2]));
            break;
        case 7:
            body["isMouseIndependent"] = MediaJson((v[0] & 0xFFu) != 0u);
            break;
        default:
            break;  // no key: the empty text is still sent
    }
    return SendCodecText(streamId, paramType, body);
}

extern "C" int VyraMediaSetAudioFeature(uint32_t streamId, const VyraMediaAudioFeature *feature)
{
    MEDIA_CLI_NOTE();
    if (feature == nullptr) {
        MEDIA_CLI_ERR("codecFeature is null ptr.");
        return MEDIA_ERR_INVALID_PARAM;
    }
    if (streamId == VYRA_MEDIA_INVALID_STREAM) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    uint32_t paramType = 0u;
    if (!MediaCliStreamCodecParamType(streamId, paramType)) {
        MEDIA_CLI_ERR("invalid streamType %#x", streamId & 0x0FFF0000u);
        return MEDIA_ERR_INVALID_PARAM;
    }
    MediaJson body;
    switch (feature->featureType) {
        case 0: {
            MediaJson &fec = body["fec"];
            fec["enable"] = MediaJson(feature->u.fec.enable != 0u);
            fec["version"] = MediaJson(static_cast<int>(feature->u.fec.version));
            fec["payload"] = MediaJson(static_cast<int>(feature->u.fec.payload));
            break;
        }
        case 1:
            body["jitNum"] = MediaJson(static_cast<unsigned int>(feature->u.jitNum));
            break;
        case 2:
            body["delayEnable"] = MediaJson(feature->u.delayEnable != 0u);
            break;
        case 3:
            body["gain"] = MediaJson(static_cast<int>(feature->u.gain));
            break;
        case 4: {
            // Read up to the text's NUL or the end of its field, never beyond the record.
            const char *mark = feature->u.waterMark;
            body["waterMark"] = MediaJson(std::string(mark, strnlen(mark, sizeof(feature->u.waterMark))));
            break;
        }
        default:
            break;
    }
    return SendCodecText(streamId, paramType, body);
}

extern "C" int VyraMediaSetCaptureRegion(uint32_t streamId, const VyraMediaCaptureRegion *region)
{
    MEDIA_CLI_NOTE();
    if (region == nullptr) {
        MEDIA_CLI_ERR("param is null ptr.");
        return MEDIA_ERR_INVALID_PARAM;
    }
    MediaJson body;
    body["paramName"] = MediaJson("CaptureRegion");
    body["x"] = MediaJson(static_cast<int>(region->x));
    body["y"] = MediaJson(static_cast<int>(region->y));
    body["width"] = MediaJson(static_cast<int>(region->width));
    body["height"] = MediaJson(static_cast<int>(region->height));
    // The region is a hint to the mouse-pointer decoder: whether it arrived is not looked at.
    (void)VyraMediaStreamSetParam(streamId, VYRA_MEDIA_CODEC_MOUSE_DEC, body.ToStyledString().c_str());
    return 0;
}
