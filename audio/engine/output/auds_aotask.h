/*
 * The output task AUDAO: it binds the output hardware-abstraction library, turns the library's
 * period ticks into output periods (its driver thread "AudHalDriveAo" sends the decode tick to
 * AUDDEC and the read tick to AUDAO), mixes every playback source through the routing matrix
 * into 90 output ports, hands the port buffers to the library and keeps each routed port's
 * frame in its output queue, from which the library pulls its devices (AudFillOutput).
 *
 * Threads: the task thread runs the handlers and the period; the driver thread only waits and
 * sends; the library's threads call the callback table. Map edits from any thread and the
 * period's fill and mix hold one mutex per matrix, so a period sees one map state. The matrix
 * handle and the flags the library sets are atomics. AudFillOutput is called by one library
 * thread, ports in ascending order (checked in debug builds).
 */
#ifndef AUDS_AOTASK_H
#define AUDS_AOTASK_H

#include <stdint.h>

#include "vyra_audio_hal_abi.h"
#include "vyra_audio_msg.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AUDAO_OUT_PORT_NUM 90u       /* output ports 0..89; 90 stands for none */
#define AUDAO_IN_PORT_NUM 180u       /* matrix input ports 0..179; 180 stands for none */
#define AUDAO_IN_PORT_ENTRIES 190u   /* input entries configured at creation */
#define AUDAO_PORT_BUF_SAMPLES 480u
#define AUDAO_FRAME_LEN 384u          /* 8 ms at 48 kHz */
#define AUDAO_NO_QUEUE 407u

/* Codes of the task. */
#define AUDAO_ERR_PARAM 0xEF000u
#define AUDAO_ERR_FAIL 0xEF001u
#define AUDAO_ERR_EQ 0xEF003u
#define AUDAO_ERR_MALLOC 0xEF004u
#define AUDAO_ERR_MATRIX 0xEF008u
#define AUDAO_ERR_NO_MATRIX 0xEF00Au
#define AUDAO_ERR_PORT_RANGE 0xAEF00009u  /* an output port flag asked of a port >= 90 */
/* Codes of the callbacks towards the library. */
#define AUDAO_HAL_OK 0xF100u
#define AUDAO_HAL_NULL 0xF103u
#define AUDAO_HAL_BAD_PARAM 0xF104u
#define AUDAO_HAL_TOO_FEW 0xF105u
#define AUDAO_HAL_NO_DATA 0xF106u
#define AUDAO_HAL_SEND 0xF108u
#define AUDAO_HAL_PORT_CFG 0xF10Au
#define AUDAO_HAL_COPY 0xF10Bu

/* Output ports the task treats by name. */
enum {
    AUD_OUTPUT_E_MAINOUT_L = 0,
    AUD_OUTPUT_E_MAINOUT_C = 1,
    AUD_OUTPUT_E_MAINOUT_R = 2,
    AUD_OUTPUT_E_SPK_L_LOW = 27,
    AUD_OUTPUT_E_SPK_L_HIGH = 28,
    AUD_OUTPUT_E_SPK_R_LOW = 29,
    AUD_OUTPUT_E_SPK_R_HIGH = 30,
    AUD_OUTPUT_E_ALL = 37,
    AUD_OUTPUT_E_ANDROID_HDMI_L = 87,
    AUD_OUTPUT_E_ANDROID_HDMI_R = 88,
    AUD_OUTPUT_E_BUTT = 90
};

/* Matrix input ports the task treats by name; decode site s (1..40) is 98 + 2s and 99 + 2s. */
enum {
    AUD_INPUT_E_RCV_L = 86,
    AUD_INPUT_E_LOOP_L = 89,
    AUD_INPUT_E_LOCALIN_L = 92,
    AUD_INPUT_E_MIN_LTN = 95,
    AUD_INPUT_E_MOUT_LTN = 96,
    AUD_INPUT_E_TTS = 97,
    AUD_INPUT_E_COMPOUND = 99,
    AUD_INPUT_E_DEC01_L = 100,
    AUD_INPUT_E_BUTT = 180
};

/* A map row as the configuration and the debug commands carry it: 1528 bytes, no pointers. */
typedef struct AudAoMapPair {
    int32_t inPort; /* -1: unused */
    int32_t value;
} AudAoMapPair;
typedef struct AudAoMapRow {
    uint32_t outPort;
    uint32_t count;
    AudAoMapPair pairs[AUDAO_IN_PORT_ENTRIES];
} AudAoMapRow;

