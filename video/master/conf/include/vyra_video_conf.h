/*
 * Conference media control of the video service as the main control calls it: the
 * conference start and end, the stream send timer and the initialisation of the stream
 * tables. Until the conference media control is built, each call answers its failure value
 * (and logs "<function> not built" once), so the service refuses work it cannot do yet.
 */
#ifndef VYRA_VIDEO_CONF_H
#define VYRA_VIDEO_CONF_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#define VIDEO_CONF_STATIC_ASSERT static_assert
#else
#define VIDEO_CONF_STATIC_ASSERT _Static_assert
#endif

/* The codec parameters of one encoder stream. */
typedef struct JBX_V_ENC_PARAMS {
    uint32_t ChannelPriority;
    uint32_t bDataChannel;
    uint32_t eCodecType; /* 0 and 1: the H.264 kinds */
    uint32_t uiPayloadType;
    uint32_t EncQuality;
    uint32_t eEffectPriority;
    uint32_t ResolutionLevel;
    uint32_t reserved[16]; /* copied with the record */
    uint32_t KeyInterval;
    uint32_t uiWidth;
    uint32_t uiHeight;
    float fFrameRate;
    uint32_t eRCType;
    uint32_t BitRate;
    uint32_t MaxBitRate;
    uint32_t uiSendBitRate;
    uint32_t MaxPktLen;
    uint32_t AntiPktLoss;
    uint32_t StmType; /* 2: the air-aux stream */
    uint32_t IsVirtual;
    uint32_t IsSTG;
    uint32_t bIsSvc;
    uint32_t eSvcResType;
    uint32_t uiSsrc;
    uint32_t colorGamut;
    uint32_t RtpExtHeader;
    uint32_t ChannelMode;
    uint8_t isDtFmtCfg;
    uint64_t dtFmtCap;
    uint32_t h264Profile; /* imposed when the codec type changes to an H.264 kind; 0 keeps it */
} JBX_V_ENC_PARAMS;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, bDataChannel) == 4, "bDataChannel offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, eCodecType) == 8, "eCodecType offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, uiPayloadType) == 12, "uiPayloadType offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, EncQuality) == 16, "EncQuality offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, eEffectPriority) == 20, "eEffectPriority offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, uiWidth) == 96, "uiWidth offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, uiHeight) == 100, "uiHeight offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, fFrameRate) == 104, "fFrameRate offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, BitRate) == 112, "BitRate offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, MaxPktLen) == 124, "MaxPktLen offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, AntiPktLoss) == 128, "AntiPktLoss offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, StmType) == 132, "StmType offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, bIsSvc) == 144, "bIsSvc offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, isDtFmtCfg) == 168, "isDtFmtCfg offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, dtFmtCap) == 176, "dtFmtCap offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS, h264Profile) == 184, "h264Profile offset");
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_ENC_PARAMS) == 192, "JBX_V_ENC_PARAMS size");

/* The codec parameters of one decoder stream. */
typedef struct JBX_V_DEC_PARAMS {
    uint32_t bDataChannel;
    uint32_t eCodecType;
    uint32_t uiPayloadType;
    uint32_t uiMaxWidth;
    uint32_t uiMaxHeight;
    uint32_t bRenderBaseTS;
    uint32_t bErrorConcealment;
    uint32_t eAntiPktLoss;
    uint32_t eStmType; /* 2 air-auxiliary, 3 data-auxiliary */
    uint32_t bIsVirtual;
    uint32_t bIsSTG;
    uint32_t bIsRemoteLyncGw;
    uint32_t bIsSvc;
    uint32_t eSvcResType;
    uint32_t uiSsrc;
    uint32_t colorGamut;
    uint32_t reserved;
} JBX_V_DEC_PARAMS;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_DEC_PARAMS, eCodecType) == 4, "eCodecType offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_DEC_PARAMS, eAntiPktLoss) == 28, "eAntiPktLoss offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_DEC_PARAMS, eStmType) == 32, "eStmType offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_DEC_PARAMS, bIsSvc) == 48, "bIsSvc offset");
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_DEC_PARAMS) == 68, "JBX_V_DEC_PARAMS size");

