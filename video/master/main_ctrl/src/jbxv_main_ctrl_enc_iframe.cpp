// I-frames and the FEC capability of the encoder streams: an I-frame asked of the stream
// processing of the encoder's CPU or of the far end, the per-port merge of requests that come
// within 1500 ms of the last one sent, and the TND capability on both switch channels and the
// stream processing. VCTL only.
#include <cstring>

#include "jbxv_main_ctrl_enc_internal.h"
#include "main_ctrl_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"

namespace {

constexpr uint16_t kIFrameReq = 0x6007u;    // MSG_APP_STMPROC_M3_IFRAME_REQ
constexpr uint16_t kSetEncSecCap = 0x6015u; // MSG_APP_STMPROC_SET_ENC_SEC_CAP
// Requests closer than this to the last one sent to a port are merged into one.
constexpr uint64_t kMergeWindowMs = 1500u;

// One entry per encoder port, zeroed at load. A zero entry means no request is waiting and the
// last send counts as time 0. Only JBXV_McEncUpdateIFrm writes to it in normal running; the
// fast-update path leaves it alone, so a forced I-frame neither opens a window nor clears a
// waiting request.
McIFrmWindow g_windows[JBXV_ENC_PORT_BUTT];

void CpuLimit(uint32_t cpu)
{
    VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulReceiverCpuId", cpu, "(0xFFFFFFFFU)", kMcNoCpu);
}

}  // namespace

// Hands out a copy, so a caller can't alter the live window; a port out of range reads as an
// all-zero window.
McIFrmWindow McSeamIFrmWindow(uint32_t port)
{
    return port < JBXV_ENC_PORT_BUTT ? g_windows[port] : McIFrmWindow{};
}

void McSeamResetIFrmWindows()
{
    std::memset(g_windows, 0, sizeof g_windows);
}

// The buffer has one owner at a time. It belongs to this function until the send succeeds and to
// the receiver from then on, so it is returned here only when the send fails; returning it after a
// good send would release it under the receiver.
McCmdResult McSendVspcCmd(uint32_t cpu, uint16_t msgId, const uint32_t (&words)[kMcCmdWords])
{
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, kMcCmdLen, __func__, __LINE__);
    if (buf == nullptr) {
        return McCmdResult::kNoBuffer;
    }
    // All 27 words are copied, so callers zero the array first and then set just the words their
    // command uses.
    std::memcpy(buf, words, kMcCmdLen);
    const TagJbxvSmsg req{1u, JBXV_BUFFER_QMSG, msgId, 0u, reinterpret_cast<uintptr_t>(buf), kMcCmdLen};
    if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCTL, cpu, TASKIDX_VSPC, req) != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(buf, kMcCmdLen, JBXV_BUFFER_QMSG, __func__, __LINE__);
        return McCmdResult::kSendFailed;
    }
    return McCmdResult::kSent;
}

// Carries its one value in the message itself, so there is no buffer to take or give back. The
// sending CPU is a parameter here, while McSendVspcCmd uses the local one.
int McSendBare(uint32_t fromCpu, uint32_t cpu, uint32_t task, uint16_t msgId, uint16_t sub, uint32_t p1)
{
    const TagJbxvSmsg req{0u, 24u, msgId, sub, p1, 0u};
    return JBXV_SendMsg(fromCpu, TASKIDX_VCTL, cpu, task, req);
}

