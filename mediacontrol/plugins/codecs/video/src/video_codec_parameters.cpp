// The video codec parameter set: its JSON reading and writing, the merge of a given subset into
// a control's current set, and the member comparison the server uses to spot changes. The flag
// bit of a member is the contract with the media-control client and server, not its position.
#include <cstdint>
#include <limits>
#include <string>

#include "media_json.h"
#include "media_logger.h"
#include "video_codec_interface.h"

namespace {

const char *const kFile = "VideoCodecParameters";

using Bit = VideoCodecCapability::Bit;

// Range checks compare unsigned, so negative values fall outside too.
bool InRange(int value, unsigned high)
{
    return static_cast<unsigned>(value) <= high;
}

// One reader per key, in their fixed order; each stores the value and sets the member's bit
// when its key is a member of the object.
void ReadAll(const MediaJson &json, VideoCodecParameters &p)
{
    auto has = [&json](const char *key) { return json.IsMember(key); };
    auto asInt = [&json](const char *key) { return json[key].AsInt(); };
    auto asUInt = [&json](const char *key) { return json[key].AsUInt(); };
    auto asBool = [&json](const char *key) { return json[key].AsBool(); };

    if (has("codecType") && InRange(asInt("codecType"), 9)) {
        p.codecType = asInt("codecType");
        p.Set(Bit::kCodecType);
    }
    if (has("resolution")) {
        const MediaJson &resolution = json["resolution"];
        p.resolution.width = resolution.IsMember("width") ? resolution["width"].AsUInt() : 0;
        p.resolution.height = resolution.IsMember("height") ? resolution["height"].AsUInt() : 0;
        p.Set(Bit::kResolution);
    }
    const struct {
        const char *key;
        uint32_t VideoCodecCapability::*member;
        int bit;
    } intMembers[] = {
        {"blocksPs", &VideoCodecCapability::blocksPs, Bit::kBlocksPs},
        {"blockspf", &VideoCodecCapability::blockspf, Bit::kBlockspf},
        {"frameRate", &VideoCodecCapability::frameRate, Bit::kFrameRate},
        {"bitRate", &VideoCodecCapability::bitRate, Bit::kBitRate},
        {"bandWidth", &VideoCodecCapability::bandWidth, Bit::kBandWidth},
    };
    for (const auto &m : intMembers) {
        if (has(m.key)) {
            p.*m.member = static_cast<uint32_t>(asInt(m.key));
            p.Set(m.bit);
        }
    }
    if (has("fec") && InRange(asInt("fec"), 3)) {
        p.fec = asInt("fec");
        p.Set(Bit::kFec);
    }
    if (has("packetMode") && InRange(asInt("packetMode"), 3)) {
        p.packetMode = asInt("packetMode");
        p.Set(Bit::kPacketMode);
    }
    const struct {
        const char *key;
        uint32_t VideoCodecCapability::*member;
        int bit;
    } signedReads[] = {
        {"sliceMode", &VideoCodecCapability::sliceMode, Bit::kSliceMode},
        {"payload", &VideoCodecCapability::payload, Bit::kPayload},
        {"effectPriority", &VideoCodecCapability::effectPriority, Bit::kEffectPriority},
    };
    for (const auto &m : signedReads) {
        if (has(m.key)) {
            p.*m.member = static_cast<uint32_t>(asInt(m.key));
            p.Set(m.bit);
        }
    }
    if (has("maxLevel")) {
        p.maxLevel = asUInt("maxLevel");
        p.Set(Bit::kMaxLevel);
    }
    if (has("profile")) {
        p.profile = asUInt("profile");
        p.Set(Bit::kProfile);
    }
    if (has("protocol")) {
        // The member is 64 bits wide, the value 32: the upper half is cleared.
        p.protocol = static_cast<uint64_t>(asUInt("protocol"));
        p.Set(Bit::kProtocol);
    }
    if (has("dtFmtCap")) {
        p.dtFmtCap = json["dtFmtCap"].AsUInt64();
        p.Set(Bit::kDtFmtCap);
    }
    if (has("maxFrameRate")) {
        p.maxFrameRate = asUInt("maxFrameRate");
        p.Set(Bit::kMaxFrameRate);
    }
    if (has("multiGobMode")) {
        p.multiGobMode = asBool("multiGobMode");
        p.Set(Bit::kMultiGobMode);
    }
    const struct {
        const char *key;
        uint32_t VideoCodecCapability::*member;
        int bit;
    } unsignedReads[] = {
        {"auxFmt", &VideoCodecCapability::auxFmt, Bit::kAuxFmt},
        {"lineBdw", &VideoCodecCapability::lineBdw, Bit::kLineBdw},
        {"flowCtrlMode", &VideoCodecCapability::flowCtrlMode, Bit::kFlowCtrlMode},
        {"rcMode", &VideoCodecCapability::rcMode, Bit::kRcMode},
        {"skipFrame", &VideoCodecCapability::skipFrame, Bit::kSkipFrame},
        {"surperFr", &VideoCodecCapability::surperFr, Bit::kSurperFr},
        {"auxDelay", &VideoCodecCapability::auxDelay, Bit::kAuxDelay},
    };
    for (const auto &m : unsignedReads) {
        if (has(m.key)) {
            p.*m.member = asUInt(m.key);
            p.Set(m.bit);
        }
    }
    if (has("isSvc")) {
        p.isSvc = asBool("isSvc");
        p.Set(Bit::kIsSvc);
    }
    if (has("compQuality")) {
        // Kept as a switch: any nonzero quality reads as 1.
        p.compQuality = asInt("compQuality") != 0 ? 1 : 0;
        p.Set(Bit::kCompQuality);
    }
    if (has("originBitRate")) {
        p.originBitRate = static_cast<uint32_t>(asInt("originBitRate"));
        p.Set(Bit::kOriginBitRate);
    }
    if (has("isTile")) {
        p.isTile = asBool("isTile");
        p.Set(Bit::kIsTile);
    }
    if (has("codecDeviceType") && InRange(asInt("codecDeviceType"), 3)) {
        int value = asInt("codecDeviceType");
        p.codecDeviceType = value == 0 ? 1 : value;
        p.Set(Bit::kCodecDeviceType);
    }
    if (has("scaleMode")) {
        p.scaleMode = asInt("scaleMode");
        p.Set(Bit::kScaleMode);
    }
    if (has("winHandle")) {
        // A window id is a 32-bit value; a wider number names no window and is not stored.
        uint64_t value = json["winHandle"].AsUInt64();
        if (value > std::numeric_limits<uint32_t>::max()) {
            MediaLogger::LogPrint(MediaLogger::ERROR, "FromJson", kFile, __LINE__,
                                  "winHandle %llu is no window id, ignored", static_cast<unsigned long long>(value));
        } else {
            p.winHandle = static_cast<uint32_t>(value);
            p.Set(Bit::kWinHandle);
        }
    }
    if (has("isSupportWindowOutput")) {
        p.isSupportWindowOutput = asBool("isSupportWindowOutput");
        p.Set(Bit::kIsSupportWindowOutput);
    }
    if (has("videoCodecType") && InRange(asInt("videoCodecType"), 13)) {
        p.videoCodecType = asInt("videoCodecType");
        p.Set(Bit::kVideoCodecType);
    }
}

} // namespace

