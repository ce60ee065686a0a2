/* A voice-processing library for the bridge's tests, built twice: whole, and without HpProc
 * (APA_TEST_NO_HPPROC). It answers every entry point the engine calls with a value of its own
 * (creators 7, process and control operations 0, DetectFsProcess 12.5, ApaComDebugLogValid 1),
 * counts the calls of the entry points without a result, keeps the last float it was handed,
 * and records the ApaPreControl commands it receives. ApaPreCreate calls the library's own
 * ApaPreControl: linked with -Bsymbolic-functions, that call stays inside the library.
 * Coefficients: command 21 answers a result the test sets and, when 0, fills set-A block k with
 * the byte pattern + k and set-B block k with pattern + 0x40 + k and returns the delay (both
 * advanced by one after each call when the test asks); command 22 keeps the delays and the
 * first byte of each block it was handed.
 * For the voice-processing task's tests it also keeps an event log (every command, create,
 * delete and process call in order, with a copy of the record of the last command of each
 * number), keeps the output callback of the last create so that a test can deliver output
 * through it, answers command 12 with a scripted howling flag and status counter, command 29
 * with a scripted frame counter and newest cost, DetectFsProcess with scripted offsets and
 * qualities, and can be told to fail creates. */
#define APA_D_LIBRARY 1
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "apa_d_api.h"
#include "apa_param_record.h"

#define EXPORT __attribute__((visibility("default")))
#define TEST_HANDLE 7u
#define INTERNAL_CMD 0xFFFFu
#define MAX_COMMANDS 256u

static int g_loads;
static unsigned g_internalCalls;
static uint32_t g_lastFloatBits;
static char g_lastDump[128];

/* Calls of the entry points without a result, by name. */
static const char *const g_voidNames[] = {
    "ApaStatusReset", "ApaRegXpuCallBack", "ApaComDebugLogOpen", "ApaComDebugLogClose",
    "ApaComDebugLogInt16Ap", "HpDel", "FsShifProcess", "FsShifDel", "DelDetectFs", "ApaFloatMulA",
    "ThreeBandAnalysis"};
#define VOID_NUM (sizeof(g_voidNames) / sizeof(g_voidNames[0]))
static unsigned g_voidCalls[VOID_NUM];

static int32_t g_coefResult;
static uint32_t g_coefDelay;
static uint8_t g_coefPattern;
static int g_coefAdvance;
static uint32_t g_loadedNum;
static uint32_t g_loadedDelays[APA_PARAM_CHN_NUM];
static uint8_t g_loadedFirstA[APA_COEF_LIST_MAX];
static uint8_t g_loadedFirstB[APA_COEF_LIST_MAX];

#define MAX_EVENTS 4096u
#define EVENT_CREATE 1000u
#define EVENT_DEL 1001u
#define EVENT_PROCESS_LEN 1002u
#define EVENT_THREAD_PROCESS 1003u
#define EVENT_PROCESS 1004u
#define MAX_CMD_NUM 64u
static uint32_t g_events[MAX_EVENTS];
static unsigned g_eventCount;
static struct AudApaParamRecord g_lastRecord[MAX_CMD_NUM];
static ApaOutDataFunc g_output;
static uint32_t g_createFail;
static uint32_t g_createArgs[2];
static uint8_t g_howl;
/* Command 12's localisation words: the noise energy (position 3056) and the flag (508). */
static float g_locEnergy;
static uint32_t g_locValid;
static uint32_t g_statusCounter[APA_PARAM_CHN_NUM];
static uint32_t g_statusRise;
static uint32_t g_costCounter;
static uint32_t g_costNewest;
static float g_detectOff[16];
static float g_detectQual[16];
static unsigned g_detectNum;
static unsigned g_detectIdx;
static uint32_t g_processLenSamples;
static uint32_t g_threadBlocks;
static pthread_mutex_t g_mu = PTHREAD_MUTEX_INITIALIZER;

