/*
 * Task VDM: the service task that serialises camera-control work, its entry and message
 * handler, and the two posts of camera-control messages to it.
 */
#ifndef VYRA_VIDEO_VDM_H
#define VYRA_VIDEO_VDM_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_video_service.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Messages of task VDM. */
#define VIDEO_CAMCTRL_CAM_PLUG_IN 0x2063u
#define VIDEO_CAMCTRL_CAM_PLUG_OUT 0x2064u
#define VIDEO_CAMCTRL_CAM_PROCESS 0x2065u
#define VIDEO_CAMCTRL_CAM_SAVE_PRESET 0x2066u
#define VIDEO_CAMCTRL_CAM_SET_PRESET 0x2067u
#define VIDEO_CAMCTRL_CAM_PIXEL_INFO 0x2068u
#define VIDEO_CAMCTRL_CAM_SET_PARAM 0x2069u

/* The data of a camera-control message. */
typedef struct VideoCamCtrlParam {
    uint32_t viPort;
    int32_t cmdType;
    uint32_t presetId;
} VideoCamCtrlParam;
#ifdef __cplusplus
static_assert(sizeof(VideoCamCtrlParam) == 12, "VideoCamCtrlParam size");
#endif

VYRA_VIDEO_MASTER_API int JbxvVdmTask(TASK_INFO *self);
VYRA_VIDEO_MASTER_API int JbxvVdmMsgHandler(TagMsgBlock *msg);
VYRA_VIDEO_MASTER_API int VideoNotifyVdmCamCtrl(const VideoCamCtrlParam *param);
VYRA_VIDEO_MASTER_API int VideoNotifyVdmSetCamParam(uint32_t viPort, int32_t value, int32_t mode);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_VDM_H */
