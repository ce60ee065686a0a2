// Inside the main control: its tables as the dispatcher walks them, its statistics, the
// registration it keeps and the seams the tests reach them through.
#ifndef VIDEO_MAIN_CTRL_INTERNAL_H
#define VIDEO_MAIN_CTRL_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vyra_video_device_info.h"
#include "vyra_video_led.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_task_msg.h"
#include "vyra_video_vio.h"

// Whether a client has handed over its in-process buffer functions (1): its queue handles are then
// stored without joining a shared-memory queue. Tests put the service back to queue mode.
uint32_t JbxvMcGetUseCallback();
void JbxvMcSeamClearUseCallback();

// The work methods of the client's requests, one per request (the handlers unpack the request
// and call them).
class VideoServer {
public:
    static uint32_t VyraVideoInit();
    static uint32_t VyraVideoExit();
    static uint32_t VyraVideoSetVirtualViSrc(uint32_t virtualEngNo, const char *filePath);
    static uint32_t VyraVideoSetCallback(const VyraVideoCallback *callback);
    static uint32_t VyraVideoGetSnapshot(const VyraVideoSnapshotParam *param, uint32_t param2, uint32_t handle);
    static uint32_t VyraVideoUvcOpen(uint32_t *uvcStmNo);
    static uint32_t VyraVideoUvcSetStmParam(uint32_t uvcStmNo, const VyraVideoUvcParam *param);
    static uint32_t VyraVideoUvcSetStmParamEx(uint32_t uvcStmNo, const VyraVideoEncParamEx *param);
    static uint32_t VyraVideoUvcStartStream(uint32_t uvcStmNo);
    static uint32_t VyraVideoUvcStopStream(uint32_t uvcStmNo);
    static uint32_t VyraVideoUvcForceKeyFrame(uint32_t uvcStmNo);
    static uint32_t VyraVideoUvcClose(uint32_t uvcStmNo);

    static uint32_t VyraVideoEncoderCreate(uint32_t *encStmNo);
    static uint32_t VyraVideoEncoderDelete(uint32_t encStmNo);
    static uint32_t VyraVideoEncoderSetParam(uint32_t encStmNo, const VyraVideoEncParam *param);
    static uint32_t VyraVideoEncoderGetParam(uint32_t encStmNo, VyraVideoEncParam *param);
    static uint32_t VyraVideoEncoderSetQueHandle(uint32_t encStmNo, uint32_t queHandle);
    static uint32_t VyraVideoEncoderStart(uint32_t encStmNo);
    static uint32_t VyraVideoEncoderStop(uint32_t encStmNo);
    static uint32_t VyraVideoEncoderSetFecParam(uint32_t encStmNo, const VyraVideoFecParam *fec);
    static uint32_t VyraVideoEncoderForceKeyFrame(uint32_t encStmNo);
    static uint32_t VyraVideoEncoderModifyFrameRate(uint32_t encStmNo, uint32_t frameRate);
    static uint32_t VyraVideoEncoderGetStatus(uint32_t encStmNo, VyraVideoEncStatus *status);
    // The entries (stream number, then its 28-byte status) are filled in place.
    static uint32_t VyraVideoEncoderGetStatusInfos(uint32_t count, void *body, uint32_t bodyLen);
    static uint32_t VyraVideoEncoderGetChrStatistics(uint32_t encStmNo, VyraVideoEncChrStatistics *chr);
    static uint32_t VyraVideoEncoderSetParamEx(uint32_t encStmNo, const VyraVideoEncParamEx *ex);
    static uint32_t VyraVideoEncoderGetParamEx(uint32_t encStmNo, VyraVideoEncParamEx *ex);

    static uint32_t VyraVideoGetEncodeCapability(VyraVideoEncodeCapability *dest);
    static uint32_t VyraVideoGetDecodeCapability(VyraVideoDecodeCapability *dest);
    static uint32_t VyraVideoGetCapability(uint32_t type, VyraVideoCapability *cap);

    static uint32_t VyraVideoVoSetDisplayMode(const VyraVideoOutDisplayInfo *info);
    // The engine's version text into buf (len bytes): 1 when it does not fit.
    static uint32_t VyraVideoGetVersion(char *buf, uint32_t len);
    // A camera command on an input port (the command data of length bytes, filled for 19).
    static uint32_t VyraVideoCamControl(uint32_t port, uint32_t command, void *data, uint32_t length);

