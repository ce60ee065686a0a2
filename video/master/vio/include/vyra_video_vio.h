/*
 * Input/output logic of the video service as the main control calls it. A request that changes
 * state is checked, its record copied into a block of its own and posted to task VIO, which
 * carries the changes out in message order; the block belongs to the message once the send
 * succeeded. The camera calls of main control go on to the OS adaptation or the logic directly.
 */
#ifndef VYRA_VIDEO_VIO_H
#define VYRA_VIDEO_VIO_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_video_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What VioDbgSetSlaveDisplayParam sends to a slave CPU's output port. */
typedef struct VioSlaveDisplayParam {
    uint32_t type; /* 4 brightness, 5 contrast, 6 hue, 7 saturation, 8 colour space */
    uint32_t value;
} VioSlaveDisplayParam;
#ifdef __cplusplus
static_assert(sizeof(VioSlaveDisplayParam) == 8, "VioSlaveDisplayParam size");
#endif

#define VIO_INPUT_INDEX_NONE 0xFFFFFFFFu

/* Where one picture of an output's layout comes from and where it is placed. */
typedef struct VIO_S_BASE_PIC_INFO {
    uint8_t ucDecFlag; /* 1: a decoder is the source, 0: a capture */
    uint8_t reserved1[3];
    uint32_t CapHandle; /* capture id or decoder number */
    uint32_t oriHandle;
    uint8_t isSurface;
    uint8_t isMirror;
    uint8_t reserved14[6];
    uint32_t surfaceId;
    uint8_t subFlag; /* the byte after the mirror flag in the client's sub-picture */
    uint8_t reserved25[3];
    uint32_t ColorSpace;
    uint32_t DX, DY, DZ; /* position and layer */
    uint32_t destWidth, destHeight;
    uint32_t BX, BY, BZ;
    uint32_t BWidth, BHeight;
    uint8_t reserved72[8];
    uint32_t isReplace; /* 1: a virtual input shows the picture of oriHandle in its place */
    uint32_t isDec;     /* 1: oriHandle is a decoder stream, 0: an input engine */
    uint8_t reserved88[4];
} VIO_S_BASE_PIC_INFO;

/* One source of a multi-picture layout: the show mode as three flags, then the picture. */
typedef struct VIO_S_MP_SOURCE {
    uint8_t udwMainOrAux; /* 4: the pointer follows this picture on its own */
    uint8_t reserved1[3];
    uint32_t mouseIndepFlag; /* 1: the picture shows a remote pointer's source */
    uint32_t bModeFlag2, bModeFlag3, bModeFlag4; /* show mode 2, 3 or 4 */
    VIO_S_BASE_PIC_INFO stBasePicInfo;
} VIO_S_MP_SOURCE;

#define VIO_MP_SOURCE_MAX 26u

/* An output's multi-picture layout (2972 bytes). */
typedef struct VIO_S_VO_MULTIPIC {
    uint32_t bMpSrcSetByMC;
    uint32_t reserved4[3];
    uint32_t udwSubPicNum;
    uint32_t reserved20[10];
    VIO_S_MP_SOURCE astSource[VIO_MP_SOURCE_MAX];
} VIO_S_VO_MULTIPIC;

#ifdef __cplusplus
static_assert(offsetof(VIO_S_BASE_PIC_INFO, surfaceId) == 20, "surfaceId offset");
static_assert(offsetof(VIO_S_BASE_PIC_INFO, ColorSpace) == 28, "ColorSpace offset");
static_assert(offsetof(VIO_S_BASE_PIC_INFO, DZ) == 40, "DZ offset");
static_assert(offsetof(VIO_S_BASE_PIC_INFO, destWidth) == 44, "destWidth offset");
static_assert(offsetof(VIO_S_BASE_PIC_INFO, BWidth) == 64, "BWidth offset");
static_assert(offsetof(VIO_S_BASE_PIC_INFO, isReplace) == 80, "isReplace offset");
static_assert(offsetof(VIO_S_BASE_PIC_INFO, isDec) == 84, "isDec offset");
static_assert(sizeof(VIO_S_BASE_PIC_INFO) == 92, "VIO_S_BASE_PIC_INFO size");
static_assert(offsetof(VIO_S_MP_SOURCE, mouseIndepFlag) == 4, "mouseIndepFlag offset");
static_assert(offsetof(VIO_S_MP_SOURCE, stBasePicInfo) == 20, "stBasePicInfo offset");
static_assert(sizeof(VIO_S_MP_SOURCE) == 112, "VIO_S_MP_SOURCE size");
static_assert(offsetof(VIO_S_VO_MULTIPIC, udwSubPicNum) == 16, "udwSubPicNum offset");
static_assert(offsetof(VIO_S_VO_MULTIPIC, astSource) == 60, "astSource offset");
static_assert(sizeof(VIO_S_VO_MULTIPIC) == 2972, "VIO_S_VO_MULTIPIC size");
#endif

