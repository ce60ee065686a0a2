// Loops inside a conference: a local encoder stream shown through a local decoder stream (the
// decoder frozen while the packets are switched, the encoder asked for an I-frame once they
// flow), a received stream sent back to the far end through a local encoder stream, and the
// scalable-video conference's local loop closed whichever stream holds it. The conference media
// control moves the packets and keeps the marks; its callers hold m_stJbxvMcConfSem. VCTL only.
#include <cstring>

#include "conf_internal.h"
#include "main_ctrl_dec_side.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_notify.h"

namespace {

constexpr uint16_t kMsgIFrameReq = 0x6007u; // MSG_APP_STMPROC_M3_IFRAME_REQ
// Compared with the encoder port's CPU id before the I-frame request goes out when a remote loop
// closes; a port holding this value has no task to send to, so the request is refused with
// 0x7000079B.
constexpr uint32_t kInvalidCpu = 0xFFFFFFFFu;
// Handed to the I-frame request record by SendEncIFrameReq, which runs when a remote loop is
// closed.
constexpr uint32_t kRemLoopOrigin = 3u;
constexpr uint32_t kNotifyLoopStopped = 108u; // the camera-control result notification
// Used by JbxvMcSetRemLoopInConf when the lookup gives no encoder stream; it still has to pass the
// IsEncStm range test in JBXV_RemLoopInConf.
constexpr uint32_t kFallbackEncStm = 96u;

// The range is half open: VIDEO_LOC_STREAM_FIRST passes and VIDEO_LOC_STREAM_BUTT itself does not.
bool IsEncStm(uint32_t stm)
{
    return stm >= VIDEO_LOC_STREAM_FIRST && stm < VIDEO_LOC_STREAM_BUTT;
}

// A table of replaceable calls. The wrappers below fetch it on each use and fall through to the
// product's own function when their entry is null, so code in this unit should go through the
// wrappers rather than call the functions directly.
const JbxvMcDecSideCalls &Calls()
{
    return JbxvMcSeamDecSideCalls();
}

uint32_t LoopLcStm(uint32_t encPort, uint32_t chn, uint32_t decPort, uint32_t outside)
{
    return Calls().loopLcStm != nullptr ? Calls().loopLcStm(encPort, chn, decPort, outside)
                                        : JbxvLoopLcStm(encPort, chn, decPort, outside);
}
uint32_t StopLoopLcStm(uint32_t encPort)
{
    return Calls().stopLoopLcStm != nullptr ? Calls().stopLoopLcStm(encPort) : JbxvStopLoopLcStm(encPort);
}
uint32_t LoopRmStm(uint32_t srcChn, uint32_t dec, uint32_t dstChn, uint32_t enc)
{
    return Calls().loopRmStm != nullptr ? Calls().loopRmStm(srcChn, dec, dstChn, enc)
                                        : JbxvLoopRmStm(srcChn, dec, dstChn, enc);
}
uint32_t StopLoopRmStm(uint32_t srcChn)
{
    return Calls().stopLoopRmStm != nullptr ? Calls().stopLoopRmStm(srcChn) : JbxvStopLoopRmStm(srcChn);
}
uint32_t DealSetIFrame(uint32_t enc, uint32_t force)
{
    return Calls().dealSetIFrame != nullptr ? Calls().dealSetIFrame(enc, force) : JBXV_DealSetIFrame(enc, force);
}
uint32_t ReqIFrame(uint32_t dec)
{
    return Calls().reqIFrame != nullptr ? Calls().reqIFrame(dec) : JBXV_ReqIFrame(dec);
}
// The freeze has no entry in the call table here; it goes straight to JBXV_McFreezeDecoder.
uint32_t FreezeDecoder(uint32_t decPort, uint32_t freeze)
{
    return JBXV_McFreezeDecoder(decPort, freeze);
}
// The port record is written first in all cases; the table entry is told of the change in addition
// and does not replace the write, unlike the entries used by the other wrappers.
void DstDecPortSet(JbxvEncPortInfo *p, uint32_t encPort, uint32_t decPort)
{
    p->dstDecPort = decPort;
    if (Calls().dstDecPortSet != nullptr) {
        Calls().dstDecPortSet(encPort, decPort);
    }
}

// The 108-byte I-frame request of an encoder port to its stream-processing task.
uint32_t SendEncIFrameReq(uint32_t cpu, uint32_t encPort, uint32_t enc)
{
    // The buffer belongs to this function until the send succeeds. A failed send returns it with
    // the same length and type it was taken with; after a successful send it is not touched here
    // again.
    auto *buf = static_cast<uint32_t *>(JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, kJbxvEncCmdLen, __func__, __LINE__));
    if (buf == nullptr) {
        VM_TRACE_ERR("Get Cmd Buffer Fail!ulEncStmNo[%u]", enc);
        return 0x70000799u;
    }
    // The full kJbxvEncCmdLen bytes are announced to the receiver but only word 0 is filled, so
    // the rest has to be zeroed or it would carry whatever the pool left there.
    std::memset(buf, 0, kJbxvEncCmdLen);
    buf[0] = encPort;
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QMSG;
    req.usMsgID = kMsgIFrameReq;
    // The message carries the buffer's address, not its contents, so the buffer must outlive this
    // call.
    req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    req.ulParam2 = kJbxvEncCmdLen;
    if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCTL, cpu, TASKIDX_VSPC, req) != 0) {
        VM_TRACE_ERR("MSG_APP_STMPROC_M3_IFRAME_REQ Failed.EncNo[%u]", encPort);
        (void)JBXV_ReturnBuffer_FuncLine(buf, kJbxvEncCmdLen, JBXV_BUFFER_QMSG, __func__, __LINE__);
        return 0x70000800u;
    }
    // Recorded only after the send has succeeded, so a failed request leaves no entry behind.
    JBXV_Enc_RecordIFrmReq(encPort, kRemLoopOrigin);
    return 0u;
}

}  // namespace