    // The loop's mode, encoder and decoder (the handle answered is always 1) and its start or stop.
    static uint32_t VyraVideoSetStreamLoop(uint32_t encNo, uint32_t decNo, uint32_t mode, uint32_t *handle);
    static uint32_t VyraVideoSetStreamLoopEnable(uint32_t handle, uint32_t enable);
    // A camera's boundary state (all flags 0 unless its kind has a rule) and its EPTZ move speed.
    // The client side of the advanced shared-memory queues of the named server (len: the body's
    // bytes; the name must end within them).
    static uint32_t VyraVideoAdvancedQueueClientInit(const char *serverName, uint32_t len);
    // The input ports and their engines.
    static uint32_t VyraVideoGetViCount(uint32_t *count);
    static uint32_t VyraVideoGetViPort(VyraVideoInPortInfo *ports, uint32_t count);
    static uint32_t VyraVideoViOpen(uint32_t viPort, uint32_t *inEngNo);
    static uint32_t VyraVideoViSetParam(uint32_t inEngNo, const VyraVideoInPortParam *param);
    static uint32_t VyraVideoViGetParam(uint32_t inEngNo, VyraVideoInPortParam *param);
    static uint32_t VyraVideoViGetQueHandle(uint32_t inEngNo, uint32_t *queHandle);
    static uint32_t VyraVideoViFreeze(uint32_t inEngNo, bool freeze, const uint8_t *strategies, uint32_t count);
    static uint32_t VyraVideoViClose(uint32_t inEngNo);
    static uint32_t VyraVideoViEnable(uint32_t viPort, bool enable);
    static uint32_t VyraVideoViConnect(uint32_t inEngNo, uint32_t encStmNo);
    static uint32_t VyraVideoViDisconnect(uint32_t inEngNo, uint32_t encStmNo);
    static uint32_t VyraVideoViStart(uint32_t inEngNo);
    static uint32_t VyraVideoViStop(uint32_t inEngNo);
    static uint32_t VyraVideoViModifyInput(uint32_t inEngNo, uint32_t encStmNo);
    static uint32_t VyraVideoUvcInit();
    static uint32_t VyraVideoUvcDeinit();
    static uint32_t VyraVideoSetAnnotationStatus(uint32_t port, uint32_t status, uint32_t enable);
    static uint32_t VyraVideViGetChrStatistics(uint32_t inEngNo, VyraVideoViChrStatistics *stat);
    // The mouse streams: 200 local, 201..204 remote.
    static uint32_t VyraVideoRemoteMouseOpen(bool isSend, uint32_t *mouseStmNo);
    static uint32_t VyraVideoRemoteMouseSetQueHandle(uint32_t stm, uint32_t queHandle, bool isRtpData);
    static uint32_t VyraVideoRemoteMouseStart(uint32_t stm);
    static uint32_t VyraVideoRemoteMouseStop(uint32_t stm);
    static uint32_t VyraVideoRemoteMouseConnect(uint32_t stm, uint32_t decStmNo);
    static uint32_t VyraVideoRemoteMouseClose(uint32_t stm);
    static uint32_t VyraVideoRemoteMouseSetBackgroundArea(uint32_t stm, const uint8_t *area, uint32_t len);
    static uint32_t VyraVideoLocalMouseOpen(uint32_t *mouseStmNo);
    static uint32_t VyraVideoLocalMouseStart(uint32_t stm);
    static uint32_t VyraVideoLocalMouseStop(uint32_t stm);
    static uint32_t VyraVideoLocalMouseShowEnable(uint32_t stm, bool enable);
    static uint32_t VyraVideoLocalMouseSetIndependent(uint32_t stm, bool independent);
    static uint32_t VyraVideoLocalMouseSetParam(uint32_t stm, const VyraVideoMouseParam *param);
    static uint32_t VyraVideoLocalMouseSetQueHandle(uint32_t stm, uint32_t queHandle);
    static uint32_t VyraVideoLocalMouseAttach(uint32_t stm, uint32_t inEngNo);
    static uint32_t VyraVideoLocalMouseClose(uint32_t stm);
    // The decoder streams 0..27.
    static uint32_t VyraVideoDecoderCreate(uint32_t *decStmNo);
    static uint32_t VyraVideoDecoderDelete(uint32_t decStmNo);
    static uint32_t VyraVideoDecoderSetParam(uint32_t decStmNo, const VyraVideoDecParam *param);
    static uint32_t VyraVideoDecoderSetParamEx(uint32_t decStmNo, const uint8_t *ex);
    static uint32_t VyraVideoDecoderSetQueHandle(uint32_t decStmNo, uint32_t queHandle);
    static uint32_t VyraVideoDecoderGetParam(uint32_t decStmNo, VyraVideoDecParam *param);
    static uint32_t VyraVideoDecoderStart(uint32_t decStmNo);
    static uint32_t VyraVideoDecoderStop(uint32_t decStmNo);
    static uint32_t VyraVideoDecoderGetStatus(uint32_t decStmNo, VyraVideoDecStatus *status);
    static uint32_t VyraVideoDecoderGetStatusInfos(uint32_t count, void *body, uint32_t bodyLen);
    static uint32_t VyraVideoDecoderGetChrStatistics(uint32_t decStmNo, VyraVideoDecChrStatistics *chr);
    // Wallpaper, overlays, anti-jitter.
    static uint32_t VyraVideoSetDynamicWallpapersStm(const char *left, const char *right);
    static uint32_t VyraVideoCreateOverlayChannel(uint32_t inEngNo, uint32_t type, uint32_t *channelId);
    static uint32_t VyraVideoGetOverlayQueHandle(uint32_t channelId, uint32_t *queId);
    static uint32_t VyraVideoDestroyOverlayChannel(uint32_t channelId);
    static uint32_t VyraVideoEnableOverlay(uint32_t channelId, bool enable);
    static uint32_t VyraVideoDecoderSetAntiJitter(uint32_t decStmNo, bool moving);
    // Cut-outs, PTZF and tracking of the cameras 36..40.
    static uint32_t VyraVideoSetViPortEptzParam(uint32_t inEngNo, const uint8_t *body);
    static uint32_t VyraVideoSetViPortPtzfParam(uint32_t inEngNo, const uint8_t *body);
    static uint32_t VyraVideoExecutViPortTrackingParam(uint32_t inEngNo);
    static uint32_t VyraVideoGetViPortPtzfParam(uint32_t inEngNo, uint8_t *reply);
    static uint32_t VyraVideoGetViPortStatus(uint32_t inEngNo, bool af, uint8_t *status);
    // The output ports and their engines.
    static uint32_t VyraVideoGetVoCount(uint32_t *count);
    static uint32_t VyraVideoGetVoPort(VyraVideoOutPortInfo *ports, uint32_t count);
    static uint32_t VyraVideoVoEnable(uint32_t voPort, bool enable);
    static uint32_t VyraVideoVoOpen(uint32_t voPort, uint32_t *outEngNo);
    static uint32_t VyraVideoVoSetParam(uint32_t outEngNo, const VyraVideoOutPortParam *param);
    static uint32_t VyraVideoVoGetParam(uint32_t outEngNo, VyraVideoOutPortParam *param);
    static uint32_t VyraVideoVoSetQueHandle(uint32_t outEngNo, uint32_t queId);
    static uint32_t VyraVideoVoSetSrc(uint32_t outEngNo, const VyraVideoOutMultiPic *pic);
    static uint32_t VyraVideoVoStartStop(uint32_t outEngNo, bool start);
    static uint32_t VyraVideoVoNotifyWindowDestroyed(uint32_t outEngNo, uint32_t winHandle);
    static uint32_t VyraVideoVoClose(uint32_t outEngNo);
    static uint32_t VyraVideoVoSetDefaultImage(uint32_t outEngNo, uint32_t value, const char *path, uint32_t len);
    static uint32_t VyraVideoCamGetBoundaryState(uint32_t port, VyraVideoCamBoundaryState *state);
    static uint32_t VyraVideoViSetEptzMoveSpeed(uint32_t port, uint32_t speed);
};

// The codec-specific parts of an encoder's parameters, applied after the main record.
uint32_t JbxvEncoderSetH263Param(uint32_t encStmNo, const VyraVideoH263Param *param);
uint32_t JbxvEncoderSetH264Param(uint32_t encStmNo, const VyraVideoH26xParam *param);
uint32_t JbxvEncoderSetH265Param(uint32_t encStmNo, const VyraVideoH26xParam *param);

// The UVC stream table: set up once by the main control's initialisation.
void McUvcInit();
uint32_t VyraVideoCloseAllUvcPort();
// Forgets the table, so the next initialisation sets it up again.
void McUvcSeamReset();

