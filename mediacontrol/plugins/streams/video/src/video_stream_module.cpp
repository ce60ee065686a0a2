// The video stream plug-in's entry points, bound by name by the module manager. Its stream
// types are reported, created and registered in this order; each group is registered before
// its type is reported.
#include <new>

#include "stream_frame.h"
#include "video_stream_groups.h"

namespace {

template <typename Group>
MediaStreamGroup *Make(int type, int maxStreams)
{
    return new (std::nothrow) Group(type, maxStreams);
}

const stream_frame::GroupRow kRows[] = {
    {0x4020000u, 28, Make<VideoDecodeStreamGroup>},  // VIDEO_DEC
    {0x4160000u, 28, Make<VideoDecodeStreamGroup>},  // PROJECTION_DEC
    {0x4010000u, 7, Make<VideoEncodeStreamGroup>},   // VIDEO_ENC
    {0x41e0000u, 2, Make<VideoLocalLoopStreamGroup>},  // VIDEO_LOCAL_LOOPBACK
    {0x41f0000u, 1, Make<VideoRemoteLoopStreamGroup>}, // VIDEO_REMOTE_LOOPBACK
};

const stream_frame::Library kLibrary = {kRows, sizeof kRows / sizeof kRows[0],
                                        stream_frame::Order::RegisterThenAppend};

} // namespace

STREAM_FRAME_ENTRY_POINTS(kLibrary)
