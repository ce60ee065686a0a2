/*
 * Records of the video switch. The switch keeps buffer addresses in its rings and hands pools
 * out by the address of their record; both are pointer-wide here (SwhvHandle), the exported
 * names are unchanged.
 */
#ifndef SWHV_TYPES_H
#define SWHV_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "vyra_os_sem.h"
#include "vyra_video_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An address held in a switch word: a ring, a pool record or a buffer. 0 is none. */
typedef uintptr_t SwhvHandle;

/* Result codes of the switch module. */
#define SWHV_RESULT_OK 0u
#define SWHV_RESULT_FAIL 1u
#define SWHV_ERR_NULL_PARAM 0x8000000u
#define SWHV_ERR_RECORD_MISSING 0x8000007u

/* A bounded ring of addresses, its slots directly behind the record. `slotCount` is the number
 * of slots allocated: no index ever reaches it, whatever wrap limit a caller passes. */
typedef struct BiDirQueue {
    int32_t head;
    int32_t tail;
    int32_t count;
    uint32_t capacity;
    SwhvHandle *slots;
    uint32_t slotCount;
} BiDirQueue;

/* A buffer pool: its ring of free buffer addresses. */
typedef struct SwhBufPool {
    BiDirQueue *QueHandle;
} SwhBufPool;

/* The six pools: buffers and their size. */
#define SWHV_SWH_TO_VID_BUF_NUM 2000u
#define SWHV_VID_TO_SWH_BUF_NUM 2000u
#define SWHV_PACKET_BUF_SIZE 2048u
#define SWHV_SEC_BUF_NUM 600u
#define SWHV_SEC_ENC_BUF_NUM 45u
#define SWHV_SEC_ENC_BUF_SIZE 11264u
#define SWHV_SEC_DEC_BUF_NUM 102u
#define SWHV_SEC_DEC_BUF_SIZE 204800u
#define SWHV_H263_CONV_BUF_NUM 2u
#define SWHV_H263_CONV_BUF_SIZE 270080u
/* Every pool buffer size is a multiple of this. */
#define SWHV_BUF_SIZE_ALIGN 128u

/* The switch's semaphores: 0..44 switch-to-video empty queues, 45..56 video-to-switch empty
 * queues, 57 and 58 the two packet pools. */
#define SWHV_SEM_NUM 59u
#define SWHV_SEM_SWH_TO_VID_POOL 57u
#define SWHV_SEM_VID_TO_SWH_POOL 58u

/* Result codes of the empty queues. */
#define SWHV_ERR_NULL_OUT 0x8000001u
#define SWHV_ERR_CHAN_NO 0x8000002u
#define SWHV_ERR_NO_BUFFER 0x8000008u
#define SWHV_ERR_FULL_QUEUE 0x800000Au
#define SWHV_ERR_SYNC 0x800000Bu

/* Switch channels: 0..44 remote (switch-to-video), 45..56 local (video-to-switch). */
#define SWHV_CHAN_NUM 57u
#define SWHV_REM_CHAN_NUM 45u
#define SWHV_LOC_CHAN_NUM 12u
#define SWHV_FIRST_LOC_STREAM 96u
/* Slots of every channel's empty queue, and the least allotment a removal keeps. */
#define SWHV_EMPTY_QUE_SLOTS 2000u
#define SWHV_S2V_MIN_KEEP 10u
#define SWHV_V2S_MIN_KEEP 20u
/* Entries of the per-channel callback tables (the video-to-switch ones have spare entries). */
#define SWHV_S2V_FUNC_NUM 45u
#define SWHV_V2S_FUNC_NUM 32u

/* The statistics record of one queue. */
typedef struct SwhQueInfo {
    SwhvHandle QueHandle; /* its BiDirQueue; 0 while not created or after deletion */
    uint32_t udwQueLen;
    uint32_t udwQueueBalance;
    uint32_t udwGetOk;
    uint32_t udwGetErr;
    uint32_t udwGetEmpty;
    uint32_t udwRtnOk;
    uint32_t udwRtnAfterDel;
    uint32_t udwRtnFull;
} SwhQueInfo;

/* The callbacks as main control registers them: a give-back answers 0 when the buffer was
 * taken over, 1 when it stays with the caller. */