/* ---- Records that travel to task VIO (the owners of the layouts fill in the rest) ---------- */

/* An input port's parameters (1552 bytes). */
typedef struct VIO_S_VI_PORT_PARAM {
    uint8_t ucVideoPixel;
    uint8_t ucFrameRate;
    uint8_t ucInPortMode;
    uint8_t reserved3;
    uint16_t uwRotationType;
    uint16_t uwWidth;
    uint16_t uwHeight;
    uint8_t reserved10[2];
    uint32_t bInterleave;
    uint32_t udwColorDepth;
    uint32_t enPortStatus;
    uint32_t udwColorSpace;
    uint32_t bMirror;
    uint32_t colorGamut;
    uint32_t dynamicRange;
    uint8_t rest[1512];
} VIO_S_VI_PORT_PARAM;

/* An output port's parameters (360 bytes). */
typedef struct VIO_S_VO_PORT_PARAM {
    uint32_t isMainOutPort;
    uint32_t bEnable;
    uint8_t ucFormat;
    uint8_t ucFramerate;
    uint16_t uwAdaptMode;
    uint32_t udwPortMode, bIsPlug, bFollowOut, bInterleave, udwColorDepth, ulFollowVo;
    int32_t lLayerStack;
    uint32_t udwWidth, udwHeight, portStatus, colorSpace, colorGamut, dynamicRange;
    uint8_t rest[296];
} VIO_S_VO_PORT_PARAM;

/* A capture connect (or disconnect, or stream-in) request (12 bytes). */
typedef struct VIO_S_CAPTURE_CONNECT {
    uint32_t udwViPort;  /* input engine */
    uint32_t hEncHandle; /* encoder stream */
    uint8_t ucStreamType;
    uint8_t reserved9[3];
} VIO_S_CAPTURE_CONNECT;

/* The encoder's target format of engine event 700 (48 bytes). */
typedef struct VIO_S_ENC_FORMAT_INFO {
    uint32_t udwWidth, udwHeight, udwFrameRate, udwEncNo, bUpdateEnc, colorDepth, colorGamut, dynamicRange;
    uint32_t bDenoise, bColorEnhance, eResizeMode, codecType;
} VIO_S_ENC_FORMAT_INFO;

/* A decoder's format report of engine event 711 (32 bytes). */
typedef struct VIO_S_DEC_FORMAT_INFO {
    uint32_t handle; /* set by VIO */
    uint32_t udwStreamNo, udwWidth, udwHeight, udwFrameRate, colorDepth, colorGamut, dynamicRange;
} VIO_S_DEC_FORMAT_INFO;

/* Main control's input port entry as a decoder's move state carries it (1376 bytes). */
typedef struct VIO_S_DEC_MOVE_STATE {
    uint32_t udwInPort;
    uint8_t reserved4[64];
    uint32_t udwDecStmNo;
    uint8_t rest[1304];
} VIO_S_DEC_MOVE_STATE;

#define VIO_UVC_CALLER_PARAM_OFFSET 24u
#define VIO_UVC_EXT_PARAM_OFFSET 88u
/* A UVC output's parameters (112 bytes). */
typedef struct VIO_S_UVC_PARAM {
    uint8_t isEnabled;
    uint8_t isNeedUpdate;
    uint8_t reserved2[2];
    uint32_t uvcStmNo, outEngNo, outImgNo, cpuId, resolFormat;
    uint8_t callerParam[64]; /* the caller's VyraVideoUvcParam */
    uint8_t extParam[24];    /* the caller's VyraVideoEncParamEx */
} VIO_S_UVC_PARAM;

#define VIO_WALLPAPER_PATH_LEN 256u
/* The left and right paths of the dynamic wallpapers (512 bytes). */
typedef struct VIO_S_DYNAMIC_WALLPAPER {
    char leftPath[VIO_WALLPAPER_PATH_LEN];
    char rightPath[VIO_WALLPAPER_PATH_LEN];
} VIO_S_DYNAMIC_WALLPAPER;

