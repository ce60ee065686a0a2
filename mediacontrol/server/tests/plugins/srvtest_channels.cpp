// The codec and channel plug-in of the server tests: video, audio and mouse codec media with
// their controls, and an RTP channel media with its channels, all following a script and
// recording what the server calls on them.
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio_codec_chr_statistics.h"
#include "audio_codec_interface.h"
#include "media_control.h"
#include "media_json.h"
#include "media_module.h"
#include "mouse_codec_interface.h"
#include "rtp_channel_interface.h"
#include "rtp_chr_statistics.h"
#include "srvtest_channels.h"
#include "srvtest_plugin_common.h"
#include "video_codec_chr_statistics.h"
#include "video_codec_interface.h"

// ---- the parameter sets, as far as the tests read them ----

VideoCodecParameters::~VideoCodecParameters() = default;
MediaBitSet VideoCodecParameters::Compare(Parameters &other)
{
    return Parameters::Compare(other);
}
void VideoCodecParameters::CopyTo(Parameters &other) const
{
    // The cast is unchecked, so the caller must pass an object of this same class. The assignment
    // replaces the target as a whole instead of merging into it.
    static_cast<VideoCodecParameters &>(other) = *this;
}
std::string VideoCodecParameters::ToString()
{
    MediaJson json;
    (void)ToJson(json);
    return json.ToStyledString();
}
int VideoCodecParameters::ToJson(MediaJson &out)
{
    WriteCommon(out, kVideoCodecType);
    return 0;
}
// Text that does not parse returns -1 before a member is touched. Otherwise a key that is present
// sets its member and its bit, and an absent one leaves both alone: {"bitRate":512} changes
// bitRate and marks kBitRate, while frameRate keeps its value.
int VideoCodecParameters::FromString(const std::string &text)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        return -1;
    }
    struct Key {
        const char *name;
        uint32_t *member;
        int bit;
    };
    // Each row ties a JSON key to the member it fills and the bit that marks it, so a new unsigned
    // member needs just one more row here.
    const Key keys[] = {{"frameRate", &frameRate, kFrameRate},
                        {"bitRate", &bitRate, kBitRate},
                        {"originBitRate", &originBitRate, kOriginBitRate},
                        {"payload", &payload, kPayload}};
    for (const Key &key : keys) {
        if (json.IsMember(key.name)) {
            *key.member = json[key.name].AsUInt();
            Set(key.bit);
        }
    }
    // The codec type is read as a signed number, so it does not fit the table of unsigned members
    // above.
    if (json.IsMember("codecType")) {
        codecType = json["codecType"].AsInt();
        Set(kCodecType);
    }
    return 0;
}

RtpParametersImpl::~RtpParametersImpl() = default;
void RtpParametersImpl::CopyTo(Parameters &other) const
{
    static_cast<RtpParametersImpl &>(other) = *this;
}
std::string RtpParametersImpl::ToString()
{
    MediaJson json;
    (void)ToJson(json);
    return json.ToStyledString();
}
int RtpParametersImpl::ToJson(MediaJson &out)
{
    // The context id is written whether or not its bit is set, unlike the bit rate below, which
    // appears just when it has been marked. UpdateRtpStatisticInfo relies on this, as it fills the
    // id without marking it.
    out["userContextId"] = MediaJson(userContextId);
    if (IsSet(kRealTimeStatis)) {
        out["realTimeStatis"]["bitRate"] = MediaJson(realTimeStatis.bitRate);
    }
    return 0;
}
// Follows the same rule as the video set: bad text returns -1 with nothing changed, and keys that
// are missing leave their members and bits as they were.
int RtpParametersImpl::FromString(const std::string &text)
{
    MediaJson json;
    if (GetJsonValue(text, json) != 0) {
        return -1;
    }
    if (json.IsMember("userContextId")) {
        userContextId = json["userContextId"].AsUInt();
        Set(kUserContextId);
    }
    if (json.IsMember("maxChannelBandwidth")) {
        maxChannelBandwidth = json["maxChannelBandwidth"].AsUInt();
        Set(kMaxChannelBandwidth);
    }
    if (json.IsMember("payload")) {
        // Just the low eight bits are kept, so a payload of 300 is stored as 44.
        payload = json["payload"].AsUInt() & 0xFFu;
        Set(kPayload);
    }
    struct Address {
        const char *name;
        RtpAddress *member;
        int bit;
    };
    // The RTP and RTCP addresses of one side share a bit. Giving localRtp alone therefore marks
    // the local side as set, while localRtcp keeps what it held before.
    const Address addresses[] = {{"localRtp", &localRtp, kLocal},
                                 {"localRtcp", &localRtcp, kLocal},
                                 {"remoteRtp", &remoteRtp, kRemote},
                                 {"remoteRtcp", &remoteRtcp, kRemote}};
    for (const Address &address : addresses) {
        if (json.IsMember(address.name)) {
            address.member->addr = json[address.name]["ip"].AsString();
            // The port is narrowed to 16 bits, so a larger number wraps: 65537 becomes 1.
            address.member->port = static_cast<uint16_t>(json[address.name]["port"].AsUInt());
            Set(address.bit);
        }
    }
    return 0;
}

