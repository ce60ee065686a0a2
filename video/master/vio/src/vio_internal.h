// Inside the input/output logic: the message ids of task VIO, the calls of the logic that the
// interface makes on its callers' threads, and the debug log.
#ifndef VIDEO_VIO_INTERNAL_H
#define VIDEO_VIO_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "vyra_video_task_msg.h"
#include "vyra_video_vio.h"

enum VioMsgId : uint16_t {
    VIO_E_MSG_OPEN_VI_PORT = 0x4000,
    VIO_E_MSG_CLOSE_VI_PORT = 0x4001,
    VIO_E_MSG_OPEN_DEC_PORT = 0x4002,
    VIO_E_MSG_CLOSE_DEC_PORT = 0x4003,
    VIO_E_MSG_PAUSE_DEC_PORT = 0x4004,
    VIO_E_MSG_SET_VI_PARAM = 0x4005,
    VIO_E_MSG_SET_VO_PARAM = 0x4007,
    VIO_E_MSG_SET_VO_SRC = 0x4008,
    VIO_E_MSG_SET_CAPTURE_CONNECT = 0x4009,
    VIO_E_MSG_SET_CAPTURE_DISCONNECT = 0x400a,
    VIO_E_MSG_SET_ENC_START = 0x400b,
    VIO_E_MSG_SET_MOUSE_STATE = 0x400c,
    VIO_E_MSG_SET_STM_IN = 0x400d,
    VIO_E_MSG_SET_ENC_FORMAT = 0x400f,
    VIO_E_MSG_DEC_REPORT_FORMAT = 0x4010,
    VIO_E_MSG_DEC_REPORT_FRAME = 0x4011,
    VIO_E_MSG_DEC_REPORT_MOVE_STATE = 0x4012,
    VIO_E_MSG_SET_LOGIC_TIMEOUT = 0x4013,
    VIO_E_MSG_DISCONNECT_ENC_ENGING = 0x4014,
    VIO_E_MSG_ENC_IS_UPDATED = 0x4015,
    VIO_E_MSG_SET_UVC_INIT = 0x4016,
    VIO_E_MSG_UVC_OPEN_PORT = 0x4017,
    VIO_E_MSG_UVC_SET_PARAM = 0x4018,
    VIO_E_MSG_UVC_SET_PARAM_EX = 0x4019,
    VIO_E_MSG_UVC_START_STM = 0x401a,
    VIO_E_MSG_UVC_STOP_STM = 0x401b,
    VIO_E_MSG_UVC_CLOSE_PORT = 0x401c,
    VIO_E_MSG_UVC_REQ_I_FRAME = 0x401d,
    VIO_E_MSG_SET_DYNAMICWP_STM = 0x401e,
    VIO_E_MSG_UPDATE_MOUSE_INFO = 0x401f,
    VIO_E_MSG_SET_SHARE_SCREEN_INFO = 0x4020,
    VIO_E_MSG_LOCAL_MOUSE_SHOW_ENABLE = 0x4021,
    VIO_E_MSG_LOCAL_MOUSE_SET_INDEPENDENT = 0x4022,
    VIO_E_MSG_LOCAL_MOUSE_SET_PARAM = 0x4023,
    VIO_E_MSG_LOCAL_MOUSE_ATTACH = 0x4024,
    VIO_E_MSG_LOCAL_MOUSE_START = 0x4025,
    VIO_E_MSG_LOCAL_MOUSE_STOP = 0x4026,
    VIO_E_MSG_REMOTE_MOUSE_CONNECT = 0x4027,
    VIO_E_MSG_REMOTE_MOUSE_DISCONNECT = 0x4028,
    VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE = 0x4029,
    VIO_E_MSG_EXECUTE_LOGIC = 0x402a,
    VIO_E_MSG_DELETE_MOUSE_QUEHANDLE = 0x402b,
    VIO_E_MSG_NORTH_ENC_PARAM = 0x402c,
    VIO_E_MSG_SET_LOCAL_LOOP_ENABLE = 0x402d,
    VIO_E_MSG_DELETE_ENCODER = 0x402e,
    VIO_E_MSG_SET_PRIVIEW_LIMIT = 0x402f,
};

