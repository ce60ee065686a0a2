// A share stream group (0x4010000) and an RTP channel (0x3000000) standing in, for the tests
// that boot the media-control service, for the video-encode stream and the RTP channel until
// those are built. A stream made from a source holds the source, the video encoder and the
// channel, in the order the encoder relies on: created with the channel's queues, started as
// channel, source, connection, encoder, stopped as source, encoder, channel, and released
// with its queue given back before the controls close.
#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_module.h"
#include "media_stream.h"
#include "video_codec_interface.h"

namespace {

constexpr int kChannelRtp = 0x3000000;
constexpr int kStreamShare = 0x4010000;
constexpr int kVideoEncoder = 0x2020000;
// The channel's queue ids: the first is the one the encoder writes into.
constexpr unsigned kQueues[] = {0x61, 0x62};

class ChannelControl : public MediaControl {
public:
    explicit ChannelControl(IMedia &media) : MediaControl(media, 4) {}
    int OnStart(MediaStream *) override { return 0; }
    int OnStop(MediaStream *) override { return 0; }
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters &) override {}
};

class Channel : public Media {
public:
    Channel() : Media(kChannelRtp, "TestRtpChannel") {}
    MediaControl *CreateControl(unsigned) override { return new ChannelControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

class ShareStream : public MediaStream {
public:
    ShareStream(MediaStreamGroup &group, unsigned id) : MediaStream(group, id) {}

    // false when a control cannot be made; what was made is closed by Release.
    bool Build(int source)
    {
        source_ = CreateControl(source, static_cast<unsigned>(source));
        encoder_ = CreateControl(kVideoEncoder, 0u);
        channel_ = CreateControl(kChannelRtp, static_cast<unsigned>(kChannelRtp));
        if (source_ == nullptr || encoder_ == nullptr || channel_ == nullptr) {
            return false;
        }
        std::vector<unsigned> queues(std::begin(kQueues), std::end(kQueues));
        encoder_->ConnectQueue(queues, *channel_);
        return true;
    }
    int Start() override
    {
        if (channel_->Start() != 0 || source_->Start() != 0) {
            return -1;
        }
        // The stream does not depend on the connection's answer: the encoder retries it.
        (void)static_cast<VideoCodecInterface *>(encoder_->Interfaces())->ConnectCodec(*source_);
        if (encoder_->Start() != 0) {
            return -1;
        }
        RunStatusNotify(RUNNING);
        return 0;
    }
    int Stop() override
    {
        (void)source_->Stop();
        (void)encoder_->Stop();
        (void)channel_->Stop();
        RunStatusNotify(STOP);
        return 0;
    }
    int Release() override
    {
        if (encoder_ != nullptr && source_ != nullptr) {
            encoder_->DisconnectQueue(kQueues[0], *source_);
        }
        ClearController();
        delete this;
        return 0;
    }

private:
    MediaControl *source_ = nullptr;
    MediaControl *encoder_ = nullptr;
    MediaControl *channel_ = nullptr;
};

class ShareGroup : public MediaStreamGroup {
public:
    ShareGroup() : MediaStreamGroup(kStreamShare, 16) {}
    MediaStream *CreateStreamFromSource(int source) override
    {
        unsigned id = GenerateId();
        if (id == 0) {
            return nullptr;
        }
        auto *stream = new ShareStream(*this, id);
        if (!stream->Build(source)) {
            (void)stream->Release();
            return nullptr;
        }
        return stream;
    }
};

} // namespace

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_query(const char *, std::vector<uint32_t> *types)
{
    types->push_back(static_cast<uint32_t>(kChannelRtp));
    types->push_back(static_cast<uint32_t>(kStreamShare));
}

MEDIA_MODULE_ENTRY int vyra_mediacontrol_module_load(LoadInfo *info)
{
    Parameters params(info->queueServerName);
    Media::RegisterMedia(*new Channel(), params);
    info->registeredTypes.push_back(static_cast<uint32_t>(kChannelRtp));
    (void)MediaStreamGroup::RegisterGroup(*new ShareGroup());
    info->registeredTypes.push_back(static_cast<uint32_t>(kStreamShare));
    return 0;
}

MEDIA_MODULE_ENTRY void vyra_mediacontrol_module_unload(uint32_t) {}
