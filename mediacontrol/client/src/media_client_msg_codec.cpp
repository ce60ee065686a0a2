/*
 * The service's codec lists: how many video and audio codec controls it has, what each can do
 * (read into the caller's records), the software/hardware codec the projection library would
 * encode with, and the video capability record that carries whether the lists could be read.
 */
#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "media_client_codec_tables.h"
#include "media_client_internal.h"
#include "media_json.h"

namespace {

constexpr uint32_t kVideoCapWord = 24u;
constexpr uint32_t kMaxVideoCodecCaps = 8u;
// The request of a codec list: an empty text.
const char kEmptyText[1] = {'\0'};

// Sends a codec list request; true with the reply on success. The send failure is logged as
// the send step does, the caller adds its own line.
bool CodecListRequest(uint32_t id, MediaCliReply &reply, uint32_t &busCode)
{
    MediaCliSend sent = MediaCliSync(id, kEmptyText, sizeof(kEmptyText), reply, busCode);
    if (sent == MediaCliSend::kSendFailed) {
        MEDIA_CLI_ERR("send msg err, ret %#x.", busCode);
    }
    return sent == MediaCliSend::kSent;
}

// Parses a codec list; false with its line logged when it is no JSON or not an array.
bool ParseCodecList(const std::string &text, const char *notArrayLine, MediaJson &json)
{
    if (GetJsonValue(text, json) != 0) {
        MEDIA_CLI_ERR("GetJsonValue failed");
        return false;
    }
    if (!json.IsArray()) {
        MEDIA_CLI_ERR("%s", notArrayLine);
        return false;
    }
    return true;
}

// Reads the first count records of a codec list: each record's "codecType", then fill with its
// "capabilityInfo" list. 0 when the list cannot be read or a record's list is not an array
// (records read before it stay as they were).
template <typename Cap, typename Fill>
uint32_t ReadRecords(const std::string &text, const char *notArrayLine, const char *failedLine, Cap *caps,
                     uint32_t count, Fill fill)
{
    MediaJson json;
    if (!ParseCodecList(text, notArrayLine, json)) {
        return 0u;
    }
    const MediaJson &root = json;
    const uint32_t n = std::min(static_cast<uint32_t>(root.Size()), count);
    for (uint32_t i = 0u; i < n; ++i) {
        const MediaJson &e = root[static_cast<int>(i)];
        caps[i].codecType = static_cast<uint32_t>(e["codecType"].AsInt());
        const MediaJson &list = e["capabilityInfo"];
        if (!list.IsArray()) {
            MEDIA_CLI_ERR("capaJson is not an array");
            MEDIA_CLI_ERR("%s", failedLine);
            return 0u;
        }
        fill(list, caps[i]);
    }
    return n;
}

// The number of elements of a codec list reply; 0 when it is not an array of JSON.
uint32_t CountOf(const MediaCliReply &reply)
{
    MediaJson root;
    if (!ParseCodecList(MediaCliReplyText(reply), "capInfoJson is not an array.", root)) {
        return 0u;
    }
    return static_cast<uint32_t>(root.Size());
}

void ReadH263(const MediaJson &f, MediaVideoFormat &out)
{
    out.h263.multiGobMode = f.IsMember("multiGobMode") ? (f["multiGobMode"].AsBool() ? 1u : 0u) : 0u;
    out.h263.auxFmt = f.IsMember("auxFmt") ? f["auxFmt"].AsInt() : 3;
}

void ReadH264(const MediaJson &f, MediaVideoFormat &out)
{
    out.h264.maxLevel = f.IsMember("maxLevel") ? f["maxLevel"].AsInt() : 302;
    out.h264.profile = f.IsMember("profile") ? f["profile"].AsInt() : 101;
}

void ReadH265(const MediaJson &f, MediaVideoFormat &out)
{
    out.h265.maxLevel = f.IsMember("maxLevel") ? f["maxLevel"].AsInt() : 157;
    out.h265.profile = f.IsMember("profile") ? f["profile"].AsInt() : 4;
}

using FormatReader = std::function<void(const MediaJson &, MediaVideoFormat &)>;

void ReadVideoProtocol(const MediaJson &f, VyraMediaVideoCodecCapability &cap,
                       const std::array<FormatReader, VYRA_MEDIA_VIDEO_FORMATS> &readers)
{
    const int protocol = f["protocol"].AsInt();
    if (protocol < 0 || protocol >= static_cast<int>(VYRA_MEDIA_VIDEO_FORMATS)) {
        return;
    }
    VyraMediaVideoProtocolCapability &p = cap.protocols[protocol];
    p.isSupported = 1u;
    p.blocksPs = f["blocksPs"].AsUInt();
    p.blockspf = f["blockspf"].AsUInt();
    p.width = f["resolution"]["width"].AsUInt();
    p.height = f["resolution"]["height"].AsUInt();
    p.bandWidth = f["bandWidth"].AsUInt();
    p.codecDeviceType |= f["codecDeviceType"].AsUInt();
    p.isTile = f["isTile"].AsBool() ? 1u : 0u;
    if (readers[static_cast<size_t>(protocol)]) {
        readers[static_cast<size_t>(protocol)](f, p.formatInfo);
    } else {
        MEDIA_CLI_ERR("invalid codecType %#x", static_cast<uint32_t>(protocol));
    }
    if (!f.IsMember("fecs")) {
        MEDIA_CLI_ERR("no member named \"fecs\"");
        return;
    }
    p.fecSupported = 1u;
    const MediaJson &fecs = f["fecs"];
    if (fecs.IsArray()) {
        uint32_t bits = 0u;
        for (int i = 0; i < fecs.Size(); ++i) {
            bits |= MediaCliVideoFecBit(fecs[i].AsUInt());
        }
        p.fecTypes = bits;
    }
}

void ReadAudioCodec(const MediaJson &f, VyraMediaAudioCodecCapability &cap)
{
    int index = MediaCliAudioCodecIndex(f["codecType"].AsString());
    if (index < 0 || index >= static_cast<int>(VYRA_MEDIA_AUDIO_CODECS)) {
        return;
    }
    VyraMediaAudioCodecEntry &a = cap.codecs[index];
    a.isSupported = 1u;
    a.audioChannels = f["audioChannels"].AsUInt();
    const MediaJson &rates = f["sampleRates"];
    if (rates.IsArray()) {
        const uint32_t k = std::min(static_cast<uint32_t>(rates.Size()), VYRA_MEDIA_MAX_SAMPLE_RATES);
        a.sampleRateNum = k;
        for (uint32_t j = 0u; j < k; ++j) {
            a.sampleRates[j] = MediaCliAudioSampleRate(rates[static_cast<int>(j)].AsUInt());
        }
    } else {
        MEDIA_CLI_ERR("SampleRates is not an array.");
    }
    a.netateEnable = f["netateEnable"].AsBool() ? 1u : 0u;
    a.fec[0] = 0u;
    a.fecVersion = f["fec"]["version"].AsUInt();
}

// The number of elements of a codec list; 0 on any failure. The video list logs its failed
// send with the code -1.
uint32_t CapabilityCount(uint32_t id, bool video)
{
    MediaCliReply reply;
    uint32_t busCode = 0u;
    if (!CodecListRequest(id, reply, busCode)) {
        if (busCode != 0u && video) {
            MEDIA_CLI_ERR("send msg failed! ret:%#x!", static_cast<uint32_t>(-1));
        } else if (busCode != 0u) {
            MEDIA_CLI_ERR("send msg failed!");
        }
        return 0u;
    }
    return CountOf(reply);
}

// A codec list read into count records by reader; 0 on any failure.
template <typename Cap>
uint32_t CapabilityRecords(uint32_t id, Cap *caps, uint32_t count, const char *nullLine,
                           uint32_t (*reader)(const std::string &, Cap *, uint32_t))
{
    if (caps == nullptr) {
        MEDIA_CLI_ERR("%s", nullLine);
        return 0u;
    }
    MediaCliReply reply;
    uint32_t busCode = 0u;
    if (!CodecListRequest(id, reply, busCode)) {
        if (busCode != 0u) {
            MEDIA_CLI_ERR("send msg failed!");
        }
        return 0u;
    }
    return reader(MediaCliReplyText(reply), caps, count);
}

}  // namespace

