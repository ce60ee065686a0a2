/*
 * Inside the diagnostics client: its log line and the tap through which the tests see every
 * line the client writes.
 */
#ifndef DIAG_INTERNAL_H
#define DIAG_INTERNAL_H

#include <stdint.h>

#include "vyra_om_log_client.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef VyraOmLogTap DiagLogTap;
void DiagSeamSetLogTap(DiagLogTap tap);
/* The tap a test set (null in production). */
DiagLogTap DiagCurrentLogTap(void);

#ifdef __cplusplus
}
#endif

/* A storm-suppressed debug record of the log client, under its real source position. */
#define DIAG_LOG(level, ...) VYRA_OM_LIB_LOG(DiagCurrentLogTap(), VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)

#endif
