/*
 * Stream processing of the video service: the tasks VSPC (control), VSPS (send) and VSPR
 * (receive), the stream-processing message every handler works on, the adaptation layer over
 * the video runtime (sends between tasks and CPUs, buffers, semaphores, clock, stream capture),
 * the message recorder, the one-second timer, the statistics and print counters, the send and
 * receive channel tables and the encoder frame-rate choice.
 *
 * Results are 0 for success and 1 for a failure unless a function says otherwise.
 */
#ifndef VYRA_VIDEO_STMPROC_H
#define VYRA_VIDEO_STMPROC_H

#include <stddef.h>
#include <stdbool.h>
#include <stdint.h>

#include "jbxv_stmproc_chn.h"
#include "libvyra_video_master_export.h"
#include "stmproc_records.h"
#include "vyra_os_msg.h"
#include "vyra_os_sem.h"
#include "vyra_video_service.h"
#include "vyra_video_switch.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Messages ------------------------------------------------------------------------------- */
#define MSG_APP_STMPROC_M3_CREATE_ENC 0x6000u
#define MSG_APP_STMPROC_M3_CREATE_DEC 0x6001u
#define MSG_APP_STMPROC_M3_DELETE_ENC 0x6002u
#define MSG_APP_STMPROC_M3_DELETE_DEC 0x6003u
#define MSG_APP_STMPROC_M3_PAUSE_DEC 0x6004u
#define MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE 0x6005u
#define MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE 0x6006u
#define MSG_APP_STMPROC_M3_IFRAME_REQ 0x6007u
#define MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL 0x6008u
#define MSG_APP_STMPROC_M3_FREEZE_DEC 0x6009u
#define MSG_APP_STMPROC_M3_UPDATE_ENC 0x600au
#define MSG_APP_STMPROC_M3_UPDATE_DEC 0x600bu
#define MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE 0x600cu
#define MSG_APP_STMPROC_SET_WALLPAPER_STM 0x600du
#define MSG_APP_STMPROC_CREATE_WP_DEC 0x600eu
#define MSG_APP_STMPROC_DELETE_WP_DEC 0x600fu
#define MSG_APP_M3_SET_DEC_NEED_REPORT 0x6011u
#define MSG_APP_STMPROC_SET_IS_AUX_DELAY 0x6012u
#define MSG_APP_STMPROC_SET_DEC_DISCARD_MODE 0x6013u
#define MSG_APP_STMPROC_RECV_RTP_STM 0x6014u
#define MSG_APP_STMPROC_SET_ENC_SEC_CAP 0x6015u
#define MSG_APP_STMPROC_SET_DEC_SEC_CAP 0x6016u
#define MSG_APP_STMPROC_REMOTE_LOST_RATE 0x6017u
#define MSG_APP_STMPROC_LOCAL_LOST_RATE 0x6018u
#define MSG_APP_STMPROC_SET_SEC_HP_MODE 0x6019u
#define MSG_APP_STMPROC_SET_SEC_CLOSE_TIME 0x601au
#define MSG_APP_STMPROC_SET_FR_ADAPT_MODE 0x601bu
#define MSG_APP_STMPROC_SET_ENC_START_FLAG 0x601cu
#define MSG_STMPROC_M3_SET_SEC_ENC_PARAMS 0x601eu
#define MSG_APP_STMPROC_ENC_RAW_STM 0x6020u
#define MSG_APP_STMPROC_ENC_RTP_STM 0x6021u
#define MSG_STMPROC_ONE_SECOND_TIMER 0x6022u
#define VID_SUB_UPDATE_ENC_PARAMS 0x2014u
#define VID_SUB_REPORT_ENC_STATE 0x2015u
#define VID_SUB_REPORT_DEC_STATE 0x2016u
#define VID_SUB_REPORT_AIR_ENC_STATE 0x201au
#define STMPROC_VID_SUB_REPORT_DEC_FORMAT 0x200eu
#define STMPROC_VID_SUB_DEC_REQ_IFRAME 0x2017u
#define STMPROC_DEC_REPORT_IFRAME 0x601fu

/* A VSPC message whose handling takes longer than this (ms) is reported. */
#define JBXV_DEALMSG_MAXTIME 100u
/* The one-second timer: 100 ticks of 10 ms. */
#define JBXV_STMPROC_TIMER_TICKS 100u
#define JBXV_STMPROC_CTRL_MSG_NUM 32u
/* CPU ids a message may be sent to: below this. */
#define JBXV_STMPROC_CPU_ID_MAX 7u
#define JBXV_STMPROC_DEFAULT_NALU_LEN 1200

