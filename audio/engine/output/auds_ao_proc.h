/*
 * The output task's control side: volumes, gains, switches, mutes, the local speaker quiet and
 * the prompt tones; the level records and statistics of the output ports; the control messages
 * with their output library commands and the device events; the processing chain of the main
 * output pair and the messages that steer it. The handlers run on the output task's thread.
 */
#ifndef AUDS_AO_PROC_H
#define AUDS_AO_PROC_H

#include <stdint.h>

#include "agc_api.h"
#include "ans_api.h"
#include "ve_api.h"
#include "vyra_audio_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- volumes, gains, switches, prompt tones ------------------------------------------------ */
void AudAoSetAudioOutGain(const AudSerMsg *msg);
void AudAoSetOutHeighten(const AudSerMsg *msg);
void AudAoSetGainLevelStep(const AudSerMsg *msg);
void AudAoSetGainLevelStepBelowZero(const AudSerMsg *msg);
void AudAoSetAudioUvacOutGain(const AudSerMsg *msg);
void AudAoSetAudioOutSwitch(const AudSerMsg *msg);
void AudAoSetLocalSpkQuiet(const AudSerMsg *msg);
/* The speaker-quiet flag and the last volume level received (0..15), for other tasks. */
uint32_t AudAoGetSpkQuiet(void);
int32_t AudAoGetVolumeLevel(void);
/* Always tells the library (command 35 {port, !mute}); the matrix changes only on a change. */
uint32_t AudAoSetOutPortMute(uint32_t port, uint32_t mute);
void AudAoSetCompoundGain(const AudSerMsg *msg);
void AudAoPlayCompound(const AudSerMsg *msg);
/* Reports MSG_PLAY_COMPOUND_NOTIFY to the engine manager when the status changed. */
void AudAoSetCompoundPlayStatus(uint32_t status);
float AudAoGetAllGain(void);
/* The matrix's own record of an output / input port: its gain in dB and its mute. */
uint32_t AudAoGetOutPortGain(uint32_t port, float *db, uint32_t *mute);
uint32_t AudAoGetInPortGain(uint32_t port, float *db, uint32_t *mute);
uint32_t AudAoGetPortMute(uint32_t port);

/* ---- levels ---------------------------------------------------------------------------------- */
/* The port's level plus 24 (0 for a port of 90 or more). */
int32_t AudAoGetMainOutVolDbu(uint32_t port);
/* The port's level index 0..12; also folds it into the statistics (the input task's report is
 * its only caller: the statistics have that single writer). */
uint32_t AudAoGetMainOutVol(uint32_t port);
typedef struct AudAoLevelStats {
    uint32_t current;
    uint32_t maximum;
    uint32_t minimum;
    uint32_t sum;
    uint32_t calls;
} AudAoLevelStats;
void AudAoGetLevelStats(uint32_t port, AudAoLevelStats *out);
/* MSG_SYS_DRIVE_REPORT_AO: MSG_SYS_GET_AO_DEV_INFO (9), 384 bytes, to the engine manager. */
void AudAOReportSysDevInfo(const AudSerMsg *msg);

/* ---- device events ------------------------------------------------------------------------- */
void AudOutputPortEventNotification(uint32_t port, uint32_t isUse, uint32_t value);
void AudOutputPortInsertEventPro(uint32_t portType, uint32_t insert);
/* The device monitor's event record; output classes 2 and 4 go to the library (command 45). */
struct AudMonitEventInfo;
void AudsAoCmdMonitEvent(struct AudMonitEventInfo *event);

/* ---- what the control messages set, for the debug commands and tests ---------------------- */
typedef struct AudAoCtrlView {
    uint32_t outputMode;
    uint32_t outputType;
    uint32_t lineOutMode;
    uint32_t enLoopType;
    uint32_t workMode;
    uint32_t isEncoding;
    uint32_t bAjbEnable;
    uint32_t auxEnable;
    uint32_t kitAuxEnable;
    uint32_t uacOutInsert;
    uint32_t frameLen;
    uint32_t rateEnum;
} AudAoCtrlView;
void AudAoGetCtrlView(AudAoCtrlView *view);
uint32_t AudAoGetDelayNodeNum(void);
uint32_t AudAoGetSiteDelay(uint32_t site, uint32_t *delayNodeNum, uint32_t *enabled);
uint32_t AudAoGetWorkMode(void);

