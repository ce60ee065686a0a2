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
#define OSV_MODULE_LOG(source, level, ...)                                                                       \
    VyraOmLogModuleLogRecord((level), static_cast<uint16_t>(VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO)), \
                             (source), static_cast<uint8_t>(std::strlen(source)), __LINE__, __VA_ARGS__)

#endif