/* What an encoder stream reports of its current picture. */
typedef struct JBX_V_ENC_STATISTICS {
    uint32_t reserved0;
    uint32_t RealWidth;
    uint32_t RealHeight;
    uint32_t RealFR;
    uint32_t RealBR;
    uint32_t reserved20[6];
    float LostRate;
    uint32_t reserved48[2];
    uint32_t colorGamut;
} JBX_V_ENC_STATISTICS;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_STATISTICS, LostRate) == 44, "LostRate offset");
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_ENC_STATISTICS) == 60, "JBX_V_ENC_STATISTICS size");

/* An encoder stream's channel quality. Words the conference layer cannot measure hold all ones. */
typedef struct JBX_V_ENC_CHR_STATISTICS {
    uint32_t uiWidth, uiHeight;
    uint32_t uiCfgWidth, uiCfgHeight, uiCfgFrameRate;
    uint32_t bValid;
    uint32_t KeyRedRate, RefRedRate, NoRefRedRate;
    uint32_t MaxBitRate, MinBitRate, EncCurBitRate;
    uint32_t notMeasured48[5];
    uint32_t SendFirReq, SndFirFrmKey;
    uint32_t notMeasured76[2];
    uint32_t SndFirFrmCnt;
    uint32_t MaxDelay, MinDelay, MeanDelay, CurrentDelay;
    uint64_t EncFrmCnts, SendFrmCnts, EncBytesOut;
    uint32_t reserved128[4];
    uint32_t RealBitRate;
    uint32_t zero148;
    uint64_t RedBytesOut;
    uint32_t reserved160[2];
    uint32_t notMeasured168[4];
    uint64_t ChannelEncodeOverTimeCnt;
    uint32_t notMeasured192[4];
} JBX_V_ENC_CHR_STATISTICS;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_CHR_STATISTICS, KeyRedRate) == 24, "KeyRedRate offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_CHR_STATISTICS, SendFirReq) == 68, "SendFirReq offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_CHR_STATISTICS, SndFirFrmCnt) == 84, "SndFirFrmCnt offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_CHR_STATISTICS, EncFrmCnts) == 104, "EncFrmCnts offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_CHR_STATISTICS, RedBytesOut) == 152, "RedBytesOut offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_CHR_STATISTICS, ChannelEncodeOverTimeCnt) == 184, "over-time offset");
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_ENC_CHR_STATISTICS) == 208, "JBX_V_ENC_CHR_STATISTICS size");

/* A decoder stream's receive statistics, sixteen words. */
typedef struct JBX_V_DEC_RECV_STATISTICS {
    uint32_t uiImageWidth;
    uint32_t uiImageHeight;
    uint32_t reserved8;
    float fDecFrameRate;
    uint32_t reserved16;
    uint32_t uiBitRate;
    uint32_t reserved24;
    float fLossRate; /* percent */
    uint32_t reserved32;
    uint32_t uiLostNum;
    uint32_t reserved40[2];
    uint32_t uiJitter;
    uint32_t uiPT;
    int32_t profile;
    uint32_t reserved60;
} JBX_V_DEC_RECV_STATISTICS;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_DEC_RECV_STATISTICS, uiPT) == 52, "uiPT offset");
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_DEC_RECV_STATISTICS) == 64, "JBX_V_DEC_RECV_STATISTICS size");

