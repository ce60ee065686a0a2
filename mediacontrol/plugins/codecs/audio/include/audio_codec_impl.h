// The parameter set of the audio codec controls: the codec settings that arrive as JSON, the
// engine's 76-byte codec record filled from them, and the description of one codec of the
// engine's capability. The audio codec plug-in implements it; the RTP channel plug-in reads the
// decoder's real-time values from the same members.
#ifndef AUDIO_CODEC_IMPL_H
#define AUDIO_CODEC_IMPL_H

#include <cstdint>
#include <string>
#include <vector>

#include "media_parameters.h"
#include "vyra_audio_api.h"

// The engine's codec record (19 little-endian words) as the audio client takes it.
using AudioCodecSetting = VyraAudioCodecParam;

// Audio codec types, the value of codecType and capCodecType.
enum AudioCodecType : int32_t {
    AUDIO_CODEC_G711U = 0,
    AUDIO_CODEC_G711A = 1,
    AUDIO_CODEC_G722 = 2,
    AUDIO_CODEC_AACLD = 3,
    AUDIO_CODEC_OPUS = 4,
    AUDIO_CODEC_G7221C = 5,
    AUDIO_CODEC_G729A = 6,
    AUDIO_CODEC_G7221B = 7,
    AUDIO_CODEC_G719 = 8,
    AUDIO_CODEC_RAW = 9,
    AUDIO_CODEC_NULL = 10,
};

// The members and their defaults.
class AudioCodecBaseParameters : public Parameters {
public:
    // The items (flag bits) and what each marks.
    enum Item : int {
        kCodecInfo = 0,
        kFec = 1,
        kUnused = 2,
        kCapability = 3,
        kRole = 4,
        kJitNum = 5,
        kDelayEnable = 6,
        kGain = 7,
        kWaterMark = 8,
    };
    static constexpr int kItemCount = 9;
    static constexpr size_t kWaterMarkRoom = 129;

    AudioCodecBaseParameters() : Parameters(kItemCount) {}
    ~AudioCodecBaseParameters() override = default;

    int32_t codecType = AUDIO_CODEC_NULL;
    int32_t payload = 0;
    int32_t bitrate = 0;  // kbit/s
    int32_t sample = 6;   // index 0..5; the default is outside the map
    int32_t channels = 7; // 1..6; the default is outside the map
    bool volumeEnable = false;
    bool netAteEnable = false;
    bool doaFlag = false;
    uint32_t headType = 0;
    int32_t role = 2; // 0 applied by an encoder, 1 by a decoder, 2 never applied
    bool fecEnable = false;
    uint8_t fecPayload = 0;
    int32_t fecVersion = 0; // in a capability set the mask of the engine's FEC features
    uint32_t jitNum = 0;
    bool delayEnable = false;
    uint32_t gain = 0;
    char waterMark[kWaterMarkRoom] = {};
    uint32_t waterMarkLength = 0;
    uint32_t subFrameNum = 0;
    int32_t packetMode = 5;
    int32_t latmBandMode = 2;
    int32_t brMode = 2;
    int32_t windowType = 2;
    int32_t seqence = 0;
    int32_t opusVersion = 0;
    int32_t minRate = 0;
    int32_t capCodecType = AUDIO_CODEC_NULL;
    int32_t audioChannels = 0;
    std::vector<uint32_t> sampleRates;
    int32_t maxRedDepth = 0;
    // The decoder's real-time report: a value converted to float, a word, the engine's 16-byte
    // delay block with its two 8-byte halves exchanged (realDelay[0] holds the engine's second
    // half), and the current bit rate.
    float realValue = 0.0f;
    uint32_t realWord = 0;
    uint64_t realDelay[2] = {0, 0};
    uint32_t realBitrate = 0;
};

class AudioCodecImpl : public AudioCodecBaseParameters {
public:
    AudioCodecImpl() = default;
    ~AudioCodecImpl() override;
    // Every item counts as changed, whatever the other set holds.
    MediaBitSet Compare(Parameters &other) override;
    void CopyTo(Parameters &other) const override;
    std::string ToString() override;
    int ToJson(MediaJson &json) override;
    // Reads the JSON text; 0, or -1 at the first reader that fails (what earlier readers
    // stored stays).
    int FromString(const std::string &text) override;

    void SetCodecRole(int32_t value);
    void SetFecInfo(bool enable, uint8_t payloadType, int32_t version);
};

// Fills record (zeroed by the caller) from set; always 0.
int FillAudioCodecSetting(const AudioCodecImpl &set, AudioCodecSetting &record);
// Describes the codec of an engine codec index in set.
void FillFromCapabilityIndex(AudioCodecImpl &set, uint32_t engineIndex);
// Codec type → engine codec index (19 for a type the engine has no codec for).
uint32_t MediaAudioGetCodecType(int32_t codecType);
// 1..6 as they are, 7 otherwise.
uint32_t MediaAudioGetChannels(int32_t channels);
// Sample-rate index → Hz, 7 for an index outside the map.
uint32_t MediaAudioGetSample(int32_t sample);
// Engine codec index → codec type (10 above 18).
int32_t MediaAudioCodecTypeOfIndex(uint32_t engineIndex);
// The name of a codec type ("NULL" for one outside the list).
const char *MediaAudioCodecName(int32_t codecType);

#endif
