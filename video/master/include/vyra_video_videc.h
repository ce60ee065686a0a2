/*
 * The VidEc forward-error-correction objects of the video service. An object states which memory
 * blocks it needs, the caller allocates them, and the object lives inside them; it allocates
 * nothing, owns no thread or lock, and takes and hands on RTP buffers only through the callbacks
 * the caller installs. Every operation is reached through the object's table of eight functions.
 *
 * The encoder protects the RTP stream of one send channel with TND, STND or Reed-Solomon check
 * packets (each carried in an SEI NAL unit) and renumbers every packet it sends; the decoder of
 * the receive side repairs what the check packets allow and drops them.
 */
#ifndef VYRA_VIDEO_VIDEC_H
#define VYRA_VIDEO_VIDEC_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Memory contract ------------------------------------------------------------------------ */

#define VIDEC_MEM_ALIGN 16u
#define VIDEC_MEM_TAB_MAX 5
#define VIDEC_ENC_MEM_NUM 2
#define VIDEC_ENC_CHECK_DATA 0x888888u
#define VIDEC_DEC_CHECK_DATA 0x666666u
/* Every RTP buffer the objects ask for, and the largest packet they take in. */
#define VIDEC_RTP_BUF_SIZE 2048u
#define VIDEC_RTP_MIN_LEN 13u
/* Memory a switch FEC block gives the encoder (block 11264 less the switch's own 80 bytes). */
#define VIDEC_ENC_MEM_BUDGET 11184u

/* One memory request. The caller allocates udwSize + udwAlign bytes at pBaseAddr and gives the
 * object pAlignAddr = (pBaseAddr + udwAlign) rounded down to a multiple of udwAlign. */
typedef struct TagVidEcMemRec {
    uint32_t udwSize;
    uint32_t udwAlign;
    void *pBaseAddr;
    void *pAlignAddr;
} TagVidEcMemRec;

/* ---- Callbacks (the channel number first) --------------------------------------------------- */

/* Stores a buffer and the size granted (the object always asks for 2048 bytes); 0 = granted. */
typedef int32_t (*VidEcGetFreeRtpBufFxn)(uint32_t udwChanNo, uint8_t **ppBuf, uint32_t *pudwSize);
/* Hands a finished RTP packet on; a length of 0 takes the buffer back unsent. */
typedef int32_t (*VidEcSndFullRtpBufFxn)(uint32_t udwChanNo, uint8_t *pBuf, uint32_t udwLen);
typedef int32_t (*VidEcCacheFxn)(void *pAddr, uint32_t udwSize);
typedef void (*VidEcPrintFxn)(const char *format, ...);

/* ---- Function table ------------------------------------------------------------------------- */

typedef struct VidEcIntfcFxns {
    int32_t (*EcEncGetAllocNum)(void);
    int32_t (*Alloc)(const void *pParams, TagVidEcMemRec *pMemTab, int32_t sdwMaxRecs);
    int32_t (*Init)(void *pHandle, const void *pParams, TagVidEcMemRec *pMemTab, int32_t sdwMaxRecs);
    int32_t (*Free)(void *pHandle, TagVidEcMemRec *pMemTab);
    int32_t (*Control)(void *pHandle, uint32_t udwCmd, void *pRecord);
    int32_t (*Process)(void *pHandle, uint8_t *pucRtp, int32_t sdwLen, uint32_t udwRefMode);
    int32_t (*SetRtpBufFunc)(void *pHandle, VidEcGetFreeRtpBufFxn pfnGet, VidEcSndFullRtpBufFxn pfnSnd);
    int32_t (*SetCacheFunc)(void *pHandle, VidEcCacheFxn pfnCopyback, VidEcCacheFxn pfnInvalidate);
} VidEcIntfcFxns;

/* ---- Settings ------------------------------------------------------------------------------- */

/* Video protocol of a channel. */
typedef enum VidEcProtocol {
    VIDEC_PTL_H263 = 1,
    VIDEC_PTL_H264 = 2,
    VIDEC_PTL_H265 = 3,
    VIDEC_PTL_OTHER = 4
} VidEcProtocol;

/* FEC mode of the settings and of the status record. */
typedef enum VidEcMode {
    VIDEC_MODE_TND = 3,
    VIDEC_MODE_STND = 4,
    VIDEC_MODE_RS = 5
} VidEcMode;