#ifdef __cplusplus
static_assert(offsetof(VIO_S_VI_PORT_PARAM, bInterleave) == 12, "bInterleave offset");
static_assert(sizeof(VIO_S_VI_PORT_PARAM) == 1552, "VIO_S_VI_PORT_PARAM size");
static_assert(offsetof(VIO_S_VO_PORT_PARAM, udwPortMode) == 12, "udwPortMode offset");
static_assert(offsetof(VIO_S_VO_PORT_PARAM, udwWidth) == 40, "udwWidth offset");
static_assert(sizeof(VIO_S_VO_PORT_PARAM) == 360, "VIO_S_VO_PORT_PARAM size");
static_assert(sizeof(VIO_S_CAPTURE_CONNECT) == 12, "VIO_S_CAPTURE_CONNECT size");
static_assert(sizeof(VIO_S_ENC_FORMAT_INFO) == 48, "VIO_S_ENC_FORMAT_INFO size");
static_assert(sizeof(VIO_S_DEC_FORMAT_INFO) == 32, "VIO_S_DEC_FORMAT_INFO size");
static_assert(offsetof(VIO_S_DEC_MOVE_STATE, udwDecStmNo) == 68, "udwDecStmNo offset");
static_assert(sizeof(VIO_S_DEC_MOVE_STATE) == 1376, "VIO_S_DEC_MOVE_STATE size");
static_assert(offsetof(VIO_S_UVC_PARAM, callerParam) == VIO_UVC_CALLER_PARAM_OFFSET, "callerParam offset");
static_assert(offsetof(VIO_S_UVC_PARAM, extParam) == VIO_UVC_EXT_PARAM_OFFSET, "extParam offset");
static_assert(sizeof(VIO_S_UVC_PARAM) == 112, "VIO_S_UVC_PARAM size");
static_assert(sizeof(VIO_S_DYNAMIC_WALLPAPER) == 512, "VIO_S_DYNAMIC_WALLPAPER size");
#endif

/* The time stamp of VIO_GetSysTimeEx. */
typedef struct VIO_S_SYS_TIME {
    uint16_t year;
    uint8_t month, day, hour, minute, second;
    uint8_t spare;
    uint16_t millisecond;
} VIO_S_SYS_TIME;

#define VIO_LOCAL_MOUSE_NO 200u
#define VIO_FORMAT_TABLE_LEN 134u