/* A decoder stream's channel quality. */
typedef struct JBX_V_DEC_CHR_STATISTICS {
    uint32_t reserved0[2];
    uint32_t uiImageWidth, uiImageHeight;
    uint32_t bValid;
    uint32_t reserved20;
    uint32_t notMeasured24[4];
    uint32_t MaxChannelDecodeDelay, MinChannelDecodeDelay, MeanChannelDecodeDelay, CurrentChannelDecodeDelay;
    uint32_t ReqIfrmOK;
    uint32_t reserved60[2];
    uint32_t counters68[4];
    uint32_t DecErrorCnt, NoDecDataCnt;
    uint32_t reserved92[11];
    uint64_t RcvFrameCounts, DecFrameCounts, DecBytesOut, RcvFirFrameCount, RcvRedBytes;
    uint32_t notMeasured176[4];
    uint64_t ChannelDecodeOverTimeCnt;
    uint64_t DecNonKeyFrameSize, DecNonKeyFrameCnt, DecKeyFrameSize, DecKeyFrameCnt;
    uint64_t counters232[4];
} JBX_V_DEC_CHR_STATISTICS;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_DEC_CHR_STATISTICS, MaxChannelDecodeDelay) == 40, "delay offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_DEC_CHR_STATISTICS, ReqIfrmOK) == 56, "ReqIfrmOK offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_DEC_CHR_STATISTICS, DecErrorCnt) == 84, "DecErrorCnt offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_DEC_CHR_STATISTICS, RcvFrameCounts) == 136, "RcvFrameCounts offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_DEC_CHR_STATISTICS, ChannelDecodeOverTimeCnt) == 192, "over-time offset");
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_DEC_CHR_STATISTICS, counters232) == 232, "counters offset");
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_DEC_CHR_STATISTICS) == 264, "JBX_V_DEC_CHR_STATISTICS size");

/* Codec-specific parameters of an encoder stream. */
typedef struct JBX_V_H263_PARAMS {
    uint8_t multiGobMode;
    uint8_t reserved1[3];
    int32_t h263AuxFmt;
} JBX_V_H263_PARAMS;
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_H263_PARAMS) == 8, "JBX_V_H263_PARAMS size");

typedef struct JBX_V_H264_PARAMS {
    uint32_t rtpType;
    uint32_t profile;
    uint32_t reserved8[9];
    uint32_t level;
    uint32_t sliceMode;
} JBX_V_H264_PARAMS;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_H264_PARAMS, level) == 44, "level offset");
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_H264_PARAMS) == 52, "JBX_V_H264_PARAMS size");

typedef struct JBX_V_H265_PARAMS {
    uint32_t rtpType;
    uint32_t profile;
    uint32_t reserved8[4];
    uint32_t level;
    uint32_t sliceMode;
} JBX_V_H265_PARAMS;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_H265_PARAMS, level) == 24, "level offset");
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_H265_PARAMS) == 32, "JBX_V_H265_PARAMS size");

/* Loss protection of an encoder stream. */
typedef struct JBX_V_FEC_PARAMS {
    float fLossRate; /* percent, 0 to 100 */
    uint32_t constLostNum;
    uint32_t bMultiFrm;
    uint32_t bSupportHarq;
    uint32_t udwReduceRate;
    uint32_t udwMaxReduceRate;
    uint32_t reserved24[2];
} JBX_V_FEC_PARAMS;
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_FEC_PARAMS) == 32, "JBX_V_FEC_PARAMS size");

/* Starts a conference of a type (message 0x2000): 0 when sent. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Conf_Start(uint32_t type);
/* Ends the conference of the engine: 0 when sent. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Conf_End(void);
/* Deletes the 10 ms stream send timer. */
VYRA_VIDEO_MASTER_API void JBXV_KillStmSend10MSTimer(void);
/* The communication adapter, the stream semaphores, the stream tables and the wallpaper decoder
 * stream. */
VYRA_VIDEO_MASTER_API void JbxvInitCommAdp(void);
VYRA_VIDEO_MASTER_API void JbxvInitStm(void);
VYRA_VIDEO_MASTER_API void JBXV_StmInit(void);
VYRA_VIDEO_MASTER_API void JbxvStmWallpaperDecInitial(void);
/* Deletes the wallpaper send timer: 0, or 1 when there is none. */
VYRA_VIDEO_MASTER_API int Jbxv_DeleteWallpaperTime(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_CONF_H */
