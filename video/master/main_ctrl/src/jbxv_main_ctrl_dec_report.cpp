// What the codec and stream-processing tasks report of running decoders, as main control
// takes it: the periodic state copied into the stream's receive statistics, I-frame requests,
// received IDR frames of the wireless auxiliary stream, the picture format checked and told to
// the client, VIO and the switch, and a finished recreate. A decoder decoding on several CPUs
// reports from each; only the CPU that shows the picture is listened to. VCTL only.
#include <cstring>

#include "conf_internal.h"
#include "conf_send_path.h"
#include "main_ctrl_dec_side.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_notify.h"

namespace {

// Marks "no CPU". The state, format and I-frame handlers refuse a report that carries it, before a
// CPU list is consulted.
constexpr uint32_t kInvalidCpu = 0xFFFFFFFFu;
constexpr uint16_t kSwhvUpdateFrameRate = 0x800Du; // SWITCH_MSG_UPDATE_FRAME_RATE
constexpr uint32_t kNotifyIdrReport = 114u;
// Codes for the stream's fxnFeedbackVIO callback. 711 comes with a pointer to a whole
// VideoDecodeInfo and 712 with a pointer to a single 32-bit frame rate, so the two must not be
// swapped.
constexpr uint32_t kVioFmtReport = 711u;
constexpr uint32_t kVioFrReport = 712u;
// Limits for CheckDecImgFormat, both ends included: 32x32 and 5120x3200 pass, 30x32 and 5122x3200
// do not.
constexpr uint32_t kMinSide = 32u;
constexpr uint32_t kMaxWidth = 5120u;
constexpr uint32_t kMaxHeight = 3200u;

// Widens the high word before the shift, because shifting a 32-bit value by 32 is undefined in
// C++. Words {1, 2} give 0x200000001.
uint64_t Join64(const uint32_t (&w)[2])
{
    // The report keeps its 64-bit counts in two words, low first.
    return static_cast<uint64_t>(w[0]) | (static_cast<uint64_t>(w[1]) << 32);
}

// Holds the conference semaphore for the life of a scope, so an early return inside the braces
// still gives it back. Copying is deleted because a copy would release the semaphore a second
// time.
class ConfSemHold {
public:
    ConfSemHold() { JBXV_sm_p(&m_stJbxvMcConfSem); }
    ~ConfSemHold() { JBXV_sm_v(&m_stJbxvMcConfSem); }
    ConfSemHold(const ConfSemHold &) = delete;
    ConfSemHold &operator=(const ConfSemHold &) = delete;
};

void ReturnMsgBuffer(const JBXV_S_MESSAGE *view)
{
    // A zero ulParam1 means the message brought no buffer. Once this has run, nothing may read
    // through ulParam1 any more, so handlers call it last and work from their own copies.
    if (view->ulParam1 != 0u) {
        (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view->ulParam1), view->ulParam2, JBXV_BUFFER_QMSG,
                                         __func__, __LINE__);
    }
}

// Goes through a replaceable function pointer first; a null pointer selects the platform's own
// answer. Both filters in this file ask here, so an override steers them alike.
uint32_t OnlySlaveCpuDecoder(uint32_t stmType)
{
    const JbxvMcDecSideCalls &c = JbxvMcSeamDecSideCalls();
    return c.onlySlaveCpuDecoder != nullptr ? c.onlySlaveCpuDecoder(stmType) : JBXV_IsOnlySlaveCpuDecoder(stmType);
}

// True when a report of a decoder with this CPU list is to be ignored: with two CPUs or more only
// the CPU that shows the picture counts (the second when only slave CPUs decode, else the first).
bool IgnoredByCpuList(const JbxvDecCpuIdArr &list, uint32_t stmType, uint32_t fromCpu)
{
    // With one CPU or none listed there is no choice to make, and the report is accepted whatever
    // CPU sent it.
    if (list.actualIndex < 2u) {
        return false;
    }
    VM_TRACE_INFO("Multi decoder select strategy");
    // For a list {4, 7}: normally the report from 4 is taken and the one from 7 ignored; when only
    // slave CPUs decode, 4 is ignored and 7 is taken.
    if (OnlySlaveCpuDecoder(stmType) == 1u) {
        return fromCpu == list.cpuId[0];
    }
    return fromCpu != list.cpuId[0];
}

