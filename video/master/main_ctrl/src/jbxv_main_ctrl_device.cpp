// The main control's side of the video device manager: the registration with its four callbacks
// and the eight camera-control callbacks, the device messages posted to VCTL, and the camera
// records with the capture create and delete messages and the camera count.
//
// The message and buffer callbacks run on the device manager's threads: they only take buffers
// and post messages, so every state change happens on VCTL. The camera-control callbacks call
// the input/output logic directly from those threads; its calls must be safe for that.
#include <cstring>

#include "conf_internal.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_video_buffer.h"
#include "vyra_video_msg_record.h"

namespace {

// The stream range has to match the 88 cameras: 130 + 88 - 1 = 217. Records 88 to 99 stay zeroed
// by the setup, so their bInit is 0 and a delete that names one of them is refused.
constexpr uint32_t kCameraRecords = 100u;
constexpr uint32_t kCameras = 88u;
constexpr uint32_t kRealCameras = 18u;
constexpr uint32_t kFirstCamStream = 130u;
constexpr uint32_t kLastCamStream = 217u;
constexpr uint32_t kDeviceEventBuffer = 24u;
constexpr uint32_t kCountWaits = 5u;
constexpr uint32_t kCountWaitMs = 1000u;

// The setup, the create, the delete and the count touch these records with the capture semaphore
// held. bInit says that the setup has filled a record, bOpen that a create has been taken and not
// yet deleted.
JbxvCameraMgnt g_cameraMgnt[kCameraRecords];
JbxvMcCamVioCalls g_camVio{};
void (*g_sleepMs)(uint32_t) = nullptr;

// The input/output logic's camera calls: the test's double when one is installed, else the
// logic's own.
#define CAM_VIO(member, ...) (JbxvMcCamVio().member(__VA_ARGS__))

// An installed sleep replaces OsSleepMs entirely, so a test can run through the waits of the
// camera count without the time passing. Null selects the real sleep.
void SleepMs(uint32_t ms)
{
    if (g_sleepMs != nullptr) {
        g_sleepMs(ms);
        return;
    }
    OsSleepMs(ms);
}

// The capture semaphore, held for the scope.
class CapLock {
public:
    CapLock() { JBXV_sm_p(&m_stJbxvMcCapSem); }
    ~CapLock() { JBXV_sm_v(&m_stJbxvMcCapSem); }
    CapLock(const CapLock &) = delete;
    CapLock &operator=(const CapLock &) = delete;
};

// Runs before the checks of the create and the delete, so a message that is then refused is
// recorded as well. It reads msg at once, so the caller must have ruled out null.
void RecordOwnerOne(const JBXV_S_MESSAGE *msg, const char *name)
{
    JBXV_RecordMsg(msg, 1u);
    VM_TRACE_INFO("%s: sub[%u] p1[%u] p2[%u]", name, static_cast<uint32_t>(msg->usSubMsgID),
                  static_cast<uint32_t>(msg->ulParam1), msg->ulParam2);
}

}  // namespace

// ---- Registration and the device manager's callbacks -------------------------------------------

uint32_t VyraVideoVdmInit(uint32_t flag)
{
    // A failure here is logged and the registration goes on. The return value reports the
    // camera-control registration below and nothing else, so a caller can't tell from it that the
    // message and buffer callbacks were refused.
    if (VideoDeviceInit(VyraVideoConfigStringSet, VyraVideoVdmMsgCallBack, VyraVideoVdmGetBuffCallBack,
                        VyraVideoVdmReturnBuffCallBack, flag) != 0) {
        VM_LOG_ERR("VideoDeviceInit fail.");
    }
    if (JBXV_GetForceStrmType() != 2u) {
        (void)VideoDeviceFeatureInit();
    }
    // The entries are matched to the members by position and must keep their order. The table is
    // static, so its address stays valid after this method returns.
    static const JbxvMcEptzCallbacks table = {
        VyraVideoVdmEptzRectCallBack,  VyraVideoVdmEptzMoveCallBack,      VyraVideoVdmEptzPanTiltCallBack,
        VyraVideoVdmEptzZoomCallBack,  VyraVideoVdmEptzMoveSpeedCallBack, VyraVideoGetCurrentCameraId,
        VyraVideoMainSetCorrectionParam, VyraVideoPresetNotify,
    };
    const int rc = VideoEptzCallbackInit(&table);
    if (rc != 0) {
        VM_LOG_ERR("VideoEptzCtrlCallbackInit fail.");
    }
    return static_cast<uint32_t>(rc);
}