static void Event(uint32_t e)
{
    pthread_mutex_lock(&g_mu);
    if (g_eventCount < MAX_EVENTS) {
        g_events[g_eventCount++] = e;
    }
    pthread_mutex_unlock(&g_mu);
}

static uint32_t g_cmds[MAX_COMMANDS];
static uint32_t g_cmdHandles[MAX_COMMANDS];
static unsigned g_cmdCount;

static void Count(const char *name)
{
    for (unsigned i = 0; i < VOID_NUM; ++i) {
        if (strcmp(g_voidNames[i], name) == 0) {
            __atomic_add_fetch(&g_voidCalls[i], 1, __ATOMIC_SEQ_CST);
        }
    }
}

__attribute__((constructor)) static void Loaded(void)
{
    __atomic_add_fetch(&g_loads, 1, __ATOMIC_SEQ_CST);
}

/* Test hooks. */
EXPORT int ApaTestLoadCount(void)
{
    return __atomic_load_n(&g_loads, __ATOMIC_SEQ_CST);
}
EXPORT unsigned ApaTestVoidCalls(const char *name)
{
    for (unsigned i = 0; i < VOID_NUM; ++i) {
        if (strcmp(g_voidNames[i], name) == 0) {
            return __atomic_load_n(&g_voidCalls[i], __ATOMIC_SEQ_CST);
        }
    }
    return 0;
}
EXPORT unsigned ApaTestInternalCalls(void)
{
    return g_internalCalls;
}
EXPORT uint32_t ApaTestLastFloatBits(void)
{
    return g_lastFloatBits;
}
EXPORT const char *ApaTestLastDump(void)
{
    return g_lastDump;
}
/* The commands received so far (command and handle pairs), at most max; the count. */
EXPORT unsigned ApaTestCommands(uint32_t *cmds, uint32_t *handles, unsigned max)
{
    unsigned n = g_cmdCount < max ? g_cmdCount : max;
    for (unsigned i = 0; i < n; ++i) {
        cmds[i] = g_cmds[i];
        handles[i] = g_cmdHandles[i];
    }
    return n;
}
EXPORT void ApaTestSetCoef(int32_t result, uint32_t delay, uint8_t pattern, int advance)
{
    g_coefResult = result;
    g_coefDelay = delay;
    g_coefPattern = pattern;
    g_coefAdvance = advance;
}
/* What the last command 22 was handed: the block count, the delays and first bytes. */
EXPORT uint32_t ApaTestLoaded(uint32_t *delays, uint8_t *firstA, uint8_t *firstB)
{
    memcpy(delays, g_loadedDelays, sizeof(g_loadedDelays));
    memcpy(firstA, g_loadedFirstA, sizeof(g_loadedFirstA));
    memcpy(firstB, g_loadedFirstB, sizeof(g_loadedFirstB));
    return g_loadedNum;
}
EXPORT void ApaTestClearCommands(void)
{
    g_cmdCount = 0;
    pthread_mutex_lock(&g_mu);
    g_eventCount = 0;
    pthread_mutex_unlock(&g_mu);
}
/* The event log so far (command numbers, 1000 create, 1001 delete, 1002 ApaPreProcessLen, 1003
 * ApaThreadPreProcess, 1004 ApaPreProcess), at most max; the count. */
