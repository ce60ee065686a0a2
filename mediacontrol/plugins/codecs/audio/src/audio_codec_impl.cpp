/*
 * Turns JSON text into an audio codec parameter set, and that set into the engine's codec record.
 * FromString parses the text and runs a fixed table of reader functions, which store members and,
 * for some sections, raise the item flag that CopyTo and ToString later test.
 * FillAudioCodecSetting then translates types, rates and FEC versions through small lookup tables,
 * without looking at the flags. FillFromCapabilityIndex goes the opposite way and describes an
 * engine codec index as a parameter set. Values outside the tables become marker numbers instead
 * of errors.
 */
#include "audio_codec_impl.h"

#include <cstring>
#include <map>
#include <mutex>

#include "media_json.h"
#include "media_logger.h"

namespace {
const char kFile[] = "AudioCodecImpl";

// The level is pasted in as a member of MediaLogger, and __LINE__ gives the line of the call
// because this is a macro.
#define ACI_LOG(level, func, ...) MediaLogger::LogPrint(MediaLogger::level, func, kFile, __LINE__, __VA_ARGS__)

// Indexed by AudioCodecType, so the order must follow the enum, with "NULL" at position 10.
const char *const kCodecNames[] = {"G711U", "G711A", "G722", "AACLD", "OPUS", "G7221C",
                                   "G729A", "G7221B", "G719", "RAW", "NULL"};
const uint32_t kSampleHz[] = {8000, 16000, 22050, 32000, 44100, 48000};
// Engine codec index → codec type.
const int32_t kTypeOfIndex[19] = {0, 1, 2, 2, 2, 10, 10, 10, 6, 3, 10, 10, 10, 5, 7, 7, 8, 4, 9};
constexpr uint32_t kOpusIndex = 17;
constexpr uint32_t kRawIndex = 18;
constexpr uint32_t kOpusRedPayload = 127;

// FEC version → FEC mode of the engine, built once.
const std::map<int32_t, uint32_t> &FecModes()
{
    // The map is created on the first call, under call_once so that concurrent first callers get
    // the same one. It is never freed, which keeps the returned reference valid until the process
    // ends.
    static std::once_flag once;
    static const std::map<int32_t, uint32_t> *modes = nullptr;
    std::call_once(once, [] { modes = new std::map<int32_t, uint32_t>{{0, 0}, {2, 2}, {4, 3}}; });
    return *modes;
}

bool InRange(int value, uint32_t high)
{
    // One comparison covers both ends: a negative value becomes a huge unsigned one, so -1 turns
    // into 4294967295 and fails for the small limits used here.
    return static_cast<uint32_t>(value) <= high;
}

// The readers of the JSON keys, in the order they run; false fails the whole reading.
bool ReadCodecInfo(const MediaJson &root, AudioCodecImpl &set)
{
    if (!root.IsMember("codecInfo")) {
        return true;
    }
    const MediaJson &info = root["codecInfo"];
    if (info.IsMember("codecType")) {
        const int type = info["codecType"].AsInt();
        if (!InRange(type, AUDIO_CODEC_NULL)) {
            return false;
        }
        set.codecType = type;
    }
    // Unlike codecType, sample and channels, these members are assigned without an IsMember test,
    // so a codecInfo section overwrites them even when their keys are absent.
    set.payload = info["payload"].AsInt();
    set.bitrate = info["bitrate"].AsInt();
    set.volumeEnable = info["volumeEnable"].AsBool();
    set.netAteEnable = info["netAteEnable"].AsBool();
    if (info.IsMember("sample")) {
        const int sample = info["sample"].AsInt();
        // 6 is accepted although the rate table ends at 5. It is the member's default, and
        // MediaAudioGetSample later turns it into 7.
        if (!InRange(sample, 6)) {
            return false;
        }
        set.sample = sample;
    }
    if (info.IsMember("channels")) {
        const int channels = info["channels"].AsInt();
        // 7 is likewise the default and passes here, while 0 and negative counts fail the reading.
        if (channels < 1 || channels > 7) {
            return false;
        }
        set.channels = channels;
    }
    set.doaFlag = info["doaFlag"].AsBool();
    if (info.IsMember("headType")) {
        set.headType = info["headType"].AsUInt();
    }
    // Reached only when the whole section was accepted. After a rejected value the flag is not
    // raised here, though members read before it keep their new values.
    set.Set(AudioCodecImpl::kCodecInfo);
    return true;
}

bool ReadFec(const MediaJson &root, AudioCodecImpl &set)
{
    if (!root.IsMember("fec")) {
        return true;
    }
    const MediaJson &fec = root["fec"];
    set.fecEnable = fec["enable"].AsBool();
    if (fec.IsMember("payload")) {
        // Only the low eight bits are kept, so 300 would be stored as 44.
        set.fecPayload = static_cast<uint8_t>(fec["payload"].AsUInt());
    }
    if (fec.IsMember("version")) {
        set.fecVersion = fec["version"].AsInt();
    }
    set.Set(AudioCodecImpl::kFec);
    return true;
}

// Reads an optional number that must lie in 0..high. A missing key counts as success and keeps the
// current member; a value out of range leaves the member alone and fails the reading.
bool ReadRanged(const MediaJson &object, const char *key, uint32_t high, int32_t &member)
{
    if (!object.IsMember(key)) {
        return true;
    }
    const int value = object[key].AsInt();
    if (!InRange(value, high)) {
        return false;
    }
    member = value;
    return true;
}

bool ReadAacLd(const MediaJson &root, AudioCodecImpl &set)
{
    if (!root.IsMember("aacld")) {
        return true;
    }
    const MediaJson &aac = root["aacld"];
    set.subFrameNum = aac["subFrameNum"].AsUInt();
    // The && chain stops at the first bad value: with packetMode 1 and latmBandMode 3, packetMode
    // is stored, and brMode and windowType are not read. No item flag is raised for this section.
    return ReadRanged(aac, "packetMode", 5, set.packetMode) && ReadRanged(aac, "latmBandMode", 2, set.latmBandMode) &&
           ReadRanged(aac, "brMode", 2, set.brMode) && ReadRanged(aac, "windowType", 2, set.windowType);
}

bool ReadG7221c(const MediaJson &root, AudioCodecImpl &set)
{
    return !root.IsMember("g7221c") || ReadRanged(root["g7221c"], "seqence", 2, set.seqence);
}

bool ReadMaxRedDepth(const MediaJson &root, AudioCodecImpl &set)
{
    if (root.IsMember("maxRedDepth")) {
        set.maxRedDepth = root["maxRedDepth"].AsInt();
    }
    return true;
}

bool ReadOpus(const MediaJson &root, AudioCodecImpl &set)
{
    if (!root.IsMember("opus")) {
        return true;
    }
    const MediaJson &opus = root["opus"];
    if (opus.IsMember("version")) {
        set.opusVersion = opus["version"].AsInt();
    }
    if (opus.IsMember("minRate")) {
        set.minRate = opus["minRate"].AsInt();
    }
    return true;
}

bool ReadJitNum(const MediaJson &root, AudioCodecImpl &set)
{
    if (root.IsMember("jitNum")) {
        set.jitNum = root["jitNum"].AsUInt();
        set.Set(AudioCodecImpl::kJitNum);
    }
    return true;
}

bool ReadDelayEnable(const MediaJson &root, AudioCodecImpl &set)
{
    if (root.IsMember("delayEnable")) {
        set.delayEnable = root["delayEnable"].AsBool();
        set.Set(AudioCodecImpl::kDelayEnable);
    }
    return true;
}

bool ReadGain(const MediaJson &root, AudioCodecImpl &set)
{
    if (root.IsMember("gain")) {
        set.gain = root["gain"].AsUInt();
        set.Set(AudioCodecImpl::kGain);
    }
    return true;
}

bool ReadWaterMark(const MediaJson &root, AudioCodecImpl &set)
{
    if (!root.IsMember("waterMark")) {
        return true;
    }
    const std::string text = root["waterMark"].AsString();
    set.waterMarkLength = static_cast<uint32_t>(text.size() + 1);
    // The terminator has to fit too, so 128 characters are the longest text accepted in the
    // 129-byte array.
    if (text.size() + 1 > sizeof set.waterMark) {
        MediaLogger::LogPrint(MediaLogger::ERROR, "DeserializeWaterMark", kFile, __LINE__, "memcpy_s failed");
        return false;
    }
    std::memcpy(set.waterMark, text.c_str(), text.size() + 1);
    set.Set(AudioCodecImpl::kWaterMark);
    return true;
}

using Reader = bool (*)(const MediaJson &, AudioCodecImpl &);
// FromString runs these in order and stops at the first failure. A bad channels value in codecInfo
// therefore also keeps the fec, opus and waterMark sections from being read.
const Reader kReaders[] = {ReadCodecInfo, ReadFec, ReadAacLd, ReadG7221c, ReadMaxRedDepth,
                           ReadOpus, ReadJitNum, ReadDelayEnable, ReadGain, ReadWaterMark};
} // namespace