// JBXV_IsInLocalLoop takes no stream, so while it reports 1 every encoder stream counts as
// looping, whatever its own marks say. Otherwise the stream's marks for a loop inside or outside
// the conference decide.
uint32_t JBXV_EncIsLocalLooping(uint32_t encStmNo)
{
    return JBXV_IsInLocalLoop() == 1u || JBXV_StmEnc_IsLocLoopInConf(encStmNo) != 0u ||
                   JBXV_StmEnc_IsLocLoopOutConf(encStmNo) != 0u
               ? 1u
               : 0u;
}

// Switches the packets and the encoder port's marks only; the stream marks on both sides are left
// to the callers, which set them after a return of 0. An open value of 1 opens and any other value
// closes. The streams, their ports and the encoder port's record are checked before anything is
// changed.
uint32_t JBXV_LocLoopInConf(uint32_t open, uint32_t encStmNo, uint32_t decStmNo)
{
    if (!IsEncStm(encStmNo)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncStmNo", encStmNo);
        return 0x70000770u;
    }
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecStmNo", decStmNo, "VIDEO_REM_STREAM_BUTT",
                     VIDEO_REM_STREAM_BUTT);
        return 0x70000771u;
    }
    const uint32_t encPort = JBXV_StmEnc_GetPortNo(encStmNo);
    if (encPort >= JBXV_ENC_PORT_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulEncPortNo", encPort, "JBXV_ENC_PORT_BUTT",
                     JBXV_ENC_PORT_BUTT);
        return 0x70000772u;
    }
    JbxvEncPortInfo *ep = JBXV_Enc_GetPortInfoPtr(encPort);
    if (ep == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return 0x70000773u;
    }
    const uint32_t decPort = JBXV_StmDec_GetPortNo(decStmNo);
    if (decPort >= JBXV_DEC_PORT_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecPortNo", decPort, "JBXV_DEC_PORT_BUTT",
                     JBXV_DEC_PORT_BUTT);
        return 0x70000774u;
    }
    VM_TRACE_INFO("freeze DecPort[%u].", decPort);
    // The freeze comes before either branch, so the decoder does not show pictures from a
    // half-switched stream, and a failed freeze returns with the packet path and the marks
    // untouched.
    const uint32_t frozen = FreezeDecoder(decPort, 1u);
    if (frozen != 0u) {
        VM_TRACE_ERR("failed[%#x] to freeze DecPort[%u].", frozen, decPort);
        return 0x70000775u;
    }
    if (open == 1u) {
        // Only the presence of the decoder port's record is tested; nothing is read from it.
        if (JBXV_Dec_GetPortInfoPtr(decPort) == nullptr) {
            VM_TRACE_ERR("%s is NULL!", "pstDecPortInfo");
            return 0x70000776u;
        }
        // The last argument tells the packet switch that this encoder port is already looped
        // outside the conference.
        const uint32_t rc = LoopLcStm(encPort, ep->ulSwhvChannel, decPort, ep->bLocLoopOut != 0u ? 1u : 0u);
        if (rc != 0u) {
            VM_TRACE_ERR("failed[%#x] to open loc-loop. Encport[%u].", rc, encPort);
            return 0x70000777u;
        }
        VM_TRACE_INFO("open loc-loop in conf.");
        // The port's marks follow the packets: they are set only once the switch has succeeded, so
        // a failed switch leaves the port marked as not looped.
        ep->bLocLoopIn = 1u;
        DstDecPortSet(ep, encPort, decPort);
        // The decoder joins the encoder's stream in the middle and has no earlier pictures of it
        // to predict from, so the encoder is made to produce an I-frame after the packets have
        // started to flow.
        if (DealSetIFrame(encStmNo, 1u) != 0u) {
            VM_TRACE_ERR("JBXV_DealSetIFrame Fail!ulEncStmNo[%u]", encStmNo);
            VM_LOG_ERR("JBXV_DealSetIFrame Fail!ulEncStmNo[%u]", encStmNo);
            return 0x70000778u;
        }
        return 0u;
    }
    // Stopping needs the encoder port alone; the decoder stream matters on this path for the
    // freeze above and the I-frame request below.
    const uint32_t rc = StopLoopLcStm(encPort);
    if (rc != 0u) {
        VM_TRACE_ERR("failed[%u] to close loc-loop. EncPort[%u].", rc, encPort);
        return 0x70000778u;
    }
    VM_TRACE_INFO("close loc-loop in conf.");
    ep->bLocLoopIn = 0u;
    // The out-of-range port number stands for no destination, so it must not be used as an index.
    DstDecPortSet(ep, encPort, JBXV_DEC_PORT_BUTT);
    // With the loop gone the decoder needs a fresh I-frame for its received stream. The result of
    // the request goes to the stream's counter and does not change the return value.
    JBXV_StmDec_IncRemIFrameReqNum(decStmNo, ReqIFrame(decStmNo));
    return 0u;
}

