/*
 * The engine's log entry points as the message, recorder and queue code calls them: the
 * engine-manager log, the engine-service log (level index 0 error, 1 warning, 2 info) and the
 * undecorated trace that the frame queues print through. They are defined with the engine's
 * logging; this header only declares them.
 */
#ifndef AUDM_LOG_H
#define AUDM_LOG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_LOG_IDX_ERR 0u
#define AUD_LOG_IDX_WARN 1u
#define AUD_LOG_IDX_INFO 2u

void AudmLog(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void AudsLog(uint32_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void IAEDebugTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));

#define AUDM_LOG(level, ...) AudmLog((level), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)
#define AUDS_LOG(level, ...) AudsLog((level), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)

#ifdef __cplusplus
}
#endif

#endif /* AUDM_LOG_H */
