// The decoder operations of main control: an I-frame asked of the far end (or of the local
// encoder a loop shows) with requests merged within 500 ms of the last one sent for the port, a
// decoder stream's new FEC capability told to the switch, a decoder frozen or released on every
// CPU that decodes it, and the re-decode mode flag. VCTL only.
#include <atomic>
#include <cstring>

#include "conf_internal.h"
#include "main_ctrl_dec_side.h"
#include "main_ctrl_internal.h"
#include "swhv_types.h"
#include "vyra_video_buffer.h"
#include "video_master_internal.h"
#include "vyra_video_main_ctrl.h"

namespace {

// A decoder port is asked for at most one I-frame per this window (the encoder side keeps its
// own, longer one).
constexpr uint64_t kDecMergeWindowMs = 500u;
// A loop stream number above this: the decoder shows no local encoder.
constexpr uint32_t kNoLoopStream = 254u;
// The reason the encoder records for an I-frame asked by a decoder that shows it.
constexpr uint32_t kReasonDecoderLoop = 4u;

// The freeze command's words: the decoder port and the freeze switch.
constexpr uint32_t kFreezeWordPort = 0u;
constexpr uint32_t kFreezeWordOn = 2u;
constexpr uint16_t kMsgFreezeDec = 0x6009u;  // MSG_APP_STMPROC_M3_FREEZE_DEC
constexpr uint32_t kInvalidCpu = 0xFFFFFFFFu;

// A missing port record in the video module log, under this unit's source tag.
void LogNoPortRecord(uint32_t line)
{
    VyraOmLogLibLine(VYRA_OM_LOG_LEVEL_ERROR, VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO),
                     "jbxv_main_ctrl_dec", line, VideoMasterLogTap(), "%s is NULL!", "pstDecPortInfo");
}

JbxvMcFreezeSendFn g_freezeSend = nullptr;

int FreezeSend(uint32_t cpu, const TagJbxvSmsg &req)
{
    JbxvMcFreezeSendFn fn = __atomic_load_n(&g_freezeSend, __ATOMIC_ACQUIRE);
    return fn != nullptr ? fn(cpu, req) : JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCTL, cpu, TASKIDX_VSPC, req);
}

uint32_t RequestLocal(uint32_t loop)
{
    VM_TRACE_INFO("system is in local loop.");
    const uint32_t enc = JBXV_StmEnc_GetPortNo(loop);
    if (enc >= JBXV_ENC_PORT_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulEncPortNo", enc, "JBXV_ENC_PORT_BUTT",
                     JBXV_ENC_PORT_BUTT);
        return 1u;
    }
    JBXV_Enc_RecordIFrmReq(enc, kReasonDecoderLoop);
    if (JBXV_McEncUpdateIFrm(enc, 0u, 1u) != 0u) {
        VM_TRACE_ERR("failed to request local I frame.");
        return 1u;
    }
    VM_TRACE_INFO("succeed to request local I frame.");
    return 0u;
}

}  // namespace

// The time of the last request sent and the pending mark, per decoder port; process-wide, never
// reset by a port's delete.
uint32_t g_jbxvDecIFrmReqTime[JBXV_DEC_PORT_BUTT];
uint32_t g_jbxvDecIFrmReqPending[JBXV_DEC_PORT_BUTT];
// Only shown by the debug shell; nothing acts on it.
uint32_t g_bJbxvSetReDecMode;

uint32_t JBXV_McDecReqIFrame(uint32_t decPortNo, uint32_t ulReq)
{
    if (ulReq >= 2u) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulReq", ulReq, "((1) + 1)", 2u);
        return 1u;
    }
    if (decPortNo >= JBXV_DEC_PORT_BUTT) {
        VM_TRACE_ERR("ulDecPortNo[%u] exceeds the limit JBXV_DEC_PORT_BUTT!", decPortNo);
        return 1u;
    }
    if (JBXV_Dec_IsReady(decPortNo) != 1u) {
        VM_TRACE_ERR("DecPort(%u) is not ready.", decPortNo);
        return 1u;
    }
    uint32_t &pending = g_jbxvDecIFrmReqPending[decPortNo];
    if (ulReq == 0u && pending != 1u) {
        return 0u;
    }
    const uint32_t now = JbxvMcNow();
    const uint32_t old = g_jbxvDecIFrmReqTime[decPortNo];
    // Measured from the last request sent, across the wrap of the 32-bit ms counter.
    const auto diff = static_cast<uint32_t>(JBXV_CalculateTimeDiff(now, old));
    JbxvDecPortInfo *port = JBXV_Dec_GetPortInfoPtr(decPortNo);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstDecPortInfo");
        LogNoPortRecord(__LINE__);
        return 1u;
    }
    if (diff < kDecMergeWindowMs) {
        VM_TRACE_INFO("the distance of two requests is shorter than 500ms. CurTime[%u], OldTime[%u].", now, old);
        if (ulReq == 1u) {
            pending = 1u;
        }
        return 0u;
    }
    g_jbxvDecIFrmReqTime[decPortNo] = now;
    pending = 0u;
    ConfInc(port->IFrmReqNum);
    const uint32_t stm = JBXV_Dec_GetStmNoByPortNo(decPortNo);
    if (stm >= VIDEO_REM_STREAM_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecStmNo", stm, "VIDEO_REM_STREAM_BUTT",
                     VIDEO_REM_STREAM_BUTT);
        return 1u;
    }
    const uint32_t loop = JBXV_StmDec_GetLoopEncStmNo(stm);
    if (loop <= kNoLoopStream) {
        return RequestLocal(loop);
    }
    VM_TRACE_INFO("request remote I frame. DecStmNo = %d, CurTime[%u], OldTime[%u].", static_cast<int>(stm), now, old);
    // The far end's answer is counted; the request itself was made.
    JBXV_StmDec_IncRemIFrameReqNum(stm, JBXV_ReqIFrame(stm));
    return 0u;
}

