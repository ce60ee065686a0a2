/* The sound-server layer of the audio device code: playback and record streams on a sink or
 * source of the PulseAudio server named by the caller, each on its own connection and main loop.
 * A stream's loop runs in its callers' threads (the writer waiting for room answers the server's
 * write request itself, the reader waiting for sound takes the server's fragment itself), so a
 * playback stream wakes its writer once per request, a record stream its reader once per
 * fragment, and no other thread. A stream that the
 * server ends (its sink or source unloaded, the server gone) is reported as invalidated; the
 * caller opens a new one on the same name. */
#ifndef VYRA_AUDIODEV_H
#define VYRA_AUDIODEV_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_audiodev_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDIODEV_OK 0
#define AUDIODEV_E_PARAM (-1)
#define AUDIODEV_E_CONNECT (-2)      /* no sound server */
#define AUDIODEV_E_NOT_FOUND (-3)    /* no sink or source of that name */
#define AUDIODEV_E_INVALIDATED (-4)  /* the stream or the connection has ended */
#define AUDIODEV_E_STREAM (-5)       /* the server refused the stream or an operation */
#define AUDIODEV_E_UNSUPPORTED (-6)  /* not possible for this endpoint */

/* Sample kinds of a device's own format. */
#define AUDIODEV_KIND_INT 0
#define AUDIODEV_KIND_FLOAT 1
#define AUDIODEV_KIND_OTHER 2

typedef enum AudioDevDirection {
    AUDIODEV_PLAYBACK = 1, /* into a sink */
    AUDIODEV_RECORD = 2    /* from a source (a sink's monitor included) */
} AudioDevDirection;

typedef struct AudioDevFormat {
    uint32_t rate;
    uint32_t channels;
    uint32_t kind; /* AUDIODEV_KIND_* of the device */
} AudioDevFormat;

typedef struct AudioDevStream AudioDevStream;

/* Mix format reporting. Normal (0, the default): the format a caller asks for is reported as
 * the device's and the server converts. Strict (1): the device's own rate and channel count. */
VYRA_AUDIODEV_API void AudioDevSetStrictFormat(int32_t strict);
VYRA_AUDIODEV_API int32_t AudioDevGetStrictFormat(void);

/* Connects to the server and finds the device by name; *mixFormat gets the mix format as above
 * for a caller asking for rate and channels. Null with *error set on failure. */
VYRA_AUDIODEV_API AudioDevStream *AudioDevConnect(const char *device, AudioDevDirection direction, uint32_t rate,
                                             uint32_t channels, AudioDevFormat *mixFormat, int32_t *error);
/* Sample formats of a stream, all little-endian. */
#define AUDIODEV_SAMPLE_S16 0u
#define AUDIODEV_SAMPLE_S24 1u   /* packed, three bytes a sample */
#define AUDIODEV_SAMPLE_S32 2u
#define AUDIODEV_SAMPLE_FLOAT 3u /* 32-bit IEEE float */

/* Starts the stream, 16-bit integer. Playback: bufferBytes is the target length (0: the
 * server's choice); record: bufferBytes is the largest backlog and fragmentBytes the delivery
 * size. */
VYRA_AUDIODEV_API int32_t AudioDevStart(AudioDevStream *stream, uint32_t rate, uint32_t channels, uint32_t bufferBytes,
                                   uint32_t fragmentBytes);
/* The same in one of the AUDIODEV_SAMPLE_* formats; AUDIODEV_E_PARAM for any other. */
VYRA_AUDIODEV_API int32_t AudioDevStartFormat(AudioDevStream *stream, uint32_t sampleFormat, uint32_t rate,
                                         uint32_t channels, uint32_t bufferBytes, uint32_t fragmentBytes);
/* The playback buffer length in bytes the server granted. */
VYRA_AUDIODEV_API uint32_t AudioDevBufferBytes(AudioDevStream *stream);
/* How long what was written into the playback stream takes to be played, in microseconds: what
 * waits in the stream and in its sink, from the server's own timing reports (asked for now and
 * then, interpolated between them on this machine's clock), as a player reads its latency.
 * AUDIODEV_E_UNSUPPORTED until the server's first report. */
VYRA_AUDIODEV_API int32_t AudioDevPlaybackDelay(AudioDevStream *stream, int64_t *usec);
/* Bytes the playback stream takes now, at most the buffer length. */
VYRA_AUDIODEV_API int32_t AudioDevWritable(AudioDevStream *stream, uint32_t *bytes);
/* Like AudioDevWritable, but while fewer than wantBytes are writable waits for the server's next
 * write request (once per period of the stream), for AudioDevWake, for the end of the stream or
 * for timeoutMs, whichever comes first; *bytes is what is writable then. */
VYRA_AUDIODEV_API int32_t AudioDevWaitWritable(AudioDevStream *stream, uint32_t wantBytes, uint32_t timeoutMs,
                                          uint32_t *bytes);
/* Ends a wait of AudioDevWaitWritable or AudioDevWaitReadable on another thread at once (and the next one, when none
 * waits now). */
VYRA_AUDIODEV_API void AudioDevWake(AudioDevStream *stream);
VYRA_AUDIODEV_API int32_t AudioDevWrite(AudioDevStream *stream, const void *data, uint32_t bytes);
/* The next recorded fragment: *bytes 0 when none waits; *data null with *bytes > 0 for a hole
 * (that much silence). Copies at most capacity bytes into buffer; the fragment is dropped. */
VYRA_AUDIODEV_API int32_t AudioDevReadFragment(AudioDevStream *stream, void *buffer, uint32_t capacity, uint32_t *bytes);
/* Bytes of the record stream dropped since it started because its reader fell so far behind that
 * the backlog was full (the oldest go first). */
VYRA_AUDIODEV_API int32_t AudioDevRecordDropped(AudioDevStream *stream, uint64_t *bytes);
/* Waits until the record stream has a fragment to read, for AudioDevWake, for the end of the
 * stream or for timeoutMs, whichever comes first; *bytes is what is readable then (0 when the
 * wait ended with nothing recorded). One wake-up of the caller per fragment the server delivers. */
VYRA_AUDIODEV_API int32_t AudioDevWaitReadable(AudioDevStream *stream, uint32_t timeoutMs, uint32_t *bytes);
/* Asks the server to deliver the running record stream's sound in fragments of fragmentBytes from
 * now on (the backlog stays); the reader is woken for that much from now on. The server answers
 * on its own time: AudioDevRecordFragment tells what it granted. */
VYRA_AUDIODEV_API int32_t AudioDevSetRecordFragment(AudioDevStream *stream, uint32_t fragmentBytes);
/* The fragment in bytes the server last granted the record stream (0 for no record stream). */
VYRA_AUDIODEV_API uint32_t AudioDevRecordFragment(AudioDevStream *stream);
/* Corks the stream; safe against a write or read on another thread. */
VYRA_AUDIODEV_API int32_t AudioDevCork(AudioDevStream *stream);
/* Ends the stream and the connection. */
VYRA_AUDIODEV_API void AudioDevClose(AudioDevStream *stream);

#ifdef __cplusplus
}
#endif

#endif
