/*
 * Conference media control of the video service: the stream and port tables with their
 * accessors, the conference start and end with the 10 ms send timer, the encoder stream API and
 * the capture API.
 */
#ifndef VYRA_VIDEO_CONF_H
#define VYRA_VIDEO_CONF_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_video_service.h"
#include "vyra_video_task_msg.h"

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
    uint32_t bIsRemoteGatewayPeer; /* the far end is a gateway */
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
    uint32_t sliceBytes;
    uint32_t peakRatio;
    uint32_t scalePNum;
    uint32_t enableEmptyFrame;
    uint32_t reserved24[5]; /* neither stored nor returned */
    uint32_t level;
    uint32_t sliceMode;
} JBX_V_H264_PARAMS;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_H264_PARAMS, level) == 44, "level offset");
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_H264_PARAMS) == 52, "JBX_V_H264_PARAMS size");

typedef struct JBX_V_H265_PARAMS {
    uint32_t rtpType;
    uint32_t profile;
    uint32_t sliceBytes;
    uint32_t peakRatio;
    uint32_t scalePNum;
    uint32_t enableEmptyFrame;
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

/* Pre-processing of an encoder stream's picture. */
typedef struct JBX_V_PRE_PROCESS_PARAMS {
    uint32_t Denoise;
    uint32_t ColorEnhance;
    uint32_t ResizeMode;
} JBX_V_PRE_PROCESS_PARAMS;
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_PRE_PROCESS_PARAMS) == 12, "JBX_V_PRE_PROCESS_PARAMS size");

/* The encoder stream's line and adaptation settings. */
typedef struct JBX_V_ENC_PARAMS_EX {
    uint32_t uiTotalBitrate; /* the line bandwidth */
    uint32_t ulRtpFlowCtrlMode;
    uint32_t frAdaptMode;
    uint32_t adaptMode; /* the encoder's adapt mode */
    uint8_t isAuxDelay;
    uint8_t enableSkipFrame;
    uint8_t reserved18[2];
} JBX_V_ENC_PARAMS_EX;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_ENC_PARAMS_EX, isAuxDelay) == 16, "isAuxDelay offset");
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_ENC_PARAMS_EX) == 20, "JBX_V_ENC_PARAMS_EX size");

/* The display-format capability an H.264 or H.265 encoder works to. */
typedef struct JBX_V_H264_CAP_PARAMS {
    uint32_t uiLevel;
    uint64_t uiDtFmtCap;
} JBX_V_H264_CAP_PARAMS;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_H264_CAP_PARAMS, uiDtFmtCap) == 8, "uiDtFmtCap offset");

/* The part of the input picture an encoder stream encodes. */
typedef struct JBX_V_IMG_ENCORRENDER_INUT_PARAM {
    uint32_t uiPosX;
    uint32_t uiPosY;
    uint32_t uiWidth;
    uint32_t uiHeight;
} JBX_V_IMG_ENCORRENDER_INUT_PARAM;
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_IMG_ENCORRENDER_INUT_PARAM) == 16, "region size");

/* One camera as the enumeration describes it. */
#define JBXV_CAMERA_NAME_LEN 256u
#define JBXV_CAMERA_ID_LEN 1024u
typedef struct JBX_V_CAMERA_DESC {
    char szCameraName[JBXV_CAMERA_NAME_LEN];
    char szCameraID[JBXV_CAMERA_ID_LEN];
} JBX_V_CAMERA_DESC;
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_CAMERA_DESC) == 1280, "JBX_V_CAMERA_DESC size");

/* The capture parameters of an input engine, 34 words copied whole. */
typedef struct JBX_V_CAPTURE_PARAMS {
    uint32_t uiWidth;
    uint32_t uiHeight;
    uint32_t uiFrameRate;
    uint32_t uiActualFrameRate;
    uint32_t eRotationType;
    uint32_t words5[26]; /* the output logic's own: port type in word 12, CPU ids in 14..29, their count in 30 */
    uint32_t colorDepth;
    uint32_t colorGamut;
    uint32_t dynamicRange;
} JBX_V_CAPTURE_PARAMS;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_CAPTURE_PARAMS, colorDepth) == 124, "colorDepth offset");
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_CAPTURE_PARAMS) == 136, "JBX_V_CAPTURE_PARAMS size");

typedef struct JBX_V_CAPTURE_PARAMS_EX {
    uint32_t eAdaptMode;
} JBX_V_CAPTURE_PARAMS_EX;

/* How main control hands the input/output logic a message of the logic's own numbering: the
 * encoder or decoder handle (or number), a value, the message id and a data pointer. */
/* handle: the encoder's (or request's) reference; value: a word, or for the chosen format (event
 * 700) the capture handle, a reference whose first u32 is the input engine number. */
typedef void (*JBXV_FXN_FEEDBACK_VIO)(uintptr_t handle, uintptr_t value, uint32_t msgId, void *data);

/* ---- Numbers of the stream and port tables ----------------------------------------------- */
#define VIDEO_REM_STREAM_BUTT 28u
#define VIDEO_WALLPAPER_STREAM_FIRST 29u
#define VIDEO_WALLPAPER_STREAM_BUTT 31u
#define JBX_V_WALLPAPER_BUTT 2u
#define VIDEO_LOC_STREAM_FIRST 96u
#define VIDEO_LOC_STREAM_BUTT 108u
#define VIDEO_MOUSE_STREAM_FIRST 200u
#define VIDEO_MOUSE_STREAM_LAST 205u
#define VIDEO_STREAM_NO_BUTT 255u
#define JBXV_ENC_PORT_BUTT 12u
#define JBXV_DEC_PORT_BUTT 28u
#define JBX_V_STM_BUTT 6u
#define VIO_SEND_IMAGE_BEGIN 215u
#define VIO_RECV_IMAGE_BEGIN 158u
#define VIO_E_IMAGE_TYPE_BUTT 234u
#define JBXV_PROTO_NONE 7u
#define JBXV_FORMAT_NONE 148u
#define JBXV_FORMAT_CUSTOM 145u
#define JBXV_DEC_CPU_ID_NUM 16u
#define VIO_E_IN_ENG_INDEX_BUTT 100u
#define JBXV_CAMERA_ENUM_NUM 88u

