/*
 * Records the main control sends to stream processing with its control messages, and that
 * stream processing copies into its channels and forwards to the codec task: the encoder
 * configuration (328 bytes), the encoder parameter record (108 bytes) and the decoder parameter
 * record (80 bytes). Every field is a 32-bit word; words the stream processing does not read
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

#ifdef __cplusplus
}
#endif

#endif /* STMPROC_RECORDS_H */