AudioCodecImpl::~AudioCodecImpl() = default;

MediaBitSet AudioCodecImpl::Compare(Parameters &)
{
    MediaBitSet changed(kItemCount);
    for (int i = 0; i < kItemCount; ++i) {
        changed.Set(static_cast<size_t>(i), true);
    }
    return changed;
}

void AudioCodecImpl::CopyTo(Parameters &other) const
{
    // A target of another parameter class gives null and is left untouched, as is a copy onto
    // itself.
    auto *dest = dynamic_cast<AudioCodecBaseParameters *>(&other);
    if (dest == nullptr || dest == this) {
        return;
    }
    // A set that carries FEC but no codec information is a partial update: only the three FEC
    // members and their flag cross over, and the target keeps its other settings.
    if (IsSet(kFec) && !IsSet(kCodecInfo)) {
        dest->fecEnable = fecEnable;
        dest->fecPayload = fecPayload;
        dest->fecVersion = fecVersion;
        dest->Set(kFec);
        return;
    }
    // The flag bits and the text of the parameter set with every member.
    *dest = static_cast<const AudioCodecBaseParameters &>(*this);
}

std::string AudioCodecImpl::ToString()
{
    MediaJson json;
    // Each group is written only when its flag is set, so members still at their defaults do not
    // appear as if they had been configured.
    if (IsSet(kCodecInfo)) {
        MediaJson &info = json["codecInfo"];
        info["sample"] = MediaJson(static_cast<int>(sample));
        info["bitrate"] = MediaJson(static_cast<int>(bitrate));
        info["payload"] = MediaJson(static_cast<int>(payload));
        info["protocol"] = MediaJson(static_cast<int>(codecType));
        info["volumeEnable"] = MediaJson(volumeEnable);
    }
    if (IsSet(kCapability)) {
        json["codecType"] = MediaJson(MediaAudioCodecName(capCodecType));
        json["audioChannels"] = MediaJson(static_cast<int>(audioChannels));
        json["netAteEnable"] = MediaJson(netAteEnable);
        MediaJson &rates = json["sampleRates"];
        for (uint32_t rate : sampleRates) {
            rates.Append(MediaJson(static_cast<unsigned int>(rate)));
        }
    }
    if (IsSet(kFec)) {
        json["fec"]["version"] = MediaJson(static_cast<unsigned int>(fecVersion));
    }
    return json.ToStyledString();
}

