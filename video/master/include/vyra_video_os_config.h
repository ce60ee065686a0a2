/*
 * Port configuration of the OS video layer as the video input/output logic calls it: the input
 * and output port records, the processor record, and the entry points that record a port's
 * wanted state and apply all recorded states at once.
 *
 * The records are copied byte for byte to a slave processor, so their layout is fixed. The one
 * pointer of the input record (the frame function of an outside source) is native: it moves
 * every later field of that record by 8 bytes (1072 bytes on this platform), and a receiving
 * processor ignores it. Every writer zero-fills a whole record, padding included: the
 * configuration pass compares records byte for byte.
 */
#ifndef VYRA_VIDEO_OS_CONFIG_H
#define VYRA_VIDEO_OS_CONFIG_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"

#ifdef __cplusplus
extern "C" {
#define VYRA_OS_CFG_ASSERT static_assert
#else
#define VYRA_OS_CFG_ASSERT _Static_assert
#endif

#define OS_VI_PORT_NUM 109u
#define OS_VO_PORT_NUM 58u
#define OS_MAX_SUB_IMG_NUM 40u
#define OS_VO0_MAX_SUB_IMG_NUM 25u
#define OS_IMG_NONE 234u
#define OS_MAX_CPU_ID 7u
/* What the input/output logic recognises as "inter-processor synchronisation abnormal". */
#define OS_SYNC_ABNORMAL 0xEEEFFFu

typedef struct BVM_VideoPixel {
    uint8_t bInterlace;
    uint8_t bPsf;
    uint8_t aucPad[2];
    uint32_t enPixel;
    uint32_t ulWidth;
    uint32_t ulHeight;
    uint32_t ulFrameRate;
    uint32_t enColorDepth;
    uint32_t enColorSpace;
    uint32_t enColorGamut;
    uint32_t enDynamicRange;
    uint32_t enSrcColorSpace;
    uint32_t enSrcColorGamut;
    uint32_t enSrcDynamicRange;
} BVM_VideoPixel;

typedef struct BVM_VideoFormat {
    uint32_t enStatus;
    uint32_t enMode;
    uint32_t enImgFormat;
    uint32_t enPortDepth;
    BVM_VideoPixel stPixel;
    uint32_t ulMpLN;
} BVM_VideoFormat;

#define OS_PIC_FILE_NAME_LEN 200u
typedef struct tagOS_S_TEST_PIC_PARAM {
    char picFileName[OS_PIC_FILE_NAME_LEN];
    uint32_t ulX;
    uint32_t ulY;
} tagOS_S_TEST_PIC_PARAM;

typedef struct TagOsPictureBaseInfo {
    uint32_t aulWord[4];
} TagOsPictureBaseInfo;

struct VyraVideoImgHeader;
typedef int32_t (*OsViGetFrameFunc)(struct VyraVideoImgHeader *header);

#define OS_APP_NAME_LEN 256u
#define OS_DEVICE_NAME_LEN 192u
#define OS_USER_PARAM_LEN 256u

typedef struct tagOS_S_VI_PARAM {
    uint32_t ulViPort;
    uint32_t bEnable;
    uint32_t ulImgNo;
    uint32_t enViPortType;
    uint32_t enViNodeType;
    BVM_VideoFormat stFormat;
    uint32_t enBarID;
    tagOS_S_TEST_PIC_PARAM stTestPic;
    uint32_t ulExtra0;
    uint32_t bMirror;
    uint32_t ulExtra1;
    uint32_t ulCpuId;
    uint32_t ulTaskId;
    uint32_t ulExtra2;
    TagOsPictureBaseInfo stPicBaseInfo;
    char szAppName[OS_APP_NAME_LEN];
    char szDeviceName[OS_DEVICE_NAME_LEN];
    OsViGetFrameFunc pfnGetFrame;
    uint8_t bDecFlag;
    char szUserParam[OS_USER_PARAM_LEN];
    uint32_t ulExtra3;
    uint32_t ulExtra4;
    int32_t lExtra5;
} tagOS_S_VI_PARAM;

typedef struct OS_S_RECT {
    uint32_t ulLeft;
    uint32_t ulTop;
    uint32_t ulRight;
    uint32_t ulBottom;
} OS_S_RECT;

typedef struct OS_S_SRECT {
    int32_t lLeft;
    int32_t lTop;
    int32_t lRight;
    int32_t lBottom;
} OS_S_SRECT;

typedef struct tagOS_S_SUB_IMG {
    uint32_t ulViPort;
    uint32_t ulSrcImg;
    uint32_t bFullScreen;
    OS_S_RECT stSrcRect;
    uint32_t aulReserved28[2];
    uint32_t ulLayer;
    OS_S_SRECT stDstRect;
    uint32_t aulReserved56[2];
    uint32_t bFreeze;
    uint8_t isSurface;
    uint8_t aucReserved69[7];
    uint32_t surfaceId;
    uint32_t enColorSpace;
    uint8_t ucReserved84;
    uint8_t bGpu;
    uint8_t bMemc;
    uint8_t bNeedConfig;
    uint8_t bNeedUpdate;
    uint8_t isSmallPortraitLetterBoxing;
    uint8_t aucPad[2];
    uint32_t enProcessType;
    uint32_t ulOldViPort;
    uint32_t ulOldSrcImg;
} tagOS_S_SUB_IMG;

typedef struct tagOS_S_VO_PARAM {
    uint32_t ulReserved0;
    uint32_t ulVoPort;
    uint32_t bEnable;
    uint32_t ulImgNo;
    uint32_t ulMagicNum;
    uint32_t enVoPortType;
    uint32_t enVoNodeType;
    uint32_t bFullScreen;
    uint32_t enStatus;
    uint32_t enMode;
    uint32_t enColorFormat;
    uint32_t ulReserved44;
    uint8_t bInterlace;
    uint8_t bPsf;
    uint8_t aucPad[2];
    uint32_t enPixel;
    uint32_t ulWidth;
    uint32_t ulHeight;
    uint32_t ulFrameRate;
    uint32_t enColorDepth;
    uint32_t enColorSpace;
    uint32_t enColorGamut;
    uint32_t enDynamicRange;
    uint32_t aulReserved84[5];
    uint32_t ulSubPicNum;
    tagOS_S_SUB_IMG astSubImg[OS_MAX_SUB_IMG_NUM];
    uint32_t ulReserved4268;
    uint32_t ulFollow;
    uint32_t ulFollowOut;
    uint32_t ulFormat;
    int32_t lLayer;
    uint32_t bUpdateEnc;
    uint32_t ulCpuId;
    uint32_t bVideoOnTop;
    uint32_t aulReserved4300[7];
} tagOS_S_VO_PARAM;

/* The layer's processor record, filled once at start-up. */
typedef struct VyraVideoCpuInfo {
    uint8_t bInit;
    uint32_t ulTermType;
    uint8_t bIsMaster;
    uint32_t ulMasterCpuId;
    uint32_t ulSlaveCpuId;
    uint32_t ulLocalCpuId;
} VyraVideoCpuInfo;

VYRA_OS_CFG_ASSERT(sizeof(BVM_VideoPixel) == 48, "BVM_VideoPixel size");
VYRA_OS_CFG_ASSERT(offsetof(BVM_VideoPixel, enPixel) == 4, "enPixel");
VYRA_OS_CFG_ASSERT(offsetof(BVM_VideoPixel, enColorDepth) == 20, "enColorDepth");
VYRA_OS_CFG_ASSERT(offsetof(BVM_VideoPixel, enSrcColorSpace) == 36, "enSrcColorSpace");
VYRA_OS_CFG_ASSERT(sizeof(BVM_VideoFormat) == 68, "BVM_VideoFormat size");
VYRA_OS_CFG_ASSERT(offsetof(BVM_VideoFormat, stPixel) == 16, "stPixel");
VYRA_OS_CFG_ASSERT(offsetof(BVM_VideoFormat, ulMpLN) == 64, "ulMpLN");
VYRA_OS_CFG_ASSERT(sizeof(tagOS_S_TEST_PIC_PARAM) == 208, "tagOS_S_TEST_PIC_PARAM size");

/* The input record up to the frame function keeps the 32-bit layout; the rest moves by 8. */
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, bEnable) == 4, "bEnable");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, ulImgNo) == 8, "ulImgNo");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, enViPortType) == 12, "enViPortType");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, enViNodeType) == 16, "enViNodeType");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, stFormat) == 20, "stFormat");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, enBarID) == 88, "enBarID");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, stTestPic) == 92, "stTestPic");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, ulExtra0) == 300, "ulExtra0");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, bMirror) == 304, "bMirror");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, ulExtra1) == 308, "ulExtra1");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, ulCpuId) == 312, "ulCpuId");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, ulTaskId) == 316, "ulTaskId");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, ulExtra2) == 320, "ulExtra2");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, stPicBaseInfo) == 324, "stPicBaseInfo");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, szAppName) == 340, "szAppName");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, szDeviceName) == 596, "szDeviceName");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VI_PARAM, pfnGetFrame) == 788 + (sizeof(void *) - 4u), "pfnGetFrame");
VYRA_OS_CFG_ASSERT(sizeof(tagOS_S_VI_PARAM) == 1064 + 2u * (sizeof(void *) - 4u), "tagOS_S_VI_PARAM size");

VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, ulSrcImg) == 4, "ulSrcImg");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, bFullScreen) == 8, "bFullScreen");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, stSrcRect) == 12, "stSrcRect");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, ulLayer) == 36, "ulLayer");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, stDstRect) == 40, "stDstRect");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, bFreeze) == 64, "bFreeze");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, isSurface) == 68, "isSurface");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, surfaceId) == 76, "surfaceId");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, enColorSpace) == 80, "enColorSpace");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, bGpu) == 85, "bGpu");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, bMemc) == 86, "bMemc");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, bNeedConfig) == 87, "bNeedConfig");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, bNeedUpdate) == 88, "bNeedUpdate");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, isSmallPortraitLetterBoxing) == 89, "letter-boxing");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, enProcessType) == 92, "enProcessType");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, ulOldViPort) == 96, "ulOldViPort");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_SUB_IMG, ulOldSrcImg) == 100, "ulOldSrcImg");
VYRA_OS_CFG_ASSERT(sizeof(tagOS_S_SUB_IMG) == 104, "tagOS_S_SUB_IMG size");

VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, ulVoPort) == 4, "ulVoPort");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, bEnable) == 8, "bEnable");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, ulImgNo) == 12, "ulImgNo");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, ulMagicNum) == 16, "ulMagicNum");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, enVoPortType) == 20, "enVoPortType");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, enVoNodeType) == 24, "enVoNodeType");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, bFullScreen) == 28, "bFullScreen");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, enStatus) == 32, "enStatus");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, enMode) == 36, "enMode");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, enColorFormat) == 40, "enColorFormat");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, bInterlace) == 48, "bInterlace");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, bPsf) == 49, "bPsf");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, enPixel) == 52, "enPixel");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, ulWidth) == 56, "ulWidth");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, ulHeight) == 60, "ulHeight");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, ulFrameRate) == 64, "ulFrameRate");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, enColorDepth) == 68, "enColorDepth");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, enColorSpace) == 72, "enColorSpace");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, enColorGamut) == 76, "enColorGamut");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, enDynamicRange) == 80, "enDynamicRange");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, ulSubPicNum) == 104, "ulSubPicNum");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, astSubImg) == 108, "astSubImg");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, ulFollow) == 4272, "ulFollow");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, ulFollowOut) == 4276, "ulFollowOut");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, ulFormat) == 4280, "ulFormat");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, lLayer) == 4284, "lLayer");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, bUpdateEnc) == 4288, "bUpdateEnc");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, ulCpuId) == 4292, "ulCpuId");
VYRA_OS_CFG_ASSERT(offsetof(tagOS_S_VO_PARAM, bVideoOnTop) == 4296, "bVideoOnTop");
VYRA_OS_CFG_ASSERT(sizeof(tagOS_S_VO_PARAM) == 4328, "tagOS_S_VO_PARAM size");

