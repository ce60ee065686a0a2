// A test-only localisation library behind AUDSL's bridge: every call succeeds and is recorded in
// order, except SdLocnSetParams, which refuses a block whose angle minimum is 7.
#include <cstring>
#include <string>

#include "auds_sdlocn.h"

#include <cstdint>

namespace {

// One letter is appended per recorded call, so registering a non-null proc and then initialising
// reads "RI". SdLocnProcess and SdLocnUpdateSoundSpeed add no letter; they have their own
// counters. Nothing here clears the string.
std::string g_calls;
float g_tuning = 0.0f;
AudSdlocnControlRecord g_control = {};
int g_speedUpdates = 0;

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT uint32_t SdLocnGetMemSize(void)
{
    g_calls += "M";
    return 4096u;
}
EXPORT int32_t SdLocnRegisterDspProc(SdLocnDspProc proc)
{
    g_calls += proc != nullptr ? "R" : "r";
    return 0;
}
EXPORT int16_t SdLocnInit(void *state)
{
    g_calls += "I";
    std::memcpy(&g_tuning, state, sizeof(g_tuning));
    return 0;
}
EXPORT uint32_t SdLocnControl(void *, uint32_t command, void *control)
{
    g_calls += command == 0u ? "C" : "c";
    std::memcpy(&g_control, control, sizeof(g_control));
    return 0u;
}
EXPORT int16_t SdLocnCheck(const void *)
{
    g_calls += "K";
    return 0;
}
EXPORT int16_t SdLocnSetParams(void *, const void *param)
{
    g_calls += "P";
    int32_t lo = 0;
    // The minimum is the four bytes at offset 148, so this offset must follow the block's layout.
    // "P" is recorded before the check, so a refused call shows up too.
    std::memcpy(&lo, static_cast<const uint8_t *>(param) + 148, 4u);
    return lo == 7 ? 1 : 0;
}
EXPORT int16_t SdLocnSetDelayTable(void *)
{
    g_calls += "D";
    return 0;
}
float g_script[64];
unsigned g_scriptLen = 0;
unsigned g_processCalls = 0;

// Word 0 of the result = the next scripted azimuth, word 1 = 10 degrees of elevation.
EXPORT int32_t SdLocnProcess(void *, const void *, const void *, void *result)
{
    // The script wraps: with three azimuths the fourth call gives the first again. Without a
    // script the azimuth is -1.
    const float az = g_scriptLen != 0u ? g_script[g_processCalls % g_scriptLen] : -1.0f;
    const float el = 10.0f;
    std::memcpy(result, &az, 4u);
    std::memcpy(static_cast<uint8_t *>(result) + 4, &el, 4u);
    ++g_processCalls;
    return 0;
}

EXPORT unsigned TestSdlocnScript(const float *azimuths, unsigned count)
{
    // The cap keeps the copy inside g_script; azimuths past the 64th are dropped.
    g_scriptLen = count < 64u ? count : 64u;
    std::memcpy(g_script, azimuths, g_scriptLen * sizeof(float));
    g_processCalls = 0u;
    return g_processCalls;
}
EXPORT int32_t SdLocnUpdateSoundSpeed(void)
{
    ++g_speedUpdates;
    return 0;
}

EXPORT const char *TestSdlocnCalls(float *tuning, AudSdlocnControlRecord *control, int *speedUpdates)
{
    *tuning = g_tuning;
    *control = g_control;
    *speedUpdates = g_speedUpdates;
    // The pointer refers to g_calls' own buffer, so it must be read or copied before the next
    // recorded call.
    return g_calls.c_str();
}