int AudAOTaskEntry(OsTaskInfo *self);
int AudAOMsgHandler(TagMsgBlock *osMsg);
uint32_t AudAoInit(void);
/* 0, -1 (no library) or 1 (a required entry point is missing). */
int32_t AudAOInitHalAdapt(void);
/* One output period for a read tick. */
void AudProAoData(const AudSerMsg *msg);

uint32_t AudAoGetFrameLen(void);
uint32_t AudAoGetSampleRate(void);
uint32_t AudAoGetSampleBits(void);
uint32_t AudAoGetProcTimes(void);

/* Callbacks of the library's table. */
int32_t AudFillOutput(uint32_t equipment, AoGetDataRequest *request, uint32_t queueDepth);
int32_t AudSetMatrixMap(uint32_t inNodeNum, uint32_t outNodeNum, AcmStMatrixCfgNode *inNodes,
                        AcmStMatrixCfgNode *outNodes, AcmStMatrixOutportMap *outPortMaps);
int32_t AudAoSetAoInfo(uint32_t type, const uint32_t *value);
int32_t AudAoSetOutPortMap(uint32_t equipment, uint32_t map);
int32_t AudAoSetOutPortUsed(uint32_t equipment, uint32_t used);
void AudAoDriveSemPost(void);
int32_t AudAoIsUltraSending(void);

/* Routing: connects (sw 1) or disconnects (sw 0) the listed inputs on an output port; the whole
 * edit is refused (nothing changes) when a listed input is not in the port's row on removal or
 * out of range. 0 on success. */
uint32_t AudAoSetDecOutMap(uint32_t outPort, const uint32_t *inPorts, uint32_t count, uint32_t sw);
/* The output port's map row (the gains of every input): 0, or AUDAO_ERR_PARAM / _NO_MATRIX. */
uint32_t AudAoGetMapRow(uint32_t outPort, AudAoMapRow *row);
/* The output port's used flag; AUDAO_ERR_PORT_RANGE for ports >= 90. A port's frame is queued
 * only while both its map and used flags are set. */
uint32_t AudAoGetOutPortUsed(uint32_t outPort);
/* The receive gain of the far-end mix (Q13): 0 until the terminal type is set. */
int32_t AudAoGetRcvGain(void);

/* The ultrasonic code the speaker reads carry. The ultrasound sender hands its generated signal
 * (at most AUDAO_ULTRA_MAX_SAMPLES at 48 kHz) and its two switches to the output task; the
 * device reads play the signal in a loop, 384 samples a period at 0.15 of its amplitude, on
 * SPK_L_LOW, SPK_L_HIGH, SPK_R_LOW and SPK_R_HIGH, only into 48 kHz reads. A new signal takes
 * over at the end of the one playing. quiet: the signal playing ends and the new one starts
 * (the rest of its last block silent). 0, or AUDAO_ERR_PARAM for a null or too long signal. */
#define AUDAO_ULTRA_MAX_SAMPLES 40940u
uint32_t AudAoUltraSetSignal(const int16_t *samples, uint32_t count, uint32_t quiet);
void AudAoUltraSetSending(uint32_t codeSet, uint32_t sendConfig);

/* Frames between processors, little-endian and exact. The slot frame (3456 bytes): 384 samples
 * for HDMI1_L, 384 for HDMI1_R, 480 for UAC_L, 480 for UAC_R. The plug-in PC frame (1928
 * bytes): 480 samples left, 480 right, the u32 sequence number at byte 1920 and the constant
 * 0xA1A2A3A4 at byte 1924. A frame of another length is refused (AUDAO_ERR_PARAM, counted) and
 * touches nothing; an accepted one goes into the port buffers and the output queues. */
#define AUDAO_SLOT_FRAME_BYTES 3456u
#define AUDAO_OPS_FRAME_BYTES 1928u
#define AUDAO_OPS_MARKER 0xA1A2A3A4u
typedef struct AudAoFrameStats {
    uint32_t ulHdmiDateRcvCount;
    uint32_t badSlotFrames;
    uint32_t uacDataRcvCount;
    uint32_t rcvDataBadFixedCnt;
    uint32_t rcvDataContFailedCnt;
    uint32_t lastSequence;
    uint32_t CleanUacDataCnt;  /* USB-audio queues cleared after a long silent backlog */
} AudAoFrameStats;
uint32_t AudAoRcvOutData(const uint8_t *frame, uint32_t length);
uint32_t AudAoRcvSoftData(const uint8_t *frame, uint32_t length);
void AudAoGetFrameStats(AudAoFrameStats *stats);