/* Reference modes given with every packet (rows of the RS reference table). */
enum { VIDEC_REF_LPF = 0, VIDEC_REF_MPF = 1, VIDEC_REF_SPF = 2, VIDEC_REF_NPF = 3, VIDEC_REF_NONE = 5 };

typedef struct EcEncRsRefRow {
    uint32_t udwDataNum; /* 0..40 */
    uint32_t udwChkNum;  /* 0..12 */
    uint32_t udwCutLen;  /* 0..1456 */
} EcEncRsRefRow;

/* Parameters of VidEcEncInit and of the setting commands of VidEcEncControl. */
typedef struct EcEncParams {
    uint32_t udwChanNo;
    uint32_t udwOpenFlag;
    uint32_t eVidPtl;        /* VidEcProtocol */
    uint32_t udwH263Plus;
    uint32_t eEcMode;        /* VidEcMode */
    uint32_t udwTndSkipGroup;
    uint32_t eTndMatIdx;     /* 0..9 */
    uint32_t udwVidBand;     /* bit/s, 8000..128000000 */
    uint16_t uwSliceCutFlag; /* 0..2 */
    uint16_t uwSliceLen;     /* 0 or 2..1456 */
    uint16_t uwMultiFrm;
    uint8_t ucStndMatIdx;    /* 0..13, 13 = by bit rate */
    uint8_t ucStndMatSat;    /* percent, 0..100 */
    uint16_t uwRSDataNum;    /* 0..40 */
    uint16_t uwRSChkNum;     /* 0..12 */
    EcEncRsRefRow astRsRef[4]; /* Lpf, Mpf, Spf, Npf */
    VidEcPrintFxn pfnPrint;
    uint32_t TraceLevel;
    uint32_t udwEncOutType;
    uint32_t udwIsSvc;
} EcEncParams;

/* Filled by ECENC_GET_STATUS and ECENC_GET_CONFIGINFO (zeroed first); read field by field by the
 * debug reports. */
typedef struct EcEncStatus {
    uint32_t udwChanNo;
    uint32_t udwOpenFlag;
    uint32_t udwVidPtl;
    uint32_t udwH263Plus;
    uint32_t TraceLevel;
    uint32_t udwTndSkipGroup;
    uint8_t ucEcType;   /* VidEcMode */
    uint8_t eTndMatIdx; /* 255 when not TND */
    uint16_t uwStrmPktIdx;
    uint32_t udwRsBufGet;
    uint32_t udwRsBufSnd;
    uint32_t udwStndBufGet;
    uint32_t udwStndBufSnd;
    uint32_t udwH264TndBufGet;
    uint32_t udwH264TndBufSnd;
    uint32_t udwH263TndBufGet;
    uint32_t udwH263TndBufSnd;
    int32_t sdwPrePktsDByts;
    int32_t sdwPrePktsCByts;
    uint32_t udwLstPktNum;
    uint32_t udwEncOutType;
    uint32_t udwIsSvc;
    uint32_t udwVidBand;
    uint16_t uwSliceCutFlag;
    uint16_t uwSliceLen;
    uint16_t uwMultiFrm;
    uint8_t ucStndMatIdx;
    uint8_t ucStndMatSat;
    uint16_t uwRSDataNum;
    uint16_t uwRSChkNum;
    EcEncRsRefRow astRsRef[4];
    uint32_t udwPreRefType;
    uint32_t udwIsOdd;
} EcEncStatus;

/* Commands of VidEcEncControl: a bit mask, every set bit executed. */
#define ECENC_GET_STATUS 0x1u
#define ECENC_GET_CONFIGINFO 0x2u
#define ECENC_GET_VERSION 0x4u
#define ECENC_SET_DEBUG_LEVEL 0x8u
#define ECENC_SET_EC_SWITCH 0x10u
#define ECENC_SET_EC_MODE 0x20u
#define ECENC_SET_TND_MAT 0x40u
#define ECENC_SET_VID_BAND 0x80u
#define ECENC_SET_SLICE_CUT 0x100u
#define ECENC_SET_SLICE_LEN 0x200u
#define ECENC_SET_MULTI_FRM 0x400u
#define ECENC_SET_STND_MAT 0x800u
#define ECENC_SET_MAT_SAT 0x1000u
#define ECENC_SET_TND_SKIP_GRP 0x2000u
#define ECENC_SET_RS_DATA_NUM 0x4000u
#define ECENC_SET_RS_CHK_NUM 0x8000u
#define ECENC_SET_RS_FRM_REF 0x10000u
#define ECENC_APPLY 0x20000u
#define ECENC_CMD_MAX 0x0FFFFFFFu
#define VIDEC_ENC_VERSION 0x2231u