EXPORT unsigned ApaTestEvents(uint32_t *out, unsigned max)
{
    pthread_mutex_lock(&g_mu);
    unsigned n = g_eventCount < max ? g_eventCount : max;
    memcpy(out, g_events, n * sizeof(uint32_t));
    pthread_mutex_unlock(&g_mu);
    return n;
}
/* A copy of the record the last command cmd was handed; 0 when none was seen. */
EXPORT int ApaTestLastRecord(uint32_t cmd, struct AudApaParamRecord *out)
{
    if (cmd >= MAX_CMD_NUM) {
        return 0;
    }
    pthread_mutex_lock(&g_mu);
    *out = g_lastRecord[cmd];
    pthread_mutex_unlock(&g_mu);
    return 1;
}
/* Delivers output through the callback of the last create. */
EXPORT int32_t ApaTestEmitOutput(uint32_t handle, const int16_t *samples, uint32_t perChannel, uint32_t channels)
{
    return g_output != NULL ? g_output(handle, 0u, samples, perChannel, channels) : -1;
}
EXPORT void ApaTestSetCreateFail(uint32_t fail)
{
    g_createFail = fail;
}
EXPORT void ApaTestCreateArgs(uint32_t *channels, uint32_t *refs)
{
    *channels = g_createArgs[0];
    *refs = g_createArgs[1];
}
EXPORT void ApaTestSetLocStatus(float energy, uint32_t valid)
{
    g_locEnergy = energy;
    g_locValid = valid;
}
EXPORT void ApaTestSetHowl(uint8_t flag)
{
    g_howl = flag;
}
/* Command 12's counter of channel k; rise: added to every counter at each ApaPreProcess call
 * that is the last of a replay (every 3072nd). */
EXPORT void ApaTestSetStatusCounter(unsigned k, uint32_t value, uint32_t risePerReplay)
{
    if (k < APA_PARAM_CHN_NUM) {
        g_statusCounter[k] = value;
    }
    g_statusRise = risePerReplay;
}
EXPORT void ApaTestSetCost(uint32_t counter, uint32_t newest)
{
    g_costCounter = counter;
    g_costNewest = newest;
}
EXPORT void ApaTestSetDetect(const float *offsets, const float *qualities, unsigned n)
{
    g_detectNum = n < 16u ? n : 16u;
    memcpy(g_detectOff, offsets, g_detectNum * sizeof(float));
    memcpy(g_detectQual, qualities, g_detectNum * sizeof(float));
    g_detectIdx = 0;
}
EXPORT uint32_t ApaTestProcessLenSamples(void)
{
    return g_processLenSamples;
}
EXPORT uint32_t ApaTestThreadBlocks(void)
{
    return g_threadBlocks;
}

