/*
 * Inside the login client: its diagnostics, the operation helpers and the test seams (the
 * request time-out, the pause between handshake attempts and a tap on the diagnostics).
 * Production code never calls a seam setter; 0 or null restores the built-in behaviour.
 */
#ifndef LOGIN_CLIENT_INTERNAL_H
#define LOGIN_CLIENT_INTERNAL_H

#include <stdint.h>

#include "vyra_login_client.h"
#include "vyra_om_log_client.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LOGIN_LOG_LEVEL_ERROR 1u
#define LOGIN_LOG_LEVEL_INFO 3u

/* The client's lines: storm-limited debug records with their real source position. */
#define LOGIN_LOG_ERR(...) VYRA_OM_LIB_LOG(LoginCurrentLogTap(), VYRA_OM_LOG_TYPE_DEBUG, LOGIN_LOG_LEVEL_ERROR, __VA_ARGS__)
#define LOGIN_LOG_INFO(...) VYRA_OM_LIB_LOG(LoginCurrentLogTap(), VYRA_OM_LOG_TYPE_DEBUG, LOGIN_LOG_LEVEL_INFO, __VA_ARGS__)
/* The tap a test set on the client's lines (null in production). */
VyraOmLogTap LoginCurrentLogTap(void);

uint32_t LoginSyncTimeout(void);
void LoginRetryPause(uint32_t ms);
/* Zeroes memory that held a secret, in a way the compiler keeps. */
void LoginWipe(void *p, size_t n);

/* ---- Seams ------------------------------------------------------------------------------ */

typedef VyraOmLogTap LoginLogTap;
typedef void (*LoginPauseFunc)(uint32_t ms);
void LoginClientSeamSetLogTap(LoginLogTap tap);
void LoginClientSeamSetTimeout(uint32_t ms);
void LoginClientSeamSetPause(LoginPauseFunc fn);
/* Empties the callback table. */
void LoginClientSeamClearCallbacks(void);
int32_t LoginClientSeamConnectionId(void);
void LoginClientSeamSetConnectionId(int32_t id);

#ifdef __cplusplus
}
#endif

#endif /* LOGIN_CLIENT_INTERNAL_H */