/* ---- Result codes --------------------------------------------------------------------------- */

#define VIDEC_ENC_ERR_HANDLE_NULL ((int32_t)0x81000000u)
#define VIDEC_ENC_ERR_CHECK_DATA ((int32_t)0x81000001u)
#define VIDEC_ENC_ERR_MGNT_NULL ((int32_t)0x81000002u)
#define VIDEC_ENC_ERR_RTP_FUNC_NULL ((int32_t)0x81000003u)
#define VIDEC_ENC_ERR_PARAMS_NULL ((int32_t)0x81000010u)
#define VIDEC_ENC_ERR_CACHE_FUNC_NULL ((int32_t)0x81000011u)
#define VIDEC_ENC_ERR_MEM_OVERLAP ((int32_t)0x81000012u)
#define VIDEC_ENC_ERR_MEM_TAB_NULL ((int32_t)0x81000013u)
#define VIDEC_ENC_ERR_MEM_EMPTY ((int32_t)0x81000014u)
#define VIDEC_ENC_ERR_MEM_ALIGN ((int32_t)0x81000015u)
#define VIDEC_ENC_ERR_RTP_LEN ((int32_t)0x81000021u)
#define VIDEC_ENC_ERR_RTP_NULL ((int32_t)0x81000022u)
#define VIDEC_ENC_ERR_TND_MAT ((int32_t)0x81000030u)
#define VIDEC_ENC_ERR_PROTOCOL ((int32_t)0x81000031u)
#define VIDEC_ENC_ERR_CMD ((int32_t)0x81000032u)
#define VIDEC_ENC_ERR_CTRL_NULL ((int32_t)0x81000033u)
#define VIDEC_ENC_ERR_EC_MODE ((int32_t)0x83000000u)
#define VIDEC_ENC_ERR_VID_BAND ((int32_t)0x83000001u)
#define VIDEC_ENC_ERR_SLICE_CUT ((int32_t)0x83000002u)
#define VIDEC_ENC_ERR_SLICE_LEN ((int32_t)0x83000003u)
#define VIDEC_ENC_ERR_STND_MAT ((int32_t)0x83000004u)
#define VIDEC_ENC_ERR_TND_MAT_IDX ((int32_t)0x83000005u)
#define VIDEC_ENC_ERR_MAT_SAT ((int32_t)0x83000006u)
#define VIDEC_ENC_ERR_RS_DATA_NUM ((int32_t)0x83000007u)
#define VIDEC_ENC_ERR_RS_CHK_NUM ((int32_t)0x83000008u)
#define VIDEC_ENC_ERR_RS_FRM_REF ((int32_t)0x83000009u)
#define VIDEC_ENC_ERR_COPY ((int32_t)0x84000022u)
#define VIDEC_ENC_ERR_PKT_REFUSED ((int32_t)0x85000000u)

/* ---- Entry points --------------------------------------------------------------------------- */

VYRA_VIDEO_MASTER_API const VidEcIntfcFxns *VidEcEncGetIntfcFxnc(void);

VYRA_VIDEO_MASTER_API int32_t VidEcEncGetAllocNum(void);
VYRA_VIDEO_MASTER_API int32_t VidEcEncAlloc(const void *pParams, TagVidEcMemRec *pMemTab, int32_t sdwMaxRecs);
VYRA_VIDEO_MASTER_API int32_t VidEcEncInit(void *pHandle, const void *pParams, TagVidEcMemRec *pMemTab,
                                           int32_t sdwMaxRecs);