VideoCodecParameters::~VideoCodecParameters() = default;

int VideoCodecParameters::FromString(const std::string &text)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        return -1;
    }
    ReadAll(json, *this);
    return 0;
}

int VideoCodecParameters::ToJson(MediaJson &out)
{
    WriteCommon(out, kAuxDelay);
    if (IsSet(kCompQuality)) {
        WriteMember(out, kCompQuality);
    }
    WriteTail(out);
    return 0;
}

std::string VideoCodecParameters::ToString()
{
    MediaJson json;
    (void)ToJson(json);
    return json.ToStyledString();
}

void VideoCodecParameters::CopyTo(Parameters &other) const
{
    auto *target = dynamic_cast<VideoCodecParameters *>(&other);
    if (target == nullptr || target == this) {
        return;
    }
    static const int kOrder[] = {kCodecType, kResolution, kBlocksPs, kBlockspf, kFrameRate, kBitRate,
                                 kOriginBitRate, kBandWidth, kFec, kFecs, kPacketMode, kSliceMode, kPayload,
                                 kEffectPriority, kDtFmtCap, kProtocol, kMultiGobMode, kAuxFmt, kLineBdw,
                                 kFlowCtrlMode, kRcMode, kSkipFrame, kSurperFr, kAuxDelay, kIsSvc, kCompQuality,
                                 kIsTile, kCodecDeviceType, kScaleMode, kVideoCodecType};
    VideoCodecParameters &t = *target;
    for (int bit : kOrder) {
        // The original rate travels with every set that knows it, given or not.
        bool given = IsSet(bit) || (bit == kOriginBitRate && originBitRate != 0);
        if (!given) {
            continue;
        }
        switch (bit) {
        case kCodecType: t.codecType = codecType; break;
        case kResolution: t.resolution = resolution; break;
        case kBlocksPs: t.blocksPs = blocksPs; break;
        case kBlockspf: t.blockspf = blockspf; break;
        case kFrameRate: t.frameRate = frameRate; break;
        case kBitRate: t.bitRate = bitRate; break;
        case kOriginBitRate: t.originBitRate = originBitRate; break;
        case kBandWidth: t.bandWidth = bandWidth; break;
        case kFec: t.fec = fec; break;
        case kFecs: t.fecs = fecs; break;
        case kPacketMode: t.packetMode = packetMode; break;
        case kSliceMode: t.sliceMode = sliceMode; break;
        case kPayload: t.payload = payload; break;
        case kEffectPriority: t.effectPriority = effectPriority; break;
        case kDtFmtCap: t.dtFmtCap = dtFmtCap; break;
        case kProtocol: t.protocol = protocol & 0xFFFFFFFFu; break;
        case kMultiGobMode: t.multiGobMode = multiGobMode; break;
        case kAuxFmt: t.auxFmt = auxFmt; break;
        case kLineBdw: t.lineBdw = lineBdw; break;
        case kFlowCtrlMode: t.flowCtrlMode = flowCtrlMode; break;
        case kRcMode: t.rcMode = rcMode; break;
        case kSkipFrame: t.skipFrame = skipFrame; break;
        case kSurperFr: t.surperFr = surperFr; break;
        case kAuxDelay: t.auxDelay = auxDelay; break;
        case kIsSvc: t.isSvc = isSvc; break;
        case kCompQuality: t.compQuality = compQuality != 0 ? 1 : 0; break;
        case kIsTile: t.isTile = isTile; break;
        case kCodecDeviceType: t.codecDeviceType = codecDeviceType; break;
        case kScaleMode: t.scaleMode = scaleMode; break;
        case kVideoCodecType: t.videoCodecType = videoCodecType; break;
        default: break;
        }
        t.Set(bit);
    }
}