// The state report's items into the stream's receive statistics.
void CopyState(uint32_t stm, JbxvStmDecInfo *info, const StmProcDecStatus &r)
{
    // Needs the conference semaphore held, because the record is read, changed and written back in
    // separate steps. Two records are filled: stRecvStatistics directly, and the run-time counters
    // through a local copy.
    JBX_V_DEC_RECV_STATISTICS &rs = info->stRecvStatistics;
    rs.uiImageWidth = r.width;
    rs.uiImageHeight = r.height;
    rs.fDecFrameRate = static_cast<float>(r.stmFr[1]);
    rs.uiBitRate = r.bitRate;
    rs.profile = static_cast<int32_t>(r.profile);
    info->decColorGamut = r.colorGamut;

    // Starts from the stored block, not from zeros: fields not set below must survive, above all
    // counters68[3], which the I-frame handler counts up on its own. The caller has already
    // resolved the record for this stream, so the read finds it.
    JBX_V_DEC_CHR_STATISTICS chr;
    (void)JbxvMcDecChrGet(stm, &chr);
    chr.uiImageWidth = r.width;
    chr.uiImageHeight = r.height;
    chr.RcvFrameCounts = r.decAll;
    chr.DecFrameCounts = r.decOk;
    chr.DecBytesOut = Join64(r.bytesRecv);
    chr.RcvFirFrameCount = r.decI;
    chr.DecKeyFrameCnt = r.okI;
    chr.DecKeyFrameSize = Join64(r.bytesIdr);
    chr.DecNonKeyFrameSize = chr.DecBytesOut - chr.DecKeyFrameSize;
    chr.DecNonKeyFrameCnt = static_cast<uint32_t>(r.decOk - r.okI);
    chr.MaxChannelDecodeDelay = r.SecMaxTime;
    chr.MinChannelDecodeDelay = r.SecMinTime;
    chr.MeanChannelDecodeDelay = r.SecMeanTime;
    chr.CurrentChannelDecodeDelay = r.SecCurTime;
    chr.NoDecDataCnt = r.noDecode;
    chr.RcvRedBytes = Join64(r.secRecvRed);
    chr.DecErrorCnt = r.decErr2;
    chr.ChannelDecodeOverTimeCnt = r.secRecvOverTime;
    chr.counters68[0] = r.secRecoverFail;
    chr.counters68[1] = r.errP;
    chr.counters68[2] = r.errI;
    // Output intervals of 200 to 399, 400 to 649 and 650 to 999 ms.
    chr.counters232[0] = r.outHist[4];
    chr.counters232[1] = r.outHist[3];
    chr.counters232[2] = r.outHist[2];
    // A sum the codec task could not form (NaN, negative, huge) counts as none.
    chr.counters232[3] = r.outSum >= 0.0f && r.outSum < 1.8e19f ? static_cast<uint64_t>(r.outSum) : 0u;
    chr.bValid = 1u;
    (void)JbxvMcDecChrPut(stm, chr);
}

// 0 handled (also when ignored), 1 refused.
uint32_t DealReportState(const JBXV_S_MESSAGE *view)
{
    // Runs under the semaphore taken by JBXV_McDealDecReportStateMsg and leaves the message buffer
    // for that caller to return, whichever way it ends.
    const auto *buf = reinterpret_cast<const uint8_t *>(view->ulParam1);
    if (buf == nullptr || view->ulParam2 < kJbxvDecStateReportLen) {
        VM_TRACE_ERR("%s is NULL!", "pstDecState");
        return 1u;
    }
    StmProcDecStatus r;
    // The length was checked just above. Copying into a local structure avoids reading the raw
    // message bytes through a cast pointer, whose alignment is not guaranteed.
    std::memcpy(&r, buf, sizeof r);
    const uint32_t port = r.decNo;
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(port);
    if (port >= JBXV_DEC_PORT_BUTT || p == nullptr) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecPortNo", port, "JBXV_DEC_PORT_BUTT",
                     JBXV_DEC_PORT_BUTT);
        return 1u;
    }
    // The port's own frame rate comes from stmFr[0] and is stored ahead of the loop and CPU-list
    // filters. The stream statistics use stmFr[1] and are reached only by reports that pass both.
    p->realFmt.frameRate = r.stmFr[0];
    if (JBXV_IsInLocalLoop() != 0u) {
        VM_TRACE_INFO("No need report decoder status");
        return 0u;
    }
    // The stream number is range-checked before the lookup; a port without a valid stream ends in
    // the same refusal as a missing record.
    const uint32_t stm = JBXV_Dec_GetStmNoByPortNo(port);
    JbxvStmDecInfo *info = stm < VIDEO_STREAM_NO_BUTT ? JBXV_StmDec_GetStmInfoPtr(stm) : nullptr;
    if (info == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstStmDecInfo");
        return 1u;
    }
    if (r.cpuId == kInvalidCpu) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "fromCpuId", r.cpuId, "JBXV_INVALID_CPU_ID");
        return 1u;
    }
    if (IgnoredByCpuList(info->pstDecCpuIdArr, info->StreamType, r.cpuId)) {
        return 0u;
    }
    CopyState(stm, info, r);
    if (r.errInOneMin != 0u) {
        VM_LOG_INFO("last minute, decoder[%d] decode %d errors ", static_cast<int>(port),
                    static_cast<int>(r.errInOneMin));
    }
    return 0u;
}