int AudioCodecImpl::ToJson(MediaJson &)
{
    return 0;
}

int AudioCodecImpl::FromString(const std::string &text)
{
    MediaJson root;
    // The text is parsed completely before a reader runs, so malformed JSON leaves the members
    // unchanged.
    if (GetJsonValue(text, root) != 0) {
        ACI_LOG(ERROR, "InitMembers", "GetJsonValue failed!");
        return -1;
    }
    for (Reader read : kReaders) {
        if (!read(root, *this)) {
            return -1;
        }
    }
    return 0;
}

void AudioCodecImpl::SetCodecRole(int32_t value)
{
    role = value;
    Set(kRole);
}

void AudioCodecImpl::SetFecInfo(bool enable, uint8_t payloadType, int32_t version)
{
    fecEnable = enable;
    fecPayload = payloadType;
    fecVersion = version;
    Set(kFec);
}

// Inverse of kTypeOfIndex where a type has an engine codec. Several indexes can share a type: 2, 3
// and 4 all map to G722, which maps back to 2 only.
uint32_t MediaAudioGetCodecType(int32_t codecType)
{
    switch (codecType) {
    case AUDIO_CODEC_G711U: return 0;
    case AUDIO_CODEC_G711A: return 1;
    case AUDIO_CODEC_G722: return 2;
    case AUDIO_CODEC_AACLD: return 9;
    case AUDIO_CODEC_OPUS: return kOpusIndex;
    case AUDIO_CODEC_G7221C: return 13;
    case AUDIO_CODEC_G729A: return 8;
    case AUDIO_CODEC_G719: return 16;
    case AUDIO_CODEC_RAW: return kRawIndex;
    default:
        ACI_LOG(ERROR, "MediaAudioGetCodecType", "unsupported audio codec type %d!", static_cast<int>(codecType));
        return 19;
    }
}

