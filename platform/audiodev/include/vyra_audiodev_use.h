/* Whether other programs use a sink of the sound server: play into it, or record what it plays
 * (from its monitor, or from a source remapped from that monitor, as a virtual microphone made of
 * a sink's monitor is). A stream counts while it is connected and not corked, and only when a
 * client of another process owns it: this process's own streams (those that feed or drain the
 * endpoint, a recording of its monitor included) and the streams the server's own modules make
 * (a remapped source reading its master) never count.
 *
 * A watch owns one connection and one threaded main loop. It reads the server's streams when it
 * opens and again after every change of a sink, source or stream, so its answer follows the
 * server. It does not connect again after the server went: its owner opens a new one with the
 * stream it serves. */
#ifndef VYRA_AUDIODEV_USE_H
#define VYRA_AUDIODEV_USE_H

#include <stdint.h>

#include "libvyra_audiodev_export.h"
#include "vyra_audiodev.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum AudioDevUse {
    AUDIODEV_USE_PLAYED = 1,  /* a stream of another program plays into the sink */
    AUDIODEV_USE_RECORDED = 2 /* a stream of another program records what the sink plays */
} AudioDevUse;

typedef struct AudioDevUseWatch AudioDevUseWatch;

/* Called with the new answer (1 used, 0 not) each time it changes, and once with the first
 * answer; on the watch's loop thread, which must not close the watch from it. */
typedef void (*AudioDevUseFunc)(int32_t inUse, void *user);

/* Connects and reads the server once before it returns, so that AudioDevUseWatchInUse answers
 * at once. The sink need not exist: it is used by nobody until it does. handler may be null. Null
 * with *error set (AUDIODEV_E_PARAM, AUDIODEV_E_CONNECT) on failure. */
VYRA_AUDIODEV_API AudioDevUseWatch *AudioDevUseWatchOpen(const char *sink, AudioDevUse use, AudioDevUseFunc handler,
                                                         void *user, int32_t *error);
/* 1 while another program uses the sink so, else 0 (also once the server went). Any thread. */
VYRA_AUDIODEV_API int32_t AudioDevUseWatchInUse(AudioDevUseWatch *watch);
/* Ends the watch and its connection; no handler runs after it returns. */
VYRA_AUDIODEV_API void AudioDevUseWatchClose(AudioDevUseWatch *watch);

#ifdef __cplusplus
}
#endif

#endif