bool CheckDecImgFormat(uint32_t port, uint32_t width, uint32_t height, uint32_t report)
{
    bool ok = true;
    if ((width & 1u) != 0u || (height & 1u) != 0u) {
        VM_TRACE_ERR("ImgWidth(%u)ImgHeight(%u) isn't divisible by 2.", width, height);
        ok = false;
    } else if (width < kMinSide || width > kMaxWidth || height < kMinSide || height > kMaxHeight) {
        VM_TRACE_ERR("DecPortNo %u decode invalid Format: (%u, %u).", port, width, height);
        VM_LOG_ERR("invalid Format: (%u, %u).", width, height);
        ok = false;
    }
    // A frame-rate-only report (report 0) triggers no request. If the request itself fails, that
    // is only traced: the verdict is false either way.
    if (!ok && report != 0u) {
        const uint32_t rc = JBXV_McDecReqIFrame(port, 1u);
        if (rc != 0u) {
            VM_TRACE_ERR("failed[%u] to request I frame for DecPort[%u].", rc, port);
        }
    }
    return ok;
}

// The frame-rate-only report: taken from the CPU that shows the picture.
uint32_t ReportDecFrameRate(uint32_t port, JbxvDecPortInfo *p, JbxvStmDecInfo *info, const JbxvDecFormatReport &f)
{
    // actualIndex is a count, not an index, so a completely full list, equal to
    // JBXV_DEC_CPU_ID_NUM, is still valid.
    if (p->pstDecCpuIdArr.actualIndex > JBXV_DEC_CPU_ID_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "actualIndex", p->pstDecCpuIdArr.actualIndex, "(16) + 1",
                     JBXV_DEC_CPU_ID_NUM + 1u);
        return 1u;
    }
    // The stream's entry is the handle the VIO callback receives, so it is resolved before
    // anything is reported.
    JbxvStreamInfo *number = JBXV_StmDec_GetStmNoPtr(p->ulStreamNo);
    if (number == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "decHandle");
        return 1u;
    }
    const JbxvDecCpuIdArr &list = p->pstDecCpuIdArr;
    // Unlike IgnoredByCpuList, this names one CPU and demands an exact match, even for a list of
    // one. With {4, 7} it is 7 when only slave CPUs decode, otherwise 4. Reports from elsewhere
    // count as handled, not as failures.
    const uint32_t shower =
        OnlySlaveCpuDecoder(info->StreamType) == 1u && list.actualIndex >= 2u ? list.cpuId[1] : list.cpuId[0];
    if (f.localCpuId != shower) {
        return 0u;
    }
    p->realFmt.frameRate = f.frameRate;
    VM_TRACE_INFO("Dec[%u] cpulist: %s, report framerate fromCpuId[%u].", port, "", f.localCpuId);
    if (info->fxnFeedbackVIO == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "decStmInfo->pfnxCallbackVIO");
        return 1u;
    }
    // The callback gets the address of this local, which is valid only while the call lasts.
    uint32_t fr = f.frameRate;
    info->fxnFeedbackVIO(reinterpret_cast<uintptr_t>(number), 0u, kVioFrReport, &fr);
    return 0u;
}

