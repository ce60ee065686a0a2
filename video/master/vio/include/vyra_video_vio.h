/*
 * Input/output logic of the video service as the main control calls it. Until the logic is
 * built, each call answers its failure value (and logs "<function> not built" once).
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
    uint8_t reserved72[20];
} VIO_S_BASE_PIC_INFO;

/* One source of a multi-picture layout: the show mode as three flags, then the picture. */
typedef struct VIO_S_MP_SOURCE {
    uint32_t reserved0[2];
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
static_assert(sizeof(VIO_S_BASE_PIC_INFO) == 92, "VIO_S_BASE_PIC_INFO size");
static_assert(offsetof(VIO_S_MP_SOURCE, stBasePicInfo) == 20, "stBasePicInfo offset");
static_assert(sizeof(VIO_S_MP_SOURCE) == 112, "VIO_S_MP_SOURCE size");
static_assert(offsetof(VIO_S_VO_MULTIPIC, udwSubPicNum) == 16, "udwSubPicNum offset");
static_assert(offsetof(VIO_S_VO_MULTIPIC, astSource) == 60, "astSource offset");
static_assert(sizeof(VIO_S_VO_MULTIPIC) == 2972, "VIO_S_VO_MULTIPIC size");
#endif

/* The logic's input index of a video port (VIO_INPUT_INDEX_NONE when unknown). */
VYRA_VIDEO_MASTER_API uint32_t VIO_GetInputIndexByVideo(uint32_t port);
/* Deletes the logic timer. */
VYRA_VIDEO_MASTER_API void VyraVideoVioDeleteVioTimer(void);
/* Captures one image of an input (or, with isApplication, of an application window) into the
 * shared-memory queue: 0 success. */
VYRA_VIDEO_MASTER_API uint32_t VIO_GetLabelCaptureImg(uint8_t isApplication, const VyraVideoSnapshotParam *param,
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
