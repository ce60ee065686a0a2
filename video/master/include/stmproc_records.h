/*
 * Records the main control sends to stream processing with its control messages, and that
 * stream processing copies into its channels and forwards to the codec task: the encoder
 * configuration (328 bytes), the encoder parameter record (108 bytes) and the decoder parameter
 * record (80 bytes), and the codec's state reports that pass through it on their way to main control
 * (encoder 128, air-auxiliary encoder 64 and decoder 344 bytes). Every field is a 32-bit word; words the stream processing does not read
 * are reserved and copied as they are. The 200-byte decoder configuration is the codec
 * control's JbxvDecProcCfg.
 */
#ifndef STMPROC_RECORDS_H
#define STMPROC_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define STMPROC_STATIC_ASSERT static_assert
#else
#define STMPROC_STATIC_ASSERT _Static_assert
#endif

/* Protocols of the stream processing. */
typedef enum StmProcProto {
    STMPROC_PROTO_H263 = 1,
    STMPROC_PROTO_H264 = 2,
    STMPROC_PROTO_H265 = 3,
    STMPROC_PROTO_RTV = 4,
    STMPROC_PROTO_UC264 = 5
} StmProcProto;

#define STMPROC_H264_PROFILE_BASELINE 66u
#define STMPROC_H264_PROFILE_HIGH 100u
#define STMPROC_STM_TYPE_MAIN 0u
#define STMPROC_STM_TYPE_AIR_AUX 2u

/* The encoder capability words inside the encoder configuration. */
typedef struct StmProcEncCap {
    uint32_t udwMBTYPE;
    uint32_t udwEnableCABAC;
    uint32_t udwEnableTrans8x8Mode;
    uint32_t udwH264EncLevel;
    uint32_t udwH264EncProfile; /* 66 baseline, 100 high */
    uint32_t udwH264EncPT;
    uint32_t rsv0;
    uint32_t h265EncProfile;
    uint32_t rsv1;
    uint32_t udwH263EncPT;
    uint32_t rsv2;
} StmProcEncCap;

/* The encoder configuration of 0x6000 and 0x600a. The main control's names of words that this
 * side only copies are in the comments. */
typedef struct StmProcEncConfig {
    uint32_t udwEncNo;      /* 0 */
    uint32_t udwStmNo;      /* 4 */
    uint32_t rsv0[5];       /* 8: input engine, 12: encoder location, 16, 20: north codec type */
    uint32_t udwSndStmNo;   /* 28 */
    uint32_t udwStmType;    /* 32: 0 main, 2 air-auxiliary, other auxiliary */
    uint32_t udwDstTaskID;  /* 36 */
    uint32_t udwViFramRate; /* 40: input frame rate */
    uint32_t udwEncProto;   /* 44: StmProcProto */
    uint32_t bIsSvc;        /* 48 */
    uint32_t eSvcResType;   /* 52 */
    uint32_t udwEncFormat;  /* 56 */
    uint32_t udwEncFrmRate; /* 60 */
    uint32_t udwOSFrameRate; /* 64: input frame rate of the main control */
    uint32_t udwEncBitRate;  /* 68 */
    uint32_t udwCallBitRate; /* 72 */
    uint32_t rsv1;           /* 76: bit-rate copy */
    uint32_t EncOrigBitRate; /* 80: layer bit rate */
    uint32_t udwRefFrameNum; /* 84 */
    uint32_t udwImgWidth;    /* 88 */
    uint32_t udwImgHeight;   /* 92 */
    StmProcEncCap stEncCap;  /* 96 */
    uint32_t udwIFrameInterval; /* 140 */
    uint32_t udwSecCap;         /* 144 */
    uint32_t udwLostRate;
    uint32_t constLostNum;
    uint32_t udwSecEnable;
    uint32_t udwRTPPacketMode;
    uint32_t udwRtpHeadCC;
    uint32_t udwSendBlueFlag;
    uint32_t udwIsPlasterIcon;
    uint32_t udwMaxSliceSize;
    uint32_t bInEncryptConf;
    uint32_t udwClearOrSmooth;
    uint32_t udwPosX;
    uint32_t udwPosY;
    uint32_t udwEffectiveW;
    uint32_t udwEffectiveH;
    uint32_t udwInPicWidth;
    uint32_t udwInPicHeight;
    uint32_t udwCameraIdx;
    uint32_t udwViContrast;
    uint32_t udwMultiSliceMode;
    uint32_t FlowCtrlMode;
    uint32_t SuperDecodeMode;
    uint32_t bSupportHarq;
    uint32_t rsv2;          /* 236: image type */
    uint32_t udwEncLinkNum;
    uint32_t bIsSTG;
    uint32_t bInnerReCreate;
    uint32_t bReCreate;
    uint32_t udwMaxBitRate;
    uint32_t udwMinBitRate;
    uint32_t rsv3[5];       /* 264; bytes 280 and 281: flags of the main control */
    uint32_t bOmxReCreate;  /* 284 */
    uint32_t rsv4;          /* 288: hHandle, an opaque word */
    uint32_t udwEncCpuId;   /* 292 */
    uint32_t encColorDepth;
    uint32_t cfgColorGamut;
    uint32_t encColorGamut;
    uint32_t dynamicRange;
    uint32_t bAnnotation;
    uint32_t isAnnoPageSrc;
    uint32_t rsv5[2];
} StmProcEncConfig;
STMPROC_STATIC_ASSERT(sizeof(StmProcEncConfig) == 328, "StmProcEncConfig size");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncConfig, udwViFramRate) == 40, "udwViFramRate offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncConfig, udwEncBitRate) == 68, "udwEncBitRate offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncConfig, stEncCap) == 96, "stEncCap offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncConfig, udwIFrameInterval) == 140, "udwIFrameInterval offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncConfig, bSupportHarq) == 232, "bSupportHarq offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncConfig, bInnerReCreate) == 248, "bInnerReCreate offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncConfig, udwEncCpuId) == 292, "udwEncCpuId offset");