// Returns 0 both when a request went out and when none was due, so 0 does not prove that an
// I-frame was asked for. The caller holds m_stJbxvMcConfSem when it comes through the fast-update
// message.
uint32_t JBXV_DealSetIFrame(uint32_t encStmNo, uint32_t force)
{
    if (!McIsEncStm(encStmNo)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulStmNo", encStmNo);
        return 1u;
    }
    if (JBXV_Stm_IsEnabled(encStmNo) != 1u) {
        VM_TRACE_ERR("EncStm[%u] is not enable!", encStmNo);
        return 1u;
    }
    JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        MC_ENC_FAIL("Get Enc Stm Info Fail!");
        return 1u;
    }
    const uint32_t port = JBXV_StmEnc_GetPortNo(encStmNo);
    if (port >= JBXV_ENC_PORT_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulEncPortNo", port, "JBXV_ENC_PORT_BUTT",
                     JBXV_ENC_PORT_BUTT);
        return 1u;
    }
    const uint32_t now = JbxvMcNow();
    VM_TRACE_INFO("ulDiffTime = [%d]ms.", static_cast<int>(JBXV_CalculateTimeDiff(now, e->ulLastIFrmReqTime)));
    // The time difference above is only traced; force and the pending flag alone decide. Leaving
    // here, before the time and the counter are touched, keeps both as records of requests that
    // were acted on.
    if (force != 1u && e->bIFrmPending != 1u) {
        return 0u;
    }
    e->ulLastIFrmReqTime = now;
    JBXV_StmEnc_IncIFrmUpdateNum(encStmNo);
    // A stream in remote loop gets its I-frame from the far end, so the request goes to the
    // decoding stream that feeds the loop and nothing is sent to the encoder's CPU.
    if (JBXV_StmEnc_IsRemLoop(encStmNo) == 1u) {
        const uint32_t dec = JBXV_GetLocLoopDecStream(encStmNo, 0u);
        if (dec >= VIDEO_STREAM_NO_BUTT) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulRemStmNo", dec, "VIDEO_STREAM_NO_BUTT",
                         VIDEO_STREAM_NO_BUTT);
            return 1u;
        }
        VM_TRACE_INFO("in rem loop, request remote I frame.");
        if (JBXV_ReqIFrame(dec) != 0u) {
            VM_TRACE_ERR("Failed to request remote I frame!");
            return 1u;
        }
        return 0u;
    }
    const uint32_t cpu = e->udwEncCpuId;
    if (cpu == kMcNoCpu) {
        CpuLimit(cpu);
        return 1u;
    }
    uint32_t words[kMcCmdWords] = {};
    // Word 0 is the port and the rest stay zero, so port 3 travels as 3 followed by 26 zero words.
    words[0] = port;
    switch (McSendVspcCmd(cpu, kIFrameReq, words)) {
    case McCmdResult::kNoBuffer:
        VM_TRACE_ERR("%s is NULL!", "pCmBuffer");
        return 1u;
    case McCmdResult::kSendFailed:
        VM_TRACE_ERR("MSG_APP_STMPROC_M3_IFRAME_REQ Failed.EncNo[%u]", port);
        // The one failure with a code of its own; the others return 1. JBXV_McDealFastUpdate logs
        // this code and then reduces it to 1.
        return 0x70000748u;
    case McCmdResult::kSent:
        break;
    }
    // Reached only after a successful send, so failed sends are not recorded on the port.
    JBXV_Enc_RecordIFrmReq(port, 1u);
    VM_TRACE_INFO("MSG_APP_STMPROC_M3_IFRAME_REQ Success!EncNo[%u]", port);
    return 0u;
}

// The stream number travels in the sub-message id. Force is 1, so the request goes out whatever
// the pending flag says. The message must not be null; the handler below checks that.
uint32_t JBXV_McDealFastUpdate(const JBXV_S_MESSAGE *msg)
{
    const uint32_t stm = msg->usSubMsgID;
    const uint32_t rc = JBXV_DealSetIFrame(stm, 1u);
    if (rc != 0u) {
        VM_TRACE_ERR("EncStmNo[%u] Set IFrame Fail!ulRet[%#x]", stm, rc);
        return 1u;
    }
    return 0u;
}

void JBXV_McDealSetFastUpdateMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceMsg("VIDEO_FASTUPDATE", msg);
    // Held over the whole step, from the stream checks to the send. The null check returns before
    // it is taken and the failure is logged after it is released, so no path leaves it held.
    JBXV_sm_p(&m_stJbxvMcConfSem);
    const uint32_t rc = JBXV_McDealFastUpdate(msg);
    JBXV_sm_v(&m_stJbxvMcConfSem);
    if (rc != 0u) {
        VM_TRACE_ERR("VIDEO_FASTUPDATE FAIL!ulRet[0x%08x]", rc);
    }
}

// Merges requests per port. With a request flag of 1 it asks for an I-frame; with any other value
// it works as a poll that sends a request held back earlier. If the last send was at 10000 ms, a
// request at 11000 is 1000 ms later and only sets pending; a poll at 11600 is 1600 ms later, finds
// pending set and sends.
uint32_t JBXV_McEncUpdateIFrm(uint32_t encPortNo, uint32_t value, uint32_t requestFlag)
{
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(encPortNo);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return 1u;
    }
    McIFrmWindow &w = g_windows[encPortNo];
    const uint32_t now = JbxvMcNow();
    // Measured from the last request sent, across the wrap of the 32-bit ms counter.
    const uint64_t d = JBXV_CalculateTimeDiff(now, w.lastSent);
    // Strictly below, so a request exactly 1500 ms after the last one is sent.
    if (d < kMergeWindowMs) {
        VM_TRACE_INFO("the distance of two requests is shorter than 1.5s.");
        if (requestFlag == 1u) {
            w.pending = 1u;
            VM_TRACE_INFO("record the request of encoder %d.", static_cast<int>(encPortNo));
        }
        return 0u;
    }
    if (requestFlag != 1u && w.pending != 1u) {
        return 0u;
    }
    // Pending is a flag and not a count: however many requests fell inside the window, this one
    // send answers them, and a new window starts from now.
    w.lastSent = now;
    w.pending = 0u;
    VM_TRACE_INFO("need to request remote I frame.");
    const uint32_t cpu = port->EncCpuId;
    if (cpu == kMcNoCpu) {
        CpuLimit(cpu);
        return 1u;
    }
    uint32_t words[kMcCmdWords] = {};
    words[0] = encPortNo;
    // The caller's value goes through unchanged in word 7, which the fast-update command leaves at
    // zero.
    words[7] = value;
    switch (McSendVspcCmd(cpu, kIFrameReq, words)) {
    case McCmdResult::kNoBuffer:
        VM_TRACE_ERR("failed to get CMD buff.");
        return 1u;
    case McCmdResult::kSendFailed:
        VM_LOG_ERR("Send MSG_APP_STMPROC_M3_IFRAME_REQ Fail!");
        return 1u;
    case McCmdResult::kSent:
        break;
    }
    ConfInc(port->IFrmRealEncoded);
    VM_TRACE_INFO("successed to send msg MSG_APP_STMPROC_M3_IFRAME_REQ to VSCTL.");
    return 0u;
}