// Sender and receiver are both VCTL on the local CPU, so the message is queued for the task that
// owns the state and nothing is changed on this thread. The result of the send goes back to the
// device manager as it is; a null message gives 1.
int VyraVideoVdmMsgCallBack(VdmMsgInfo *vdmMsg)
{
    if (vdmMsg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "vdmMsg");
        return 1;
    }
    VM_TRACE_INFO("ulSendMode[%d]", static_cast<int>(vdmMsg->ulSendMode));
    // Send mode 0 goes with the value 24 in the second field, any other mode with
    // JBXV_BUFFER_QMSG, the same kind that the two buffer callbacks take and return.
    const TagJbxvSmsg req{vdmMsg->ulSendMode, vdmMsg->ulSendMode == 0u ? kDeviceEventBuffer : static_cast<uint32_t>(JBXV_BUFFER_QMSG),
                          vdmMsg->usMsgID,    vdmMsg->usSubMsgID,
                          vdmMsg->ulParam1,   vdmMsg->ulParam2};
    const uint32_t cpu = JBXV_GetBspLocalCpuID();
    const int rc = JBXV_SendMsg(cpu, TASKIDX_VCTL, cpu, TASKIDX_VCTL, req);
    if (rc == 1) {
        VM_TRACE_ERR("SendMsg Error");
    }
    return rc;
}

void *VyraVideoVdmGetBuffCallBack(unsigned len)
{
    return JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, len, __func__, __LINE__);
}

void VyraVideoVdmReturnBuffCallBack(void *buf, unsigned len)
{
    (void)JBXV_ReturnBuffer_FuncLine(buf, len, JBXV_BUFFER_QMSG, __func__, __LINE__);
}

uint32_t VyraVideoVdmEptzRectCallBack(uint32_t camId, VyraVideoEptzRect *rect, uint8_t isSet)
{
    if (rect == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "rect");
        return 1u;
    }
    if (isSet != 0u) {
        // The call gets a local copy, so the caller's rectangle can't be changed by a set. Code 8
        // goes with a rectangle, while the move callback passes codes 0 to 7 with a null one.
        VyraVideoEptzRect copy = *rect;
        if (CAM_VIO(setViPortEptzParams, camId, &copy, 8u) != 0) {
            VM_LOG_ERR("VIO_SetViPortEptzParams failed camId[%u]", camId);
            return 1u;
        }
        return 0u;
    }
    // The cutout is read into a local and handed over after both checks, so on failure the
    // caller's rectangle keeps its old content. A width or height of 0 counts as a failure even
    // when the read itself succeeded.
    VyraVideoEptzRect cut{};
    if (CAM_VIO(getViPortCurCutoutParams, camId, &cut) != 0) {
        VM_LOG_ERR("VideoCamSetEptzRect failed camId[%u]\n", camId);
        VM_LOG_ERR("VyraVideoCamGetEptzRect failed camId[%u]", camId);
        return 1u;
    }
    if (cut.width == 0u || cut.height == 0u) {
        VM_LOG_ERR("VyraVideoCheckEptzParams param error camId[%u]", camId);
        VM_LOG_ERR("VyraVideoCamGetEptzRect failed camId[%u]", camId);
        return 1u;
    }
    *rect = cut;
    return 0u;
}

uint32_t VyraVideoVdmEptzMoveCallBack(uint32_t camId, uint32_t direction)
{
    // Maps the device manager's direction to the code of the input/output logic, which is shifted
    // by two places: direction 0 gives 6, 1 gives 7, 2 gives 0 and 7 gives 5. The range check must
    // come before the lookup, as the table has eight entries.
    static const uint32_t codes[8] = {6u, 7u, 0u, 1u, 2u, 3u, 4u, 5u};
    if (direction > 7u) {
        return 1u;
    }
    if (CAM_VIO(setViPortEptzParams, camId, nullptr, codes[direction]) != 0) {
        VM_LOG_ERR("VideoCamSetEptzMove failed!");
        return 1u;
    }
    return 0u;
}

