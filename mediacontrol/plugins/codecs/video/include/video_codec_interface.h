// The video codec plug-in's parameter set and the interfaces through which the media-control
// server and the streams reach its codec controls and codec managers. The operations keep the
// order every user of these interfaces relies on.
#ifndef VIDEO_CODEC_INTERFACE_H
#define VIDEO_CODEC_INTERFACE_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "media_json.h"
#include "media_parameters.h"

class MediaControl;
class IMediaControl;
struct VideoDecoderChrStatistics;
struct VideoEncoderChrStatistics;

constexpr uint32_t kMediaVideoEnc = 0x2020000;
constexpr uint32_t kMediaVideoDec = 0x2030000;

struct VideoResolution {
    uint32_t width;
    uint32_t height;
};

// What a decode-status notification tells about a decoder.
struct VideoDecodeStatus {
    uint32_t width;
    uint32_t height;
    uint32_t value;
    uint8_t flag;
};

// One entry of a video codec's capability, and the member layout of every video parameter
// set. The flag bit of each member marks it as given; the numbering is shared with the
// media-control client and server. A capability entry writes its capability subset.
class VideoCodecCapability : public Parameters {
public:
    enum Bit : int {
        kCodecType = 0, kResolution = 1, kBlocksPs = 2, kBlockspf = 3, kFrameRate = 4, kBitRate = 5,
        kOriginBitRate = 6, kBandWidth = 7, kFec = 8, kFecs = 9, kPacketMode = 10, kSliceMode = 11, kPayload = 12,
        kEffectPriority = 13, kMaxLevel = 14, kProfile = 15, kDtFmtCap = 16, kProtocol = 17, kMaxFrameRate = 18,
        kMultiGobMode = 19, kAuxFmt = 20, kLineBdw = 21, kFlowCtrlMode = 22, kRcMode = 23, kSkipFrame = 24,
        kSurperFr = 25, kAuxDelay = 26, kIsSvc = 27, kCompQuality = 28, kCodecDeviceType = 29, kIsTile = 30,
        kScaleMode = 31, kWinHandle = 32, kVideoCodecType = 33, kIsSupportWindowOutput = 34,
    };
    static constexpr int kBitCount = 35;

    VideoCodecCapability() : Parameters(kBitCount) {}
    ~VideoCodecCapability() override = default;
    VideoCodecCapability(const VideoCodecCapability &) = default;
    VideoCodecCapability &operator=(const VideoCodecCapability &) = default;

    std::string ToString() override
    {
        MediaJson json;
        (void)ToJson(json);
        return json.ToStyledString();
    }
    // The capability subset of the given members.
    int ToJson(MediaJson &out) override
    {
        WriteCommon(out, 20);
        if (IsSet(kCodecDeviceType)) {
            out["codecDeviceType"] = MediaJson(codecDeviceType);
        }
        WriteTail(out);
        return 0;
    }
    int FromString(const std::string &) override { return 0; }
    // The name the codec's own callers use for FromString.
    int FromJson(const std::string &text) { return FromString(text); }

    int32_t codecType = 9;
    VideoResolution resolution{0, 0};
    uint32_t blocksPs = 0;
    uint32_t blockspf = 0;
    uint32_t frameRate = 0;
    uint32_t maxFrameRate = 0;
    uint32_t bitRate = 0;
    uint32_t originBitRate = 0;
    uint32_t bandWidth = 0;
    int32_t fec = 3;
    std::set<int32_t> fecs;
    int32_t packetMode = 0;
    uint32_t sliceMode = 0;
    uint32_t payload = 0;
    uint32_t effectPriority = 0;
    uint32_t maxLevel = 0;
    uint32_t profile = 0;
    uint64_t dtFmtCap = 0;
    uint64_t protocol = 0;
    bool multiGobMode = true;
    uint32_t auxFmt = 0;
    uint32_t lineBdw = 0;
    uint32_t flowCtrlMode = 0;
    uint32_t rcMode = 0;
    uint32_t skipFrame = 1;
    uint32_t surperFr = 0;
    uint32_t auxDelay = 0;
    bool isSvc = false;
    uint32_t compQuality = 100;
    int32_t codecDeviceType = 1;
    bool isTile = false;
    int32_t scaleMode = 2;
    uint32_t winHandle = 0;
    int32_t videoCodecType = 14;
    bool isSupportWindowOutput = false;

protected:
    // The given members of bits 0 to lastBit in bit order.
    void WriteCommon(MediaJson &out, int lastBit)
    {
        for (int bit = 0; bit <= lastBit; ++bit) {
            if (IsSet(bit)) {
                WriteMember(out, bit);
            }
        }
    }
    // Bits 30, 31 and 33.
    void WriteTail(MediaJson &out)
    {
        for (int bit : {kIsTile, kScaleMode, kVideoCodecType}) {
            if (IsSet(bit)) {
                WriteMember(out, bit);
            }
        }
    }
    void WriteMember(MediaJson &out, int bit)
    {
        switch (bit) {
        case kCodecType: out["codecType"] = MediaJson(codecType); break;
        case kResolution:
            out["resolution"]["width"] = MediaJson(resolution.width);
            out["resolution"]["height"] = MediaJson(resolution.height);
            break;
        case kBlocksPs: out["blocksPs"] = MediaJson(blocksPs); break;
        case kBlockspf: out["blockspf"] = MediaJson(blockspf); break;
        case kFrameRate: out["frameRate"] = MediaJson(frameRate); break;
        case kBitRate: out["bitRate"] = MediaJson(bitRate); break;
        case kOriginBitRate: out["originBitRate"] = MediaJson(originBitRate); break;
        case kBandWidth: out["bandWidth"] = MediaJson(bandWidth); break;
        case kFec: out["fec"] = MediaJson(fec); break;
        case kFecs: {
            // An empty set is still an array.
            MediaJson empty;
            (void)empty.Deserialize("[]");
            out["fecs"] = empty;
            MediaJson &array = out["fecs"];
            for (int32_t value : fecs) {
                array.Append(MediaJson(value));
            }
            break;
        }
        case kPacketMode: out["packetMode"] = MediaJson(packetMode); break;
        case kSliceMode: out["sliceMode"] = MediaJson(sliceMode); break;
        case kPayload: out["payload"] = MediaJson(payload); break;
        case kEffectPriority: out["effectPriority"] = MediaJson(effectPriority); break;
        case kMaxLevel: out["maxLevel"] = MediaJson(maxLevel); break;
        case kProfile: out["profile"] = MediaJson(profile); break;
        case kDtFmtCap: out["dtFmtCap"] = MediaJson(static_cast<unsigned long long>(dtFmtCap)); break;
        case kProtocol: out["protocol"] = MediaJson(static_cast<unsigned long long>(protocol)); break;
        case kMaxFrameRate: out["maxFrameRate"] = MediaJson(maxFrameRate); break;
        case kMultiGobMode: out["multiGobMode"] = MediaJson(multiGobMode); break;
        case kAuxFmt: out["auxFmt"] = MediaJson(auxFmt); break;
        case kLineBdw: out["lineBdw"] = MediaJson(lineBdw); break;
        case kFlowCtrlMode: out["flowCtrlMode"] = MediaJson(flowCtrlMode); break;
        case kRcMode: out["rcMode"] = MediaJson(rcMode); break;
        case kSkipFrame: out["skipFrame"] = MediaJson(skipFrame); break;
        case kSurperFr: out["surperFr"] = MediaJson(surperFr); break;
        case kAuxDelay: out["auxDelay"] = MediaJson(auxDelay); break;
        case kCompQuality: out["compQuality"] = MediaJson(compQuality); break;
        case kIsTile: out["isTile"] = MediaJson(isTile); break;
        case kScaleMode: out["scaleMode"] = MediaJson(scaleMode); break;
        case kVideoCodecType: out["videoCodecType"] = MediaJson(videoCodecType); break;
        default: break;
        }
    }
};

