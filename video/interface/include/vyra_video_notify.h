/*
 * Notifications of the video service to the client library's task "VAPI": their ids, the
 * registered notification function, and the task's handlers.
 *
 * A notification is a one-way message from ("VIDEO", "VCTL") whose data is a VyraVideoNorthMsgHeader
 * header (msgId = the notification id) followed by the notification's body.
 */
#ifndef VYRA_VIDEO_NOTIFY_H
#define VYRA_VIDEO_NOTIFY_H

#include <stdint.h>
#include "libvyra_video_interface_export.h"
#include "vyra_video_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum VyraVideoNotifyId {
    VYRA_VIDEO_ON_LOCAL_LOOP_STATE_NOTIFY = 0,
    VYRA_VIDEO_ON_ENCODE_RESOURCE_INSUFFICIENT = 1,
    VYRA_VIDEO_ON_ENCODE_STATUS_NOTIFY = 2,
    VYRA_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY = 3,
    VYRA_VIDEO_ON_DECODE_STATUS_NOTIFY = 4,
    VYRA_VIDEO_ON_IFREAME_REQUEST = 5,
    VYRA_VIDEO_ON_WALLPAPER_DEC_OK_NOTIFY = 6,
    VYRA_VIDEO_ON_DECODE_DISPLAY_ERROR_NOTIFY = 7,
    VYRA_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY = 100,
    VYRA_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY = 101,
    VYRA_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY = 102,
    VYRA_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY = 103,
    VYRA_VIDEO_ON_FRAME_REQUEST_NOTIFY = 104,
    VYRA_VIDEO_ON_VI_PORT_EVENT_NOTIFY = 105,
    VYRA_VIDEO_ON_VIO_PORT_UPDATE_NOTIFY = 106,
    VYRA_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY = 107,
    VYRA_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY = 108,
    VYRA_VIDEO_ON_DISPLAY_DESTROY_LINK_NOTIFY = 109,
    VYRA_VIDEO_ON_DATA_AUX_ANNOTATION_CAP_READY_NOTIFY = 110,
    VYRA_VIDEO_ON_VIDEO_DIE_NOTIFY = 206,
    VYRA_VIDEO_ON_VIDEO_ACTIVATE_NOTIFY = 207,
    VYRA_VIDEO_ON_VIDEO_CAPABILITY_UPDATE = 208
} VyraVideoNotifyId;

#define VYRA_VIDEO_NOTIFY_TABLE_SIZE 32u
#define VYRA_VIDEO_LOOP_STATE_LEN 8u        /* {u32 action, u32 result} given for id 0 */
#define VYRA_VIDEO_DISPLAY_FRAME_LEN 80u    /* bodies of 107 and 109 */
#define VYRA_VIDEO_CAMERA_CTRL_RESULT_LEN 12u

/* Body of 107 and 109: the capture graph's report of a display window (the other bytes are
 * passed through unread). */
typedef struct VyraVideoDisplayWinInfo {
    uint32_t viPortId;
    uint8_t reserved0[64];
    uint8_t isDec;
    uint8_t reserved1[3];
    uint32_t surfaceId;
    uint32_t reportType; /* 0 first frame shown, else link destroyed */
} VyraVideoDisplayWinInfo;
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDisplayWinInfo, isDec) == 68, "isDec offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDisplayWinInfo, surfaceId) == 72, "surfaceId offset");
VIDEO_STATIC_ASSERT(offsetof(VyraVideoDisplayWinInfo, reportType) == 76, "reportType offset");
VIDEO_STATIC_ASSERT(sizeof(VyraVideoDisplayWinInfo) == VYRA_VIDEO_DISPLAY_FRAME_LEN, "VyraVideoDisplayWinInfo size");

/* Body of 4: the status of a decoded stream. */
typedef struct VideoDecodeStatusNotify {
    uint32_t streamNo;
    uint32_t frameRate;
    uint32_t reserved; /* 0 */
    uint32_t width;
    uint32_t height;
} VideoDecodeStatusNotify;
VIDEO_STATIC_ASSERT(sizeof(VideoDecodeStatusNotify) == 20, "VideoDecodeStatusNotify size");

/* The registered notification function: (notification id, data, length); its result is not
 * used. The data lives in the received message and is valid only during the call. */
typedef int (*VyraVideoNotifyFunc)(uint32_t id, void *data, uint32_t length);

/* The one process-wide registered function, null until set. Written and read as one atomic
 * word (VyraVideoSetCallback, VyraVideoInit and VyraVideoExit write it). */
VYRA_VIDEO_INTERFACE_API extern VyraVideoNotifyFunc g_vyraVideoCallBackPtr;

/* Registers the task "VAPI" and starts its thread; failures are logged. */
VYRA_VIDEO_INTERFACE_API void CreateRecvMsgProcEntry(void);
/* The task's bus handler: 0 when dispatched (or dropped as too short), 1 for a missing message
 * or data. */
VYRA_VIDEO_INTERFACE_API int VyraProcDealToNorthInterfaceMsg(TagMsgBlock *msg);
/* Dispatches one notification by its id. */
VYRA_VIDEO_INTERFACE_API void VyraVideoCtrlToNorthMsg(TagMsgBlock *msg, VyraVideoNorthMsgHeader *data, void *body,
                                                      uint32_t bodyLen);
/* The task's thread: runs the loop of "VAPI" until the bus stops. */
VYRA_VIDEO_INTERFACE_API void *VyraVideoToNorthInterfaceHandler(void *info);
/* The bus's own log lines: type 3 at error level, others traced. */
VYRA_VIDEO_INTERFACE_API void logprintf(uint32_t type, const char *text);

/* The named handlers: (message, header, body or null, body length) → the function's result. */
#define VYRA_VIDEO_NOTIFY_HANDLER(name)                                                        \
    VYRA_VIDEO_INTERFACE_API int name(TagMsgBlock *msg, VyraVideoNorthMsgHeader *data, void *body, uint32_t bodyLen)
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnLocalLoopStateNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnEncResourceInsufficient);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnEncodeOverloadStatusNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnReCreateDecNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnDecodeStateNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnWallPaperDecOkNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnDecDisplayAbnormalNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnVoPortPlugStateNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnVoPortDdcInfoNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnViPortPlusStateNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnViPortPixelInfoNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnVioPortUpdateNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnDisplayFirstFrameNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnCameraCtrlResultNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnDisplayDestroyLinkNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnVideoAnnotationReadyNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnVideoproxyDieNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnVideoproxyRestartNotify);
VYRA_VIDEO_NOTIFY_HANDLER(MsgOnVideoBgResourceInitReadyNotify);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_NOTIFY_H */
