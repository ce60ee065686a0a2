// The settings of the main control with their getters and setters, the mouse-to-decoder map
// and the difference of two millisecond counts. Other tasks call the getters and setters
// directly, so every setting is a relaxed atomic word.
#include <atomic>

#include "main_ctrl_internal.h"
#include "vyra_video_msg_record.h"
#include "video_master_internal.h"

namespace {

std::atomic<uint32_t> g_jbxvInitFlag{0u};
std::atomic<uint32_t> g_bJbxvSetH264TarCIFEnc{0u};
std::atomic<uint32_t> g_jbxvMultiSliceMode{0u};
std::atomic<uint32_t> g_bJbxvRestrictAusFmt{0u};
std::atomic<uint16_t> g_ulSecCloseTime{60u};
std::atomic<uint32_t> g_ulJbxvSuperDecodeMode{0u};
std::atomic<uint32_t> g_ulJbxvRtpMode{0u};
std::atomic<uint16_t> g_ulJbxvMTU{1200u};
std::atomic<uint32_t> g_decIFrameInterval{0u};
std::atomic<uint8_t> g_decMsgCVFree{0u};
std::atomic<uint32_t> g_ulJbxvDecOutputMode{0u};
std::atomic<uint32_t> g_jbxvFrAdaptMode{0u};
// Its address is handed out, so it stays a plain word.
uint32_t g_bSecSmallLostEnable = 0u;
std::atomic<uint8_t> g_encParamShield{0u};
std::atomic<uint32_t> g_forceStrmType{3u};

std::atomic<uint32_t> g_mouseNoToDecNo[JBXV_MOUSE_MAP_NUM];

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

uint32_t JBXV_GetInitFlag(void)
{
    return g_jbxvInitFlag.load(kRelaxed);
}

uint32_t JBXV_SetInitFlag(uint32_t value)
{
    g_jbxvInitFlag.store(value, kRelaxed);
    return value;
}

uint32_t JBXV_GetH264TarCIFEncDefine(void)
{
    return g_bJbxvSetH264TarCIFEnc.load(kRelaxed);
}

uint32_t JBXV_SetH264TarCIFEncDefine(uint32_t value)
{
    g_bJbxvSetH264TarCIFEnc.store(value, kRelaxed);
    return value;
}

uint32_t JBXV_GetMultiSliceMode(void)
{
    return g_jbxvMultiSliceMode.load(kRelaxed);
}

uint32_t JBXV_SetMultiSliceMode(uint32_t value)
{
    g_jbxvMultiSliceMode.store(value, kRelaxed);
    return value;
}

uint32_t JBXV_GetRestrictAusFmt(void)
{
    return g_bJbxvRestrictAusFmt.load(kRelaxed);
}

uint16_t JBXV_GetSecCloseTime(void)
{
    return g_ulSecCloseTime.load(kRelaxed);
}

uint16_t JBXV_SetSecCloseTime(uint32_t value)
{
    auto low = static_cast<uint16_t>(value & 0xFFFFu);
    g_ulSecCloseTime.store(low, kRelaxed);
    return low;
}

uint32_t JBXV_GetSuperDecodeMode(void)
{
    return g_ulJbxvSuperDecodeMode.load(kRelaxed);
}

uint32_t JBXV_GetRtpMode(void)
{
    return g_ulJbxvRtpMode.load(kRelaxed);
}

uint32_t JBXV_SetRtpMode(uint32_t value)
{
    g_ulJbxvRtpMode.store(value, kRelaxed);
    return value;
}

uint16_t JBXV_GetMTU(void)
{
    return g_ulJbxvMTU.load(kRelaxed);
}

uint16_t JBXV_SetMTU(uint32_t value)
{
    auto low = static_cast<uint16_t>(value & 0xFFFFu);
    g_ulJbxvMTU.store(low, kRelaxed);
    return low;
}

uint32_t JBXV_GetDecIFrameInterval(void)
{
    return g_decIFrameInterval.load(kRelaxed);
}

uint32_t JBXV_SetDecIFrameInterval(uint32_t value)
{
    g_decIFrameInterval.store(value, kRelaxed);
    return value;
}

uint8_t DecMsgCVFree(void)
{
    return g_decMsgCVFree.load(kRelaxed);
}

void JBXV_SetDecMsgCVFree(uint8_t value)
{
    g_decMsgCVFree.store(value, kRelaxed);
}

uint32_t JBXV_GetDecOutputMode(void)
{
    return g_ulJbxvDecOutputMode.load(kRelaxed);
}

uint32_t JBXV_GetFrAdaptMode(void)
{
    return g_jbxvFrAdaptMode.load(kRelaxed);
}

uint32_t JBXV_SetFrAdaptMode(uint32_t value)
{
    g_jbxvFrAdaptMode.store(value, kRelaxed);
    return value;
}

// The switch arrives on the configuration client's thread: a reader that sees a new value also
// sees what that thread did before it stored it.
uint32_t JBXV_GetSecSmallLostEnable(void)
{
    return __atomic_load_n(&g_bSecSmallLostEnable, __ATOMIC_ACQUIRE);
}

uint32_t JBXV_SetSecSmallLostEnable(uint32_t value)
{
    __atomic_store_n(&g_bSecSmallLostEnable, value, __ATOMIC_RELEASE);
    return value;
}

uint32_t *JBXV_GetSecSmallLostEnableAddr(void)
{
    return &g_bSecSmallLostEnable;
}

uint8_t JBXV_GetEncParamShield(void)
{
    return g_encParamShield.load(kRelaxed);
}

uint8_t JBXV_SetEncParamShield(uint32_t value)
{
    uint8_t v = value != 0u ? 1u : 0u;
    g_encParamShield.store(v, kRelaxed);
    return v;
}

uint32_t JBXV_GetForceStrmType(void)
{
    return g_forceStrmType.load(kRelaxed);
}

void JBXV_SetForceStrmType(uint32_t value)
{
    g_forceStrmType.store(value, kRelaxed);
}

void JBXV_SetInitMouseNoToDecNo(void)
{
    for (std::atomic<uint32_t> &w : g_mouseNoToDecNo) {
        w.store(0xFFFFFFFFu, kRelaxed);
    }
}

uint32_t JBXV_GetMouseNoToDecNo(uint32_t mouseNo)
{
    return mouseNo < JBXV_MOUSE_MAP_NUM ? g_mouseNoToDecNo[mouseNo].load(kRelaxed) : 0xFFFFFFFFu;
}

uint32_t VyraVideoSetMouseInfo(uint32_t mouseNo, uint32_t decNo)
{
    // 0xFFFFFFFF is the map's "no decoder": closing a mouse stream unbinds it that way.
    if (mouseNo > 254u || (decNo > 254u && decNo != 0xFFFFFFFFu)) {
        VM_TRACE_ERR("connect mouseNo and decNO Err!");
        VM_LOG_ERR("connect mouseNo and decNO Err!");
        return 1u;
    }
    g_mouseNoToDecNo[mouseNo].store(decNo, kRelaxed);
    VM_TRACE_INFO("connect mouseNo[%u] and decNO[%u] success", mouseNo, decNo);
    return 0u;
}

uint32_t VyraVideoGetDecNoByMouseNo(uint32_t mouseNo)
{
    if (mouseNo > 254u) {
        return 255u;
    }
    return g_mouseNoToDecNo[mouseNo].load(kRelaxed);
}

uint64_t JBXV_CalculateTimeDiff(uint32_t now, uint32_t earlier)
{
    // The counters wrap at 2^32: the modular difference is the time that passed.
    return static_cast<uint64_t>(static_cast<uint32_t>(now - earlier));
}

void JBXV_McRecordMsg(const JBXV_S_MESSAGE *msg)
{
    JBXV_RecordMsg(msg, TASKIDX_VCTL);
}

void JbxvMcSeamResetSettings()
{
    g_jbxvInitFlag.store(0u);
    g_bJbxvSetH264TarCIFEnc.store(0u);
    g_jbxvMultiSliceMode.store(0u);
    g_ulSecCloseTime.store(60u);
    g_ulJbxvRtpMode.store(0u);
    g_ulJbxvMTU.store(1200u);
    g_decIFrameInterval.store(0u);
    g_decMsgCVFree.store(0u);
    g_jbxvFrAdaptMode.store(0u);
    (void)JBXV_SetSecSmallLostEnable(0u);
    g_encParamShield.store(0u);
    g_forceStrmType.store(3u);
}