uint32_t JBXV_McConfDoModifyDecSecCap(uint32_t strmNo, uint8_t isLocOrRem, uint8_t coderId, uint8_t val)
{
    const uint32_t p1 = static_cast<uint32_t>(isLocOrRem) | (static_cast<uint32_t>(coderId) << 8) |
                        (static_cast<uint32_t>(val) << 16);
    const VyraVideoSendInfo info{TASKIDX_VCTL, TASKIDX_SWHV,
                                 SWITCH_MSG_MODIFY_DEC_SEC_CAP | ((strmNo & 0xFFFFu) << 16), p1, 0u, JBXV_BUFFER_NULL};
    if (JBXV_SendMessage(&info) != 0) {
        VM_TRACE_ERR("Send SWITCH_MSG_MODIFY_DEC_SEC_CAP Fail!isLocOrRem = %d, strmNO = %d, ucCoderId = %d, ucVal = %d",
                     static_cast<int>(isLocOrRem), static_cast<int>(strmNo), static_cast<int>(coderId),
                     static_cast<int>(val));
        return 1u;
    }
    VM_TRACE_INFO("Send SWITCH_MSG_MODIFY_DEC_SEC_CAP success!isLocOrRem = %d, strmNO = %d, ucCoderId = %d, ucVal = %d",
                  static_cast<int>(isLocOrRem), static_cast<int>(strmNo), static_cast<int>(coderId),
                  static_cast<int>(val));
    return 0u;
}

uint32_t JBXV_McFreezeDecoder(uint32_t decNo, uint32_t bFreeze)
{
    if (decNo >= JBXV_DEC_PORT_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecNo", decNo, "JBXV_DEC_PORT_BUTT", JBXV_DEC_PORT_BUTT);
        return 1u;
    }
    const JbxvDecPortInfo *port = JBXV_Dec_GetPortInfoPtr(decNo);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstDecPortInfo");
        LogNoPortRecord(__LINE__);
        return 1u;
    }
    const JbxvDecCpuIdArr &cpus = port->pstDecCpuIdArr;
    if (cpus.actualIndex > JBXV_DEC_CPU_ID_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "pstDecPortInfo->stDecCpuIdArr.actualIndex",
                     cpus.actualIndex, "(16) + 1", JBXV_DEC_CPU_ID_NUM + 1u);
        return 1u;
    }
    for (uint32_t i = 0; i < cpus.actualIndex; ++i) {
        const uint32_t cpu = cpus.cpuId[i];
        // What was sent to the CPUs before stays sent: those decoders stay frozen.
        if (cpu == kInvalidCpu) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulReceiverCpuId", cpu, "JBXV_INVALID_CPU_ID", cpu);
            return 1u;
        }
        auto *buf = static_cast<uint32_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, kJbxvDecCmdLen, __func__, __LINE__));
        if (buf == nullptr) {
            VM_TRACE_ERR("Get QMSG Buffer Fail!ulDecNo[%u] bFreeze[%u]", decNo, bFreeze);
            return 1u;
        }
        // Only two words carry meaning; the rest is zero rather than what the pool last held.
        std::memset(buf, 0, kJbxvDecCmdLen);
        buf[kFreezeWordPort] = decNo;
        buf[kFreezeWordOn] = bFreeze;
        TagJbxvSmsg req;
        std::memset(&req, 0, sizeof req);
        req.ulWithData = 1u;
        req.ulBuffType = JBXV_BUFFER_QMSG;
        req.usMsgID = kMsgFreezeDec;
        req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
        req.ulParam2 = kJbxvDecCmdLen;
        if (FreezeSend(cpu, req) != 0) {
            VM_TRACE_ERR("VID_SUB_FREEZE Failed.ulDecNo[%u]", decNo);
            (void)JBXV_ReturnBuffer_FuncLine(buf, kJbxvDecCmdLen, JBXV_BUFFER_QMSG, __func__, __LINE__);
            return 1u;
        }
    }
    VM_TRACE_INFO("Send VID_SUB_FREEZE Successed!.ulDecNo[%u] bFreeze[%u]", decNo, bFreeze);
    return 0u;
}

uint32_t JbxvMcSetReDecModeIcon(uint32_t flag)
{
    __atomic_store_n(&g_bJbxvSetReDecMode, flag, __ATOMIC_RELAXED);
    return 0u;
}

void JbxvMcSeamSetFreezeSend(JbxvMcFreezeSendFn fn)
{
    __atomic_store_n(&g_freezeSend, fn, __ATOMIC_RELEASE);
}

void JbxvMcSeamResetDecIFrmWindows()
{
    std::memset(g_jbxvDecIFrmReqTime, 0, sizeof g_jbxvDecIFrmReqTime);
    std::memset(g_jbxvDecIFrmReqPending, 0, sizeof g_jbxvDecIFrmReqPending);
}
