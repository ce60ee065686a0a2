/*
 * The switch and the stream processing of the video service as the rest of the service calls
 * them.
 */
#ifndef VYRA_VIDEO_SWITCH_H
#define VYRA_VIDEO_SWITCH_H

#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_video_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps a copy of the client's callback record (five functions of the client's process that
 * the switch calls; a null member is never called): 0, or 1 when it cannot be kept. */
VYRA_VIDEO_MASTER_API uint32_t SwhvSetCallback(const VyraVideoCallback *record);
/* Deletes the switch timer: 0, or 1 when it could not be deleted. */
VYRA_VIDEO_MASTER_API int Swhv_DeleteTimer(void);
/* Registers the switch module's debug commands with the debug shell. */
VYRA_VIDEO_MASTER_API void SwhvDebugRegister(void);
/* Deletes the stream-processing control timer: 0, or 1 when it could not be deleted. */
VYRA_VIDEO_MASTER_API int JBXVStmProcCtrlDeleteTimer(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_SWITCH_H */