// Steps under the lock; 0, or 1 for a refusal.
uint32_t DealReportFmtLocked(const JbxvDecFormatReport &f, uint32_t report)
{
    // Order matters here: the sender and the picture size are checked before the port record is
    // touched, so a refused format never overwrites the last good one.
    if (f.localCpuId == kInvalidCpu) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "fromCpuId", f.localCpuId, "JBXV_INVALID_CPU_ID");
        return 1u;
    }
    const uint32_t port = f.decNo;
    if (!CheckDecImgFormat(port, f.realWidth, f.realHeight, report)) {
        VM_TRACE_ERR("DecNo[%d] check format error. Width[%u] Height[%u] bReportFormat[%u]", static_cast<int>(port),
                     f.realWidth, f.realHeight, report);
        return 1u;
    }
    JbxvDecPortInfo *p = JBXV_Dec_GetPortInfoPtr(port);
    if (p == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstDecPortInfo");
        return 1u;
    }
    // Stored before the stream and its callback are looked up, so the port record holds the new
    // format even if a later step refuses.
    p->realFmt.format = f.format;
    p->realFmt.width = f.realWidth;
    p->realFmt.height = f.realHeight;
    p->realFmt.frameRate = f.frameRate;
    p->realColorDepth = f.colorDepth;
    p->realColorGamut = f.colorGamut;
    p->realDynamicRange = f.dynamicRange;
    JbxvStmDecInfo *info = JBXV_StmDec_GetStmInfoPtr(p->ulStreamNo);
    if (info == nullptr || info->fxnFeedbackVIO == nullptr) {
        VM_TRACE_ERR("DecNo[%d] feedback Format to VIO callback is NULL!", static_cast<int>(port));
        return 1u;
    }
    VM_TRACE_INFO("StmNo[%u] fromCpuId[%u] cpuArrSize[%u] bReport[%d] W[%u] H[%u] FR[%u] colorD[%u] colorG[%u] "
                  "dynamicR[%u]",
                  p->ulStreamNo, f.localCpuId, p->pstDecCpuIdArr.actualIndex, static_cast<int>(report), f.realWidth, f.realHeight,
                  f.frameRate, f.colorDepth, f.colorGamut, f.dynamicRange);
    // Zero means only the frame rate is of interest: that path passes VIO a bare number and skips
    // the client notification below.
    if (report == 0u) {
        return ReportDecFrameRate(port, p, info, f);
    }
    VideoDecodeInfo status{f.zero11, p->ulStreamNo, f.realWidth,      f.realHeight,
                           f.frameRate, f.colorDepth,  f.colorGamut, f.dynamicRange};
    // The client is told first. If that fails, VIO is not called, so VIO does not hear of a format
    // the client was not given.
    if (VideoNotifyDecodeStatus(&status) != 0u) {
        VM_TRACE_ERR("DecNo[%d] report format error. Width[%u] Height[%u] FR[%u] bReportFormat[%u]",
                     static_cast<int>(port), f.realWidth, f.realHeight, f.frameRate, report);
        return 1u;
    }
    info->fxnFeedbackVIO(reinterpret_cast<uintptr_t>(JBXV_StmDec_GetStmNoPtr(p->ulStreamNo)), 0u, kVioFmtReport,
                         &status);
    return 0u;
}

// The switch learns every decoder's frame rate, whatever the checks said.
void TransmitFmtMsgToSwhv(const JbxvDecFormatReport &f)
{
    // Reads stream records, so the caller holds the semaphore. As it also runs for refused
    // reports, the port may have no stream; the entry check below then drops the message.
    const uint32_t stm = JBXV_Dec_GetStmNoByPortNo(f.decNo);
    const uint32_t type = JBXV_StmDec_GetStreamType(stm);
    if (JBXV_StmDec_GetStmNoPtr(stm) == nullptr) {
        VM_TRACE_ERR("JBXV_StmDec_GetStmNoPtr failed! ulDecStmNo[%u].", stm);
        return;
    }
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    req.usMsgID = kSwhvUpdateFrameRate;
    req.usSubMsgID = static_cast<uint16_t>(stm);
    // The frame rate sits in bits 16 to 23 and the low bit is the local-or-remote mark that the
    // error text prints as 1. A rate of 30 gives 0x001E0001; a rate above 255 keeps only its low
    // byte, so 300 goes out as 44.
    req.ulParam1 = ((f.frameRate & 0xFFu) << 16) | 1u;
    req.ulParam2 = 0u;
    if (JBXV_SendMsg(JBXV_GetLocalCpuId(), TASKIDX_VCTL, JBXV_GetLocalCpuId(), TASKIDX_SWHV, req) != 0) {
        VM_LOG_ERR("Send SWITCH_MSG_UPDATE_FRAME_RATE Fail! ulStreamType = %d, ucPortNo = %d, frameRate = %d, "
                   "isLocOrRem = %d",
                   static_cast<int>(type), 0, static_cast<int>(f.frameRate & 0xFFu), 1);
    }
}

