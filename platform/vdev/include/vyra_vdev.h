/*
 * The client's virtual devices as the diagnosis asks about them: whether the virtual camera and
 * the virtual audio output exist, and whether the virtual-device service can be reached.
 *
 * The requests a user who is not an administrator needs the service for (show or hide the
 * virtual camera, create or remove the virtual display) go over the same socket: one request
 * line per connection, one reply line back (see VyraVdevSetVisibility below).
 *
 * The virtual camera is a video4linux device labelled "VyraCamera(App)" (its name in
 * /sys/class/video4linux/<dev>/name); the virtual audio device is two sound-server sinks,
 * listed by the sound server's own tool (pactl, started by absolute path with a bounded wait):
 * the speaker meeting programs play into ("CorvalinkVAudio") and the sink the client writes the
 * room device's microphone into, whose monitor is the virtual microphone. The service listens on a Unix socket: VYRA_VDEV_SOCKET when set, else
 * "$XDG_RUNTIME_DIR/Corvalink/vdev.sock" when this user's own service made it, else the system
 * service's "/run/Corvalink/vdev.sock". Every call reads the system afresh; any thread may call.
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
#define VYRA_VDEV_ERR_SERVICE (-2) /* the service cannot be reached or ended the connection */
#define VYRA_VDEV_ERR_PEER (-3)    /* the socket's owner is neither root nor this user */
#define VYRA_VDEV_ERR_REPLY (-4)   /* the reply is not one well-formed line */

/* The service's endpoint as the Windows client knew it (class VCameraEndpoint, interface
 * IVCameraEndpoint): kept to trace the three requests back to it; nothing here uses them. */
#define VYRA_VDEV_ENDPOINT_CLASS "{81F87A9E-FD19-4508-95D3-1EAE98E07F96}"
#define VYRA_VDEV_ENDPOINT_INTERFACE "{2900E800-EE05-464F-82A2-DB8618C261CC}"

/* A request waits at most this long for its reply. */
#define VYRA_VDEV_REQUEST_TIMEOUT_MS 5000u
/* Longest display name a request carries. */
#define VYRA_VDEV_NAME_MAX 63u

/* Device bits of VyraVdevInstalled. */
#define VYRA_VDEV_AUDIO 1u
#define VYRA_VDEV_CAMERA 2u

/* The virtual camera's visible name: the loopback card label, and what every matcher of the
 * system's own camera compares with (the name the help tells users to pick). */
#define VYRA_VDEV_CAMERA_LABEL "VyraCamera(App)"

/* The virtual audio device. Two ways that never meet: what meeting programs play into the
 * speaker is what the client captures (its monitor) for the room device's speaker; what the room
 * device's microphone sends the client writes into a sink of its own, whose monitor, remapped, is
 * the microphone meeting programs record. One sink for both would send the room its own
 * microphone back. The speaker and the microphone are the endpoints a user picks: their friendly
 * names hold "Sonelle(App)" (the text every matcher of them looks for); the speaker's also names
 * the speakerphone the BYOM driver check looks for, as an endpoint of the device would be named.
 * The microphone's sink is the device's inner path and holds neither. */
#define VYRA_VDEV_AUDIO_SINK "CorvalinkVAudio"
#define VYRA_VDEV_AUDIO_MIC_SINK "CorvalinkVAudioMicSink"
#define VYRA_VDEV_AUDIO_MIC "CorvalinkVAudioMic"
#define VYRA_VDEV_AUDIO_FRIENDLY "Sonelle(App)"
#define VYRA_VDEV_AUDIO_SPEAKER_DESCRIPTION "VyraSpeakerphone(App) (" VYRA_VDEV_AUDIO_FRIENDLY ")"
#define VYRA_VDEV_AUDIO_MIC_SINK_DESCRIPTION "VyraMicFeed(App)"

/* The devices present, as bits, into *mask: VYRA_VDEV_AUDIO when both sinks of the virtual
 * audio device are there. */
VYRA_VDEV_API int VyraVdevInstalled(uint32_t *mask);

/* Connects to the service's socket, waiting at most timeoutMs: 0 when it accepted, otherwise the
 * errno value of the failure (ETIMEDOUT when the wait ran out, ENAMETOOLONG for a path that does
 * not fit a socket address). The connection is closed at once. */
VYRA_VDEV_API int VyraVdevServiceProbe(uint32_t timeoutMs);

/* The service's socket path into buf (size bytes with the NUL): 0, or VYRA_VDEV_ERR_PARAM. */
VYRA_VDEV_API int VyraVdevServiceSocketPath(char *buf, size_t size);

/* ---- Requests to the service ----------------------------------------------------------------
 * Each connects, checks that the process at the other end runs as root or as this user
 * (SO_PEERCRED), sends one line and reads one reply line:
 *   "VDEV1 SetVisibility <0|1>\n"        show (1) or hide (0) the virtual camera
 *   "VDEV1 CreateVirtualDisplay <name>\n" create the virtual display of that name
 *   "VDEV1 DestroyVirtualDisplay\n"       remove it
 * reply "VDEV1 <result>\n", result a decimal int32 (0 success). VYRA_VDEV_OK with the service's
 * result in *result, or a negative code above (nothing in *result). */
VYRA_VDEV_API int VyraVdevSetVisibility(int visible, int32_t *result);
/* name: 1..VYRA_VDEV_NAME_MAX printable characters without blanks' ends, no line breaks. */
VYRA_VDEV_API int VyraVdevCreateVirtualDisplay(const char *name, int32_t *result);
VYRA_VDEV_API int VyraVdevDestroyVirtualDisplay(int32_t *result);
/* The text of a code of the calls above. */
VYRA_VDEV_API const char *VyraVdevStrError(int code);

#ifdef __cplusplus
}
#endif

#endif