/* ---- the processing chain -------------------------------------------------------------------- */
/* Stages as the test probe sees them. */
#define AUDAO_STAGE_ANS 1u
#define AUDAO_STAGE_EQ 2u
#define AUDAO_STAGE_AGC 3u
#define AUDAO_STAGE_VE 33u /* inside the speaker path, beside the AGC */
#define AUDAO_STAGE_METER 4u
#define AUDAO_STAGE_WATERMARK 7u
#define AUDAO_STAGE_SHIFT 8u
#define AUDAO_STAGE_HAL 9u
#define AUDAO_STAGE_QUEUES 12u

uint32_t AudsAoAnsInit(void);
/* Shift amount = value / 1000 (howling detection, any thread). */
void AudAoSetFreqShift(int32_t value);
void AudAoSetFreqShiftAmount(float amount);
void AudAoClearOutQueues(void);
void AudAoEQSet(const AudSerMsg *msg);
void AudAoSetEffectSpk(const AudSerMsg *msg);
void AudAoSetSpkEffectMode(const AudSerMsg *msg);
void AudSetInstallAtion(const AudSerMsg *msg);
/* SpkGain = p1 x 8192, clamped to 0..32767. */
void AudAoSetSpkVolumeScale(const AudSerMsg *msg);
void AudAoSetConfStatus(const AudSerMsg *msg);
void AudAoSetByomCastStatus(const AudSerMsg *msg);
void AudAoSetWireByomStatus(const AudSerMsg *msg);
void AudAoSetLowFreqMode(const AudSerMsg *msg);
void AudAoSetWaterMarkEnable(const AudSerMsg *msg);
typedef struct AudAoChainView {
    uint32_t bEnableEQ;
    int32_t enBass;
    int32_t enMid;
    int32_t enTreble;
    int32_t SpkGain;
    uint32_t SilenceCnt;
    uint32_t CleanAoDataCnt;
    uint32_t lowFreqMode;
    uint32_t outputEffectMode;
    uint32_t enAoSpkType;
    uint32_t ansCreated;
    uint32_t agcCreated;
} AudAoChainView;
void AudAoGetChainView(AudAoChainView *view);
/* Tests: a probe called with each stage that ran, in order; AGC before (0) or after (1) VE. */
void AudAoSetChainProbeForTest(void (*probe)(uint32_t stage));
void AudAoSetAgcOrderForTest(uint32_t after);
/* Tests: where the suppressor's two memories come from (null: the default), and its release. */
void AudAoSetAnsMemForTest(void *(*alloc)(uint32_t size), void (*release)(void *block));
void AudAoAnsDeInitForTest(void);

/* ---- the debug commands' access to the chain (appended) ------------------------------------- */
/* Control calls on the output task's VE, ANS and AGC objects, under the lock every process call
 * of the chain takes: the object's error for a missing object (null handle). */
uint32_t AudAoVeControl(uint32_t command, VeCtrlRecord *record);
uint32_t AudAoAnsControl(uint32_t command, AnsCtrlRecord *record);
uint32_t AudAoAgcControl(uint32_t command, AgcStatus *status);
/* The chain's on/off words (atomic): receive EQ, VE, output EQ, speaker ANS, output AGC, the AGC
 * order flag, the ANS EQ switch. */
#define AUDAO_SW_RCV_EQ 0u
#define AUDAO_SW_VE 1u
#define AUDAO_SW_EQ 2u
#define AUDAO_SW_SPK_ANS 3u
#define AUDAO_SW_AO_AGC 4u
#define AUDAO_SW_AGC_FLG 5u
#define AUDAO_SW_ANS_EQ 6u
uint32_t AudAoGetSwitch(uint32_t which);
void AudAoSetSwitch(uint32_t which, uint32_t value);
/* A copy of the ANS direct EQ (at most capacity bands), taken under the same lock. */
uint32_t AudAoAnsGetDirectEq(int32_t *freqs, float *gains, uint32_t capacity, uint32_t *count);
/* Writes a direct EQ of at most 64 bands: the points are copied into the chain's own storage
 * (the object keeps pointers to them). */
