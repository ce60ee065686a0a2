// Every claimed record of the stream table stopped and deleted: what a test or a fuzz input
// leaves behind goes before the next one.
#ifndef AUDIO_SERVICE_STREAM_RELEASE_H
#define AUDIO_SERVICE_STREAM_RELEASE_H

#include "streams/audio_stream.h"

inline void ReleaseStreamRecords()
{
    for (uint32_t usage = 0; usage < 2; ++usage) {
        for (uint32_t d = 0; d < 2; ++d) {
            for (uint32_t c = 0; c < AUD_STREAM_CHANNELS; ++c) {
                const uint32_t port = c | (d == 0 ? AUD_STREAM_IN_PORT : AUD_STREAM_OUT_PORT);
                for (AudioStreamTask *t : {AudioGetStreamTask(usage, d, port), AudioGetRtcpStreamTask(usage, d, port)}) {
                    if (t != nullptr && t->used.load() != 0u) {
                        (void)AudioStreamDelete(t);
                    }
                }
            }
        }
    }
}

#endif
