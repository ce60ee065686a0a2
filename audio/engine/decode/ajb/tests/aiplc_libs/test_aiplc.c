/*
 * A stand-in for the outside concealment library that proves the buffer's binding: it exports
 * the five entry points, answers with fixed results and counts the calls. Concealment itself
 * it refuses, so the buffer falls back to the decoder's.
 */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static int g_calls[5];

EXPORT int32_t AiPlcCreate(void **instance, void *memory)
{
    ++g_calls[0];
    memset(memory, 0xA5, 64);
    *instance = memory;
    return 0;
}

EXPORT int32_t AiPlcAsyncInit(void *instance, int32_t on)
{
    (void)instance;
    (void)on;
    ++g_calls[1];
    return 0;
}

EXPORT int32_t AiPlcApply(void *pcm, void *user, int32_t channel)
{
    (void)pcm;
    (void)user;
    (void)channel;
    ++g_calls[2];
    return -1;
}

EXPORT int32_t AiPlcAsyncDestroy(void *instance)
{
    (void)instance;
    ++g_calls[3];
    return 0;
}

EXPORT void AiplcRegLog(void (*print)(const char *format, ...))
{
    ++g_calls[4];
    print("aiplc log %d", 4);
}

/* The test reads the counts: create, init, apply, destroy, log registration. */
EXPORT int TestAiplcCalls(int which)
{
    return which >= 0 && which < 5 ? g_calls[which] : -1;
}
