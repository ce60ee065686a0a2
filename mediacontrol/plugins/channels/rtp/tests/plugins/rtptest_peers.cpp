// The stand-in stream and codec plug-in of the RTP channel's server tests (see rtptest_peers.h).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "audio_codec_impl.h"
#include "audio_codec_interface.h"
#include "media_module.h"
#include "media_stream.h"
#include "rtp_channel_interface.h"
#include "rtp_channel_notify.h"
#include "rtptest_peers.h"
#include "video_codec_interface.h"
#include "vyra_os_queue.h"

// The video codec plug-in implements its parameter set; these copies serve this test plug-in only.
VideoCodecParameters::~VideoCodecParameters() = default;
// Leaves the comparison to the base class, so no codec field is looked at here.
MediaBitSet VideoCodecParameters::Compare(Parameters &other)
{
    return Parameters::Compare(other);
}
void VideoCodecParameters::CopyTo(Parameters &) const {}
std::string VideoCodecParameters::ToString()
{
    return "";
}
int VideoCodecParameters::ToJson(MediaJson &)
{
    return 0;
}
// Accepts any text and stores nothing; a 0 from here does not mean that the text was valid.
int VideoCodecParameters::FromString(const std::string &)
{
    return 0;
}

namespace {

// One object, built on first use, is shared by the controls, the observers and, through
// ScriptMedia, the tests. It is never deleted, so a pointer to it is not invalidated by a
// destructor at exit.
RtpTestScript &Script()
{
    static RtpTestScript *script = new RtpTestScript(); // lives past every reload
    return *script;
}

std::string Hex(uint32_t value)
{
    char text[16];
    // The # flag adds the 0x prefix except for zero, which prints as a plain 0. The longest
    // result, 0xffffffff, needs 11 bytes with its terminator.
    std::snprintf(text, sizeof(text), "%#x", value);
    return text;
}

// Handed out in steps of three: the first chain gets 0x7100 to 0x7102, the next starts at 0x7103.
// Video and audio streams draw from the same counter, so their numbers do not collide, and loading
// the module does not set it back.
std::atomic<uint32_t> g_nextQueue{kRtpTestFirstQueue};

// A video encoder whose parameters report the script's codec type; nothing else of it is used.
class CodecControl : public MediaControl, public VideoCodecInterface {
public:
    explicit CodecControl(IMedia &media) : MediaControl(media, 4) {}
    int OnStart(MediaStream *) override { return 0; }
    int OnStop(MediaStream *) override { return 0; }
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters &) override {}
    // The cast has to come before the conversion to void pointer. With two base classes the
    // interface part lies at another address than the object, and whoever casts the void pointer
    // back would otherwise use the wrong one.
    void *Interfaces() override { return static_cast<VideoCodecInterface *>(this); }
    std::unique_ptr<Parameters> CreateParam() override { return std::make_unique<VideoCodecParameters>(); }
    int UpdateFromVideoCodec(Parameters &out) override
    {
        // The cast is unchecked, so the caller must pass a VideoCodecParameters, which is what
        // CreateParam makes. The script is read on each call, so a test can change the type while
        // the stream exists.
        static_cast<VideoCodecParameters &>(out).codecType = Script().codecType;
        return 0;
    }
    int SetCodecParam(Parameters &) override { return 0; }
    void GetDecodeResolution(VideoResolution &) override {}
    int UpdateRealFromVideoCodec(Parameters &) override { return 0; }
    int ReconnectVideoCodec(MediaControl &) override { return 0; }
    uint32_t GetEngineNo() override { return 0; }
    bool IsVideoLoop() override { return false; }
    void FocreKeyFrame() override {}
    int Snapshot(uint32_t, uint32_t) override { return 0; }
    int ConnectCodec(MediaControl &) override { return 0; }
    int SetMediaPictureMode(bool) override { return 0; }
    void SetRemotePktLost(const uint32_t[2]) override {}
    int SetVideoLoop(uint32_t, bool) override { return 0; }
    void ClearParams() override {}
    void RecvAuxAnnoCapReady() override {}
    int SetAnnotStatus(uint32_t, bool) override { return 0; }
    void SetVirtualCodec() override {}
    void SwitchPayload(int32_t) override {}
    int GetChrDecStatistics(VideoDecoderChrStatistics &) override { return 0; }
    int GetChrEncStatistics(VideoEncoderChrStatistics &) override { return 0; }
    int CreateQueue(unsigned &queueId) override
    {
        // The script chooses between a queue that really exists and a bare number that is merely
        // unique.
        if (Script().realQueues) {
            OsShmQueueDesc desc{};
            desc.sizeClass = 1;
            desc.count = 8;
            uint32_t id = 0;
            const int ret = OsShmAdvancedBuffCreateQueue(&desc, &id);
            queueId = id;
            // Recorded only for real queues, so that a test can find the one made for its stream;
            // the numbered path leaves this field alone.
            Script().lastQueue = id;
            return ret;
        }
        // fetch_add returns the value before the addition, so the codec gets the first of the
        // three reserved numbers, and Build derives the other two from it.
        queueId = g_nextQueue.fetch_add(3);
        return 0;
    }
};

