// The mouse stream plug-in's entry points, bound by name by the module manager. The query
// reports MOUSE_ENC, MOUSE_DEC and MOUSE_DISPLAY; loading registers the groups of MOUSE_DEC,
// MOUSE_DATA_DEC, MOUSE_ENC and MOUSE_DISPLAY in this order, each before its type is reported.
#include <new>

#include "mouse_stream_groups.h"
#include "mouse_streams.h"
#include "stream_frame.h"

namespace {

template <typename Group>
MediaStreamGroup *Make(int type, int maxStreams)
{
    return new (std::nothrow) Group(type, maxStreams);
}

const stream_frame::GroupRow kRows[] = {
    {kStreamMouseDec, 10, Make<MouseDecStreamGroup>},
    {kStreamMouseDataDec, 10, Make<MouseDataDecStreamGroup>},
    {kStreamMouseEnc, 2, Make<MouseEncStreamGroup>},
    {kStreamMouseDisplay, 1, Make<MouseTransferStreamGroup>},
};

const uint32_t kQueried[] = {kStreamMouseEnc, kStreamMouseDec, kStreamMouseDisplay};

const stream_frame::Library kLibrary = {kRows, sizeof kRows / sizeof kRows[0], stream_frame::Order::RegisterThenAppend,
                                        kQueried, sizeof kQueried / sizeof kQueried[0]};

} // namespace

STREAM_FRAME_ENTRY_POINTS(kLibrary)
