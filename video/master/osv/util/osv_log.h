// The layer's log lines: video trace lines of module "OSV" at a level (1 error, 3 info, 4 debug),
// lines of the debug log ring, and module logs of the video service's private log.
#ifndef OSV_LOG_H
#define OSV_LOG_H

#include <cstring>

#include "osv_util.h"
#include "vyra_om_log_client.h"
#include "vyra_video_log.h"

#define OSV_TRACE_ERROR 1u
#define OSV_TRACE_INFO 3u
#define OSV_TRACE_DEBUG 4u

#define OSV_TRACE(level, ...) JBXV_Trace(JBXV_GetVideoTracLevel(), (level), "OSV", __func__, __LINE__, __VA_ARGS__)
#define OSV_DLOG(...) OSV_DebugLog(__func__, __LINE__, __VA_ARGS__)
// The record goes to the service's private log; a test that installed the service library's log
// tap sees the formatted text as well.
#define OSV_MODULE_LOG(source, level, ...)                                                                        \
    do {                                                                                                         \
        VyraOmLogModuleLogRecord((level), static_cast<uint16_t>(VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO)), \
                                 (source), static_cast<uint8_t>(std::strlen(source)), __LINE__, __VA_ARGS__);   \
        OsvModuleLogTap((level), __VA_ARGS__);                                                                   \
    } while (0)

void OsvModuleLogTap(uint32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