uint32_t VyraVideoVdmEptzPanTiltCallBack(uint32_t camId, uint32_t *value, uint8_t isSet)
{
    if (value == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "value");
        return 1u;
    }
    if (isSet != 0u) {
        if (CAM_VIO(setEptzPanTiltParam, camId, *value) != 0) {
            VM_LOG_ERR("VIO_SetEptzPanTiltParam failed camId[%u]", camId);
            return 1u;
        }
        return 0u;
    }
    // A get packs both angles into one word, tilt in the upper half and pan in the lower: pan 5
    // and tilt 3 give 0x00030005. The mask on pan keeps its upper bits, set when it is negative,
    // from overwriting the tilt half.
    uint32_t abs[3] = {};  // zoom, pan, tilt
    if (CAM_VIO(getEptzAbsParam, camId, abs) != 0) {
        VM_LOG_ERR("VIO_GetEptzAbsParam failed camId[%u]", camId);
        return 1u;
    }
    *value = (abs[2] << 16) | (abs[1] & 0xFFFFu);
    return 0u;
}

uint32_t VyraVideoVdmEptzZoomCallBack(uint32_t camId, uint32_t *value, uint8_t isSet)
{
    if (value == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "value");
        return 1u;
    }
    if (isSet != 0u) {
        if (CAM_VIO(setEptzZoomParam, camId, *value) != 0) {
            VM_LOG_ERR("VIO_SetEptzZoomParam failed camId[%u]", camId);
            return 1u;
        }
        return 0u;
    }
    uint32_t abs[3] = {};
    if (CAM_VIO(getEptzAbsParam, camId, abs) != 0) {
        VM_LOG_ERR("VIO_GetEptzAbsParam failed camId[%u]", camId);
        return 1u;
    }
    *value = abs[0];
    return 0u;
}

uint32_t VyraVideoVdmEptzMoveSpeedCallBack(uint32_t camId, uint32_t speed)
{
    // An out-of-range speed returns 2 and a refused call returns 1, so the caller can tell the two
    // apart. Speeds 0 to 2 are passed on.
    if (speed > 2u) {
        return 2u;
    }
    return CAM_VIO(setEptzMoveSpeed, camId, speed) != 0 ? 1u : 0u;
}

uint32_t VyraVideoGetCurrentCameraId(uint32_t *camId)
{
    if (camId == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "camId");
        return 1u;
    }
    const int32_t rc = CAM_VIO(getCurrentCamera, camId);
    if (rc != 0) {
        VM_TRACE_ERR("%s failed", "VIO_GetCurrentCamera");
    }
    return static_cast<uint32_t>(rc);
}

void VyraVideoMainSetCorrectionParam(int16_t value)
{
    const int32_t rc = CAM_VIO(setCorrectionParam, value);
    VM_TRACE_INFO("SetPmfParam ret[%d], correctionAngle[%d], level[%d]", static_cast<int>(rc), static_cast<int>(value),
                 static_cast<int>(value));
}

void VyraVideoPresetNotify(uint32_t camId, uint8_t isStart)
{
    const int32_t rc = CAM_VIO(setPresetNotify, camId, isStart);
    VM_TRACE_INFO("VyraVideoPresetNotify ret[%d], camId[%u], isStart[%d]", static_cast<int>(rc), camId,
                 static_cast<int>(isStart));
}

JbxvMcCamVioCalls &JbxvMcSeamCamVio()
{
    return g_camVio;
}

const JbxvMcCamVioCalls &JbxvMcCamVioBound()
{
    // The mechanical camera's move speed goes to the camera configuration.
    static const JbxvMcCamVioCalls kBound = {
        VIO_SetViPortEptzParams,   VIO_GetViPortCurCutoutParams, VIO_SetEptzPanTiltParam,
        VIO_GetEptzAbsParam,       VIO_SetEptzZoomParam,         VIO_SetEptzMoveSpeed,
        VIO_GetCurrentCamera,      VioSetCorrectionParam,        VioSetSetPresetNotify,
        VyraVideoVioSetSrEnable,   VyraVideoVioAddFilterWindow,  VyraVideoVioDeleteFilterWindow,
        VIO_ChangeCamStatus,       VIO_GetCurrentEptzCutState,   VyraVideoSetCamSpeed,
    };
    // The entries above are bound by position, so they must follow the member order of
    // JbxvMcCamVioCalls.
    return kBound;
}

