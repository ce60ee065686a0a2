/*
 * The adaptive jitter buffer: RTP packets of one channel group in, 10 ms PCM blocks per channel
 * out. The caller gives the memory block (JBX_JB_GetMemorySize bytes), a time callback in
 * milliseconds, a print callback and the packet-free callback through which the buffer frees
 * every packet handed to it. Packets are decoded through the caller's decode callback.
 *
 * The time callback must be monotonic: every use of it is a difference (arrival gaps, time in
 * the store), so a step of a wall clock would read as jitter.
 *
 * The first buffer created in the process sets the process-wide log level and callbacks; later
 * creations keep them.
 */
#ifndef JBX_JB_API_H
#define JBX_JB_API_H

#include <stddef.h>
#include <stdint.h>

#include "jbx_jb_packet.h"

#ifdef __cplusplus
extern "C" {
#endif

#define JBX_JB_VERSION_TEXT "JBX AJB version 1.2.1\r\n"
#define JBX_JB_VERSION_SIZE 99

#define JBX_JB_OK 0
#define JBX_JB_ERR (-1)
#define JBX_JB_ERR_NULL (-2)
#define JBX_JB_ERR_MODE (-3)
#define JBX_JB_ERR_DELAY (-4)
#define JBX_JB_ERR_RATE (-5)
#define JBX_JB_ERR_PLC_TYPE (-7)
#define JBX_JB_REINIT (-8) /* a request: initialise the buffer again and go on */
#define JBX_JB_ERR_NOT_INIT (-10)
#define JBX_JB_ERR_TOO_LATE (-12)

#define JBX_JB_MAX_CHANNELS 5
#define JBX_JB_MAX_STARTUP_MS 1000
#define JBX_JB_MAX_DELAY_MS 12000
#define JBX_JB_REINIT_THRESHOLD 75
#define JBX_JB_PLC_DECODER 0
#define JBX_JB_PLC_AI 2
/* Room per channel of the decode callback's output: channel i starts at i x this. */
#define JBX_JB_DEC_OUT_SAMPLES 17280
/* The AI concealment instance's area, reserved in the block only while none exists. */
#define JBX_JB_AIPLC_INSTANCE_SIZE 15200

typedef uint32_t (*JbxTimeFunc)(void);
typedef void (*JbxPrintFunc)(int32_t level, const char *text);
typedef void (*JbxReservedFunc)(void);

typedef struct JbxCreateParam {
    uint32_t ulUserId; /* printed in the log lines */
    uint32_t ulLogLevel;
    JbxTimeFunc pfGetTimeMs;
    JbxPrintFunc pfPrint;
    JbxPacketFreeFunc pfFreePacket;
    JbxReservedFunc pfReserved1; /* required, never called */
    JbxReservedFunc pfReserved2;
    void *pMemory;
} JbxCreateParam;

typedef struct JbxInitParam {
    uint32_t ulMode; /* 0 fixed, 1 adaptive */
    uint32_t ulStartupDelayMs;
    uint32_t ulMaxDelayMs;
    uint32_t ulPlcType; /* 0 decoder, 2 AI; written back to 0 when AI is not available */
    uint32_t aulRsv[2];
} JbxInitParam;

typedef struct JbxDecodeRecord {
    uint32_t ulLost;
    uint8_t *pucPacket; /* the RTP packet, header included */
    uint32_t ulPacketLen;
    int16_t *psOutput;  /* planar: channel i at i x the samples written; room for JBX_JB_DEC_OUT_SAMPLES each */
    uint32_t ulOutputLen; /* samples per channel, written by the callback */
    uint8_t ucDecoded;
    uint32_t ulSeqNum;  /* passed through */
} JbxDecodeRecord;

/* 0 when samples were written. */
typedef int32_t (*JbxDecodeFunc)(void *user, JbxDecodeRecord *record);

typedef struct JbxStatisticsInfo {
    float fOutLossRate; /* percent */
    float fTooLateRate;
    float fTotalLossRate;
    float fBlockRate;
    float fMaxTotalLossRate;
    uint32_t ulPcmProCount;
    uint32_t ulTooLateTotal;
} JbxStatisticsInfo;

typedef struct JbxRunChannel {
    uint16_t ausLevel[3]; /* decode, staging and playout rings, samples */
    uint32_t ulPlcCount;
    uint32_t ulTsmCount;
    uint32_t ulTsmSamples;
} JbxRunChannel;

typedef struct JbxRunParams {
    JbxRunChannel astChannel[JBX_JB_MAX_CHANNELS];
    uint32_t ulStartupDelay;
    uint32_t ulSampleRate;
    int32_t lNetDelay;
    int32_t lEstDelay;
    int32_t lCurDelay;
    double dAveNetDelay;
    double dAveJitter;
    int32_t lCurJitter;
    uint32_t ulOutOfOrderNum;
    uint32_t ulMaxOutOfOrderJump;
    int32_t lOutOfOrderThreshold;
    uint32_t ulStoreState; /* 1 while the store is in its out-of-order state */
} JbxRunParams;

typedef struct JbxJb JbxJb;

int32_t JBX_JB_GetVersion(char *buffer, int32_t size);
uint32_t JBX_JB_GetMemorySize(void);
int32_t JBX_JB_Create(JbxJb **handle, const JbxCreateParam *param);
int32_t JBX_JB_Destroy(JbxJb *handle);
int32_t JBX_JB_SetDecodeCallback(JbxJb *handle, void *user, JbxDecodeFunc callback);
int32_t JBX_JB_Init(JbxJb *handle, JbxInitParam *param, uint32_t rate, uint32_t keepStatistics, uint32_t channels);
/* The buffer owns the packet from the call on and frees it on every path. */
int32_t JBX_JB_AddPacket(JbxJb *handle, JbxPacket *packet);
int32_t JBX_JB_CheckBufStatus(JbxJb *handle);
/* 10 ms of every channel (a local source's frame), planar; *samples per channel. */
int32_t JBX_JB_GetPcmData(JbxJb *handle, int16_t **pcm, uint32_t *samples);
int32_t JBX_JB_ComputeStatInfo(JbxJb *handle);
int32_t JBX_JB_GetPktNumInJitter(JbxJb *handle, uint32_t *count);
int32_t JBX_JB_GetStatisticsInfo(JbxJb *handle, JbxStatisticsInfo *info);
int32_t JBX_JB_GetRunParams(JbxJb *handle, JbxRunParams *params);
int32_t JBX_JB_GetPlcType(JbxJb *handle, uint32_t *type);
int32_t JBX_JB_GetFrequency(JbxJb *handle, uint32_t *rate);
int32_t JBX_JB_GetTimestamp(JbxJb *handle, uint32_t *ts);
int32_t JBX_JB_SetOutOfOrderThreshold(JbxJb *handle, int32_t threshold);
/* A source on this machine (a capture, no network between it and the reader): the buffer plays
 * once it holds a second packet and five frames more have gathered, moves and hands out
 * frameSamples per read instead of 10 ms and never shortens the audio by its network rule. A
 * capture stall grows its depth at once (the frames made up are not taken back); the audio
 * beyond one frame that the last 8-16 s of reads never needed is shed through short
 * cross-fades, a frame at a time at least 3 s apart and never within 8 s of a made-up frame (in
 * the first 4 s, before any stall, what the start held back and a start-up backlog go a frame
 * every 0.1 s once a second of reads never needed them). 0 returns the buffer to its network
 * rule. Kept across JBX_JB_Init. */
int32_t JBX_JB_SetLocalSource(JbxJb *handle, uint32_t frameSamples);
/* Whether a local source's reads are paced by its own frames (each read follows the arrival of
 * the frame it is to hand on): the buffer then plays from the first packet and holds no frame
 * against the phase between the capture and the reader, what its depth tracker finds unneeded
 * down to nothing. Off (the default) holds that one frame. Kept across JBX_JB_Init. */
int32_t JBX_JB_SetLocalPaced(JbxJb *handle, uint32_t paced);
int32_t JBX_JB_SetAiPlcActive(uint32_t active);
int32_t JBX_JB_GetAiPlcActive(uint32_t *active);
int32_t JBX_JB_GetAiPlcInstance(void **instance);
int32_t JBX_JB_GetLogLevel(uint32_t *level);

#ifdef __cplusplus
}
#endif

#endif /* JBX_JB_API_H */
