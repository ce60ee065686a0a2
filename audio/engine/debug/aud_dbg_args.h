/*
 * The argument conventions every engine debug command follows, in one place:
 * - a command without arguments refuses any with "invalid param\r\n" and -1;
 * - an integer is a whole base-10 text inside [min, max] (AudioVerifyIntLimit), then converted;
 * - a switch is exactly "0" or "1";
 * - "on" and "off" are compared without regard to case;
 * - a command that changes engine state sends one message and says only whether it was sent.
 * Replies go through AudioDebugSend with the two reply words the handler was given.
 */
#ifndef AUD_DBG_ARGS_H
#define AUD_DBG_ARGS_H

#include <stdint.h>

#include "iae_api.h"
#include "vyra_audio_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_DBG_INVALID_PARAM "invalid param\r\n"
#define AUD_DBG_ALLOC_FAILED "alloc mem failed\n"
#define AUD_DBG_MALLOC_FAILED "Malloc Mem Fail\r\n"
#define AUD_DBG_BUF_LEN 6072u

/* Sends one reply text to the request in progress. */
static inline void AudDbgReply(void *rc1, void *rc2, const char *text)
{
    (void)rc2;
    AudioDebugSend(0u, rc1, text);
}

/* For a command without arguments: 0 when argc is 0; else replies "invalid param\r\n", -1. */
static inline int32_t AudDbgNoArgs(uint32_t argc, void *rc1, void *rc2)
{
    if (argc == 0u) {
        return 0;
    }
    AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
    return -1;
}

/* An integer argument in [low, high]: 1 and *out set, else 0. */
static inline int32_t AudDbgIntArg(const char *text, int32_t low, int32_t high, int32_t *out)
{
    if (text == NULL || AudioVerifyIntLimit(text, low, high) == 0) {
        return 0;
    }
    *out = AudioStrToInt(text, low);
    return 1;
}

/* A switch argument: exactly "0" or "1"; 1 and *out set, else 0. */
static inline int32_t AudDbgSwitchArg(const char *text, uint32_t *out)
{
    if (text == NULL || AudioIsBoolValue(text) == 0) {
        return 0;
    }
    *out = text[0] == '1' ? 1u : 0u;
    return 1;
}

/* "on" -> 1, "off" -> 0 (any case); anything else -> -1. */
static inline int32_t AudDbgOnOff(const char *text)
{
    if (AudioStrEqualsCase(text, "on")) {
        return 1;
    }
    if (AudioStrEqualsCase(text, "off")) {
        return 0;
    }
    return -1;
}

#ifdef __cplusplus
}
#endif

#endif /* AUD_DBG_ARGS_H */