/* ---- Requests posted to task VIO: 0 success, else the failure code of the request ---------- */
VYRA_VIDEO_MASTER_API int32_t VIO_OpenViPort(uint32_t inEngNo);
VYRA_VIDEO_MASTER_API int32_t VIO_CloseViPort(uint32_t inEngNo);
VYRA_VIDEO_MASTER_API int32_t VIO_OpenDecPort(uint32_t decStmNo);
VYRA_VIDEO_MASTER_API int32_t VIO_CloseDecPort(uint32_t decStmNo);
VYRA_VIDEO_MASTER_API int32_t VIO_SetViParam(uint32_t inEngNo, const VIO_S_VI_PORT_PARAM *pstParam);
/* Writes the format number of the record's size into its ucFormat before the copy is sent. */
VYRA_VIDEO_MASTER_API int32_t VIO_SetVoParam(uint32_t voPort, VIO_S_VO_PORT_PARAM *pstParam);
VYRA_VIDEO_MASTER_API int32_t VIO_SetVoSrc(uint32_t voPort, const VIO_S_VO_MULTIPIC *pstParam);
VYRA_VIDEO_MASTER_API int32_t VIO_SetCaptureConnect(uint32_t inEngNo, uint32_t encStmNo, uint8_t streamType);
VYRA_VIDEO_MASTER_API int32_t VIO_SetCaptureDisconnect(uint32_t inEngNo, uint32_t stmNo, uint8_t streamType);
VYRA_VIDEO_MASTER_API int32_t VIO_SetEncStart(uintptr_t encHandle);
VYRA_VIDEO_MASTER_API int32_t VIO_SetMouseState(uint32_t state);
VYRA_VIDEO_MASTER_API int32_t VIO_SetStmIn(uint32_t inEngNo, uint32_t encStmNo, uint8_t streamType);
VYRA_VIDEO_MASTER_API int32_t VIO_SetDecMoveState(VIO_S_DEC_MOVE_STATE inPort, uint32_t moveState);
VYRA_VIDEO_MASTER_API int32_t VIO_SetDynamicWallpapersStm(const VIO_S_DYNAMIC_WALLPAPER *wallpaperParam);
VYRA_VIDEO_MASTER_API int32_t VIO_SetDataAuxShareScreenInfo(uint32_t width, uint32_t height);
VYRA_VIDEO_MASTER_API int32_t VIO_LocalMouseShowEnable(uint32_t mouse, uint8_t enable);
VYRA_VIDEO_MASTER_API int32_t VIO_LocalMouseSetIndependent(uint32_t mouse, uint8_t independent);
VYRA_VIDEO_MASTER_API int32_t VIO_LocalMouseSetParam(uint32_t mouse, const VyraVideoMouseParam *mouseParam);
VYRA_VIDEO_MASTER_API int32_t VIO_LocalMouseAttach(uint32_t mouse, uint32_t inEngNo);
VYRA_VIDEO_MASTER_API int32_t VIO_LocalMouseStart(uint32_t mouse);
VYRA_VIDEO_MASTER_API int32_t VIO_LocalMouseStop(uint32_t mouse);
VYRA_VIDEO_MASTER_API int32_t VIO_RemoteMouseConnect(uint32_t mouseStmNo, uint32_t decStmNo);
VYRA_VIDEO_MASTER_API int32_t VIO_RemoteMouseDisconnectFromVi(uint32_t mouseStmNo, uint32_t inPort);
VYRA_VIDEO_MASTER_API int32_t VIO_SetLocalMouseQueHandle(uint32_t mouse, uint32_t queHandle);
/* Applies the display mode on the caller's thread, then lets task VIO run the logic. */
VYRA_VIDEO_MASTER_API int32_t VIO_SetOutputDisplayMode(uint32_t displayMode, uint32_t frameRate);
VYRA_VIDEO_MASTER_API int32_t VIO_DeleteMouseQueHandle(uint32_t mouse, uint32_t queHandle);
/* Keeps the client's 72-byte encoder parameters in the message record. */
VYRA_VIDEO_MASTER_API void VyraVideoRecordEncParam(uint16_t encStmNo, const VyraVideoEncParam *encParam);

/* ---- Camera calls of main control, forwarded to the OS adaptation or the logic ------------- */
/* A camera window (EPTZ) of an input. */
typedef struct VyraVideoEptzRect {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
} VyraVideoEptzRect;
#ifdef __cplusplus
static_assert(sizeof(VyraVideoEptzRect) == 16, "EPTZ rectangle");
#endif
/* code 8 sets the rectangle; 0 to 7 move the window (null rectangle). 0 success. */
VYRA_VIDEO_MASTER_API int32_t VIO_SetViPortEptzParams(uint32_t inEngNo, const VyraVideoEptzRect *rect, uint32_t code);
/* The current camera window (the cut-out's first region). */
VYRA_VIDEO_MASTER_API int32_t VIO_GetViPortCurCutoutParams(uint32_t inEngNo, VyraVideoEptzRect *rect);
VYRA_VIDEO_MASTER_API int32_t VIO_SetEptzMoveSpeed(uint32_t inEngNo, uint32_t speed);
VYRA_VIDEO_MASTER_API int32_t VIO_SetEptzPanTiltParam(uint32_t inEngNo, uint32_t value);
VYRA_VIDEO_MASTER_API int32_t VIO_SetEptzZoomParam(uint32_t inEngNo, uint32_t value);
/* {zoom, pan, tilt}. */
VYRA_VIDEO_MASTER_API int32_t VIO_GetEptzAbsParam(uint32_t inEngNo, uint32_t *zoomPanTilt);
/* Six words: bottom, left, max, min, right, top (non-zero: at that limit). */
VYRA_VIDEO_MASTER_API int32_t VIO_GetCurrentEptzCutState(uint32_t inEngNo, uint32_t *words);
VYRA_VIDEO_MASTER_API int32_t VIO_GetCurrentCamera(uint32_t *camId);
VYRA_VIDEO_MASTER_API int32_t VIO_ChangeCamStatus(uint32_t inEngNo, uint32_t on);
VYRA_VIDEO_MASTER_API int32_t VIO_NotifyPrivacyCoverReady(void);
VYRA_VIDEO_MASTER_API int32_t VioSetCorrectionParam(int16_t value);
VYRA_VIDEO_MASTER_API int32_t VioSetSetPresetNotify(uint32_t camId, uint8_t isStart);
VYRA_VIDEO_MASTER_API int32_t VyraVideoVioSetSrEnable(uint8_t enable);
VYRA_VIDEO_MASTER_API int32_t VyraVideoVioAddFilterWindow(uint32_t inEngNo, uint32_t count, const uint32_t *windows);
VYRA_VIDEO_MASTER_API int32_t VyraVideoVioDeleteFilterWindow(uint32_t inEngNo, uint32_t count,
                                                             const uint32_t *windows);
