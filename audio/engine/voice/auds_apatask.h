/*
 * The voice-processing task AUDMAEC: its start-up, its message dispatch, the slave enhancer
 * path, the capture frame's journey through the 3A chain, and the task's control table.
 *
 * Everything runs on the AUDMAEC thread except the callbacks the voice library calls (output,
 * voice-activity and echo post-processing, the slave-processor hand-off) and the camera board's
 * motor callback, which only touch the accumulator, counters, queues and the bus.
 */
#ifndef AUDS_APATASK_H
#define AUDS_APATASK_H

#include <stdint.h>

#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDS_APA_ERR_NULL 0xEF000u
#define AUDS_APA_BLOCK_SAMPLES 384u
/* The largest capture frame length the frame buffer's microphone half holds. */
#define AUDS_APA_MAX_FRAME_LEN 480u
/* Bytes of one channel block of the slave enhancer path. */
#define AUDS_APA_SLAVE_BLOCK_LEN 9232u
/* Samples per channel the output accumulator holds. */
#define AUDS_APA_ACC_LEN 1536u
#define AUDS_APA_CTRL_TABLE_LEN 60u
#define AUDS_APA_HOWL_REPORT_CNT 12u

#define AUDS_MOTOR_RECORD_LEN 24u

int AudApaTaskEntry(OsTaskInfo *self);
int AudAPAMsgHandler(TagMsgBlock *osMsg);
/* 0, or 0xEF001 when a step of the start-up failed. */
uint32_t AudApaInit(void);
/* Ends what AudApaInit made (the task's stop). */
void AudApaDeInit(void);
uint32_t AudApaGetBlockSamples(void);
uint32_t AudApaGetSnrThresholds(float *first, float *second, float *third);
const char *AudSfStateName(uint32_t state);

/* The slave enhancer run (data message 1300) and the message 1301 carrying its output. */
void AudApaSendDataToSlaveCpu(const AudSerMsg *msg);
void AudAiSendDataToSlaveCpu(const AudSerMsg *msg);
int32_t AudApaSlaveOutDataProc(uint32_t handle, uint32_t ignored, const int16_t *out, uint32_t samples,
                               uint32_t channels);
void AudApaSlaveVadPostProcess(void *data, uint32_t count);
/* The library's hand-off of count blocks to the enhancer run on the slave processor: data message
 * 1300 (count x AUDS_APA_SLAVE_BLOCK_LEN bytes) from AUDAI to AUDMAEC of the master processor's
 * audio process; a refused send is logged on the first refusal and then every 500th. */
void AudApaErrMakeProcess(void *data, uint32_t count);
/* The slave-processor hand-off the library calls (input and output are the library's block
 * words, passed on as they come): 0, or 1 for a refused request. */
int32_t AudApaXpuProc(uint32_t index, uint32_t input, uint32_t output, uint32_t length, uint32_t extra);

/* The camera board's motor event: state 0..4, a second and a third word. */
typedef struct AudMotorEvent {
    uint32_t state;
    uint32_t word2;
    uint32_t word3;
} AudMotorEvent;
void AudMotorRunCallback(const AudMotorEvent *event);

/* The capture frame's journey (MSG_AI_DATA) and its parts. */
void AudApaProAIData(const AudSerMsg *msg);
void AudSlaveAiSendDataToMaec(const AudSerMsg *msg);
void AudApaCheckMicStatus(void);
uint32_t AudApaProcess48K(void *chnCtx);
int32_t AudApaOutDataProc(uint32_t handle, uint32_t ignored, const int16_t *out, uint32_t samples,
                          uint32_t channels);
void AudApaVadPostProcess(void *data, uint32_t count);
void AudApaAecPostProcess(void *data, uint32_t samples, int32_t count);
void AudApaDriveAM(void);
/* Samples per channel the output callback dropped because the accumulator was full. */
uint64_t AudApaGetAccDropped(void);

/* The control table: looks id up (first match wins) and runs its handler: 1 when found. */
uint32_t AudApaProCtrlTaskMsg(const AudSerMsg *msg);
/* The table's ids in order (AUDS_APA_CTRL_TABLE_LEN of them). */
const uint32_t *AudApaCtrlTableIds(void);
uint32_t AudApaActiveChn(void *chnCtx, uint32_t active);
void AudApaUpdateLevel(uint32_t level);

/* What the voice-processing task reads from the capture and automixer tasks' contexts; the
 * capture task fills it when it starts. Without one: frame length 384, every input at unity
 * gain (8192 in units of 2^-13), no enhancer capability, localisation off, neither muted nor
 * quiet. */
typedef struct AudApaCaptureOps {
    uint32_t (*frameLen)(void);
    int32_t (*inputGain)(uint32_t index);
    uint32_t (*amMcseCap)(void);
    uint32_t (*sdLocnSwitch)(void);
    uint32_t (*micMute)(void);  /* the capture task's microphone mute */
    uint32_t (*spkQuiet)(void); /* the output task's speaker-quiet flag */
} AudApaCaptureOps;
void AudApaSetCaptureOps(const AudApaCaptureOps *ops);
/* The capture frame length: the ops' when set, else the input task's working frame (384 before it
 * has one). */
uint32_t AudApaCaptureFrameLen(void);

/* The processor description the start-up reads (the O&M device client's by default): 0 and the
 * core count, or non-zero for a failed call. Null restores the default. */
typedef int32_t (*AudApaCpuInfoFunc)(uint32_t *cores, uint32_t *logical, uint32_t *khz);
void AudApaSetCpuInfoSource(AudApaCpuInfoFunc fn);

/* Back to the start state: counters, accumulator, previous selection, the sent-1303 flag. */
void AudApaTaskReset(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_APATASK_H */
