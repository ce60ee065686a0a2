/*
 * The main-control commands of the "jbxv" debug group: the listings of main control's encoder
 * and decoder ports and of the conference streams (shows 0 to 3), and main control's status
 * commands. The listings return nothing; the show table calls them with argc 1 (everything);
 * with argc 2 argv[1] picks one item (the count itself: all).
 */
#ifndef VYRA_VIDEO_MAIN_CTRL_DEBUG_H
#define VYRA_VIDEO_MAIN_CTRL_DEBUG_H

#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* show 0: encoder streams 96..107; show 1: encoder ports; show 2: decoder streams; show 3:
   decoder ports. */
VYRA_VIDEO_MASTER_API void JBXV_DbgGetEncStmInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API void JBXV_DbgGetMcEncPortInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API void JBXV_DbgGetDecStmInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API void JBXV_DbgGetMcDecPortInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);

/* Main control's status commands (the group's handler contract). */
/* commadpinfo get|clear: 0; 1 with the usage text for anything else. */
VYRA_VIDEO_MASTER_API int JBXV_DbgGetCommAdpInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
/* hdmioutcap 0|1: opens or closes the 4K60 capability of the HDMI outputs; 0, or 1 (no reply)
   for anything else. */
VYRA_VIDEO_MASTER_API int JbxvDbgHdmiOutCapability(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
/* getMemInfo 0|1|2: the allocator's records, statistics or guard scan, sent piece by piece to the
   reply words; 0, or 1 for bad arguments or a failed report. */
VYRA_VIDEO_MASTER_API int JbxvDebugGetMemInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
/* The reply words of the getMemInfo call in progress (one process-wide pair). */
VYRA_VIDEO_MASTER_API extern uint32_t g_jbxvMemInfoReplyA;
VYRA_VIDEO_MASTER_API extern uint32_t g_jbxvMemInfoReplyB;
/* show 7 (the sub-CPU checks) and show 8 (the air-aux transfer counters): one reply each. */
VYRA_VIDEO_MASTER_API int JBXV_DbgShowSubsysCheckInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JBXV_DbgShowAirAuxInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_MAIN_CTRL_DEBUG_H */
