// The audio stream plug-in's entry points, bound by name by the module manager. The query and
// the load handle AUD_RAW, AUD_DEC, AUD_ENC, AUD_PLAY, AUDIO_ENC_TRANSFER and
// AUDIO_DEC_TRANSFER in this order; each type is reported before its group is registered.
#include <new>

#include "audio_stream_groups.h"
#include "audio_streams.h"
#include "stream_frame.h"

namespace {

template <typename Group>
MediaStreamGroup *Make(int type, int maxStreams)
{
    return new (std::nothrow) Group(type, maxStreams);
}

const stream_frame::GroupRow kRows[] = {
    {kStreamAudRaw, 20, Make<AudioDecStreamGroup>},
    {kStreamAudDec, 20, Make<AudioDecStreamGroup>},
    {kStreamAudEnc, 28, Make<AudioEncStreamGroup>},
    {kStreamAudPlay, 28, Make<AudioEncStreamGroup>},
    {kStreamAudioEncTransfer, 5, Make<AudioEncTransferStreamGroup>},
    {kStreamAudioDecTransfer, 5, Make<AudioDecTransferStreamGroup>},
};

const stream_frame::Library kLibrary = {kRows, sizeof kRows / sizeof kRows[0], stream_frame::Order::AppendThenRegister};

} // namespace

STREAM_FRAME_ENTRY_POINTS(kLibrary)
