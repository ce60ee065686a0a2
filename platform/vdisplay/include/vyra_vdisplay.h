/*
 * The virtual display on this platform: a RandR monitor of its own name laid out to the right of
 * the existing screens. No CRTC scans it out, so windows moved there are invisible locally yet
 * capturable. The layer holds its own X connection for the monitor's life. The X server keeps a
 * monitor after the client that made it is gone, so one left by a process that died is removed
 * by the next create of the same name. One virtual display at a time; any thread may call.
 */
#ifndef VYRA_VDISPLAY_H
#define VYRA_VDISPLAY_H

#include <stdint.h>

#include "libvyra_vdisplay_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VYRA_VDISPLAY_OK 0
#define VYRA_VDISPLAY_ERR_PARAM (-1)
#define VYRA_VDISPLAY_ERR_DISPLAY (-2)   /* no X server, or no RandR 1.5 monitors */
#define VYRA_VDISPLAY_ERR_EXISTS (-3)    /* a virtual display is already made */
#define VYRA_VDISPLAY_ERR_SPACE (-4)     /* the framebuffer cannot hold it and cannot grow */
#define VYRA_VDISPLAY_ERR_SERVER (-5)    /* the server refused the monitor */

/* 1 when the X server offers monitor objects (RandR 1.5 or later), else 0. */
VYRA_VDISPLAY_API int VyraVdisplaySupported(void);
/* Makes the monitor `name` (1..63 characters) of the primary monitor's size (1920x1080 when
 * there is none) right of every other monitor, growing the framebuffer when it has to and may;
 * a monitor of that name left behind is removed first. */
VYRA_VDISPLAY_API int VyraVdisplayCreate(const char *name);
/* Removes the monitor made by VyraVdisplayCreate (shrinking a framebuffer it grew): 0, or
 * VYRA_VDISPLAY_ERR_PARAM when none is made. */
VYRA_VDISPLAY_API int VyraVdisplayDestroy(void);
/* Removes the monitor `name` whoever made it (this process through VyraVdisplayCreate, or one
 * that has ended): 0, also when there is none; VYRA_VDISPLAY_ERR_DISPLAY without a display
 * offering monitors; VYRA_VDISPLAY_ERR_SERVER when the server refused the removal. */
VYRA_VDISPLAY_API int VyraVdisplayRemove(const char *name);

#ifdef __cplusplus
}
#endif

#endif