/* The encoder parameter record of the encoder messages other than create and update. */
typedef struct StmProcEncParam {
    uint32_t udwEncNo;
    uint32_t udwSubEncNo;
    uint32_t udwEncFrmRate;
    uint32_t udwBitRate;
    uint32_t udwViEncFrmRate;
    uint32_t udwIFrameInterval;
    uint32_t udwSetEncQP;
    uint32_t udwIFreshEnable;
    uint32_t udwEncPT;
    uint32_t udwSecCap;
    uint32_t udwLostRate;
    uint32_t constLostNum;
    uint32_t udwSecEnable;
    uint32_t udwRtpPackMode;
    uint32_t udwRtpPackStmNo;
    uint32_t udwMTU;
    uint32_t udwRtpCCVal;
    uint32_t udwSecEncRefNo;
    uint32_t udwEncNalSize;
    uint32_t udwEncResult;
    uint32_t udwEncPureColor;
    uint32_t udwEnableIcon;
    uint32_t udwMainStrmEncReviseFlag;
    uint32_t rsv[3];
    uint32_t udwLastWord; /* lowest byte: innerReCreate, 1 keeps the RTP sequence number */
} StmProcEncParam;
STMPROC_STATIC_ASSERT(sizeof(StmProcEncParam) == 108, "StmProcEncParam size");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncParam, udwLastWord) == 104, "innerReCreate offset");

/* The decoder parameter record of the decoder messages other than create and update. */
typedef struct StmProcDecParam {
    uint32_t udwDecNo;
    uint32_t udwSubDecNo;
    uint32_t udwDecFreeze;
    uint32_t udwSecCap;
    uint32_t udwSecEnable;
    uint32_t udwDecResult;
    uint32_t udwImgFormat;
    uint32_t udwImgWidth;
    uint32_t udwImgHeight;
    uint32_t udwIsEncField;
    uint32_t udwDecFrameRate;
    uint32_t rsv0;
    uint32_t udwRecvLostRate;
    uint32_t rsv1; /* 52 */
    uint32_t udwOutputMode;
    uint32_t rsv2[2]; /* 60: the format report puts the local CPU id in word 16 */
    uint32_t imgColorDepth;
    uint32_t imgColorGamut;
    uint32_t imgDynamicRange;
} StmProcDecParam;
STMPROC_STATIC_ASSERT(sizeof(StmProcDecParam) == 80, "StmProcDecParam size");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecParam, udwRecvLostRate) == 48, "udwRecvLostRate offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecParam, imgColorDepth) == 68, "imgColorDepth offset");

