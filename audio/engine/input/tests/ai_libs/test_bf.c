/* A test-only voice library that holds nothing but the beamformer. Beam 0 is the block's first
 * microphone slot plus one and beam 1 its last slot plus one, so a test sees which microphones
 * the engine put in the block and that the beams came from here; every call is counted. */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

enum { kSlot = 960, kSamples = 384, kHandle = 0x3A };

static uint32_t g_creates, g_createMics, g_createBeams, g_processes, g_processMics;

EXPORT uint32_t BFCreate(uint32_t mics, uint32_t beams, uint32_t zero)
{
    (void)zero;
    ++g_creates;
    g_createMics = mics;
    g_createBeams = beams;
    return kHandle;
}

EXPORT int32_t BFProcess(uint32_t handle, float *block, uint32_t mics)
{
    float first[kSamples], last[kSamples];
    if (handle != kHandle || block == NULL || mics == 0u) {
        return -1;
    }
    ++g_processes;
    g_processMics = mics;
    memcpy(first, block, sizeof(first));
    memcpy(last, block + (mics - 1u) * kSlot, sizeof(last));
    for (uint32_t i = 0; i < kSamples; ++i) {
        block[i] = first[i] + 1.0f;
        block[kSlot + i] = last[i] + 1.0f;
    }
    return 0;
}

/* creates, mics and beams of the last creation, process calls, mics of the last process call. */
EXPORT void TestBfCounts(uint32_t out[5])
{
    out[0] = g_creates;
    out[1] = g_createMics;
    out[2] = g_createBeams;
    out[3] = g_processes;
    out[4] = g_processMics;
}
