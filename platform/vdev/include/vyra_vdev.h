/*
 * The client's virtual devices as the diagnosis asks about them: whether the virtual camera and
 * the virtual audio output exist, and whether the virtual-device service can be reached.
 *
 * The virtual camera is a video4linux device labelled "CorvalinkVCamera" (its name in
 * /sys/class/video4linux/<dev>/name); the virtual audio output is a sound-server sink named
 * "CorvalinkVAudio", listed by the sound server's own tool (pactl, started by absolute path with
 * a bounded wait). The service listens on a Unix socket: VYRA_VDEV_SOCKET when set, else
 * "$XDG_RUNTIME_DIR/Corvalink/vdev.sock". Every call reads the system afresh; any thread may call.
 */
#ifndef VYRA_VDEV_H
#define VYRA_VDEV_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_vdev_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VYRA_VDEV_OK 0
#define VYRA_VDEV_ERR_PARAM (-1)

/* Device bits of VyraVdevInstalled. */
#define VYRA_VDEV_AUDIO 1u
#define VYRA_VDEV_CAMERA 2u

#define VYRA_VDEV_CAMERA_LABEL "CorvalinkVCamera"
#define VYRA_VDEV_AUDIO_SINK "CorvalinkVAudio"

/* The devices present, as bits, into *mask. */
VYRA_VDEV_API int VyraVdevInstalled(uint32_t *mask);

/* Connects to the service's socket, waiting at most timeoutMs: 0 when it accepted, otherwise the
 * errno value of the failure (ETIMEDOUT when the wait ran out, ENAMETOOLONG for a path that does
 * not fit a socket address). The connection is closed at once. */
VYRA_VDEV_API int VyraVdevServiceProbe(uint32_t timeoutMs);

/* The service's socket path into buf (size bytes with the NUL): 0, or VYRA_VDEV_ERR_PARAM. */
VYRA_VDEV_API int VyraVdevServiceSocketPath(char *buf, size_t size);

#ifdef __cplusplus
}
#endif

#endif