VYRA_VIDEO_MASTER_API int32_t VidEcEncFree(void *pHandle, TagVidEcMemRec *pMemTab);
VYRA_VIDEO_MASTER_API int32_t VidEcEncControl(void *pHandle, uint32_t udwCmd, void *pRecord);
VYRA_VIDEO_MASTER_API int32_t VidEcEncProcess(void *pHandle, uint8_t *pucRtp, int32_t sdwLen, uint32_t udwRefMode);
VYRA_VIDEO_MASTER_API int32_t VidEcEncSetRtpBufFunc(void *pHandle, VidEcGetFreeRtpBufFxn pfnGet,
                                                    VidEcSndFullRtpBufFxn pfnSnd);
VYRA_VIDEO_MASTER_API int32_t VidEcEncSetCacheFunc(void *pHandle, VidEcCacheFxn pfnCopyback,
                                                   VidEcCacheFxn pfnInvalidate);

/* ---- Decoder -------------------------------------------------------------------------------- *
 * The decoder of one receive channel recognises the check packets the far encoder inserted,
 * repairs lost data packets where they allow it, drops the check packets and hands the data
 * packets on renumbered so that check packets leave no holes while real losses still do. */

#define VIDEC_DEC_MEM_NUM 3
/* The one block the switch gives a decoder and its restore objects. */
#define VIDEC_DEC_MEM_BUDGET 204800u
/* What the decoder may take of it: the rest belongs to the restore objects. */
#define VIDEC_DEC_MEM_SHARE 204720u

/* Gives a buffer back without delivering it. */
typedef int32_t (*VidEcRtnFreeRtpBufFxn)(uint32_t udwChanNo, uint8_t *pBuf, uint32_t udwLen);
/* Delivers a data packet downstream; udwFecFlag is non-zero when the stream is FEC-protected. */
typedef int32_t (*VidEcDecSndFullRtpBufFxn)(uint32_t udwChanNo, uint8_t *pBuf, uint32_t udwLen, uint32_t udwFecFlag);

typedef struct VidEcDecIntfcFxns {
    int32_t (*EcDecGetAllocNum)(void);
    int32_t (*Alloc)(const void *pParams, TagVidEcMemRec *pMemTab, int32_t sdwMaxRecs);
    int32_t (*Init)(void *pHandle, const void *pParams, TagVidEcMemRec *pMemTab, int32_t sdwMaxRecs);
    int32_t (*Free)(void *pHandle, TagVidEcMemRec *pMemTab);
    int32_t (*Control)(void *pHandle, uint32_t udwCmd, void *pRecord);
    int32_t (*Process)(void *pHandle, uint8_t *pucRtp, int32_t sdwLen);
    int32_t (*SetRtpBufFunc)(void *pHandle, VidEcGetFreeRtpBufFxn pfnGet, VidEcRtnFreeRtpBufFxn pfnRtn,
                             VidEcDecSndFullRtpBufFxn pfnSnd);
    int32_t (*SetCacheFunc)(void *pHandle, VidEcCacheFxn pfnCopyback, VidEcCacheFxn pfnInvalidate);
} VidEcDecIntfcFxns;

/* Parameters of VidEcDecInit; the setting commands of VidEcDecControl read their field of it. */
typedef struct EcDecParams {
    uint32_t udwChanNo;
    uint32_t udwOpenFlag;
    uint32_t udwVidPtl;   /* VidEcProtocol; 0 and 4 accepted, handled as undefined */
    uint32_t udwH263Plus;
    uint32_t udwEcOutMode; /* 0 data packets only, 1 data and check packets */
    uint32_t udwIsFUAProc; /* merge fragmentation units in the STND/RS output */
    uint32_t udwIsSvc;
    VidEcPrintFxn pfnPrint;
    uint32_t TraceLevel;
} EcDecParams;

#define VIDEC_DEC_ERR_RECORDS 140
#define VIDEC_DEC_LOST_ROWS 9

