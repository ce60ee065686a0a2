/*
 * The OS video layer over the render graph as the main control calls it: the operations of
 * the capture graph library that are bound by name at run time.
 */
#ifndef VYRA_VIDEO_OSVIDEO_H
#define VYRA_VIDEO_OSVIDEO_H

#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_video_notify.h"
#include "vyra_video_service.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the capture graph calls on its own thread for a window report. */
typedef int (*VyraVideoWinReportFunc)(const VyraVideoDisplayWinInfo *winInfo);

/* The capture graph library or its operation is not there. */
#define VYRA_VIDEO_OS_NOT_BOUND (-1)

/* Registers fn through the capture graph's VyraVideoSetWinReportCb: the operation's result, or
 * VYRA_VIDEO_OS_NOT_BOUND when the library or the operation is absent. */
VYRA_VIDEO_MASTER_API int VyraVideoOsSetWinReportCb(VyraVideoWinReportFunc fn);
/* Stores the terminal type, the master flag and the CPU ids and initialises the video ports of
 * the terminal: 0, or 1 when the ports could not be initialised. */
VYRA_VIDEO_MASTER_API int OS_VideoInit(VideoOsInitInfo info);
/* Takes one decoded picture into the render graph of a decoder output: 0 taken, 0xFFF000 not
 * taken (not an error), any other value an error. */
VYRA_VIDEO_MASTER_API int OS_DecProcessBuffer(uint32_t osDecPort, uint32_t outputValue, void *picture);
/* Registers the "osv" debug command group with the debug shell. */
VYRA_VIDEO_MASTER_API void OSV_RegDebugFun(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_OSVIDEO_H */