/* The message every handler of the stream processing works on. Param1 is pointer-wide. */
typedef struct JbxvStmProcMsg {
    uint32_t ulSenderPid;
    uint32_t ulReceiverPid;
    uint32_t udwBufID; /* the buffer type Param1 must go back to */
    uint32_t rsv;
    uint32_t MsgType; /* 1: Param1 is a buffer of udwBufID, Param2 its length */
    uint16_t usMsgID;
    uint16_t usSubMsgID;
    uintptr_t ulParam1;
    uint32_t ulParam2;
} JbxvStmProcMsg;
STMPROC_STATIC_ASSERT(offsetof(JbxvStmProcMsg, MsgType) == 16, "MsgType offset");
STMPROC_STATIC_ASSERT(offsetof(JbxvStmProcMsg, usMsgID) == 20, "usMsgID offset");
STMPROC_STATIC_ASSERT(offsetof(JbxvStmProcMsg, ulParam1) == 24, "ulParam1 offset");

/* ---- Message recorder ----------------------------------------------------------------------- */
#define JBXV_STMPROC_MSG_RECORD_NUM 1000u
#define JBXV_STMPROC_MSG_CONTENT_LEN 256u

typedef struct JbxvStmProcMsgRecItem {
    int32_t contentIdx; /* the kept content, -1 when none */
    JbxvStmProcMsg msg;
    JbxvSysTime time;
} JbxvStmProcMsgRecItem;

typedef struct JbxvStmProcMsgContent {
    uint32_t msgId;
    uint8_t data[JBXV_STMPROC_MSG_CONTENT_LEN];
} JbxvStmProcMsgContent;

typedef struct JbxvStmProcMsgRecord {
    uint32_t next;
    uint32_t SumCount;
    JbxvStmProcMsgRecItem items[JBXV_STMPROC_MSG_RECORD_NUM];
    uint32_t nextContent;
    uint32_t contentCount;
    JbxvStmProcMsgContent contents[JBXV_STMPROC_MSG_RECORD_NUM];
} JbxvStmProcMsgRecord;

/* ---- Counters and capture ------------------------------------------------------------------- */
#define JBXV_STMPROC_STAT_NUM 32u
#define JBXV_STMPROC_PRINT_NUM 4u
#define JBXV_STMPROC_DBG_FLAG_NUM 8u
/* The debug switch that turns the receive packet counters and time tables on. */
#define JBXV_STMPROC_DBG_RECV_COUNT 3u
/* The FEC debug switches: highest protection, protection kept without loss, loss-driven FEC on. */
#define JBXV_STMPROC_SEC_DBG_HIGH_LOST_RATE 0u
#define JBXV_STMPROC_SEC_DBG_OPEN_HP_MODE 1u
#define JBXV_STMPROC_SEC_DBG_SWITCH 2u

typedef enum JbxvStmProcCapturePoint {
    JBXV_STMPROC_CAP_ENC_BEFORE_SEC = 9400,
    JBXV_STMPROC_CAP_ENC_AFTER_SEC = 9500,
    JBXV_STMPROC_CAP_DEC_BEFORE_SEC = 9600,
    JBXV_STMPROC_CAP_DEC_AFTER_SEC = 9700,
    JBXV_STMPROC_CAP_DEC_AFTER_DISCARD = 9900
} JbxvStmProcCapturePoint;
#define JBXV_STMPROC_CAP_POINT_NUM 5u
#define JBXV_STMPROC_CAP_DIR_SEND 11u
#define JBXV_STMPROC_CAP_DIR_RECV 10u

/* The decoder lock: held by VSPC while it changes a receive channel and by VSPR while it
 * processes a received packet. */
VYRA_VIDEO_MASTER_API extern OsSem g_stmProcStmSem;

/* Debug switches (word 3: receive counters) and the frame-rate table selectors. */
VYRA_VIDEO_MASTER_API extern uint32_t g_udwDbgFlage[JBXV_STMPROC_DBG_FLAG_NUM];
/* Debug-shell overrides of the FEC tables, 0 (the table's value) at start: data and check packet
 * numbers (both non-zero to apply) and the redundancy percentage. */
VYRA_VIDEO_MASTER_API extern uint32_t g_sec36DataNum;
VYRA_VIDEO_MASTER_API extern uint32_t g_sec36CheckNum;
VYRA_VIDEO_MASTER_API extern uint32_t g_sec36RntRate;
VYRA_VIDEO_MASTER_API extern uint32_t g_JbxvStmFrAdaptMode;
VYRA_VIDEO_MASTER_API extern uint32_t g_bAuxStmFrTabMode;
VYRA_VIDEO_MASTER_API extern uint32_t g_udwSpTraceLevel;
/* Set from the debug shell, 0 at start: 1 makes the depacketiser tell its consumer to drop a frame
 * whose fragments were lost. */