// Runs the checks, then the packet switch, then the stream marks. The switch's error code is
// passed on unchanged, so 0x70000772 here means that the encoder port was out of range in
// JBXV_LocLoopInConf.
uint32_t JBXV_McOpenLocLoopInConf(uint32_t encStmNo, uint32_t decStmNo)
{
    if (!IsEncStm(encStmNo)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncStmNo", encStmNo);
        return 0x70000761u;
    }
    // A stream already looped in any of the three ways is refused, since its port record has room
    // for a single destination decoder port.
    if (JBXV_EncIsLocalLooping(encStmNo) != 0u) {
        VM_TRACE_ERR("Have in loop yet!ulEncStmNo[%u]", encStmNo);
        return 0x70000763u;
    }
    if (JBXV_Stm_IsEnabled(encStmNo) != 1u) {
        VM_TRACE_ERR("EncStm[%u] is not enable!", encStmNo);
        return 0x70000764u;
    }
    const uint32_t rc = JBXV_LocLoopInConf(1u, encStmNo, decStmNo);
    if (rc != 0u) {
        VM_TRACE_ERR("Err[%u] to open Loc-loop. EncStm[%u]->DecStm[%u]", rc, encStmNo, decStmNo);
        return rc;
    }
    // The two marks mirror each other: the encoder stream names its decoder and the decoder stream
    // its encoder. They must change together, and the two calls take their arguments in different
    // orders.
    JBXV_StmEnc_SetLocLoopInConf(1u, encStmNo, decStmNo);
    JBXV_StmDec_SetLocLoopInConf(decStmNo, encStmNo, 1u);
    VM_LOG_INFO("open loc-loop in conf. EncStm[%u]->DecStm[%u].", encStmNo, decStmNo);
    VM_TRACE_INFO("open loc-loop in conf. EncStm[%u]->DecStm[%u].", encStmNo, decStmNo);
    return 0u;
}

