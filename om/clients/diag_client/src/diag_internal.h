/*
 * Inside the diagnostics client: its log helper and the tap through which the tests see
 * every line the client writes.
 */
#ifndef DIAG_INTERNAL_H
#define DIAG_INTERNAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*DiagLogTap)(uint32_t level, const char *text);
void DiagTestSetLogTap(DiagLogTap tap);

/* A storm-suppressed debug record of the log client. */
void DiagLog(uint32_t level, uint32_t line, const char *format, ...) __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#define DIAG_LOG(level, ...) DiagLog((level), __LINE__, __VA_ARGS__)

#endif