/* 3A operations. */
EXPORT int32_t ApaComInit(ApaLogFunc log, ApaMallocFunc alloc, ApaFreeFunc release, ApaSetupFunc setup,
                          const char *const *modelFiles)
{
    (void)log, (void)alloc, (void)release, (void)setup, (void)modelFiles;
    return 0;
}
EXPORT void ApaStatusReset(struct AudApaParamRecord *record)
{
    (void)record;
    Count("ApaStatusReset");
}
EXPORT void ApaRegXpuCallBack(ApaXpuFunc callback)
{
    (void)callback;
    Count("ApaRegXpuCallBack");
}
EXPORT int32_t ApaPreControl(uint32_t handle, uint32_t cmd, struct AudApaParamRecord *record)
{
    if (cmd == INTERNAL_CMD) {
        __atomic_add_fetch(&g_internalCalls, 1, __ATOMIC_SEQ_CST);
        return 0;
    }
    if (g_cmdCount < MAX_COMMANDS) {
        g_cmds[g_cmdCount] = cmd;
        g_cmdHandles[g_cmdCount] = handle;
        ++g_cmdCount;
    }
    Event(cmd);
    if (handle == 0) {
        return 1; /* no instance: refused */
    }
    if (record != NULL && cmd < MAX_CMD_NUM) {
        pthread_mutex_lock(&g_mu);
        g_lastRecord[cmd] = *record;
        pthread_mutex_unlock(&g_mu);
    }
    if (cmd == APA_CMD_GET_STATUS && record != NULL) {
        uint8_t *b = (uint8_t *)record;
        b[offsetof(struct AudApaParamRecord, rsv4202)] = g_howl;
        memcpy(ApaRecordHistoricalAt(record, 3056), &g_locEnergy, 4);
        memcpy(ApaRecordHistoricalAt(record, 508), &g_locValid, 4);
        for (unsigned k = 0; k < APA_PARAM_CHN_NUM; ++k) {
            /* position 816 lies in the reserved area that starts at 760 */
            memcpy(b + offsetof(struct AudApaParamRecord, rsv760) + (816 - 760) + 4 * k, &g_statusCounter[k], 4);
        }
    } else if (cmd == APA_CMD_GET_COST && record != NULL) {
        uint8_t *b = (uint8_t *)record;
        memcpy(b + 164, &g_costCounter, 4);
        memcpy(b + 172 + 60, &g_costNewest, 4);
    }
    if (cmd == APA_CMD_GET_COEF && record != NULL) {
        if (g_coefResult != 0) {
            return g_coefResult;
        }
        for (uint32_t k = 0; k < record->coefBlockNum && k < APA_COEF_LIST_MAX; ++k) {
            memset(record->coefListA[k], (uint8_t)(g_coefPattern + k), record->coefBlockSize);
            memset(record->coefListB[k], (uint8_t)(g_coefPattern + 0x40 + k), record->coefBlockSize);
        }
        record->coefDelay = g_coefDelay;
        if (g_coefAdvance) {
            ++g_coefPattern;
            ++g_coefDelay;
        }
    } else if (cmd == APA_CMD_SET_COEF && record != NULL) {
        g_loadedNum = record->coefBlockNum;
        memcpy(g_loadedDelays, record->chnDelay, sizeof(g_loadedDelays));
        for (uint32_t k = 0; k < APA_COEF_LIST_MAX; ++k) {
            g_loadedFirstA[k] = k < record->coefBlockNum ? record->coefListA[k][0] : 0;
            g_loadedFirstB[k] = k < record->coefBlockNum ? record->coefListB[k][0] : 0;
        }
    }
    return 0;
}
EXPORT uint32_t ApaPreCreate(uint32_t echoChannels, uint32_t refNum, ApaOutDataFunc output)
{
    Event(EVENT_CREATE);
    g_createArgs[0] = echoChannels;
    g_createArgs[1] = refNum;
    if (g_createFail) {
        return 0;
    }
    g_output = output;
    /* Through the library's own entry point, as a real library does for its set-up. */
    if (ApaPreControl(TEST_HANDLE, INTERNAL_CMD, NULL) != 0) {
        return 0;
    }
    return TEST_HANDLE;
}
EXPORT int32_t ApaPreProcessLen(uint32_t handle, float *frame, uint32_t samples, uint32_t slots, void *chnCtx)
{
    (void)handle, (void)frame, (void)slots, (void)chnCtx;
    Event(EVENT_PROCESS_LEN);
    g_processLenSamples = samples;
    return 0;
}
EXPORT int32_t ApaThreadPreProcess(uint32_t handle, void *data, uint32_t blocks, void *chnCtx)
{
    (void)handle, (void)data, (void)chnCtx;
    Event(EVENT_THREAD_PROCESS);
    g_threadBlocks = blocks;
    return 0;
}
static unsigned g_replayFrames;
EXPORT int32_t ApaPreProcess(uint32_t handle, void *buffer, uint32_t length, uint32_t flags)
{
    (void)handle, (void)buffer, (void)length, (void)flags;
    if (++g_replayFrames % 3072u == 0u) {
        for (unsigned k = 0; k < APA_PARAM_CHN_NUM; ++k) {
            g_statusCounter[k] += g_statusRise;
        }
    }
    return 0;
}
EXPORT int32_t ApaPreDel(uint32_t handle)
{
    (void)handle;
    Event(EVENT_DEL);
    return 0;
}
EXPORT int32_t ApaGetVersion(const char **versions)
{
    versions[0] = "AEC test";
    versions[10] = "APACtrl test";
    return 0;
}
EXPORT void ApaComDebugLogOpen(const char *rootDir)
{
    (void)rootDir;
    Count("ApaComDebugLogOpen");
}
EXPORT void ApaComDebugLogClose(void)
{
    Count("ApaComDebugLogClose");
}
EXPORT uint32_t ApaComDebugLogValid(void)
{
    return 1;
}
EXPORT void ApaComDebugLogInt16Ap(const int16_t *samples, uint32_t count, const char *format, va_list *args)
{
    (void)samples, (void)count;
    vsnprintf(g_lastDump, sizeof(g_lastDump), format, *args);
    Count("ApaComDebugLogInt16Ap");
}

