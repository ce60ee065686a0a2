/*
 * Main control of the video service: the task VCTL with its bus handler, the dispatch of the
 * client's north requests and of the service's internal messages, the reply of a synchronous
 * request, the handling-time statistics, the main-control settings with their getters and
 * setters, the sub-CPU heartbeat, the push of the HDMI display parameters and the client's
 * registration.
 *
 * A north request is the client's 16-byte VyraVideoNorthMsgHeader and its body (the client's
 * headers); an internal message is the service's JBXV_S_MESSAGE (vyra_video_task_msg.h).
 */
#ifndef VYRA_VIDEO_MAIN_CTRL_H
#define VYRA_VIDEO_MAIN_CTRL_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_video_master_export.h"
#include "vyra_os_msg.h"
#include "vyra_video_conf.h"
#include "vyra_video_interface.h"
#include "vyra_video_msg.h"
#include "vyra_video_notify.h"
#include "vyra_video_service.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_vio.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Internal message ids VCTL itself sends or serves. */
#define VID_CHECK_SUBSYS_STATE 0x2008u
#define VIDEO_ALL_TASKS_READY 0x2061u
#define OS_MSG_PROC_STARTRESULT 0x200002u

/* The north table and the internal tables. */
#define VYRA_VIDEO_NORTH_TABLE_NUM 143u
#define VYRA_VIDEO_NORTH_MAX_ID 167u
#define VYRA_VIDEO_CAP_TABLE_NUM 2u
#define VYRA_VIDEO_SYS_TABLE_NUM 25u
#define VYRA_VIDEO_CONF_TABLE_NUM 54u
#define VYRA_VIDEO_MOUSE_TABLE_NUM 2u

/* Reply data above this many bytes is never sent (header and data within 4194304 bytes). */
#define VYRA_VIDEO_RESP_DATA_MAX 4194288u
/* Handling of this many ms or more is logged. */
#define VYRA_VIDEO_COST_WARN_MS 500u
#define VYRA_VIDEO_COST_LOG_MS 200u
#define VYRA_VIDEO_COST_LOG_PERIOD_MS 180000u
#define VYRA_VIDEO_COST_BUCKET_NUM 7u

/* A north handler: the bus message, its header, the body after the header and its length. */
typedef void (*VyraVideoNorthHandler)(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                      uint32_t bodyLen);
typedef struct VyraVideoNorthEntry {
    uint32_t msgId;
    VyraVideoNorthHandler pHandler; /* null: the request is logged and not answered */
} VyraVideoNorthEntry;

/* An internal handler: the 16-byte view of the bus message. */
typedef void (*JbxvMsgHandler)(const JBXV_S_MESSAGE *view);
/* What an internal message's Param1 holds for its handler: a plain value, or a pool buffer of
   Param2 bytes that the handler reads and gives back. A message of the second kind that did not
   bring a buffer is dropped before any handler sees it. */
#define JBXV_MSG_PARAM1_VALUE 0u
#define JBXV_MSG_PARAM1_BUFFER 1u
typedef struct JbxvMsgEntry {
    uint32_t msgId;
    JbxvMsgHandler pHandler; /* null: the message is dropped */
    uint32_t param1;         /* JBXV_MSG_PARAM1_VALUE or JBXV_MSG_PARAM1_BUFFER */
} JbxvMsgEntry;

/* Handling-time statistics of north requests. */
typedef struct JbxvNorthMsgCostStatInfo {
    uint32_t total;
    uint32_t buckets[VYRA_VIDEO_COST_BUCKET_NUM]; /* 0-5, 6-99, 100-199, 200-299, 300-399, 400-499, 500+ ms */
    uint32_t lastLogTime;
} JbxvNorthMsgCostStatInfo;
VIDEO_MASTER_STATIC_ASSERT(sizeof(JbxvNorthMsgCostStatInfo) == 36, "JbxvNorthMsgCostStatInfo size");

/* One record of the sub-CPU heartbeat table. */
#define JBXV_CPU_ID_ARR_SIZE 16u
#define JBXV_HEARTBEAT_LOST_CHECKS 12u
#define JBXV_SUBSYS_CHECK_EVERY 50u
typedef struct JbxvSubsysCheck {
    uint32_t Alive;
    uint32_t CpuID; /* 0xFFFFFFFF: free */
    uint32_t State;
    uint32_t Started;
    uint32_t CheckCnt;
    uint32_t NewTime;
    uint32_t LastTime;
} JbxvSubsysCheck;
VIDEO_MASTER_STATIC_ASSERT(sizeof(JbxvSubsysCheck) == 28, "JbxvSubsysCheck size");

/* The client's registration carried by VYRA_VIDEO_MSG_INIT. */
typedef struct VyraVideoNorthRegister {
    char northProcName[VYRA_VIDEO_NAME_LEN];
    char northTaskName[VYRA_VIDEO_NAME_LEN];
} VyraVideoNorthRegister;
VIDEO_MASTER_STATIC_ASSERT(sizeof(VyraVideoNorthRegister) == 32, "VyraVideoNorthRegister size");

/* HDMI display parameters of one slave output port. */
#define JBXV_SLAVE_VO_PORT_NUM 3u
#define JBXV_DISPLAY_CFG_INST_NUM 8u
typedef struct JbxvVoDisplayParam {
    uint32_t brightness;
    uint32_t contrast;
    uint32_t hue;
    uint32_t saturation;
    uint32_t colorSpace;
} JbxvVoDisplayParam;

