// The records the logic hands to the OS video layer beside its configurations (the mouse surface
// rectangle, the snapshot request, an encoder's failure) and the calls that reach the layer
// unchanged.
#include <cstring>

#include "osv_mouse.h"
#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_os_adapt.h"
#include "video_master_internal.h"
#include "vyra_video_device_info.h"

namespace {

constexpr uint32_t kSnapKind = 2u;
constexpr uint32_t kSnapCount = 1u;

}  // namespace

int32_t VIO_SetOsMouseRect(uint32_t mouseImgId, const tagVIO_S_MOUSE_RECT *rect)
{
    if (rect == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return 1;
    }
    // The pointer is drawn by this processor; the display is an output engine.
    const uint32_t osCpu = VIO_GetOsCpuIdByVideo(static_cast<int32_t>(JBXV_GetLocalCpuId()));
    OsvMouseSfRect os;
    std::memset(&os, 0, sizeof os);
    os.enable = rect->bShow;
    os.mouseCpuId = static_cast<uint8_t>(osCpu);
    os.voPort = VIO_GetOutputIndexByVideo(rect->displayId);
    os.subIdx = rect->BackImgIdx;
    os.decCpuId = osCpu;
    os.mouseSize = rect->mouseSize;
    os.sizeWord = rect->word10;
    os.x = rect->x0;
    os.y = rect->y0;
    os.reserved60[0] = rect->cutX;
    os.reserved60[1] = rect->cutY;
    os.subL = static_cast<uint32_t>(rect->rx0);
    os.subT = static_cast<uint32_t>(rect->ry0);
    os.subR = static_cast<uint32_t>(rect->rx1);
    os.subB = static_cast<uint32_t>(rect->ry1);
    VIO_TestDotAdd(160u);
    auto fn = VideoVioSeamOs().setMouseSfRect;
    const int ret = fn != nullptr ? fn(mouseImgId, &os) : OS_SetMouseSfRect(mouseImgId, &os);
    if (ret != 0) {
        VIO_TestDotAdd(161u);
        VM_TRACE_ERR("VIO_SetOsMouseRect ulMouseImgID:%u error!", mouseImgId);
        return 1;
    }
    VIO_TestDotAdd(162u);
    return 0;
}

uint32_t VIO_GetOsLabelCaptureImg(uint32_t inEngNo, uint32_t osCpuId, const VyraVideoSnapshotParam *param,
                                  uint32_t word, uint32_t queId)
{
    if (inEngNo >= VIO_E_IN_ENG_INDEX_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "udwViPort", inEngNo, "VIO_E_IN_ENG_INDEX_BUTT");
        return 1u;
    }
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "param");
        return 1u;
    }
    uint32_t request[VIO_SNAP_WORDS] = {};
    request[VIO_SNAP_WIDTH] = param->width;
    request[VIO_SNAP_HEIGHT] = param->height;
    request[VIO_SNAP_FORMAT] = param->format;
    request[VIO_SNAP_KIND] = kSnapKind;
    request[VIO_SNAP_COUNT] = kSnapCount;
    request[VIO_SNAP_OS_CPU] = osCpuId;
    request[VIO_SNAP_TASK] = param->taskId;
    request[VIO_SNAP_CAPTURE_TYPE] = param->captureType;
    request[VIO_SNAP_QUEUE] = queId;
    request[VIO_SNAP_WORD] = word;
    request[VIO_SNAP_HANDLE] = param->inputId;
    const uint32_t osPort = VIO_GetInputIndexByVideo(inEngNo);
    auto fn = VideoVioSeamOs().captureImage;
    const int ret = fn != nullptr ? fn(osPort, request) : OS_CaptureImage(osPort, request, 0u, 0u, 0u);
    if (ret != 0) {
        VM_TRACE_ERR("InPort[%u] get label capture img fail", inEngNo);
        VIO_DBG("ERROR: InPort[%u] get label capture img fail", inEngNo);
        VM_LOG_ERR("InPort[%u] get label capture img fail", inEngNo);
        return 1u;
    }
    return 0u;
}

int32_t VIO_ReportEncError(uintptr_t handle, void *data)
{
    // The handle is the address of the word that holds the encoder's image.
    tagVIO_S_IMAGE_INFO *img = nullptr;
    if (handle != 0u) {
        uint32_t imgType = 0u;
        std::memcpy(&imgType, reinterpret_cast<const void *>(handle), sizeof imgType);
        img = VIO_LogicCtrlGetImage(imgType);
    }
    if (img == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "encImgInfo");
        return -1;
    }
    const uint32_t encPort = VIO_GetOutputIndexByVideo(img->EngNum);
    if (OS_ReportEncError(encPort, data) != 0) {
        VIO_DBG("ERROR: encPort[%d] ReportEncError failed!", static_cast<int>(encPort));
        VM_LOG_ERR("encPort[%d] ReportEncError failed!", static_cast<int>(encPort));
        return -1;
    }
    return 0;
}

int32_t VIO_OSNotifyPrivacyCoverReady()
{
    return OS_NotifyPrivacyCoverReady();
}

int32_t VIO_GetOsCurrentCamera()
{
    return OS_GetCurrentCamera();
}