class CodecMedia : public Media {
public:
    CodecMedia() : Media(static_cast<int>(kRtpTestCodecType), "rtptest_codec") {}
    // Gives null and not an exception when memory runs out; Build tests the result of
    // CreateControl for null.
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) CodecControl(*this); }
    // The counterpart of the new in CreateControl: the control is freed in the same module that
    // allocated it.
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// An audio decoder whose real-time report is the script's; nothing else of it is used.
class AudioDecControl : public MediaControl, public AudioCodecInterface {
public:
    explicit AudioDecControl(IMedia &media) : MediaControl(media, 2) {}
    int OnStart(MediaStream *) override { return 0; }
    int OnStop(MediaStream *) override { return 0; }
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters &) override {}
    void *Interfaces() override { return static_cast<AudioCodecInterface *>(this); }
    int SetCodecParam(Parameters &) override { return 0; }
    int UpdateFromAudioCodec(Parameters &) override { return 0; }
    int UpdateRealFromAudioCodec(Parameters &out) override
    {
        // Unlike the video codec above, the type is checked here: any other parameter set is left
        // untouched and answered with -1.
        auto *real = dynamic_cast<AudioCodecBaseParameters *>(&out);
        if (real == nullptr) {
            return -1;
        }
        // The length is that of the destination, which must therefore not exceed the script's 16
        // bytes. The block is copied as it stands, with its halves still exchanged.
        std::memcpy(real->realDelay, Script().audioDelay, sizeof real->realDelay);
        real->sample = Script().audioSample;
        // The bit marks the group as filled; the parameter sets are read by their bits, so values
        // without it could go unnoticed.
        real->Set(AudioCodecBaseParameters::kCodecInfo);
        // The script's result comes after the fields are filled, so a test can have a complete
        // report together with an error code.
        return Script().audioRealResult;
    }
    int SendDtmf(const std::vector<char> &, const uint32_t &, const uint32_t &) override { return 0; }
    uint32_t GetChannelId() override { return 0; }
    int AddSource(uint32_t) override { return 0; }
    int DelSource(uint32_t) override { return 0; }
    void DisconnectAllSource() override {}
    void ConnectAllSource() override {}
    std::unique_ptr<Parameters> CreateParam() override { return std::make_unique<AudioCodecBaseParameters>(); }
    void SetRemotePktLost(const float &) override {}
    int GetChrDecStatistics(AudioDecoderChrStatistics &) override { return 0; }
    int GetChrEncStatistics(AudioEncoderChrStatistics &) override { return 0; }
};