uint32_t MediaAudioGetChannels(int32_t channels)
{
    if (channels >= 1 && channels <= 6) {
        return static_cast<uint32_t>(channels);
    }
    ACI_LOG(ERROR, "MediaAudioGetChannels", "unsupported audio codec channels:%d!", static_cast<int>(channels));
    return 7;
}

uint32_t MediaAudioGetSample(int32_t sample)
{
    if (sample >= 0 && sample <= 5) {
        return kSampleHz[sample];
    }
    ACI_LOG(ERROR, "MediaAudioGetSample", "audio codec, sample:%d exceed!", static_cast<int>(sample));
    // 7 is a marker, not a rate in Hz; valid indexes give real rates, such as 5 for 48000.
    return 7;
}

int32_t MediaAudioCodecTypeOfIndex(uint32_t engineIndex)
{
    return engineIndex < 19 ? kTypeOfIndex[engineIndex] : AUDIO_CODEC_NULL;
}

const char *MediaAudioCodecName(int32_t codecType)
{
    return InRange(codecType, AUDIO_CODEC_NULL) ? kCodecNames[codecType] : kCodecNames[AUDIO_CODEC_NULL];
}

// Unsupported values do not stop the filling. A default set yields codec 19, chnl 7 and sample 7
// and still returns 0, so the result code says nothing about whether the codec is usable.
int FillAudioCodecSetting(const AudioCodecImpl &set, AudioCodecSetting &record)
{
    record.codec = MediaAudioGetCodecType(set.codecType);
    record.chnl = MediaAudioGetChannels(set.channels);
    record.netate = set.netAteEnable ? 1u : 0u;
    uint32_t fecMode = 0;
    if (set.fecEnable) {
        auto it = FecModes().find(set.fecVersion);
        // A version missing from the map, such as 3, gives mode 0, the same as FEC switched off.
        fecMode = it != FecModes().end() ? it->second : 0u;
    }
    record.fecFlag = fecMode;
    if (record.codec == kOpusIndex) {
        // Written for Opus only; for other codecs these two fields keep the zeros the caller put
        // there.
        record.redPT = kOpusRedPayload;
        // Opus timestamps run on the 48 kHz clock whatever the sample rate, as every Opus peer
        // reads them.
        record.opusTimestamp = 1;
    }
    record.pt = static_cast<uint32_t>(set.payload);
    record.sample = MediaAudioGetSample(set.sample);
    // From kbit/s to bit/s: 64 becomes 64000. The cast comes first so that the multiplication is
    // unsigned and wraps instead of overflowing a signed int.
    record.rate = static_cast<uint32_t>(set.bitrate) * 1000u;
    record.volumeEnable = set.volumeEnable ? 1u : 0u;
    record.headType = set.headType;
    record.Frame = set.subFrameNum;
    record.Pkt = static_cast<uint32_t>(set.packetMode);
    record.LatmBand = static_cast<uint32_t>(set.latmBandMode);
    record.BR = static_cast<uint32_t>(set.brMode);
    record.WinType = static_cast<uint32_t>(set.windowType);
    record.g7221CCode = static_cast<uint32_t>(set.seqence);
    record.minRate = static_cast<uint32_t>(set.minRate);
    record.doaFlag = set.doaFlag ? 1u : 0u;
    return 0;
}

// Index 17 gives OPUS, rate entry 5 and one channel; index 18 gives RAW, 5 and two channels; other
// indexes get 0 for both. The rate is appended, so use a fresh set for each index or the entries
// pile up.
void FillFromCapabilityIndex(AudioCodecImpl &set, uint32_t engineIndex)
{
    set.capCodecType = MediaAudioCodecTypeOfIndex(engineIndex);
    set.sampleRates.push_back(engineIndex == kOpusIndex || engineIndex == kRawIndex ? 5u : 0u);
    set.audioChannels = engineIndex == kOpusIndex ? 1 : (engineIndex == kRawIndex ? 2 : 0);
    set.Set(AudioCodecImpl::kCapability);
}
