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

/* The angle report to the engine manager (MSG_ANGLE_RESULT, 208 bytes): one sub-record per
 * 16 ms block of a 64 ms period, four candidates {azimuth, elevation, third word} each and a last
 * word; -1 marks a missing angle. */
#define AUDSL_RESULT_WORDS 1039u
#define AUDSL_HISTORY 30u
typedef struct AudSdlocnCandidate {
    float azimuth;
    float elevation;
    float third;
} AudSdlocnCandidate;
typedef struct AudSdlocnSubRecord {
    AudSdlocnCandidate cand[4];
    float last;
} AudSdlocnSubRecord;
typedef struct AudSdlocnAngleReport {
    AudSdlocnSubRecord sub[4];
} AudSdlocnAngleReport;
#ifdef __cplusplus
static_assert(sizeof(AudSdlocnAngleReport) == 208, "angle report");
#endif
/* One angle-history entry. */
typedef struct AudSdlocnHistory {
    int32_t angle;
    int32_t raw[10];
    float time;
    float age;
    uint32_t count;
    uint32_t index;
} AudSdlocnHistory;
/* The fence filter on a report: type 1 with model 1 (60..120 degrees) or 2 (50..130), types 2
 * and 3 with the limit switch; a refused angle sets all 16 candidates to -1. */
void AudSdlocnFenceFilter(AudSdlocnAngleReport *report, uint32_t type, uint32_t model, uint32_t limitSwitch,
                          float angle);
/* The S-shape fence model (1: 60 degrees, 2: 80 degrees) and the fence limit switch the fence
 * layer sets for the localisation's filter. */
void AudSdlocnSetFenceModel(uint32_t model, uint32_t limitSwitch);
/* What tests and the debug commands read: blocks processed, library calls, reports sent, the
 * history entry (null beyond 29) and the newest index. */
uint32_t AudSdlocnGetProCnt(uint32_t *libraryCalls, uint32_t *reportsSent);
const AudSdlocnHistory *AudSdlocnGetHistory(uint32_t index);
/* The back-talk results of the last block: the library's energy and real back-talk flags (2: an
 * energy back-talk with a low-band delta below -6 dB), its low- and high-band deltas, each kept
 * four times, and the counts of real, energy and sure back-talk findings. Where the library puts
 * them in each sub-result: */
#define AUDSL_RESULT_ENG_BACK_WORD 1032u
#define AUDSL_RESULT_REAL_BACK_WORD 1033u
#define AUDSL_RESULT_LOW_DELTA_WORD 1034u
#define AUDSL_RESULT_HIGH_DELTA_WORD 1035u
typedef struct AudSdlocnBackTalk {
    int32_t engBack[4];
    int32_t realBack[4];
    float deltaLow[4];
    float deltaHigh[4];
    uint32_t realCount;
    uint32_t engCount;
    uint32_t sureCount;
} AudSdlocnBackTalk;
void AudSdlocnGetBackTalk(AudSdlocnBackTalk *out);
/* A copy of the library's last sub-result (AUDSL_RESULT_WORDS words) for the debug commands: 0,
 * or 1 for a null out. */
uint32_t AudSdlocnGetLastResult(int32_t *out);
/* Sets the start-up window's counter (ms), as if the task had run that long. */
void AudSdlocnDbgSetStartupMs(uint32_t ms);
/* Sets the count of frames received (what the microphone-energy records' cadence runs on), as if
 * the task had received that many. */
void AudSdlocnDbgSetWritePos(uint32_t frames);
/* Sets the noise log's count of occasions and of samples kept, as if the task had run that long
 * (the samples already kept read 0). */
void AudSdlocnDbgSetNoiseLog(uint32_t occasions, uint32_t samples);

/* Diagnostics. The status of the checked microphones and of the whole array as the library
 * reports it: per microphone three words (1 energy too small, 2 structure error, 3 energy too
 * big) and its low- and high-band energies in dB. */
#define AUDSL_DIAG_MICS 14u
#define AUDSL_ARRAY_LOG_FRAMES 450000u /* about an hour of 8 ms frames */
#define AUDSL_MIC_LOG_FRAMES 225000u   /* about half an hour */
#define AUDSL_NOISE_SAMPLES 30u
#define AUDSL_NOISE_EVERY 94u
typedef struct AudSdlocnMicStatus {
    uint32_t micCount;
    int32_t mic[AUDSL_DIAG_MICS][3];
    float lowDb[AUDSL_DIAG_MICS];
    float highDb[AUDSL_DIAG_MICS];
    int32_t array[3];
} AudSdlocnMicStatus;
/* The energy records for frame writePos: the lines due by the cadence are logged. */
void AudSdlocnMicEnergyRecord(const AudSdlocnMicStatus *status, uint32_t writePos);
/* A list in run-length form ("3*5,7"): the text's length, or 0 when it does not fit. */
uint32_t AudSdlocnRunLength(const int32_t *values, uint32_t count, char *out, uint32_t size);
/* One noise/MECC occasion (every 4th block): a sample on every 94th, a line per 30 samples. */
void AudSdlocnMeccLog(float noise, float mecc);
/* The capture of one processed 16 ms block (see AudSdlocnCapBlock) and its switch. */
typedef struct AudSdlocnCapBlock {
    int16_t azimuth;
    float vadProb;
    const int16_t *echo;        /* 256 samples */
    const int32_t *mic48k[AUDSL_DIAG_MICS]; /* 768 samples each */
    const int32_t *mic16k[AUDSL_DIAG_MICS]; /* 256 samples each */
    int32_t maxAngle;
    int32_t echoFlag;
    float mecc;
    int32_t engBack;
    int32_t realBack;
} AudSdlocnCapBlock;
void AudSdlocnSetCapSwitch(uint32_t on);
/* At the end of a block: opens or closes the files as the capture is wanted, and writes the
 * block while it runs. A failed write stops the capture with one line. 1 while running. */
uint32_t AudAICapFaceAndSdlocnData(const AudSdlocnCapBlock *block, uint32_t micCount);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_SDLOCN_H */