// The tables (in their order; the handlers may be swapped by a test program).
VyraVideoNorthEntry *JbxvMcNorthTable();
JbxvMsgEntry *JbxvMcCapTable();
JbxvMsgEntry *JbxvMcSysTable();
JbxvMsgEntry *JbxvMcConfTable();
JbxvMsgEntry *JbxvMcMouseTable();
// True (and logged) when a message of the VMOUSE table whose Param1 is a buffer came without one.
bool JbxvMcMouseBufferMissing(const TagMsgBlock *msg, const JBXV_S_MESSAGE *view);
// Logs the local pointer's records counted on their way to the switch since the last call, and
// starts the counts afresh.
void JbxvMouseLogRecordCounts(uint32_t mouseStmNo);

// The ids the north message record leaves out.
constexpr uint32_t kJbxvNorthRecordExcluded[] = {5u,  6u,  7u,  8u,  32u, 36u,  39u,  63u,  64u, 65u,
                                                 66u, 90u, 91u, 93u, 94u, 130u, 131u, 149u, 150u};

// True for a reply that goes out only to a synchronous request (msgType 1 or 2).
inline bool JbxvMcIsSync(const TagMsgBlock *msg)
{
    return msg != nullptr && (msg->msgType == 1u || msg->msgType == 2u);
}
// Answers a request with a bare result.
void JbxvMcReplyResult(TagMsgBlock *msg, uint32_t result);
// The common checks and trace of a north handler; false when the handler must stop.
bool JbxvMcNorthEnter(const char *func, TagMsgBlock *msg, const VyraVideoNorthMsgHeader *header, uint32_t bodyLen);

// The VIDEO bus process is destroyed by the exit request; a test replaces the call to see it.
using JbxvMcDestroyBusFn = uint32_t (*)(const char *proc);
// The previous call; null puts the bus's own back.
JbxvMcDestroyBusFn JbxvMcSeamSetDestroyBus(JbxvMcDestroyBusFn fn);
uint32_t JbxvMcDestroyBus(const char *proc);

// The engines as the main control keeps them.
constexpr uint32_t VIDEO_IN_ENG_PATH_LEN = 1024u;
struct VideoInEngine {
    uint32_t engNo;
    uint32_t boundPort;  // 100: none
    uint32_t field23;
    uint32_t encStm;     // 255: none
    uint32_t state;      // 1: open
    uint32_t openPort;
    char filePath[VIDEO_IN_ENG_PATH_LEN];
    uint32_t isStarted;  // 1 between a successful start and stop
};
struct VideoOutEngine {
    uint32_t engNo;
    uint32_t field65;
    uint32_t field15;
    uint32_t picCount;
    uint32_t state;
    uint32_t openPort;
};
// in range only (engNo < VIDEO_IN_ENG_NUM / VIDEO_OUT_ENG_NUM).
VideoInEngine *VideoInEngineAt(uint32_t engNo);
VideoOutEngine *VideoOutEngineAt(uint32_t engNo);

// One encoder stream as the main control keeps it, for each of the 12 encoder stream numbers
// (96 to 107, indexed by number - 96). The encoder requests fill it.
constexpr uint32_t VIDEO_ENC_STM_FIRST = 96u;
constexpr uint32_t VIDEO_ENC_SLOT_NUM = 12u;
struct VideoEncSlot {
    uint32_t state;    // 0 free, 1 created
    uint32_t started;  // 1 after a successful start
    uint32_t inEngine; // 100 while none
    uint32_t setParamCount;
    uint32_t queueHandle;
    JBX_V_H263_PARAMS h263;
    JBX_V_H264_PARAMS h264;
    JBX_V_H265_PARAMS h265;
    JBX_V_ENC_PARAMS engine;
    uint32_t realWidth;
    uint32_t realHeight;
};
// Slot of an encoder stream number, null outside 96..107.
VideoEncSlot *VideoEncSlotOf(uint32_t encStmNo);

// The codec capability file: 0 when it was read whole, else 1 (what came before the failing
// element stays in effect). Both capability records are zeroed first.
uint32_t VyraVideoInitCodecCap(const char *path);
// The same from the file's text; and the records of a capability report (len bytes).
uint32_t JbxvMcLoadCodecCapText(const char *text, size_t len);
void JbxvMcTakeCodecReport(const uint8_t *buf, uint32_t len);
// A codec library type to the codec type of its encoder or decoder (14 for none, with a warning).
uint32_t VideoSwitchEncCodecType(uint32_t libType);
uint32_t VideoSwitchDecCodecType(uint32_t libType);
// The switches the capability file sets, and the background resources' readiness.
uint32_t JBXV_GetEncHardCodecType();
uint32_t JBXV_GetDecHardCodecType();
uint8_t JBXV_GetIsMirrorDec();
void JBXV_SetBgResourceReady(uint8_t ready);

// What the capability query asks of the platform (null: the device manager's answers).
struct JbxvMcPlatformProbes {
    bool (*isTargetCpu)(const char *name);
    bool (*isTargetOs)(const char *name);
    uint32_t (*systemOs)();
};
JbxvMcPlatformProbes &JbxvMcSeamPlatformProbes();
// Capability records and the file's switches back to their values at load.
void JbxvMcSeamResetCodecCap();

// ---- The device manager's side --------------------------------------------------------------
struct VdmMsgInfo;
// Registers with the device manager (the four callbacks, its features unless force_strm_type
// is 2, the eight camera-control callbacks): the result of the last.
uint32_t VyraVideoVdmInit(uint32_t flag);
// Posts a device message to VCTL (buffer type 24 for send mode 0, else a type-1 buffer).
int VyraVideoVdmMsgCallBack(VdmMsgInfo *vdmMsg);
void *VyraVideoVdmGetBuffCallBack(unsigned len);
void VyraVideoVdmReturnBuffCallBack(void *buf, unsigned len);

