/* A test output HAL: it records what the engine binds and hands it, and its playback thread
 * posts the period tick (callback 16) once per virtual 8 ms period. Virtual time: a tick is
 * posted when the engine finished the previous period (its period counter moved on), so the
 * run is as long as the test asks and never depends on the machine's speed. */
#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include "vyra_audio_hal_abi.h"

#define EXPORT __attribute__((visibility("default")))
#define MAX_CMDS 4096u

static pthread_mutex_t g_mu = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_cv = PTHREAD_COND_INITIALIZER;
static uint32_t g_cmd[MAX_CMDS];
static uint32_t g_cmdWord[MAX_CMDS];
static uint32_t g_cmdRec[MAX_CMDS][4];
static uint32_t g_cmdResult = 0xF100u;
static uint32_t g_cmdCount;
static uint32_t g_sco;
static AoAdaptCallbackTable g_table;
static uint32_t g_tableSet;
static uint32_t g_procCount;
static uint32_t g_mixedFrames;
static int16_t g_last[AUD_OUTPUT_EQUIP_NUM][384];
static void (*g_procHook)(void);
static pthread_t g_play;
static uint32_t g_playing;
static uint32_t g_ticksLeft;
static uint32_t g_ticksDone;
static uint32_t (*g_doneFn)(void);
static uint32_t g_mainOutNum = 2u;
static uint32_t g_lineInCalls;
static uint32_t g_lineInType;
static uint32_t g_lineInValue;

EXPORT uint32_t AoAdaptCmdControl(uint32_t command, void *data)
{
    pthread_mutex_lock(&g_mu);
    if (g_cmdCount < MAX_CMDS) {
        g_cmd[g_cmdCount] = command;
        g_cmdWord[g_cmdCount] = data != NULL && command != 3u ? *(const uint32_t *)data : 0xFFFFFFFFu;
        /* The words of the records: 16 bytes for commands 2 and 5, 8 for 35, 1612 for 45 (its
         * first four words), one word otherwise; command 3 carries a path. */
        const uint32_t words = (command == 2u || command == 5u || command == 45u) ? 4u : command == 35u ? 2u : 1u;
        memset(g_cmdRec[g_cmdCount], 0, sizeof(g_cmdRec[g_cmdCount]));
        if (data != NULL && command != 3u) {
            memcpy(g_cmdRec[g_cmdCount], data, words * sizeof(uint32_t));
        }
        ++g_cmdCount;
    }
    /* Command 6 answers the number of main outputs. */
    if (command == 6u && data != NULL) {
        *(uint32_t *)data = g_mainOutNum;
    }
    const uint32_t result = g_cmdResult;
    pthread_mutex_unlock(&g_mu);
    return result;
}

/* The line inputs onto the main outputs as the real library edits them: TRS1_L and RCA_L on the
 * first row, TRS1_R and RCA_R on the right row (the second of two, the third of three). */
static void SetPair(AcmStMatrixOutportMap *map, uint32_t input, uint32_t on)
{
    for (uint32_t i = 0; i < AUD_MATRIX_INPORT_PAIRS; ++i) {
        if (map->inPort[i].inPortIndex == input) {
            map->inPort[i].enable = on;
        }
    }
}

EXPORT void AoAdaptSetLineInToMainOut(const AoLineInMatrixInfo *matrix, uint32_t type, uint32_t value)
{
    pthread_mutex_lock(&g_mu);
    g_lineInCalls++;
    g_lineInType = type;
    g_lineInValue = value;
    pthread_mutex_unlock(&g_mu);
    if (matrix == NULL || matrix->outPortMaps == NULL) {
        return;
    }
    const uint32_t on = value != 0u ? 1u : 0u;
    SetPair(&matrix->outPortMaps[0], 32u, on);
    SetPair(&matrix->outPortMaps[0], 38u, on);
    if (type == 2u || type == 3u) {
        AcmStMatrixOutportMap *right = &matrix->outPortMaps[type == 2u ? 1u : 2u];
        SetPair(right, 33u, on);
        SetPair(right, 39u, on);
    }
}

EXPORT void TestHaoSetMainOutNum(uint32_t n)
{
    pthread_mutex_lock(&g_mu);
    g_mainOutNum = n;
    pthread_mutex_unlock(&g_mu);
}

EXPORT uint32_t TestHaoLineInCalls(uint32_t *type, uint32_t *value)
{
    pthread_mutex_lock(&g_mu);
    const uint32_t n = g_lineInCalls;
    *type = g_lineInType;
    *value = g_lineInValue;
    pthread_mutex_unlock(&g_mu);
    return n;
}

EXPORT uint32_t AoAdaptProcOutputData(const AoOutDataInfo *outData)
{
    void (*hook)(void) = NULL;
    pthread_mutex_lock(&g_mu);
    for (uint32_t p = 0; p < AUD_OUTPUT_EQUIP_NUM; ++p) {
        if (outData->outDataPtr[p] != NULL) {
            memcpy(g_last[p], outData->outDataPtr[p], sizeof(g_last[p]));
        }
    }
    /* A frame of a constant input is either all silence or all the value: anything else is a
     * frame mixed with two map states. */
    const int16_t *l = outData->outDataPtr[0];
    for (uint32_t i = 1; l != NULL && i < 384u; ++i) {
        if (l[i] != l[0]) {
            ++g_mixedFrames;
            break;
        }
    }
    ++g_procCount;
    hook = g_procHook;
    pthread_cond_broadcast(&g_cv);
    pthread_mutex_unlock(&g_mu);
    if (hook != NULL) {
        hook();
    }
    return 0xF100u;
}

EXPORT uint32_t AoAdaptSetScoSample(uint32_t value)
{
    pthread_mutex_lock(&g_mu);
    g_sco = value;
    pthread_mutex_unlock(&g_mu);
    return 0xF100u;
}