/* Filled by ECDEC_GET_STATUS; read field by field by the debug reports. */
typedef struct EcDecStatus {
    uint32_t udwChanNo;
    uint32_t udwOpenFlag;
    uint32_t udwVidPtl;
    uint32_t udwH263Plus;
    uint32_t udwEcOutMode;
    uint32_t udwIsFUAProc;
    uint32_t udwIsSvc;
    uint32_t TraceLevel;
    uint16_t uwEcType; /* 2 HD, 3 TND, 4 STND, 5 RS */
    uint16_t uwEcHdPktCnt;
    uint32_t udwLstPktNum;
    uint32_t udwTndDataPktCnt;
    uint32_t udwTndRtpPktCnt;
    int32_t sdwCurTotalPkts;
    uint32_t udwRsBufGet;
    uint32_t udwRsBufSnd;
    uint32_t udwRsBufRtn;
    uint32_t udwStndBufGet;
    uint32_t udwStndBufSnd;
    uint32_t udwH264TndBufGet;
    uint32_t udwH264TndBufSnd;
    uint32_t udwH264HdBufGet;
    uint32_t udwH264HdBufSnd;
    uint32_t udwH263TndBufGet;
    uint32_t udwH263TndBufSnd;
    uint32_t udwH263HdBufGet;
    uint32_t udwH263HdBufSnd;
    uint32_t udwTotalBufGet;
    uint32_t udwOtherBufSnd;
    uint32_t udwH263RecFail;
    uint32_t udwH264RecFail;
    uint32_t udwStndRecFail;
    int32_t sdwRecPreLostFlag;
    uint32_t udwRSRecoverFail;
    uint32_t udwRsGroupErr;
    int32_t udwErrRecord[VIDEC_DEC_ERR_RECORDS];
    uint32_t udwPktLostInfo[VIDEC_DEC_LOST_ROWS][VIDEC_DEC_LOST_ROWS];
    uint32_t udwPrePktLostInfo[VIDEC_DEC_LOST_ROWS][VIDEC_DEC_LOST_ROWS];
} EcDecStatus;

/* Commands of VidEcDecControl (numbers, not a bit mask). */
#define ECDEC_GET_STATUS 100u
#define ECDEC_GET_CONFIGINFO 101u
#define ECDEC_GET_VERSION 102u
#define ECDEC_SET_DEBUG_LEVEL 103u
#define ECDEC_SET_EC_SWITCH 104u
#define ECDEC_RESET 105u
#define ECDEC_SET_OUT_MODE 106u
#define ECDEC_SET_LOST_INFO_CLR 107u
#define ECDEC_SET_PRE_RECV_LOST_SWITCH 108u
#define ECDEC_SET_VID_PROT 109u

#define VIDEC_DEC_ERR_HANDLE_NULL ((int32_t)0x82000000u)
#define VIDEC_DEC_ERR_CHECK_DATA ((int32_t)0x82000001u)
#define VIDEC_DEC_ERR_MGNT_NULL ((int32_t)0x82000002u)
#define VIDEC_DEC_ERR_RTP_FUNC_NULL ((int32_t)0x82000003u)
#define VIDEC_DEC_ERR_PARAMS_NULL ((int32_t)0x82000010u)
#define VIDEC_DEC_ERR_CACHE_FUNC_NULL ((int32_t)0x82000011u)
#define VIDEC_DEC_ERR_MEM_OVERLAP ((int32_t)0x82000012u)
#define VIDEC_DEC_ERR_MEM_TAB_NULL ((int32_t)0x82000013u)
#define VIDEC_DEC_ERR_MEM_EMPTY ((int32_t)0x82000014u)
#define VIDEC_DEC_ERR_MEM_ALIGN ((int32_t)0x82000015u)
#define VIDEC_DEC_ERR_RTP_LEN ((int32_t)0x82000021u)
#define VIDEC_DEC_ERR_RTP_NULL ((int32_t)0x82000022u)
#define VIDEC_DEC_ERR_TND_POS ((int32_t)0x82000030u)
#define VIDEC_DEC_ERR_TND_MAT ((int32_t)0x82000031u)
#define VIDEC_DEC_ERR_TND_COUNT ((int32_t)0x82000032u)
#define VIDEC_DEC_ERR_TND_WRONG_CHK ((int32_t)0x82000034u)
#define VIDEC_DEC_ERR_PROTOCOL ((int32_t)0x82000040u)
#define VIDEC_DEC_ERR_CMD ((int32_t)0x82000041u)
#define VIDEC_DEC_ERR_CTRL_NULL ((int32_t)0x82000042u)
#define VIDEC_DEC_ERR_CHK_PKT ((int32_t)0x82000043u)
#define VIDEC_DEC_ERR_CHK_SIZE ((int32_t)0x84000000u)
#define VIDEC_DEC_ERR_STND_MAT ((int32_t)0x84000001u)
#define VIDEC_DEC_ERR_STND_POS ((int32_t)0x84000002u)
#define VIDEC_DEC_ERR_STND_LOST ((int32_t)0x84000003u)
#define VIDEC_DEC_ERR_NEW_MAT ((int32_t)0x84000004u)
#define VIDEC_DEC_ERR_VIRT_MAT ((int32_t)0x84000005u)
#define VIDEC_DEC_ERR_RING_FULL ((int32_t)0x84000007u)
#define VIDEC_DEC_ERR_STND_GRP ((int32_t)0x84000009u)
#define VIDEC_DEC_ERR_VIRT_IDX ((int32_t)0x84000010u)
#define VIDEC_DEC_ERR_VIRT_BUILT ((int32_t)0x84000011u)
#define VIDEC_DEC_ERR_VIRT_MEMBER ((int32_t)0x84000013u)
#define VIDEC_DEC_ERR_RS_GRP ((int32_t)0x84000020u)
#define VIDEC_DEC_ERR_RS_PARAMS ((int32_t)0x84000021u)
#define VIDEC_DEC_ERR_COPY ((int32_t)0x84000022u)
#define VIDEC_DEC_ERR_LOST_INFO ((int32_t)0x84000023u)
#define VIDEC_DEC_ERR_FRAG_NO_SCHEME ((int32_t)0x88FFFFF0u)

