/*
 * Inside the inspection clients: the log helper both libraries write through, and the seams
 * through which the tests see every line and shorten the synchronous time-out.
 */
#ifndef INSPECT_INTERNAL_H
#define INSPECT_INTERNAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*InspectLogTap)(uint32_t level, const char *text);
void InspectTestSetLogTap(InspectLogTap tap);
/* 0 restores INSPECT_SYNC_TIMEOUT_MS. */
void InspectTestSetSyncTimeout(uint32_t ms);

/* A storm-suppressed debug record of the log client, tagged with the caller's file. */
void InspectLog(const char *file, uint32_t level, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

#ifdef __cplusplus
}
#endif

#endif
