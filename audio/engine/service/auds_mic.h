/*
 * The microphone-array link: the engine's end of the command streams of up to three external
 * microphone arrays. Its state (key control, enable flags, sleep and wake-up, the command post
 * path towards the output side, the logs the debug commands read) lives here; the input
 * hardware abstraction's command control (AIAdaptCMDControl) is bound by the capture task.
 * The link stays idle unless that abstraction describes microphone arrays: without linked
 * arrays no LED command is sent and the output stream carries nothing.
 */
#ifndef AUDS_MIC_H
#define AUDS_MIC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUD_MIC_ARRAY_NUM 3u
#define AUD_MIC_CMD_ID_NUM 8u
#define AUD_MIC_CMD_LEN 384u
#define AUD_MIC_LOG_ENTRIES 200u
#define AUD_MIC_SAVE_ENTRIES 400u
#define AUD_MIC_WAKE_BLOCKS 600u
#define AUD_MIC_HAL_OK 0xF100u

#define AUD_MIC_ERR_NOT_INIT 0xDD000001u
#define AUD_MIC_ERR_ARRAY 0xDD000002u
#define AUD_MIC_ERR_CMD 0xDD000003u
#define AUD_MIC_ERR_LEN 0xDD000007u
#define AUD_MIC_ERR_NO_BUF 0xDD00000Fu
#define AUD_MIC_ERR_POST 0xDD000010u
#define AUD_MIC_ERR_RCV_BUF 0xDD000021u
#define AUD_MIC_ERR_NO_MEM 0xDD000027u

/* LED codes. */
#define AUD_MIC_LED_KEY_ON 1u
#define AUD_MIC_LED_KEY_OFF 2u
#define AUD_MIC_LED_WAKING 4u
#define AUD_MIC_LED_OFF 15u

/* Module status. */
#define AUD_MIC_STATUS_NORMAL 0u
#define AUD_MIC_STATUS_SLEEP 1u
#define AUD_MIC_STATUS_WAKING 2u

typedef uint32_t (*AudMicAiCmdControl)(uint32_t cmd, void *data);
void AudMicBindAiCmdControl(AudMicAiCmdControl fn);
/* One command through the bound control: its result, 0 when none is bound. */
uint32_t AudMicCallAiCmd(uint32_t cmd, void *data);
/* Back to the load state: key control on, every array enabled and unlinked (tests). */
void AudMicResetState(void);

/* Receive buffers, acknowledgement locks, control info and logs, then the abstraction's
 * mic-module initialisation (command 19) with the acknowledgement time-outs: 0 or the error. */
uint32_t AudMicInit(void);
void AudMicDeInit(void);
/* Queues one 384-byte transfer command for the output side. */
uint32_t AudMicPostCmd(const uint8_t *cmd, uint32_t length);
/* The output side's per-period work on the array output stream: 0xDD000000 for a null buffer,
 * AUD_MIC_ERR_NOT_INIT before the module is initialised, else 0. */
uint32_t AudMicWriteAoStream(int32_t *buffer);

void AudMicSetSleep(uint32_t sleep);
/* One LED command (command 3, a 2-byte code) to an array: 0 or the error. */
uint32_t AudMicSetLed(uint32_t micId, uint16_t code);
void AudMicSetMicEnable(uint32_t micId, uint32_t enable);
void AudMicSetMaKeyCtrlStatus(uint32_t position, uint32_t event);
uint32_t AudMicGetKeyCtrlStatus(void);
uint32_t AudMicGetStatus(void);
/* The wake-up countdown of one receive block; the enable/key LED when it ends. */
void AudMicWakeTick(void);
/* Marks an array physically linked (the receive path); its LED follows the status. */
void AudMicSetLinked(uint32_t micId, uint32_t linked);

/* The abstraction's array layout (command 10) taken into the working table; 0 or the error. */
uint32_t AudMic_AdaptTermInit(void);
/* Per-block receive processing of one input block (samples x channels x 4 bytes): the wake-up
 * countdown, link detection, receive synchronisation, unsynchronised resets and key changes.
 * Nothing happens until the layout is adapted. 0, or the error of the failing array. */
uint32_t AudMicRcvCmd(const uint8_t *block, uint32_t length, uint32_t samples);
/* The output side sent a command to an array: its acknowledgement is awaited for that command's
 * time-out in receive blocks. */
uint32_t AudMicArmAck(uint32_t micId, uint32_t cmdId);
/* Whether an array is send-synchronised / usable (enabled and linked). */
uint32_t AudMicIsSendSynced(uint32_t micId);
/* Whether an array is physically linked / receive-synchronised. */
uint32_t AudMicIsLinked(uint32_t micId);
uint32_t AudMicIsRcvSynced(uint32_t micId);