uint32_t VyraVideoVdmEptzRectCallBack(uint32_t camId, VyraVideoEptzRect *rect, uint8_t isSet);
uint32_t VyraVideoVdmEptzMoveCallBack(uint32_t camId, uint32_t direction);
uint32_t VyraVideoVdmEptzPanTiltCallBack(uint32_t camId, uint32_t *value, uint8_t isSet);
uint32_t VyraVideoVdmEptzZoomCallBack(uint32_t camId, uint32_t *value, uint8_t isSet);
uint32_t VyraVideoVdmEptzMoveSpeedCallBack(uint32_t camId, uint32_t speed);
uint32_t VyraVideoGetCurrentCameraId(uint32_t *camId);
void VyraVideoMainSetCorrectionParam(int16_t value);
void VyraVideoPresetNotify(uint32_t camId, uint8_t isStart);
// The camera-control table handed to the device manager, in its order.
struct JbxvMcEptzCallbacks {
    uint32_t (*rect)(uint32_t camId, VyraVideoEptzRect *rect, uint8_t isSet);
    uint32_t (*move)(uint32_t camId, uint32_t direction);
    uint32_t (*panTilt)(uint32_t camId, uint32_t *value, uint8_t isSet);
    uint32_t (*zoom)(uint32_t camId, uint32_t *value, uint8_t isSet);
    uint32_t (*moveSpeed)(uint32_t camId, uint32_t speed);
    uint32_t (*currentCamera)(uint32_t *camId);
    void (*correction)(int16_t value);
    void (*presetNotify)(uint32_t camId, uint8_t isStart);
};
// The input/output logic's camera calls the callbacks forward to: a test's double in the seam's
// entry, else the logic's own (the table JbxvMcCamVioBound gives, fixed at load).
struct JbxvMcCamVioCalls {
    int32_t (*setViPortEptzParams)(uint32_t camId, const VyraVideoEptzRect *rect, uint32_t code);
    int32_t (*getViPortCurCutoutParams)(uint32_t camId, VyraVideoEptzRect *rect);
    int32_t (*setEptzPanTiltParam)(uint32_t camId, uint32_t value);
    int32_t (*getEptzAbsParam)(uint32_t camId, uint32_t *zoomPanTilt);
    int32_t (*setEptzZoomParam)(uint32_t camId, uint32_t value);
    int32_t (*setEptzMoveSpeed)(uint32_t camId, uint32_t speed);
    int32_t (*getCurrentCamera)(uint32_t *camId);
    int32_t (*setCorrectionParam)(int16_t value);
    int32_t (*setPresetNotify)(uint32_t camId, uint8_t isStart);
    int32_t (*setSrEnable)(uint8_t enable);
    int32_t (*addFilterWindow)(uint32_t inEngNo, uint32_t count, const uint32_t *windows);
    int32_t (*deleteFilterWindow)(uint32_t inEngNo, uint32_t count, const uint32_t *windows);
    int32_t (*changeCamStatus)(uint32_t port, uint32_t on);
    // The six words of a camera's current EPTZ cut state (non-zero: at that limit).
    int32_t (*getEptzCutState)(uint32_t camId, uint32_t *words);
    // The camera configuration's move speed of a mechanical camera.
    int32_t (*setCamSpeed)(uint32_t port, uint32_t speed);
};
JbxvMcCamVioCalls &JbxvMcSeamCamVio();
// The logic's own calls, and the table in use (each entry the double's, else the logic's).
const JbxvMcCamVioCalls &JbxvMcCamVioBound();
JbxvMcCamVioCalls JbxvMcCamVio();

// The camera records: 100, cameras at 0 to 87 (streams 130 to 217).
struct JbxvCameraMgnt;
void JBXV_InitMcCamara(void);
uint32_t JBXV_McSetCameraInfoByIdx(uint32_t idx, JbxvCameraMgnt *info);
uint32_t JBXV_McCaptureCreate(const JBXV_S_MESSAGE *msg);
uint32_t JBXV_McCaptureDelete(const JBXV_S_MESSAGE *msg);
// The one-second waits of the camera count (null: the OS's sleep).
void JbxvMcSeamSetCameraSleep(void (*sleepMs)(uint32_t));

// The local presets 0 .. count-1 of a camera port (count at most 32): 0, 2 for a port of 100
// or above, 1 for a count of 0 or a failed lookup.
uint32_t VyraVideoConfigPresetInfos(uint32_t port, uint32_t count, VyraVideoCamPresetInfo *out);
// The preset store's lookup (null: the camera configuration's).
void JbxvMcSeamSetPresetLookup(int (*lookup)(uint32_t type, uint32_t presetId, bool *inUse));

// One range of the unified zoom scale (0 to 1000) and the camera that serves it.
struct VyraVideoCamZoomRange {
    double start;
    double end;
    uint8_t type;  // 0 mechanical PTZF, 1 EPTZ
    uint8_t reserved[3];
    int32_t camId;
    float factorMin;
    float factorMax;
};
static_assert(sizeof(VyraVideoCamZoomRange) == 32, "zoom range record");
// The zoom ranges of 1, 2 or 3 cameras: 0; any other count leaves the table empty and gives 1.
uint32_t CamConfigInfoInit(std::vector<VyraVideoCamZoomRange> &ranges, uint32_t cameraCount);
// ---- The unified pan/tilt/zoom interface --------------------------------------------------------
// A position on the outside scale (0..1000 on each axis), the first 12 bytes of commands 18/19.
struct VyraVideoOutsidePtz {
    int32_t pan;
    int32_t tilt;
    int32_t zoom;
};
static_assert(sizeof(VyraVideoOutsidePtz) == 12, "outside PTZ record");
// A camera's position in the engine's units: mechanical pan, tilt, zoom and the EPTZ cut-out of
// the 3840x2160 frame.
struct VideoEnginePtz {
    int32_t pan;
    int32_t tilt;
    int32_t zoom;
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};
double RemapRange(double value, double fromMin, double fromMax, double toMin, double toMax);
// Outside to engine on one range row: 0, 1 for an empty range.
uint32_t TransTenCentPTZ2VideoPTZ(const VyraVideoCamZoomRange &row, const VyraVideoOutsidePtz &in,
                                  VideoEnginePtz *out, bool bar);
// Engine to outside on one range row: 0.
uint32_t TransVideoPTZ2TenCentPTZ(const VyraVideoCamZoomRange &row, const VideoEnginePtz &in, VyraVideoOutsidePtz *out,
                                  bool bar);
// The device's one camera is an inner mechanical camera.
bool VideoIsBarCamera(uint32_t cameraCount);
// Set (move the camera whose range holds the pan) or get (the active camera's position): 0 or 1.
uint32_t ConvertUnifiedPTZ(VyraVideoOutsidePtz *ptz, bool set);
// What the conversion asks of the cameras (each null: the camera count of the camera records,
// the bar rule of the chip configuration; the camera configuration's move and position read are
// not part of the service yet and fail).
struct JbxvMcPtzCalls {
    uint32_t (*cameraCount)();
    bool (*isBar)(uint32_t cameraCount);
    uint32_t (*moveCamera)(uint32_t camId, const VideoEnginePtz *pos);
    uint32_t (*currentPosition)(VideoEnginePtz *pos, int32_t *camId);
};
JbxvMcPtzCalls &JbxvMcSeamPtzCalls();
// A cut-out rectangle {width, height, left, top} of camera 0..2 within the 3840x2160 frame: 0 or 2.
struct VyraVideoRect {
    uint32_t width;
    uint32_t height;
    uint32_t left;
    uint32_t top;
};
uint32_t VyraVideoCheckRectIsValid(uint32_t camIndex, const VyraVideoRect &rect);

