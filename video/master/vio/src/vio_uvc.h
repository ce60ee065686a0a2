// The UVC outputs of the logic: the port record and status of each of the eight streams.
#ifndef VIDEO_VIO_UVC_H
#define VIDEO_VIO_UVC_H

#include <cstdint>

#include "vyra_video_vio.h"

#define UVC_MAX_STM_NUM 8u

// Every stream back to its initial status (and, at the logic's start, its port record cleared).
void VioInitUvcStmInfo();
void UVCInfoInit();
// Stops a stream, sets its picture path again and sends its parameters: 0 / non-zero.
int32_t VIO_LogicCtrlUvcLinkReconstruct(uint32_t uvcStmNo);
// Tests and dumps: a stream's port record (null beyond the streams) and its status.
const VIO_S_UVC_PARAM *VioUvcPortRecord(uint32_t uvcStmNo);
uint32_t VioUvcStatus(uint32_t uvcStmNo);

#endif
