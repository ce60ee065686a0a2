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
