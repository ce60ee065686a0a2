/*
 * Records of the video switch. The switch keeps buffer addresses in its rings and hands pools
 * out by the address of their record; both are pointer-wide here (SwhvHandle), the exported
 * names are unchanged.
 */
#ifndef SWHV_TYPES_H
#define SWHV_TYPES_H

#include <pthread.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vyra_os_lock.h"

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
#define SWHV_ERR_CHAN_IN_USE 0x8000003u
#define SWHV_ERR_CHAN_OFF 0x8000004u
#define SWHV_ERR_QUEUE_EXISTS 0x8000005u
#define SWHV_ERR_CHAN_NOT_EXIST 0x8000006u
#define SWHV_ERR_NO_BUFFER 0x8000008u
#define SWHV_ERR_QUEUE_INIT 0x8000009u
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

/* ---- The channel table ------------------------------------------------------------------- */

/* The attributes of one direction of a switch channel; all ones while unset. */
typedef struct SWHV_VIDEO_ATTRIB_S {
    uint32_t udwProtocol; /* 1 H.263, 2 H.264, 3 H.265; 106 after the direction is deleted */
    uint32_t udwVidFormat;
    uint32_t udwBand;
    uint32_t udwType;
    uint32_t bIsH263Plus;
    uint32_t bIsSvc;
} SWHV_VIDEO_ATTRIB_S;

/* A source channel record of five words. */
typedef struct SWHV_SRC_CHAN_S {
    uint32_t udwStmType;
    uint32_t udwStmNO;
    uint32_t udwAdaptNO;
    uint32_t udwChanNo;
    uint32_t udwIsLocOrRem;
} SWHV_SRC_CHAN_S;

/* The packet and buffer counters of one switch channel, shown by "switch VidInfo". The buffer
 * callbacks raise them on the video side's tasks: every access is a relaxed atomic one. */
typedef struct SWHV_CHAN_STAT_S {
    /* a remote channel receiving from the network */
    uint32_t udwRevFromRtpFullBufOk;
    uint32_t udwRtnToRtpClearBufOk;
    uint32_t udwRtnToRtpClearBufFail;
    uint32_t udwLatestRtpSeqNum;
    uint32_t udwDisconRtpSeqNum;
    uint32_t udwPacketsPolled;
    /* a remote channel handing packets to the video side */
    uint32_t udwGetVidEmpyBufFromSWHOk;
    uint32_t udwGetVidEmpyBufFromSWHFail;
    uint32_t udwSndToVidFullBufOk;
    uint32_t udwSndToVidFullBufFail;
    /* a remote channel sending to the network */
    uint32_t udwGetFromRtpEmpyBufOk;
    uint32_t udwGetFromRtpEmpyBufFail;
    uint32_t udwSndToRtpFullBufOk;
    uint32_t udwSndToRtpFullBufFail;
    uint32_t udwGetFromRtpEmpyBufFatalErr;
    /* a local channel receiving from the encoder side */
    uint32_t udwGetEmpyBufForRevVidOk;
    uint32_t udwGetEmpyBufForRevVidFail;
    uint32_t udwRevFullBufFromVidOk;
    uint32_t udwRtnClearBufOk;
    uint32_t udwRtnClearBufFail;
} SWHV_CHAN_STAT_S;

/* One switch channel: 0..44 remote (network side), 45..56 local (encoder side). The status
 * and data-channel words are read by the buffer callbacks on other tasks: relaxed atomics. */
typedef struct SWHV_CHAN_INFO_S {
    uint32_t udwChanNo;
    uint32_t stmNO; /* all ones while unassigned */
    uint8_t isLocOrRem; /* 0 local, 1 remote */
    uint32_t udwQueId;
    uint32_t udwStmType;
    uint32_t udwAdaptNO;
    uint32_t udwBand; /* the bound empty queue's length x 64 */
    uint32_t udwEcCap;
    uint32_t udwSndIsH263Plus;
    uint8_t ucIsMouseChan;
    uint32_t udwRcvChanStatus;
    uint32_t udwIsMultiPic;
    uint32_t udwAdaptCnt;
    uint32_t udwIsSelSrc;
    uint32_t udwS2VDataChanNo;
    SWHV_VIDEO_ATTRIB_S stRcvAttrib;
    void *pstSecRstRcvHandle;
    uint32_t udwFrameRate;
    uint32_t udwSndChanStatus;
    uint32_t udwV2SDataChanNo;
    uint32_t udwSndBandMax;
    uint32_t udwKeyFrameCnt;
    SWHV_VIDEO_ATTRIB_S stSndAttrib;
    uint32_t udwLastSrcStmNo;
    uint32_t udwLastSrcChanNo;
    void *pstSecDecSndHandle;
    void *pstSecEncSndHandle;
    void *pstH263PlusVsH263SndHandle;
    uint8_t ucSvcProtocol;
    uint8_t ucHasPacsi;
    uint8_t ucSvcTid;
    SWHV_CHAN_STAT_S stStat;
    uint32_t udwLastRcvSeq;
    uint32_t udwRtpPktNum;
    uint32_t udwLastSndSeq; /* all ones until the first packet is sent */
    uint32_t udwRcvFirstPkt;
    uint32_t udwRcvFirstFrame;
} SWHV_CHAN_INFO_S;