// True when the file exists and its full path fits in 260 characters (the path itself at most
// 1024).
bool VideoCheckFileExisted(const char *path);
// Camera status change (commands 9 and 10) through the input/output logic: 0, or 1.
uint32_t VyraVideoCameraChangeStatus(uint32_t port, uint32_t command);
// Whether a port holds an external camera (null: a USB camera port of the chip table).
void JbxvMcSeamSetExternalCamera(bool (*probe)(uint32_t port));
// The kind of camera behind an input port (null: the chip configuration's answer).
constexpr uint32_t JBXV_CAMERA_KIND_OTHER = 0u;
constexpr uint32_t JBXV_CAMERA_KIND_EPTZ = 1u;  // an inner EPTZ camera
constexpr uint32_t JBXV_CAMERA_KIND_PTZF = 2u;  // an external or inner mechanical camera
void JbxvMcSeamSetCameraKind(uint32_t (*kind)(uint32_t port));
// Whether the first input is an inner mechanical camera (null: none is, as on this platform).
void JbxvMcSeamSetFirstInputInnerPtzf(bool (*probe)());

// The index of the first set flag among n, or n when none is set (or flags is null).
uint32_t GetValue(const uint8_t *flags, uint32_t n);
// The operating-system kind the screen-capture status rule reads (null: the device manager's).
void JbxvMcSeamSetEventSystemOs(uint32_t (*systemOs)());

// ---- An output port's display modes ---------------------------------------------------------
constexpr uint32_t VIDEO_VO_MODE_NUM = 36u;
struct VideoVoMode {
    uint32_t width;
    uint32_t height;
    uint32_t fps;
    uint8_t progressive;
};
struct VideoVoModeList {
    uint32_t count;
    VideoVoMode modes[VIDEO_VO_MODE_NUM];
};
// What a DDC record of the device manager holds.
struct VideoVoDdcInfo {
    uint32_t state;
    VideoVoModeList reported;
    VideoVoMode current;  // the first reported mode
    uint8_t colorGamut[3];
    uint8_t dynamicRange[2];
    uint8_t colorSpace[4];
    uint8_t colorDepth[6];
};
// The order of the intersection: progressive first, then width, height, frame rate ascending.
bool VideoVoModeBefore(const VideoVoMode &a, const VideoVoMode &b);
// Reads a DDC record of len bytes: 0, or 1 for a record above 624 bytes, more than 36 modes or
// fewer bytes than its modes and colour sets need (nothing is read past len).
uint32_t VideoVoParseDdcInfo(const uint8_t *buf, uint32_t len, VideoVoDdcInfo *out);
// The configured modes of a port with 3840x2160 at 50 and 60 appended when the 4K flag is set,
// and 1920x1080 interlaced at 50 and 60 when interlaced output is on (each when there is room
// and the modes are not there yet).
void VideoVoGetConfCapas(uint32_t port, const VideoVoModeList &configured, bool flag4k, bool interlaceOut,
                         VideoVoModeList *out);
// The modes both lists hold, in the intersection's order (the reported list is sorted in place);
// the last one taken becomes the port's current mode.
void VideoVoIntersectCaps(uint32_t port, const VideoVoModeList &configured, VideoVoModeList &reported,
                          VideoVoModeList *out);

// One output port as the main control keeps it (65 ports). The configuration load fills the
// configured part; the device layer's events the plug state and the modes.
constexpr uint32_t VIDEO_OUT_PORT_NUM = 65u;
constexpr uint32_t VIDEO_VO_LED_AREA_LEN = 1360u;
// The parameters an output port runs with.
struct VideoOutPortParamRecord {
    uint32_t frameRate;
    uint32_t width;
    uint32_t height;
    uint32_t colorGamut;
    uint32_t dynamicRange;
    uint32_t colorSpace;
    uint32_t colorDepth;
};
struct VideoOutPortRecord {
    uint8_t present;   // configured
    uint8_t flag4k;    // the port may offer 3840x2160 at 50 and 60
    uint8_t byte1004;  // carried into the port information
    uint32_t portType;
    uint32_t plug;     // 1 plugged
    char portName[64];
    VideoVoModeList caps;
    VideoVoMode current;
    uint32_t winCount;
    uint32_t ledFlag;
    uint32_t ledCount;
    uint8_t ledArea[VIDEO_VO_LED_AREA_LEN];
    VideoVoModeList ledLayoutCaps;  // the capability list of an LED wall with layouts
    uint8_t colorGamut[3];
    uint8_t dynamicRange[2];
    uint8_t colorSpace[4];
    uint8_t colorDepth[6];
    VideoOutPortParamRecord param;
    VyraVideoOutPortParam northParam;  // the last accepted parameters, as the client sent them
    uint32_t queueId;                  // the queue the output's pictures go to
    uint32_t hdmiOutCap;               // 1: an HDMI output may offer 4K60 (switched by the debug shell)
};
// In range only (port below 65); the second is the configured port information.
VideoOutPortRecord *VideoOutPortRecordAt(uint32_t port);
// Stores open (0 or 1) as the HDMI-output capability of every output port of port type 1.
void VideoOpenHdmiOutCapability(uint32_t open);
VyraVideoOutPortInfo *VideoOutPortCfgInfoAt(uint32_t port);
// The main control's settings from the configuration directory: the codec capability file, then
// the output ports reset and configured from the chip table (0; 2 for a null path, 1 when the
// capability file fails).
uint32_t VyraVideoLoadXmlCfg(const char *videoConfPath);
// What the LED step of the display capability asks (each null: the configuration's own; the
// monitor identity of a port and its four monitor values are not read yet, so no LED device is
// found and no values are handed on).
struct JbxvMcLedCalls {
    bool (*monitorOf)(uint32_t port, VideoVoMonitorInfo *monitor);
    bool (*getLedParam)(const VideoVoMonitorInfo &monitor, std::vector<LedParamInfo> &params,
                        std::vector<std::vector<LedResolution>> &resolutions);
    int (*monitorParams)(uint32_t port, int32_t *values);  // four values
};
JbxvMcLedCalls &JbxvMcSeamLedCalls();
// The resolution list of an LED layout mode: 0, 1 when no LED wall is known or the mode is
// beyond its map.
uint32_t CheckLayoutModeAndGetReslution(uint32_t layoutMode, std::vector<LedResolution> *list);
// An LED port's capability list rebuilt from its LED modes in the list's resolution order (the
// first becomes current): the port's LED flag, 0 for a port that is no LED wall (unchanged).
uint32_t FlushPortCapability(uint32_t port, const std::vector<LedResolution> &list);
void JbxvMcSeamSetLedResolutionMap(const std::vector<std::vector<LedResolution>> &map);
// The interlaced-output setting (the configuration's; null: off).
void JbxvMcSeamSetInterlaceOut(uint32_t (*flag)());