/* ---- Entry points of the input/output logic ---------------------------------------------- */
/* Each returns 0 on success and non-zero on failure; a record that belongs to the slave
 * processor is forwarded there and never stored here (a failed forward answers
 * OS_SYNC_ABNORMAL). The setters change the caller's record in place (colour fields, the order
 * of the sub-pictures) even when storing then fails. */
VYRA_VIDEO_MASTER_API int OS_SetViConfig(unsigned viPort, tagOS_S_VI_PARAM *param);
VYRA_VIDEO_MASTER_API int OS_SetVoConfig(unsigned voPort, tagOS_S_VO_PARAM *param);
VYRA_VIDEO_MASTER_API int OS_EnableConfig(void);
VYRA_VIDEO_MASTER_API int OS_SetOutputDisplayMode(int displayMode, int frameRate);

/* The inner forms: validate, complete and store on this processor; apply on this processor. */
VYRA_VIDEO_MASTER_API int OSV_SetViConfig(unsigned viPort, tagOS_S_VI_PARAM *param);
VYRA_VIDEO_MASTER_API int OSV_SetVoConfig(unsigned voPort, tagOS_S_VO_PARAM *param);
VYRA_VIDEO_MASTER_API int OS_EnableViVoConfig(void);
VYRA_VIDEO_MASTER_API int OsvEnableConfig(void);
VYRA_VIDEO_MASTER_API int OSV_ClearAllPileLink(void);
VYRA_VIDEO_MASTER_API int OSV_SetOutputDisplayMode(int displayMode, int frameRate);
/* 1 once the capture graph library was initialised, else 0. */
VYRA_VIDEO_MASTER_API int OsvCheckInitStatus(void);

