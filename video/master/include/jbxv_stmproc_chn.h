/*
 * The channel tables of the stream processing: 12 send channels, one per encoder stream it
 * packs, and 50 receive channels, one per decoder stream it depacketises. A send channel's
 * number is its index (0 to 11), a receive channel's its index plus 12 (12 to 61); the buffer
 * callbacks tell send from receive by the number alone, 62 and above are invalid.
 *
 * The records hold handles and function pointers, so their sizes are those of this platform.
 * The send table is changed by VSPC under the encoder lock and read by VSPS under it; the
 * receive table likewise under the decoder lock with VSPR. The lookups take no lock.
 */
#ifndef JBXV_STMPROC_CHN_H
#define JBXV_STMPROC_CHN_H

#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "stmproc_records.h"
#include "vyra_video_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

#define JBXV_STMPROC_SEND_CHN_NUM 12u
#define JBXV_STMPROC_RECV_CHN_NUM 50u
#define JBXV_STMPROC_RECV_CHN_BASE 12u
#define JBXV_STMPROC_CHN_NUM 62u
#define JBXV_STMPROC_RECV_SLOT_NUM 10u
#define JBXV_STMPROC_RECV_SLOT_MS 500u
#define JBXV_STMPROC_RECV_TIME_NUM 10u
/* The decoder configuration (the codec control's JbxvDecProcCfg), kept as its words. */
#define JBXV_STMPROC_DEC_CFG_WORDS 50u
#define JBXV_STMPROC_DEC_ERR_NUM 13u
#define JBXV_STMPROC_CHN_SEND 0u
#define JBXV_STMPROC_CHN_RECV 1u

/* A channel's buffer functions: get (length pointer, buffer type -> buffer or null) and give
 * back (buffer, length, buffer type). */
typedef void *(*JbxvStmProcGetBufFn)(uint32_t *length, uint32_t bufType);
typedef uint32_t (*JbxvStmProcRtnBufFn)(void *buffer, uint32_t length, uint32_t bufType);

typedef struct StmProcChnPublic {
    uint32_t udwChnID;
    uint32_t udwChnCdcNo; /* encoder or decoder number owning the channel */
    uint32_t udwChnType;  /* 0 send, 1 receive */
    uint32_t udwChnIsActive;
    uint32_t udwChnIsOk;
    uint32_t DstPid; /* 0xFFFFFFFF while idle */
} StmProcChnPublic;

/* The FEC encoding state of a send channel. */
typedef struct StmProcSecCtrlEncMng {
    uint32_t eVidSecType;
    uint32_t SecOpenFlag;
    uint32_t LostLevel;
    uint32_t LostRateZero;
    uint32_t LostRateAboveThree;
    uint32_t LostLevelCnt[8]; /* consecutive reports at each level 0..7 */
    uint32_t LostLevelHoldCnt;
    void *pSecEncHandle;
    uint32_t SecGetBufCnt;
    uint32_t SecSndBufCnt;
    uint32_t EncInitFlg;
    uint32_t SecProcessCnt;
    uint32_t LostRptTime; /* ms time of the last processed loss report, 0: none */
    uint32_t SecRedBytes;
    uint32_t SecTotilTime;
    uint32_t SecMaxTime;
    uint32_t SecMinTime;
    uint32_t SecMeanTime;
    uint32_t SecCurTime;
    uint32_t secOverTimeCnt;
    uint32_t DynRsDataNum;
    uint32_t FrmDataNum;
    uint32_t GroupDataCnt;
    uint32_t MultiFrm;
    uint32_t GroupFrmCnt;
    uint32_t AveBytes;
    uint32_t bStartUpdate;
    int32_t CycleHisBuff; /* bits sent through FEC and not yet accounted (added to by VSPS) */
    int32_t CycleTarBuff;
    uint32_t CycleInS;
    uint32_t CurCntInS;
    float fAllowBandRate;
    float fLastBandRate;
    float fMaxBandRate;
    int32_t DynRednRate; /* -10..10 */
    uint32_t TotalRednRate;
    uint32_t NewRednRate;
} StmProcSecCtrlEncMng;

/* The packing state of a send channel. */
typedef struct StmProcSendRawStmInfo {
    uint8_t *pucRawStmBuf;
    uint32_t CurDataSize;
    uint32_t CurDataBits;
    uint32_t WrBitOff;
    uint32_t CurFrmTimeStamp;
    uint32_t CurFrmMark;
    uint32_t PreRtpNaluType; /* 0xFFFFFFFF while idle */
    uint32_t SeqNum;
    uint32_t SndSeqNum;
    uint32_t FirstPkt;
    uint32_t LastFlag;
    uint32_t LastByte;
    uint32_t DataSbit;
    uint32_t DataEbit;
    uint32_t H263MaxPktLen;
} StmProcSendRawStmInfo;