// Builds the table afresh at each call: a member set through the seam wins, and a null one falls
// back to the bound function. A test can thus replace a single call and leave the others real. A
// new member needs an entry in the bound table and a bind line here, or it stays null unless a
// test sets it.
JbxvMcCamVioCalls JbxvMcCamVio()
{
    const JbxvMcCamVioCalls &b = JbxvMcCamVioBound();
    JbxvMcCamVioCalls c = g_camVio;
#define CAM_VIO_BIND(m) c.m = c.m != nullptr ? c.m : b.m
    CAM_VIO_BIND(setViPortEptzParams);
    CAM_VIO_BIND(getViPortCurCutoutParams);
    CAM_VIO_BIND(setEptzPanTiltParam);
    CAM_VIO_BIND(getEptzAbsParam);
    CAM_VIO_BIND(setEptzZoomParam);
    CAM_VIO_BIND(setEptzMoveSpeed);
    CAM_VIO_BIND(getCurrentCamera);
    CAM_VIO_BIND(setCorrectionParam);
    CAM_VIO_BIND(setPresetNotify);
    CAM_VIO_BIND(setSrEnable);
    CAM_VIO_BIND(addFilterWindow);
    CAM_VIO_BIND(deleteFilterWindow);
    CAM_VIO_BIND(changeCamStatus);
    CAM_VIO_BIND(getEptzCutState);
    CAM_VIO_BIND(setCamSpeed);
#undef CAM_VIO_BIND
    return c;
}

// ---- Cameras ----------------------------------------------------------------------------------

uint32_t JBXV_McSetCameraInfoByIdx(uint32_t idx, JbxvCameraMgnt *info)
{
    if (idx >= kCameras) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "idx", idx, "JBXV_CAMERA_ENUM_NUM");
        return 1u;
    }
    if (info == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstCameraInfo");
        VM_LOG_ERR("%s is NULL!", "pstCameraInfo");
        return 1u;
    }
    // Indexes 0 to 17 are named CAMERA, 18 to 87 Virtual. The name is cleared first, so the copied
    // bytes, which come without their terminator, are followed by zeros.
    const char *name = idx < kRealCameras ? "CAMERA" : "Virtual";
    std::memset(info->szCameraName, 0, sizeof info->szCameraName);
    std::memcpy(info->szCameraName, name, std::strlen(name));
    // The ID holds the index as a raw byte, not as digits: index 5 is stored as the byte 5, not as
    // the character '5'.
    info->szCameraID[0] = static_cast<char>(idx);
    info->szCameraID[1] = 0;
    return 0u;
}

// Clears the whole table, which also closes cameras that were open, and then fills the 88 records
// under one hold of the semaphore, so the count can't see a half-built table. Record 0 gets stream
// 130 and record 87 gets 217. A failure stops the loop and leaves the later records with bInit 0.
void JBXV_InitMcCamara(void)
{
    CapLock lock;
    std::memset(g_cameraMgnt, 0, sizeof g_cameraMgnt);
    for (uint32_t i = 0; i < kCameras; ++i) {
        if (JBXV_McSetCameraInfoByIdx(i, &g_cameraMgnt[i]) != 0u) {
            VM_LOG_ERR("set camera[%u] info failed!", i);
            break;
        }
        g_cameraMgnt[i].ulStreamNo = i + kFirstCamStream;
        g_cameraMgnt[i].ulEncStreamNo = 255u;
        g_cameraMgnt[i].bInit = 1u;
    }
}

// Despite its name it takes a record index from 0 to 99; stream number 130 would be refused. The
// result points at the shared record itself, and the semaphore is not held on return.
JbxvCameraMgnt *JBXV_McGetCameraMgntByStreamNo(uint32_t inEngNo)
{
    // Tests of the capture side may stand in their own records.
    if (auto fn = VideoConfSeamNeighbours().getCameraMgnt) {
        return fn(inEngNo);
    }
    if (inEngNo >= kCameraRecords) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "inEngNo", inEngNo, "VIO_E_IN_ENG_INDEX_BUTT",
                     kCameraRecords);
        return nullptr;
    }
    return &g_cameraMgnt[inEngNo];
}