/* The send-side buffer record of one channel. */
#define SWHV_BUFFER_INFO_AREA 512u
typedef struct SWHV_BUFFER_INFO_S {
    uint32_t udwChanNo;
    uint32_t udwCount;
    uint8_t aucArea[SWHV_BUFFER_INFO_AREA];
    OsSem *pSem;
} SWHV_BUFFER_INFO_S;

/* The module configuration, fifteen words. */
typedef struct SWHV_CFG_PARAM {
    uint32_t udwRangeA;       /* remote channels */
    uint32_t udwRangeB;       /* local channels of the first range */
    uint32_t udwRangeC;
    uint32_t udwRangeD;
    uint32_t udwMaxRcvBand;   /* largest receive band accepted on a band change */
    uint32_t udwAllChanNum;
    uint32_t udwWord7;
    uint32_t udwFirstSndStrm;
    uint32_t udwWord9;
    uint32_t udwWord10;
    uint32_t udwWord11;
    uint32_t udwWord12;
    uint32_t udwWord13;
    uint32_t udwMouseSndStrm;
    uint32_t udwFirstMouseRcvStrm;
} SWHV_CFG_PARAM;

/* A stream number that names no stream, and the chooser's answer for a local send stream
 * outside the local channels. */
#define SWHV_MAX_STREAM_NO 254u
#define SWHV_LOC_CHAN_NONE 255

/* ---- Share queues ---------------------------------------------------------------------- */

/* The OS layer's shared-memory buffer descriptor. */
struct QueueBuffer;

/* One share-queue entry per stream number 0..254. */
#define SWHV_SHARE_QUE_NUM 255u
#define SWHV_QUE_STATE_NORMAL 0u
#define SWHV_QUE_STATE_DYING 1u
#define SWHV_QUE_STATE_DESTROYED 2u
/* The mouse send stream, whose leaks are told apart. */
#define SWHV_MOUSE_SND_STREAM 200u
typedef struct VyraVideoSwhvQue {
    uint32_t strmNo;
    OsMutex lock;          /* guards every other field */
    pthread_cond_t cond;   /* the last outstanding buffer came back while dying */
    uint32_t queFreeBuffCnt; /* buffers held by the switch */
    uint32_t queState;
    uint32_t shareQHandle; /* 0 while unbound */
    uint32_t udwAllocCnt;
    uint32_t udwFreeCnt;
    uint32_t udwWriteCnt;
    uint32_t udwReadCnt;
} VyraVideoSwhvQue;

/* The client's buffer functions as the switch calls them (slots 2..5 of its callback table). */
typedef uint32_t (*SwhvReadQueBufFunc)(uint32_t handle, struct QueueBuffer **out, uint32_t max);
typedef int (*SwhvWriteQueBufFunc)(uint32_t handle, struct QueueBuffer **bufs, uint32_t n);
typedef struct QueueBuffer *(*SwhvAllocQueBufFunc)(uint32_t handle);
typedef int (*SwhvFreeQueBufFunc)(struct QueueBuffer *buf);

/* The fixed RTP header; the sequence number is big-endian in bytes 2 and 3. */
typedef struct SWHV_RTP_HEADER {
    uint8_t ucVPXCC;
    uint8_t ucMPT;
    uint8_t aucSeqNo[2];
    uint8_t aucTimeStamp[4];
    uint8_t aucSsrc[4];
} SWHV_RTP_HEADER;

/* Messages of the switch task handled here: a mouse packet, and a share queue to destroy. */
#define SWHV_MSG_SEND_MOUSE 0x800Eu
#define SWHV_MSG_DESTROY_QUEUE 0x800Fu
/* Task buffers of mouse packets. */
#define SWHV_MOUSE_BUF_TYPE 13u
/* Buffers moved by one read or write of a share queue. */
#define SWHV_QUE_BULK_MAX 128u

/* The messages of the switch task. */
#define SWITCH_MSG_H323_PACKET_REPORT 0x8000u
#define SWITCH_MSG_ADD_VIDEO_CHAN 0x8001u
#define SWITCH_MSG_DEL_VIDEO_CHAN 0x8002u
#define SWITCH_MSG_DEL_ALL_VIDEO 0x8003u
#define SWITCH_MSG_VIDEO_SWITCH 0x8004u
#define SWITCH_MSG_MODIFY_ENC_SEC_CAP 0x8009u
#define SWITCH_MSG_MODIFY_DEC_SEC_CAP 0x800Au
#define SWITCH_MSG_MODIFY_DEC_VID_PT 0x800Cu
#define SWITCH_MSG_UPDATE_FRAME_RATE 0x800Du
#define SWITCH_MSG_SEND_MOUSE_INFO 0x800Eu
#define SWITCH_MSG_DESTROY_QUEUE 0x800Fu
#define SWITCH_MSG_SET_IS_RTP_DATA 0x8010u
#define SWITCH_MSG_10MS_TIMER 0x8011u
/* The engine has made received packets readable: one poll of the receive channels now. */
#define SWITCH_MSG_RECV_READABLE 0x8013u
#define SWHV_MSG_MJPEG_STREAM 0x8012u