typedef struct StmProcSendChn {
    StmProcChnPublic stChnPublic;
    StmProcEncConfig stEncConfig;
    uint32_t EncRealViFrmRate;
    uint32_t EncRealFrmRate;
    uint32_t EncRealBitRate;
    uint32_t EncReportBitrate;
    uint32_t EncAirAuxBitrate;
    uint32_t EncRealMaxSliceSize;
    uint32_t EncFrmRateInit;
    uint32_t udwSecWork[8]; /* working words of the FEC control */
    void *pRfc3984Handle;
    StmProcSecCtrlEncMng SecCtrlEncMng;
    void *pH263PackHandle;
    StmProcSendRawStmInfo stRawStmInfo;
    uint32_t EncTotleSize;
    uint32_t frameSeq;
    uint32_t IRequestNum;
    uint32_t udwReportCnt;
    JbxvStmProcGetBufFn pfnGetBuf;
    JbxvStmProcRtnBufFn pfnRtnBuf;
    uint32_t udwOldSeqNo;
} StmProcSendChn;

/* The reassembly state of a receive channel. */
typedef struct StmProcRecvRawStmInfo {
    uint8_t *pucFrameBuf; /* one buffer of type 5 */
    uint32_t udwCurDataSize;
    uint32_t udwCurDataBits;
    uint32_t udwWrBitOff;
    uint32_t udwCurFrmTimeStamp;
    uint32_t udwCurFrmMark;
    uint32_t udwPreRtpNaluType; /* 0xFFFFFFFF while idle */
    uint32_t udwSeqNum;
    uint32_t udwSndSeqNum;
    uint32_t udwVpsLen;
    uint32_t udwSpsLen;
    uint32_t udwPpsLen;
    uint32_t udwFirstPkt;
    uint32_t udwLastFlag;
    uint32_t udwLastByte;
    uint32_t udwDataSbit;
    uint32_t udwDataEbit;
    uint32_t DropStm;
    uint32_t udwLostFrameNum;
    uint32_t udwIdleZero; /* 0 while idle */
} StmProcRecvRawStmInfo;

/* The working words of a receive channel's run information. */
#define JBXV_RECV_WORK_LAST_ACCEPTED 0u /* sequence the discard check last accepted */
#define JBXV_RECV_WORK_LAST_REQ_MS 1u   /* run time of the last I-frame request */
#define JBXV_RECV_WORK_LAST_REPORT_MS 2u /* run time of the last I-frame report */
#define JBXV_RECV_WORK_REPORTED 3u      /* 1 once an I-frame was reported */
#define JBXV_RECV_WORK_SEC6_FIRST 4u    /* 1 once the SEC6 decoder knows the first sequence */
#define JBXV_RECV_WORK_SEI_BYTES 5u     /* SEI bytes seen on the FEC path */
#define JBXV_RECV_WORK_FUA_LOG 6u       /* FU-A IDR/PPS discards, for the log's thinning */
#define JBXV_RECV_WORK_PFRAME_LOG 7u    /* fragments judged by the P-frame rule, likewise */

typedef struct StmProcRecvRunInfo {
    uint32_t udwFirstRtp;
    uint32_t udwPreRtpSeqNum;
    uint32_t udwLostPktNum;
    uint32_t udwChnPreRtpSeqNum; /* 0xFFFFFFFF while idle */
    uint32_t udwChnLostPktNum;
    JbxvSysTime stLastIFTime;
    uint32_t udwLyncUC264;
    uint32_t udwTID;
    uint32_t udwIdleWord[2]; /* 0xFFFFFFFF while idle */
    uint32_t udwWork[8];     /* working words of the receive path, JBXV_RECV_WORK_* */
    uint32_t udwFrameNo;
} StmProcRecvRunInfo;

/* Receive counters: frames per 500 ms slot over the last five seconds, and the arrival times of
 * the last ten packets and frames (each table with the index of its next entry). */
typedef struct StmProcRecvCount {
    uint32_t udwInitFlag;
    uint32_t udwSlotTime;
    uint32_t audwSlotCnt[JBXV_STMPROC_RECV_SLOT_NUM];
    uint32_t udwRecodeIdx;
    uint32_t audwPktTime[JBXV_STMPROC_RECV_TIME_NUM];
    uint32_t udwPktTimeIdx;
    uint32_t audwFrmTime[JBXV_STMPROC_RECV_TIME_NUM];
    uint32_t udwFrmTimeIdx;
} StmProcRecvCount;