// The caller names only the encoder stream; its decoder partner is looked up from the loop.
uint32_t JBXV_McCloseLocLoopInConf(uint32_t encStmNo, uint32_t unused)
{
    (void)unused;
    if (!IsEncStm(encStmNo)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncStmNo", encStmNo);
        return 0x70000761u;
    }
    // Only a loop inside the conference is closed here; a stream looped outside it gets
    // 0x70000766.
    if (JBXV_StmEnc_IsLocLoopInConf(encStmNo) == 0u) {
        VM_TRACE_ERR("EncStm[%u] not in loc-loop In Conf!", encStmNo);
        return 0x70000766u;
    }
    // The partner is not range checked here. JBXV_LocLoopInConf does that, and its error is folded
    // into one code: a bad decoder stream gives 0x70000771 there and 0x70000767 to the caller.
    const uint32_t dec = JBXV_GetLocLoopDecStream(encStmNo, 1u);
    const uint32_t rc = JBXV_LocLoopInConf(0u, encStmNo, dec);
    if (rc != 0u) {
        VM_TRACE_ERR("Err[%u] to close loc-loop in conf. EncStm[%u]->DecStm[%u].", rc, encStmNo, dec);
        return 0x70000767u;
    }
    // The marks are cleared only after the packets have stopped, so after a failed close the
    // stream still counts as looped and the close can be tried again.
    JBXV_StmEnc_SetLocLoopInConf(0u, encStmNo, dec);
    JBXV_StmDec_SetLocLoopInConf(dec, encStmNo, 0u);
    VM_LOG_INFO("close loc-loop in conf. EncStm[%u]->DecStm[%u].", encStmNo, dec);
    VM_TRACE_INFO("close loc-loop in conf. EncStm[%u]->DecStm[%u].", encStmNo, dec);
    return 0u;
}

// The caller passes no stream: the looped pair is searched for, and then closed through the same
// JBXV_LocLoopInConf as an ordinary conference loop.
uint32_t JBXV_McCloseLocLoopInSvcConf(void)
{
    if (JBXV_IsSvcConf() != 1u) {
        VM_TRACE_ERR("Have not in svc conf! loop in svc conf fail! IsSvcConf[%u]", JBXV_IsSvcConf());
        return 0x70000762u;
    }
    uint32_t enc = JBXV_DEC_PORT_BUTT;
    uint32_t dec = JBXV_DEC_PORT_BUTT;
    if (JBXV_StmEnc_FindLocLoopInConfStmNo(&enc, &dec) != 0u) {
        VM_LOG_ERR("JBXV_StmEnc_FindLocLoopInConfStmNo failed!");
        VM_TRACE_ERR("JBXV_StmEnc_FindLocLoopInConfStmNo failed!");
        return 0x70000763u;
    }
    // The search result is range checked before use, so a pair the search did not fill in properly
    // stops here and nothing has been switched yet.
    if (!IsEncStm(enc)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncStmNo", enc);
        return 0x70000764u;
    }
    if (dec >= VIDEO_REM_STREAM_BUTT) {
        VM_TRACE_ERR("invalid %s: %u.", "ulDecStmNo", dec);
        return 0x70000765u;
    }
    const uint32_t rc = JBXV_LocLoopInConf(0u, enc, dec);
    if (rc != 0u) {
        VM_TRACE_ERR("Err[%u] to close loc-loop in svc conf. EncStm[%u]->DecStm[%u].", rc, enc, dec);
        return 0x70000766u;
    }
    // JBXV_LocLoopInConf worked out this port itself but does not hand it back, so it is looked up
    // again for the report setting.
    const uint32_t decPort = JBXV_StmDec_GetPortNo(dec);
    if (decPort >= JBXV_DEC_PORT_BUTT) {
        // The packets are stopped already; the marks stay as they are.
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecPortNo", decPort, "JBXV_DEC_PORT_BUTT",
                     JBXV_DEC_PORT_BUTT);
        return 1u;
    }
    // A failure of this setting is only logged. The packets have already stopped, so the marks are
    // cleared regardless; otherwise the stream would go on counting as looped.
    const uint32_t needReport[3] = {1u, decPort, 1u};
    if (JBXV_McDealSetDecNeedReport(needReport) != 0u) {
        VM_LOG_ERR("set dec need report Fail!.");
        VM_TRACE_ERR("set dec need report Fail!.");
    }
    JBXV_StmEnc_SetLocLoopInConf(0u, enc, dec);
    JBXV_StmDec_SetLocLoopInConf(dec, enc, 0u);
    VM_LOG_INFO("close loc-loop in svc conf. EncStm[%u]->DecStm[%u].", enc, dec);
    VM_TRACE_INFO("close loc-loop in svc conf. EncStm[%u]->DecStm[%u].", enc, dec);
    return 0u;
}

