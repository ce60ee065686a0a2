/*
 * The PC's local cameras on this platform: the list of capture devices, each camera's native
 * media types, and one stream of captured buffers per opened camera.
 *
 * Backends, chosen by PLAT_CAMERA as it is when the library is loaded:
 *   unset   video4linux: the capture nodes under /sys/class/video4linux (metadata nodes and the
 *           system's own virtual camera "VyraCamera(App)" left out). A camera's symbolic link
 *           is its stable /dev/v4l/by-id name, else its /dev/v4l/by-path name, else its sysfs
 *           path. Sizes a camera offers as a range are listed as the fixed ladder 320x240,
 *           640x480, 1280x720, 1920x1080 within the range; rates are the inverse of the frame
 *           intervals. Buffers are the driver's own (four mapped buffers), delivered one at a time.
 *   "file:<path>"  one camera, link "file:<path>", name "File camera": a raw I420, YUY2 or NV12
 *           file of whole frames, or an MJPEG stream (JPEG pictures one after another), described
 *           by the sidecar "<path>.json" {"format": "YUY2", "width": 1280, "height": 720,
 *           "fps": 30}; frames go out in a loop at the declared rate from the file's memory.
 *
 * Media-type FourCCs are those of the capture table: "I420", "MJPG", "YUY2", "NV12", and 0x14
 * for packed 24-bit B, G, R; any other device format is reported with its own FourCC.
 */
#ifndef VYRA_CAMERA_H
#define VYRA_CAMERA_H

#include <stdint.h>

#include "libvyra_camera_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VYRA_CAMERA_OK 0
#define VYRA_CAMERA_ERR_PARAM (-1)
#define VYRA_CAMERA_ERR_NODEV (-2) /* no such camera, or it went away */
#define VYRA_CAMERA_ERR_IO (-3)
#define VYRA_CAMERA_ERR_FORMAT (-4) /* the camera refused the format */

#define VYRA_CAMERA_NAME_MAX 192u
#define VYRA_CAMERA_LINK_MAX 192u
#define VYRA_CAMERA_TYPES_MAX 1000u

#define VYRA_CAMERA_FOURCC_I420 0x30323449u
#define VYRA_CAMERA_FOURCC_MJPG 0x47504A4Du
#define VYRA_CAMERA_FOURCC_YUY2 0x32595559u
#define VYRA_CAMERA_FOURCC_NV12 0x3231564Eu
#define VYRA_CAMERA_FOURCC_RGB24 0x14u

typedef struct VyraCameraDevice {
    char friendlyName[VYRA_CAMERA_NAME_MAX]; /* NUL-terminated */
    char symbolicLink[VYRA_CAMERA_LINK_MAX]; /* NUL-terminated */
} VyraCameraDevice;

typedef struct VyraCameraMediaType {
    uint32_t fourcc;       /* the capture table's FourCC (above) */
    uint32_t deviceFourcc; /* the device's own */
    uint32_t width;
    uint32_t height;
    uint32_t rateNumerator; /* frames per rateDenominator seconds */
    uint32_t rateDenominator;
} VyraCameraMediaType;

/* The cameras, in device order: 0 with *count set (at most max written; *count may say more). */
VYRA_CAMERA_API int VyraCameraEnumerate(VyraCameraDevice *devices, uint32_t max, uint32_t *count);
/* The native media types of the camera of that symbolic link (exact match), at most max: 0 with
 * *count, or a negative code. */
VYRA_CAMERA_API int VyraCameraQueryMediaTypes(const char *symbolicLink, VyraCameraMediaType *types, uint32_t max,
                                              uint32_t *count);

typedef struct VyraCameraStream VyraCameraStream;
/* One delivery on the stream's thread: status 0 with a buffer valid during the call, or a
 * negative code (the camera went away, a read failed) with none, after which the stream delivers
 * nothing more. Returning 0 ends the deliveries too; 1 asks for the next buffer. */
typedef int (*VyraCameraSampleFunc)(void *context, int status, const uint8_t *data, uint32_t length);
/* The flush asked by VyraCameraStreamFlush is done (the stream is off), on the stream's thread. */
typedef void (*VyraCameraFlushFunc)(void *context);

VYRA_CAMERA_API int VyraCameraStreamOpen(const char *symbolicLink, VyraCameraStream **stream);
/* Sets the format and rate, maps the buffers and starts the stream's thread: 0, or a negative
 * code. */
VYRA_CAMERA_API int VyraCameraStreamStart(VyraCameraStream *stream, const VyraCameraMediaType *type,
                                          VyraCameraSampleFunc onSample, VyraCameraFlushFunc onFlush,
                                          void *context);
/* Asks the stream's thread to turn the stream off: 0 asked (onFlush follows), 1 not streaming. */
VYRA_CAMERA_API int VyraCameraStreamFlush(VyraCameraStream *stream);
/* Joins the stream's thread (no delivery runs after it returns), unmaps and closes. */
VYRA_CAMERA_API void VyraCameraStreamClose(VyraCameraStream *stream);

/* Cameras going away, from the system's device events: func is called on the watcher's thread
 * once for each name of a removed camera (its device node, each /dev/v4l link, its sysfs path,
 * so a symbolic link of VyraCameraEnumerate is among them). func must not unwatch. 0 with *watch
 * set, or a negative code. */
typedef void (*VyraCameraRemovalFunc)(void *context, const char *name);
VYRA_CAMERA_API int VyraCameraWatchRemovals(VyraCameraRemovalFunc func, void *context, uint32_t *watch);
/* Ends a watch: when it returns, func of that watch runs no more. */
VYRA_CAMERA_API void VyraCameraUnwatchRemovals(uint32_t watch);

#ifdef __cplusplus
}
#endif

#endif
