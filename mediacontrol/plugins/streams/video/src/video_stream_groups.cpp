/*
 * Groups that create and destroy the video streams, one group class for each kind. Creation goes
 * through the template stream_frame::CreateStream, which gets the group, a set of log texts and
 * two steps: one that makes the controllers and one that connects them. Ways of creation that a
 * group does not offer end in stream_frame::NotSupported. The decode group also delays preview
 * updates: FlushStreamsDisplay stores the list of streams and starts a timer, which hands over to
 * RefreshDisplay.
 */
#include "video_stream_groups.h"

#include <algorithm>

#include "stream_frame.h"
#include "video_decode_stream.h"
#include "video_encode_stream.h"
#include "video_loop_streams.h"

namespace {

const char *const kEncUnit = "VideoEncodeStreamGroup";
const char *const kDecUnit = "VideoDecodeStreamGroup";

// The last two entries belong to the controller step and the connection step. The Args value has
// to fit the placeholders of its text: None for no placeholder, Id for one, TypeId for two.
const stream_frame::CreatorTexts kEncByDevice = {
    "CreateStream",
    kEncUnit,
    "the number of stream exceeds the maximum.",
    "new vid enc stream failed",
    {"Create controller failed.", stream_frame::Args::None},
    {"ConnectEnc2Rtp failed, streamId %#x.", stream_frame::Args::Id},
};

const stream_frame::CreatorTexts kEncBySource = {
    "CreateStreamFromSource",
    kEncUnit,
    "The number of streams exceeds the maximum.",
    "New encStream failed.",
    {"Create controllers failed, streamId %#x.", stream_frame::Args::Id},
    {"ConnectEnc2Rtp failed, streamId %#x.", stream_frame::Args::Id},
};

const stream_frame::CreatorTexts kDec = {
    "CreateStream",
    kDecUnit,
    "The number of streams exceeds the maximum.",
    "New decStream failed.",
    {"Create controllers failed, streamType %#x, streamId %#x.", stream_frame::Args::TypeId},
    {"Connect rtp to decoder failed, streamType %d, streamId %#x.", stream_frame::Args::TypeId},
};

// The loop groups share all texts but the function and unit names. The connection text is null
// because these groups pass NoConnection, which returns 0 and so has no failure to log.
stream_frame::CreatorTexts LoopTexts(const char *function, const char *unit)
{
    return {function,
            unit,
            "the number of stream exceeds the maximum.",
            "new steam failed.",
            {"CreateController falied.", stream_frame::Args::None},
            {nullptr, stream_frame::Args::None}};
}

const stream_frame::CreatorTexts kInconfLoop = LoopTexts("CreateStream", "VideoLocalLoopStreamGroup");
const stream_frame::CreatorTexts kLocalLoop = LoopTexts("CreateStreamFromSource", "VideoLocalLoopStreamGroup");
const stream_frame::CreatorTexts kRemoteLoop = LoopTexts("CreateStream", "VideoRemoteLoopStreamGroup");

int NoConnection(MediaStream &)
{
    return 0;
}

} // namespace

// ---- VideoEncodeStreamGroup ----

MediaStream *VideoEncodeStreamGroup::CreateStream()
{
    return stream_frame::NotSupported("CreateStream", kEncUnit, "Not suport this func.");
}

// The overloads differ only in signedness: an unsigned argument is a device id and creates a
// stream, while a plain int selects the overload below, which does not. CreateStream(0u) therefore
// works where CreateStream(0) is refused. The captured type picks the CreateController overload in
// the same way.
MediaStream *VideoEncodeStreamGroup::CreateStream(unsigned deviceId)
{
    return stream_frame::CreateStream<VideoEncodeStream>(
        *this, kEncByDevice, [deviceId](VideoEncodeStream &s) { return s.CreateController(deviceId); },
        [](VideoEncodeStream &s) { return s.ConnectEnc2Rtp(); });
}

MediaStream *VideoEncodeStreamGroup::CreateStream(int)
{
    return stream_frame::NotSupported("CreateStream", kEncUnit, "Not suport this func.");
}

MediaStream *VideoEncodeStreamGroup::CreateStreamFromSource(int sourceType)
{
    return stream_frame::CreateStream<VideoEncodeStream>(
        *this, kEncBySource, [sourceType](VideoEncodeStream &s) { return s.CreateController(sourceType); },
        [](VideoEncodeStream &s) { return s.ConnectEnc2Rtp(); });
}

void VideoEncodeStreamGroup::DestoryStream(unsigned streamId)
{
    stream_frame::DestroyInGroup(*this, streamId);
}