VYRA_VIDEO_MASTER_API extern uint32_t g_ulJbxvDisOneStream;

/* ---- Tasks ---------------------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API int JBXVStmProcCtrlTask(TASK_INFO *self);
VYRA_VIDEO_MASTER_API int JBXVStmProcStmSendTask(TASK_INFO *self);
VYRA_VIDEO_MASTER_API int JBXVStmProcStmRecvTask(TASK_INFO *self);
VYRA_VIDEO_MASTER_API int JBXVStmProcCtrlMsgHandler(TagMsgBlock *msg);
VYRA_VIDEO_MASTER_API int JBXVStmProcStmSendMsgHandler(TagMsgBlock *msg);
VYRA_VIDEO_MASTER_API int JBXVStmProcStmRecvMsgHandler(TagMsgBlock *msg);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcInit(void);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcCtrlCreateTimer(void);
/* JBXVStmProcCtrlDeleteTimer is declared with the other task-timer deletions (vyra_video_switch.h). */

/* ---- Adaptation layer ----------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdaptParseMsg(const TagMsgBlock *busMsg, JbxvStmProcMsg *out);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdaptMsg(const JBXV_S_MESSAGE *in, JbxvStmProcMsg *out);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdaptSendMsg(JbxvStmProcMsg *msg, uint32_t receiverCpuId, const void *data,
                                                       int32_t length);
VYRA_VIDEO_MASTER_API void *JBXVStmProcAdaptGetBuf(uint32_t *length, uint32_t bufType);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdaptRtnBuf(void *buffer, uint32_t length, uint32_t bufType);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdaptSmCreate(OsSem *sem, int shared, uint32_t initial);
VYRA_VIDEO_MASTER_API void JBXVStmProcAdaptSmP(OsSem *sem);
VYRA_VIDEO_MASTER_API void JBXVStmProcAdaptSmV(OsSem *sem);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdaptGetMsTime(void);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdaptGetTime(void);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdaptGetHeapSize(uint32_t bufType);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdaptStmCapture(uint32_t capturePoint, uint32_t channel, const void *buffer,
                                                          uint32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcStmCaptureEncBeforeSec(uint32_t channel, const void *data, uint32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcStmCaptureEncAfterSec(uint32_t channel, const void *data, uint32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcStmCaptureDecBeforeSec(uint32_t channel, const void *data, uint32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcStmCaptureDecAfterSec(uint32_t channel, const void *data, uint32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcStmCaptureDecAfterDiscard(uint32_t channel, const void *data,
                                                                    uint32_t length);
/* Turns a capture point's switch on or off (the debug shell's capture command). */
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcSetCaptureSwitch(uint32_t capturePoint, uint32_t on);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcChnSendMsgToAPP(JbxvStmProcMsg *msg, uint32_t toSendSide, const void *data,
                                                          int32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcRegFunx(JbxvStmProcGetBufFn getBuf, JbxvStmProcRtnBufFn rtnBuf);
VYRA_VIDEO_MASTER_API int32_t GetMaxNaluLenFromXml(void);
VYRA_VIDEO_MASTER_API void SetMaxNaluLenFromXml(int32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetSpTraceLevel(void);
VYRA_VIDEO_MASTER_API uint32_t *JBXV_GetDbgFlage(void);
VYRA_VIDEO_MASTER_API uint32_t JbxvGetPrintNum(uint32_t index);
VYRA_VIDEO_MASTER_API JbxvStmProcMsgRecord *JbxvStmprocGetMsgRecord(void);
VYRA_VIDEO_MASTER_API void JbxvStmprocRecordMsg(const JbxvStmProcMsg *msg);
VYRA_VIDEO_MASTER_API void JBXVStmProcStat(uint32_t index);
/* Statistics counter index (0 for an index of 32 or more). */
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcGetStat(uint32_t index);

/* ---- Encoder frame rate --------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdjustFrameRate(const StmProcSendChn *sendChn);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdjustH264HpFrmRate(const StmProcSendChn *sendChn);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdjustH265FrmRate(const StmProcSendChn *sendChn);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcAdjustH263FrmRate(const StmProcSendChn *sendChn);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmPorcCalcAdjustFrmRate(uint32_t tableRate, uint32_t cfgRate, uint32_t viRate);

/* ---- Receiving decoder RTP ------------------------------------------------------------------ */

/* VSPR's handlers of a decoder's I-frame request (0x2017) and report (0x601f): passed on to
 * VCTL for a decoder that has a receive channel; 0 or 1. */
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcTransReqIFrame(const JbxvStmProcMsg *msg);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcTransDecReportRecvIFrame(const JbxvStmProcMsg *msg);
/* Frame assembly of an H.264 or H.265 receive channel: the packet is taken (and its buffer given
 * back) whatever the answer; a null packet or length 0 drops the frame being assembled. */
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcUnpackH264Rtp2RawStm(StmProcRecvChn *chn, uint8_t *pkt, int32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcUnpackH265Rtp2RawStm(StmProcRecvChn *chn, uint8_t *pkt, int32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcCheckFrameStart(uint32_t outer, uint32_t pre, uint32_t csrc,
                                                          const uint8_t *pkt, uint32_t *start, uint32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcH265CheckFrameStart(uint32_t outer, uint32_t pre, uint32_t csrc,
                                                              const uint8_t *pkt, uint32_t *start, uint32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcUnpackRtp2RawStmBegin(StmProcRecvChn *chn, uint8_t *pkt, int32_t length,
                                                                uint32_t frameStart, bool fu, uint32_t inner,
                                                                uint32_t csrc, uint32_t timestamp, uint32_t marker,
                                                                uint32_t *result);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcUnpackRtp2RawStmNotBegin(StmProcRecvChn *chn, uint8_t *pkt, int32_t length,
                                                                   const bool *fu, uint32_t inner, uint32_t csrc,
                                                                   uint32_t fuHeader);
/* Sends the open frame (40-byte header filled) to the decoder-stream task as 0x601D: 0 or 1. */
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcSendRawStm2Dec(StmProcRecvChn *chn, uint32_t tsDiff);
/* The decode frame mode the discard rules read (1 at load). */
VYRA_VIDEO_MASTER_API extern uint32_t g_ulJbxvDecodeFrameMode;
/* The H.263 terminal type: 1 cuts H.263 pictures in the mode for Cisco equipment (0 at load). */
VYRA_VIDEO_MASTER_API extern uint32_t g_JbxvStmH263TermType;
/* VSPR's entry for one received packet (buffer type 2, the 16-byte trailer naming the decoder);
 * it owns the buffer from the call on: 1 for a refused packet, else the dispatch's result. */
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcReceiveDecStm(JbxvStmProcMsg *msg);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcReceiveDecStmCheck(StmProcRecvChn **chn, uint32_t *decNo,
                                                             const JbxvStmProcMsg *msg, uint32_t *length);
VYRA_VIDEO_MASTER_API uint32_t JBXVStmProcReceiveDecStmSendRtp(StmProcRecvChn *chn, const JbxvStmProcMsg *msg,
                                                               uint32_t decNo, uint8_t *pkt, uint32_t length);
/* The decisions per packet: freeze behaviour, whether the discard check applies and whether a
 * request is wanted, the discard check itself (true: discard), I-frame reports and requests. */
VYRA_VIDEO_MASTER_API bool JBXVStmIsDecOutputModeFreeze(const StmProcRecvChn *chn);
VYRA_VIDEO_MASTER_API bool JBXVStmIsH264BP(const StmProcRecvChn *chn);
VYRA_VIDEO_MASTER_API bool JBXVStmIsNeedCheckDiscard(const StmProcRecvChn *chn);
VYRA_VIDEO_MASTER_API bool JBXVStmIsNeedReqIFrame(const StmProcRecvChn *chn);
VYRA_VIDEO_MASTER_API bool JBXVStmDecCheckDiscardPackage(StmProcRecvChn *chn, const uint8_t *pkt, int32_t length);
VYRA_VIDEO_MASTER_API bool JBXVStmH264DecCheckDiscardPackage(StmProcRecvChn *chn, const uint8_t *pkt, bool freeze,
                                                             int32_t length);
VYRA_VIDEO_MASTER_API bool JBXVStmH265DecCheckDiscardPackage(StmProcRecvChn *chn, const uint8_t *pkt, bool freeze,
                                                             int32_t length);
VYRA_VIDEO_MASTER_API void JBXVStmDecReqIFrameProc(StmProcRecvChn *chn, uint32_t request);
VYRA_VIDEO_MASTER_API void JBXVStmDecReportIFrameToApp(StmProcRecvChn *chn);
VYRA_VIDEO_MASTER_API void JBXVStmH264CheckAndReportIFrame(StmProcRecvChn *chn, const uint8_t *pkt, int32_t length);
VYRA_VIDEO_MASTER_API void JBXVStmH265CheckAndReportIFrame(StmProcRecvChn *chn, const uint8_t *pkt, int32_t length);
VYRA_VIDEO_MASTER_API void JBXVStmSetH264ProfileIdc(StmProcRecvChn *chn, const uint8_t *pkt, int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_STMPROC_H */