uint32_t MediaCliDeserializeVideoCaps(const std::string &text, VyraMediaVideoCodecCapability *caps, uint32_t count)
{
    // The readers by format number; format 3 is described by its quality alone and has none.
    const std::array<FormatReader, VYRA_MEDIA_VIDEO_FORMATS> readers = {ReadH263, ReadH264, ReadH265, nullptr};
    return ReadRecords(text, "codecInfo is not an array.", "DeserializeVideoCapabilityInfo failed.", caps, count,
                       [&readers](const MediaJson &list, VyraMediaVideoCodecCapability &cap) {
                           for (VyraMediaVideoProtocolCapability &p : cap.protocols) {
                               p.isSupported = 0u;
                           }
                           for (int j = 0; j < list.Size(); ++j) {
                               ReadVideoProtocol(list[j], cap, readers);
                           }
                       });
}

uint32_t MediaCliDeserializeAudioCaps(const std::string &text, VyraMediaAudioCodecCapability *caps, uint32_t count)
{
    return ReadRecords(text, "get key codecInfo failed.", "DeserializeAudioCapabilityInfo failed.", caps, count,
                       [](const MediaJson &list, VyraMediaAudioCodecCapability &cap) {
                           for (VyraMediaAudioCodecEntry &a : cap.codecs) {
                               a.isSupported = 0u;
                               a.sampleRateNum = 0u;
                           }
                           for (int j = 0; j < list.Size(); ++j) {
                               ReadAudioCodec(list[j], cap);
                           }
                       });
}