MediaBitSet VideoCodecParameters::Compare(Parameters &other)
{
    MediaBitSet same(36);
    auto *o = dynamic_cast<VideoCodecCapability *>(&other);
    if (o == nullptr) {
        return same;
    }
    same.Set(kCodecType, codecType == o->codecType);
    same.Set(kResolution, resolution.width == o->resolution.width && resolution.height == o->resolution.height);
    same.Set(kBlocksPs, blocksPs == o->blocksPs);
    same.Set(kBlockspf, blockspf == o->blockspf);
    same.Set(kFrameRate, frameRate == o->frameRate);
    same.Set(kBitRate, bitRate == o->bitRate);
    same.Set(kBandWidth, bandWidth == o->bandWidth);
    same.Set(kFec, fec == o->fec);
    same.Set(kFecs, fecs == o->fecs);
    same.Set(kPacketMode, packetMode == o->packetMode);
    same.Set(kSliceMode, sliceMode == o->sliceMode);
    same.Set(kPayload, payload == o->payload);
    same.Set(kEffectPriority, effectPriority == o->effectPriority);
    same.Set(kLineBdw, lineBdw == o->lineBdw);
    same.Set(kFlowCtrlMode, flowCtrlMode == o->flowCtrlMode);
    same.Set(kRcMode, rcMode == o->rcMode);
    same.Set(kSkipFrame, skipFrame == o->skipFrame);
    same.Set(kSurperFr, surperFr == o->surperFr);
    same.Set(kAuxDelay, auxDelay == o->auxDelay);
    return same;
}