/* The air-auxiliary encoder report (0x201a): written by the codec, the FEC words filled by the
 * stream processing on its way to main control. */
typedef struct StmProcAirEncStatus {
    uint32_t udwEncNo;
    uint32_t udwWidth;
    uint32_t udwHeight;
    uint32_t udwIFrameCount;
    uint32_t rsv0[2];
    uint32_t SecMaxTime;
    uint32_t SecMinTime;
    uint32_t SecMeanTime;
    uint32_t SecCurTime;
    uint64_t EncTotleSize;
    uint64_t SecRedBytes;
    uint32_t udwRR;
    uint32_t rsv1;
} StmProcAirEncStatus;
STMPROC_STATIC_ASSERT(sizeof(StmProcAirEncStatus) == 64, "StmProcAirEncStatus size");
STMPROC_STATIC_ASSERT(offsetof(StmProcAirEncStatus, EncTotleSize) == 40, "EncTotleSize offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcAirEncStatus, SecRedBytes) == 48, "SecRedBytes offset");

/* The encoder state report (0x2015, 128 bytes): written by the codec every two seconds or more,
 * the words marked "filled" completed by the stream processing before it goes on to main
 * control. Each word has one name here; the codec's own name stands in the comment where the
 * stream processing's trace prints it by another. */
typedef struct StmProcEncStatus {
    uint32_t udwEncNo;        /* 0 */
    uint32_t udwEncProto;     /* 4: Pt */
    uint32_t udwEncFormat;    /* 8: Fmt */
    uint32_t udwViFramRate;   /* 12: ViFR */
    uint32_t udwRefFrameNum;  /* 16 */
    uint32_t udwFrameRate;    /* 20: configured frame rate */
    uint32_t udwInitBitRate;  /* 24: the codec's configured bit rate; filled with EncOrigBitRate */
    uint32_t udwRealFrmRate;  /* 28: RFR */
    uint32_t udwRealBitRate;  /* 32: RBR */
    uint32_t udwWidth;        /* 36: Wd */
    uint32_t udwHeight;       /* 40: Ht */
    uint32_t udwFrameNum;     /* 44: FrNum, the codec's count of encoded frames (OK) */
    uint32_t udwLostRate;     /* 48: Lost */
    uint32_t rsv0;            /* 52 */
    uint32_t udwIReqNum;      /* 56: I-frame requests the codec took (IReq) */
    uint32_t udwIEncNum;      /* 60: IEnc, I-frames encoded (IReal) */
    uint32_t udwSecEnable;    /* 64 */
    uint32_t udwMaxBitRate;   /* 68: filled */
    uint32_t udwMinBitRate;   /* 72: filled */
    uint32_t udwSendNum;      /* 76: frames sent on (Send) */
    uint32_t SecMaxTime;      /* 80: filled, FEC ms per packet */
    uint32_t SecMinTime;      /* 84: filled */
    uint32_t SecMeanTime;     /* 88: filled */
    uint32_t SecCurTime;      /* 92: filled */
    uint64_t EncTotleSize;    /* 96: filled, bytes sent */
    uint64_t RedBytesOut;     /* 104: filled, FEC redundant bytes */
    uint32_t udwRR;           /* 112: filled, redundancy rate in percent */
    uint32_t secOverTimeCnt;  /* 116: filled */
    uint32_t udwColorGamut;   /* 120: Gamut, the value the codec keeps from the stream information */
    uint32_t rsv1;            /* 124 */
} StmProcEncStatus;
STMPROC_STATIC_ASSERT(sizeof(StmProcEncStatus) == 128, "StmProcEncStatus size");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncStatus, udwInitBitRate) == 24, "udwInitBitRate offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncStatus, udwFrameNum) == 44, "udwFrameNum offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncStatus, udwMaxBitRate) == 68, "udwMaxBitRate offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncStatus, SecMaxTime) == 80, "SecMaxTime offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncStatus, EncTotleSize) == 96, "EncTotleSize offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncStatus, RedBytesOut) == 104, "RedBytesOut offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcEncStatus, udwColorGamut) == 120, "udwColorGamut offset");

