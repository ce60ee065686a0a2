/*
 * Inside the key-management client: its log helper and the tap through which the tests see
 * every line the client writes.
 */
#ifndef KEYM_INTERNAL_H
#define KEYM_INTERNAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives the text of every log line of the client, whatever its sink. */
typedef void (*KeymLogTap)(uint32_t level, const char *text);
void KeymSetLogTapForTest(KeymLogTap tap);

/* Receives every encrypt or decrypt request record as it is given back, after its wipe. */
typedef void (*KeymRequestTap)(const void *record, uint32_t size);
void KeymSetRequestTapForTest(KeymRequestTap tap);

/* Writes one line: to the module log once the client has one, else as a storm-suppressed
 * debug record of the log client. */
void KeymLog(uint32_t level, uint32_t line, const char *format, ...) __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#define KEYM_LOG(level, ...) KeymLog((level), __LINE__, __VA_ARGS__)

#endif