/* The route record main control sends with 0x8001 (24 bytes, host order). Main control's
 * side names byte 7 the RFC flag, byte 9 the format and byte 10 the payload type. */
typedef struct SWHV_ADD_ROUTER {
    uint8_t isLocOrRem;      /* 0 local (encoder side), 1 remote (network side) */
    uint8_t ucStmType;       /* 0 main video, 2 auxiliary video; 1 on mouse routes */
    uint8_t ucAdaptNO;
    uint8_t ucRcvStrmNo;     /* 255 when the route only sends */
    uint8_t ucSndStrmNo;     /* 255 when the route only receives */
    uint8_t ucDir;           /* 0 receive, 1 send */
    uint8_t ucProtocol;      /* 1 H.263, 2 H.264, 3 H.265 */
    uint8_t ucIsH263Plus;    /* the RFC flag */
    uint8_t ucEcCap;
    uint8_t ucFormat;        /* not used by the switch */
    uint8_t ucType;          /* the payload type, kept as udwType */
    uint8_t ucReserved1;
    uint16_t uwRate;         /* band */
    uint8_t bIsSvc;
    uint8_t ucReserved2;
    uint8_t ucIsDataAuxMouse;
    uint8_t aucReserved3[3];
    uint32_t shareQHandle;
} SWHV_ADD_ROUTER;

/* The parameter record of a conversion channel, in its order. */
typedef int (*SwhvConvTraceFunc)(const char *format, ...);
typedef struct H263PLUSVSH263_PARAMS {
    uint32_t udwChanlNO;
    uint32_t udwOne;
    uint32_t udwDirection;   /* 0 the receive side, 1 the send side */
    uint32_t udwVidFormat;   /* as SWHV_GetVidFormat4CBB maps it */
    uint32_t udwPayloadType; /* 34 for H.263+, else 101 */
    uint32_t udwMode;
    uint32_t udwMaxPktLen;   /* 1200 */
    uint32_t udwEcCap;
    uint32_t udwIsH263Plus;
    uint32_t udwIsH263;
    SwhvConvTraceFunc pfnTrace;
    uint32_t udwTraceLevel;
} H263PLUSVSH263_PARAMS;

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
static_assert(sizeof(SWHV_VIDEO_ATTRIB_S) == 24 && sizeof(SWHV_SRC_CHAN_S) == 20, "six and five words");
static_assert(sizeof(SWHV_CFG_PARAM) == 60, "fifteen words");
static_assert(sizeof(SWHV_RTP_HEADER) == 12, "fixed RTP header");
static_assert(offsetof(SWHV_CHAN_INFO_S, isLocOrRem) == 8 && offsetof(SWHV_CHAN_INFO_S, udwQueId) == 12 &&
                  offsetof(SWHV_CHAN_INFO_S, ucIsMouseChan) == 36 && offsetof(SWHV_CHAN_INFO_S, udwRcvChanStatus) == 40 &&
                  offsetof(SWHV_CHAN_INFO_S, stRcvAttrib) == 60 && offsetof(SWHV_CHAN_INFO_S, pstSecRstRcvHandle) == 88,
              "switch channel record, up to the receive handle");
static_assert(offsetof(SWHV_CHAN_INFO_S, udwSndChanStatus) == 100 && offsetof(SWHV_CHAN_INFO_S, stSndAttrib) == 116 &&
                  offsetof(SWHV_CHAN_INFO_S, pstSecDecSndHandle) == 152 && offsetof(SWHV_CHAN_INFO_S, ucSvcProtocol) == 176,
              "switch channel record, the send side");
static_assert(sizeof(SWHV_ADD_ROUTER) == 24 && offsetof(SWHV_ADD_ROUTER, uwRate) == 12 &&
                  offsetof(SWHV_ADD_ROUTER, bIsSvc) == 14 && offsetof(SWHV_ADD_ROUTER, ucIsDataAuxMouse) == 16 &&
                  offsetof(SWHV_ADD_ROUTER, shareQHandle) == 20,
              "route record");
static_assert(offsetof(SWHV_BUFFER_INFO_S, aucArea) == 8 && offsetof(SWHV_BUFFER_INFO_S, pSem) == 520,
              "buffer record");
#endif

#ifdef __cplusplus
}
#endif

#endif /* SWHV_TYPES_H */