int MediaCliReadSoftHardCodec(const std::string &text, uint32_t videoCodecType, VyraMediaSoftHardCodecInfo *info)
{
    uint32_t paramType = 0u;
    if (!MediaCliSoftHardParamType(videoCodecType, paramType)) {
        MEDIA_CLI_ERR("codecType %u is invalid", videoCodecType);
        return MEDIA_ERR_INVALID_PARAM;
    }
    MediaJson json;
    if (!ParseCodecList(text, "codecInfo is not an array.", json)) {
        return MEDIA_ERR_INVALID_PARAM;
    }
    const MediaJson &root = json;
    for (int i = 0; i < root.Size(); ++i) {
        const MediaJson &e = root[i];
        if (static_cast<uint32_t>(e["codecType"].AsInt()) != paramType) {
            continue;
        }
        const MediaJson &list = e["capabilityInfo"];
        if (!list.IsArray()) {
            MEDIA_CLI_ERR("capaJson is not an array");
            MEDIA_CLI_ERR("DeserializeVideoCapabilityInfo failed.");
            return MEDIA_ERR_INVALID_PARAM;
        }
        for (int j = 0; j < list.Size(); ++j) {
            const MediaJson &f = list[j];
            if (f["videoCodecType"].AsUInt() != videoCodecType) {
                continue;
            }
            info->width = f["resolution"]["width"].AsUInt();
            info->height = f["resolution"]["height"].AsUInt();
            if (info->width != 0u && info->height != 0u) {
                // A macroblock is 256 pixels; the product is taken in 64 bits so that a large
                // block rate cannot wrap.
                const uint64_t pixelsPs = static_cast<uint64_t>(f["blocksPs"].AsUInt()) * 256u;
                const uint64_t frame = static_cast<uint64_t>(info->width) * info->height;
                info->maxFrameRate = static_cast<uint32_t>(pixelsPs / frame);
            }
            info->isSupported = 1u;
            return 0;
        }
        MEDIA_CLI_ERR("DeserializeVideoCapabilityInfo failed.");
        return MEDIA_ERR_INVALID_PARAM;
    }
    return MEDIA_ERR_INVALID_PARAM;
}

extern "C" uint32_t VyraMediaGetVideoCodecCapabilityNumber(void)
{
    MEDIA_CLI_NOTE();
    return CapabilityCount(VIDEO_CODEC_INFO, true);
}

