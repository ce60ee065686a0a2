#include "mouse_stream_groups.h"

#include "mouse_codec_interface.h"
#include "mouse_manager_interface.h"
#include "mouse_streams.h"
#include "stream_frame.h"

namespace {

const char *const kEncUnit = "MouseEncStreamGroup";
const char *const kDecUnit = "MouseDecStreamGroup";
const char *const kDataUnit = "MouseDataDecStreamGroup";
const char *const kTransferUnit = "MouseTransferStreamGroup";

const stream_frame::CreatorTexts kEnc = {
    "CreateStream",
    kEncUnit,
    "The number of streams exceeds the maximum.",
    "New encStream failed.",
    {"Create controllers failed, streamId %#x.", stream_frame::Args::Id},
    {"ConnectEncoder2Trans failed, streamId %#x.", stream_frame::Args::Id},
};

const stream_frame::CreatorTexts kTransfer = {
    "CreateStream",
    kTransferUnit,
    "the number of stream exceeds the maximum.",
    "create MouseTransferStream failed.",
    {"create controller from sourcetype failed.", stream_frame::Args::None},
    {"ConnectMouse2Transfer failed.", stream_frame::Args::None},
};

// The decode streams' creation: the local pointer stopped, the previous stream's video decoder
// found, then the frame's steps with the connection of the class.
template <typename Stream, typename Connect>
MediaStream *ForkDecodeStream(MediaStreamGroup &group, unsigned previousId, const char *unit,
                              const stream_frame::Text &connectionText, Connect connect)
{
    Media *mouseDec = IMedia::GetMedia(static_cast<int>(kMediaMouseDec));
    auto *manager = mouseDec != nullptr ? static_cast<MouseManagerInterface *>(mouseDec->Interfaces()) : nullptr;
    if (manager != nullptr) {
        (void)manager->StopLocalMouse();
    }
    MediaStream *previous = IMediaStream::QueryStreamById(previousId);
    if (previous == nullptr) {
        STREAM_LOG(ERROR, "ForkStreamFromStreamId", unit, "Query previous stream failed.");
        return nullptr;
    }
    MediaControl *videoDecoder = previous->GetController(0x2030000);
    if (videoDecoder == nullptr) {
        STREAM_LOG(ERROR, "ForkStreamFromStreamId", unit, "Get previous stream's controller failed.");
        return nullptr;
    }
    const stream_frame::CreatorTexts texts = {
        "ForkStreamFromStreamId",
        unit,
        "the number of stream exceeds the maximum.",
        "New mouse dec stream failed.",
        {"Mouse dec stream create controllers failed.", stream_frame::Args::None},
        connectionText,
    };
    return stream_frame::CreateStream<Stream>(
        group, texts, [](Stream &s) { return s.CreateController(); },
        [&](Stream &s) { return connect(s, *videoDecoder); });
}

MediaStream *ForkFromFirst(MediaStreamGroup &group, int streamType, const char *unit)
{
    MediaStream *previous = IMediaStream::QueryStream(streamType);
    if (previous == nullptr) {
        STREAM_LOG(ERROR, "CreateStream", unit, "Query previous stream failed.");
        return nullptr;
    }
    return group.ForkStreamFromStreamId(previous->StreamId());
}

} // namespace

// ---- MouseEncStreamGroup ----

MediaStream *MouseEncStreamGroup::CreateStream()
{
    return stream_frame::CreateStream<MouseEncStream>(
        *this, kEnc, [](MouseEncStream &s) { return s.CreateController(); },
        [](MouseEncStream &s) { return s.ConnectEncoder2Trans(); });
}

MediaStream *MouseEncStreamGroup::CreateStream(int)
{
    return stream_frame::NotSupported("CreateStream", kEncUnit, "Not support this method.");
}

MediaStream *MouseEncStreamGroup::CreateStreamFromSource(int)
{
    return stream_frame::NotSupported("CreateStreamFromSource", kEncUnit, "Not support this method.");
}

MediaStream *MouseEncStreamGroup::ForkStreamFromStreamId(unsigned)
{
    return stream_frame::NotSupported("ForkStreamFromStreamId", kEncUnit, "Not support this method.");
}

void MouseEncStreamGroup::DestoryStream(unsigned streamId)
{
    stream_frame::DestroyInGroup(*this, streamId);
}

// ---- MouseDecStreamGroup ----

MediaStream *MouseDecStreamGroup::CreateStream()
{
    return stream_frame::NotSupported("CreateStream", kDecUnit, "Use another CreateStream instead.");
}

MediaStream *MouseDecStreamGroup::CreateStream(int streamType)
{
    return ForkFromFirst(*this, streamType, kDecUnit);
}

MediaStream *MouseDecStreamGroup::CreateStreamFromSource(int)
{
    return stream_frame::NotSupported("CreateStreamFromSource", kDecUnit, "Not support this method.");
}

MediaStream *MouseDecStreamGroup::ForkStreamFromStreamId(unsigned previousId)
{
    // Two connection steps, each with its own text.
    const stream_frame::Text logged{"", stream_frame::Args::None};
    return ForkDecodeStream<MouseDecStream>(*this, previousId, kDecUnit, logged,
                                            [](MouseDecStream &s, MediaControl &videoDecoder) {
                                                if (s.ConnectRtp2Decoder() != 0) {
                                                    STREAM_LOG(ERROR, "ForkStreamFromStreamId", kDecUnit,
                                                               "Connect rtp to decoder failed.");
                                                    return -1;
                                                }
                                                if (s.ConnectMouse2Decoder(videoDecoder) != 0) {
                                                    STREAM_LOG(ERROR, "ForkStreamFromStreamId", kDecUnit,
                                                               "Connect mouse to previous stream failed.");
                                                    return -1;
                                                }
                                                return 0;
                                            });
}

void MouseDecStreamGroup::DestoryStream(unsigned streamId)
{
    stream_frame::DestroyInGroup(*this, streamId);
}

// ---- MouseDataDecStreamGroup ----

MediaStream *MouseDataDecStreamGroup::ForkStreamFromStreamId(unsigned previousId)
{
    const stream_frame::Text failed{"Connect controllers failed, streamType %d, streamId %#x.",
                                    stream_frame::Args::TypeId};
    return ForkDecodeStream<MouseDataDecStream>(
        *this, previousId, kDataUnit, failed,
        [](MouseDataDecStream &s, MediaControl &videoDecoder) { return s.ConnectQueue(videoDecoder); });
}

// ---- MouseTransferStreamGroup ----

MediaStream *MouseTransferStreamGroup::CreateStream(int sourceType)
{
    MediaStream *previous = GetAvailableStream();
    if (previous != nullptr) {
        STREAM_LOG(INFO, "CreateStream", kTransferUnit, "previous stream %#x exists", previous->StreamId());
        (void)previous->Stop();
        (void)previous->Release();
    }
    return stream_frame::CreateStream<MouseTransferStream>(
        *this, kTransfer, [sourceType](MouseTransferStream &s) { return s.CreateController(sourceType); },
        [](MouseTransferStream &s) { return s.ConnectMouse2Transfer(); });
}

void MouseTransferStreamGroup::DestoryStream(unsigned streamId)
{
    stream_frame::DestroyInGroup(*this, streamId);
}
