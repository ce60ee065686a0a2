/*
 * Inside the login client: its diagnostics, the operation helpers and the test seams (the
 * request time-out, the pause between handshake attempts and a tap on the diagnostics).
 * Production code never calls a seam setter; 0 or null restores the built-in behaviour.
 */
#ifndef LOGIN_CLIENT_INTERNAL_H
#define LOGIN_CLIENT_INTERNAL_H

#include <stdint.h>

#include "vyra_login_client.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LOGIN_LOG_LEVEL_ERROR 1u
#define LOGIN_LOG_LEVEL_INFO 3u

void LoginLog(uint8_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
#define LOGIN_LOG_ERR(...) LoginLog(LOGIN_LOG_LEVEL_ERROR, __FILE_NAME__, (uint32_t)__LINE__, __VA_ARGS__)
#define LOGIN_LOG_INFO(...) LoginLog(LOGIN_LOG_LEVEL_INFO, __FILE_NAME__, (uint32_t)__LINE__, __VA_ARGS__)

uint32_t LoginSyncTimeout(void);
void LoginRetryPause(uint32_t ms);
/* Zeroes memory that held a secret, in a way the compiler keeps. */
void LoginWipe(void *p, size_t n);

/* ---- Seams ------------------------------------------------------------------------------ */

typedef void (*LoginLogTap)(uint32_t level, const char *text);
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