uint32_t AudAoAnsSetDirectEq(const int32_t *freqs, const float *gains, uint32_t count);
/* An output library command with a one-word argument: its answer, AUDAO_HAL_NULL without one. */
uint32_t AudAoHalCommand(uint32_t command, uint32_t value);
uint32_t AudAoHasOutputHal(void);
uint32_t AudAoGetFarrow(void);
void AudAoSetFarrow(uint32_t on);

/* A matrix control command under the lock of the period's fill and mix: the matrix's error for
 * a missing matrix. (appended) */
uint32_t AudAoMatrixCtrl(uint32_t cmd, void *record);
uint32_t AudAoHasMatrix(void);
/* The map word of an output port (AUDAO_ERR_PORT_RANGE for a port of 90 or more). */
uint32_t AudAoGetOutPortMap(uint32_t outPort);

/* ---- appended: the map edits of the control messages, the outputs' level table, the
 * USB-audio output, the library's direct EQ curve ------------------------------------------ */
/* input 0..179 on output 0..89: the pair's value (0 off, 1 on); nothing when not in the row. */
uint32_t AudAoSetMapByInPortID(uint32_t input, uint32_t output, uint32_t value);
/* Only the listed inputs stay connected to the output (they are connected if they were not). */
uint32_t AudAoMuteMatrixOutport(uint32_t output, const uint32_t *inputs, uint32_t count);
/* 1: every connected received L/C/R route moves to the loop L/C/R of its row; 0: back. */
uint32_t AudAoSetLoopMatrix(uint32_t set);
/* Connects (1) or disconnects (0) an input device's channels to an output device's. */
uint32_t AudProcDevStreamAoConnect(uint32_t outputPortId, uint32_t inputPortId, uint32_t connect);
/* Empties the received inputs' buffers in the matrix. */
uint32_t AudAoResetRCVWritePos(void);
#define AUDAO_LEVEL_HISTORY 80u
typedef struct AudAoOutLevelEntry {
    uint32_t current;
    uint32_t maximum;
    uint32_t minimum;
    uint32_t sum;
    uint32_t historySum;
    uint32_t history[AUDAO_LEVEL_HISTORY];
} AudAoOutLevelEntry;
#define AUDAO_LEVEL_TABLE_READ 0u       /* copies the first `count` outputs (at most 90) */
#define AUDAO_LEVEL_TABLE_ADVANCE 1u    /* next history slot (wraps at 80), window cleared */
#define AUDAO_LEVEL_TABLE_CLEAR_SUMS 2u /* the sums start again from 0 */
/* The input task's level report's access to the outputs' statistics: 0, or 0xEF000. */
uint32_t AudAoOutLevelTable(uint32_t op, AudAoOutLevelEntry *table, uint32_t count);
uint32_t AudAoOutLevelPosition(void);
/* The USB-audio output: its rate enum from the device event, and its insert state. */
typedef struct AudAoUacOutParams {
    uint32_t sampleRate; /* rate enum */
} AudAoUacOutParams;
void AudAoProUacOutCfg(const AudAoUacOutParams *params);
void AudAoProUacOutInsert(uint32_t insert);
typedef struct AudAoUacOutView {
    uint32_t uacOutSampleRate;
    uint32_t uacOutIsUsed;
    uint32_t uacOutInsert;
} AudAoUacOutView;
void AudAoGetUacOutView(AudAoUacOutView *view);
/* VE's direct EQ curve (the library's callback): 0xF100, or 0xF103 without a VE instance. */
uint32_t AudSetDirectEqCurve(float *curve);
/* Debug and tests: the matrix's rate enum and frame length; an input's buffered samples; a
 * copied fill of one input between two periods. */
uint32_t AudAoGetMatrixFormat(uint32_t *rate, uint32_t *frameLen);
uint32_t AudAoGetInPortFill(uint32_t port, uint32_t *samples);
uint32_t AudAoFillInPortForTest(uint32_t port, const int16_t *data, uint32_t samples);

#ifdef __cplusplus
}
#endif

#endif