// Works in one of two ways. Before the encoder is ready the raw loss value is parked in the stream
// record; afterwards it is adapted to a capability, set on the channels, recorded and sent to the
// encoder's CPU. Each failing step has its own return code, which tells where it stopped.
uint32_t JBXV_McSetEncTNDCap(uint32_t encStmNo, uint32_t antiPktLoss)
{
    if (JBXV_Stm_IsEnabled(encStmNo) != 1u) {
        VM_TRACE_ERR("EncStm[%u] is not enabled.", encStmNo);
        return 0x70000753u;
    }
    JbxvStmEncInfo *e = JBXV_StmEnc_GetStmInfoPtr(encStmNo);
    if (e == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstStmEncInfo");
        return 0x70000754u;
    }
    const uint32_t portNo = JBXV_StmEnc_GetPortNo(encStmNo);
    if (JBXV_Enc_IsReady(portNo) != 1u) {
        // Applied by the encoder's creation once it exists.
        e->stEncParams.AntiPktLoss = antiPktLoss;
        e->bTndPending = 1u;
        VM_TRACE_INFO("EncStmNo[%u] Set Enc TND Cap!AntiPktLoss[%u] EncSecCap[%u]", encStmNo, antiPktLoss, 0u);
        return 0u;
    }
    const uint32_t cap = JBXV_Stm_SecCapAdapt(antiPktLoss);
    JbxvEncPortInfo *port = JBXV_Enc_GetPortInfoPtr(portNo);
    if (port == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return 0x70000756u;
    }
    // The channels come first: the stream and port records take the new capability only once this
    // call has accepted it, so a refusal leaves both with their former value.
    const uint32_t rc = JBXV_McConfSetAnitLostPack(encStmNo, 0u, cap);
    e->bTndPending = 0u;
    if (rc != 0u) {
        VM_TRACE_ERR("JBXV_McConfSetAnitLostPack Failed. EncNo[%u], lRet[%u]", portNo, rc);
        return 0x70000755u;
    }
    e->udwSecCap = cap;
    port->FecCap = cap;
    const uint32_t cpu = port->EncCpuId;
    if (cpu == kMcNoCpu) {
        CpuLimit(cpu);
        return 0x7000072Bu;
    }
    uint32_t words[kMcCmdWords] = {};
    words[0] = portNo;
    // The capability sits in word 9 of this command, with the port in word 0 as in the I-frame
    // request.
    words[9] = e->udwSecCap;
    switch (McSendVspcCmd(cpu, kSetEncSecCap, words)) {
    case McCmdResult::kNoBuffer:
        VM_TRACE_ERR("%s is NULL!", "pCmBuffer");
        return 0x70000728u;
    case McCmdResult::kSendFailed:
        VM_TRACE_ERR("MSG_APP_STMPROC_SET_ENC_SEC_CAP Failed.EncNo[%u]", portNo);
        return 0x70000729u;
    case McCmdResult::kSent:
        break;
    }
    VM_TRACE_INFO("EncStmNo: %d, EncSecCap: %d.", static_cast<int>(encStmNo), static_cast<int>(e->udwSecCap));
    return 0u;
}

uint32_t JBXV_McDealSetEncTNDCap(const JBXV_S_MESSAGE *msg)
{
    const uint32_t stm = msg->usSubMsgID;
    if (!McIsEncStm(stm)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncStmNo", stm);
        return 0x70000752u;
    }
    const auto value = static_cast<uint32_t>(msg->ulParam1);
    // A failure of the setting is logged here with its stream and value and the step still returns
    // 0, so the handler's own failure line appears only for an invalid stream number.
    if (JBXV_McSetEncTNDCap(stm, value) != 0u) {
        VM_LOG_ERR("JBXV_McDealSetEncTNDCap Failed.EncStmNo[%u] AntiPktLoss[%u]", stm, value);
    }
    return 0u;
}

void JBXV_McDealSetEncTNDCapMsg(const JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstUserMsg");
        return;
    }
    McEncTraceAndRecord("VIDEO_TND_CAPACITY_OC", msg);
    const uint32_t rc = JBXV_McDealSetEncTNDCap(msg);
    if (rc != 0u) {
        VM_LOG_ERR("VIDEO_TND_CAPACITY_OC FAIL!ulRet[0x%08x]", rc);
    }
}