// Closes nothing itself: it sends notification 108 without any payload and changes no loop mark.
// The result of the send is dropped, so the return value is 0 whether or not the message got
// through.
uint32_t JBXV_McDealStoplocLoopInConf(void)
{
    JBXV_McTestDotAdd(24u);
    (void)VideoSendNotifyMsg(kNotifyLoopStopped, 0u, 0u, nullptr, 0u);
    VM_LOG_INFO("send msg stop local loop in conf to mc.");
    VM_TRACE_ERR("send msg stop local loop in conf to mc.");
    JBXV_McTestDotAdd(25u);
    return 0u;
}

// The decoder stream comes first here, the reverse of JBXV_LocLoopInConf. Both channels and both
// ports are resolved before the packets are touched, so a bad stream number changes nothing. An
// open value of 1 opens, any other closes.
uint32_t JBXV_RemLoopInConf(uint32_t decStmNo, uint32_t encStmNo, uint32_t open)
{
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        VM_TRACE_ERR("invalid %s: %u.", "ulDecStmNo", decStmNo);
        return 0x70000791u;
    }
    if (!IsEncStm(encStmNo)) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncStmNo", encStmNo);
        return 0x70000792u;
    }
    const uint32_t srcChn = JBXV_StmDec_GetChannelNo(decStmNo);
    if (srcChn >= VIDEO_STREAM_NO_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulSrcChnNo", srcChn, "VIDEO_CHAN_NO_BUTT",
                     VIDEO_STREAM_NO_BUTT);
        return 0x70000793u;
    }
    const uint32_t dstChn = JBXV_StmEnc_GetChannelNo(encStmNo);
    if (dstChn >= VIDEO_STREAM_NO_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDstChnNo", dstChn, "VIDEO_CHAN_NO_BUTT",
                     VIDEO_STREAM_NO_BUTT);
        return 0x70000794u;
    }
    const uint32_t decPort = JBXV_StmDec_GetPortNo(decStmNo);
    if (decPort >= JBXV_DEC_PORT_BUTT) {
        VM_TRACE_ERR("invalid %s: %u.", "ulDecPortNo", decPort);
        return 0x70000795u;
    }
    const uint32_t encPort = JBXV_StmEnc_GetPortNo(encStmNo);
    if (encPort >= JBXV_ENC_PORT_BUTT) {
        VM_TRACE_ERR("invalid %s: %u.", "ulEncPortNo", encPort);
        return 0x70000796u;
    }
    if (open == 1u) {
        // The decoder's channel is the source and the encoder's channel the destination: what was
        // received goes out again in place of the encoder's own stream.
        const uint32_t rc = LoopRmStm(srcChn, decStmNo, dstChn, encStmNo);
        if (rc != 0u) {
            VM_TRACE_ERR("Err[%u] to open rem-loop. EncStm[%u]->DecStm[%u].", rc, encStmNo, decStmNo);
            return 0x70000797u;
        }
        // The loop is marked on the ports and on the streams, and only once the packets have been
        // switched; the close below clears both in the same order.
        JBXV_Dec_SetRemLoop(decPort, encPort, 1u);
        JBXV_StmDec_SetRemLoop(decStmNo, encStmNo, 1u);
        VM_TRACE_INFO("open Rem-Loop: EncStm[%u] -> DecStm[%u]", encStmNo, decStmNo);
        // An I-frame is asked for through the decoder stream, because the looped pictures come
        // from the far end and not from the local encoder.
        JBXV_StmDec_IncRemIFrameReqNum(decStmNo, ReqIFrame(decStmNo));
        return 0u;
    }
    const uint32_t rc = StopLoopRmStm(srcChn);
    if (rc != 0u) {
        VM_LOG_ERR("Err[%u] to close rem-loop. EncStm[%u]->DecStm[%u].", rc, encStmNo, decStmNo);
        VM_TRACE_ERR("Err[%u] to close rem-loop. EncStm[%u]->DecStm[%u].", rc, encStmNo, decStmNo);
        return 0x70000798u;
    }
    JBXV_Dec_SetRemLoop(decPort, encPort, 0u);
    JBXV_StmDec_SetRemLoop(decStmNo, encStmNo, 0u);
    // From here on the loop is already closed and its marks cleared. An error from the remaining
    // steps concerns only the I-frame request and does not mean that the loop is still running.
    const JbxvEncPortInfo *ep = JBXV_Enc_GetPortInfoPtr(encPort);
    if (ep == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstEncPortInfo");
        return 0x7000079Au;
    }
    if (ep->EncCpuId == kInvalidCpu) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "ulReceiverCpuId", ep->EncCpuId, "JBXV_INVALID_CPU_ID");
        return 0x7000079Bu;
    }
    VM_TRACE_INFO("close Rem-Loop: EncStm[%u] -> DecStm[%u]", encStmNo, decStmNo);
    // The far end has been receiving its own pictures back; to return to the local encoder's
    // stream it needs an I-frame from that encoder.
    return SendEncIFrameReq(ep->EncCpuId, encPort, encStmNo);
}

