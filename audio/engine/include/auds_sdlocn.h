/*
 * The sound-source localisation task AUDSL: control messages of the engine service, the
 * localisation library's initialisation through the bridge, the speed-of-sound rule and the data
 * frames of the input task. The library is reached through one table of bridge functions; by
 * default that is the engine's own bridge, whose initialisation fails, so the task answers its
 * control messages and drops every frame. A real library can be bound by file name.
 */
#ifndef AUDS_SDLOCN_H
#define AUDS_SDLOCN_H

#include <stdint.h>

#include "aud_absent_algos.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDSL_TASK_ID 10u
#define AUDSL_PARAM_BYTES 192u
#define AUDSL_TERMINAL_TYPES 25u
#define AUDSL_ERR_SRC 978954u
#define AUDSL_SPK_POS_FILE "AudSpkPos.txt"

/* The bridge: every function the task calls in the localisation library. */
typedef struct AudSdlocnLib {
    uint32_t (*getMemSize)(void);
    int32_t (*registerDspProc)(SdLocnDspProc proc);
    int16_t (*init)(void *state);
    uint32_t (*control)(void *state, uint32_t command, void *control);
    int16_t (*check)(const void *param);
    int16_t (*setParams)(void *state, const void *param);
    int16_t (*setDelayTable)(void *state);
    int32_t (*process)(void *state, const void *frame0, const void *frame1, void *result);
    int32_t (*updateSoundSpeed)(void);
} AudSdlocnLib;

/* The control record handed to the library's control command 0. */
typedef struct AudSdlocnControlRecord {
    int32_t mode;
    int32_t reserved0[3];
    SdLocnLogFunc log;
    int32_t reserved1;
    int32_t dspFlag;
    int32_t value2; /* 2 */
} AudSdlocnControlRecord;

/* What the engine's debug commands and tests read of the task's state. */
typedef struct AudSdlocnStatus {
    uint32_t enTerminalID;
    uint32_t enable;
    uint32_t bInitOK;
    uint32_t dspSuport;
    uint32_t bSdLocnSwitch;
    uint32_t bMaecSwitch;
    uint32_t bSdLocnReport;
    uint32_t bTrackSwitch;
    int32_t lBackTalkSwitch;
    int32_t lCurrPos;
    uint32_t localMic[4];
    uint32_t maLink;
    float spkParam[3];
    uint32_t suportTemperature;
    float curTemperature;
    uint32_t curTemperatureCnt;
    float soundSpeed;
    uint32_t framesDropped;
    uint32_t consistencyStart;
    uint32_t boardCheckStart;
    uint32_t phaseCheckStart;
    uint32_t leftSpkCheck;
    uint32_t rightSpkCheck;
    uint8_t params[AUDSL_PARAM_BYTES];
} AudSdlocnStatus;

int AudSdlocnTaskEntry(OsTaskInfo *self);
int AudSdlocnMsgHandler(TagMsgBlock *osMsg);

/* Binds the library of that file name (all nine bridge names); null or a failure keeps or goes
 * back to the engine's bridge. 0 when the file's functions are bound. */
int32_t AudSdlocnBindLibrary(const char *fileName);
/* The state as it stands (copied). */
void AudSdlocnGetStatus(AudSdlocnStatus *out);
/* Clears the state as the task's start does (and releases what an initialisation made). */
void AudSdlocnReset(void);
/* The speed of sound of a temperature by the algorithm's rule; 0 when it selects none. */
float AudSdlocnSpeedForTemperature(float celsius);
/* Applies the speed-of-sound rule now (as each processed frame does). */
void AudSdlocnUpdateSoundSpeed(void);
/* The speaker-position file's path: the engine's data directory and AUDSL_SPK_POS_FILE. */
uint32_t AudSdlocnSpkPosPath(char *out, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_SDLOCN_H */