// ---- VideoDecodeStreamGroup ----

VideoDecodeStreamGroup::VideoDecodeStreamGroup(int type, int maxStreams) : MediaStreamGroup(type, maxStreams)
{
    // The callback is set here, before the timer can be started, so that a refresh handed over by
    // the timer finds it in place.
    refresh.SetCallback([this]() { RefreshDisplay(); });
}

VideoDecodeStreamGroup::~VideoDecodeStreamGroup()
{
    // The timer's function holds a pointer to this group, so the timer is stopped before the
    // members are destroyed.
    timer.Stop();
}

MediaStream *VideoDecodeStreamGroup::CreateStream()
{
    return stream_frame::CreateStream<VideoDecodeStream>(
        *this, kDec, [](VideoDecodeStream &s) { return s.CreateController(); },
        [](VideoDecodeStream &s) { return s.ConnectRtp2Decoder(); });
}

MediaStream *VideoDecodeStreamGroup::CreateStream(int)
{
    return stream_frame::NotSupported("CreateStream", kDecUnit, "Not support this method.");
}

MediaStream *VideoDecodeStreamGroup::CreateStreamFromSource(int)
{
    return stream_frame::NotSupported("CreateStreamFromSource", kDecUnit, "Not support this method.");
}

void VideoDecodeStreamGroup::DestoryStream(unsigned streamId)
{
    stream_frame::DestroyInGroup(*this, streamId);
}

void VideoDecodeStreamGroup::FlushStreamsDisplay(const std::vector<unsigned> &streamIds)
{
    // The order counts: {1, 2} and {2, 1} are different lists. The sizes must be compared first,
    // because std::equal reads as many elements from displayed as streamIds has.
    if (streamIds.size() == displayed.size() && std::equal(streamIds.begin(), streamIds.end(), displayed.begin())) {
        STREAM_LOG(WARN, "FlushStreamsDisplay", kDecUnit, "remoteMainStreams are the same");
        return;
    }
    displayed.assign(streamIds.begin(), streamIds.end());
    // A new list during the wait starts the delay again. If {1, 2} is followed by {1, 2, 3} before
    // the timer ends, one refresh runs, over the three streams.
    if (timer.IsRunning()) {
        timer.Stop();
        STREAM_LOG(INFO, "FlushStreamsDisplay", kDecUnit, "restart updateDisplayModeTimer");
    } else {
        STREAM_LOG(INFO, "FlushStreamsDisplay", kDecUnit, "start updateDisplayModeTimer");
    }
    // The timer's thread only hands the refresh over: it never waits for the server task,
    // which may be stopping this very timer meanwhile.
    timer.Start(kDisplayModeDelayMs, false, [this]() { refresh.Run(false); });
}

void VideoDecodeStreamGroup::RefreshDisplay()
{
    for (uint32_t id : displayed) {
        MediaStream *stream = GetStream(id);
        // A stream may have been destroyed during the delay, since destroying it does not take its
        // id out of the list. Such ids are passed over.
        if (stream != nullptr) {
            stream->UpdatePreview();
        }
    }
}

// ---- VideoLocalLoopStreamGroup ----

MediaStream *VideoLocalLoopStreamGroup::CreateStream()
{
    // Without a source the group makes the in-conference loop, which borrows its codecs;
    // CreateStreamFromSource makes the loop with codecs of its own.
    return stream_frame::CreateStream<VideoInconfLocalLoopStream>(
        *this, kInconfLoop, [](VideoInconfLocalLoopStream &s) { return s.CreateController(); }, NoConnection);
}

MediaStream *VideoLocalLoopStreamGroup::CreateStreamFromSource(int sourceType)
{
    return stream_frame::CreateStream<VideoLocalLoopStream>(
        *this, kLocalLoop, [sourceType](VideoLocalLoopStream &s) { return s.CreateController(sourceType); },
        NoConnection);
}

void VideoLocalLoopStreamGroup::DestoryStream(unsigned streamId)
{
    stream_frame::DestroyInGroup(*this, streamId);
}

// ---- VideoRemoteLoopStreamGroup ----

MediaStream *VideoRemoteLoopStreamGroup::CreateStream()
{
    return stream_frame::CreateStream<VideoRemoteLoopStream>(
        *this, kRemoteLoop, [](VideoRemoteLoopStream &s) { return s.CreateController(); }, NoConnection);
}

void VideoRemoteLoopStreamGroup::DestoryStream(unsigned streamId)
{
    stream_frame::DestroyInGroup(*this, streamId);
}