namespace {

SrvTestChannelScript &Script()
{
    // The controls and managers below and the test work on this one object, whose address
    // ScriptMedia hands out. A test steers results by writing its fields, and loading resets
    // fields in place, so the address stays the same.
    static SrvTestChannelScript *script = new SrvTestChannelScript();  // lives past every reload
    return *script;
}

std::string Hex(uint32_t value)
{
    char text[16];
    // The # flag adds the 0x prefix except for zero, which prints as plain 0. The longest result,
    // 0x and eight digits with its null, takes 11 of the 16 bytes.
    std::snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// Counts a codec setter call; its result by the script.
int SetResult()
{
    std::lock_guard<std::mutex> guard(Script().lock);
    // Calls are numbered from 0 across the video, audio and mouse codecs together. With
    // refuseSetFrom at 2, the first two calls return 0 and the third and later ones return 5. A
    // negative value refuses none.
    int n = Script().setCount++;
    return Script().refuseSetFrom >= 0 && n >= Script().refuseSetFrom ? 5 : 0;
}

// A parameter set of a codec that keeps its JSON text.
class TextParams : public Parameters {
public:
    std::string ToString() override { return text; }
    int FromString(const std::string &value) override
    {
        // Parsing serves as a check alone; the text is kept exactly as given, not written out
        // again from the parsed value. On a failure the previous text stays in place.
        MediaJson json;
        if (GetJsonValue(value, json) != 0) {
            return -1;
        }
        text = value;
        return 0;
    }
    std::string text;
};

using BaseControl = SrvTestControl;

class VideoControl : public VideoCodecInterface, public BaseControl {
public:
    explicit VideoControl(IMedia &media) : BaseControl(media) {}
    // The pointer loses its type on the way out, so it must first be cast to the interface the
    // receiver will cast back to. In a class with several bases, the address of the object need
    // not be the address of that interface.
    void *Interfaces() override { return static_cast<VideoCodecInterface *>(this); }
    int SetCodecParam(Parameters &params) override
    {
        // The cast expects a set of the kind CreateParam returns.
        auto &video = static_cast<VideoCodecParameters &>(params);
        // The note is made before the result is chosen, so refused calls are recorded as well. The
        // last value tells whether the origin bit rate was given, which separates an explicit 0
        // from a missing one.
        Script().Note("video set " + Hex(GetControlId()) + " bitRate=" + std::to_string(video.bitRate) +
                      " origin=" + std::to_string(video.originBitRate) + " given6=" +
                      std::to_string(video.IsSet(VideoCodecCapability::kOriginBitRate)));
        return SetResult();
    }
    int UpdateFromVideoCodec(Parameters &) override { return 0; }
    void GetDecodeResolution(VideoResolution &) override {}
    int UpdateRealFromVideoCodec(Parameters &out) override
    {
        auto &video = static_cast<VideoCodecParameters &>(out);
        // The values are filled in and marked before the scripted result is returned, so a call
        // that reports failure also leaves 2048 and 30 behind.
        video.bitRate = 2048;
        video.Set(VideoCodecCapability::kBitRate);
        video.frameRate = 30;
        video.Set(VideoCodecCapability::kFrameRate);
        return Script().realResult;
    }
    int ReconnectVideoCodec(MediaControl &) override { return 0; }
    uint32_t GetEngineNo() override { return 0; }
    bool IsVideoLoop() override { return false; }
    void FocreKeyFrame() override {}
    int Snapshot(uint32_t, uint32_t) override { return 0; }
    int ConnectCodec(MediaControl &) override { return 0; }
    std::unique_ptr<Parameters> CreateParam() override { return std::make_unique<VideoCodecParameters>(); }
    int SetMediaPictureMode(bool) override { return 0; }
    void SetRemotePktLost(const uint32_t[2]) override {}
    int SetVideoLoop(uint32_t, bool) override { return 0; }
    void ClearParams() override { Script().Note("video clear"); }
    void RecvAuxAnnoCapReady() override {}
    int SetAnnotStatus(uint32_t, bool) override { return 0; }
    void SetVirtualCodec() override {}
    void SwitchPayload(int32_t payload) override { Script().Note("switch payload " + std::to_string(payload)); }
    // The result slots of the statistics are 0 for the video encoder, 1 for the video decoder, 2
    // for the audio encoder, 3 for the audio decoder and 4 for the RTP channel. The decoder
    // reports a width of 1920 and the encoder 1280, so mixing them up is visible.
    int GetChrDecStatistics(VideoDecoderChrStatistics &out) override
    {
        out.imageWidth = 1920;
        out.secType = Script().chrSecType;
        return Script().chrResults[1];
    }
    int GetChrEncStatistics(VideoEncoderChrStatistics &out) override
    {
        out.imageWidth = 1280;
        out.secType = Script().chrSecType;
        // Each byte differs from the others, so a copy that drops or swaps part of the 64-bit
        // counter changes the value noticeably.
        out.afterPreProcessFrmCnt = 0x0102030405060708ull;
        return Script().chrResults[0];
    }
};

class AudioControl : public AudioCodecInterface, public BaseControl {
public:
    explicit AudioControl(IMedia &media) : BaseControl(media) {}
    void *Interfaces() override { return static_cast<AudioCodecInterface *>(this); }
    int SetCodecParam(Parameters &params) override
    {
        // The text set is noted as the caller supplied it, since TextParams does not reformat it.
        // The cast needs a set made by CreateParam of this class.
        Script().Note("audio set " + static_cast<TextParams &>(params).text);
        return SetResult();
    }
    int UpdateFromAudioCodec(Parameters &) override { return 0; }
    int UpdateRealFromAudioCodec(Parameters &out) override
    {
        // This replaces the whole text of the set, and does so even when the scripted result is a
        // failure.
        static_cast<TextParams &>(out).text = "{\"delay\":40}";
        return Script().realResult;
    }
    int SendDtmf(const std::vector<char> &, const uint32_t &, const uint32_t &) override { return 0; }
    uint32_t GetChannelId() override { return 0; }
    int AddSource(uint32_t) override { return 0; }
    int DelSource(uint32_t) override { return 0; }
    void DisconnectAllSource() override {}
    void ConnectAllSource() override {}
    std::unique_ptr<Parameters> CreateParam() override { return std::make_unique<TextParams>(); }
    void SetRemotePktLost(const float &) override {}
    int GetChrDecStatistics(AudioDecoderChrStatistics &out) override
    {
        out.reserved0 = -1;
        out.reserved1 = -1;
        // The three copies write ten, ten and nine characters with no terminating null. Bytes of
        // the fields beyond them stay as the caller left them.
        std::memcpy(out.text0, "0123456789", 10);
        std::memcpy(out.text1, "abcdefghij", 10);
        std::memcpy(out.text2, "ABCDEFGHI", 9);
        out.dstJitter100 = 100;
        return Script().chrResults[3];
    }
    int GetChrEncStatistics(AudioEncoderChrStatistics &out) override
    {
        out.encRate = 48000;
        return Script().chrResults[2];
    }
};

class MouseControl : public MouseCodecInterface, public BaseControl {
public:
    explicit MouseControl(IMedia &media) : BaseControl(media) {}
    void *Interfaces() override { return static_cast<MouseCodecInterface *>(this); }
    uint32_t GetEngineNo() override { return 0; }
    int ConnectCodec(IMediaControl *) override { return 0; }
    std::unique_ptr<Parameters> CreateParam() override { return std::make_unique<TextParams>(); }
    MouseCaptureRegion GetCaptureRegion() override { return {0, 0, 0, 0}; }
    int SetCodecParam(Parameters &params) override
    {
        // The mouse codec uses the same call counter as video and audio, so its calls also move
        // the point at which refusals begin.
        Script().Note("mouse set " + static_cast<TextParams &>(params).text);
        return SetResult();
    }
    int ShowMouse(bool) override { return 0; }
};

class RtpControl : public RtpInterface, public BaseControl {
public:
    explicit RtpControl(IMedia &media) : BaseControl(media) {}
    void *Interfaces() override { return static_cast<RtpInterface *>(this); }
    void SetDirection(int) override {}
    void SetChannelType(int) override {}
    int RequestIframe() override { return 0; }
    int RequestFlowControl(uint32_t) override { return 0; }
    // The parameters are stored just when the scripted result is 0, so GetRtpParam returns the
    // last accepted set and a refused update leaves it intact. Storing replaces the former set, so
    // values are not merged across updates.
    int UpdateParam(Parameters &params) override
    {
        Script().Note("rtp set " + Hex(GetControlId()));
        if (Script().rtpSetResult == 0) {
            params.CopyTo(own_);
        }
        return Script().rtpSetResult;
    }
    int GetRtpParam(Parameters &out) override
    {
        // The stored set is copied out whatever the scripted result says. Before the first
        // accepted update that is a default-constructed set.
        own_.CopyTo(out);
        return Script().rtpGetResult;
    }
    int UpdateRealFromRtpChannel(RtpParametersImpl &out) override
    {
        out.realTimeStatis.bitRate = 1234;
        out.Set(RtpParametersImpl::kRealTimeStatis);
        return Script().realResult;
    }
    std::unique_ptr<RtpParametersImpl> CreateRtpParam() override { return std::make_unique<RtpParametersImpl>(); }
    int UpdateCryptoInfoToRtpChannel(RtpParametersImpl &params) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        // A copy is recorded, so the entry stays as it was at the call even if the caller changes
        // or destroys its set afterwards. It is added for refused calls too.
        Script().crypto.push_back(std::make_shared<RtpParametersImpl>(params));
        return Script().cryptoResult;
    }
    uint32_t GetBufferPoolQueue() override { return 0; }
    void SetUserParam(uint32_t userId, uint8_t a, uint8_t b, uint8_t c) override
    {
        // The eight-bit arguments are promoted to int by to_string, so they are noted as numbers
        // and not as characters.
        Script().Note("user " + std::to_string(userId) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                      std::to_string(c) + " on " + Hex(GetControlId()));
    }
    int UpdateVideoPro(uint8_t) override { return 0; }
    int GetChrStatistics(RtpChrStatistics &out) override
    {
        out.lossAlarm = Script().chrLossAlarm;
        out.lostRate = Script().chrLostRate;
        // This count is fixed, while the loss alarm and the lost rate come from the script, so a
        // test can vary those two.
        out.errorPacketsTotal = 7;
        return Script().chrResults[4];
    }
    uint8_t GetPayloadType() override { return Script().payloadType; }

private:
    RtpParametersImpl own_;
};

// Supplies the control life cycle for a media whose controls need nothing but the media itself. A
// control is allocated here and belongs to the caller until it is handed back for deletion.
// Deleting goes through the base class reference, which requires MediaControl to have a virtual
// destructor.
template <typename Control> class ControlMedia : public Media {
public:
    ControlMedia(uint32_t type, const char *name) : Media(static_cast<int>(type), name) {}
    MediaControl *CreateControl(unsigned) override { return new Control(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

class VideoManager : public VideoCodecManagerInterface, public ControlMedia<VideoControl> {
public:
    VideoManager(uint32_t type, const char *name, int slot) : ControlMedia(type, name), slot_(slot) {}
    void *Interfaces() override { return static_cast<VideoCodecManagerInterface *>(this); }
    void RecvDecodeStatus(uint32_t, const VideoDecodeStatus &, uint32_t) override {}
    void RecvKeyFrameRequest(uint32_t) override {}
    void RecvDecoderRecreateReq(uint32_t) override {}
    int GetCapabilty(std::vector<VideoCodecCapability> &out, uint32_t &maxChannel) override
    {
        // The scripted number selects the case: -1 fails and leaves both outputs alone, -2 gives
        // one entry with nothing set, 0 succeeds with an empty list, and 2 gives codec types 1 and
        // 2 at 30 frames.
        int entries = Script().capEntries[slot_];
        if (entries == -1) {
            return -1;
        }
        // The slot is added so that the two video managers answer differently: 4 channels for the
        // encoder in slot 0 and 5 for the decoder in slot 1.
        maxChannel = 4u + static_cast<uint32_t>(slot_);
        if (entries == -2) {
            out.emplace_back();  // nothing given: no JSON text
            return 0;
        }
        for (int i = 0; i < entries; ++i) {
            VideoCodecCapability entry;
            entry.codecType = i + 1;
            entry.Set(VideoCodecCapability::kCodecType);
            entry.frameRate = 30;
            entry.Set(VideoCodecCapability::kFrameRate);
            out.push_back(entry);
        }
        return 0;
    }
    // Every stream's set gets the frame rate of the script, in one call.
    void UpdateVideoCodecRealInfo(std::map<uint32_t, VideoCodecParameters *> &streams) override
    {
        // Noting the number of streams lets a test tell one call for several streams from a call
        // per stream. The sets belong to the caller and are changed in place through the pointers
        // in the map.
        Script().Note("video real " + std::to_string(streams.size()));
        for (auto &stream : streams) {
            stream.second->frameRate = Script().realFrameRate;
            stream.second->Set(VideoCodecCapability::kFrameRate);
        }
    }
    void CodecResrcInsufficientNotify(const int32_t *) override {}
    void RecvEncoderStatus(const int32_t *) override {}

private:
    int slot_;
};

class AudioManager : public AudioCodecManagerInterface, public ControlMedia<AudioControl> {
public:
    AudioManager(uint32_t type, const char *name, int slot) : ControlMedia(type, name), slot_(slot) {}
    void *Interfaces() override { return static_cast<AudioCodecManagerInterface *>(this); }
    int GetCapabilty(std::vector<std::unique_ptr<Parameters>> &out, uint32_t &maxChannel) override
    {
        // As for video, -1 fails with the outputs untouched. Other negative values simply add no
        // entries here, and the codec numbers start at 0 instead of 1.
        int entries = Script().capEntries[slot_];
        if (entries == -1) {
            return -1;
        }
        // The decoder in slot 2 reports 18 channels and the encoder in slot 3 reports 19.
        maxChannel = 16u + static_cast<uint32_t>(slot_);
        for (int i = 0; i < entries; ++i) {
            auto entry = std::make_unique<TextParams>();
            entry->text = "{\"codec\":" + std::to_string(i) + "}";
            out.push_back(std::move(entry));
        }
        return 0;
    }
    void NotifyBandwidth(uint32_t, int32_t) override {}
    void SetExtraDelay(int32_t) override {}

private:
    int slot_;
};

class RtpManager : public RtpManagerInterface, public ControlMedia<RtpControl> {
public:
    RtpManager() : ControlMedia(kMediaChannelRtp, "RtpChannel") {}
    void *Interfaces() override { return static_cast<RtpManagerInterface *>(this); }
    int InitializeMediaProcess() override { return 0; }
    int RequestMultiFlowControl(std::unordered_map<uint32_t, uint32_t> &) override { return 0; }
    int SetLogPrintTh(uint32_t lineId, const RtpLogThreshold &th) override
    {
        // The thresholds are noted before the scripted result is returned, so a refused call can
        // be checked for its values as well.
        Script().Note("threshold " + std::to_string(lineId) + " " + std::to_string(th.loss) + " " +
                      std::to_string(th.jitter) + " " + std::to_string(th.delay));
        return Script().thresholdResult;
    }
    void UpdateRtpStatisticInfo(std::unordered_map<uint32_t, RtpParametersImpl *> &streams) override
    {
        Script().Note("rtp real " + std::to_string(streams.size()));
        for (auto &stream : streams) {
            // Each set receives its own map key as context id, which shows whether the results
            // were matched to the right streams.
            stream.second->userContextId = stream.first;
        }
    }
    int DispatchMsg(const char *data, uint32_t length) override
    {
        // The length bounds the copy, so the message needs no terminating null and may contain
        // null bytes.
        Script().Note("dispatch " + std::string(data, length));
        return 0;
    }
    int RequestLocalAddress(RtpLocalAddress &in, RtpLocalAddress &out) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        // The request is recorded before the output is written, so the entry keeps the original
        // port even if the caller passes the same object for both arguments.
        Script().requested.push_back(in);
        // The answer repeats the request with port 40000 in place of its own, and is filled in
        // even when the scripted result is a failure.
        out = in;
        out.port = 40000;
        return Script().requestResult;
    }
    int FreeLocalAddress(RtpLocalAddress &address) override
    {
        std::lock_guard<std::mutex> guard(Script().lock);
        // The address is recorded whatever result is returned, so a test can compare it with those
        // handed out earlier.
        Script().freed.push_back(address);
        return Script().freeResult;
    }
};

class ScriptMedia : public Media {
public:
    ScriptMedia() : Media(static_cast<int>(kSrvTestChannelScriptType), "srvtest channel script") {}
    // The script travels as an untyped pointer, so the receiver must cast it back to exactly
    // SrvTestChannelScript.
    void *Interfaces() override { return &Script(); }
};

// This list answers the query and fills the registered types after loading. It has to match the
// media registered in the load function: a type added in one place must be added in the other.
const uint32_t kTypes[] = {kSrvTestChannelScriptType, kMediaVideoEnc, kMediaVideoDec, kMediaAudioDec, kMediaAudioEnc,
                           kMediaMouseEnc, kMediaChannelRtp};

} // namespace

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    for (uint32_t type : kTypes) {
        // The types are appended, so entries already in the caller's list remain.
        types->push_back(type);
    }
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    {
        SrvTestChannelScript &s = Script();
        // The lock is held for this block alone and is released before the media are registered.
        std::lock_guard<std::mutex> guard(s.lock);
        s.calls.clear();
        // A negative start means no setter call is refused, and the counter goes back to 0 so that
        // the numbering begins afresh with each load.
        s.refuseSetFrom = -1;
        s.setCount = 0;
        std::fill(std::begin(s.capEntries), std::end(s.capEntries), 0);
        s.realResult = 0;
        s.realFrameRate = 30;
        s.payloadType = 96;
        s.rtpSetResult = s.rtpGetResult = s.cryptoResult = s.thresholdResult = s.requestResult = s.freeResult = 0;
        s.crypto.clear();
        s.requested.clear();
        s.freed.clear();
    }
    Parameters params(info->queueServerName);
    Media::RegisterMedia(*new ScriptMedia(), params);
    // The last argument is the index into capEntries: video encoder 0, video decoder 1, audio
    // decoder 2, audio encoder 3. The audio pair is the other way round in chrResults, where the
    // encoder has 2 and the decoder 3.
    Media::RegisterMedia(*new VideoManager(kMediaVideoEnc, "VideoEncoder", 0), params);
    Media::RegisterMedia(*new VideoManager(kMediaVideoDec, "VideoDecoder", 1), params);
    Media::RegisterMedia(*new AudioManager(kMediaAudioDec, "AudioDecoder", 2), params);
    Media::RegisterMedia(*new AudioManager(kMediaAudioEnc, "AudioEncMan", 3), params);
    Media::RegisterMedia(*new ControlMedia<MouseControl>(kMediaMouseEnc, "MouseEncManager"), params);
    Media::RegisterMedia(*new RtpManager(), params);
    for (uint32_t type : kTypes) {
        info->registeredTypes.push_back(type);
    }
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    // Unloading works on one type at a time and leaves the script alone, so the calls recorded so
    // far are not cleared until the next load.
    SrvTestUnloadType(type);
}