// Common end of the two entry points at the bottom, for pictures that bring no decoder report.
// Colour depth, gamut and dynamic range go out as 0. Only a bad stream number returns 1; a failed
// notification is traced and still returns 0.
uint32_t ReportLoopOrKxupFmt(uint32_t stm, uint32_t width, uint32_t height, uint32_t fr)
{
    if (stm >= VIDEO_REM_STREAM_BUTT) {
        VM_TRACE_ERR("invalid %s: %u.", "ulStreamNo", stm);
        return 1u;
    }
    VM_TRACE_INFO("ulStreamNo[%d] ulWidth[%d] ulHeight[%d] fr[%d]!", static_cast<int>(stm), static_cast<int>(width),
                  static_cast<int>(height), static_cast<int>(fr));
    VideoDecodeInfo status{0u, stm, width, height, fr, 0u, 0u, 0u};
    if (VideoNotifyDecodeStatus(&status) != 0u) {
        VM_TRACE_ERR("VideoNotifyDecodeStatus fail");
    }
    return 0u;
}

}  // namespace

// The semaphore covers only the record update; tracing and returning the buffer come after its
// release. The buffer goes back on success and on refusal alike.
void JBXV_McDealDecReportStateMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    uint32_t rc;
    {
        ConfSemHold hold;
        rc = DealReportState(view);
    }
    if (rc != 0u) {
        VM_TRACE_ERR("VID_SUB_REPORT_DEC_STATE FAIL!ulRet[0x%08x]", rc);
    }
    VM_TRACE_DEBUG("VCTRL save decoder status");
    ReturnMsgBuffer(view);
}

// Here ulParam1 is the port number itself and not a buffer address, so ReturnMsgBuffer must not be
// called for this message.
void JBXV_McDealDecRequestIFrameMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    VyraVideoMsgTrace(JBXV_TRACE_DEBUG, JBXV_TRACE_INFO, "VID_SUB_DEC_REQ_IFRAME", view);
    const auto port = static_cast<uint32_t>(view->ulParam1);
    const uint32_t from = view->ulParam2;
    // Starts as failure, so the two refusing branches need not set it.
    uint32_t rc = 1u;
    {
        ConfSemHold hold;
        if (port >= JBXV_DEC_PORT_BUTT) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecPortNo", port, "JBXV_DEC_PORT_BUTT",
                         JBXV_DEC_PORT_BUTT);
        } else if (from == kInvalidCpu) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "fromCpuId", from, "JBXV_INVALID_CPU_ID");
        } else {
            rc = JBXV_McDecReqIFrame(port, 1u);
            if (rc != 0u) {
                VM_LOG_ERR("failed[%u] to request I frame for DecPort[%u]. Msg from cpu[%u].", rc, port, from);
            }
        }
    }
    if (rc != 0u) {
        VM_TRACE_ERR("VID_SUB_DEC_REQ_IFRAME FAIL!ulRet[0x%08x]", rc);
    }
}

