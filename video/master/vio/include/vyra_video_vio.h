/*
 * Input/output logic of the video service as the main control calls it. Until the logic is
 * built, each call answers its failure value (and logs "<function> not built" once).
 */
#ifndef VYRA_VIDEO_VIO_H
#define VYRA_VIDEO_VIO_H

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

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_VIO_H */
