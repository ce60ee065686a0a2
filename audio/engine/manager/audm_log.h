/*
 * Engine logging. The engine writes no log file: every line is formatted on the caller's stack
 * (1024 bytes, cut at 1023 characters) and handed to the logger the audio service registered
 * (IAESetLogger) under "IAE_DEBUG_TRACE", "IAE_DEBUG_LOG" or "IAE_OPER_LOG".
 *
 * Levels: the manager log (AudmLog) and the service log (AudsLog) take an index 0 error,
 * 1 warning, 2 info, given to the logger as index + 1; the debug and operation logs take
 * 1 info, 2 warning, 3 error, given as 4 - level. Anything else reaches the logger as 4.
 * A plain line needs its level's switch to be exactly 1, a rate-limited line a non-zero switch.
 */
#ifndef AUDM_LOG_H
#define AUDM_LOG_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define AUDM_LOG_STATIC_ASSERT static_assert
#else
#define AUDM_LOG_STATIC_ASSERT _Static_assert
#endif

#define AUDM_LOG_BUF_LEN 1024u
#define AUDM_DEBUG_TRACE_BUF_LEN 512u
#define AUDM_LOG_LEVEL_ERR 0u
#define AUDM_LOG_LEVEL_WARN 1u
#define AUDM_LOG_LEVEL_INFO 2u
#define AUDM_LOG_LEVEL_NUM 3u
/* The result a debug command gives when its run is not to be recorded. */
#define AUDM_SSH_CMD_NO_RECORD 1234
/* At most this many arguments of a debug command are recorded. */
#define AUDM_SSH_CMD_MAX_ARGS 21
/* The engine's own error codes: start-up failures and failed codec library loads. */
#define AUDM_ERR_CODE_MIN 10001u
#define AUDM_ERR_CODE_MAX 19999u

/* One per log site, kept by the caller: log on the first call, then every period-th call
 * (a period of 0 or less: the first call only). */
typedef struct AudPeriodLogRecord {
    int32_t period;
    uint32_t printed;
    uint32_t total;
    uint32_t sinceLast;
} AudPeriodLogRecord;

/* What a codec CPU's task sends the engine manager as MSG_SLAVE_LOG. */
#define AUDS_SLAVE_LOG_FILE_LEN 72u
#define AUDS_SLAVE_LOG_TEXT_LEN 1024u
typedef struct AudSlaveLogRecord {
    int32_t level; /* 1 info, 2 warning, 3 error */
    int32_t line;
    char file[AUDS_SLAVE_LOG_FILE_LEN];
    char text[AUDS_SLAVE_LOG_TEXT_LEN]; /* "[cpu:%u]" and the message */
} AudSlaveLogRecord;
AUDM_LOG_STATIC_ASSERT(offsetof(AudSlaveLogRecord, line) == 4, "line offset");
AUDM_LOG_STATIC_ASSERT(offsetof(AudSlaveLogRecord, file) == 8, "file offset");
AUDM_LOG_STATIC_ASSERT(offsetof(AudSlaveLogRecord, text) == 80, "text offset");
AUDM_LOG_STATIC_ASSERT(sizeof(AudSlaveLogRecord) == 1104, "slave log record");

void AudmLog(uint32_t levelIdx, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void AudmPeriodLog(AudPeriodLogRecord *record, uint32_t levelIdx, const char *file, uint32_t line, const char *format,
                   ...) __attribute__((format(printf, 5, 6)));
void AudmErrCodeLog(uint32_t code, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void AudsLog(uint32_t levelIdx, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void AudsPeriodLog(AudPeriodLogRecord *record, uint32_t levelIdx, const char *file, uint32_t line, const char *format,
                   ...) __attribute__((format(printf, 5, 6)));

/* One "IAE_DEBUG_TRACE" line "[file:line][module]message"; nothing for a null module, file or
 * format. */
void IAETracePrintf(const char *module, uint32_t levelIdx, const char *file, uint32_t line, const char *format,
                    va_list args);
/* IAETracePrintf when the record says the line is due. */
void IAEPeriodTrace(const char *module, uint32_t levelIdx, const char *file, uint32_t line, const char *format,
                    va_list args, AudPeriodLogRecord *record);
/* One "IAE_DEBUG_LOG" line "[file:line][pid:pid]message" (no prefix for an empty file). */
void IAEDebugLog(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* One "IAE_OPER_LOG" line and the same text through IAEDebugLog. */
void IAEOperLog(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
/* The message alone, at most 511 characters, as an "IAE_DEBUG_TRACE" line at level 3. */
void IAEDebugTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Records a debug command's run in the operation log. */
void AudmLogSshCmd(const char *cmdName, int32_t argc, char **argv, int32_t result);
/* Called for the engine's own error codes; -1. */
int32_t IAEErrCodeHook(uint32_t code);

/* The manager log's switch of a level index 0..2 (other indexes are ignored); 1 at start. */
void AudmSetTraceSwitch(uint32_t levelIdx, uint32_t value);
/* The service log's switch of a level index 0..2; 1 at start. */
void AudsSetTraceSwitch(uint32_t levelIdx, uint32_t value);

/* The slave log record of one line: 0, or 1 when the file's base name is longer than 71
 * characters or the text cannot be formatted (the record is then not to be sent). */
uint32_t AudsSlaveLogFill(AudSlaveLogRecord *record, uint32_t cpuId, int32_t level, const char *file, uint32_t line,
                          const char *format, va_list args);

#define AUDM_LOG(level, ...) AudmLog((level), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)
#define AUDS_LOG(level, ...) AudsLog((level), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)
#define AUDM_LOGE(...) AUDM_LOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)
#define AUDM_LOGW(...) AUDM_LOG(AUDM_LOG_LEVEL_WARN, __VA_ARGS__)
#define AUDM_LOGI(...) AUDM_LOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)
#define AUDM_ERR_CODE_LOG(code, ...) AudmErrCodeLog((code), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)
/* The line every null argument gives: the function's and the argument's name. */
#define AUDM_CHECK_PTR_LOG(name) AUDM_LOGE("[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, (name))

#ifdef __cplusplus
}
#endif

#endif /* AUDM_LOG_H */