/* ---- Task and dispatch --------------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API int JBXV_MCTask(TASK_INFO *self);
VYRA_VIDEO_MASTER_API int JBXV_MCHandler(TagMsgBlock *msg);
VYRA_VIDEO_MASTER_API void VyraVideoCtrlBranchMsg(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                  uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoSyncMsgResponse(TagMsgBlock *msg, const VyraVideoNorthMsgHeader *header,
                                                const void *data, uint32_t dataLen);
VYRA_VIDEO_MASTER_API void JBXV_BranchMsgCaptureCtrl(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_BranchMsgConfManage(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_BranchMsgSystemCtrl(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_BranchMsgDataAuxMouseCtrl(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JbxvNorthMsgCostStat(uint32_t msgId, uint32_t cost);
VYRA_VIDEO_MASTER_API const VyraVideoNorthEntry *VyraVideoNorthTable(void);
/* 1 once VCTL has entered its loop. */
VYRA_VIDEO_MASTER_API uint8_t JBXV_GetVctlReadyFlag(void);

/* ---- Initialisation ------------------------------------------------------------------------ */
VYRA_VIDEO_MASTER_API void JBXV_InitMsgQue(void);
VYRA_VIDEO_MASTER_API void JBXV_DeInitMsgQue(void);
VYRA_VIDEO_MASTER_API uint32_t VyraVideoInfoInit(const char *videoConfPath);
VYRA_VIDEO_MASTER_API void JBXV_InitMC(void);
VYRA_VIDEO_MASTER_API void JBXV_DeInitMC(void);
VYRA_VIDEO_MASTER_API void JBXV_InitMcSemaphore(void);
VYRA_VIDEO_MASTER_API void SetSmallLost(void);
VYRA_VIDEO_MASTER_API void JBXV_SendVideoInitOk2North(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void VyraVideoReset(void);

/* ---- Settings ------------------------------------------------------------------------------ */
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetInitFlag(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetInitFlag(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetH264TarCIFEncDefine(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetH264TarCIFEncDefine(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetMultiSliceMode(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetMultiSliceMode(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetRestrictAusFmt(void);
VYRA_VIDEO_MASTER_API uint16_t JBXV_GetSecCloseTime(void);
VYRA_VIDEO_MASTER_API uint16_t JBXV_SetSecCloseTime(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetSuperDecodeMode(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetRtpMode(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetRtpMode(uint32_t value);
VYRA_VIDEO_MASTER_API uint16_t JBXV_GetMTU(void);
VYRA_VIDEO_MASTER_API uint16_t JBXV_SetMTU(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetDecIFrameInterval(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetDecIFrameInterval(uint32_t value);
VYRA_VIDEO_MASTER_API uint8_t DecMsgCVFree(void);
VYRA_VIDEO_MASTER_API void JBXV_SetDecMsgCVFree(uint8_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetDecOutputMode(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetFrAdaptMode(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetFrAdaptMode(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetSecSmallLostEnable(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetSecSmallLostEnable(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t *JBXV_GetSecSmallLostEnableAddr(void);
VYRA_VIDEO_MASTER_API uint8_t JBXV_GetEncParamShield(void);
VYRA_VIDEO_MASTER_API uint8_t JBXV_SetEncParamShield(uint32_t value);
/* The mouse-to-decoder map: 255 entries, 0xFFFFFFFF for none. */
#define JBXV_MOUSE_MAP_NUM 255u
VYRA_VIDEO_MASTER_API void JBXV_SetInitMouseNoToDecNo(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetMouseNoToDecNo(uint32_t mouseNo);
/* 1 when either number is above 254. */
VYRA_VIDEO_MASTER_API uint32_t VyraVideoSetMouseInfo(uint32_t mouseNo, uint32_t decNo);
/* 255 for a mouse number above 254. */
VYRA_VIDEO_MASTER_API uint32_t VyraVideoGetDecNoByMouseNo(uint32_t mouseNo);
/* now - earlier of two 32-bit millisecond counts, across the wrap of the counter. */
VYRA_VIDEO_MASTER_API uint64_t JBXV_CalculateTimeDiff(uint32_t now, uint32_t earlier);
/* Records a task message handled by the main control in the debug shell's message record. */
VYRA_VIDEO_MASTER_API void JBXV_McRecordMsg(const JBXV_S_MESSAGE *msg);
/* The codec capability setting force_strm_type (3 at load). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetForceStrmType(void);
VYRA_VIDEO_MASTER_API void JBXV_SetForceStrmType(uint32_t value);

/* ---- Heartbeat and HDMI push --------------------------------------------------------------- */
VYRA_VIDEO_MASTER_API JbxvSubsysCheck *JBXV_GetSubsysCheckPtr(uint32_t cpuId);
VYRA_VIDEO_MASTER_API void JBXV_McCreateSystemStateTimer(void);
VYRA_VIDEO_MASTER_API void JBXV_McDeleteSystemStateTimer(void);
VYRA_VIDEO_MASTER_API void JBXV_McInitSubsysCheck(void);
VYRA_VIDEO_MASTER_API void JBXV_McCheckSubsysTime(void);
VYRA_VIDEO_MASTER_API void JBXV_McRecordCpuStatus(uint32_t cpuId, uint32_t alive);
VYRA_VIDEO_MASTER_API void JBXV_McCheckSubSysStateMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API uint32_t VyraVideoVoDisplayParamInit(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetSlaveHDMIVoDisplayParam(uint32_t port, uint32_t type, uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t ConvertVyraOmConfigKeyAndSet(const char *key, uint32_t port, uint32_t value);

/* ---- North requests of the initialisation -------------------------------------------------- */
VYRA_VIDEO_MASTER_API void VideoDealInit(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                         uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealExit(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                         uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealSetAndroidObjects(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                      uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealSetVirtualParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                    uint32_t bodyLen);

/* ---- Engines and stream managers ----------------------------------------------------------- */
#define VIDEO_IN_ENG_NUM 100u
#define VIDEO_OUT_ENG_NUM 65u
#define VIDEO_ENC_STM_MGR_NUM 12u
#define VIDEO_DEC_STM_MGR_NUM 12u
#define VIDEO_VIRTUAL_IN_FIRST 18u
#define VIDEO_VIRTUAL_IN_LAST 27u
VYRA_VIDEO_MASTER_API uint32_t VideoInEngInit(void);
VYRA_VIDEO_MASTER_API uint32_t VideoOutEngInit(void);
VYRA_VIDEO_MASTER_API void VideoEncStmManagerInit(void);
VYRA_VIDEO_MASTER_API void VideoDecStmManagerInit(void);
/* 0 with the engine opened, 1 null out, 3 port out of range, 5 port not present. */
/* The start flag of an encoder stream (its number 96 to 107, or its slot 0 to 11): 1 after a
 * successful start; 0 otherwise and for any other value. Read from the conference's tasks. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetEncIsStart(uint32_t encoder);
/* The parameters of an output nobody configured yet; the other fields are left as they are. 0, 1
 * for null. */
VYRA_VIDEO_MASTER_API uint32_t VideoInitOutPortParam(VyraVideoOutPortParam *param);
/* The port information of an output nobody configured: port 65 (none), every other field zero.
 * 0, 1 for null. */
VYRA_VIDEO_MASTER_API uint32_t VideoInitOutPortInfo(VyraVideoOutPortInfo *info);
VYRA_VIDEO_MASTER_API uint32_t VideoGetInEngNoByViPort(uint32_t viPort, uint32_t *inEngNo);
VYRA_VIDEO_MASTER_API uint32_t VideoGetOutEngNoByVoPort(uint32_t voPort, uint32_t *outEngNo);
VYRA_VIDEO_MASTER_API void VideoDealSelectViPort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                 uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealOpenCloseVoPort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                    uint32_t bodyLen);

/* ---- Notifications -------------------------------------------------------------------------- */
/* What the decoder side reports of a decoded stream. */
typedef struct VideoDecodeInfo {
    uint32_t unused; /* the format report's word after the frame rate */
    uint32_t streamNo;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t colorDepth;
    uint32_t colorGamut;
    uint32_t dynamicRange;
} VideoDecodeInfo;
VIDEO_MASTER_STATIC_ASSERT(sizeof(VideoDecodeInfo) == 32, "VideoDecodeInfo size");
/* 0 sent; 1 no client registered, no memory or a bus failure; 2 payload above 4194288 bytes.
 * Callable from any thread. */
VYRA_VIDEO_MASTER_API uint32_t VideoSendNotifyMsg(uint32_t notifyId, uint32_t param1, uint32_t param2,
                                                  const void *data, uint32_t dataLen);
/* A port notification (100 to 103): one that cannot be sent is kept and sent again after the
 * client's next initialisation. VCTL only. */
VYRA_VIDEO_MASTER_API uint32_t VideoSendPortNotifyMsg(uint32_t notifyId, const void *data, uint32_t dataLen);
VYRA_VIDEO_MASTER_API uint32_t VideoNotifyDecodeStatus(const VideoDecodeInfo *decodeInfo);
VYRA_VIDEO_MASTER_API uint32_t VideoNotifyDecodeIframeReq(uint32_t streamNo);
VYRA_VIDEO_MASTER_API uint32_t VideoNotifyWallPaperDecodeOk(uint32_t inEngNo);
VYRA_VIDEO_MASTER_API int JbxvDealWinReportCallback(const VyraVideoDisplayWinInfo *winInfo);
/* Hands the window-report callback to the capture graph: its result. */
VYRA_VIDEO_MASTER_API int RegisterJbxvToVlinkFunc(void);
VYRA_VIDEO_MASTER_API void VideoDealSetCallback(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealGetSnapshot(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                uint32_t bodyLen);
/* The UVC output requests (50 to 55 and 131). */
VYRA_VIDEO_MASTER_API void VideoDealOpenUvcPort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealSetUvcParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealSetUvcParamEx(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                  uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealStartUvcStm(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealStopUvcStm(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                               uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealCloseUvcPort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                 uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealForceKeyFrame(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                  uint32_t bodyLen);
/* VIDEO_CAP_CREATE (sub id the camera's stream, 130 to 217) and VIDEO_CAP_DELETE (sub id the
 * camera's index): open and close a camera under the capture semaphore. */
VYRA_VIDEO_MASTER_API void JBXV_McDealCaptureCreateMsg(const JBXV_S_MESSAGE *msg);
VYRA_VIDEO_MASTER_API void JBXV_McDealCaptureDeleteMsg(const JBXV_S_MESSAGE *msg);
/* Camera presets (149, 150), super resolution (143) and capture filter windows (144, 145). */
VYRA_VIDEO_MASTER_API void VideoDealCamGetPresetCount(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                      uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealCamQueryPreset(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                   uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealSetSrEnable(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealAddFilterWindow(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDeleteFilterWindow(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                       uint32_t bodyLen);
/* Capture, UVC and slave events turned into notifications (105, 104, the UVC ids) or settings. */
VYRA_VIDEO_MASTER_API void JBXV_HandleScreenCapStatus(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_HandleScreenViMotion(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_HandleScreenCapContent(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_FrashFrameRequest(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_DeviceUvcInfo(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealSlaveDebugLogMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealSetMasterDecoderMainMsg(const JBXV_S_MESSAGE *view);
/* Output-port plug state (notification 100) and display capability (101) from the device layer. */
VYRA_VIDEO_MASTER_API void JBXV_DeviceVoPlugStatus(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_DeviceVoDdcInfo(const JBXV_S_MESSAGE *view);
/* Input-port plug state (notification 102; Param1 a pool copy of the device layer's 960-byte
 * record) and pixel information (103; Param1/Param2 the 1104-byte record) from the device layer. */
VYRA_VIDEO_MASTER_API void JBXV_DeviceViPlugStatus(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_DeviceViPortInfo(const JBXV_S_MESSAGE *view);
/* The video proxy died: ports reported unplugged (102, 100), 206, the loop stopped, encoders,
 * decoders and routes deleted, the device manager registered again. */
VYRA_VIDEO_MASTER_API void JbxvDealVideoproxyDie(const JBXV_S_MESSAGE *view);
/* Camera boundary state (151; port in the sub id, the 8-byte record always sent) and EPTZ move
 * speed (152; always answered). */
VYRA_VIDEO_MASTER_API void VideoDealCamGetBdSt(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                               uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViSetEptzMoveSpeed(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                       uint32_t bodyLen);
/* Extended encoder parameters: set (135, a 24-byte body, else not answered) and get (136, the
 * 24-byte record answered in every case); the encoder's real size (0x2034). */
VYRA_VIDEO_MASTER_API void VideoDealEncoderSetParamEx(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                      uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderGetParamEx(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                      uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void JBXV_McDealEncRealSizeMsg(const JBXV_S_MESSAGE *view);
/* UVC device (48, 49), annotation (75), shared queues (133, 134), calibration (154, 155), display
 * mode (156), input statistics (166), privacy cover (167); readiness and display events. */
VYRA_VIDEO_MASTER_API void VideoDealUvcInitDevice(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealUvcDeInitDevice(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealSetAnnotationStatus(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealCreateQueue(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDestroyQueue(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoRealTimeCalibrate(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoStopRealTimeCalibrate(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealSetDisplayMode(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViGetChr(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealSetPrivacyCoverState(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoAnnotationReadyNotify(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void VideoBgResourceInitReadyNotify(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void VideoHardEncodeCapReadyNotify(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealDecDisplayAbnormalMsg(const JBXV_S_MESSAGE *view);
/* System-control messages about the device side (0x2053 to 0x2072). */
VYRA_VIDEO_MASTER_API void JbxvDealThirdPartyUsedDevice(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JbxvCreateMasterAiLink(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JbxvDeleteMasterAiLink(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JbxvDealPrivacyCoverError(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JbxvDealKillProcess(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JbxvDealSetCamOmCfg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JbxvDealVideoproxyInitOk(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JbxvDealWinGetFirstFrame(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JbxvDealCamCtrlResult(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JbxvDealWinDestroyLink(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JbxvDealMediaControlDiedEvent(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JbxvDealPrivacyCoverReady(const JBXV_S_MESSAGE *view);
/* The LED layout check of the output ports (0x206a) and the local loop start from VIO (0x2032). */
VYRA_VIDEO_MASTER_API void VideoCheckLedLayoutMode(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void VideoMcDealStartLocalLoop(const JBXV_S_MESSAGE *view);
/* The decoder requests (40 to 47, 93 to 95). */
VYRA_VIDEO_MASTER_API void VideoDealVerifyImage(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDecoderCreate(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDecoderDelete(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDecoderSetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDecoderSetParamEx(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDecoderSetQueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDecoderGetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDecoderStart(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDecoderStop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDecoderGetStatus(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDecoderGetStatusInfos(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDecoderGetChrStatistics(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
/* Wallpaper (101), anti-jitter (103), application capture (104), overlays (157 to 161). */
VYRA_VIDEO_MASTER_API void VideoDealSetWallPaperInfo(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealSetDecMoveState(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealSetAppCaptureParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealCreateOverlayParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealGetOverlayQueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealSetOverlayParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealDestroyOverlayParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEnableOverlayParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
/* Camera cut-out, PTZF and tracking requests (63 to 70). */
VYRA_VIDEO_MASTER_API void VideoDealSetViCutoutParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealSetViPtzfParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealGetViCutoutParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealGetViPtzfParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealExecutViTrackingParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealGetViPtStatus(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealGetViAfStatus(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoSetFaceQueueIdToCamera(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
/* The output-port requests (7, 8, 20, 22 to 29, 140, 141, 146, 164). */
VYRA_VIDEO_MASTER_API void VideoDealGetVoCount(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealGetVoPort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoOpen(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoSetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoSetQueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoGetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoSetSrc(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoSetScreenOffset(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoStart(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoStop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoClose(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoEnable(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoDisable(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoSetDefaultImage(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVoNotifyWindowDestroyed(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
/* The mouse requests (56, 58 to 62, 121 to 130). */
VYRA_VIDEO_MASTER_API void VideoDealMouseOpen(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealMouseSetQueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealMouseConnect(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealMouseStart(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealMouseStop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealMouseClose(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealLocalMouseOpen(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealLocalMouseStart(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealLocalMouseStop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealLocalMouseSetIndependent(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealLocalMouseSetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealLocalMouseAttach(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealLocalMouseShowEnable(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealLocalMouseSetQueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealLocalMouseClose(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealRemoteMouseSetBackgroundArea(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
/* The input-port requests (5, 6, 9 to 19, 71, 132, 137 to 139, 162, 163). */
VYRA_VIDEO_MASTER_API void VideoDealGetViCount(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealGetViPort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViOpen(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViGetQueueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViClose(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViSetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViGetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViConnect(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViDisconnect(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViStart(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViStop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViModifyInput(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealGetOrientation(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealVioSetCallback(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViReplacePort(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViFreeze(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViEnable(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealViDisable(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealAndroidInit(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealAndoirdProjection(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
    uint32_t bodyLen);
/* The advanced-queue client side (88; the server name, terminated within the body). */
VYRA_VIDEO_MASTER_API void VideoDealAdvancedQueueClientInit(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header,
                                                            void *body, uint32_t bodyLen);
/* The loop's mode (118; a 16-byte body, answered with the handle) and start or stop (119). */
VYRA_VIDEO_MASTER_API void VideoDealSetLoopMode(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealStartLoop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                              uint32_t bodyLen);
/* Camera control (147): always answered; 1788 bytes for command 17, 16 for command 19. */
VYRA_VIDEO_MASTER_API void VideoDealCameraControl(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                  uint32_t bodyLen);
/* The capability requests (98, 99 and 153): always answered, result 0. */
VYRA_VIDEO_MASTER_API void VideoDealGetEncodeCapability(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                        uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealGetDecodeCapability(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                        uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealGetCapability(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                  uint32_t bodyLen);
/* The codec task's capability report (Param1 a type-1 buffer of 76-byte records, Param2 its
 * length); the buffer is always returned. */
VYRA_VIDEO_MASTER_API void JBXV_McDealSetCodecCapability(const JBXV_S_MESSAGE *msg);
/* The encoder stream requests (30 to 39, 90 to 92, 96 and 97). */
VYRA_VIDEO_MASTER_API void VideoDealEncoderCreate(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                  uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderDelete(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                  uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderSetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderSetQueHandle(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                        uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderGetParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                    uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderStart(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                 uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderStop(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderSetFecParam(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                       uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderGetStatus(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                     uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderGetStatusInfos(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                          uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderGetChrStatistics(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header,
                                                            void *body, uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderForceKeyFrame(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header, void *body,
                                                         uint32_t bodyLen);
VYRA_VIDEO_MASTER_API void VideoDealEncoderModifyFrameRate(TagMsgBlock *msg, VyraVideoNorthMsgHeader *header,
                                                           void *body, uint32_t bodyLen);

/* ---- Decoder side of main control ----------------------------------------------------------
 * The handlers run on VCTL one at a time (the two mouse handlers on VMOUSE). A handler marked
 * "takes the lock" takes m_stJbxvMcConfSem itself and gives it back on every path: never call it
 * with the semaphore held (it is not recursive). The conference media control calls the plain
 * functions marked "lock held" with the semaphore already taken; they never take it. */
/* 0x203c: FEC capability of a decoder stream (sub id stream, Param1 capability); takes the lock
 * for its reads. */
VYRA_VIDEO_MASTER_API void JBXV_McDealSetDecTNDCapMsg(const JBXV_S_MESSAGE *view);
/* 0, or 1 refused or failed (lock held). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealSetDecTNDCap(uint32_t decStmNo, uint32_t cap);
/* 0x2016 state report, 0x2017 I-frame request, 0x2018 received IDR, 0x200e format report,
 * 0x200f recreate done: each takes the lock. */
VYRA_VIDEO_MASTER_API void JBXV_McDealDecReportStateMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealDecRequestIFrameMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealDecReportRecvIFrameMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealDecReportFmtMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_ReportReCreateDecDone(const JBXV_S_MESSAGE *view);
/* 0x200b, 0x200c create and delete results, 0x2019 unsupported resolution: traced only. */
VYRA_VIDEO_MASTER_API void JBXV_McDealDecCreateResultMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealDecResultAckMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealDecUnSuppFormatMsg(const JBXV_S_MESSAGE *view);
/* 0x202f need-report (takes the lock); the work: {count <= 16, then {port, flag} pairs}; 0 or 1
 * (lock held). */
VYRA_VIDEO_MASTER_API void JBXV_McDealSetDecNeedReportMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealSetDecNeedReport(const uint32_t *param);
/* 0x203a local lost rate (sub id stream, Param1 rate); takes the lock for its reads. */
VYRA_VIDEO_MASTER_API void JBXV_McDealLocLostRateMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealLocLostRate(uint32_t decStmNo, uint32_t lostRate);
/* 0x201f start, 0x2024 delete, 0x2025 pause, 0x2028 recreate of a decoder stream: each takes the
 * lock. */
VYRA_VIDEO_MASTER_API void JBXV_McDealDecOneStmMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealDelDecStmMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealPauseDecStmMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealDecReCreateMsg(const JBXV_S_MESSAGE *view);
/* The decoder discard mode (2 at start): a new one goes to VSPC of every slave control CPU. */
VYRA_VIDEO_MASTER_API void JBXV_McDealSetDecodeDiscardMode(uint32_t mode);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McGetDecDiscardMode(void);
/* A looped or KXUP stream's format for the client: 0, or 1 for a stream above 27. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealDecReportKxupFmt(uint32_t decStmNo, uint32_t width, uint32_t height,
                                                           uint32_t frameRate);
/* Wallpaper decoders: 0x2012 format (Param1 the stream number), 0x2029 parameter (512 bytes),
 * 0x202a create and 0x202b delete (sub id location, Param1 stream). No lock. */
VYRA_VIDEO_MASTER_API void JBXV_McDealWallPaperDecReportFmtMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealWallpaperMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealWallpaperDecCreateMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void JBXV_McDealWallpaperDecDeleteMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API uint32_t JBXV_MC_CreateWallpaperDecoder(uint32_t stream, uint32_t location);
VYRA_VIDEO_MASTER_API uint32_t JBXV_MC_DeleteWallpaperDecoder(uint32_t stream, uint32_t location);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealWallpaperDecReportFmt(uint32_t stream);
/* Mouse data: from the OS video layer's thread (copied, posted to VMOUSE; the caller keeps its
 * buffer), and the two VMOUSE handlers (0x2040 to VIO, 0x2041 to SWHV). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_Mouse_ProcessOsOutputMouseInfo(const void *buffer, uint32_t length,
                                                                   uint32_t stream);
/* The OS video layer's mouse-information callback (its send-function form): 0 posted, 1 not. */
VYRA_VIDEO_MASTER_API int JBXV_ReportMouseInfo(const void *buffer, unsigned length, unsigned stream);
VYRA_VIDEO_MASTER_API void JBXV_DealUpdateMouseInfoMsg(const JBXV_S_MESSAGE *view);
VYRA_VIDEO_MASTER_API void VyraVideoDealSendMouseInfoMsg(const JBXV_S_MESSAGE *view);
/* Task VMOUSE: its entry and bus handler. */
VYRA_VIDEO_MASTER_API int JBXV_DECMOUSETask(TASK_INFO *self);
VYRA_VIDEO_MASTER_API int JBXV_DataAuxMouseHandler(TagMsgBlock *msg);
/* Conference flags (plain words, no lock): auxiliary-stream delay, H.264 CIF target, H.263
 * terminal type (always 0). The other flags are the conference media control's calls. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetIsAuxDelay(void);
VYRA_VIDEO_MASTER_API void JBXV_SetIsAuxDelay(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetH264TarCIFEnc(void);
VYRA_VIDEO_MASTER_API void JBXV_SetH264TarCIFEnc(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetH263TermType(void);

/* ---- Loops in a conference: the switching steps (VCTL; caller holds the lock) --------------- */
VYRA_VIDEO_MASTER_API uint32_t JBXV_LocLoopInConf(uint32_t open, uint32_t encStmNo, uint32_t decStmNo);
/* The switch's error of a failed open or close is returned; the requested state is recorded
 * in every case. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_RemLoopInConf(uint32_t decStmNo, uint32_t encStmNo, uint32_t open);
VYRA_VIDEO_MASTER_API uint32_t JBXV_EncIsLocalLooping(uint32_t encStmNo);

/* ---- Value maps of the converters ---------------------------------------------------------- */
/* FEC scheme of the client's records (0 "SEC2", 1 "SEC3", 2 "SEC6", 3 none) to the engine's
 * (23, 12, 13, 0) and back. */
VYRA_VIDEO_MASTER_API uint32_t VideoSwitchSecTypeToJbxv(uint32_t northType);
VYRA_VIDEO_MASTER_API uint32_t VideoSwitchSecTypeToVyra(uint32_t internalType);
/* Stream types 0, 1 and 2 are copied; any other value leaves *to unchanged. */
VYRA_VIDEO_MASTER_API void VideoSwitchStrmType(uint32_t from, uint32_t *to);
/* An encoder's stream type: the one force_strm_type forces (0 to 2), else the requested one. */
VYRA_VIDEO_MASTER_API uint32_t VideoForcedEncStrmType(uint32_t requested);

/* The client's encoder and decoder records to the conference records and back: 0, or 1 for a
 * null argument (nothing written). */
VYRA_VIDEO_MASTER_API uint32_t VideoSetEncParam(const VyraVideoEncParam *srcParam, JBX_V_ENC_PARAMS *dstParam);
VYRA_VIDEO_MASTER_API uint32_t VideoGetEncParam(const JBX_V_ENC_PARAMS *srcParam, VyraVideoEncParam *dstParam);
VYRA_VIDEO_MASTER_API uint32_t VideoSetDecParam(const VyraVideoDecParam *srcParam, JBX_V_DEC_PARAMS *dstParam);
VYRA_VIDEO_MASTER_API uint32_t VideoGetDecParam(const JBX_V_DEC_PARAMS *srcParam, VyraVideoDecParam *dstParam);

/* Codec-specific parameter blocks: "Switch" the client's block to the conference's, "Change"
 * back. 0, or 1 for a null argument (nothing written). */
VYRA_VIDEO_MASTER_API uint32_t VideoSwitchH263Param(const VyraVideoH263Param *src, JBX_V_H263_PARAMS *dst);
VYRA_VIDEO_MASTER_API uint32_t VideoChangeH263Param(const JBX_V_H263_PARAMS *src, VyraVideoH263Param *dst);
VYRA_VIDEO_MASTER_API uint32_t VideoSwitchH264Param(const VyraVideoH26xParam *src, JBX_V_H264_PARAMS *dst);
VYRA_VIDEO_MASTER_API uint32_t VideoChangeH264Param(const JBX_V_H264_PARAMS *src, VyraVideoH26xParam *dst);
VYRA_VIDEO_MASTER_API uint32_t VideoSwitchH265Param(const VyraVideoH26xParam *src, JBX_V_H265_PARAMS *dst);
VYRA_VIDEO_MASTER_API uint32_t VideoChangeH265Param(const JBX_V_H265_PARAMS *src, VyraVideoH26xParam *dst);
VYRA_VIDEO_MASTER_API uint32_t VideoSwitchFecParam(const VyraVideoFecParam *src, JBX_V_FEC_PARAMS *dst);

/* The conference's statistics records to the client's: 0, or 1 for a null argument (nothing
 * written, the argument named in the log). The encoder status takes the codec family from the
 * encoder's parameters. */
VYRA_VIDEO_MASTER_API uint32_t VideoSwitchEncStatistics(const JBX_V_ENC_STATISTICS *src, VyraVideoEncStatus *status,
                                                        const JBX_V_ENC_PARAMS *encInfo);
VYRA_VIDEO_MASTER_API uint32_t VideoSwitchDecStatistics(const JBX_V_DEC_RECV_STATISTICS *src,
                                                        VyraVideoDecStatus *status);
VYRA_VIDEO_MASTER_API uint32_t VideoSwitchEncChrStatistics(const JBX_V_ENC_CHR_STATISTICS *src,
                                                           VyraVideoEncChrStatistics *dst);
VYRA_VIDEO_MASTER_API uint32_t VideoSwitchDecChrStatistics(const JBX_V_DEC_CHR_STATISTICS *src,
                                                           VyraVideoDecChrStatistics *dst);

/* The client's output source to the output logic's layout (zeroed by the caller): 0, 2 for a
 * null argument. One sub-picture to the logic's picture record: 0, 2 for a null argument. */
VYRA_VIDEO_MASTER_API uint32_t VideoSwitchVoMultiPicInfo(const VyraVideoOutMultiPic *north, VIO_S_VO_MULTIPIC *vio);
VYRA_VIDEO_MASTER_API uint32_t VideoSwitchSubPicInfo(const VyraVideoSubPicFullParam *north,
                                                     VIO_S_BASE_PIC_INFO *vio);

/* The client's registered names (empty before the first INIT), copied with their NUL. */
VYRA_VIDEO_MASTER_API void JBXV_GetNorthRegister(VyraVideoNorthRegister *out);

/* ---- Encoder side, conference flags and loops: what other layers call ----------------------
 * The lock named with each function is m_stJbxvMcConfSem, the main-control lock over the stream
 * and port records (a binary semaphore, not recursive: a thread that holds it and takes it again
 * aborts in debug builds). "Caller holds the lock" means the function reads or writes those
 * records and never takes the lock itself; "takes the lock" means it must be called without it.
 * Lock order: m_stJbxvMcConfSem, then m_stJbxvMcCapSem. Results: 0 success, else the failing
 * check's code. */

/* Brings encoder stream 96..107 into service: checks, switch routes (not for an inner recreate
 * nor a local loop outside a conference), encoder port recorded. Caller holds the lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealEncOneStm(uint32_t encStmNo, uint32_t bInnerReCreate, uint32_t shareQHandle);
/* Pushes changed parameters to the running encoder of the stream. Caller holds the lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealUpdateEnc(uint32_t encStmNo);
/* Recreates the encoder of the stream (bUpdateEnc 0) or updates it in place (bUpdateEnc 1).
 * Caller holds the lock (and, on the recreate message, the capture lock after it); takes none. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealEncReCreate(uint32_t encStmNo, uint32_t bInnerReCreate, uint32_t bUpdateEnc);
/* Recreates the stream on the software H.264 encoder (at most 1920x1080 at 60 fps when both
 * sides were larger). Caller holds the lock (its message handler takes it). */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealSWEncReCreate(uint32_t encStmNo);
/* The switch routes of a stream (encoder 96..107, decoder 0..27, mouse 200..204): 0, 1 for
 * another number or a missing record, or the failing channel's code. Caller holds the lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McAddSwhvRouter(uint32_t stmNo, uint32_t stmType, uint32_t portNo,
                                                   uint32_t shareQHandle);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McAddSwhvRouteLoc(uint32_t stmNo, uint32_t unused, uint32_t dir);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McAddSwhvRouteRem(uint32_t stmNo, uint32_t portNo, uint32_t dir,
                                                     uint32_t shareQHandle);
/* Deletes one switch channel, or all of them; reads no record, any lock state. */
VYRA_VIDEO_MASTER_API void JBXV_McDelSwhvRoute(uint32_t stmNo, uint32_t isLocOrRem, uint32_t dir);
VYRA_VIDEO_MASTER_API void JBXV_McDelAllSwhvRoute(void);
/* Joins a channel to another in the switch; changes the FEC capability of a channel: 0 sent, 1 not. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McConfDoSwitchVideo(uint32_t srcStmNo, uint32_t srcIsLocOrRem, uint32_t encId,
                                                       uint32_t dstStmNo, uint32_t dstIsLocOrRem);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McConfDoModifyEncSecCap(uint32_t stmNo, uint32_t isLocOrRem, uint32_t coderId,
                                                           uint32_t value);
/* The FEC capability on both channels of a stream, remote first. Caller holds the lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McConfSetAnitLostPack(uint32_t stmNo, uint32_t unused, uint32_t secCap);
/* The FEC capability (TND) of an encoder stream from an anti-packet-loss value; kept pending while
 * the port is not ready. Caller holds the lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McSetEncTNDCap(uint32_t encStmNo, uint32_t antiPktLoss);
/* An I-frame of an encoder stream (force 1, or a pending request): from the far end in a remote
 * loop, else from the stream processing of the encoder's CPU. Caller holds the lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_DealSetIFrame(uint32_t encStmNo, uint32_t force);
/* An I-frame of an encoder port with requests merged within 1500 ms of the last one sent;
 * requestFlag 0 only sends a merged request once the window is over. VCTL only; caller holds
 * the lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McEncUpdateIFrm(uint32_t encPortNo, uint32_t value, uint32_t requestFlag);
/* An I-frame of a decoder port with requests merged within 500 ms of the last one sent (ulReq 0
 * only sends a merged request once the window is over): from the far end, or from the local
 * encoder a loop shows. 0 sent, merged or not needed; 1 refused or failed. VCTL only; caller
 * holds the lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDecReqIFrame(uint32_t decPortNo, uint32_t ulReq);
/* A decoder stream's new FEC capability to the switch (sub id the stream, Param1 side | coder << 8
 * | value << 16): 0 sent, 1 not. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McConfDoModifyDecSecCap(uint32_t strmNo, uint8_t isLocOrRem, uint8_t coderId,
                                                           uint8_t val);
/* Per decoder port: the clock (ms) of the last I-frame request sent, and 1 while a merged request
 * waits to be sent. Zero at start, never reset. */
VYRA_VIDEO_MASTER_API extern uint32_t g_jbxvDecIFrmReqTime[28];
VYRA_VIDEO_MASTER_API extern uint32_t g_jbxvDecIFrmReqPending[28];
/* The re-decode mode flag last set by the conference (shown by the debug shell only). */
VYRA_VIDEO_MASTER_API extern uint32_t g_bJbxvSetReDecMode;
/* The capture leaves an encoder port (the input/output logic disconnects it): 0, 1 without the
 * port record. Caller holds the lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McCaptureDisConnectToEnc(uint32_t encPortNo);

/* ---- Frame-rate and bit-rate policy ------------------------------------------------------- */
/* (100 - reduceRate)% of the bit rate for a reduce rate up to 80, else the bit rate. No lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetEncBRByReduceRate(uint32_t bitRate, uint32_t reduceRate);
/* The encoder's frame rate from the channel's (isConfig 0) or the user's (isConfig 1) rate; kept
 * in the records while the port is not ready. Caller holds the lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McModifyFrameRate(uint32_t encStmNo, uint32_t frameRate, uint32_t isConfig);
/* The auxiliary-stream delay switch to every CPU's stream processing (stored only with a valid
 * CPU list; an unchanged value sends nothing). No lock. */
VYRA_VIDEO_MASTER_API void JBXV_McSetIsAuxDelay(uint32_t isAuxDelay);
/* One CPU's settings, sent when it comes alive again. No lock. */
VYRA_VIDEO_MASTER_API void JBXV_McSetSubSysCpuFrAdaptMode(uint32_t cpuId, uint32_t mode);
VYRA_VIDEO_MASTER_API void JBXV_McSetSubSysCpuIsAuxDelay(uint32_t cpuId, uint32_t isAuxDelay);
VYRA_VIDEO_MASTER_API void JBXV_McSetSubSysCpuSecCloseTime(uint32_t cpuId, uint32_t closeTime);
VYRA_VIDEO_MASTER_API void JBXV_McSetSubSysCpuSecHP10PerFlag(uint32_t cpuId, uint32_t flag);
VYRA_VIDEO_MASTER_API void JBXV_McSetSubSysCpuMaxNaluSize(uint32_t cpuId, uint32_t size);

/* ---- Decoder side: recreate rule, conference flags, loops in a conference ------------------ */
/* 1 when new decoder parameters need the decoder recreated (another codec, or a larger picture
 * than a known one), else 0. Reads only its arguments: any lock state. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McGetDecRecreateFlag(const JBX_V_DEC_PARAMS *current, const JBX_V_DEC_PARAMS *next);
/* Brings decoder stream 0..27 into service. Caller holds the lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealDecOneStm(uint32_t decStmNo, uint32_t bInnerReCreate, uint32_t queHandle);
/* A looped stream's format from the input/output logic: 0, 1 above stream 27. No lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealDecReportLoopFmt(uint32_t decStmNo, uint32_t width, uint32_t height);
/* The process-wide conference flags: plain words, any thread, no lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_IsInConf(void);
VYRA_VIDEO_MASTER_API void JBXV_SetInConfIcon(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_GetConfType(void);
VYRA_VIDEO_MASTER_API void JBXV_SetConfType(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_IsSvcConf(void);
VYRA_VIDEO_MASTER_API void JBXV_SetSvcConfIcon(uint32_t value);
VYRA_VIDEO_MASTER_API uint32_t JBXV_SetAddMoreSkipIcon(uint32_t value);
/* Loops in a conference. Caller holds the lock. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McOpenLocLoopInConf(uint32_t encStmNo, uint32_t decStmNo);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McCloseLocLoopInConf(uint32_t encStmNo, uint32_t unused);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McCloseLocLoopInSvcConf(void);
VYRA_VIDEO_MASTER_API uint32_t JBXV_McDealStoplocLoopInConf(void);
/* Records the requested remote-loop state in every case and returns the switch's error, if any. */
VYRA_VIDEO_MASTER_API uint32_t JBXV_McSetRemLoopInConf(uint32_t decStmNo, uint32_t remoteLoop);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_VIDEO_MAIN_CTRL_H */