// Engine events of the conference media control.
enum VioEngineEvent : uint32_t {
    VIO_EVT_ENC_TARGET_FORMAT = 700,
    VIO_EVT_MOUSE_INFO = 709,
    VIO_EVT_DEC_REPORT_FORMAT = 711,
    VIO_EVT_DEC_REPORT_FRAME = 712,
    VIO_EVT_ENC_ERROR = 715,
};

// The block of 0x400f: the 48-byte target format the message length names, followed by the
// engine's handles, so that the format decision runs on task VIO instead of the media
// control's thread (which may hold the conference semaphore).
struct VioEncFormatMsg {
    VIO_S_ENC_FORMAT_INFO format;
    uintptr_t handle;
    uintptr_t capHandle;
};

#define VIO_MEM_ALLOC(size) VIO_McMntMemAllocMem(__FILE__, static_cast<uint32_t>(__LINE__), (size), 0u)
#define VIO_MEM_FREE(block) VIO_McMntMemFreeMem(__FILE__, static_cast<uint32_t>(__LINE__), (block), 0u)

// The VIO debug log ("ERROR: ..." lines of the handlers).
void VIO_DebugLog(const char *func, uint32_t line, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
#define VIO_DBG(...) VIO_DebugLog(__func__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

// Enters a handled message into the message record.
void VIO_RecordMsg(const JBXV_S_MESSAGE *msg);

// ---- The logic, as the interface calls it on its callers' threads ---------------------------
int32_t VIO_LogicCtrlSetEncFormat(uintptr_t handle, uintptr_t capHandle, const VIO_S_ENC_FORMAT_INFO *format);
int32_t VIO_ReportEncError(uintptr_t handle, void *data);
int32_t VIO_LogicCtrlOpenViPort(uint32_t inEngNo);
int32_t VIO_LogicCtrlClearViParam(uint32_t inEngNo);
int32_t VIO_LogicCtrlCloseViPort(uint32_t inEngNo);
int32_t VIO_LogicCtrlSetOutputDisplayMode(uint32_t displayMode, uint8_t frameRate);

// Applies an output display mode (the synchronous half of VIO_SetOutputDisplayMode).
void VIO_m_SetOutputDisplayMode(uint32_t ignored, uint32_t displayMode, uint32_t frameRate);

#endif

// ---- The logic as task VIO's handlers call it ------------------------------------------------
int32_t VIO_LogicCtrlSetTimeoutCount();
// The logic timer's ticks counted since start (while the timer is armed: the count is a clock
// only for what asks for it through VioLogicCtrlNeedCountFor).
uint32_t VIO_LogicCtrlGetTimeoutCount();
// The count must go on until it is past `from` + `ticks` (a pointer binding's delay, counted
// in ticks from the binding's count).
void VioLogicCtrlNeedCountFor(uint32_t from, uint32_t ticks);
// Whether the count or the periodic I-frame requests still need the logic timer.
bool VioLogicCtrlCountNeeded();
int32_t VIO_LogicCtrlDealIFrameReqMsg();
void VioLogicCtrlSetLogicEnableDo();
int32_t VIO_LogicCtrlSetViParam(uint32_t inEngNo, VIO_S_VI_PORT_PARAM *param);
int32_t VIO_LogicCtrlSetVoParam(uint32_t voPort, VIO_S_VO_PORT_PARAM *param);
int32_t VIO_LogicCtrlSetVoSrc(uint32_t voPort, VIO_S_VO_MULTIPIC *layout);
int32_t VIO_LogicCtrlSetCaptureConnect(VIO_S_CAPTURE_CONNECT *req, uint32_t flag);
int32_t VIO_LogicCtrlSetCaptureDisconnect(VIO_S_CAPTURE_CONNECT *req);
int32_t VIO_LogicCtrlSetEncStart(uintptr_t encHandle);
int32_t VIO_LogicCtrlSetStmIn(VIO_S_CAPTURE_CONNECT *req);
// The output port type of an encoder stream by its stream type.
uint32_t VIO_LogicCtrlGetPortTypeByStmNo(uint32_t encStmNo);
int32_t VIO_LogicCtrlDecReportFormat(VIO_S_DEC_FORMAT_INFO *info);
int32_t VIO_LogicCtrlDecReportFormatToCp(uint32_t handle, uint32_t width, uint32_t height, uint32_t frameRate);
int32_t VIO_LogicCtrlDecReportFrame(uintptr_t handle, uint32_t word);
int32_t VIO_LogicCtrlDecReportMoveState(uint32_t decStmNo, uint32_t inPort, uint32_t moveState);
int32_t VIO_LogicCtrlOpenDecPort(uint32_t decStmNo);
int32_t VIO_LogicCtrlCloseDecPort(uint32_t decStmNo);
int32_t VIO_LogicCtrlPauseDecPort(uint32_t decStmNo);
int32_t VIO_LogicCtrlDisconnectEncEngine(uintptr_t encHandle);
int32_t VIO_LogicCtrlDealEncIsUpdate(uintptr_t encHandle);
int32_t VIO_LogicCtrlSetUvcInit();
int32_t VIO_LogicCtrlOpenUVCPort(uint32_t uvcStmNo);
int32_t VIO_LogicCtrlCheckPriviewStmInfo(VIO_S_UVC_PARAM *param);
int32_t VIO_LogicCtrlSetUvcParam(VIO_S_UVC_PARAM *param);
int32_t VIO_LogicCtrlSetUvcParamEx(VIO_S_UVC_PARAM *param);
int32_t VIO_LogicCtrlStartUVCPort(uint32_t uvcStmNo);
int32_t VIO_LogicCtrlStopUVCPort(uint32_t uvcStmNo);
int32_t VIO_LogicCtrlCloseUVCPort(uint32_t uvcStmNo);
int32_t VIO_LogicCtrlUvcReqIFrame(uint32_t uvcStmNo);
int32_t VIO_LogicCtrlSetUvcParamFlag(uint32_t flag);
int32_t VIO_LogicCtrlSetDynamicWallpaper(VIO_S_DYNAMIC_WALLPAPER *param);
// The wallpaper paths to the conference media control (what the call does without a test's double).
int32_t VioLogicCtrlSetDynamicWallpaper(const VIO_S_DYNAMIC_WALLPAPER *param);
// The first 28 bytes of a pointer update (length: of the record) to the remote mouse queue.
int32_t CopyRemoteMousePositionParam(const void *mouseInfo, size_t length);
int32_t VIO_LogicCtrlSetDataAuxScreenInfo(uint32_t width, uint32_t height);
int32_t VIO_MouseStateChanged(uint32_t state);
int32_t VIO_LogicCtrlSetMouseIndependent(uint32_t inPort, uint32_t independent);
// An AI output connected to the first source of its layout (a layout without pictures disconnects).
void VioSetAiPortConnectState(uint32_t voPort, uint32_t inEngNo, uint32_t subPicNum, uint32_t aiParam);
// Asks the master CPU to create the AI link for an AI camera shown, or to delete the link it made.
void NotifyMasterCreateOrDeleteAiLink(uint32_t inEngNo, uint32_t subPicNum);
struct tagVIO_S_VO_INFO;
struct tagVIO_S_IMAGE_INFO;
// A layout request kept in the output's record with its sources resolved: 0 / -1.
int32_t VIO_LogicCtrlCopyToVoSrcInfo(const VIO_S_VO_MULTIPIC *layout, tagVIO_S_VO_INFO *vo);
// The sub-pictures' rectangles: the caller's when it placed them, else left to the layout maths.
int32_t VIO_LogicCtrlSetSubImgInfo(tagVIO_S_IMAGE_INFO *image, uint32_t num, tagVIO_S_VO_INFO *vo);
// The sub-pictures' images and input handles from the output's record: 0.
int32_t VIO_LogicCtrlSetSubPic(uint32_t voPort, tagVIO_S_IMAGE_INFO *image, tagVIO_S_VO_INFO *vo);
void VIO_LogicCtrlExecute();
void VioLogicCtrlFreshVideoLinke();
int32_t VioSetRemoteMouseQueHandle(uint32_t mouseStmNo, uint32_t queHandle);
int32_t VioDeleteMouseQueHandle(uint32_t mouseStmNo, uint32_t queHandle);
int32_t VioCloseCopyRemoteMousePosition();
int32_t VIO_InEngCtrlInit();
int32_t VIO_OutEngCtrlInit();
// Main control's tables behind the remote mouse: its connect and the layout's mouse marks.
int32_t VIORemoteMouseConnect(uint32_t mouseStmNo, uint32_t decStmNo);
int32_t SetMouseIndependFlag(uint32_t voPort, VIO_S_VO_MULTIPIC *layout);
int32_t VioLogicCtrlSetMouseDisplayId(uint32_t voPort);
int32_t OS_ChangeCameraStatus(uint32_t osInPort, uint32_t open);
struct tagVIO_S_MOUSE_STATE;
// Places the four pointers from the pointer state; show 0 hides them.
int32_t VIO_LogicCtrlSetMouseCoordinate(uint32_t show, const tagVIO_S_MOUSE_STATE *state);
// Main control's remote pointer stream entry (index 0 to 3 for streams 201 to 204) and an input
// engine's port number and bound decoder stream: 0, or 1 when there is none.
uint32_t JbxvMcGetMouseRecvStream(uint32_t index, uint8_t *sharedContent, uint8_t *inUse, uint32_t *decStmNo);
// Main control's own answer to it, from its remote mouse records (what the call gives when no
// test double stands in).
uint32_t JbxvMcReadMouseRecvStream(uint32_t index, uint8_t *sharedContent, uint8_t *inUse, uint32_t *decStmNo);
uint32_t JbxvMcGetInPortBinding(uint32_t inEngNo, uint32_t *inPort, uint32_t *decStmNo);
// Main control's own answer: 0 with the port's number and its decoder stream, 1 for a port it
// does not have.
uint32_t JbxvMcReadInPortBinding(uint32_t inEngNo, uint32_t *inPort, uint32_t *decStmNo);
// The OS video layer.
int32_t OsVidSetDispParam(uint32_t port, uint32_t width, uint32_t height, uint32_t frameRate);
int32_t OS_SetMouseShowEnable(uint32_t mouse, uint32_t enable);
int32_t OS_SetLocalMouseIndependent(uint32_t mouse, uint32_t independent);
int32_t OS_SetLocalMouseParam(uint32_t mouse, const VyraVideoMouseParam *param);
int32_t OS_AttachLocalMouse2Vi(uint32_t mouse, uint32_t inputIndex);
int32_t OS_MouseStart(uint32_t mouse);
int32_t OS_MouseStop(uint32_t mouse);
int32_t OS_SetLocalMouseQueHandle(uint32_t mouse, uint32_t queHandle);
int32_t SetSlaveRealTimeCalibrateState(uint16_t sub, uintptr_t param1, uint32_t param2);
// Counts a point of the dot trace (indexes above 199 are ignored).
void VIO_TestDotAdd(uint32_t index);

// The logic's listings of the debug command "show" (1 to 16 but 6, 7 and 12).
int32_t VioLogicDebugListing(uint32_t which, uint32_t h1, uint32_t h2);
// Tests: one chunk of a dump sent as the dumps send it (-1 when it does not fit).
int32_t VioDumpChunkForTest(uint32_t h1, uint32_t h2, const char *text);
// The engine listings of the debug commands "InEng get" and "OutEng get".
int32_t VIO_InEngCtrlDebugList(uint32_t h1, uint32_t h2);
int32_t VIO_OutEngCtrlDebugList(uint32_t h1, uint32_t h2);
// The camera's EPTZ window through the OS adaptation: the current window, a move, a new window
// (extra: the four further values of the command); a test's double of every call by name first.
int32_t VioDbgEptzGetRect(uint32_t port, uint32_t *rect4, uint32_t *roiNum);
int32_t VioDbgEptzMove(uint32_t port, uint32_t move);
int32_t VioDbgEptzSetRect(uint32_t port, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                          const uint32_t *extra4);
// The same against the OS adaptation alone.
int32_t VioDbgReadEptzRect(uint32_t *rect4, uint32_t *roiNum);
int32_t VioDbgWriteEptzRect(uint32_t port, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                            const uint32_t *extra4);

// ---- Task VIO ----------------------------------------------------------------------------------
int32_t VIO_m_TaskMain();
int32_t VIO_MsgHandler(TagMsgBlock *msg);
int32_t VIO_m_DeleteLogicSetTimer();
void VioStopCopyRemoteMousePosition();
// Whether the logic timer is set up (it is armed only while the logic has work for it).
bool VioMainHasLogicTimer();
// Work for the logic timer has arrived (a countdown, a pointer binding's delay, periodic
// I-frame requests): the timer is armed if it was asleep. Any thread.
void VioMainWantLogicTimer();
// Tests: whether the logic timer is armed.
bool VioMainSeamLogicTimerArmed();
// Tests: the local-mouse flag and the refresh filter back to their start (on task VIO's thread
// or while it is idle).
void VioMainSeamReset();
