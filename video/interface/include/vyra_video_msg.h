/*
 * The north request format of the video service, shared by the video client library and the
 * video service: the 16-byte header every request, reply and notification starts with, the
 * request ids, the endpoints and the result codes. The client's send forms are declared here
 * too, since every exported call of the client is built on them.
 */
#ifndef VYRA_VIDEO_MSG_H
#define VYRA_VIDEO_MSG_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include "libvyra_video_interface_export.h"
#include "vyra_os_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
#define VIDEO_STATIC_ASSERT static_assert
#else
#define VIDEO_STATIC_ASSERT _Static_assert
#endif

/* Request, reply and notification header (little-endian). In a reply uwSubMsgID holds the
 * result code; the request data, reply record or notification body follows directly. */
typedef struct VyraVideoNorthMsgHeader {
    uint32_t ulSenderTaskIndex; /* always 0 */
    uint16_t msgId;
    uint16_t uwSubMsgID;
    uint32_t ulParam1;
    uint32_t ulParam2;
} VyraVideoNorthMsgHeader;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoNorthMsgHeader, msgId) == 4, "msgId offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoNorthMsgHeader, uwSubMsgID) == 6, "uwSubMsgID offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoNorthMsgHeader, ulParam1) == 8, "ulParam1 offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoNorthMsgHeader, ulParam2) == 12, "ulParam2 offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoNorthMsgHeader) == 16, "VyraVideoNorthMsgHeader size");

#define VYRA_VIDEO_MSG_HEAD_LEN 16u
/* Header plus request data the client accepts: at most 0x3FFFF0 bytes of data. */
#define VYRA_VIDEO_MSG_MAX_LEN 0x400000u
#define VYRA_VIDEO_SYNC_TIMEOUT_MS 5000u
#define VYRA_VIDEO_NAME_LEN 16u

#define VYRA_VIDEO_SERVICE_PROC "VIDEO"
#define VYRA_VIDEO_SERVICE_TASK "VCTL"
#define VYRA_VIDEO_CLIENT_TASK "VAPI"
#define VYRA_VIDEO_API_PROC "VIDEO_API"
/* The client's own process name when it cannot learn it. */
#define VYRA_VIDEO_DEFAULT_SERVICE_NAME "RedarOdeDivOra"
#define VYRA_VIDEO_MSG_TASK_DEPTH 1024u
#define VYRA_VIDEO_ALL_CPUS_MASK 63u

/* Result codes of every exported call. */
#define VYRA_VIDEO_OK 0
#define VYRA_VIDEO_ERR 1
#define VYRA_VIDEO_ERR_PARAM 2
#define VYRA_VIDEO_ERR_PORT 3
#define VYRA_VIDEO_ERR_STATE 7
#define VYRA_VIDEO_ERR_UVC_STREAM 11

/* Request ids (msgId of the header and message id on the bus). 21, 74, 85..87, 100 and
 * 105..115 are not used. */
