/*
 * The PC's audio outputs as the client asks about them: how many there are, their names, and
 * which one is the default.
 *
 * The outputs are the sound server's sinks in its order, each named by its description (the
 * name the user sees; the sink's own name when it has none), and the default output is the
 * server's default sink. When no sound server answers, the playback devices the kernel's sound
 * drivers list in "/proc/asound/pcm" stand in, in the file's order (card, then device), with
 * device 0 of card 0 as the default when it plays, and one line on standard error says so
 * (once, until a server answers again). Without either there are no outputs and no default.
 * Names longer than VYRA_MMDEVICE_NAME_SIZE - 1 bytes are cut there. Every call reads afresh
 * (a default changed a moment ago is seen); any thread may call.
 */
#ifndef VYRA_MMDEVICE_H
#define VYRA_MMDEVICE_H

#include <stddef.h>

#include "libvyra_mmdevice_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define VYRA_MMDEVICE_OK 0
#define VYRA_MMDEVICE_ERR_PARAM (-1)     /* null or out-of-range argument */
#define VYRA_MMDEVICE_ERR_NO_DEVICE (-2) /* no sound support, or no such output */
#define VYRA_MMDEVICE_ERR_SPACE (-3)     /* the name does not fit the buffer */

/* The most outputs reported; a longer list is cut there. */
#define VYRA_MMDEVICE_MAX_OUTPUTS 64
/* Longest output name with its terminating zero. */
#define VYRA_MMDEVICE_NAME_SIZE 96

/* Number of audio outputs into *count (0 without sound support). */
VYRA_MMDEVICE_API int VyraAudioOutputCount(int *count);

/* Name of output index (0 based) into name, zero-terminated, size bytes at most. */
VYRA_MMDEVICE_API int VyraAudioOutputName(int index, char *name, size_t size);

/* Index of the default output into *index; VYRA_MMDEVICE_ERR_NO_DEVICE when there is none. */
VYRA_MMDEVICE_API int VyraAudioOutputDefault(int *index);

#ifdef __cplusplus
}
#endif

#endif
