/*
 * Inside the inspection client: its log line and the seam through which the tests see every
 * line it writes.
 */
#ifndef INSPECT_CLIENT_INTERNAL_H
#define INSPECT_CLIENT_INTERNAL_H

#include "vyra_om_log_client.h"

#ifdef __cplusplus
extern "C" {
#endif

void InspectClientSeamSetLogTap(VyraOmLogTap tap);
/* The tap a test set (null in production). */
VyraOmLogTap InspectClientCurrentLogTap(void);

#ifdef __cplusplus
}
#endif

#define CLIENT_LOG(level, ...) \
    VYRA_OM_LIB_LOG(InspectClientCurrentLogTap(), VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)

#endif
