// The scripted engine: a library exporting the engine's ten names whose answers a test scripts,
// for the engine behaviour the real engine cannot be made to show (readiness never reached,
// failing subscribe or logger, soft-type replies of any length, events and log lines raised on
// demand). The test reaches the script through the names below, looked up in the same loaded
// library the service bound.
#ifndef AUDIO_SCRIPTED_ENGINE_H
#define AUDIO_SCRIPTED_ENGINE_H

#include <stdint.h>

#include "iae_api.h"

extern "C" {

struct ScriptedEngineCall {
    uint32_t cmd;
    uint32_t subCmd;
    uint32_t arg1;
    uint32_t arg2;
    uint32_t extLen;
    uint8_t ext[64];
};

typedef struct ScriptedEngineScript {
    int32_t readyAfter;        // readiness checks answered "not ready" before 0; -1: never
    int32_t subscribeResult;
    int32_t loggerResult;
    uint32_t softTypeLen;      // bytes of the soft-type reply (0: no data)
    uint8_t softType[8];
    int32_t controlResult;     // every other command's result
    uint32_t replyValue1;      // and its reply: value1, then data when replyLen is not 0
    uint32_t replyLen;
    uint8_t reply[64];
} ScriptedEngineScript;

/* A debug command the engine was asked for: its module type, index, name and arguments (joined
 * by spaces, cut at 127 characters). */
struct ScriptedEngineDebugCall {
    uint32_t moduleType;
    uint32_t index;
    char name[40];
    uint32_t argc;
    char args[128];
};
/* The recorded debug commands (all of them counted, at most max copied). */
typedef uint32_t (*ScriptedEngineDebugCallsFn)(ScriptedEngineDebugCall *out, uint32_t max);
/* Forgets them; every later command answers a text of replyLen letters (0: no answer). */
typedef void (*ScriptedEngineDebugResetFn)(uint32_t replyLen);
typedef void (*ScriptedEngineSetScriptFn)(const ScriptedEngineScript *script);
typedef uint32_t (*ScriptedEngineCallsFn)(ScriptedEngineCall *out, uint32_t max);
typedef void (*ScriptedEngineRaiseFn)(const IAEEvent *event);
typedef int32_t (*ScriptedEngineLogFn)(const char *category, uint32_t level, const char *text);
typedef uint32_t (*ScriptedEngineCountFn)(void);

/* Stream pipes, one per (type, direction, channel): failOpens opens fail before the next ones
 * succeed; reads come from what was pushed, in order (0 when nothing is left); writes are kept;
 * n short writes answer -2 before writes are taken again. */
typedef void (*ScriptedEngineStreamResetFn)(uint32_t failOpens);
/* Every open of this engine stream type fails (0: none); reset clears it. */
typedef void (*ScriptedEngineStreamFailTypeFn)(uint32_t type);
typedef void (*ScriptedEngineStreamPushFn)(uint32_t type, uint32_t direct, uint32_t channel, const void *data,
                                           uint32_t len);
typedef void (*ScriptedEngineStreamShortWritesFn)(uint32_t type, uint32_t direct, uint32_t channel, uint32_t n);
/* The writes kept so far, with the open and close counts. */
typedef uint32_t (*ScriptedEngineStreamCountsFn)(uint32_t type, uint32_t direct, uint32_t channel, uint32_t *opens,
                                                 uint32_t *closes);
/* Write number index (its full length; at most max bytes copied), -1 when there is none. */
typedef int32_t (*ScriptedEngineStreamWrittenFn)(uint32_t type, uint32_t direct, uint32_t channel, uint32_t index,
                                                 void *out, uint32_t max);

}

#endif