EXPORT uint32_t AoAdaptRegCallbackFunc(const AoAdaptCallbackTable *table)
{
    if (table == NULL) {
        return 0xF103u;
    }
    pthread_mutex_lock(&g_mu);
    memcpy(&g_table, table, sizeof(g_table));
    g_tableSet = 1u;
    pthread_mutex_unlock(&g_mu);
    return 0xF100u;
}

/* The playback thread: one tick, then the wait until the engine counted the period. */
static void *Play(void *arg)
{
    (void)arg;
    pthread_mutex_lock(&g_mu);
    while (g_playing != 0u) {
        if (g_ticksLeft == 0u) {
            pthread_cond_wait(&g_cv, &g_mu);
            continue;
        }
        uint32_t (*times)(void) = g_doneFn != NULL ? g_doneFn : g_table.getProcTimesFunc;
        void (*drive)(void) = g_table.driveFunc;
        pthread_mutex_unlock(&g_mu);
        const uint32_t before = times();
        drive();
        while (times() == before) {
            sched_yield();
        }
        pthread_mutex_lock(&g_mu);
        --g_ticksLeft;
        ++g_ticksDone;
        pthread_cond_broadcast(&g_cv);
    }
    pthread_mutex_unlock(&g_mu);
    return NULL;
}

/* The counter a tick waits on: the engine's finished periods (null: its period counter). */
EXPORT void TestHaoSetDoneCounter(uint32_t (*done)(void))
{
    pthread_mutex_lock(&g_mu);
    g_doneFn = done;
    pthread_mutex_unlock(&g_mu);
}

EXPORT void TestHaoStartPlayback(void)
{
    pthread_mutex_lock(&g_mu);
    g_playing = 1u;
    pthread_mutex_unlock(&g_mu);
    pthread_create(&g_play, NULL, Play, NULL);
}

/* The library stops: its playback thread ends and no tick is posted any more. */
EXPORT void TestHaoStopPlayback(void)
{
    pthread_mutex_lock(&g_mu);
    const uint32_t was = g_playing;
    g_playing = 0u;
    g_ticksLeft = 0u;
    pthread_cond_broadcast(&g_cv);
    pthread_mutex_unlock(&g_mu);
    if (was != 0u) {
        pthread_join(g_play, NULL);
    }
}

/* Posts n ticks and returns once the engine counted all of them. */
EXPORT void TestHaoRunTicks(uint32_t n)
{
    pthread_mutex_lock(&g_mu);
    const uint32_t target = g_ticksDone + n;
    g_ticksLeft += n;
    pthread_cond_broadcast(&g_cv);
    while (g_ticksDone < target && g_playing != 0u) {
        pthread_cond_wait(&g_cv, &g_mu);
    }
    pthread_mutex_unlock(&g_mu);
}

EXPORT uint32_t TestHaoCmdCount(void)
{
    pthread_mutex_lock(&g_mu);
    const uint32_t n = g_cmdCount;
    pthread_mutex_unlock(&g_mu);
    return n;
}

EXPORT uint32_t TestHaoCmdAt(uint32_t i, uint32_t *cmd, uint32_t *word)
{
    pthread_mutex_lock(&g_mu);
    const uint32_t ok = i < g_cmdCount ? 1u : 0u;
    if (ok != 0u) {
        *cmd = g_cmd[i];
        *word = g_cmdWord[i];
    }
    pthread_mutex_unlock(&g_mu);
    return ok;
}

/* The record of command i (four words, zero past the command's record). */
EXPORT uint32_t TestHaoCmdRecord(uint32_t i, uint32_t *cmd, uint32_t words[4])
{
    pthread_mutex_lock(&g_mu);
    const uint32_t ok = i < g_cmdCount ? 1u : 0u;
    if (ok != 0u) {
        *cmd = g_cmd[i];
        memcpy(words, g_cmdRec[i], 4u * sizeof(uint32_t));
    }
    pthread_mutex_unlock(&g_mu);
    return ok;
}

/* What every later command returns. */
EXPORT void TestHaoSetCmdResult(uint32_t result)
{
    pthread_mutex_lock(&g_mu);
    g_cmdResult = result;
    pthread_mutex_unlock(&g_mu);
}

EXPORT uint32_t TestHaoSco(void)
{
    pthread_mutex_lock(&g_mu);
    const uint32_t v = g_sco;
    pthread_mutex_unlock(&g_mu);
    return v;
}

EXPORT uint32_t TestHaoTable(AoAdaptCallbackTable *out)
{
    pthread_mutex_lock(&g_mu);
    const uint32_t set = g_tableSet;
    memcpy(out, &g_table, sizeof(*out));
    pthread_mutex_unlock(&g_mu);
    return set;
}

EXPORT uint32_t TestHaoProcCount(void)
{
    pthread_mutex_lock(&g_mu);
    const uint32_t n = g_procCount;
    pthread_mutex_unlock(&g_mu);
    return n;
}

EXPORT uint32_t TestHaoMixedFrames(void)
{
    pthread_mutex_lock(&g_mu);
    const uint32_t n = g_mixedFrames;
    pthread_mutex_unlock(&g_mu);
    return n;
}

EXPORT void TestHaoLastFrame(uint32_t port, int16_t *out)
{
    pthread_mutex_lock(&g_mu);
    memcpy(out, g_last[port], sizeof(g_last[port]));
    pthread_mutex_unlock(&g_mu);
}

EXPORT void TestHaoSetProcHook(void (*hook)(void))
{
    pthread_mutex_lock(&g_mu);
    g_procHook = hook;
    pthread_mutex_unlock(&g_mu);
}