extern "C" uint32_t VyraMediaGetAudioCodecCapabilityNumber(void)
{
    MEDIA_CLI_NOTE();
    return CapabilityCount(AUDIO_CODEC_INFO, false);
}

extern "C" uint32_t VyraMediaGetVideoCodecCapabilities(VyraMediaVideoCodecCapability *caps, uint32_t count)
{
    MEDIA_CLI_NOTE();
    return CapabilityRecords(VIDEO_CODEC_INFO, caps, count, "capabilities is null ptr.", MediaCliDeserializeVideoCaps);
}

extern "C" uint32_t VyraMediaGetAudioCodecCapabilities(VyraMediaAudioCodecCapability *caps, uint32_t count)
{
    MEDIA_CLI_NOTE();
    return CapabilityRecords(AUDIO_CODEC_INFO, caps, count, "param is null ptr.", MediaCliDeserializeAudioCaps);
}

extern "C" int VyraMediaGetVideoSoftHardCodecInfo(uint32_t videoCodecType, VyraMediaSoftHardCodecInfo *info)
{
    MEDIA_CLI_NOTE();
    if (info == nullptr) {
        MEDIA_CLI_ERR("codecInfo is null ptr.");
        return 0;
    }
    MediaCliReply reply;
    uint32_t busCode = 0u;
    if (!CodecListRequest(VIDEO_CODEC_INFO, reply, busCode)) {
        if (busCode != 0u) {
            MEDIA_CLI_ERR("send msg failed!");
        }
        return 0;
    }
    return MediaCliReadSoftHardCodec(MediaCliReplyText(reply), videoCodecType, info);
}

extern "C" int VyraMediaGetVideoCapability(void *cap)
{
    MEDIA_CLI_NOTE();
    if (cap == nullptr) {
        MEDIA_CLI_ERR("cap is null!");
        return -1;
    }
    {
        // The reply goes back to the bus before the codec lists are asked for: a thread holds
        // one synchronous reply at a time, and the next request of this thread reuses its slot.
        uint8_t body[VYRA_MEDIA_VIDEO_CAP_LEN] = {0};
        MediaCliReply reply;
        uint32_t busCode = 0u;
        MediaCliSend sent = MediaCliSync(VIDEO_CAP, body, sizeof(body), reply, busCode);
        if (sent == MediaCliSend::kNoMemory) {
            return -1;
        }
        if (sent == MediaCliSend::kSendFailed) {
            MEDIA_CLI_ERR("send msgId:%d failed:%#x!", static_cast<int>(VIDEO_CAP), busCode);
            return -1;
        }
        if (!MediaCliReplyPresent(reply)) {
            return -1;
        }
        if (reply.Length() < VYRA_MEDIA_VIDEO_CAP_LEN) {
            MEDIA_CLI_ERR("memcpy error!ret = %d", -1);
            return -1;
        }
        std::memcpy(cap, reply.Data(), VYRA_MEDIA_VIDEO_CAP_LEN);
    }
    uint32_t unreadable = 1u;
    const uint32_t capNum = VyraMediaGetVideoCodecCapabilityNumber();
    if (capNum < 1u || capNum > kMaxVideoCodecCaps) {
        MEDIA_CLI_ERR("VyraMediaGetVideoCodecCapabilityNumber failed. capNum[%u]", capNum);
    } else {
        auto *caps = MediaCliNew<VyraMediaVideoCodecCapability>(capNum);
        if (caps == nullptr) {
            MEDIA_CLI_ERR("capabilities is nullptr");
        } else {
            (void)VyraMediaGetVideoCodecCapabilities(caps, capNum);
            MediaCliRelease(caps);
            unreadable = 0u;
        }
    }
    std::memcpy(static_cast<uint8_t *>(cap) + kVideoCapWord, &unreadable, sizeof(unreadable));
    return 0;
}

extern "C" int VyraMediaGetVideoCodecRealParam(void)
{
    MEDIA_CLI_NOTE();
    return -1;
}

extern "C" int VyraMediaGetAudioCodecRealParam(void)
{
    MEDIA_CLI_NOTE();
    return -1;
}