typedef enum VyraVideoMsgId {
    VYRA_VIDEO_MSG_INIT = 0,
    VYRA_VIDEO_MSG_EXIT = 1,
    VYRA_VIDEO_MSG_SET_ANDROID_OBJ = 2,
    VYRA_VIDEO_MSG_GET_ENC_NUM = 3,
    VYRA_VIDEO_MSG_GET_DEC_NUM = 4,
    VYRA_VIDEO_MSG_GET_VI_COUNT = 5,
    VYRA_VIDEO_MSG_GET_VI_PORT = 6,
    VYRA_VIDEO_MSG_GET_VO_COUNT = 7,
    VYRA_VIDEO_MSG_GET_VO_PORT = 8,
    VYRA_VIDEO_MSG_OPEN_VI_PORT = 9,
    VYRA_VIDEO_MSG_GET_VI_QUE_HANDLE = 10,
    VYRA_VIDEO_MSG_CLOSE_VI_PORT = 11,
    VYRA_VIDEO_MSG_SET_VI_PARAM = 12,
    VYRA_VIDEO_MSG_GET_VI_PARAM = 13,
    VYRA_VIDEO_MSG_SET_VI_CONNECT = 14,
    VYRA_VIDEO_MSG_SET_VI_DISCONNECT = 15,
    VYRA_VIDEO_MSG_VI_START = 16,
    VYRA_VIDEO_MSG_VI_STOP = 17,
    VYRA_VIDEO_MSG_VI_MODIFY_INPUT = 18,
    VYRA_VIDEO_MSG_GET_ORIENTATION = 19,
    VYRA_VIDEO_MSG_OPEN_VO_PORT = 20,
    VYRA_VIDEO_MSG_SET_VO_PARAM = 22,
    VYRA_VIDEO_MSG_SET_VO_QUE_HANDLE = 23,
    VYRA_VIDEO_MSG_GET_VO_PARAM = 24,
    VYRA_VIDEO_MSG_SET_VO_SRC = 25,
    VYRA_VIDEO_MSG_SET_SCREEN_OFFSET = 26,
    VYRA_VIDEO_MSG_VO_START = 27,
    VYRA_VIDEO_MSG_VO_STOP = 28,
    VYRA_VIDEO_MSG_VO_CLOSE = 29,
    VYRA_VIDEO_MSG_ENC_CREATE = 30,
    VYRA_VIDEO_MSG_ENC_DELETE = 31,
    VYRA_VIDEO_MSG_SET_ENC_PARAM = 32,
    VYRA_VIDEO_MSG_SET_ENC_H264_PARAM = 33,
    VYRA_VIDEO_MSG_SET_ENC_H265_PARAM = 34,
    VYRA_VIDEO_MSG_SET_ENC_QUE_HANDLE = 35,
    VYRA_VIDEO_MSG_GET_ENC_PARAM = 36,
    VYRA_VIDEO_MSG_ENC_START = 37,
    VYRA_VIDEO_MSG_ENC_STOP = 38,
    VYRA_VIDEO_MSG_SET_ENC_FEC_PARAM = 39,
    VYRA_VIDEO_MSG_DEC_CREATE = 40,
    VYRA_VIDEO_MSG_DEC_DELETE = 41,
    VYRA_VIDEO_MSG_SET_DEC_PARAM = 42,
    VYRA_VIDEO_MSG_SET_DEC_PARAMEX = 43,
    VYRA_VIDEO_MSG_SET_DEC_QUE_HANDLE = 44,
    VYRA_VIDEO_MSG_GET_DEC_PARAM = 45,
    VYRA_VIDEO_MSG_DEC_START = 46,
    VYRA_VIDEO_MSG_DEC_STOP = 47,
    VYRA_VIDEO_MSG_INIT_UVC = 48,
    VYRA_VIDEO_MSG_DEINIT_UVC = 49,
    VYRA_VIDEO_MSG_OPEN_UVC_PORT = 50,
    VYRA_VIDEO_MSG_SET_UVC_PARAM = 51,
    VYRA_VIDEO_MSG_SET_UVC_PARAM_EX = 52,
    VYRA_VIDEO_MSG_START_UVC_STREAM = 53,
    VYRA_VIDEO_MSG_STOP_UVC_STREAM = 54,
    VYRA_VIDEO_MSG_CLOSE_UVC_PORT = 55,
    VYRA_VIDEO_MSG_OPEN_MOUSE_PORT = 56,
    VYRA_VIDEO_MSG_SET_MOUSE_STM_PARAM = 57,
    VYRA_VIDEO_MSG_SET_MOUSE_QUE_HANDLE = 58,
    VYRA_VIDEO_MSG_MOUSE_CONNECT = 59,
    VYRA_VIDEO_MSG_MOUSE_START = 60,
    VYRA_VIDEO_MSG_MOUSE_STOP = 61,
    VYRA_VIDEO_MSG_CLOSE_MOUSE_PORT = 62,
    VYRA_VIDEO_MSG_SET_VI_CUTOUT_PARAM = 63,
    VYRA_VIDEO_MSG_SET_VI_PTZF_PARAM = 64,
    VYRA_VIDEO_MSG_GET_VI_CUTOUT_PARAM = 65,
    VYRA_VIDEO_MSG_GET_VI_PTZF_PARAM = 66,
    VYRA_VIDEO_MSG_EXECUT_VI_TRACKING_PARAM = 67,
    VYRA_VIDEO_MSG_GET_VI_PT_STATUS = 68,
    VYRA_VIDEO_MSG_GET_VI_AF_STATUS = 69,
    VYRA_VIDEO_MSG_SET_CAMERA_QUEUE_ID = 70,
    VYRA_VIDEO_MSG_SET_VIO_CALLBACK = 71,
    VYRA_VIDEO_MSG_GET_SNAPSHOT = 72,
    VYRA_VIDEO_MSG_START_ANNOTATION = 73,
    VYRA_VIDEO_MSG_SET_ANNOTATION_STATUS = 75,
    VYRA_VIDEO_MSG_SET_LOCAL_LOOP_INCONF = 76,
    VYRA_VIDEO_MSG_SET_REMOTE_LOOP_INCONF = 77,
    VYRA_VIDEO_MSG_START_MONITOR = 78,
    VYRA_VIDEO_MSG_UPDATE_MONITOR = 79,
    VYRA_VIDEO_MSG_STOP_MONITOR = 80,
    VYRA_VIDEO_MSG_SET_MONITOR_INTERVAL = 81,
    VYRA_VIDEO_MSG_MONITOR_SNAPSHOT = 82,
    VYRA_VIDEO_MSG_CLEAR_ALL_GRAPHICS = 83,
    VYRA_VIDEO_MSG_SHOW_GRAPHICS = 84,
    VYRA_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT = 88,
    VYRA_VIDEO_MSG_CHANGE_CONF_STATE = 89,
    VYRA_VIDEO_MSG_ENCODER_GET_STATUS = 90,
    VYRA_VIDEO_MSG_ENCODER_GET_ALL_STATUS = 91,
    VYRA_VIDEO_MSG_ENCODER_GET_CHR_STATISTICS = 92,
    VYRA_VIDEO_MSG_DECODER_GET_STATUS = 93,
    VYRA_VIDEO_MSG_DECODER_GET_ALL_STATUS = 94,
    VYRA_VIDEO_MSG_DECODER_GET_CHR_STATISTICS = 95,
    VYRA_VIDEO_MSG_ENC_FORCE_KEYFRAME = 96,
    VYRA_VIDEO_MSG_ENC_MODIFY_FRAME_RATE = 97,
    VYRA_VIDEO_MSG_GET_ENCODE_CAPABILITY = 98,
    VYRA_VIDEO_MSG_GET_DECODE_CAPABILITY = 99,
    VYRA_VIDEO_MSG_SET_WALLPAPER_INFO = 101,
    VYRA_VIDEO_MSG_OPEN_RE_ENCODE_VI_PORT = 102,
    VYRA_VIDEO_MSG_SET_DEC_MOVE_STATE = 103,
    VYRA_VIDEO_MSG_SET_APP_CAPTURE_PARAM = 104,
    VYRA_VIDEO_MSG_SELECT_VI_PORT = 116,
    VYRA_VIDEO_MSG_OPENCLOSE_VO_PORT = 117,
    VYRA_VIDEO_MSG_SET_LOOP_MODE = 118,
    VYRA_VIDEO_MSG_SET_LOOP_START = 119,
    VYRA_VIDEO_MSG_SET_VIRTUAL_VI_PARAM = 120,
    VYRA_VIDEO_MSG_OPEN_LOCAL_MOUSE = 121,
    VYRA_VIDEO_MSG_START_LOCAL_MOUSE = 122,
    VYRA_VIDEO_MSG_STOP_LOCAL_MOUSE = 123,
    VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_INDEPENDENT = 124,
    VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_PARAM = 125,
    VYRA_VIDEO_MSG_ATTACH_LOCAL_MOUSE = 126,
    VYRA_VIDEO_MSG_LOCAL_MOUSE_SHOW_ENABLE = 127,
    VYRA_VIDEO_MSG_SET_LOCAL_MOUSE_QUE_HANDLE = 128,
    VYRA_VIDEO_MSG_CLOSE_LOCAL_MOUSE = 129,
    VYRA_VIDEO_MSG_SET_REMOTE_MOUSE_BACKGRAND_AREA = 130,
    VYRA_VIDEO_MSG_UVC_REQ_I_FRAME = 131,
    VYRA_VIDEO_MSG_REPLACE_VI_PORT = 132,
    VYRA_VIDEO_MSG_CREATE_QUEUE = 133,
    VYRA_VIDEO_MSG_DESTROY_QUEUE = 134,
    VYRA_VIDEO_MSG_SET_ENC_PARAM_EX = 135,
    VYRA_VIDEO_MSG_GET_ENC_PARAM_EX = 136,
    VYRA_VIDEO_MSG_ENCODER_FREEZE = 137,
    VYRA_VIDEO_MSG_VI_ENABLE = 138,
    VYRA_VIDEO_MSG_VI_DISABLE = 139,
    VYRA_VIDEO_MSG_VO_ENABLE = 140,
    VYRA_VIDEO_MSG_VO_DISABLE = 141,
    VYRA_VIDEO_MSG_VERYFY_IMAGE = 142,
    VYRA_VIDEO_MSG_SET_SR_ENABLE = 143,
    VYRA_VIDEO_MSG_ADD_WINDOW = 144,
    VYRA_VIDEO_MSG_DELETE_WINDOW = 145,
    VYRA_VIDEO_MSG_SET_DEFAULT_IMAGE = 146,
    VYRA_VIDEO_MSG_CAMERA_CONTROL = 147,
    VYRA_VIDEO_MSG_SET_PRESET = 148,
    VYRA_VIDEO_MSG_CAM_GET_PRESET_COUNT = 149,
    VYRA_VIDEO_MSG_CAM_QUERY_PRESET = 150,
    VYRA_VIDEO_MSG_CAM_GET_BOUNDARY_STATE = 151,
    VYRA_VIDEO_MSG_VI_SET_EPTZ_MOVE_SPEED = 152,
    VYRA_VIDEO_MSG_GET_CAPABILITY = 153,
    VYRA_VIDEO_MSG_REAL_TIME_CALIBRATE = 154,
    VYRA_VIDEO_MSG_STOP_REAL_TIME_CALIBRATE = 155,
    VYRA_VIDEO_MSG_SET_DISPLAY_MODE = 156,
    VYRA_VIDEO_MSG_CREATE_OVERLAY_CHANNEL_PARAM = 157,
    VYRA_VIDEO_MSG_GET_OVERLAY_QUE_HANDLE = 158,
    VYRA_VIDEO_MSG_SET_OVERLAY_PARAM = 159,
    VYRA_VIDEO_MSG_DESTROY_OVERLAY_PARAM = 160,
    VYRA_VIDEO_MSG_ENABLE_OVERLAY_PARAM = 161,
    VYRA_VIDEO_MSG_INIT_ANDROID_OBJECTS = 162,
    VYRA_VIDEO_MSG_SET_ANDROID_MMEDIA_PROJECTION = 163,
    VYRA_VIDEO_MSG_VO_WINDOW_DESTROY = 164,
    VYRA_VIDEO_MSG_SET_CALLBACK = 165,
    VYRA_VIDEO_MSG_GET_VI_CHR_STATISTICS = 166,
    VYRA_VIEDO_MSG_SET_PRIVACY_COVER_STATE = 167,    VYRA_VIDEO_MSG_MAX_ID = 167
} VyraVideoMsgId;

