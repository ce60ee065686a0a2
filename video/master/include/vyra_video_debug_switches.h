/*
 * Switches of the video engine's debug shell that the service's paths read. The shell sets them;
 * every one is 0 at process start. Each is one exported word, written and read as an atomic word.
 */
#ifndef VYRA_VIDEO_DEBUG_SWITCHES_H
#define VYRA_VIDEO_DEBUG_SWITCHES_H

#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1: encoders are neither created nor fed in the plug-ins. */
VYRA_VIDEO_MASTER_API extern uint32_t g_bCloseEnc;
/* 1: decoders are neither created, deleted nor fed in the plug-ins. */
VYRA_VIDEO_MASTER_API extern uint32_t g_bCloseDec;
/* 1: the encoder and decoder sides record interval statistics of their input and output. */
VYRA_VIDEO_MASTER_API extern uint32_t g_bCodecRunTime;

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_DEBUG_SWITCHES_H */