class AudioDecMedia : public Media {
public:
    AudioDecMedia() : Media(static_cast<int>(kRtpTestAudioDecType), "rtptest_audio_dec") {}
    MediaControl *CreateControl(unsigned) override { return new (std::nothrow) AudioDecControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// Offers no controls. It exists so that a test in another module can look up this type and reach
// the script through Interfaces().
class ScriptMedia : public Media {
public:
    ScriptMedia() : Media(static_cast<int>(kRtpTestScriptType), "rtptest_script") {}
    void *Interfaces() override { return &Script(); }
};

// Records every event of its channel; on a payload change it may call the channel back, as a
// stream does when it follows the new payload.
class ChannelObserver : public RtpChannelNotify {
public:
    explicit ChannelObserver(uint32_t streamId) : streamId_(streamId) {}
    void RecvIframeRequest(MediaControl &) override { Note("iframe", ""); }
    void RecvFlowRequest(MediaControl &, std::vector<RtpFlowInfo> &flows) override { Note("flowRequest", Flows(flows)); }
    void RecvFlowIndication(MediaControl &, std::vector<RtpFlowInfo> &flows) override
    {
        Note("flowIndication", Flows(flows));
    }
    void RecvRateAdjustRequest(MediaControl &, uint32_t rate) override { Note("rate", std::to_string(rate)); }
    void RecvPayloadChanged(MediaControl &channel, uint8_t pt) override
    {
        // The event is noted before the lock below is taken, since Note locks the same
        // non-recursive mutex.
        Note("payload", std::to_string(pt));
        if (Script().callBackOnPayload) {
            auto *rtp = static_cast<RtpInterface *>(channel.Interfaces());
            // The lock is held across GetPayloadType. That call must not raise another observer
            // event on this thread, because Note would then wait for a mutex its own thread holds.
            std::lock_guard<std::mutex> guard(Script().lock);
            Script().calledBackPayload.push_back(rtp->GetPayloadType());
        }
    }
    void RecvAdjustFec(MediaControl &, const void *block) override
    {
        uint32_t words[2];
        // Reads exactly 8 bytes, so the block must be at least that long; copying makes its
        // alignment irrelevant. Words 3 and 5 are noted as "fec 3,5".
        std::memcpy(words, block, sizeof(words));
        Note("fec", std::to_string(words[0]) + "," + std::to_string(words[1]));
    }
    void RecvReduceSendBitRate(MediaControl &, uint32_t bitRate) override { Note("reduce", std::to_string(bitRate)); }

private:
    static std::string Flows(const std::vector<RtpFlowInfo> &flows)
    {
        std::string text = std::to_string(flows.size());
        if (!flows.empty()) {
            // Only the last flow is spelled out after the count. Two flows ending with ssrc 0x10,
            // rate 64 and name a give "2 0x10/64/a"; an empty list gives just "0".
            text += " " + Hex(flows.back().ssrc) + "/" + std::to_string(flows.back().bitRate) + "/" + flows.back().name;
        }
        return text;
    }
    // Stream 0x12 with rate 64 is noted as "0x12 rate 64". An event without a value keeps the
    // separating space, so an I-frame request ends in a blank that expected texts must include.
    void Note(const char *event, const std::string &value) { Script().Note(Hex(streamId_) + " " + event + " " + value); }
    uint32_t streamId_;
};

class ChainStream : public MediaStream {
public:
    ChainStream(MediaStreamGroup &group, unsigned id) : MediaStream(group, id) {}
    // Members are destroyed after this body, so observer_ is still alive while the controllers are
    // cleared and can take an event raised meanwhile.
    ~ChainStream() override { ClearController(); }
    int Start() override
    {
        // A control that fails to start is ignored, and the stream reports RUNNING regardless,
        // after all controls were asked.
        for (MediaControl *control : GetController()) {
            (void)control->Start();
        }
        RunStatusNotify(RUNNING);
        return 0;
    }
    int Stop() override
    {
        for (MediaControl *control : GetController()) {
            (void)control->Stop();
        }
        RunStatusNotify(STOP);
        return 0;
    }
    int Release() override
    {
        // The stream must have been created with new, and nothing may touch it after this call;
        // the return below uses no member.
        delete this;
        return 0;
    }
    std::string PrintStream() override { return "rtptest stream\r\n"; }

    // The codec, then the channel with the codec's queues connected to it; an audio decode
    // stream has the channel, then the audio decoder.
    bool Build()
    {
        // The audio branch returns before an observer is made, so audio streams put no channel
        // events into the script.
        if (StreamType() == static_cast<int>(kRtpTestAudioStreamType)) {
            MediaControl *channel = CreateControl(static_cast<int>(kMediaChannelRtp), 0u);
            MediaControl *decoder =
                channel != nullptr ? CreateControl(static_cast<int>(kRtpTestAudioDecType), 0u) : nullptr;
            if (decoder == nullptr) {
                // A control already made stays with the stream; CreateStream releases the stream
                // on failure, and the destructor clears its controllers.
                return false;
            }
            const unsigned queue = g_nextQueue.fetch_add(3);
            std::vector<unsigned> queues = {queue, queue + 1, queue + 2};
            channel->ConnectQueue(queues, *decoder);
            return true;
        }
        MediaControl *codec = CreateControl(static_cast<int>(kRtpTestCodecType), 0u);
        MediaControl *channel = codec != nullptr ? CreateControl(static_cast<int>(kMediaChannelRtp), 0u) : nullptr;
        if (channel == nullptr) {
            return false;
        }
        unsigned queue = 0;
        (void)codec->CreateQueue(queue);
        std::vector<unsigned> queues = {queue, queue + 1, queue + 2};
        if (Script().realQueues) {
            // In this mode just one queue was created. The two derived ids would name queues that
            // nobody made here, so they are dropped before the channel sees them.
            queues.resize(1);
        }
        channel->ConnectQueue(queues, *codec);
        // Comes last because it needs the finished channel. The observer carries the stream id,
        // which tells the streams apart in the shared event list.
        observer_.reset(new ChannelObserver(StreamId()));
        observer_->Listen(*channel);
        return true;
    }

private:
    std::unique_ptr<ChannelObserver> observer_;
};

class ChainGroup : public MediaStreamGroup {
public:
    explicit ChainGroup(uint32_t type = kRtpTestStreamType) : MediaStreamGroup(static_cast<int>(type), 160) {}
    MediaStream *CreateStream() override
    {
        unsigned id = GenerateId();
        // Id 0 means that none could be generated, so no stream is built.
        if (id == 0) {
            return nullptr;
        }
        auto *stream = new ChainStream(*this, id);
        if (!stream->Build()) {
            // Frees the half-built stream through the same path as a finished one, including the
            // controls it already holds.
            stream->Release();
            return nullptr;
        }
        return stream;
    }
};

} // namespace

// Names the same five types that the load function registers; a type added to one list has to be
// added to the other.
MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    types->push_back(kRtpTestScriptType);
    types->push_back(kRtpTestCodecType);
    types->push_back(kRtpTestStreamType);
    types->push_back(kRtpTestAudioDecType);
    types->push_back(kRtpTestAudioStreamType);
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    {
        // The lock covers just the reset and is released before anything is registered. realQueues
        // and lastQueue are not reset, so they keep their values across a load.
        std::lock_guard<std::mutex> guard(Script().lock);
        Script().events.clear();
        Script().callBackOnPayload = false;
        Script().calledBackPayload.clear();
        Script().codecType = 9;
        Script().audioRealResult = 0;
        std::memset(Script().audioDelay, 0, sizeof Script().audioDelay);
        Script().audioSample = 0;
    }
    Parameters params(info->queueServerName);
    // The object is passed by reference and no pointer is kept here; unloading finds it again by
    // its type and shuts it down.
    Media::RegisterMedia(*new ScriptMedia(), params);
    Media::RegisterMedia(*new CodecMedia(), params);
    MediaStreamGroup::RegisterGroup(*new ChainGroup());
    Media::RegisterMedia(*new AudioDecMedia(), params);
    // The same group class serves both stream types; Build reads the type to decide which chain to
    // make.
    MediaStreamGroup::RegisterGroup(*new ChainGroup(kRtpTestAudioStreamType));
    info->registeredTypes.push_back(kRtpTestScriptType);
    info->registeredTypes.push_back(kRtpTestCodecType);
    info->registeredTypes.push_back(kRtpTestStreamType);
    info->registeredTypes.push_back(kRtpTestAudioDecType);
    info->registeredTypes.push_back(kRtpTestAudioStreamType);
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t type)
{
    // The mask keeps the class digit of the type. 0x4010000 and 0x4080000 give 0x04000000 and are
    // stream groups; 0x2020000 gives 0x02000000 and 0x7E20000 gives 0x07000000, which are media
    // objects. The two kinds are looked up in different registries.
    if ((type & 0x0F000000u) == 0x04000000u) {
        MediaStreamGroup *group = MediaStreamGroup::GetGroup(static_cast<int>(type));
        if (group != nullptr) {
            group->Shutdown();
        }
        return;
    }
    Media *media = Media::GetRegisterMedia(static_cast<int>(type));
    // A type that is not registered is passed over silently, here and in the group branch.
    if (media != nullptr) {
        media->Shutdown();
    }
}
