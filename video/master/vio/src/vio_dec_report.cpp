// A decoder's reports mark its image and leave the reconfiguration to the next logic pass; a
// moving picture switches the render graph's anti-jitter.
#include "vio_dec_report.h"

#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_logic_state.h"
#include "vio_os_adapt.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"

namespace {

constexpr uint32_t kCustomFormat = 135u;
constexpr uint32_t kDecColorSpace = 3u;
constexpr uint32_t kDecStmLast = 27u;
constexpr uint32_t kUnknownFrameRate = 0xFFFFFFFFu;

// Told the size of a shared-content decoder's picture; nothing registers one.
void (*g_notifyCpAnnoStatus)(uintptr_t handle, uint32_t width, uint32_t height, uint32_t frameRate) = nullptr;

// The slot whose decoder has this handle: the full address where the slot keeps one, else the
// stream number carried as the handle (the form of the report word). A handle is never read
// through: a stale or foreign one simply matches nothing.
const tagVIO_S_DEC_SLOT *SlotByHandle(uintptr_t handle)
{
    for (const tagVIO_S_DEC_SLOT &slot : g_stVioState.dec) {
        if (slot.bUsed == 0u) {
            continue;
        }
        if (slot.handleRef != nullptr ? reinterpret_cast<uintptr_t>(slot.handleRef) == handle
                                      : static_cast<uintptr_t>(slot.DecStmNo) == handle) {
            return &slot;
        }
    }
    return nullptr;
}

tagVIO_S_DEC_SLOT *SlotByStmNo(uint32_t decStmNo)
{
    for (tagVIO_S_DEC_SLOT &slot : g_stVioState.dec) {
        if (slot.bUsed != 0u && slot.DecStmNo == decStmNo) {
            return &slot;
        }
    }
    return nullptr;
}

uint32_t FrameRate(uint32_t fr)
{
    return fr == kUnknownFrameRate ? 0u : fr;
}

}  // namespace

uint32_t VIO_LogicCtrlCheckDecHandleExist(uintptr_t handle)
{
    if (handle == 0u) {
        VM_TRACE_ERR("%s == (%s).", "udwDecHandle", "(0)");
        return VIO_E_IMAGE_TYPE_BUTT;
    }
    const tagVIO_S_DEC_SLOT *slot = SlotByHandle(handle);
    return slot != nullptr ? slot->ImgType : VIO_E_IMAGE_TYPE_BUTT;
}

uint32_t VioGetDecIdByStmNo(uint32_t decStmNo)
{
    const tagVIO_S_DEC_SLOT *slot = SlotByStmNo(decStmNo);
    return slot != nullptr ? slot->ImgType : VIO_E_IMAGE_TYPE_BUTT;
}

void VIO_LogicCtrlSetDecReportStatusByStmNo(uint32_t decStmNo)
{
    tagVIO_S_DEC_SLOT *slot = SlotByStmNo(decStmNo);
    if (slot != nullptr) {
        __atomic_store_n(&slot->ReportStatus, 1u, __ATOMIC_RELEASE);
    }
}

uint32_t VIO_LogicCtrlGetDecReportStatusByStmNo(uint32_t decStmNo)
{
    const tagVIO_S_DEC_SLOT *slot = SlotByStmNo(decStmNo);
    return slot != nullptr ? __atomic_load_n(&slot->ReportStatus, __ATOMIC_ACQUIRE) : 0u;
}

uint32_t VIO_LogicMapMoveStateToAntiJitterSwitch(uint32_t videoMoveState)
{
    if (videoMoveState > 1u) {
        VM_TRACE_ERR("videoMoveState[%u] is ERROR !", videoMoveState);
        return 0u;
    }
    return videoMoveState;
}

int32_t VIO_LogicCtrlDecReportFormat(VIO_S_DEC_FORMAT_INFO *info)
{
    if (info == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "decFormatInfo");
        return 1;
    }
    if (info->handle == 0u) {
        VM_TRACE_ERR("%s is NULL.", "decFormatInfo->pWnd");
        return 1;
    }
    const uint32_t imgType = VioGetDecIdByStmNo(info->udwStreamNo);
    tagVIO_S_IMAGE_INFO *img = imgType < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetImage(imgType) : nullptr;
    if (img == nullptr) {
        VM_TRACE_ERR("VIO_LogicCtrlDecReportFormat is not exist, failed!");
        return 1;
    }
    VM_TRACE_INFO("Report dec format, imgType[%u], width[%u], height[%u], FR[%d], colorD[%d], colorG[%d] dynamicR[%d] "
                  "decStmNo[%u].",
                  imgType, info->udwWidth, info->udwHeight, static_cast<int>(info->udwFrameRate),
                  static_cast<int>(info->colorDepth), static_cast<int>(info->colorGamut),
                  static_cast<int>(info->dynamicRange), info->udwStreamNo);
    VIO_LogicCtrlSetDecReportStatusByStmNo(info->udwStreamNo);
    uint32_t format = 0u;
    const int32_t ret = VIO_GetFormatByWH(static_cast<uint16_t>(info->udwWidth), static_cast<uint16_t>(info->udwHeight),
                                          &format);
    if (ret != 0) {
        VM_TRACE_ERR("Get format failed! width[%u], height[%u], ret[0x%x].", info->udwWidth, info->udwHeight,
                     static_cast<unsigned>(ret));
        format = kCustomFormat;
    }
    img->bEnable = 1u;
    img->inputValid = 1u;
    img->VideoPixel = format;
    img->Format = format;
    img->Width = info->udwWidth;
    img->Height = info->udwHeight;
    img->FrameRate = FrameRate(info->udwFrameRate);
    img->ColorSpace = kDecColorSpace;
    img->ColorDepth = info->colorDepth;
    img->colorGamut = info->colorGamut;
    img->dynamicRange = info->dynamicRange;
    img->inputImgType = JBXV_StmDec_GetImageType(info->udwStreamNo);
    VM_TRACE_INFO("[ImgNo:%u] [pstImgInfo->stInput.udwImageType:%u] [udwStreamNo:%u]", img->ImgNo, img->inputImgType,
                  info->udwStreamNo);
    VioLogicCtrlApplyDeferred();
    return 0;
}