/* High-pass filter, frequency shift, auxiliary input, sample-rate detector. */
EXPORT uint32_t HpCreate(uint32_t mode)
{
    (void)mode;
    return TEST_HANDLE;
}
#ifndef APA_TEST_NO_HPPROC
EXPORT int32_t HpProc(uint32_t handle, const float *input, float *output, uint32_t count)
{
    (void)handle;
    if (input != NULL && output != NULL) {
        memcpy(output, input, count * sizeof(float));
    }
    return 0;
}
#endif
EXPORT void HpDel(uint32_t handle)
{
    (void)handle;
    Count("HpDel");
}
EXPORT uint32_t FsShifCreate(void)
{
    return TEST_HANDLE;
}
EXPORT void FsShifProcess(uint32_t handle, float shift, float *samples)
{
    (void)handle, (void)samples;
    memcpy(&g_lastFloatBits, &shift, sizeof(shift));
    Count("FsShifProcess");
}
EXPORT void FsShifDel(uint32_t handle)
{
    (void)handle;
    Count("FsShifDel");
}
EXPORT uint32_t AuxCreate(uint32_t one, uint32_t mode)
{
    (void)one, (void)mode;
    return TEST_HANDLE;
}
EXPORT int32_t AuxControl(uint32_t handle, uint32_t cmd, const uint32_t *setting)
{
    (void)handle, (void)cmd, (void)setting;
    return 0;
}
EXPORT int32_t AuxProcess(uint32_t handle, const void *input, uint32_t one, void *output, float *level)
{
    (void)handle, (void)input, (void)one, (void)output, (void)level;
    return 0;
}
EXPORT int32_t AuxDel(uint32_t handle)
{
    (void)handle;
    return 0;
}
EXPORT uint32_t CreateDetectFs(void)
{
    return TEST_HANDLE;
}
EXPORT float DetectFsProcess(uint32_t handle, const void *block, void *result)
{
    (void)handle, (void)block;
    if (g_detectNum != 0u) {
        unsigned i = g_detectIdx++ % g_detectNum;
        if (result != NULL) {
            *(float *)result = g_detectQual[i];
        }
        return g_detectOff[i];
    }
    return 12.5f;
}
EXPORT void DelDetectFs(uint32_t handle)
{
    (void)handle;
    Count("DelDetectFs");
}

/* Multi-channel enhancer, sound pick-up zones, beamformer. */
EXPORT uint32_t McseCreate(const char *mode, const char *drbMode, const char *resModel, uint32_t inLen,
                           uint32_t outLen)
{
    (void)mode, (void)drbMode, (void)resModel, (void)inLen, (void)outLen;
    return TEST_HANDLE;
}
EXPORT int32_t McseControl(uint32_t handle, uint32_t cmd, void *setting)
{
    (void)handle, (void)cmd, (void)setting;
    return 0;
}
EXPORT int32_t McseProcess(uint32_t handle, void *frame, void *out)
{
    (void)handle, (void)frame, (void)out;
    return 0;
}
EXPORT int32_t McseSlaveProcess(uint32_t handle, void *frame, void *out)
{
    (void)handle, (void)frame, (void)out;
    return 0;
}
/* Scripted pick-up zones: each zone read (command 3) answers the next (zone, voice) pair of the
 * script in its 12-byte record (16-bit zone at byte 4, 16-bit voice at byte 8; 0, 0 once the
 * script is spent); each zone frame returns the scripted result. */
