/*
 * Conference media control of the video service as the main control calls it: the
 * conference start and end, the stream send timer and the initialisation of the stream
 * tables. Until the conference media control is built, each call answers its failure value
 * (and logs "<function> not built" once), so the service refuses work it cannot do yet.
 */
#ifndef VYRA_VIDEO_CONF_H
#define VYRA_VIDEO_CONF_H

#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts a conference of a type (message 0x2000): 0 when sent. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Conf_Start(uint32_t type);
/* Ends the conference of the engine: 0 when sent. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Conf_End(void);
/* Deletes the 10 ms stream send timer. */
VYRA_VIDEO_MASTER_API void JBXV_KillStmSend10MSTimer(void);
/* The communication adapter, the stream semaphores, the stream tables and the wallpaper decoder
 * stream. */
VYRA_VIDEO_MASTER_API void JbxvInitCommAdp(void);
VYRA_VIDEO_MASTER_API void JbxvInitStm(void);
VYRA_VIDEO_MASTER_API void JBXV_StmInit(void);
VYRA_VIDEO_MASTER_API void JbxvStmWallpaperDecInitial(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_CONF_H */