// ---- The input ports -----------------------------------------------------------------------
constexpr uint32_t VIDEO_IN_PORT_NUM = 100u;
// The input a side Type-C camera is configured on.
constexpr uint32_t VIDEO_SIDE_TYPEC_PORT = 3u;
constexpr uint32_t VIDEO_VDM_IN_PORT_INFO_LEN = 1104u;
// One input port as the main control keeps it (100 ports): the settings load fills its
// configured part and its port information; the device layer's events the plug state, names
// and format. The port information is what notifications 102 and 103 report.
struct VideoInPortRecord {
    uint8_t present;  // configured on this device
    uint8_t vdmFlag;  // the device manager has been told the port is linked
    VyraVideoInPortParam param;
    VyraVideoInPortInfo info;
    VyraVideoInPortInfo saved;  // the port information as loaded, restored on unplug
    char uniqueName[192];
    char devicePortName[256];
    char testImagePath[1024];
    uint8_t decBound;  // a decoder-fed port while its decoder binding holds
    // The application whose window the port captures: its task, window area and the word kept
    // with it, and its name (always ending within the field).
    uint32_t appTaskId;
    uint8_t appArea[16];
    uint32_t appWord;
    char appName[257];
};
// In range only (port below 100).
VideoInPortRecord *VideoInPortRecordAt(uint32_t port);
// A configured port's name ("" for none) and its link status (0 unplugged, 1 plugged, ...; 0 for
// a port not configured). The records are VCTL's: read from another task, a field may be one
// message old.
std::string JbxvMcInPortName(uint32_t viPort);
uint32_t JbxvMcInPortStatus(uint32_t viPort);
// The defaults of a port nobody configured: 0, 1 for a null record.
uint32_t VideoInitInPortParam(VyraVideoInPortParam *param);
uint32_t VideoInitInPortInfo(VyraVideoInPortInfo *info);
// All 100 records back to the defaults, absent.
void VideoInPortResetTable();
// One chip port's configuration into its record (unsupported ports and ports of 100 or above
// skipped); and the whole table reset and loaded from the chip port table.
void VideoInPortSetCfgValue(const VideoViPortInfo &cfg);
void VideoInPortLoadCfg();
// The screen-cast input (port 99) made supported: 1 when it already was, else 0.
uint32_t SetSupportCastIn(uint32_t port);
// The inner camera's port 0 made supported and configured when it was not: 0.
uint32_t SetInnerCamSupport(uint32_t port);
// What the device manager says of the inner camera and the side Type-C camera.
void VyraVideoQueryIsExistInnerCamera();
void VyraVideoQueryExistSideTypeC();
// The device name of a plug record (cut to 63 characters when it has 65 or more) and, when the
// record says the name is the camera id and it is all decimal digits, that id (the name then
// empty): true for an id.
constexpr size_t VIDEO_VDM_DEVICE_NAME_BUF = 194u;
struct VideoVdmViInfo;
struct VdmInPortInfo;
bool VideoViPlugDeviceName(uint32_t port, const VideoVdmViInfo &dev, char (&name)[VIDEO_VDM_DEVICE_NAME_BUF],
                           int32_t *camId);
// The device layer's input-port record as port information (colour flags by index, texts
// bounded by their fields).
void InPortInfoTransform(const VdmInPortInfo &dev, VyraVideoInPortInfo *plug);
// The connect precondition of an input: not physical, or its format known.
bool VyraVideoCheckViParam(uint32_t engNo);
// The input/output logic's input calls a test may stand in for (null: the logic's own start, stop
// and queue handle; the freeze and the callback, not part of it yet, are logged and failed) and
// the lookup of the capture graph's mobile-platform operations (null: the process's symbols).
struct JbxvMcViVioCalls {
    int32_t (*startViPort)(uint32_t inEngNo);
    int32_t (*stopViPort)(uint32_t inEngNo);
    int32_t (*getQueHandle)(uint32_t inEngNo, uint32_t *queHandle);
    int32_t (*viFreeze)(uint32_t inEngNo, bool freeze, const uint8_t *strategies, uint32_t count);
    int32_t (*setCallback)(uint32_t inEngNo, const void *param);
    void *(*captureGraphSymbol)(const char *name);
};
JbxvMcViVioCalls &JbxvMcSeamViVio();
// The device manager's side of the input ports' state, through the camera configuration (null:
// not told): a port's link state and name, and its pixel format {width, height, fps,
// progressive, colour-space index, colour-depth index}.
struct JbxvMcVdmNotifyCalls {
    int (*viPlugInfo)(uint32_t port, uint32_t state, const char *name);
    int (*pixelInfo)(uint32_t port, const uint32_t *pixel);
};
JbxvMcVdmNotifyCalls &JbxvMcSeamVdmNotify();

// One decoder stream as the main control keeps it, for each of the 28 decoder stream numbers
// (0 to 27). The decoder requests fill it; the loop requests read its state.
constexpr uint32_t VIDEO_DEC_SLOT_NUM = 28u;
struct VideoDecSlot {
    uint32_t state;  // 0 free, 1 created
    uint32_t queueHandle;
    JBX_V_DEC_PARAMS engine;
};
// Slot of a decoder stream number, null above 27.
VideoDecSlot *VideoDecSlotOf(uint32_t decStmNo);

// The conference media control's decoder calls a test may stand in for (null: the conference's
// own; the window record is the client's 8 bytes), the decoder side's discard mode (null: main
// control's own) and the image check (null: the input/output logic's).
struct JbxvMcDecCalls {
    uint32_t (*create)(uint32_t *decStmNo, uint32_t flag);
    uint32_t (*remove)(uint32_t decStmNo);
    uint32_t (*setParams)(uint32_t decStmNo, const JBX_V_DEC_PARAMS *params);
    uint32_t (*setParamsEx)(uint32_t decStmNo, const uint8_t *ex);
    uint32_t (*setQueHandle)(uint32_t decStmNo, uint32_t queHandle);
    uint32_t (*getParams)(uint32_t *decStmNo, JBX_V_DEC_PARAMS *params);
    uint32_t (*pause)(uint32_t decStmNo);
    uint32_t (*recvStatistics)(uint32_t *decStmNo, JBX_V_DEC_RECV_STATISTICS *stat);
    uint32_t (*chrStatistics)(uint32_t *decStmNo, JBX_V_DEC_CHR_STATISTICS *chr);
    void (*discardMode)(uint32_t mode);
    int (*verifyImage)(const char *path, const uint8_t *requirement);
};
JbxvMcDecCalls &JbxvMcSeamDecCalls();
void JbxvMcSeamResetDecSlots();
// An output engine's picture count and the discard mode it gives (1: some output of the first
// eight shows 17 or more, 0: 10 to 16, else 2).
void VyraVideoSetDecDiscardMode(uint32_t outEngNo, uint32_t picNum);
// Logs an output layout: one line per sub-picture, or that the layout clears every picture.
void VyraVideoVoSetSrcPrint(uint32_t outEngNo, const VyraVideoOutMultiPic *pic);

