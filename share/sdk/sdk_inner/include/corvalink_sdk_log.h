/*
 * The SDK's log: one log client named "CorvalinkSdk" writing the module log "CorvalinkSdk.log"
 * through the O&M log service. Levels: 1 error, 3 info, 4 debug.
 *
 * libcorvalink_sdk_inner exports these functions and holds the log's one state; the wrapper
 * calls them there, so every line of the SDK goes out under the module id the start gave.
 */
#ifndef CORVALINK_SDK_LOG_H
#define CORVALINK_SDK_LOG_H

#include <stdint.h>

#ifndef CORVALINK_SDK_LOG_API
#include "libcorvalink_sdk_inner_export.h"
#define CORVALINK_SDK_LOG_API CORVALINK_SDK_INNER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define CORVALINK_LOG_ERROR 1u
#define CORVALINK_LOG_INFO 3u
#define CORVALINK_LOG_DEBUG 4u

/* Formats one line (at most 1023 characters; a line that cannot be formatted is dropped) and
 * sends it with the part of file after its last '/'. Before CorvalinkLogStart the line goes out
 * with module id 0. */
CORVALINK_SDK_LOG_API void CorvalinkDebugPrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* Starts the log client and creates the SDK's module log; failures are printed on the console. */
CORVALINK_SDK_LOG_API void CorvalinkLogStart(void);
CORVALINK_SDK_LOG_API void CorvalinkLogStop(void);
/* Makes the program's own folder the current directory; does nothing when it cannot be read. */
CORVALINK_SDK_LOG_API void SetCurrentWorkDirectory(void);

#ifdef __cplusplus
}
#endif

#define CORVALINK_LOG(level, ...) CorvalinkDebugPrintf((level), __FILE__, __LINE__, __VA_ARGS__)

#endif /* CORVALINK_SDK_LOG_H */
