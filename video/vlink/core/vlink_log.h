// Inside the capture graph library: its log line, its trace lines and the seams its tests use.
#ifndef VLINK_LOG_H
#define VLINK_LOG_H

#include <cstdint>

#include "vyra_om_log_client.h"
#include "vyra_video_log.h"

VyraOmLogTap VlinkLogTap();
void VlinkSeamSetLogTap(VyraOmLogTap tap);

// A record of the video private log, naming the source file it was written in.
#define VLINK_LOG_FILE(level, ...) \
    VYRA_OM_LIB_LOG(VlinkLogTap(), VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO), (level), __VA_ARGS__)
#define VLINK_ERR(...) VLINK_LOG_FILE(VYRA_OM_LOG_LEVEL_ERROR, __VA_ARGS__)
#define VLINK_WARN(...) VLINK_LOG_FILE(VYRA_OM_LOG_LEVEL_WARNING, __VA_ARGS__)
#define VLINK_INFO(...) VLINK_LOG_FILE(VYRA_OM_LOG_LEVEL_INFO, __VA_ARGS__)

// ---- The library trace ----------------------------------------------------------------------
// Trace levels: 1 error, 2 warning, 3 info, 4 detail; 0 turns the kind-0 lines off.
enum VlinkTraceLevel { VLINK_TRACE_ERR = 1, VLINK_TRACE_WRN = 2, VLINK_TRACE_INF = 3, VLINK_TRACE_DTL = 4 };
typedef void (*VlinkTraceSink)(int level, const char *text);

extern "C" {
int OS_VLink_Debug_SetTraceLevel(uint8_t level);
int OSV_VLink_GetTraceLevel(void);
int OS_VLink_Debug_TraceRegister(uint32_t kind, VlinkTraceSink sink);
void OSV_VLink_TracePrintf(int kind, int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
}

// The kind-0 line prefix of a level ("" for another level).
const char *VlinkTracePrefix(int level);

// A kind-0 line, written when the library level reaches the line's level.
#define VLINK_TRACE(level, fmt, ...)                                                                  \
    do {                                                                                              \
        if (OSV_VLink_GetTraceLevel() >= (level)) {                                                   \
            OSV_VLink_TracePrintf(0, (level), "%s[%s][%d]: " fmt, VlinkTracePrefix(level), __func__,  \
                                  __LINE__, ##__VA_ARGS__);                                           \
        }                                                                                             \
    } while (0)

// An error written to both the log and the trace.
#define VLINK_ERR_TRACE(fmt, ...)                           \
    do {                                                    \
        VLINK_ERR(fmt, ##__VA_ARGS__);                      \
        VLINK_TRACE(VLINK_TRACE_ERR, fmt, ##__VA_ARGS__);   \
    } while (0)

#endif
