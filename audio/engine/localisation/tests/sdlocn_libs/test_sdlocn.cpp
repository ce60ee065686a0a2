// A test-only localisation library behind AUDSL's bridge: every call succeeds and is recorded in
// order, except SdLocnSetParams, which refuses a block whose angle minimum is 7. On request each
// process call first hands a signal-processor request to the engine's hook and counts failures.
#include <cstring>
#include <string>

#include "auds_sdlocn.h"

#include <cstdint>

namespace {

std::string g_calls;
float g_tuning = 0.0f;
AudSdlocnControlRecord g_control = {};
int g_speedUpdates = 0;
SdLocnDspProc g_dsp = nullptr;
bool g_useDsp = false;
unsigned g_dspCalls = 0, g_dspFailed = 0;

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
    g_dsp = proc;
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

// What the last process call was handed: the first two words of the first microphone block and
// the noise level in the channel; the MECC value it leaves in the channel and the microphone
// status it keeps there (the channel words the engine reads: noise at 4, MECC at 8, the status
// from 16).
int32_t g_lastMic[2] = {0, 0};
float g_lastNoise = 0.0f;
float g_mecc = 0.0f;
int32_t g_micStatus[74] = {};

EXPORT void TestSdlocnLastInput(int32_t *mic, float *noise)
{
    mic[0] = g_lastMic[0];
    mic[1] = g_lastMic[1];
    *noise = g_lastNoise;
}
// The back-talk words every result carries from now on (energy flag, real flag, low- and
// high-band deltas).
int32_t g_back[4] = {0, 0, 0, 0};
EXPORT void TestSdlocnSetBackTalk(int eng, int real, float low, float high)
{
    g_back[0] = eng;
    g_back[1] = real;
    std::memcpy(&g_back[2], &low, 4u);
    std::memcpy(&g_back[3], &high, 4u);
}
EXPORT void TestSdlocnSetMecc(float mecc)
{
    g_mecc = mecc;
}
// Microphone i's first status word (1: energy too small) and its low-band energy in dB.
EXPORT void TestSdlocnSetMicTooSmall(unsigned mic, float lowDb)
{
    g_micStatus[mic * 3u] = 1;
    std::memcpy(&g_micStatus[42u + mic], &lowDb, 4u);
}

// Word 0 of the result = the next scripted azimuth, word 1 = 10 degrees of elevation.
EXPORT int32_t SdLocnProcess(void *chan, const void *, const void *mics, void *result)
{
    std::memcpy(g_lastMic, mics, sizeof(g_lastMic));
    std::memcpy(&g_lastNoise, static_cast<uint8_t *>(chan) + 4, 4u);
    std::memcpy(static_cast<uint8_t *>(chan) + 8, &g_mecc, 4u);
    std::memcpy(static_cast<uint8_t *>(chan) + 16, g_micStatus, sizeof(g_micStatus));
    if (g_useDsp && g_dsp != nullptr) {
        uint32_t request[4] = {1u, 2u, 3u, 4u};
        ++g_dspCalls;
        g_dspFailed += g_dsp(request) != 0 ? 1u : 0u;
    }
    const float az = g_scriptLen != 0u ? g_script[g_processCalls % g_scriptLen] : -1.0f;
    const float el = 10.0f;
    std::memcpy(result, &az, 4u);
    std::memcpy(static_cast<uint8_t *>(result) + 4, &el, 4u);
    std::memcpy(static_cast<int32_t *>(result) + AUDSL_RESULT_ENG_BACK_WORD, g_back, sizeof(g_back));
    ++g_processCalls;
    return 0;
}

EXPORT unsigned TestSdlocnScript(const float *azimuths, unsigned count)
{
    g_scriptLen = count < 64u ? count : 64u;
    std::memcpy(g_script, azimuths, g_scriptLen * sizeof(float));
    g_processCalls = 0u;
    return g_processCalls;
}
// Turns the signal-processor request of each process call on or off; gives the counts so far.
EXPORT void TestSdlocnUseDsp(int on, unsigned *calls, unsigned *failed)
{
    g_useDsp = on != 0;
    *calls = g_dspCalls;
    *failed = g_dspFailed;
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
    return g_calls.c_str();
}
