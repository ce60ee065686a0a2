/*
 * The engine manager's heartbeat towards the slave CPUs. Once a second AUDMCTRL sends every
 * slave's AUDCTRL a heartbeat and counts, per slave, the ticks since that slave last answered;
 * a slave silent for more than five counted ticks is logged as timed out and counted again from
 * 0. Everything runs on AUDMCTRL's thread except the timer callback, which only posts the tick.
 */
#ifndef AUDM_HEARTBEAT_H
#define AUDM_HEARTBEAT_H

#include <stdint.h>

#include "vyra_audio_msg.h"
#include "vyra_os_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDM_CEP_TIMEOUT 5u
#define AUDM_CEP_INIT_FAILED 978945u /* 0xEF001 */
#define AUDM_HEARTBEAT_TIMER_TICKS 100u

typedef struct AudmCepSlave {
    uint32_t cpuId;
    uint32_t online;  /* 1 after the first answer */
    uint32_t alive;   /* 1 after the first answer */
    uint32_t answers;
    uint32_t missed;  /* ticks since the last answer */
} AudmCepSlave;

typedef void (*AudmCepTimeoutFunc)(uint32_t cpuId);

typedef struct AudmHeartbeatInfo {
    uint32_t enabled;
    uint32_t sendToSlaves;
    uint32_t sentCount;
    uint32_t sendFailCount;
    uint32_t timeout;
    uint32_t slaveCount;
    AudmCepSlave *slaves;
    AudmCepTimeoutFunc onTimeout;
} AudmHeartbeatInfo;

/* Set-up at AUDMCTRL's start over its slave CPU list, with the loop timer: 0 or 978945. */
uint32_t AudmCtrlInitHeartbeat(void);
/* 0, or 1 for a null state, a timeout of 0, no slave CPU or no memory. */
uint32_t AudmCtrlCepInit(AudmHeartbeatInfo *state, uint32_t timeout, AudmCepTimeoutFunc onTimeout);
void AudmCtrlCepUnInit(AudmHeartbeatInfo *state);
/* The timer callback: posts the tick {AUDTIMER, 1} to AUDMCTRL; 0. */
int32_t AudioHeartBeatCallBack(OsTmrInfo *info);
/* AUDMCTRL's handling of a message from AUDTIMER. */
void AudmCtrlProTimerMsg(const AudSerMsg *msg);
/* One tick: the heartbeat broadcast and the silence count. */
void AudmCtrlProHeartBeatMsg(void);
/* A slave's MSG_HEART_BEAT_TO_MASTER (param1 its CPU id). */
void AudmCtrlProSlaveHeartbeat(const AudSerMsg *msg);
AudmHeartbeatInfo *AudmGetHeartBeatInfo(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDM_HEARTBEAT_H */