VYRA_VIDEO_MASTER_API int32_t VyraVideoVioSetAnnotationStatus(uint32_t inEngNo, uint32_t status, uint8_t enable);
/* 0 when the image file meets the client's 28-byte requirement, else 1. */
VYRA_VIDEO_MASTER_API int32_t VIO_VerifyImage(const char *filePath, const void *requirement);

/* The common sender of every request: the send result. */
VYRA_VIDEO_MASTER_API int32_t VIO_InterfaceNotifyMainEventMsg(uint32_t senderIdx, uint16_t msgId, uint16_t subId,
                                                              uintptr_t param1, uint32_t param2);
/* The engine-event callback task VIO registers with the conference media control. */
VYRA_VIDEO_MASTER_API void VIO_JBXV_CallBack(uintptr_t handle, uintptr_t capHandle, uint32_t msgId, void *data);
/* Runs the logic initialisation once per process; later calls give the first result. */
VYRA_VIDEO_MASTER_API int32_t VIO_Init(void);

/* ---- Shared routines ------------------------------------------------------------------------ */
/* The first format number of a size: 0, or -1 (out value untouched) when there is none. */
VYRA_VIDEO_MASTER_API int32_t VIO_GetFormatByWH(uint16_t width, uint16_t height, uint32_t *pucPixel);
VYRA_VIDEO_MASTER_API int32_t VIO_GetWHByFormat(uint8_t format, uint16_t *puwWidth, uint16_t *puwHeight);
VYRA_VIDEO_MASTER_API void VIO_GetSysTimeEx(VIO_S_SYS_TIME *time);
VYRA_VIDEO_MASTER_API void *VIO_McMntMemAllocMem(const char *file, uint32_t line, uint32_t size, uint32_t flag);
VYRA_VIDEO_MASTER_API void VIO_McMntMemFreeMem(const char *file, uint32_t line, void *block, uint32_t flag);

/* The OS video layer's input number of an input engine (109, its end mark, when none). */
VYRA_VIDEO_MASTER_API uint32_t VIO_GetInputIndexByVideo(uint32_t port);
/* Deletes the logic timer. */
VYRA_VIDEO_MASTER_API void VyraVideoVioDeleteVioTimer(void);
/* Captures one image of an input (an input engine, or with bDecFlag the engine that shows a decoder
 * stream) into the shared-memory queue: 0 success. */
VYRA_VIDEO_MASTER_API uint32_t VIO_GetLabelCaptureImg(uint8_t bDecFlag, const VyraVideoSnapshotParam *param,
                                                      uint32_t param2, uint32_t queueHandle);
/* Sends a display parameter to a slave CPU's output port: 0 success. */
VYRA_VIDEO_MASTER_API uint32_t VioDbgSetSlaveDisplayParam(uint32_t port, const VioSlaveDisplayParam *param);
/* Registers the "vio" debug command group with the debug shell. */
VYRA_VIDEO_MASTER_API void VIO_RegDebugFun(void);

/* The UVC outputs of the logic, by UVC stream number 0..7: 0 success. */
VYRA_VIDEO_MASTER_API uint32_t VIO_SetUvcInit(void);
VYRA_VIDEO_MASTER_API uint32_t VIO_OpenUVCPort(uint32_t uvcStmNo);
VYRA_VIDEO_MASTER_API uint32_t VIO_SetUVCParam(uint32_t uvcStmNo, const void *param64);
VYRA_VIDEO_MASTER_API uint32_t VIO_SetUVCParamEx(uint32_t uvcStmNo, const void *paramEx24);
VYRA_VIDEO_MASTER_API uint32_t VIO_StartUVCStm(uint32_t uvcStmNo);
VYRA_VIDEO_MASTER_API uint32_t VIO_StopUVCStm(uint32_t uvcStmNo);
VYRA_VIDEO_MASTER_API uint32_t VIO_UvcReqIFrame(uint32_t uvcStmNo);
VYRA_VIDEO_MASTER_API uint32_t VIO_CloseUVCPort(uint32_t uvcStmNo);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_VIO_H */
