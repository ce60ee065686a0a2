/*
 * The virtual camera device on this platform: the control device the device manager opens, its
 * 544-byte status record (state at 512, width 520, height 524, FourCC 532, frame interval in
 * 100 ns units at 536), a wait for the next status change that another thread can cut short,
 * whole-frame writes, and the camera's visibility to applications.
 *
 * Backends, chosen by VYRA_VCAM_BACKEND at each open:
 *   unset or "v4l2loopback"  the video4linux loopback node labelled "VyraCamera(App)" (the
 *           v4l2loopback module's card label, an output node until a producer writes). The
 *           producer sets the format and consumers take it: the status reports that format as
 *           the requested one (VYRA_VCAM_FORMAT "<w>x<h>@<fps>:<YUY2|MJPG>", default
 *           1280x720@30:YUY2), with state 2 while at least one consumer has the node open (the
 *           module's consumer events, else a count of the node's openers every second) and 0
 *           otherwise. Showing and hiding adds and removes the node through the module's control
 *           node (administrator only).
 *   "file:<path>"  every frame is appended whole to the file; the status is state 2 from the
 *           start at the producer format; showing and hiding do nothing.
 *   "fake"  an in-process driver that a test plays through the VyraVcamFake calls below.
 * Any thread may call; one device handle is used by one opener and one waiter.
 */
#ifndef VYRA_VCAM_H
#define VYRA_VCAM_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_vcam_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VYRA_VCAM_STATUS_SIZE 544u
#define VYRA_VCAM_OK 0
#define VYRA_VCAM_ERR_PARAM (-1)
#define VYRA_VCAM_ERR_NODEV (-2)   /* no virtual camera device */
#define VYRA_VCAM_ERR_IO (-3)
#define VYRA_VCAM_ERR_PERM (-4)    /* only an administrator may show or hide the camera */

typedef struct VyraVcam VyraVcam;

VYRA_VCAM_API int VyraVcamOpen(VyraVcam **cam);
VYRA_VCAM_API void VyraVcamClose(VyraVcam *cam);
/* Reads the status record into buf: the bytes read (VYRA_VCAM_STATUS_SIZE), or a negative code. */
VYRA_VCAM_API int VyraVcamReadStatus(VyraVcam *cam, void *buf, uint32_t size);
/* Waits without time-out for a status change after the last read: 0 on a change, 1 when
 * VyraVcamWake cut it short, a negative code on failure. */
VYRA_VCAM_API int VyraVcamWait(VyraVcam *cam);
VYRA_VCAM_API void VyraVcamWake(VyraVcam *cam);
/* Writes one whole frame: the bytes written, or a negative code. */
VYRA_VCAM_API int VyraVcamWrite(VyraVcam *cam, const void *data, uint32_t len);
/* Whether the virtual camera device exists for the backend chosen now (1) or not (0): the
 * labelled loopback node, always for a file, the in-process driver's presence for "fake". */
VYRA_VCAM_API int VyraVcamPresent(void);
/* Shows (1) or hides (0) the camera to applications: 0, or a negative code. */
VYRA_VCAM_API int VyraVcamSetVisibility(int visible);
/* The text of a result code. */
VYRA_VCAM_API const char *VyraVcamStrError(int code);

/* ---- The in-process driver of the "fake" backend --------------------------------------------- */
/* Whether the control device exists (it does at load). */
VYRA_VCAM_API void VyraVcamFakeSetPresent(int present);
/* Replaces the status record (size VYRA_VCAM_STATUS_SIZE) and signals every open device. */
VYRA_VCAM_API void VyraVcamFakeSetStatus(const void *record, uint32_t size);
/* The result of the next visibility calls (0 at load); hold 1 keeps each call waiting until
 * hold 0 (a test makes "during a visibility change" exact that way). */
VYRA_VCAM_API void VyraVcamFakeSetVisibilityResult(int result);
VYRA_VCAM_API void VyraVcamFakeHoldVisibility(int hold);
/* The last visibility asked (-1 before any), the frames written and the last frame's bytes
 * (copied into buf, at most size; its length in *len). */
VYRA_VCAM_API int VyraVcamFakeVisibility(void);
VYRA_VCAM_API uint32_t VyraVcamFakeFramesWritten(void);
VYRA_VCAM_API void VyraVcamFakeLastFrame(void *buf, uint32_t size, uint32_t *len);
/* Open devices (a test checks none is left). */
VYRA_VCAM_API uint32_t VyraVcamFakeOpenCount(void);

#ifdef __cplusplus
}
#endif

#endif
