/*
 * Inside the inspection engine client: its log line, and the seams through which the tests see
 * every line and shorten the synchronous time-out.
 */
#ifndef INSPECT_INTERNAL_H
#define INSPECT_INTERNAL_H

#include <stdint.h>

#include "vyra_om_log_client.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef VyraOmLogTap InspectLogTap;
void InspectSeamSetLogTap(InspectLogTap tap);
/* 0 restores INSPECT_SYNC_TIMEOUT_MS. */
void InspectSeamSetSyncTimeout(uint32_t ms);
/* The tap a test set (null in production). */
InspectLogTap InspectCurrentLogTap(void);

#ifdef __cplusplus
}
#endif

#endif
