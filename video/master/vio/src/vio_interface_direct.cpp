// The calls of the input/output logic that main control makes on its own thread, with no message
// to task VIO: the camera window (EPTZ) of an input, its cut-out, the camera's status, correction
// and preset notices, the privacy cover, and the north API's super-resolution switch, filter
// windows, annotation switch and image check. Each goes on to the OS adaptation or the logic
// unchanged but for the records' own orders.
#include <cstring>

#include "video_master_internal.h"
#include "vio_internal.h"
#include "vio_os_adapt.h"
#include "vio_os_forward.h"
#include "osv_image_check.h"
#include "vio_overlay.h"
#include "vyra_video_vio.h"

int32_t VIO_SetViPortEptzParams(uint32_t inEngNo, const VyraVideoEptzRect *rect, uint32_t code)
{
    if (rect == nullptr) {
        return VIO_SetOsViPortEptzParams(inEngNo, nullptr, code);
    }
    const tagVIO_S_EPTZ_RECT r{rect->width, rect->height, rect->x, rect->y};
    return VIO_SetOsViPortEptzParams(inEngNo, &r, code);
}

int32_t VIO_GetViPortCurCutoutParams(uint32_t inEngNo, VyraVideoEptzRect *rect)
{
    if (rect == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstCutOutParam");
        return -1;
    }
    tagVIO_S_CUTOUT cut;
    std::memset(&cut, 0, sizeof cut);
    const int32_t ret = VIO_GetViPortCurrentLocation(inEngNo, &cut);
    if (ret != 0) {
        return ret;
    }
    // The current camera window is the first region.
    const tagVIO_S_CUTOUT_REGION &r = cut.region[0];
    *rect = VyraVideoEptzRect{r.left, r.top, r.width, r.height};
    return 0;
}

int32_t VIO_SetEptzMoveSpeed(uint32_t inEngNo, uint32_t speed)
{
    VM_TRACE_INFO("udwViPort[%u] set enEptzMoveSpeed:%u.", inEngNo, speed);
    return VIO_SetOsEptzMoveSpeed(inEngNo, speed);
}

int32_t VIO_SetEptzPanTiltParam(uint32_t inEngNo, uint32_t value)
{
    VM_TRACE_INFO("viPort[%u] Set EptzPanTiltParam, panTiltValue[%u]", inEngNo, value);
    return VIO_SetOsEptzPanTiltParam(inEngNo, value);
}

int32_t VIO_SetEptzZoomParam(uint32_t inEngNo, uint32_t value)
{
    VM_TRACE_INFO("viPort[%u] Set VIO_SetEptzZoomParam[%u]", inEngNo, value);
    return VIO_SetOsEptzZoomParam(inEngNo, value);
}

int32_t VIO_GetEptzAbsParam(uint32_t inEngNo, uint32_t *zoomPanTilt)
{
    if (zoomPanTilt == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "param");
        return 1;
    }
    tagVIO_S_EPTZ_ABS abs{};
    const int32_t ret = VIO_GetOsEptzAbsParam(inEngNo, &abs);
    if (ret != 0) {
        return ret;
    }
    zoomPanTilt[0] = abs.zoom;
    zoomPanTilt[1] = abs.pan;
    zoomPanTilt[2] = abs.tilt;
    return 0;
}

int32_t VIO_GetCurrentEptzCutState(uint32_t inEngNo, uint32_t *words)
{
    if (words == nullptr) {
        VM_LOG_ERR("pEptzState is NULL ! udwViport:%u", inEngNo);
        return -1;
    }
    tagVIO_S_EPTZ_STATE state{};
    const int32_t ret = VIO_GetOsCurrentEptzState(inEngNo, &state);
    if (ret != 0) {
        return ret;
    }
    const uint32_t flags[6] = {state.bBottom, state.bLeft, state.bMax, state.bMin, state.bRight, state.bTop};
    std::memcpy(words, flags, sizeof flags);
    return 0;
}

