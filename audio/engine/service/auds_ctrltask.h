/*
 * The engine service's control task AUDCTRL: it starts the service side of the engine (CPU
 * roles, the hardware-abstraction libraries, the codec libraries), reports to the engine
 * manager once every task of this CPU is initialised, forwards the control messages to the
 * tasks that act on them, and ends the service when every running task acknowledged the quit.
 */
#ifndef AUDS_CTRLTASK_H
#define AUDS_CTRLTASK_H

#include <stdint.h>

#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
#include <atomic>
#define AUDS_ATOMIC_U32 std::atomic<uint32_t>
extern "C" {
#else
#define AUDS_ATOMIC_U32 uint32_t
#endif

#define AUDS_TASK_NUM 35u
#define AUDS_TERMINAL_UNSET 25u
#define AUDS_UAC_NAME_LEN 30u
#define AUDS_CPU_RECORD_LEN 24u
#define AUDS_ERR_TRACE_ARG 978945u /* 0xEF001 */

typedef struct AudsCtrlTaskInfo {
    uint32_t terminalType;
    uint32_t sampleRate; /* index into 8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000 */
    uint32_t frameLen;   /* index into 8 ms, 10 ms, 0 ms */
    uint32_t sampleNum;
    uint32_t localCpuId;
    uint32_t audmCpuId;
    uint32_t slaveCpuId;
    uint32_t isCodecCpu;
    uint32_t masterCpuId;
    char uacSendName[AUDS_UAC_NAME_LEN];
    char uacRcvName[AUDS_UAC_NAME_LEN];
    uint32_t uacDriver;
    uint32_t is3ACpu;
    uint32_t sleepState;
    uint32_t switches[3];
    uint32_t aecEnable;
    uint32_t startSec;
    uint32_t startUsec;
    uint32_t srEnable;
    uint32_t moreSwitches[2];
    uint32_t taskDriveMode;
} AudsCtrlTaskInfo;

/* Per task id: runs on this CPU, initialised, in its loop, acknowledged the quit. Each task
 * writes its own flags; the others read them. */
typedef struct AudsTaskInfo {
    AUDS_ATOMIC_U32 present[AUDS_TASK_NUM];
    AUDS_ATOMIC_U32 isInit[AUDS_TASK_NUM];
    AUDS_ATOMIC_U32 isLoop[AUDS_TASK_NUM];
    AUDS_ATOMIC_U32 quitAck[AUDS_TASK_NUM];
} AudsTaskInfo;

int AudCtrlTaskEntry(OsTaskInfo *self);
int AudCtrlMsgHandler(TagMsgBlock *osMsg);
/* Returns once AUDCTRL is initialised (without a bound: no engine task may run without the
 * hardware-abstraction libraries). */
void AudWaitForCtrlTskInitOk(const char *taskName);
uint32_t AudSetTaskCpuAffinity(uint32_t taskId);

AudsCtrlTaskInfo *AudsGetCtrlTaskInfo(void);
AudsTaskInfo *AudsGetTaskInfo(void);
uint32_t AudsGetTaskDriveMode(void);
uint32_t AudsGetAudmCpuId(void);
uint32_t AudsGetSlaveCpuId(void);
uint32_t AudsGetLocalCpuId(void);
uint32_t AudsIsCodecCpu(void);
uint32_t AudsIs3ACpu(void);
uint32_t AudsGetMasterCpuId(void);
uint32_t AudsIsMasterOnAudmCpu(void);
uint32_t AudGetFrameSampleNum(uint32_t rateIdx, uint32_t frameIdx);

/* {input library handle, output library handle}: -1 for a null pointer, else 0. */
int32_t AudGetHalLibHandle(void *pair[2]);
int32_t AudSetHalLibHandle(void *const pair[2]);

/* Switches one level (0..2) of the service log on (1) or off (0): 0, or 0xEF001 for a level
 * or switch out of range. */
uint32_t AudsSetTraceOn(uint32_t level, uint32_t on);

/* The folder the hardware-abstraction libraries are opened from: empty (the default) opens
 * them by file name through the loader's search path (the engine's RUNPATH). */
void AudCtrlSetHalLibDir(const char *dir);

/* Sets the task's start flag and wakes the tasks waiting for it (AUDCTRL's start-up). */
void AudsAnnounceTaskInit(uint32_t taskId);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_CTRLTASK_H */