/* ---- Start-up and snapshot --------------------------------------------------------------- */
/* Starts the layer for the terminal type (reallyInit 1): 0, or the failing step's code. A failed
 * library initialisation still answers 0; the configuration calls then refuse. */
VYRA_VIDEO_MASTER_API int OS_InitVideoPort(unsigned reallyInit, unsigned termType);
/* One still picture of an input port from the input/output logic's 18-word request (the three
 * further words are not used): the graph's result, 1 for port 16, ports above 108 or no request. */
VYRA_VIDEO_MASTER_API int OS_CaptureImage(unsigned viPort, const uint32_t *request, uint32_t reserved1,
                                          uint32_t reserved2, uint32_t reserved3);

/* ---- Checks and maps --------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API int OsvCheckVoParam(void);
VYRA_VIDEO_MASTER_API int OsvCheckFmt(const BVM_VideoPixel *format);
VYRA_VIDEO_MASTER_API int OsvConvertVoLayer2Pri(unsigned layer, unsigned *priority);
VYRA_VIDEO_MASTER_API unsigned OsvIsViNeedOpen(unsigned viPort);
VYRA_VIDEO_MASTER_API const uint32_t *OsGetViTab(void);
VYRA_VIDEO_MASTER_API const uint32_t *OsGetVoTab(void);
VYRA_VIDEO_MASTER_API const uint32_t *OsGetViTableByPort(unsigned viPort);
VYRA_VIDEO_MASTER_API const uint32_t *OsGetVoTableByPort(unsigned voPort);
VYRA_VIDEO_MASTER_API int OsvGetNodeIdxByVi(unsigned viPort, unsigned *node);
VYRA_VIDEO_MASTER_API int OsvGetNodeIdxByVo(unsigned voPort, unsigned *node);
VYRA_VIDEO_MASTER_API int OsvGetVoByNodeIdx(unsigned node, unsigned *voPort);
VYRA_VIDEO_MASTER_API int OsvGetViPortByNode(unsigned node, unsigned *viPort);
/* The number of an output node within its kind: 0 with it, 1 for a node of another kind. */
VYRA_VIDEO_MASTER_API int VyraVideoGetOutputPortByNode(unsigned node, unsigned *port);
VYRA_VIDEO_MASTER_API void VyraVideoGetCpuInfo(VyraVideoCpuInfo *out);
VYRA_VIDEO_MASTER_API uint32_t VyraVideoGetCurCpuId(void);
VYRA_VIDEO_MASTER_API uint32_t OsvGetTermType(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_OS_CONFIG_H */