// The full parameter set of a video encoder or decoder; the codec plug-in implements its
// JSON reading, writing, copy and compare.
class VideoCodecParameters : public VideoCodecCapability {
public:
    VideoCodecParameters() = default;
    ~VideoCodecParameters() override;
    MediaBitSet Compare(Parameters &other) override;
    void CopyTo(Parameters &other) const override;
    std::string ToString() override;
    int ToJson(MediaJson &out) override;
    int FromString(const std::string &text) override;
};

// The interface of the video encoder and decoder controls (their Interfaces()).
class VideoCodecInterface {
public:
    virtual ~VideoCodecInterface() = default;
    virtual int SetCodecParam(Parameters &params) = 0;
    virtual int UpdateFromVideoCodec(Parameters &out) = 0;
    virtual void GetDecodeResolution(VideoResolution &out) = 0;
    virtual int UpdateRealFromVideoCodec(Parameters &out) = 0;
    virtual int ReconnectVideoCodec(MediaControl &source) = 0;
    virtual uint32_t GetEngineNo() = 0;
    virtual bool IsVideoLoop() = 0;
    virtual void FocreKeyFrame() = 0;
    virtual int Snapshot(uint32_t queueId, uint32_t memType) = 0;
    virtual int ConnectCodec(MediaControl &source) = 0;
    virtual std::unique_ptr<Parameters> CreateParam() = 0;
    virtual int SetMediaPictureMode(bool antiJitter) = 0;
    // The receiver's loss figures for the encoder's FEC, the two words of the record the RTP
    // channel delivers: the loss rate (a 32-bit float, percent) and the longest run of losses.
    virtual void SetRemotePktLost(const uint32_t fecInfo[2]) = 0;
    virtual int SetVideoLoop(uint32_t peerEngineNo, bool enable) = 0;
    virtual void ClearParams() = 0;
    virtual void RecvAuxAnnoCapReady() = 0;
    virtual int SetAnnotStatus(uint32_t direction, bool enable) = 0;
    virtual void SetVirtualCodec() = 0;
    // Makes the kept parameter set of that payload type current, if it is not already.
    virtual void SwitchPayload(int32_t payload) = 0;
    virtual int GetChrDecStatistics(VideoDecoderChrStatistics &out) = 0;
    virtual int GetChrEncStatistics(VideoEncoderChrStatistics &out) = 0;
};

// The interface of the video encoder and decoder media (their Interfaces()).
class VideoCodecManagerInterface {
public:
    virtual ~VideoCodecManagerInterface() = default;
    virtual void RecvDecodeStatus(uint32_t decoderId, const VideoDecodeStatus &status, uint32_t value) = 0;
    virtual void RecvKeyFrameRequest(uint32_t decoderId) = 0;
    virtual void RecvDecoderRecreateReq(uint32_t decoderId) = 0;
    virtual int GetCapabilty(std::vector<VideoCodecCapability> &out, uint32_t &maxChannel) = 0;
    virtual void UpdateVideoCodecRealInfo(std::map<uint32_t, VideoCodecParameters *> &streams) = 0;
    virtual void CodecResrcInsufficientNotify(const int32_t *eventData) = 0;
    virtual void RecvEncoderStatus(const int32_t *eventData) = 0;
};

#endif