/* The receiver names of every request. */
VYRA_VIDEO_INTERFACE_API extern const char NORTH_RECV_PROC_NAME[VYRA_VIDEO_NAME_LEN];
VYRA_VIDEO_INTERFACE_API extern const char NORTH_RECV_TASK_NAME[VYRA_VIDEO_NAME_LEN];

/* The description of a message task the library registers (its own task "VAPI"). */
typedef struct VyraVideoMsgTaskInfo {
    uint32_t used;                    /* set to 1 by the caller; not read */
    char taskName[VYRA_VIDEO_NAME_LEN];
    OsMsgHandler handler;
    uint32_t reserved;                /* 0; not read */
    uint32_t cpuMask;                 /* bits 0..5; 63 leaves the affinity as it is */
    uint32_t priority;                /* 0: ordinary scheduling; else real-time FIFO */
    uint32_t stackSize;               /* bytes; 0: the default */
    void *(*entry)(void *info);       /* the task's thread, given this description */
} VyraVideoMsgTaskInfo;

/* One-way request of the bare 16-byte header: 0, the bus error code, or 1. */
VYRA_VIDEO_INTERFACE_API int VyraVideoSendAsyncMsg(const VyraVideoNorthMsgHeader *header);
/* Synchronous request whose reply is a result only: the service's result code, 1 (client or
 * bus failure, no answer within 5000 ms, a reply that is not exactly 16 bytes) or 2 (a data
 * pointer with length 0, or more than 0x3FFFF0 bytes of data). Without a data pointer only
 * the header is sent. */