/* The decoder state report (0x2016, 344 bytes): written by the codec, the FEC words completed by
 * the stream processing. Main control reads it by these offsets. */
#define STMPROC_DEC_ERR_NUM 13u
#define STMPROC_DEC_HIST_NUM 7u
typedef struct StmProcDecStatus {
    uint32_t decNo;          /* 0 */
    uint32_t proto;          /* 4: Pt */
    uint32_t cfgWord60;      /* 8: Fmt */
    uint32_t bitRate;        /* 12: RBR */
    uint32_t stmFr[2];       /* 16: ViFR, 20: VoFR */
    uint32_t outFr;          /* 24: VpFR */
    uint32_t cfgWord76;      /* 28 */
    uint32_t width;          /* 32 */
    uint32_t height;         /* 36 */
    uint32_t decOk;          /* 40 */
    uint32_t decErr;         /* 44: Err */
    uint32_t decAll;         /* 48 */
    uint32_t decI;           /* 52: IDec */
    uint32_t secCap;         /* 56 */
    uint32_t errInOneMin;    /* 60 */
    uint32_t okI;            /* 64 */
    uint32_t normalI;        /* 68 */
    uint32_t bytesRecv[2];   /* 72: 64-bit, kept in two words for the 4-byte packing */
    uint32_t bytesIdr[2];    /* 80 */
    uint32_t SecMaxTime;     /* 88: filled, FEC ms per packet */
    uint32_t SecMinTime;     /* 92: filled */
    uint32_t SecMeanTime;    /* 96: filled */
    uint32_t SecCurTime;     /* 100: filled */
    /* 104: SPS, PPS, slice header, missing reference, VPS, fatal, macroblock, slice, lost,
     * I-frame request, other and two more */
    uint32_t errCnt[STMPROC_DEC_ERR_NUM];
    uint32_t noDecode;       /* 156: NoDecDataCnt */
    uint32_t secRecvRed[2];  /* 160: filled, 64-bit: redundant bytes taken in (low word first) */
    uint32_t decErr2;        /* 168 */
    uint32_t discard;        /* 172 */
    uint32_t secRecvOverTime; /* 176: filled, packets whose FEC decoding took over 10 ms; cleared */
    uint32_t secRecoverFail; /* 180: filled, groups the FEC decoder could not repair */
    uint32_t errI;           /* 184 */
    uint32_t errP;           /* 188 */
    uint32_t cpuId;          /* 192 */
    uint32_t colorDepth;     /* 196: CD */
    uint32_t colorGamut;     /* 200: CG */
    uint32_t dynamicRange;   /* 204: DR */
    uint32_t profile;        /* 208 */
    /* 212, 240: output and input intervals, >= 3000, 1000-2999, 650-999, 400-649, 200-399,
     * 100-199 and 50-99 ms */
    uint32_t outHist[STMPROC_DEC_HIST_NUM];
    uint32_t inHist[STMPROC_DEC_HIST_NUM];
    float outFrac[STMPROC_DEC_HIST_NUM]; /* 268 */
    float inFrac[STMPROC_DEC_HIST_NUM];  /* 296 */
    uint32_t outSlow;        /* 324 */
    float outSum;            /* 328 */
    uint32_t inSlow;         /* 332 */
    float inSum;             /* 336 */
    uint32_t rsv5;           /* 340 */
} StmProcDecStatus;
STMPROC_STATIC_ASSERT(sizeof(StmProcDecStatus) == 344, "StmProcDecStatus size");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, bytesRecv) == 72, "bytes offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, SecMaxTime) == 88, "SecMaxTime offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, errCnt) == 104, "error counters offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, noDecode) == 156, "no-decode offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, secRecvRed) == 160, "redundant bytes offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, secRecvOverTime) == 176, "over-time offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, secRecoverFail) == 180, "recover failures offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, errI) == 184, "ErrI offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, cpuId) == 192, "CPU id offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, outHist) == 212, "output histogram offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, inHist) == 240, "input histogram offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, outFrac) == 268, "output fractions offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, inFrac) == 296, "input fractions offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, outSlow) == 324, "slow outputs offset");
STMPROC_STATIC_ASSERT(offsetof(StmProcDecStatus, inSum) == 336, "input sum offset");

#ifdef __cplusplus
}
#endif

#endif /* STMPROC_RECORDS_H */
