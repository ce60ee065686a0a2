// Log records of the media-control utilities: formatted once and sent through the log client
// with the source name the record belongs to.
#ifndef MEDIA_UTILS_LOG_H
#define MEDIA_UTILS_LOG_H

#include <cstdarg>
#include <cstdint>

#include "vyra_om_log_client.h"

// Module log record (VyraOmLogModuleLogRecord) under logId.
void MediaUtilsLogV(uint8_t level, uint16_t logId, const char *source, uint32_t line, const char *format, va_list ap)
    __attribute__((format(printf, 5, 0)));
void MediaUtilsLog(uint8_t level, uint16_t logId, const char *source, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));
// General log record (VyraOmLogGeneralLogRecord) of the given type.
void MediaUtilsGeneralLog(uint8_t level, uint16_t logType, const char *source, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

// Test seam: every formatted record is also shown to the sink (null: none).
typedef void (*MediaUtilsLogSinkSeam)(uint8_t level, const char *source, const char *text);
void MediaUtilsLogSetSinkForTest(MediaUtilsLogSinkSeam sink);

#endif