// Entry for both directions: it picks the encoder stream for the decoder, refuses one held by a
// local loop, and leaves the switching to JBXV_RemLoopInConf.
uint32_t JbxvMcSetRemLoopInConf(uint32_t decStmNo, uint32_t remoteLoop)
{
    if (decStmNo >= VIDEO_REM_STREAM_BUTT) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecStmNo", decStmNo, "VIDEO_REM_STREAM_BUTT",
                     VIDEO_REM_STREAM_BUTT);
        return 0x70000781u;
    }
    if (JBXV_Stm_IsEnabled(decStmNo) != 1u) {
        VM_TRACE_ERR("ulDecStmNo[%u] is not enable!", decStmNo);
        return 0x70000763u;
    }
    uint32_t enc = JBXV_StmDec_GetRemLoopEncStm(decStmNo);
    if (enc >= VIDEO_STREAM_NO_BUTT) {
        // No encoder stream of the decoder's type: the first one is looped, which may carry
        // another kind of picture.
        VM_TRACE_WARN("invalid EncStm[%u]. set EncStm = %u.", enc, kFallbackEncStm);
        VM_LOG_WARN("invalid EncStm[%u]. set EncStm = %u.", enc, kFallbackEncStm);
        enc = kFallbackEncStm;
    }
    // One encoder stream cannot serve both kinds of loop. The test covers this stream's own marks
    // and applies to closing as well as opening.
    if (JBXV_StmEnc_IsLocLoopInConf(enc) != 0u || JBXV_StmEnc_IsLocLoopOutConf(enc) != 0u) {
        VM_TRACE_ERR("failed to set rem-loop. EncStm[%u] is in loc-loop yet.", enc);
        return 0x70000764u;
    }
    // Anything other than 1 becomes a close, so 0 and 2 act alike, and the recorded state is
    // always 0 or 1.
    const uint32_t open = remoteLoop == 1u ? 1u : 0u;
    const uint32_t rc = JBXV_RemLoopInConf(decStmNo, enc, open);
    if (rc != 0u) {
        if (open == 1u) {
            VM_LOG_ERR("Err[%u] to open Rem-loop:EncStm[%u]->DecStm[%u]", rc, enc, decStmNo);
            VM_TRACE_ERR("Err[%u] to open Rem-loop:EncStm[%u]->DecStm[%u]", rc, enc, decStmNo);
        } else {
            VM_LOG_ERR("Err[%u] to close rem-loop: EncStm[%u]->DecStm[%u].", rc, enc, decStmNo);
            VM_TRACE_ERR("Err[%u] to close rem-loop: EncStm[%u]->DecStm[%u].", rc, enc, decStmNo);
        }
    }
    // The requested state is recorded whatever the switch did, so a later close still works; the
    // switch's error goes back to the caller instead of a success.
    JBXV_StmEnc_SetRemLoopParam(decStmNo, enc, open);
    if (open == 1u) {
        VM_TRACE_INFO("open rem-loop in conf. EncStm[%u]->DecStm[%u].", enc, decStmNo);
    } else {
        VM_TRACE_INFO("close rem-loop in conf. EncStm[%u]->DecStm[%u].", enc, decStmNo);
    }
    return rc;
}