typedef int (*SwhvFreeBufFunc)(void *buffer, int32_t flag);
typedef void *(*SwhvAllocBufFunc)(int32_t length);

/* A switch-to-video data channel. */
typedef struct SWHV_S2V_DATA_CHAN_S {
    uint32_t udwDataChanNo;
    uint32_t udwSwhvChanNo;
    OsSem *pSem;
    uint16_t uwDstTaskIdx;
    uint16_t uwFreeFuncId;
    uint8_t ucQueLen;
    uint32_t udwBalanceBetweenChanAndQue;
    SwhQueInfo stEmptyQueInfo;
} SWHV_S2V_DATA_CHAN_S;

/* A video-to-switch data channel; its full-buffer queue's record starts with the message
 * queue's id and its pending count. */
typedef struct SWHV_V2S_DATA_CHAN_S {
    uint32_t udwDataChanNo;
    uint32_t udwSwhvChanNo;
    OsSem *pSem;
    SwhvAllocBufFunc pfnAllocEmpty;
    SwhvFreeBufFunc pfnReturnFull;
    uint8_t ucQueLen;
    uint32_t udwBalanceBetweenChanAndQue;
    SwhQueInfo stEmptyQueInfo;
    SwhQueInfo stFullQueInfo;
} SWHV_V2S_DATA_CHAN_S;

/* One event of the switch's debug log ring. */
#define SWHV_LOG_RECORD_NUM 4000u
#define SWHV_LOG_FUNC_LEN 64u
#define SWHV_LOG_MSG_LEN 256u
typedef struct SwhvLogRecord {
    JbxvSysTime stTime;
    uint32_t udwLine;
    char szFunc[SWHV_LOG_FUNC_LEN];
    char szMsg[SWHV_LOG_MSG_LEN];
} SwhvLogRecord;

/* The debug commands' output buffer and the test counters. */
#define SWHV_OUTPUT_BUF_SIZE 3700u
#define SWHV_TEST_COUNTER_NUM 300u

/* The record of received task messages: 2000 messages, each with its store entry, and 200
 * contents (the route records of the add-channel messages). */
#define SWHV_MSG_RECORD_NUM 2000u
#define SWHV_MSG_CONTENT_NUM 200u
#define SWHV_MSG_CONTENT_LEN 256u
/* The encoded-packet message (never recorded) and the add-channel message (content kept). */
#define SWHV_MSG_ENCODED_PACKET 0x8000u
#define SWHV_MSG_ADD_CHANNEL 0x8001u
typedef struct SwhvMsgStore {
    int32_t sdwContentIdx; /* -1: none */
    JbxvSysTime stTime;
} SwhvMsgStore;
typedef struct SwhvMsgContent {
    int16_t swMsgId;
    uint8_t aucData[SWHV_MSG_CONTENT_LEN];
} SwhvMsgContent;

#ifdef __cplusplus
static_assert(sizeof(JbxvSysTime) == 10, "time record {u16, 5 x u8, u16}");
static_assert(offsetof(SwhvLogRecord, udwLine) == 12, "line after the time record");
static_assert(offsetof(SwhvLogRecord, szFunc) == 16, "function name after the line");
static_assert(offsetof(SwhvLogRecord, szMsg) == 80, "message after the function name");
static_assert(sizeof(SwhvLogRecord) == 336, "one log record");
static_assert(offsetof(SwhQueInfo, udwQueLen) == 8 && sizeof(SwhQueInfo) == 40, "handle, then eight u32");
static_assert(offsetof(SWHV_S2V_DATA_CHAN_S, pSem) == 8 && offsetof(SWHV_S2V_DATA_CHAN_S, ucQueLen) == 20 &&
                  offsetof(SWHV_S2V_DATA_CHAN_S, stEmptyQueInfo) == 32,
              "switch-to-video data channel");
static_assert(offsetof(SWHV_V2S_DATA_CHAN_S, ucQueLen) == 32 && offsetof(SWHV_V2S_DATA_CHAN_S, stEmptyQueInfo) == 40 &&
                  offsetof(SWHV_V2S_DATA_CHAN_S, stFullQueInfo) == 80,
              "video-to-switch data channel");
#endif

#ifdef __cplusplus
}
#endif

#endif /* SWHV_TYPES_H */