/* The echo reference (library callback 8): one frame of the main outputs into the reference
 * queue, stamped with the period's library time stamp, and the reference backlog watchdog. */
void AudAoProRefData(void);
/* The 24-byte processor resource record; the words at bytes 12 and 16 switch the reference
 * path (both must be nonzero). 0, or AUDAO_ERR_FAIL for null. */
uint32_t AudAOCpuResCfg(const uint8_t *cfg);
/* Reference watchdog resets sent (MSG_RESET_REF). */
uint32_t AudAoGetRefFullCount(void);

/* Clears a port's device read state (its ring and resampler) before the port's next read. */
void AudAoResetDevSrc(uint32_t outPort);

/* Tests and diagnostics: the driver thread is running (1) or joined (0); the clock the blocked
 * check reads (microseconds, null: the monotonic clock). */
uint32_t AudAoDriverRunning(void);
/* Output periods finished (after their hand-off and queues), for tests that wait on them. */
uint32_t AudAoGetDonePeriods(void);
void AudAoSetClockForTest(uint64_t (*usNow)(void));
void AudAoResetForTest(void);

/* Whether stereo inputs are folded to dual mono before the mix (1) or not (0). */
uint32_t AudAoIsMixData(void);

/* The output port's map flag; AUDAO_ERR_PORT_RANGE for ports >= 90. */
uint32_t AudAoGetOutPortMap(uint32_t outPort);

/* Library callbacks 9 and 10, the HDMI paths' Farrow step: the path's (0 or 1) two 768-sample
 * work buffers carry the block back unchanged (no fractional-delay filter runs here); the
 * sample count is the block's. 0xF100, 0xF104 for another path, 0xF103 for null. The path's
 * statistics: the echo canceller's delta T in force and how long the previous one lasted. */
int32_t AudAoInitFarrow(void);
int32_t AudAoFarrowFilter(AoFarrowFilterParam *param, uint32_t path, uint32_t *sampleNum);
uint32_t AudAoGetFarrowStats(uint32_t path, uint32_t *farrowOut, uint32_t *farrowDiffMs);

/* Library callback 14: HDMI1_L, HDMI1_R and UAC_L (twice) of the period as one slot frame to
 * AUDAO of the master output processor. 0xF100, 0xF103 null record, 0xF10B a missing buffer,
 * 0xF108 the send failed. */
int32_t AudAoSendDataToMasterCpu(const AoOutDataInfo *rec);
/* The plug-in PC stream: count samples per channel of `channels` interleaved channels (at most
 * 960 bytes) into both halves of a plug-in PC frame with the next sequence number, to AUDAO of
 * the master output processor; only while the plug-in PC output is permitted, awake, plugged,
 * its stream open and its device type switched on. */
void AudAoSendDataToOps(uint32_t count, const int16_t *data, uint32_t channels);
/* Library callback 23: frames written to the virtual device; stream type 16 is the plug-in PC. */
void AudAoVirtualIoStream(uint32_t streamType, const int16_t *samples, uint32_t channels, uint32_t samplesPerChannel);
/* Library callback 22: the configured list of supported ports to the device monitor. */
void AudsSetPortSupportList(void);

/* The main outputs' routing of the line inputs, edited by the library for the line-in mode
 * (messages 2002 and 2056): 0, AUDAO_ERR_PARAM without a library, AUDAO_ERR_FAIL when the library
 * reports a main output count other than 2 or 3, or a matrix code. */
uint32_t AudAoReConfigMainOut(void);

/* The USB-audio output stream's state for the debug commands: whether a state was received, the
 * state, and the plug-in PC frames sent. Copied, so any thread may ask. */
typedef struct AudAoUacStreamInfo {
    uint32_t stateReceived;
    uint32_t streamState;
    uint32_t uacDataSendCount;
} AudAoUacStreamInfo;
void AudGetUacStreamInfo(AudAoUacStreamInfo *info);

#ifdef __cplusplus
}
#endif

#endif
