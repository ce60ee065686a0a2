// I-frames and the FEC capability of the decoder ports: an I-frame asked of the far end (or of
// the local encoder a loop shows) with requests merged within 500 ms of the last one sent for
// the port, and a decoder stream's new FEC capability told to the switch. VCTL only.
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

// The time of the last request sent and the pending mark, per decoder port; process-wide, never
// reset by a port's delete.
struct DecIFrmWindow {
    uint32_t lastSent;
    uint32_t pending;
};
DecIFrmWindow g_decWindows[JBXV_DEC_PORT_BUTT];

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
    DecIFrmWindow &w = g_decWindows[decPortNo];
    if (ulReq == 0u && w.pending != 1u) {
        return 0u;
    }
    const uint32_t now = JbxvMcNow();
    const uint32_t old = w.lastSent;
    // Measured from the last request sent, across the wrap of the 32-bit ms counter.
    const auto diff = static_cast<uint32_t>(JBXV_CalculateTimeDiff(now, old));
    JbxvDecPortInfo *port = JBXV_Dec_GetPortInfoPtr(decPortNo);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstDecPortInfo");
        VM_LOG_ERR("%s is NULL!", "pstDecPortInfo");
        return 1u;
    }
    if (diff < kDecMergeWindowMs) {
        VM_TRACE_INFO("the distance of two requests is shorter than 500ms. CurTime[%u], OldTime[%u].", now, old);
        if (ulReq == 1u) {
            w.pending = 1u;
        }
        return 0u;
    }
    w.lastSent = now;
    w.pending = 0u;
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

void JbxvMcSeamResetDecIFrmWindows()
{
    std::memset(g_decWindows, 0, sizeof g_decWindows);
}