VYRA_VIDEO_INTERFACE_API int VyraVideoSendSyncMsgWithoutResponse(const VyraVideoNorthMsgHeader *header,
                                                                 const void *data, uint32_t dataLen);
/* Synchronous request with a reply record of exactly rspLen bytes, copied into rsp on result 0
 * only; a non-zero result of the service is returned as it is and rsp stays untouched. */
VYRA_VIDEO_INTERFACE_API int VyraVideoSendSyncMsg(const VyraVideoNorthMsgHeader *header, const void *data,
                                                  uint32_t dataLen, void *rsp, uint32_t rspLen);
/* The sender process name of requests; empty before VyraVideoInit, never null. */
VYRA_VIDEO_INTERFACE_API const char *VyraVideoGetServiceName(void);
/* The own process name is not available on this platform: always 1. */
VYRA_VIDEO_INTERFACE_API int GetSelfProcName(void);
VYRA_VIDEO_INTERFACE_API int VyraVideoSearchProcName(char *dest, uint32_t procId, uint32_t destSize);
VYRA_VIDEO_INTERFACE_API int VyraVideoSearchTaskName(char *dest, uint32_t taskId, uint32_t destSize);
/* Registers the task on the bus and starts its thread: 0, or 1. */
VYRA_VIDEO_INTERFACE_API int VyraVideoRegOneMsgTask(const VyraVideoMsgTaskInfo *task);
/* 0 when the mask is 63 or the affinity was set; 1 when it is refused (always for 0). */
VYRA_VIDEO_INTERFACE_API int SysCtrlTaskSetSchedMask(pthread_t thread, uint32_t mask);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_MSG_H */