uint32_t JBXV_McGetCameraCount()
{
    if (auto fn = VideoConfSeamNeighbours().getCameraCount) {
        return fn();
    }
    // The cameras are set up by VCTL's start; a caller that comes first waits for it a while.
    for (uint32_t waits = 0; waits < kCountWaits; ++waits) {
        {
            // The lock lives in this inner block, so it is released before the sleep and the setup
            // can take it meanwhile. The break leaves the block too, so the lock is free again
            // when the count takes it below.
            CapLock lock;
            if (g_cameraMgnt[0].bInit == 1u) {
                break;
            }
        }
        VM_TRACE_INFO("camera not init, wait %u", waits);
        SleepMs(kCountWaitMs);
    }
    // Reached after the setup is seen or after five waits of 1000 ms. If the cameras are still not
    // set up by then, the records are all zero and the count is 0.
    CapLock lock;
    uint32_t count = 0u;
    for (uint32_t i = 0; i < kCameras; ++i) {
        count += g_cameraMgnt[i].bOpen == 1u ? 1u : 0u;
    }
    return count;
}

void JbxvMcSeamSetCameraSleep(void (*sleepMs)(uint32_t))
{
    g_sleepMs = sleepMs;
}

// Each refusal has its own code: 0x70000201 for null, 203 for the stream number, 204 for a record
// not set up and 205 for a camera already open. A second create is thus an error and leaves the
// camera open.
uint32_t JBXV_McCaptureCreate(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        return 0x70000201u;
    }
    RecordOwnerOne(msg, "VIDEO_CAP_CREATE");
    CapLock lock;
    const uint32_t stream = msg->usSubMsgID;
    if (stream < kFirstCamStream || stream > kLastCamStream) {
        VM_TRACE_ERR("invalid %s: %u.", "uwStreamNo", stream);
        return 0x70000203u;
    }
    // The create carries a stream number: 147 becomes record 17. The range check above keeps this
    // subtraction from wrapping below 130.
    const uint32_t idx = stream - kFirstCamStream;
    JbxvCameraMgnt &cam = g_cameraMgnt[idx];
    if (cam.bInit != 1u) {
        VM_TRACE_ERR("Cap Idx[%u] is not init!", idx);
        return 0x70000204u;
    }
    if (cam.bOpen == 1u) {
        VM_TRACE_ERR("Cap Idx[%u] is open!Create Fail!", idx);
        return 0x70000205u;
    }
    cam.bOpen = 1u;
    VM_TRACE_INFO("VCTL Send JBXV_CAMERA_CREATE Success!uwStreamNo=%d", static_cast<int>(stream));
    return 0u;
}

uint32_t JBXV_McCaptureDelete(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        return 0x70000211u;
    }
    RecordOwnerOne(msg, "VIDEO_CAP_DELETE");
    CapLock lock;
    // The delete carries the record index itself, not a stream number as the create does, so
    // camera 17 is created with 147 and deleted with 17.
    const uint32_t idx = msg->usSubMsgID;
    if (idx >= kCameraRecords) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulCapIdx", idx, "VIO_E_IN_ENG_INDEX_BUTT",
                     kCameraRecords);
        return 0x70000212u;
    }
    JbxvCameraMgnt &cam = g_cameraMgnt[idx];
    if (cam.bInit != 1u) {
        VM_TRACE_ERR("Cap Idx[%u] is not init!", idx);
        return 0x70000213u;
    }
    if (cam.bOpen != 1u) {
        VM_TRACE_ERR("Cap Idx[%u] is close!Delete Fail!", idx);
        return 0x70000214u;
    }
    cam.bOpen = 0u;
    VM_TRACE_INFO("VCTL Send JBXV_CAMERA_DELETE Success!");
    return 0u;
}

// The result ends here in a trace line; nothing is sent back to whoever posted the message.
void JBXV_McDealCaptureCreateMsg(const JBXV_S_MESSAGE *msg)
{
    const uint32_t rc = JBXV_McCaptureCreate(msg);
    if (rc != 0u) {
        VM_TRACE_ERR("VIDEO_CAP_CREATE FAIL!ulRet[0x%08x]", rc);
    }
}

void JBXV_McDealCaptureDeleteMsg(const JBXV_S_MESSAGE *msg)
{
    const uint32_t rc = JBXV_McCaptureDelete(msg);
    if (rc != 0u) {
        VM_TRACE_ERR("VIDEO_CAP_DELETE FAIL!ulRet[0x%08x]", rc);
    }
}