VYRA_VIDEO_MASTER_API const VidEcDecIntfcFxns *VidEcDecGetIntfcFxnc(void);
VYRA_VIDEO_MASTER_API int32_t VidEcDecGetAllocNum(void);
VYRA_VIDEO_MASTER_API int32_t VidEcDecAlloc(const void *pParams, TagVidEcMemRec *pMemTab, int32_t sdwMaxRecs);
VYRA_VIDEO_MASTER_API int32_t VidEcDecInit(void *pHandle, const void *pParams, TagVidEcMemRec *pMemTab,
                                           int32_t sdwMaxRecs);
VYRA_VIDEO_MASTER_API int32_t VidEcDecFree(void *pHandle, TagVidEcMemRec *pMemTab);
VYRA_VIDEO_MASTER_API int32_t VidEcDecControl(void *pHandle, uint32_t udwCmd, void *pRecord);
VYRA_VIDEO_MASTER_API int32_t VidEcDecProcess(void *pHandle, uint8_t *pucRtp, int32_t sdwLen);
VYRA_VIDEO_MASTER_API int32_t VidEcDecSetRtpBufFunc(void *pHandle, VidEcGetFreeRtpBufFxn pfnGet,
                                                    VidEcRtnFreeRtpBufFxn pfnRtn, VidEcDecSndFullRtpBufFxn pfnSnd);
VYRA_VIDEO_MASTER_API int32_t VidEcDecSetCacheFunc(void *pHandle, VidEcCacheFxn pfnCopyback,
                                                   VidEcCacheFxn pfnInvalidate);

/* The trace level of every VidEc trace line (module "SEC"); the setter returns the level. */
VYRA_VIDEO_MASTER_API uint32_t EcGetSecTracLevel(void);
VYRA_VIDEO_MASTER_API uint32_t EcSetSecTracLevel(uint32_t udwLevel);

#ifdef __cplusplus
}

static_assert(sizeof(EcEncRsRefRow) == 12, "RS reference row");
static_assert(sizeof(EcEncStatus) == 152, "encoder status record");
static_assert(offsetof(EcEncStatus, ucEcType) == 24 && offsetof(EcEncStatus, udwRsBufGet) == 28 &&
                  offsetof(EcEncStatus, sdwPrePktsDByts) == 60 && offsetof(EcEncStatus, udwVidBand) == 80 &&
                  offsetof(EcEncStatus, uwRSDataNum) == 92 && offsetof(EcEncStatus, udwPreRefType) == 144,
              "encoder status field order");
static_assert(sizeof(EcDecStatus) == 1344 && offsetof(EcDecStatus, uwEcType) == 32 &&
                  offsetof(EcDecStatus, udwRsBufGet) == 52 && offsetof(EcDecStatus, udwTotalBufGet) == 104 &&
                  offsetof(EcDecStatus, sdwRecPreLostFlag) == 124 && offsetof(EcDecStatus, udwErrRecord) == 136 &&
                  offsetof(EcDecStatus, udwPktLostInfo) == 696,
              "decoder status field order");
#endif

#endif