/* The FEC decoding state of a receive channel. */
typedef struct StmProcSecCtrlDecMng {
    uint32_t udwSecOpenFlag;
    uint32_t udwEcOutMode;
    uint32_t SecGetBufCnt;
    uint32_t SecSndBufCnt;
    uint32_t DecInitFlg;
    uint32_t SecRTPCnt;
    uint32_t SecTotilTime;
    uint32_t SecMaxTime;
    uint32_t SecMinTime;
    uint32_t SecMeanTime;
    uint32_t SecCurTime;
    uint32_t udwSecStat[12]; /* FEC recovery statistics of the decoder report */
    uint32_t secRecoverFail;
    void *pSecDecHandle;          /* VidEc decoder or SEC6 decoder object, null when none */
    uint32_t udwSec6FailInSec;    /* SEC6 recovery failures in the current second */
    uint32_t udwSec6FailSecStart; /* ms time the second began */
} StmProcSecCtrlDecMng;

typedef struct StmProcRecvChn {
    StmProcChnPublic stChnPublic;
    uint32_t stDecConfig[JBXV_STMPROC_DEC_CFG_WORDS];
    uint32_t udwEcFuADePacket;
    uint32_t udwCurDecFormat;
    uint32_t udwCurDecFrmRate;
    uint32_t udwRtvKeyFrameSeen;
    uint32_t bKeyFrameRecvd;
    JbxvSysTime stLastIReqTime;
    uint32_t IFrameNum;
    uint32_t IRequestNum;
    uint32_t profileIdc;
    StmProcRecvRawStmInfo stRawStmInfo;
    uint32_t frameSeq;
    StmProcRecvRunInfo stRunInfo;
    StmProcRecvCount stRecvCount;
    void *pRfc3984Handle;
    StmProcSecCtrlDecMng SecCtrlDecMng;
    JbxvStmProcGetBufFn pfnGetBuf;
    JbxvStmProcRtnBufFn pfnRtnBuf;
    uint32_t bHasSPS;
    uint32_t bHasPPS;
    JbxvSysTime stRecvLastIReqTime;
    JbxvSysTime stLastRecvIFrameTime;
    uint32_t bNeedReqIFrame;
    uint32_t udwDiscardNum;
    uint32_t udwRecoverFailNum;
    uint32_t bRecoverFailLogged;
    uint32_t udwLastRecoverFailNum;
    uint32_t udwRecoverFailDiff;
    uint32_t udwDecReportTick;
    uint32_t stDecErrLast[JBXV_STMPROC_DEC_ERR_NUM];
} StmProcRecvChn;

typedef struct StmProcSendChnMgnt {
    uint32_t udwChnUsedNum;
    uint32_t udwMaxNaluLen;
    StmProcSendChn astSendChn[JBXV_STMPROC_SEND_CHN_NUM];
} StmProcSendChnMgnt;

typedef struct StmProcRecvChnMgnt {
    uint32_t udwChnUsedNum;
    StmProcRecvChn astRecvChn[JBXV_STMPROC_RECV_CHN_NUM];
} StmProcRecvChnMgnt;

VYRA_VIDEO_MASTER_API extern StmProcSendChnMgnt g_stmProcSendChnMgnt;
VYRA_VIDEO_MASTER_API extern StmProcRecvChnMgnt g_stmProcRecvChnMgnt;

VYRA_VIDEO_MASTER_API StmProcSendChn *JBXVStmProcGetOneIdleSendChnMgnt(int32_t *index);
VYRA_VIDEO_MASTER_API StmProcRecvChn *JBXVStmProcGetOneIdleRecvChnMgnt(int32_t *index);
VYRA_VIDEO_MASTER_API void JBXVStmProcReleaseOneSendChnMgnt(uint32_t encNo, uint32_t seqNo, uint8_t keepSeq);
VYRA_VIDEO_MASTER_API void JBXVStmProcReleaseOneRecvChnMgnt(uint32_t decNo);
VYRA_VIDEO_MASTER_API StmProcSendChn *JBXVStmProcGetOneSendChnMgnt(uint32_t encNo);
VYRA_VIDEO_MASTER_API StmProcRecvChn *JBXVStmProcGetOneRecvChnMgnt(uint32_t decNo);
VYRA_VIDEO_MASTER_API StmProcSendChn *JBXVStmProcGetOneSendChnMgntByIdx(uint32_t index);
VYRA_VIDEO_MASTER_API StmProcRecvChn *JBXVStmProcGetOneRecvChnMgntByIdx(uint32_t index);
VYRA_VIDEO_MASTER_API void JBXVStmProcRecvRecodeFrmNum(StmProcRecvChn *recvChn);
/* Notes a received packet's arrival in the packet time table while debug switch 3 is on. */
VYRA_VIDEO_MASTER_API void JBXVStmProcRecvRecodePktTime(StmProcRecvChn *recvChn);

#ifdef __cplusplus
}
#endif

#endif /* JBXV_STMPROC_CHN_H */
