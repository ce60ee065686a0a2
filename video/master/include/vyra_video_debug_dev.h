/*
 * The device-manager and setting commands of the "jbxv" debug group (the group's handler
 * contract): queries passed to the video device manager with their text answers relayed, and
 * the commands that read and change one video setting. JbxvSrLoomer is main control's request for
 * the device manager's super-resolution report.
 */
#ifndef VYRA_VIDEO_DEBUG_DEV_H
#define VYRA_VIDEO_DEBUG_DEV_H

#include <stdbool.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Device-manager queries ------------------------------------------------------------------ */
VYRA_VIDEO_MASTER_API int JbxvDumpProc(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvExtvpInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvSetUi(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvSetVideoProxyLogLevel(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvGetNameplateInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvGetPcieOutInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvGetInnerCameraStmInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
/* catVpInfo link|jitter|venc|node; the check of its word. */
VYRA_VIDEO_MASTER_API int JbxvGetVpInfo(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API bool JbxvGetVpInfoCheckParam(const char *word);
/* The "getSrInfo" query: 0, or 1 (logged) when the device manager refused it. */
VYRA_VIDEO_MASTER_API int JbxvSrLoomer(void);

/* ---- Setting commands ------------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API int JbxvGetDecOutputMode(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvSetDecOutputMode(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvDbgH264CifEnable(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvDbgDecTimingIFrameReq(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvInterlaceOutFlag(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);
VYRA_VIDEO_MASTER_API int JbxvDbgUvcReqIFrame(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_DEBUG_DEV_H */
