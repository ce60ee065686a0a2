/*
 * The service control task's heartbeat with the engine manager and its diagnostics.
 *
 * AUDCTRL answers the manager's heartbeat and, from the manager's first heartbeat on, runs a
 * 100 ms tick: every third tick asks AUDAI for its device report (and runs the three platform
 * play/record state checks), every tenth tick that is no multiple of three beats towards
 * AUDMCTRL and asks AUDAO for its report. A message recorder keeps the last 3000 messages of
 * AUDCTRL, AUDAI and AUDAO, and a delay test measures data-message round trips to AUDMCTRL.
 *
 * Everything runs on AUDCTRL's thread, except the tick timer's callback (which only posts) and
 * the recording of AUDAI's and AUDAO's messages (on their own threads; each recorder has a lock).
 */
#ifndef AUDS_CTRL_CEP_H
#define AUDS_CTRL_CEP_H

#include <stdint.h>

#include "audm_msg_record.h"
#include "vyra_audio_msg.h"
#include "vyra_os_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDS_CEP_LIMIT 15u
#define AUDS_CEP_INIT_FAILED 978945u /* 0xEF001 */
#define AUDS_TICK_TIMER_TICKS 10u
/* The tick's work falls on every third 100 ms tick (the AI report) and on every tenth (the
 * heartbeat and the AO report, except where a third's falls too); each has a timer of its own
 * period, so the seven ticks in ten that carry nothing wake nobody. */
#define AUDS_REPORT_TIMER_TICKS (3u * AUDS_TICK_TIMER_TICKS)
#define AUDS_BEAT_TIMER_TICKS (10u * AUDS_TICK_TIMER_TICKS)


typedef void (*AudsCepTimeoutFunc)(void);

typedef struct AudsCepInfo {
    uint32_t connected;
    uint32_t missed;       /* manager heartbeats missed since the last one */
    uint32_t limit;
    uint32_t sentCount;
    uint32_t sendFailCount;
    uint32_t timerStarted;
    uint32_t beatsReceived;
    AudsCepTimeoutFunc onTimeout;
} AudsCepInfo;

/* Clears the state and stores the limit and the callback: 0, or 978945 for a limit of 0. */
uint32_t AudCtrlCepInit(uint32_t limit, AudsCepTimeoutFunc onTimeout);
/* Clears the state (AUDCTRL's message loop ended). */
void AudCtrlCepDeInit(void);
const AudsCepInfo *AudsGetCepInfo(void);

/* MSG_HEART_BEAT_TO_SLAVE from AUDMCTRL; the first one starts the tick timers. */
void AudCtrlProMasterHeartbeat(const AudSerMsg *msg);
/* The tick timers' callbacks, which post from AUDTIMER into AUDCTRL's queue; 0. Every 300 ms:
 * MSG_SYS_DRIVE_REPORT_AI. Every second: MSG_SLAVE_HEART_BEAT_TIMER, then
 * MSG_SYS_DRIVE_REPORT_AO, except every third second, when the 300 ms tick falls on it. */
int32_t AudCtrlReportTickCallBack(OsTmrInfo *info);
int32_t AudCtrlBeatTickCallBack(OsTmrInfo *info);
/* AUDCTRL's handling of a message from AUDTIMER. */
void AudCtrlProTimerMsg(const AudSerMsg *msg);
void AudCtrlProHeartBeatTimerMsg(void);
void AudCtrlProAIReportDevInfo(void);
void AudCtrlProAOReportDevInfo(void);

/* The read counters of the engine API's platform recording and HDMI streams, for the state
 * checks; until bound (or for a null reader) a counter reads 0, so it never changes. */
typedef uint32_t (*AudsStreamCounterFunc)(void);
void AudCtrlCepBindStreamCounters(AudsStreamCounterFunc platformRead, AudsStreamCounterFunc hdmiRead);

/* ---- Message recorder: AUDCTRL (3), AUDAI (4), AUDAO (5) ---------------------------------- */

#define AUDS_MSG_RECORD_NUM 3000u

/* Records a message received by task taskId (3..5), newest first. */
void AudsRecMsg(uint32_t taskId, const AudSerMsg *msg);
/* The recorder of task 3..5 and its length, read without its lock; else null and 0. */
void AudsGetMsgRecord(uint32_t taskId, const AudmMsgRecord **records, uint32_t *count);
/* The newest count records of task 3..5, copied under the recorder's lock: how many were copied. */
uint32_t AudsCopyMsgRecord(uint32_t taskId, AudmMsgRecord *out, uint32_t count);
/* MSG_RESET_MSG_REC: param1 the task 3..5, param2 its new switch. */
void AudsProResetMsgRec(const AudSerMsg *msg);

/* ---- Delay test --------------------------------------------------------------------------- */

#define AUDS_DELAY_TEST_RESULTS 500u
#define AUDS_DELAY_TEST_MAX_K 64

typedef struct AudsDelayTestInfo {
    uint32_t dataSize;   /* bytes of a test message */
    uint64_t sendTimeUs; /* of the message in flight */
    uint32_t counter;
    uint32_t delayUs[AUDS_DELAY_TEST_RESULTS]; /* half the round trip */
} AudsDelayTestInfo;

/* MSG_MSC_DELAY_TEST_ENABLE, param1 = k (1..64): k x 1024-byte messages; 0, or 1 refused. */
uint32_t AudCtrlEnableDelayTest(const AudSerMsg *msg);
/* An answer from AUDMCTRL (MSG_MSC_DELAY_TEST). */
void AudCtrlProDelayTest(const AudSerMsg *msg);
/* Sends one test message of the current size to AUDMCTRL: 0 or the failure. */
uint32_t AudCtrlSendDelayTestMsg(void);
const AudsDelayTestInfo *AudsGetDelayTestInfo(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_CTRL_CEP_H */