/* ---- Stream information, stream records and port records ---------------------------------
 * Every accessor checks its number; a bad one is logged and answers the "none" value of its
 * space (null, 0, 6, 7, 12, 28, 234 or 255). The records are the service's own (internal). */
typedef struct JbxvStreamInfo JbxvStreamInfo;
typedef struct JbxvStmEncCfgInfo JbxvStmEncCfgInfo;
typedef struct JbxvStmDecCfgInfo JbxvStmDecCfgInfo;
typedef struct JbxvStmEncInfo JbxvStmEncInfo;
typedef struct JbxvStmDecInfo JbxvStmDecInfo;
typedef struct JbxvEncPortInfo JbxvEncPortInfo;
typedef struct JbxvDecPortInfo JbxvDecPortInfo;

VYRA_VIDEO_MASTER_API JbxvStreamInfo *JBXV_Stm_GetStreamInfoPtr(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_Stm_IsEnabled(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API void JBXV_Stm_SetEnableIcon(uint32_t ulStmNo, uint32_t bEnable);

VYRA_VIDEO_MASTER_API JbxvStreamInfo *JBXV_StmEnc_GetStmNoPtr(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API void JBXV_StmEnc_Initial(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_IsConnectd(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JbxvSetEncoderConnect(uint32_t inEngNo, uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API JbxvStmEncCfgInfo *JBXV_StmEnc_GetStmCfgInfoPtr(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_GetPortNo(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_GetImageType(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_GetCodecType(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_IsLocLoopInConf(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API void JBXV_StmEnc_SetLocLoopInConf(uint32_t state, uint32_t ulStmNo, uint32_t dstStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_GetDstStreamNo(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_IsLocLoopOutConf(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_IsRemLoop(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API void JBXV_StmEnc_SetRemLoopParam(uint32_t remStmNo, uint32_t ulStmNo, uint32_t flag);
VYRA_VIDEO_MASTER_API void JBXV_StmEnc_IncDeleteNum(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API void JBXV_StmEnc_IncIFrmUpdateNum(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API JbxvStmEncInfo *JBXV_StmEnc_GetStmInfoPtr(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_GetChannelNo(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_GetStreamType(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_GetProtocol(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API void JBXV_StmEnc_SaveLostRate(uint32_t ulStmNo, uint32_t lostRate);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_GetFreeStmNoPtr(void);
/* The encoder handle of a stream: the address of its number word, valid for the life of the
 * service (what callbacks and echoed words carry as the handle); null outside 96..107. */
VYRA_VIDEO_MASTER_API const uint32_t *JbxvStmEncResolveHandle(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_FindLocLoopInConfStmNo(uint32_t *pulEncStmNo, uint32_t *pulDstStreamNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_GetEncStmInfoAdapt(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_PacketModeAdapt(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_H265PacketModeAdapt(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmEnc_EffectProAdapt(uint32_t effectPriority);

VYRA_VIDEO_MASTER_API void JBXV_StmDec_Initial(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API JbxvStreamInfo *JBXV_StmDec_GetStmNoPtr(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API JbxvStmDecInfo *JBXV_StmDec_GetStmInfoPtr(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API JbxvStmDecInfo *JBXV_StmWallPaperGetStmInfoPtr(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API JbxvStmDecInfo *JBXV_StmWallPaperGetStmInfoPtrByLoc(uint32_t location);
VYRA_VIDEO_MASTER_API JbxvStmDecCfgInfo *JBXV_StmDec_GetStmCfgInfoPtr(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_GetPortNo(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_GetImageType(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_GetStreamType(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_GetChannelNo(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_IsH265Main10(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_GetColorGamut(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_IsRemLoop(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_IsLocLoopInConf(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_IsDataAux(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API void JBXV_StmDec_SetRemLoop(uint32_t ulStmNo, uint32_t encStmNo, uint32_t flag);
VYRA_VIDEO_MASTER_API void JBXV_StmDec_SetLocLoopInConf(uint32_t ulStmNo, uint32_t srcStmNo, uint32_t flag);
VYRA_VIDEO_MASTER_API void JBXV_StmDec_IncCreateNum(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API void JBXV_StmDec_IncDeleteNum(uint32_t ulStmNo);
VYRA_VIDEO_MASTER_API void JBXV_StmDec_IncRemIFrameReqNum(uint32_t ulStmNo, uint32_t failed);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_GetFreeStmNoPtr(void);
VYRA_VIDEO_MASTER_API JbxvStreamInfo *JBXV_StmDec_GetWallpaperFreeStmNoPtr(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_GetLoopEncStmNo(uint32_t decStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_GetRemLoopEncStm(uint32_t decStmNo);
VYRA_VIDEO_MASTER_API JbxvStmDecInfo *JbxvStmDecGetStmInfoByWinHandle(uint32_t winHandle, uint32_t *index);
VYRA_VIDEO_MASTER_API uint32_t JBXV_StmDec_GetDecStmInfoAdapt(uint32_t ulStmNo);

VYRA_VIDEO_MASTER_API void JBXV_Enc_Initial(uint32_t ulEncPortNo);
VYRA_VIDEO_MASTER_API JbxvEncPortInfo *JBXV_Enc_GetPortInfoPtr(uint32_t ulEncPortNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_Enc_IsReady(uint32_t ulEncPortNo);
VYRA_VIDEO_MASTER_API void JBXV_Enc_SetReady(uint32_t ulEncPortNo, uint32_t ready);
VYRA_VIDEO_MASTER_API uint32_t JBXV_Enc_GetStmNoByPortNo(uint32_t ulEncPortNo);
VYRA_VIDEO_MASTER_API void JBXV_Enc_RecordIFrmReq(uint32_t ulEncPortNo, uint32_t kind);
VYRA_VIDEO_MASTER_API void JBXV_Dec_Initial(uint32_t ulDecPortNo);
VYRA_VIDEO_MASTER_API JbxvDecPortInfo *JBXV_Dec_GetPortInfoPtr(uint32_t ulDecPortNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_Dec_IsReady(uint32_t ulDecPortNo);
VYRA_VIDEO_MASTER_API void JBXV_Dec_SetReady(uint32_t ulDecPortNo, uint32_t ready);
VYRA_VIDEO_MASTER_API void JBXV_Dec_SetRemLoop(uint32_t ulDecPortNo, uint32_t encPortNo, uint32_t flag);
VYRA_VIDEO_MASTER_API uint32_t JBXV_Dec_GetStmNoByPortNo(uint32_t ulDecPortNo);

VYRA_VIDEO_MASTER_API uint32_t JBXV_Stm_StreamTypeAdapt(uint32_t dataChannel, uint32_t stmType);
VYRA_VIDEO_MASTER_API uint32_t JBXV_Stm_SecCapAdapt(uint32_t antiPktLoss);
VYRA_VIDEO_MASTER_API uint32_t JBXV_Stm_CodecTypeAdapt(uint32_t codecType);
VYRA_VIDEO_MASTER_API uint32_t JbxvGetExchangeStmType(void);
VYRA_VIDEO_MASTER_API void JbxvSetExchangeStmType(uint32_t value);

/* Start-up: the four stream tables (once), the stream semaphores, the wallpaper streams. */
VYRA_VIDEO_MASTER_API void JBXV_StmInit(void);
VYRA_VIDEO_MASTER_API void JbxvInitStm(void);
VYRA_VIDEO_MASTER_API void JbxvStmWallpaperDecInitial(void);
/* Resets the transmission tables at a conference start: 0, non-zero on failure. */
VYRA_VIDEO_MASTER_API uint32_t JbxvInitStmInConf(void);

/* Mouse streams 200 to 205 bound to a video stream and routed through the switch. */
VYRA_VIDEO_MASTER_API uint32_t vyra_video_mouse_connect(uint32_t mouseStmNo, uint32_t encDecStmNo, uint32_t routeArg);
VYRA_VIDEO_MASTER_API uint32_t vyra_video_mouse_close(uint32_t mouseStmNo);

/* ---- Conference start-up and the 10 ms send timer -----------------------------------------
 * JBXV_McInitConf and JBXV_EndConf run with m_stJbxvMcConfSem held by their caller and never
 * take it. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_Conf_Initial(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetStmSend10MSTimer(void);
/* 0 when a timer was deleted, 1 when none existed. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_KillStmSend10MSTimer(void);
VYRA_VIDEO_MASTER_API uint32_t JbxvConfDeInitial(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McInitConf(void);
VYRA_VIDEO_MASTER_API void JBXV_EndConf(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_MC_SetMsgFxnFeedbackVIO(JBXV_FXN_FEEDBACK_VIO fxnMsg);
/* The stored feedback function (null until the logic registers it). */
VYRA_VIDEO_MASTER_API JBXV_FXN_FEEDBACK_VIO JBXV_MC_GetMsgFxnFeedbackVIO(void);

/* ---- Encoder creation and deletion through main control, the decoder stream's deletion, the
 * air-aux questions and the three global setters. The conference end calls JBXV_MC_DeleteEnc
 * and JBXV_MC_DeleteDec with m_stJbxvMcConfSem held, and JBX_V_Encoder_SetParamsEx calls the
 * three global setters below with it held: none of them takes it. */
/* Builds the encoder of a stream on VSPC of its port's CPU (0x6000, or 0x600a with the update
 * flag): 0, 0x70000632 bad stream, 0x80000010 port information, 0x80000011 creation, 1 no
 * stream configuration. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_MC_EncStart(uint32_t encStmNo, uint32_t startMode);
/* 0, or 0x80000101..0x80000108 (0x80000102: already created without the update flag). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_MC_CreateOneEnc(uint32_t encPort, uint32_t bUpdateEnc);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McCodec_CreateEnc(uint32_t encPort, uint32_t bUpdateEnc);
VYRA_VIDEO_MASTER_API uint32_t JBXV_MC_SendLcStm(uint32_t encPort);
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetEncPortFormatAndLinkNum(uint32_t encStmNo, uint32_t encPort);
/* Deletes the encoder of a stream (0x6002 with the 108-byte record): 0, or 0x70000611..0x70000616,
 * 0x70000618, 0x70000619 in the order of their checks. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_MC_DeleteEnc(uint32_t encStmNo, uint32_t flag);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McCodec_DeleteEnc(uint32_t encPort, uint32_t inner);
VYRA_VIDEO_MASTER_API uint32_t JBXV_MC_DeleteDec(uint32_t decStmNo, uint32_t flag);
VYRA_VIDEO_MASTER_API uint32_t JBXV_IsStmAirAux(uint32_t decStmNo);
VYRA_VIDEO_MASTER_API uint32_t JbxvIsAirAuxDecPort(uint32_t decPortNo);
/* 1 when a decoder stream (0..27) carries screen-content coding (codec type 13). */
VYRA_VIDEO_MASTER_API uint32_t JbxvStmDecIsSccStream(uint32_t decStmNo);
/* Asks the client for an I-frame of a decoder stream: 0 asked, 1 no such stream. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_ReqIFrame(uint32_t decStmNo);
/* The first enabled decoder stream of an encoder stream's type; none: 0 when the flag's low byte
 * is set, else 255. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetLocLoopDecStream(uint32_t encStmNo, uint32_t flag);
VYRA_VIDEO_MASTER_API void JbxvInitCommAdpStartConf(void);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_SetFrAdaptMode(uint32_t mode);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetIsAuxDelay(uint32_t isAuxDelay);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_SetRtpFlowCtrlMode(uint32_t mode);
/* The small-loss FEC switch of high-profile streams (0 or 1): stored while the service is not
 * running, else posted to main control; 1 for a value above 1 or a failed post. */
VYRA_VIDEO_MASTER_API int JBX_V_MC_EnableSecHP10Per(uint32_t bSecHP10PerEnable);

/* ---- Encoder stream API: 0 success, 1 failure unless said otherwise ----------------------- */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_Create(uint32_t *encStmNo, uint32_t bExternalSend, uint32_t eChannelType);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_Delete(uint32_t encStmNo);
/* 0x70000801 outside 96..107, 0x70000809 for 255 or a failed post. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_ReCreate(uint32_t encStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_Start(uint32_t encStmNo, uint32_t startMode);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Set_EncStart(uint32_t encStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_Stop(uint32_t encStmNo);
/* The start flag main control keeps; 0 for a number outside 96..107. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Is_EncStart(uint32_t encStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetRecreateFlag(uint32_t encStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetParams(uint32_t encStmNo, const JBX_V_ENC_PARAMS *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_GetParams(uint32_t encStmNo, JBX_V_ENC_PARAMS *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetParamsEx(uint32_t encStmNo, const JBX_V_ENC_PARAMS_EX *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_GetParamsEx(uint32_t encStmNo, JBX_V_ENC_PARAMS_EX *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetH263Params(uint32_t encStmNo, const JBX_V_H263_PARAMS *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetH264Params(uint32_t encStmNo, const JBX_V_H264_PARAMS *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetH265Params(uint32_t encStmNo, const JBX_V_H265_PARAMS *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_GetH263Params(const uint32_t *hEncHandle, JBX_V_H263_PARAMS *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_GetH264Params(const uint32_t *hEncHandle, JBX_V_H264_PARAMS *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_GetH265Params(const uint32_t *hEncHandle, JBX_V_H265_PARAMS *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetPreProcessParams(uint32_t encStmNo,
                                                                 const JBX_V_PRE_PROCESS_PARAMS *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetFecParams(uint32_t encStmNo, const JBX_V_FEC_PARAMS *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetQueHandle(uint32_t encStmNo, uint32_t queHandle);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_ForceKeyFrame(const uint32_t *phEncHandle);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_ModifyFR(uint32_t encStmNo, uint32_t frameRate);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetEncRegion(uint32_t encStmNo, const JBX_V_IMG_ENCORRENDER_INUT_PARAM *region,
                                                          uint32_t encLinkNum);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetEncAnnoPageSrcFlag(uint32_t encStmNo, uint32_t flag);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetCpuId(uint32_t encStmNo, uint32_t cpuId);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_GetStatistics(const uint32_t *hEncHandle, JBX_V_ENC_STATISTICS *stats);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_GetChrStatistics(const uint32_t *hEncHandle,
                                                              JBX_V_ENC_CHR_STATISTICS *stats);

/* ---- Capture API --------------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API uint32_t JbxvEngineSetMsgCallbackByVio(JBXV_FXN_FEEDBACK_VIO fxnMsg);
VYRA_VIDEO_MASTER_API uint32_t JbxvCaptureGetCameraCount(uint32_t *puiCount);
VYRA_VIDEO_MASTER_API uint32_t JbxvCaptureEnumCamera(uint32_t index, JBX_V_CAMERA_DESC *pstCamera);
/* The four parameter calls wait at most 20 ms for the capture semaphore; 1 when it stays taken. */
VYRA_VIDEO_MASTER_API uint32_t JbxvCaptureSetParams(uint32_t inEngNo, const JBX_V_CAPTURE_PARAMS *pstCapParams);
VYRA_VIDEO_MASTER_API uint32_t JbxvCaptureGetParams(uint32_t inEngNo, JBX_V_CAPTURE_PARAMS *pstCapParams);
VYRA_VIDEO_MASTER_API uint32_t JbxvCaptureSetParamsEx(uint32_t inEngNo, const JBX_V_CAPTURE_PARAMS_EX *pstCapParamsEx);
VYRA_VIDEO_MASTER_API uint32_t JbxvCaptureGetParamsEx(uint32_t inEngNo, JBX_V_CAPTURE_PARAMS_EX *pstCapParamsEx);
VYRA_VIDEO_MASTER_API uint32_t JbxvCaptureConnect(uint32_t inEngNo, uint32_t encStmNo, uint32_t encLocation);
/* 0x70000653 without the encoder record, 0x70000654 without the camera record. */
VYRA_VIDEO_MASTER_API uint32_t JbxvCaptureDisconnect(uint32_t inEngNo, uint32_t encStmNo);


/* ---- Send path to the switch ---------------------------------------------------------------
 * The switch registers its twelve video-to-switch channels 96..107: an allocate function that
 * takes an empty switch buffer of at least the length (null when none) and a return function
 * that gives one back (the length only has to be non-zero). */
typedef void *(*JBXV_FXN_ALLOC_SWH_BUFF)(int32_t length);
typedef int (*JBXV_FXN_RETURN_SWH_BUFF)(void *buffer, int32_t length);
/* A switch-to-video free function (buffer, flag). */
typedef int (*JBXV_FXN_FREE_CLEAR_VID_BUFF)(void *buffer, int32_t flag);

/* 1 once main control has made the adapter ready, 0 after 3001 one-second checks. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_WaitForVIDCTRLTaskSyn(void);
/* 1 registered, 0 refused. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_RegistVideoToSwitchQueue(const char *name, uint32_t chnNo, uint32_t ownerTask,
                                                             JBXV_FXN_ALLOC_SWH_BUFF allocFn,
                                                             JBXV_FXN_RETURN_SWH_BUFF returnFn);
/* 1 stored (the slot written to *index), 0 refused. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_RegistSwitchToVideoFreeFunc(JBXV_FXN_FREE_CLEAR_VID_BUFF fn, uint8_t *index);
VYRA_VIDEO_MASTER_API void JbxvInitCounters(void);
VYRA_VIDEO_MASTER_API uint32_t JbxvGetIndexOfVid2SwhListbyChnNo(uint32_t chnNo, uint32_t *index);
VYRA_VIDEO_MASTER_API uint32_t JBXV_IsLocalReadyStmEmpty(uint32_t chnNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_IsLocalReadyStmFull(uint32_t chnNo);
/* 0 sent or queued, non-zero dropped; the caller no longer owns the buffer in any case. */
VYRA_VIDEO_MASTER_API uint32_t JbxvSendMsgtoSWH(uint16_t msgId, uint16_t subId, void *buffer, uint32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetFromLocalReadyStm(uint32_t chnNo, uint16_t *msgId, uint16_t *subId,
                                                         void **buffer, uint32_t *length, uint32_t *kind);
VYRA_VIDEO_MASTER_API void JBXV_PopLocalReadyStm(uint32_t chnNo);
VYRA_VIDEO_MASTER_API void JbxvClearLocalOneReadyStmFull(uint32_t chnNo);
VYRA_VIDEO_MASTER_API void JBXV_ClearLocalReadyStmFull(void);
VYRA_VIDEO_MASTER_API void JBXV_CommadpReturnRtpBuff(uint32_t kind, void *buffer, uint32_t length);
VYRA_VIDEO_MASTER_API void JbxvTimerSendStmStateCheck(void);
VYRA_VIDEO_MASTER_API void JbxvTimerSendStmToSWH(void);
VYRA_VIDEO_MASTER_API void JBXV_DealTimerSendStmToSWH(void);

/* The record JBXV_SendMessageToSwhv sends (0x2005 leaves as 0x8000). */
typedef struct JbxvSwhvSendRecord {
    uint32_t senderIdx;
    uint32_t receiverIdx;
    uint16_t msgId;
    uint16_t subId;
    uintptr_t param1;
    uint32_t param2;
} JbxvSwhvSendRecord;
VYRA_VIDEO_MASTER_API int JBXV_SendMessageToSwhv(const JbxvSwhvSendRecord *msg);

/* ---- Stream tasks VLCM (local streams, outgoing) and VRMS (received streams) -------------- */
VYRA_VIDEO_MASTER_API int JBXV_ProcLcStmTask(TASK_INFO *self);
VYRA_VIDEO_MASTER_API int JBXV_ProcLcStmHandler(TagMsgBlock *msg);
VYRA_VIDEO_MASTER_API int JBXV_ProcRmStmTask(TASK_INFO *self);
VYRA_VIDEO_MASTER_API int JBXV_ProcRmStmHandler(TagMsgBlock *msg);
VYRA_VIDEO_MASTER_API uint32_t JbxvProcLcStmMsgHandle(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API uint32_t JbxvProcRmStmMsgHandle(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API void JBXV_DealLcStm(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API void JBXV_DealRmStm(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API void JBXV_DealLcLoopStm(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API uint32_t JBXV_ExchangeLcStmType(uint32_t encPort);
/* The 16-byte trailer at the end of a packet of VSPS, or null for a length of 16 or less. */
VYRA_VIDEO_MASTER_API uint8_t *JBXV_GetStmProcRTPInfo(uint8_t *buffer, uint32_t length);

/* ---- Local and remote loops, transmission tables and loss rates: 0 success, 1 refused ------ */
VYRA_VIDEO_MASTER_API uint32_t JbxvSendLcStm(uint32_t encPort, uint32_t dstChnNo, uint32_t dstStmNo);
VYRA_VIDEO_MASTER_API uint32_t JbxvStopSendLcStm(uint32_t encPort);
VYRA_VIDEO_MASTER_API uint32_t JbxvLoopLcStm(uint32_t encPort, uint32_t loopParam, uint32_t decPort,
                                             uint32_t loopOnly);
VYRA_VIDEO_MASTER_API uint32_t JbxvStopLoopLcStm(uint32_t encPort);
VYRA_VIDEO_MASTER_API uint32_t JbxvSendRmStm(uint32_t rmIdx, uint32_t srcStmNo, uint32_t decPort);
VYRA_VIDEO_MASTER_API uint32_t JbxvStopSendRmStm(uint32_t rmIdx);
VYRA_VIDEO_MASTER_API uint32_t JbxvLoopRmStm(uint32_t rmIdx, uint32_t srcStmNo, uint32_t dstChnNo,
                                             uint32_t dstStmNo);
VYRA_VIDEO_MASTER_API uint32_t JbxvStopLoopRmStm(uint32_t rmIdx);
VYRA_VIDEO_MASTER_API uint32_t JbxvSendAirAuxDecStm(uint32_t srcChnNo, uint32_t srcStmNo, uint32_t decPort,
                                                    uint32_t proto);
VYRA_VIDEO_MASTER_API uint32_t JbxvStopAirAuxDecStm(uint32_t srcChnNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetRmTransInfoIdxByStmNo(uint32_t srcStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetRmTransInfoIdxByChnno(uint32_t chnNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_IsLocalLoop(uint32_t decPort);
VYRA_VIDEO_MASTER_API uint32_t JBXV_IsRemoteLoop(uint32_t dstChnNo, uint32_t dstStmNo);
/* The packet is the RTP packet; fewer than 4 bytes (len) carry no sequence number. */
VYRA_VIDEO_MASTER_API void JBXV_CalcSendLostRate(uint32_t encPort, const uint8_t *rtp, uint32_t len);
VYRA_VIDEO_MASTER_API void JBXV_CalcRecvLostRate(uint32_t rmIdx, const uint8_t *rtp, uint32_t len);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetStmCountInTime(uint32_t *timeOfPre, uint32_t *countInTime,
                                                      uint32_t *lastCount);
VYRA_VIDEO_MASTER_API uint32_t JBXV_DealCheckLcStmState(uint32_t encPort, const void *buffer);
/* 1 when the record neither sends nor loops: the buffer then went back to heap 2. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_DealCheckRmStmState(uint32_t rmIdx, void *buffer, uint32_t length);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetCapStmNoByStreamNo(uint32_t stmNo);
VYRA_VIDEO_MASTER_API void JBXV_SendCapStmToSocket(uint32_t port, uint32_t stmNo, const void *buffer, uint32_t length);
/* Whether an encoder port, decoder port or stream is the wireless auxiliary one. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_bIsAirAuxEncPort(uint32_t encPortNo);

/* ---- Encoder creation's decision tables ----------------------------------------------------- */
/* The H.264 level code (ten times the level; 9 is level 1b) for a picture size, frame rate and
 * bit rate in kbit/s: the largest of the rate, frame-size and bit-rate levels. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetH264LevelByFormatTable(uint32_t width, uint32_t height, uint32_t frameRate,
                                                              uint32_t bitRateKbps);
/* Caps an auxiliary port's chosen frame rate and bit rate by its restriction row: 0 applied,
 * 0x80000101 bad port, 0x80000102 no port record, 0x80000020 no row (port unchanged). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_RestricAusFrBr(uint32_t encPort);
/* 1 when a recomputed custom frame rate is to be adopted after a format change. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetFlagAdjCustFR(uint32_t cfgFormat, uint32_t cfgFr, uint32_t newFormat,
                                                     uint32_t newFr);
/* The largest NAL unit for the MTU (1500 for a null port). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetMaxNaluSize(const JbxvEncPortInfo *port);
/* Tells the client the air-aux stream's NAL unit size (notification 107). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_MC_SetAirAuxMaxNaluSize(uint32_t size);

/* ---- Encode policy records, picture adaptation and the air-aux policy ----------------------- */
/* A video description (configured, input or target picture). */
typedef struct JbxvVideoDesc {
    uint32_t bitRate;   /* bit/s */
    uint32_t adaptMode; /* 0 zoom, 1 stretch; the configured video carries 8 */
    uint32_t format;    /* resolution format id, 145 a custom size */
    uint32_t ulCustWidth;
    uint32_t ulCustHeight;
    uint32_t ulFrameRate;
    uint32_t field;      /* 1 interlaced */
    uint32_t area;       /* width x height */
    uint32_t capability; /* area x frame rate */
} JbxvVideoDesc;
VIDEO_CONF_STATIC_ASSERT(sizeof(JbxvVideoDesc) == 36, "JbxvVideoDesc size");

/* The policy's parameters. */
typedef struct JbxvEncPolicyParam {
    uint32_t inEngNo;
    uint32_t proto;       /* 1 H.263, 2 H.264, 3 H.265 */
    uint32_t h264Profile; /* 66 baseline */
    uint32_t stmType;     /* 0 main, 1 first auxiliary, 2 wireless auxiliary, 3 further auxiliary */
    uint32_t fluentLevel; /* 0 sharp, 1 smooth */
    uint32_t one;
    uint32_t multiPic;
    uint64_t DtFmtCap; /* the far end's format capability bits */
    uint32_t srcStmNo;
    uint32_t svc;
    uint32_t restrictAusFmt;
    uint32_t picAdaptMode;
    uint32_t codecType;
} JbxvEncPolicyParam;

/* A picture rectangle. */
typedef struct JbxvPicRect {
    uint16_t x;
    uint16_t y;
    uint16_t usWidth;
    uint16_t usHeight;
} JbxvPicRect;

/* Places a source picture in a box by picture adapt mode 0..7: where it lands (subPicAdapt) and
 * the part of it that is used (destSrcPic); the full-screen flag is cleared. 0, or 1 for a bad
 * mode, a null argument or a zero side. */
VYRA_VIDEO_MASTER_API uint32_t JbxvLogicAdjImgScale(uint32_t mode, const JbxvPicRect *subPic,
                                                    const JbxvPicRect *sourcePic, JbxvPicRect *subPicAdapt,
                                                    JbxvPicRect *destSrcPic, uint32_t *fullScreen);
/* The target frame rate from the configured and the input rate (half of a 50/60 input for 30). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_EncGetTarFr(uint32_t cfgFr, uint32_t inFr);
/* The auxiliary frame-rate ladder: a computed rate r against the input rate v. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_EncAdjustAuxTarFr(uint32_t r, uint32_t v);
/* The format policy of the wireless auxiliary stream (terminal type 200). */
VYRA_VIDEO_MASTER_API void JBXV_PolicyOfH264AirAux(const JbxvEncPolicyParam *policy, const JbxvVideoDesc *cfg,
                                                   JbxvVideoDesc *in, JbxvVideoDesc *tar);

/* The encode format and frame-rate policy of every terminal type but 200: the target picture
 * from the configured one (which the special rate rules may change), the input and the far end's
 * capability bits. */
VYRA_VIDEO_MASTER_API void JBXV_PolicyOfEncFmtFr(const JbxvEncPolicyParam *policy, JbxvVideoDesc *cfg,
                                                 const JbxvVideoDesc *in, JbxvVideoDesc *tar);
/* The configuration an input of a known HD format and rate turns the configured picture into. */
VYRA_VIDEO_MASTER_API void JBXV_AdjEncStm(uint32_t stmType, uint32_t svc, const JbxvVideoDesc *in,
                                          JbxvVideoDesc *cfg);
/* The supported encode format for a picture size (wide group for a long side >= 1.6 short). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_AdaptEncSupportFormat(uint32_t width, uint32_t height);
/* An auxiliary stream's format in smooth mode (20 for a null argument). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_SeletcAusFormatInSmoothMode(const JbxvVideoDesc *in, const JbxvVideoDesc *cfg,
                                                                const JbxvVideoDesc *tar);
/* 1 when the format is of the SIF {0,1,2,4}, 2SIF {.., 7, 8} or 4SIF {.., 15, 20} series. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_IsSIFSerial(uint32_t format);
VYRA_VIDEO_MASTER_API uint32_t JBXV_Is2SIFSerial(uint32_t format);
VYRA_VIDEO_MASTER_API uint32_t JBXV_Is4SIFSerial(uint32_t format);
/* The auxiliary format a 4K/2K far end takes, from its capability bytes (at least 11). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_Get4K_2KAusStrDtFmtCap(const uint8_t *capBytes, uint32_t format);
/* An auxiliary stream limited by the far end's largest format: landscape inputs, portrait inputs
 * (nothing for a landscape one), and the soft terminals' portrait form. 0, or 1 for a null
 * argument. */
VYRA_VIDEO_MASTER_API uint32_t JbxvMcAdjHorizontallyAuxStmEncFormat(const JbxvVideoDesc *in, const JbxvVideoDesc *cfg,
                                                                    JbxvVideoDesc *tar, uint64_t cap,
                                                                    const JbxvEncPolicyParam *policy);
VYRA_VIDEO_MASTER_API uint32_t JbxvMcAdjVerticallyAuxStmEncFormat(const JbxvVideoDesc *in, const JbxvVideoDesc *cfg,
                                                                  JbxvVideoDesc *tar, uint64_t cap,
                                                                  const JbxvEncPolicyParam *policy);
VYRA_VIDEO_MASTER_API uint32_t SoftTerminalGetVerticallyAuxStmEnc(const JbxvVideoDesc *in, const JbxvVideoDesc *cfg,
                                                                  JbxvVideoDesc *tar, uint64_t cap,
                                                                  const JbxvEncPolicyParam *policy);
/* An auxiliary stream's frame rate from the configured capability over the target area. */
VYRA_VIDEO_MASTER_API uint32_t JbxvMcSetAuxStmEncFramerate(const JbxvVideoDesc *in, const JbxvVideoDesc *cfg,
                                                           JbxvVideoDesc *tar);
/* Whether the master CPU decodes the main stream (stored mark), and whether a stream's decoder
 * sits only on a slave CPU (never here: one CPU). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetMasterDecoderMainStm(uint32_t mark);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetMasterDecoderMainStm(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_IsOnlySlaveCpuDecoder(uint32_t stmNo);

/* ---- Encoder port information ---------------------------------------------------------------- */
/* The request of main control's "encode one stream" and "update encoder" handlers. */
typedef struct JbxvEncPortInfoReq {
    uint32_t encStmNo;
    uint32_t encPortNo;
    uint8_t bUpdateEnc;
} JbxvEncPortInfoReq;

/* What VIO is told of the chosen encoding (event 700). */
typedef struct JbxvVioEncReport {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t encPort;
    uint32_t bUpdateEnc;
    uint32_t colorDepth;
    uint32_t colorGamut;
    uint32_t dynamicRange;
    uint32_t colorEnhance;
    uint32_t denoise;
    uint32_t resizeMode;
    uint32_t codecType;
} JbxvVioEncReport;
VIDEO_CONF_STATIC_ASSERT(sizeof(JbxvVioEncReport) == 48, "JbxvVioEncReport size");

/* The data-aux stream's format for the client (notification 115). */
typedef struct JbxvDataAuxEncInfo {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t payloadType;
} JbxvDataAuxEncInfo;
VIDEO_CONF_STATIC_ASSERT(sizeof(JbxvDataAuxEncInfo) == 16, "JbxvDataAuxEncInfo size");

/* Fills the encoder port from its stream and camera, lets the policy choose the picture and
 * reports it to VIO through the stream's callback (event 700): 0, 0x70000642..0x70000648, or 1
 * (data-aux report failed). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetEncPortInfo(const JbxvEncPortInfoReq *req);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealEncReportKxupDataAuxFmt(uint32_t encStmNo, const JbxvDataAuxEncInfo *report);
/* H.263's picture for the target: CIF or 4CIF for payload type 34, else by the stream's H.263
 * picture-size word and the stream type; the size from the format table. 0, 1 for a null argument. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_H263EncFmtAdapt(const JbxvVideoDesc *in, const JbxvEncPortInfo *port,
                                                    JbxvVideoDesc *tar);
/* The encoder's colour depth (3 only for H.265 Main10 behind a 10-bit camera, else 2) and gamut
 * (2 only when the configuration and the camera are both 2, else 1). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_EncGetTarColorDepth(const JbxvEncPortInfo *port, uint32_t cameraDepth);
VYRA_VIDEO_MASTER_API uint32_t JBXV_EncGetTarColorGamut(uint32_t cfgGamut, uint32_t cameraGamut);

/* ---- Conference and global settings: 0 success, 1 failure ----------------------------------
 * Before the service runs the setters store their value directly; afterwards main control
 * applies it from a message. */
/* Starts a conference of type 0..2 (message 0x2000); refused during a local loop outside one. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Conf_Start(uint32_t type);
/* Ends the conference of the engine (every encoder and decoder deleted; message 0x2001). */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Conf_End(void);
/* The MTU clamped to 270..1500; waits (one check a second) until the service runs, then posts it:
 * never call it on a thread the service's start-up waits for. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_SetMTU(uint32_t size);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_SetH264TarCIFEnc(uint32_t enable);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Encoder_GetH264TarCIFEnc(void);
VYRA_VIDEO_MASTER_API void JBX_V_SetDecIFrameInterval(uint32_t interval);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_SetRemoteLoop(uint32_t decStmNo, uint32_t bEnable);
/* 0 asks the local encoders for I-frames, 1 the remote side for the decoders (message 0x201B). */
VYRA_VIDEO_MASTER_API uint32_t JbxvForceEncOrDecReqIFrame(uint32_t reqIFrameType);
/* Asks main control to check an LED-wall layout mode of a video output (message 0x206A). */
VYRA_VIDEO_MASTER_API uint32_t JbxvCheckLedLayoutMode(uint32_t videoOutput, uint32_t layoutMode);
/* The two 256-byte wallpaper file paths (left, right). */
typedef struct JbxvDynamicWallpaper {
    char leftPath[256];
    char rightPath[256];
} JbxvDynamicWallpaper;
VIDEO_CONF_STATIC_ASSERT(sizeof(JbxvDynamicWallpaper) == 512, "JbxvDynamicWallpaper size");
VYRA_VIDEO_MASTER_API uint32_t JbxvSetDynamicWallpaper(const JbxvDynamicWallpaper *wallpaperParam);
/* A decoder's start parameters: the OS video layer's output port and the CPUs it decodes on. */
typedef struct JBX_V_DEC_START_PARAMS {
    uint32_t ulOsDecPort;
    uint32_t udwDecCpuId[16];
    uint32_t udwDecCpuIdNum; /* 1..16 */
} JBX_V_DEC_START_PARAMS;
VIDEO_CONF_STATIC_ASSERT(sizeof(JBX_V_DEC_START_PARAMS) == 72, "JBX_V_DEC_START_PARAMS size");

/* The decoder stream API: a receiving stream taken, parameterised, fed from a client's queue,
 * rebuilt, deleted and asked for its parameters and receive statistics. Results 0 success,
 * 1 failure unless said otherwise; messages go to main control without waiting. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Decoder_Create(uint32_t *decStmNo, uint32_t bExternalRecv);
/* 0x70000684: no record; 0x70000685: the delete could not be posted. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Decoder_Delete(uint32_t decStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Decoder_SetParams(uint32_t decStmNo, const JBX_V_DEC_PARAMS *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Decoder_GetParams(const uint32_t *hDecHandle, JBX_V_DEC_PARAMS *params);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Decoder_SetQueHandle(uint32_t decStmNo, uint32_t queHandle);
/* Not locked: called with the main-control semaphore held. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Decoder_ReCreate(const uint32_t *decHandle, uint32_t reason);
/* The output port and 1 to 16 decoding CPUs; refused until the parameters are set. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Decoder_SetStartParams(uint32_t decStmNo, const JBX_V_DEC_START_PARAMS *params);
/* Asks main control to build the decoder and feed it from the stream's queue. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Decoder_Start(uint32_t decStmNo);
/* Always 0: main control checks the number. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Decoder_Pause(uint32_t decStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Decoder_GetRecvStatistics(const uint32_t *hDecHandle,
                                                               JBX_V_DEC_RECV_STATISTICS *stat);
/* The channel quality of a running decoder; words it does not measure hold all ones, words it
 * does not own are left as the caller set them. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Decoder_GetChrStatistics(const uint32_t *hDecHandle,
                                                              JBX_V_DEC_CHR_STATISTICS *stat);
/* The window a decoder renders into directly: the native handle (an X window id on this
 * platform) and whether the decoder may draw into it. */
typedef struct JBX_V_DEC_PARAMS_EX {
    uintptr_t winHandle;
    uint8_t isSupportWindowOutput;
} JBX_V_DEC_PARAMS_EX;
VIDEO_CONF_STATIC_ASSERT(offsetof(JBX_V_DEC_PARAMS_EX, isSupportWindowOutput) == sizeof(uintptr_t),
                         "isSupportWindowOutput offset");
/* Stores a decoder's window; a ready decoder is told of a changed window first (on the OS kinds
 * that render into a client window). A handle wider than 32 bits is refused. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_Decoder_SetParamsEx(uint32_t decStmNo, const JBX_V_DEC_PARAMS_EX *params);
/* Tells the decoder that renders into a window that the window is gone: the codec layer's
 * answer, or 1 when no decoder uses the handle (0 names no window). */
VYRA_VIDEO_MASTER_API int JbxvDecoderNotifyWindowDestroyed(uintptr_t winHandle);
/* Takes a free wallpaper stream for the left (0) or right (1) wallpaper input, prepares its
 * decoder record and asks main control to create it (message 0x202A). The handle is a reference
 * to the stream's number word. 0, or 1 (null argument, no free stream, more than 16 CPUs, failed
 * post: the stream is free again). */
VYRA_VIDEO_MASTER_API uint32_t JbxvWallpaperDecoderCreate(const uint32_t **decHandle, uint32_t location,
                                                          const JBX_V_DEC_START_PARAMS *startParams,
                                                          uint32_t imageType);
/* Frees the wallpaper stream of a handle and asks main control to delete its decoder (0x202B). */
VYRA_VIDEO_MASTER_API uint32_t JbxvWallpaperDecoderDelete(const uint32_t *decHandle);
VYRA_VIDEO_MASTER_API uint32_t JBX_V_SetWallpaperOutputFrameRate(uint32_t frameRate);
/* location 0 left, 1 right; stop 1 stops the wallpaper decoder, 0 lets it run. */
VYRA_VIDEO_MASTER_API uint32_t JBX_V_SetWallpaperDecState(uint32_t location, uint32_t stop);

/* ---- Pending (the wallpaper streams) ------------------------------------------------------- */
/* The communication adapter. */
VYRA_VIDEO_MASTER_API void JbxvInitCommAdp(void);
/* Deletes the wallpaper send timer: 0, or 1 when there is none. */
VYRA_VIDEO_MASTER_API int Jbxv_DeleteWallpaperTime(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_CONF_H */
