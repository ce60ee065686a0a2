/*
 * The adaptation layer between the video service and the platform below it: timers whose
 * expiry posts a task message, time and sleep functions, and the maps from the service's
 * video values to those of the OS video layer.
 */
#ifndef VYRA_VIDEO_TIMER_H
#define VYRA_VIDEO_TIMER_H

#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_os_timer.h"
#include "vyra_video_task_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VYRA_VIDEO_TIMER_INVALID_ID 0xFFFFFFFFu
#define VYRA_VIDEO_TIMER_PARA_NUM 5u
#define VYRA_VIDEO_TIMER_TICK_US 10000
#define VYRA_VIDEO_TIMER_PRIORITY 95
#define VYRA_VIDEO_OUTPUT_TYPE_OTHER 23u
#define VYRA_VIDEO_PIXEL_NOT_FOUND 83u

/* The record a relative timer's callback receives (heap, freed by the callback). */
typedef struct VyraVideoRelTimerRec {
    uint32_t taskIdx; /* receiver, and sender of the posted message */
    uint32_t unused;
    uint32_t msgIdAndSub;
    uintptr_t param1;
    uint32_t param2;
} VyraVideoRelTimerRec;

/* The system time filled by JBXV_GetSysTimeEx. */
typedef struct JbxvSysTime {
    uint16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint16_t millisecond;
} JbxvSysTime;

VYRA_VIDEO_MASTER_API int VyraVideoInitTimer(void);
VYRA_VIDEO_MASTER_API int JBXV_SetTimer(uint32_t interval10Ms, uint32_t receiverIdx, uint32_t type,
                                        const JBXV_S_MESSAGE *msg, uint32_t *timerId);
VYRA_VIDEO_MASTER_API int VyraVideoSetTimer(uint32_t interval10Ms, uint32_t receiverIdx, uint32_t type,
                                            const JBXV_S_MESSAGE *msg, uint32_t *timerId);
VYRA_VIDEO_MASTER_API int JBXV_DelTimer(const uint32_t *timerId);
VYRA_VIDEO_MASTER_API int VyraVideoDeleteTimer(const uint32_t *timerId);
VYRA_VIDEO_MASTER_API int32_t AppTimerCallBack(OsTmrInfo *info);
VYRA_VIDEO_MASTER_API int VyraVideoStartRelTimer(OsRelTimerHandle handle, uint32_t intervalMs, void *userData);
VYRA_VIDEO_MASTER_API int VyraVideoFreeRelTimer(OsRelTimerHandle handle);
VYRA_VIDEO_MASTER_API void AppRelTimerCallBack(void *record);

VYRA_VIDEO_MASTER_API void JBXV_GetSysTimeEx(JbxvSysTime *time);
VYRA_VIDEO_MASTER_API uint32_t JBXV_CLK_getltime(void);
VYRA_VIDEO_MASTER_API uint64_t JbxvGetSystemTime(void);
VYRA_VIDEO_MASTER_API void JBXV_SleepUS(uint32_t us);
VYRA_VIDEO_MASTER_API void JBXV_SleepS(uint32_t s);
VYRA_VIDEO_MASTER_API void JBXV_DebugSendToClient(uint32_t client, uint32_t conn, const char *text, int32_t len);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetBspLocalCpuID(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetBspTermType(void);

VYRA_VIDEO_MASTER_API uint32_t JBXV_GetOutputTypeByOs(uint32_t osType);
VYRA_VIDEO_MASTER_API uint32_t VIO_GetBspPortStatusByVideo(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t VIO_GetBspPortModeByVideo(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t VIO_GetBspImgFormatByVideo(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t VIO_GetBspColorDepthByVideo(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t VIO_GetBspColorSpaceByVideo(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t VIO_GetBspColorGamutByVideo(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t VIO_GetBspDynamicRangeByVideo(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetBspPixelByVideo(uint32_t value);
/* One decoded picture to the OS video layer's decoder output: the layer's result (0 taken,
 * 0xFFF000 not taken). */
VYRA_VIDEO_MASTER_API int JBXV_DecSendOSOneFrame(uint32_t osDecPort, uint32_t outputValue, void *picture);

#ifdef __cplusplus
}
#endif

#endif