int32_t VIO_GetCurrentCamera(uint32_t *camId)
{
    // The OS layer answers only whether it could tell; the camera word stays the caller's.
    (void)camId;
    if (VIO_GetOsCurrentCamera() != 0) {
        VM_TRACE_ERR("VIO_GetCurrentCamera fail");
        return 1;
    }
    return 0;
}

int32_t VIO_ChangeCamStatus(uint32_t inEngNo, uint32_t on)
{
    return VIO_OSChangeCamStatus(inEngNo, on);
}

int32_t VIO_NotifyPrivacyCoverReady(void)
{
    return VIO_OSNotifyPrivacyCoverReady();
}

int32_t VioSetCorrectionParam(int16_t value)
{
    (void)value;  // the OS layer's call takes no angle: it applies the one it holds
    return VioAdaptSetCorrectionParam();
}

int32_t VioSetSetPresetNotify(uint32_t camId, uint8_t isStart)
{
    (void)camId;
    (void)isStart;
    return VioAdaptSetPresetNotify();
}

int32_t VyraVideoVioSetSrEnable(uint8_t enable)
{
    return VyraVideoLogicCtrlSetSrEnable(enable != 0u);
}

int32_t VyraVideoVioAddFilterWindow(uint32_t inEngNo, uint32_t count, const uint32_t *windows)
{
    // The layer takes the list as its own to read; it never writes it.
    return VyraVideoLogicCtrlAddFilterWindow(inEngNo, count, const_cast<uint32_t *>(windows));
}

int32_t VyraVideoVioDeleteFilterWindow(uint32_t inEngNo, uint32_t count, const uint32_t *windows)
{
    return VyraVideoLogicCtrlDeleteFilterWindow(inEngNo, count, const_cast<uint32_t *>(windows));
}

int32_t VyraVideoVioSetAnnotationStatus(uint32_t inEngNo, uint32_t status, uint8_t enable)
{
    return VyraVideoLogicCtrlSetAnnotationStatus(inEngNo, static_cast<int32_t>(status), enable != 0u);
}

int32_t VIO_VerifyImage(const char *filePath, const void *requirement)
{
    if (filePath == nullptr || requirement == nullptr) {
        return 1;
    }
    OsvImageRequirement req;
    std::memcpy(&req, requirement, sizeof req);
    return checkImageRequirement(filePath, &req);
}

// ---- The debug shell's camera window --------------------------------------------------------

int32_t VioDbgReadEptzRect(uint32_t *rect4, uint32_t *roiNum)
{
    if (rect4 == nullptr || roiNum == nullptr) {
        return -1;
    }
    tagVIO_S_CUTOUT cut;
    std::memset(&cut, 0, sizeof cut);
    // The shell's cameras are served by input engine 0.
    const int32_t ret = VIO_GetViPortCurrentLocation(0u, &cut);
    if (ret != 0) {
        return ret;
    }
    const tagVIO_S_CUTOUT_REGION &r = cut.region[0];
    *roiNum = cut.roiNum;
    rect4[0] = r.left;
    rect4[1] = r.top;
    rect4[2] = r.width;
    rect4[3] = r.height;
    return 0;
}

int32_t VioDbgWriteEptzRect(uint32_t port, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                            const uint32_t *extra4)
{
    constexpr uint32_t kFirstShellPort = 36u;
    tagVIO_S_CUTOUT cut;
    std::memset(&cut, 0, sizeof cut);
    cut.roiNum = 1u;
    tagVIO_S_CUTOUT_REGION &r = cut.region[0];
    r.word = port - kFirstShellPort;
    r.left = left;
    r.top = top;
    r.width = width;
    r.height = height;
    if (extra4 != nullptr) {
        // The shell's sixth to ninth values: the group holds the eighth, ninth, sixth, seventh.
        r.group1[0] = extra4[2];
        r.group1[1] = extra4[3];
        r.group1[2] = extra4[0];
        r.group1[3] = extra4[1];
    }
    return VIO_SetOsViPortCutoutParams(port, &cut);
}