#define MAX_ZONES 256u
static uint16_t g_zone[MAX_ZONES];
static uint16_t g_voice[MAX_ZONES];
static unsigned g_zoneNum, g_zoneIdx, g_zoneReads;
static int32_t g_zoneResult;
EXPORT void ApaTestSetZones(const uint16_t *zone, const uint16_t *voice, unsigned n, int32_t frameResult)
{
    pthread_mutex_lock(&g_mu);
    g_zoneNum = n < MAX_ZONES ? n : MAX_ZONES;
    for (unsigned i = 0; i < g_zoneNum; ++i) {
        g_zone[i] = zone[i];
        g_voice[i] = voice[i];
    }
    g_zoneIdx = 0;
    g_zoneReads = 0;
    g_zoneResult = frameResult;
    pthread_mutex_unlock(&g_mu);
}
EXPORT unsigned ApaTestZoneReads(void)
{
    pthread_mutex_lock(&g_mu);
    unsigned n = g_zoneReads;
    pthread_mutex_unlock(&g_mu);
    return n;
}
static int32_t ZoneControl(uint32_t cmd, void *result)
{
    if (cmd != 3u || result == NULL) {
        return 0;
    }
    uint8_t *r = (uint8_t *)result;
    memset(r, 0, 12);
    pthread_mutex_lock(&g_mu);
    if (g_zoneIdx < g_zoneNum) {
        memcpy(r + 4, &g_zone[g_zoneIdx], 2);
        memcpy(r + 8, &g_voice[g_zoneIdx], 2);
        ++g_zoneIdx;
    }
    ++g_zoneReads;
    pthread_mutex_unlock(&g_mu);
    return 0;
}
static int32_t ZoneResult(void)
{
    pthread_mutex_lock(&g_mu);
    int32_t r = g_zoneResult;
    pthread_mutex_unlock(&g_mu);
    return r;
}
EXPORT uint32_t CircleFenceCreate(const char *model1, const char *model2, const char *resModel, const char *bfName)
{
    (void)model1, (void)model2, (void)resModel, (void)bfName;
    return TEST_HANDLE;
}
EXPORT int32_t CircleFenceControl(uint32_t handle, uint32_t cmd, void *result)
{
    (void)handle;
    return ZoneControl(cmd, result);
}
EXPORT int32_t CircleFenceProcess(uint32_t handle, void *frame, void *out)
{
    (void)handle, (void)frame, (void)out;
    return ZoneResult();
}
EXPORT uint32_t FenceTCreate(const char *model1, const char *model2, const char *resModel, const char *bfName)
{
    (void)model1, (void)model2, (void)resModel, (void)bfName;
    return TEST_HANDLE;
}
EXPORT int32_t FenceTControl(uint32_t handle, uint32_t cmd, void *result)
{
    (void)handle;
    return ZoneControl(cmd, result);
}
EXPORT int32_t FenceTProcess(uint32_t handle, void *frame, void *out)
{
    (void)handle, (void)frame, (void)out;
    return ZoneResult();
}
EXPORT uint32_t BFCreate(uint32_t mics, uint32_t beams, uint32_t zero)
{
    (void)mics, (void)beams, (void)zero;
    return TEST_HANDLE;
}
EXPORT int32_t BFProcess(uint32_t handle, float *block, uint32_t mics)
{
    (void)handle, (void)block, (void)mics;
    return 0;
}

/* Vector operations. */
EXPORT void ApaFloatMulA(float *dst, float factor, const float *src, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        dst[i] = factor * src[i];
    }
    memcpy(&g_lastFloatBits, &factor, sizeof(factor));
    Count("ApaFloatMulA");
}
EXPORT void ThreeBandAnalysis(const float *input, float *bands, void *work, uint32_t length)
{
    (void)input, (void)bands, (void)work, (void)length;
    Count("ThreeBandAnalysis");
}