// Decides under the semaphore and notifies after it: the notify flag and stm carry the result out
// of the locked block. As with the I-frame request, ulParam1 is a port, so there is no buffer to
// return.
void JBXV_McDealDecReportRecvIFrameMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    VyraVideoMsgTrace(JBXV_TRACE_DEBUG, JBXV_TRACE_INFO, "VID_SUB_DEC_RECV_IFRAME", view);
    const auto port = static_cast<uint32_t>(view->ulParam1);
    const uint32_t from = view->ulParam2;
    uint32_t rc = 1u;
    bool notify = false;
    uint32_t stm = VIDEO_STREAM_NO_BUTT;
    {
        ConfSemHold hold;
        if (port >= JBXV_DEC_PORT_BUTT || from == kInvalidCpu) {
            VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "ulDecPortNo", port, "JBXV_DEC_PORT_BUTT",
                         JBXV_DEC_PORT_BUTT);
        } else if (JbxvIsAirAuxDecPort(port) != 1u) {
            if (JBXV_Dec_IsReady(port) != 1u) {
                VM_TRACE_ERR("DecPort(%u) is not ready.", port);
            }
        } else {
            stm = JBXV_Dec_GetStmNoByPortNo(port);
            JbxvStmDecInfo *info = stm < VIDEO_REM_STREAM_BUTT ? JBXV_StmDec_GetStmInfoPtr(stm) : nullptr;
            if (info == nullptr) {
                VM_TRACE_ERR("%s is NULL!", "pstStmDecInfo");
            } else if (IgnoredByCpuList(info->pstDecCpuIdArr, info->StreamType, from)) {
                VM_LOG_WARN("Dec[%u] cpulist: %s, skip RecvIFrame report FromCpuId[%d].", stm, "",
                            static_cast<int>(from));
                rc = 0u;
            } else {
                rc = 0u;
                // The decoded I-frame count of the stream: the first of its run-time counters
                // that the receive statistics leave free.
                JBX_V_DEC_CHR_STATISTICS chr;
                (void)JbxvMcDecChrGet(stm, &chr);
                // Safe from lost counts only because the semaphore is held from the read to the
                // write back. CopyState rewrites the same block and leaves this entry alone.
                ++chr.counters68[3];
                (void)JbxvMcDecChrPut(stm, chr);
                const JbxvAirAuxTransInfo *air = JbxvAirAuxTrans();
                // Both conditions are needed. With bDecSend set and ulSrcStmNo 3, an IDR on stream
                // 3 is counted but not announced, while one on stream 4 is counted and announced.
                if (ConfLoad(air->bDecSend) != 0u && ConfLoad(air->ulSrcStmNo) == stm) {
                    VM_TRACE_INFO("Air Aux DecStm[%u] need not to report Dec IDR!", stm);
                } else {
                    notify = true;
                }
            }
        }
    }
    if (rc != 0u) {
        VM_TRACE_ERR("VID_SUB_DEC_RECV_IFRAME FAIL!ulRet[0x%08x]", rc);
    }
    if (notify) {
        VM_LOG_INFO("DecStm[%u] report decoder IDR frame to MC", stm);
        (void)VideoSendNotifyMsg(kNotifyIdrReport, 0u, 0u, nullptr, 0u);
    }
}

void JBXV_ReportReCreateDecDone(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    // Held until the function returns, so the notification goes out under the semaphore. The
    // channel number travels in ulParam2; ulParam1 is not used.
    ConfSemHold hold;
    (void)VideoSendNotifyMsg(VYRA_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY, 0u, view->ulParam2, nullptr, 0u);
    VM_LOG_INFO("channel[%u] report ReCreate done", view->ulParam2);
}

void JBXV_McDealDecReportFmtMsg(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    JBXV_McRecordMsg(view);
    VyraVideoMsgTrace(JBXV_TRACE_DEBUG, JBXV_TRACE_INFO, "VID_SUB_REPORT_DEC_FORMAT", view);
    const auto *buf = reinterpret_cast<const uint8_t *>(view->ulParam1);
    // A buffer that is too short is treated like a missing one: neither the records nor the switch
    // see the report, but the buffer is still returned.
    if (buf == nullptr || view->ulParam2 < kJbxvDecFmtReportLen) {
        VM_TRACE_ERR("%s is NULL!", "pstDecFmt");
        ReturnMsgBuffer(view);
        return;
    }
    JbxvDecFormatReport f;
    std::memcpy(&f, buf, sizeof f);
    uint32_t rc;
    {
        ConfSemHold hold;
        // usSubMsgID selects the kind of report: zero for the frame rate alone, anything else for
        // the full format. The result is only traced, and the switch message below follows in both
        // cases.
        rc = DealReportFmtLocked(f, view->usSubMsgID);
        if (rc != 0u) {
            VM_TRACE_ERR("VID_SUB_REPORT_DEC_FORMAT FAIL!ulRet[0x%08x]", rc);
        }
    }
    {
        // The records the switch message is built from are the conference's.
        ConfSemHold hold;
        TransmitFmtMsgToSwhv(f);
    }
    ReturnMsgBuffer(view);
}

// Loop pictures come without a frame rate, so 0 is passed on. Neither this nor the next function
// takes the conference semaphore.
uint32_t JbxvMcDealDecReportLoopFmt(uint32_t stm, uint32_t width, uint32_t height)
{
    return ReportLoopOrKxupFmt(stm, width, height, 0u);
}

uint32_t JBXV_McDealDecReportKxupFmt(uint32_t decStmNo, uint32_t width, uint32_t height, uint32_t frameRate)
{
    return ReportLoopOrKxupFmt(decStmNo, width, height, frameRate);
}
