// The codec tables, fixed at build time and only read.
#include "media_client_codec_tables.h"

#include "vyra_mediacontrol_codec_types.h"

namespace {

struct NamedIndex {
    const char *name;
    int index;
};

const NamedIndex kAudioCodecIndex[] = {
    {"G711U", 0}, {"G711A", 1}, {"G722", 2}, {"AACLD", 3}, {"OPUS", 4},  {"G7221C", 5},
    {"G729A", 6}, {"G7221B", 7}, {"G719", 8}, {"RAW", 9},  {"NULL", 10},
};

// 22500, not 22050: the service's index 2 means this rate.
const uint32_t kAudioSampleRate[] = {8000u, 16000u, 22500u, 32000u, 44100u, 48000u};

// Index 3 means no FEC and contributes no bit.
const uint32_t kVideoFecBit[] = {1u, 2u, 4u, 0u};

struct StreamCodec {
    uint32_t streamType;
    uint32_t paramType;
};

const StreamCodec kStreamCodecParamType[] = {
    {0x4010000u, VYRA_MEDIA_CODEC_VIDEO_ENC},  // VIDEO_ENC
    {0x4030000u, VYRA_MEDIA_CODEC_VIDEO_ENC},  // PRESENTATION_ENC
    {0x4050000u, VYRA_MEDIA_CODEC_VIDEO_ENC},  // PRESENTATION_DATA_ENC
    {0x4120000u, VYRA_MEDIA_CODEC_VIDEO_ENC},  // WB_ENC
    {0x4020000u, VYRA_MEDIA_CODEC_VIDEO_DEC},  // VIDEO_DEC
    {0x4040000u, VYRA_MEDIA_CODEC_VIDEO_DEC},  // PRESENTATION_DEC
    {0x4060000u, VYRA_MEDIA_CODEC_VIDEO_DEC},  // PRESENTATION_DATA_DEC
    {0x4160000u, VYRA_MEDIA_CODEC_VIDEO_DEC},  // PROJECTION_DEC
    {0x4070000u, VYRA_MEDIA_CODEC_AUDIO_ENC},  // AUD_ENC
    {0x40a0000u, VYRA_MEDIA_CODEC_AUDIO_ENC},  // AUD_PLAY
    {0x4080000u, VYRA_MEDIA_CODEC_AUDIO_DEC},  // AUD_DEC
    {0x4090000u, VYRA_MEDIA_CODEC_AUDIO_DEC},  // AUD_RAW
    {0x40b0000u, VYRA_MEDIA_CODEC_MOUSE_ENC},  // MOUSE_ENC
};

constexpr uint32_t kStreamTypeMask = 0x0FFF0000u;
constexpr uint32_t kSoftHardEncoders = 7u;  // 0 to 6 encoders, 7 to 13 decoders
constexpr uint32_t kSoftHardTypes = 14u;

}  // namespace

int MediaCliAudioCodecIndex(const std::string &name)
{
    for (const NamedIndex &e : kAudioCodecIndex) {
        if (name == e.name) {
            return e.index;
        }
    }
    return -1;
}

uint32_t MediaCliAudioSampleRate(uint32_t index)
{
    return index < sizeof(kAudioSampleRate) / sizeof(kAudioSampleRate[0]) ? kAudioSampleRate[index] : 0u;
}

uint32_t MediaCliAudioSampleIndex(uint32_t rate)
{
    for (uint32_t i = 0u; i < sizeof(kAudioSampleRate) / sizeof(kAudioSampleRate[0]); ++i) {
        if (kAudioSampleRate[i] == rate) {
            return i;
        }
    }
    return 0u;
}

uint32_t MediaCliVideoFecBit(uint32_t index)
{
    return index < sizeof(kVideoFecBit) / sizeof(kVideoFecBit[0]) ? kVideoFecBit[index] : 0u;
}

bool MediaCliVideoFecIndex(uint32_t bit, uint32_t &index)
{
    for (uint32_t i = 0u; i < sizeof(kVideoFecBit) / sizeof(kVideoFecBit[0]); ++i) {
        if (kVideoFecBit[i] == bit) {
            index = i;
            return true;
        }
    }
    return false;
}

bool MediaCliStreamCodecParamType(uint32_t streamId, uint32_t &paramType)
{
    for (const StreamCodec &e : kStreamCodecParamType) {
        if (e.streamType == (streamId & kStreamTypeMask)) {
            paramType = e.paramType;
            return true;
        }
    }
    return false;
}

bool MediaCliSoftHardParamType(uint32_t videoCodecType, uint32_t &paramType)
{
    if (videoCodecType >= kSoftHardTypes) {
        return false;
    }
    paramType = videoCodecType < kSoftHardEncoders ? VYRA_MEDIA_CODEC_VIDEO_ENC : VYRA_MEDIA_CODEC_VIDEO_DEC;
    return true;
}
