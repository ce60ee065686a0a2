/*
 * libvyra_os_trace: when each picture of a received video stream passed each point of its way
 * through the program (socket, jitter buffer, switch, depacketiser, decoder, render graph,
 * window), and each packet of a received audio stream its own (the hand-over to the audio
 * service, its take, the decoder, the jitter buffer's depth and concealments), for whoever
 * measures where the time goes. Off until a reader starts it; then a note costs one atomic
 * increment and a clock read, and takes no lock.
 *
 * A program started with OS_TRACE_FILE_ENV naming a file traces from the library's load on, its
 * store in that file (shared with the program), so that another process reads the notes while
 * the program runs (OsTraceReadFile).
 *
 * A point that sees RTP packets keys its notes by the packet's RTP timestamp (every packet of a
 * picture is noted; the picture passed when its last one did). A point that sees pictures only
 * keys them by its own count since the start (OS_TRACE_KEY_COUNT): the first picture it sees is
 * 0, the next 1, and so on.
 */
#ifndef VYRA_OS_TRACE_H
#define VYRA_OS_TRACE_H

#include <stdint.h>

#include "libvyra_os_trace_export.h"

#ifdef __cplusplus
extern "C" {
#endif

enum OsTracePoint {
    OS_TRACE_SOCKET_IN = 0,   /* a packet read from the socket (before decryption) */
    OS_TRACE_JITTER_OUT = 1,  /* a packet released by the jitter buffer to the codec's queue */
    OS_TRACE_SWITCH_IN = 2,   /* a packet taken by the video service's switch from that queue */
    OS_TRACE_STREAM_IN = 3,   /* a packet at the video service's remote-stream task */
    OS_TRACE_DEPACK_IN = 4,   /* a packet at the stream processing's depacketiser */
    OS_TRACE_DECODER_IN = 5,  /* a coded picture handed to the decoder plug-in */
    OS_TRACE_DECODED = 6,     /* a picture out of the decoder, queued for its hand-over */
    OS_TRACE_HANDED_OVER = 7, /* a decoded picture handed from the plug-in to the engine */
    OS_TRACE_RENDER_IN = 8,   /* a picture at the render graph's preview node */
    OS_TRACE_PRESENTED = 9,   /* the picture copied to the window (the server has it) */
    OS_TRACE_VIDEO_POINTS = 10,
    OS_TRACE_AUDIO_QUEUED = 10,    /* an audio packet handed to its consumer's queue */
    OS_TRACE_AUDIO_TAKEN = 11,     /* an audio packet the audio service took from it into the engine */
    OS_TRACE_AUDIO_DECODER_IN = 12, /* an audio packet at the decode task, before its jitter buffer */
    OS_TRACE_AUDIO_DEPTH = 13,     /* key: the audio a jitter buffer held in ms as it stored a packet */
    OS_TRACE_AUDIO_CONCEALED = 14, /* a frame the decoder made up for a missing one (counted) */
    OS_TRACE_POINTS = 15
};

/* The environment variable naming the file of a program's trace. */
#define OS_TRACE_FILE_ENV "VYRA_OS_TRACE_FILE"


/* In place of a key: the point's own count of notes since the start. */
#define OS_TRACE_KEY_COUNT 0xFFFFFFFFu
/* Notes kept from one start; later ones are not kept. */
#define OS_TRACE_CAPACITY 65536u

typedef struct OsTraceEntry {
    uint32_t point;
    uint32_t key;
    uint64_t atUs; /* CLOCK_MONOTONIC, microseconds */
} OsTraceEntry;

/* Forgets every note, restarts the counts and notes from now on. */
VYRA_OS_TRACE_API void OsTraceStart(void);
/* Notes nothing more (what was noted stays readable). */
VYRA_OS_TRACE_API void OsTraceStop(void);
/* 1 while notes are taken. */
VYRA_OS_TRACE_API int OsTraceOn(void);
/* Notes that something keyed key passed point now (nothing while off or full). */
VYRA_OS_TRACE_API void OsTraceNote(uint32_t point, uint32_t key);
/* Notes an RTP packet of len bytes at point, keyed by its timestamp (nothing for what is too short
 * to be one, or an RTCP packet). */
VYRA_OS_TRACE_API void OsTraceNoteRtp(uint32_t point, const uint8_t *packet, uint32_t len);
/* Copies up to max of the notes taken since the start, in the order taken: their number. */
VYRA_OS_TRACE_API uint32_t OsTraceRead(OsTraceEntry *out, uint32_t max);
/* The same from the trace file of another program (OS_TRACE_FILE_ENV), while it runs or after:
 * 0 when the file holds no trace. */
VYRA_OS_TRACE_API uint32_t OsTraceReadFile(const char *path, OsTraceEntry *out, uint32_t max);

#ifdef __cplusplus
}
#endif

#endif
