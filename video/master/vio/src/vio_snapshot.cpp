// One picture of an input (a capture, or the input engine that shows a decoder stream) captured
// into the caller's shared-memory queue, on the CPU that carries the input.
#include <cstdint>
#include <cstring>

#include "vio_debug.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_mouse.h"
#include "vio_os_adapt.h"
#include "vio_ports.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"

namespace {

constexpr uint32_t kAirAuxFirst = 52u;
constexpr uint32_t kAirAuxLast = 67u;
constexpr uint32_t kDecEngineBase = 69u;
constexpr uint32_t kWallpaperInput = 42u;
constexpr uint32_t kInnerCameraPortType = 0u;
constexpr uint32_t kSccCodec = 13u;
constexpr uint32_t kStreamNoMax = 254u;

// What the CPU selection weighs for the input of a snapshot.
struct SnapCodecSelect {
    uint32_t bDecFlag;
    uint32_t stmType;
    uint32_t inEngNo;
    uint32_t codecType;
    uint32_t display[3]; // shown on the master CPU: 1, 0, 0
};

}  // namespace

int32_t VIO_LogicCtrlGetInputCpuIdSelectMode(uint8_t bDecFlag, uint32_t capHandle, uint32_t inEngNo)
{
    if (capHandle == 0u) {
        VM_TRACE_ERR("%s is NULL.", "capHandle");
        return -1;
    }
    SnapCodecSelect req{};
    req.bDecFlag = bDecFlag;
    req.inEngNo = inEngNo;
    if (bDecFlag != 0u) {
        if (capHandle > kStreamNoMax) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "streamNo", capHandle, "VIDEO_STREAM_NO_BUTT");
            return -1;
        }
        req.stmType = JBXV_StmDec_GetStreamType(capHandle);
        req.codecType = JbxvStmDecIsSccStream(capHandle) == 1u ? kSccCodec : 0u;
    }
    if (g_stVioState.opsInfo.isMasterDecShow == 1u) {
        req.display[0] = 1u;
    }
    return static_cast<int32_t>(JBXV_CpuStCodecSelect(&req));
}

uint32_t VIO_LogicCtrlGetLabelCaptureImg(uint8_t bDecFlag, const VyraVideoSnapshotParam *param, uint32_t word,
                                         uint32_t queId)
{
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "param");
        return 1u;
    }
    const uint32_t capHandle = param->inputId;
    VM_TRACE_INFO("Get label capture img, bDecFlag[%u], udwCapHandle[%u], queId[%u].", bDecFlag, capHandle, queId);
    uint32_t inEngNo = capHandle;
    uint32_t isMasterCpuDec = 0u;
    tagVIO_S_CPU_ID_ARR cpus{};
    if (bDecFlag != 0u) {
        inEngNo = capHandle >= kAirAuxFirst && capHandle <= kAirAuxLast ? VIO_InEngCtrlGetEngNoByStmNo(capHandle)
                                                                         : capHandle + kDecEngineBase;
        if (inEngNo >= VIO_E_IN_ENG_INDEX_NUM) {
            VM_TRACE_ERR("Dec port is not open.[%s]", VIO_ErrPrint(38u, 0u));
            return 1u;
        }
        isMasterCpuDec = VIO_LogicCtrlIsMasterCpuDec(capHandle);
        if (VIO_GetInputCpuId(inEngNo, &cpus, isMasterCpuDec) != 0) {
            VM_TRACE_ERR("[inEngNo:%u] get cpuId error!", inEngNo);
            return 1u;
        }
    } else if (VIO_GetInputCpuId(inEngNo, &cpus, inEngNo == kWallpaperInput ? 1u : 0u) != 0) {
        VM_TRACE_ERR("[inEngNo:%u] get InCpuId error!", inEngNo);
        return 1u;
    }
    VM_LOG_INFO("inEngNo=%u cpuId=%u viType=%d captureType=%d", inEngNo, static_cast<uint32_t>(cpus.cpuId[0]),
                static_cast<int>(bDecFlag), static_cast<int>(param->captureType));
    // The inner camera's picture lives on the slave CPU; this platform has none, so there is
    // nobody to ask and the local capture below is the only one.
    if (JBXV_GetViPortType(inEngNo) == kInnerCameraPortType) {
        VM_TRACE_INFO("VioSnapShotInnerCameraImg viPort=%u: no slave CPU, not sent", inEngNo);
    }
    const int32_t mode = VIO_LogicCtrlGetInputCpuIdSelectMode(bDecFlag, capHandle, inEngNo);
    CpuIdArrMgr mgr{};
    static_assert(sizeof mgr == sizeof cpus, "the CPU-id array records agree");
    std::memcpy(&mgr, &cpus, sizeof mgr);
    const uint32_t viCpuId = JBXV_GetInCpuIdWithOutCpuId(&mgr, JBXV_GetMasterCpuId(), static_cast<uint32_t>(mode));
    if (viCpuId == VIDEO_INVALID_CPU_ID) {
        VM_TRACE_ERR("VIO_LogicCtrlGetLabelCaptureImg get viCpuId fail!");
        return 1u;
    }
    const uint32_t osCpuId = VIO_GetOsCpuIdByVideo(static_cast<int32_t>(viCpuId));
    if (VIO_GetOsLabelCaptureImg(inEngNo, osCpuId, param, word, queId) != 0u) {
        VM_LOG_ERR("Get label capture img fail.(InEngine = %d, osCpuId = %d, isMasterCpuDec = %d, viCpuId = %d)",
                   static_cast<int>(inEngNo), static_cast<int>(osCpuId), static_cast<int>(isMasterCpuDec),
                   static_cast<int>(viCpuId));
        return 1u;
    }
    return 0u;
}