// ---- The video loop and the video proxy's death ------------------------------------------------
// Starts the loop set up by the loop-mode request: 0, 1 when it runs already or could not be
// started (the remote loop's own code when the conference refused it).
uint32_t VideoStartLoop();
// True when a running loop could not be stopped (it stays marked running).
bool VideoStopLoop();
bool JbxvMcLoopRunning();
// The loop off and unset, as at start.
void JbxvMcSeamResetLoop();
// The conference calls of the loop and of the clean-up after the proxy's death (null: the
// conference's own, or main control's own open and close of the local loop in the conference).
struct JbxvMcLoopCalls {
    uint32_t (*setRemoteLoop)(uint32_t decStmNo, uint32_t enable);
    uint32_t (*closeLocLoopInConf)(uint32_t encStmNo, uint32_t decStmNo);
    uint32_t (*deleteEnc)(uint32_t encStmNo);
    uint32_t (*deleteDec)(uint32_t decStmNo);
    void (*delAllRoutes)();
    uint32_t (*openLocLoopInConf)(uint32_t encStmNo, uint32_t decStmNo);
};
JbxvMcLoopCalls &JbxvMcSeamLoopCalls();
// The input port the wireless source shows (100: none), kept under its own reader-writer lock.
void JbxvMcSetWirelessSrc(uint32_t port);
uint32_t JbxvMcGetWirelessSrc();

// The conference calls of the encoder requests that a test may script (null: the conference's
// own): the stream number it hands out and its acceptance of a parameter record.
struct JbxvMcEncCalls {
    uint32_t (*create)(uint32_t *encStmNo, uint32_t bExternalSend, uint32_t eChannelType);
    uint32_t (*setParams)(uint32_t encStmNo, const JBX_V_ENC_PARAMS *params);
};
JbxvMcEncCalls &JbxvMcSeamEncCalls();
// Every encoder slot free again (no stream created, no input engine).
void JbxvMcSeamResetEncSlots();

// The reset's calls (null: the input ports' and the conference's and UVC device's own; the mice,
// layouts and queues are not part of the service yet, so there is nothing of theirs to close).
struct JbxvMcResetCalls {
    uint32_t (*confEnd)();
    uint32_t (*viClose)(uint32_t inEngNo);
    uint32_t (*mouseClose)(uint32_t mouseStmNo);
    uint32_t (*voClearSrc)(uint32_t outEngNo);
    void (*destroyQueues)();
    int (*uvcDeinit)();
};
JbxvMcResetCalls &JbxvMcSeamResetCalls();
// Ends the advanced-queue client side: 0, 1 when none was opened or the end failed (the name
// is then kept).
uint32_t VyraVideoAdvancedQueueClientDeinit();
std::string JbxvMcAdvancedServerName();

// The input/output logic's overlay and application-capture calls (null: not part of it yet; the
// overlay calls fail, the application area is not handed on).
struct JbxvMcOverlayCalls {
    int (*create)(uint32_t inEngNo, uint32_t channelId, uint32_t *queId, uint32_t type);
    int (*setParam)(uint32_t channelId, const uint8_t *header);
    int (*destroy)(uint32_t channelId);
    int (*enable)(uint32_t channelId, bool enable);
    int (*setAppParam)(uint32_t inEngNo, const uint8_t *area);
};
JbxvMcOverlayCalls &JbxvMcSeamOverlayCalls();
void JbxvMcSeamResetOverlays();
// The input engine of the last banner overlay created (100: none).
uint32_t JbxvMcBannerInEngNo();

// ---- Output-port requests ------------------------------------------------------------------------
// The full-picture check of an output source's sub-picture (72 bytes): 0 or 2.
uint32_t VideoCheckFullSubPicParam(const uint8_t *pic);
// The output engine a queue id was given to (65: none), the entry removed when asked.
uint32_t JbxvMcQueueEngine(uint32_t queueId, bool remove);
void JbxvMcSeamResetQueueMap();
// The input/output logic's output calls that are not part of it yet (null: failed / not made).
struct JbxvMcVoCalls {
    int (*windowDestroyed)(uint32_t outEngNo, uint32_t winHandle);
    int (*defaultImage)(uint32_t outEngNo, uint32_t value, const char *path);
};
JbxvMcVoCalls &JbxvMcSeamVoCalls();

// ---- Camera cut-outs, PTZF and tracking --------------------------------------------------------
constexpr uint32_t JBXV_CUTOUT_MAX = 15u;
// A rectangle as the device side keeps it.
struct JbxvMcRect {
    uint32_t width;
    uint32_t height;
    uint32_t x;
    uint32_t y;
};
// The device manager's PTZF command (28 bytes) and focus record (552 bytes).
struct VdmPtzfCommand {
    int32_t pan;
    int32_t tilt;
    int32_t zoom;
    uint32_t zero;
    int32_t zoomDistance;
    uint32_t camIndex;
    int32_t speed;
};
static_assert(sizeof(VdmPtzfCommand) == 28, "PTZF command");
struct VdmFocusInfo {
    uint32_t roiNum;
    JbxvMcRect roi[JBXV_CUTOUT_MAX];
    uint32_t focusNum;
    JbxvMcRect focus[JBXV_CUTOUT_MAX];
    uint32_t focusValue[JBXV_CUTOUT_MAX];
    uint8_t applyFlag;
    uint8_t ptzfFlags[2];
    uint8_t pad;
};
// The input/output logic's cut-out record: a count and up to 15 cut-outs.
struct JbxvMcCutout {
    uint32_t camIndex;
    JbxvMcRect rects[3];  // the cut-out, a second rectangle, the face
    uint8_t flags[2];
    uint16_t zero;
};
struct JbxvMcCutoutList {
    uint32_t count;
    JbxvMcCutout entries[JBXV_CUTOUT_MAX];
};
// The cut-outs' region check: 0, or 2 for a count outside 1..15, a cut-out outside its camera's
// frame, or a face (when given) outside its cut-out.
uint32_t VyraVideoCheckEptzParams(const JbxvMcCutoutList &list);
// What the requests ask of others (null: the camera capability of the chip configuration; the
// output logic's cut-out calls are not part of it yet and fail).
struct JbxvMcPtzfCalls {
    uint32_t (*ptzCap)();
    int32_t (*setCutouts)(uint32_t inEngNo, const JbxvMcCutoutList *list);
    int32_t (*getCutouts)(uint32_t inEngNo, JbxvMcCutoutList *list);
};
JbxvMcPtzfCalls &JbxvMcSeamPtzfCalls();
void JbxvMcSeamResetPtzf();
size_t JbxvMcPendingPtzf();
uint32_t JbxvMcPendingCutouts();

