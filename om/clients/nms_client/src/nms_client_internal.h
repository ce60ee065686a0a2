/*
 * Inside the network-management client: its diagnostics, the shared request helpers and the
 * test seams (time-outs and a tap on the diagnostics). Production code never calls a seam
 * setter; 0 or null restores the built-in value.
 */
#ifndef NMS_CLIENT_INTERNAL_H
#define NMS_CLIENT_INTERNAL_H

#include <stdint.h>

#include "vyra_om_nms_client.h"
#include "vyra_om_log_client.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NMS_LOG_LEVEL_ERROR 1u
#define NMS_LOG_LEVEL_INFO 3u

/* The client's lines: storm-limited debug records with their real source position. */
#define NMS_LOG_ERR(...) VYRA_OM_LIB_LOG(NmsCurrentLogTap(), VYRA_OM_LOG_TYPE_DEBUG, NMS_LOG_LEVEL_ERROR, __VA_ARGS__)
#define NMS_LOG_INFO(...) VYRA_OM_LIB_LOG(NmsCurrentLogTap(), VYRA_OM_LOG_TYPE_DEBUG, NMS_LOG_LEVEL_INFO, __VA_ARGS__)
/* The tap a test set on the client's lines (null in production). */
VyraOmLogTap NmsCurrentLogTap(void);

/* A request header to ("omnms", "omRestTask"); a failed name copy is logged, not fatal. */
void NmsFillRequest(TagMsgBlock *msg, uint32_t msgId, const void *data, uint32_t dataLen);
/* Time-out of a synchronous request: NMS_SYNC_TIMEOUT_MS or NMS_VERIFY_CODE_TIMEOUT_MS unless
 * a seam shortened it. */
uint32_t NmsSyncTimeout(uint32_t msgId);
/* Calls the general callbacks with one event; false when the table is empty. */
int NmsDispatchGeneral(uint32_t eventId, uint32_t value1, uint32_t value2, void *data);

/* ---- Seams ---------------------------------------------------------------------------------- */

typedef VyraOmLogTap NmsLogTap;
void NmsClientSeamSetLogTap(NmsLogTap tap);
void NmsClientSeamSetTimeouts(uint32_t syncMs, uint32_t verifyCodeMs);
/* Empties both callback tables (tests register their own per case). */
void NmsClientSeamClearCallbacks(void);
/* The verify-code delivery flag: 1 once the current request's result was delivered. */
uint8_t NmsClientSeamVerifyCodeRsp(void);

#ifdef __cplusplus
}
#endif

#endif /* NMS_CLIENT_INTERNAL_H */