int32_t VIO_LogicCtrlDecReportFormatToCp(uint32_t handle, uint32_t width, uint32_t height, uint32_t frameRate)
{
    if (handle == 0u) {
        VIO_DBG("ERROR:  VIO_LogicCtrlDecReportFormat is null ![%s]", VIO_ErrPrint(4u, 0u));
        VM_LOG_ERR(" VIO_LogicCtrlDecReportFormat is null ![%s]", VIO_ErrPrint(4u, 0u));
        return -1;
    }
    // The report names its decoder by stream number.
    const uint32_t imgType = VioGetDecIdByStmNo(handle);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_LOG_ERR("VIO_LogicCtrlDecReportFormat hDecHandle is not exist, failed!");
        return -1;
    }
    VM_TRACE_INFO("Report dec format, ImgType[%u], width[%u], height[%u].", imgType, width, height);
    auto notify = g_notifyCpAnnoStatus;
    if (g_stVioState.InitState == 1u && notify != nullptr) {
        notify(handle, width, height, frameRate);
        VM_TRACE_INFO("Notify MC Get annotation image end!!");
        return 0;
    }
    VIO_DBG("ERROR: Notify fail, InitState[%d], pVIO_NotifyCPAnnoStatusCallbackMc Function",
            static_cast<int>(g_stVioState.InitState));
    VM_LOG_ERR("Notify fail, InitState[%d], pVIO_NotifyCPAnnoStatusCallbackMc Function",
               static_cast<int>(g_stVioState.InitState));
    return -1;
}

int32_t VIO_LogicCtrlDecReportMoveState(uint32_t decStmNo, uint32_t inPort, uint32_t moveState)
{
    if (decStmNo > kDecStmLast) {
        return 1;
    }
    const uint32_t imgType = VioGetDecIdByStmNo(decStmNo);
    tagVIO_S_IMAGE_INFO *img = imgType < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetImage(imgType) : nullptr;
    if (img == nullptr) {
        VM_LOG_ERR("decStmNo[%u] is not exist, failed!", decStmNo);
        return 1;
    }
    VM_TRACE_INFO("Report dec Move State, ImgType[%u], decStmNo[%u], videoMoveState[%u].", imgType, decStmNo,
                  moveState);
    if (img->bEnable == 0u) {
        VM_TRACE_ERR("udwImgType:[%d] DEC IS NOT ENABLE! ", static_cast<int>(imgType));
        return 1;
    }
    img->antiJitter = moveState == 1u ? 1u : 0u;
    if (moveState > 1u) {
        VM_TRACE_ERR("videoMoveState[%u] is ERROR !", moveState);
    }
    // The render layer takes the state as reported.
    if (VIO_SetAntiJitterSwitch(inPort, moveState) != 0) {
        VM_LOG_ERR("Get img[%d] VIO_SetAntiJitterSwitch failed!", static_cast<int>(imgType));
        return 1;
    }
    return 0;
}

int32_t VIO_LogicCtrlDecReportFrame(uintptr_t handle, uint32_t word)
{
    if (handle == 0u) {
        VM_LOG_ERR("hDecHandle is null ![%s]", VIO_ErrPrint(4u, 0u));
        return -1;
    }
    const uint32_t imgType = VIO_LogicCtrlCheckDecHandleExist(handle);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_TRACE_ERR("hDecHandle is not exist, failed!");
        return -1;
    }
    tagVIO_S_IMAGE_INFO *img = VIO_LogicCtrlGetImage(imgType);
    if (img == nullptr) {
        VM_LOG_ERR("Get img[%d] info failed!", static_cast<int>(imgType));
        return -1;
    }
    VM_TRACE_INFO("Report dec frame, ImgType[%u], frame[%u].", imgType, word);
    VM_LOG_INFO("Report dec frame, ImgType[%u], frame[%u].", imgType, word);
    img->FrameRate = FrameRate(word);
    VioLogicCtrlApplyDeferred();
    return 0;
}