/* Debug accessors. */
uint32_t AudMicGetTermAdaptType(void);
void AudMicSetUpNeedSyncFrame(uint32_t frames);
uint32_t AudMicGetUpNeedSyncFrame(void);
void AudMicSetDownNeedSyncFrame(uint32_t frames);
uint32_t AudMicGetDownNeedSyncFrame(void);
/* Appends one frame to the control-stream save area (the index stops at 399). */
void AudMicSaveCtrlStrm(const uint8_t *frame);
uint32_t AudMicGetCtrlStrmWritePos(void);
uint32_t AudMicGetCtrlStrmCount(void);
int32_t AudMicCopyCtrlStrmEntry(uint32_t index, uint8_t *dst, uint32_t room);
uint32_t AudMicGetTrsCmdLogPos(uint32_t direct);
int32_t AudMicCopyTrsCmdLogEntry(uint32_t direct, uint32_t index, uint8_t *dst, uint32_t room);
/* LED commands sent and failed. */
void AudMicGetLedRec(uint32_t *sent, uint32_t *failed);

/* The debug commands' view of the link. */
/* One array's control info as the debug commands print it. */
typedef struct AudMicCtrlInfo {
    uint32_t linked;
    uint32_t rcvSynced;
    uint32_t sendSynced;
    uint32_t keyInit;
    uint32_t waiting;
    uint32_t awaitedCmd;
    uint32_t waitCount;
    uint32_t waitLimit;
    uint32_t goodFrames;
    uint32_t notSynced;
    uint32_t sendAcks;
    uint32_t lastKey;
    uint32_t usable;
} AudMicCtrlInfo;
/* One array's receive statistics. */
typedef struct AudMicRcvStat {
    uint32_t gets;        /* command buffers taken for posting */
    uint32_t posts;       /* commands posted to the output side */
    uint32_t postFails;
    uint32_t frames;      /* command frames read out and checked */
    uint32_t xorErrors;
    uint32_t headerErrors;
    uint32_t overflows;   /* a full receive buffer emptied */
} AudMicRcvStat;
#define AUD_MIC_RCV_INFO_LEN 30732u
#define AUD_MIC_CHN_LOG_LEN (AUD_MIC_LOG_ENTRIES * AUD_MIC_CMD_LEN) /* 76800 */

/* The adaptation record (as the input abstraction handed it) into *out (room bytes at least its
 * size): 0 or -1. */
int32_t AudMicGetTermAdaptInfo(void *out, uint32_t room);
/* The frame counter check of the receive path (on: every sample time's 16-bit counter, the low
 * half of channel 0's slot, must be one more than the one before). */
void AudMicSetUpChannelCheck(uint32_t on);
int32_t AudMicCopyAckCtrlInfo(uint32_t micId, AudMicCtrlInfo *out, uint32_t room);
int32_t AudMicCopyDebugInfo(uint32_t micId, AudMicRcvStat *out, uint32_t room);
/* A copy of one array's receive buffer descriptor; room must equal its size. */
int32_t AudMicCopySyncCmdBufInfo(uint32_t micId, void *out, uint32_t room);
/* One direction of the channel command log (room >= AUD_MIC_CHN_LOG_LEN). */
int32_t AudMicCopyChnnlCmdLog(uint32_t direct, uint8_t *out, uint32_t room);
/* The LED test of the receive path: on with a positive interval, every interval blocks the key
 * bit of array 0's command slot is toggled in the block. */
void AudMicSetTestSendLed(uint32_t on);
void AudMicSetTestSendLedInterval(int32_t blocks);
/* The receive capture record: AUD_MIC_RCV_INFO_LEN bytes that stay zero (room at least that). */
int32_t AudMicCopyRcvInfo(uint8_t *out, uint32_t room);
/* The control-stream save of the receive path: the array whose command bytes each block appends
 * to the save area, and its switch. */
void AudMicSetSaveCtrlStrm(uint32_t micId, uint32_t on);
uint32_t AudMicGetSaveCtrlStrmMidId(void);
uint32_t AudMicGetSaveCtrlStrmSwitch(void);
/* The equipment test switch (on: key presses are not reported to the engine manager). */
void AudMicSetEquipTestSwitch(uint32_t on);
uint32_t AudMicGetEquipTestSwitch(void);

/* (appended) Whether the input abstraction's command control is bound; the control-stream save
 * area emptied (write index and count back to 0, under the log lock). */
uint32_t AudMicHasAiCmd(void);
void AudMicResetCtrlStrm(void);
/* (appended) The receive path's slot capture: the selection is stored, then the request flag is
 * raised (release); the next received block is captured into the record (its byte slot, 384
 * bytes at that offset of each sample frame, and eight interleaved slots of 384 words) and the
 * flag drops. AudMicCopyRcvInfo copies the record as it stands. */
#define AUD_MIC_CAP_INT_SLOTS 8u
#define AUD_MIC_CAP_SAMPLES 384u
typedef struct AudMicRcvRecord {
    uint32_t captured; /* 1 once a block was captured */
    uint32_t byteSlot;
    uint32_t intSlot;
    uint32_t byteData[AUD_MIC_CAP_SAMPLES / 4u];
    uint32_t intData[AUD_MIC_CAP_INT_SLOTS][AUD_MIC_CAP_SAMPLES];
    uint8_t reserved[AUD_MIC_RCV_INFO_LEN - 12u - AUD_MIC_CAP_SAMPLES - AUD_MIC_CAP_INT_SLOTS * AUD_MIC_CAP_SAMPLES * 4u];
} AudMicRcvRecord;
void AudMicRequestRcvCapture(uint32_t byteSlot, uint32_t intSlot);
uint32_t AudMicRcvCapturePending(void);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_MIC_H */