// Every mouse record free again.
void JbxvMcSeamResetMice();

// The shared queues the client created and destroyed: a count, the next index and the last five
// ids.
constexpr uint32_t JBXV_QUEUE_RING_LEN = 5u;
struct JbxvMcQueueRing {
    uint32_t count;
    uint32_t index;
    uint32_t ids[JBXV_QUEUE_RING_LEN];
};
JbxvMcQueueRing JbxvMcCreatedQueues();
JbxvMcQueueRing JbxvMcDestroyedQueues();
void JbxvMcSeamResetQueueRings();
// Releases a shared queue (the output engine's image task for engines 12..16, else the switch):
// 0, 1 when the release could not be sent.
uint32_t VideoDestoryOneQueue(uint32_t queueId);
// The queues the client created, released (by the service reset).
void JbxvMcDestroyCreatedQueues();
uint8_t JBXV_GetHardEncReady();
// What the smaller requests ask of others (null: the configuration's setting read, the output
// queue map and VIO's annotation switch).
struct JbxvMcMiscCalls {
    int (*readSetting)(const char *key, uint32_t *value);
    uint32_t (*queueEngine)(uint32_t queueId);
    int (*vioAnnotation)(uint32_t inEngNo, uint32_t status, uint32_t enable);
    // null: the device manager's camera parameter read and the send to VIO.
    int (*getCamParam)(int32_t set, void *record);
    int (*sendToVio)(const TagJbxvSmsg *msg);
};
JbxvMcMiscCalls &JbxvMcSeamMiscCalls();

// ---- Debug-shell commands (text to the shell client; arguments after the command name) ---------
// The mouse records and the shared-queue rings.
int JBXV_DbgGetMouseManagerInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn);
// The camera parameter sets 36 (configured), 0 (current) and 100 (set by the video proxy).
constexpr uint32_t JBXV_CAM_PARAM_WORDS = 7u;
int JbxvGetCameraInfo(uint32_t argc, char **argv, uint32_t client, uint32_t conn);
// The preview limit flag from one decimal argument: 0 or 1, else false.
bool JbxvSetPreviewLimitFlag(uint32_t argc, char **argv, uint32_t *flag);
// Sends the preview limit flag to VIO (message 0x402f): 0, 1 on a bad argument or a failed send.
int JbxvSetPreviewLimitState(uint32_t argc, char **argv, uint32_t client, uint32_t conn);

// ---- System-control messages --------------------------------------------------------------------
// The input port of the main-stream source (0: none), under its own reader-writer lock.
void JbxvMcSetMainViPort(uint32_t port);
uint32_t JbxvMcGetMainViPort();
// Shows one input engine full-size on an output engine.
void JbxvLinkHdmiInToMscOut(uint32_t outEngNo, uint32_t inEngNo, uint32_t width, uint32_t height);
// What the system-control messages ask of others (null: the output-port requests, the setting
// read, the slave CPU list, VIO's privacy-cover notice and the process end of the service).
struct JbxvMcSysCalls {
    uint32_t (*voOpen)(uint32_t voPort, uint32_t *outEngNo);
    uint32_t (*voGetParam)(uint32_t outEngNo, VyraVideoOutPortParam *param);
    uint32_t (*voSetParam)(uint32_t outEngNo, const VyraVideoOutPortParam *param);
    uint32_t (*voSetSrc)(uint32_t outEngNo, const VyraVideoOutMultiPic *pic);
    uint32_t (*voClose)(uint32_t outEngNo);
    int (*privacyCoverReady)();
    int (*readSetting)(const char *key, uint32_t *value);
    uint32_t (*slaveCpus)(uint32_t *list, uint32_t length);
    void (*exitProcess)();
};
JbxvMcSysCalls &JbxvMcSeamSysCalls();
// The client's initialisation has been done (and not undone by a reset since).
bool JbxvMcServiceInitialised();
void JbxvMcClearServiceInit();

// Sends the stored notifications in order after a successful initialisation.
void JbxvMcFlushResendList();
// Frees the stored notifications unsent: main control's end, when no client will come for them.
void JbxvMcFreeResendList();
size_t JbxvMcSeamResendCount();

// ---- Seams for the tests ---------------------------------------------------------------------
// How many times VCTL's entry has returned (its last step done).
uint32_t JbxvMcSeamTaskEnded();
JbxvNorthMsgCostStatInfo JbxvMcSeamCostStat();
void JbxvMcSeamResetCostStat();
// The clock of the handling-time watch (null: the service's run time).
void JbxvMcSeamSetClock(uint32_t (*clock)());
uint32_t JbxvMcNow();
// The check counter and the flags of the heartbeat.
void JbxvMcSeamResetHeartbeat();
// Back to the values at load: settings, registration, init flags.
void JbxvMcSeamResetSettings();
void JbxvMcSeamResetInit();

// What the heartbeat reads and pushes. The readers of the display configuration default to the
// configuration store (the defaults reader to a failed read until the store offers defaults);
// the pushes of the settings to a sub-CPU are the frame-rate and bit-rate policy's per-CPU
// senders, the auxiliary delay the decoder side's switch.
struct JbxvMcHeartbeatHooks {
    int (*readCfg)(const char *key, uint32_t *values, uint32_t count);
    int (*readCfgDefault)(const char *key, uint32_t *values, uint32_t count);
    int (*writeCfg)(const char *key, int32_t value);
    // The auxiliary-delay switch of the decoder side and the flag of the
    // first output-port record that asks for the colour space at start (false until the
    // configuration load fills the records).
    uint32_t (*isAuxDelay)();
    bool (*outPortWantsColorSpace)();
    void (*pushSecHP10PerFlag)(uint32_t cpuId, uint32_t value);
    void (*pushSecCloseTime)(uint32_t cpuId, uint32_t value);
    void (*pushFrAdaptMode)(uint32_t cpuId, uint32_t value);
    void (*pushMaxNaluSize)(uint32_t cpuId, uint32_t value);
    void (*pushIsAuxDelay)(uint32_t cpuId, uint32_t value);
};
JbxvMcHeartbeatHooks &JbxvMcSeamHeartbeatHooks();
// The display-parameters-pending flag and the colour-space-pushed flag.
bool JbxvMcSeamDisplayPending();

#endif
