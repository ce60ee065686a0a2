// The relay of a source channel's packets to the remote channels that take it as source: the
// key-frame gate, the H.263/H.263+ rule, the FEC decoder handle of a destination that cannot
// take FEC, and the writing of each packet into the destination's share queue through its
// staging list, written out in one bulk write per channel when the fan-out ends.
#include "swhv_secprocess.h"

#include <atomic>
#include <cstring>

#include "swhv_internal.h"
#include "vyra_os_queue.h"

namespace {

#define SWHV_SEND_REPORT(...)                             \
    do {                                                  \
        SWHV_TRACE_ERR(__VA_ARGS__);                      \
        VM_LOG_ERR(__VA_ARGS__);                          \
        SWHV_DebugLog(__func__, __LINE__, __VA_ARGS__);   \
    } while (0)

constexpr const char *kStagingSemName = "swhvBufferInfo->pstSemMutex";
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr uint32_t kReportEvery = 100000u;
// A destination whose udwKeyFrameCnt is below this value gets nothing until a key frame passes.
// The count reaches it in two ways: the fan-out sets it on a key frame, or SWHV_RefreshIFrameCount
// adds one per call, so from 0 it takes 200 calls to open the gate without one.
constexpr uint32_t kGateOpen = 200u;
constexpr uint32_t kRtpHeaderLen = 12u;
// Results of a decoder handle that refused a packet before taking it.
constexpr uint32_t kDecRefusedFirst = 0x82000000u;
constexpr uint32_t kDecRefusedLast = 0x8200000Fu;

static_assert(SWHV_CHAN_NUM <= 64u, "one bit per channel in the staged mask");

// The SWHV task's batch depth and the channels with staged packets.
int g_batchDepth = 0;
// Neither the depth nor this mask is atomic or locked, so staging and batch calls must stay on one
// task. Bit n set means that channel n's list got a packet since the last flush; channel 5 is
// 0x20.
uint64_t g_stagedMask = 0;
std::atomic<uint32_t> g_stagingOverflows{0};

// The area is addressed in bytes, so memcpy moves the pointers without needing alignment. The
// index is not checked: callers keep i below kSwhvStagingCap and hold the list's semaphore.
QueueBuffer *SlotGet(const SWHV_BUFFER_INFO_S *list, uint32_t i)
{
    QueueBuffer *buf = nullptr;
    std::memcpy(&buf, list->aucArea + i * sizeof(QueueBuffer *), sizeof buf);
    return buf;
}

void SlotSet(SWHV_BUFFER_INFO_S *list, uint32_t i, QueueBuffer *buf)
{
    std::memcpy(list->aucArea + i * sizeof(QueueBuffer *), &buf, sizeof buf);
}

// The side whose attributes a source channel's packets carry.
const SWHV_VIDEO_ATTRIB_S &EffectiveSide(const SWHV_CHAN_INFO_S *chan)
{
    // The send side counts for a channel with isLocOrRem 0 that is sending (status 1), and for one
    // with a nonzero udwAdaptNO whatever its status; the rest use the receive side.
    // ForwardFromChannel compares the returned address with stSndAttrib, so this must return a
    // reference into the channel, not a copy.
    const bool sendSide =
        (chan->isLocOrRem == 0u && SwhvLoad(chan->udwSndChanStatus) == 1u) || chan->udwAdaptNO != 0u;
    return sendSide ? chan->stSndAttrib : chan->stRcvAttrib;
}

// Appends a queue buffer to the channel's staging list: false when the list is full or its
// semaphore cannot be held (the caller frees the buffer).
bool Stage(uint32_t chanNo, SWHV_BUFFER_INFO_S *list, QueueBuffer *buf)
{
    if (!SwhvSemTake(list->pSem, kStagingSemName, __func__, __LINE__)) {
        return false;
    }
    bool staged = false;
    if (list->udwCount < kSwhvStagingCap) {
        SlotSet(list, list->udwCount, buf);
        ++list->udwCount;
        staged = true;
    }
    SwhvSemGive(list->pSem, kStagingSemName, __func__, __LINE__);
    if (staged) {
        g_stagedMask |= uint64_t{1} << chanNo;
    }
    return staged;
}

void FlushStaged()
{
    // The mask is taken and cleared before writing, so the loop works on its own copy. Each pass
    // shifts it right and the loop stops when no bit remains: 0b1010 flushes channels 1 and 3 and
    // ends after four passes.
    uint64_t mask = g_stagedMask;
    g_stagedMask = 0;
    for (uint32_t ch = 0; mask != 0u; ++ch, mask >>= 1u) {
        if ((mask & 1u) != 0u) {
            (void)SwhvFlushStaging(ch);
        }
    }
}

void GiveBackSec(int chanNo, const void *rtp)
{
    if (SWHV_ReturnBufForSECD(static_cast<uint32_t>(chanNo), const_cast<void *>(rtp), 0) != 0) {
        SWHV_TRACE_ERR("Return buf fail.");
    }
}

void GiveBackRestore(int chanNo, const void *rtp)
{
    if (SWHV_ReturnEmptyBufForSECR(static_cast<uint32_t>(chanNo), const_cast<void *>(rtp), nullptr) != 0) {
        SWHV_TRACE_ERR("Return buf fail.");
    }
}

// The restore handle's output and a channel without FEC: converted when needed, fanned out,
// the buffer given back.
uint32_t ForwardFromChannel(int chanNo, const void *rtp, int length)
{
    // A null pointer leaves nothing to give back. From here on each exit passes the buffer to
    // GiveBackRestore exactly once; a new early return must do so too, or the buffer would not
    // return to its owner.
    if (rtp == nullptr) {
        SWHV_TRACE_ERR("%s", "pRtpData is NULL!");
        return 1;
    }
    if (length < 0) {
        SWHV_TRACE_ERR("sdwLength < 0!");
        GiveBackRestore(chanNo, rtp);
        return 1;
    }
    // Only the low 16 bits select the channel, so 0x10005 means channel 5 and -1 becomes 65535,
    // which is left to the bound check. The buffer still goes back under the full chanNo.
    const uint32_t ch = static_cast<uint32_t>(chanNo) & 0xFFFFu;
    SWHV_CHAN_INFO_S *src = ch < JBXV_GetMaxSwhvChanNum() ? SWHV_GetSwhvChanInfoByChanNo(ch) : nullptr;
    if (src == nullptr) {
        SWHV_TRACE_ERR("pstSrcSwhvChan[%d] is NULL.", static_cast<int>(ch));
        GiveBackRestore(chanNo, rtp);
        return 1;
    }
    const SWHV_VIDEO_ATTRIB_S &side = EffectiveSide(src);
    int flag = -1;
    // With protocol 1 the packet first goes to the H.263/H.263+ call, then to the ordinary fan-out
    // with the source's own variant as flag. That flag makes the fan-out skip destinations of the
    // other variant. With -1, the value for other sources, no destination is skipped for its
    // variant.
    if (side.udwProtocol == 1u && src->udwStmType != 0u) {
        if (SWHV_SendFullRTPBufToH263PlusVsH263(static_cast<int>(ch), rtp, length) != 0u) {
            if (&side == &src->stSndAttrib) {
                SWHV_TRACE_ERR("SWHV_SendRTPPacketToRMSite SWHV_SendToH263PlusVsH263Proc err.");
            } else {
                SWHV_TRACE_ERR(" SWHV_SendToH263PlusVsH263Proc err.");
            }
        }
        flag = static_cast<int>(side.bIsH263Plus);
    }
    if (SWHV_SendRTPPacketToRMSite(static_cast<int>(ch), rtp, length, 0, flag) != 0u) {
        SWHV_TRACE_ERR("Send packet fail.");
    }
    // The fan-out has copied the packet for each destination it serves by the time it returns, so
    // the buffer can go back now and must not go earlier. A failed fan-out is only traced: the
    // result is still 0.
    GiveBackRestore(chanNo, rtp);
    return 0;
}

}  // namespace

void SwhvSendBatchBegin()
{
    // Batches nest: each begin needs one end, and the lists are written when the outermost one
    // closes. With an end left out, the depth stays above 0 and later packets are staged but not
    // written by their senders, so no return may stand between the two calls.
    ++g_batchDepth;
}

void SwhvSendBatchEnd()
{
    if (g_batchDepth > 0) {
        --g_batchDepth;
    }
    if (g_batchDepth == 0) {
        FlushStaged();
    }
}

uint32_t SwhvStagingOverflows()
{
    return g_stagingOverflows.load(std::memory_order_relaxed);
}

// Moves the list into a local array under the semaphore and writes it after the release, so a slow
// queue write does not hold up a task waiting for the list. Returns the number written; 0 means an
// empty list, a missing record, a semaphore not taken (the packets stay staged) or a failed write
// (the packets are freed).
uint32_t SwhvFlushStaging(uint32_t chanNo)
{
    SWHV_BUFFER_INFO_S *list = SwhvGetSwhvBufferInfoByChanNo(chanNo);
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(chanNo);
    if (list == nullptr || chan == nullptr) {
        return 0;
    }
    QueueBuffer *bufs[kSwhvStagingCap];
    if (!SwhvSemTake(list->pSem, kStagingSemName, __func__, __LINE__)) {
        return 0;
    }
    const uint32_t n = list->udwCount < kSwhvStagingCap ? list->udwCount : kSwhvStagingCap;
    for (uint32_t i = 0; i < n; ++i) {
        bufs[i] = SlotGet(list, i);
        SlotSet(list, i, nullptr);
    }
    list->udwCount = 0;
    SwhvSemGive(list->pSem, kStagingSemName, __func__, __LINE__);
    if (n == 0u) {
        return 0;
    }
    const uint32_t strmNo = chan->stmNO;
    const int rc = SwhvOsWriteBulkQueue(strmNo, bufs, n);
    if (rc != 0) {
        SWHV_TRACE_ERR("stmNo[%u]! bulk write of %u staged packets failed", strmNo, n);
    }
    // A failed write leaves the buffers with us; with the client's queue they come back after it.
    if (rc != 0 || SwhvClientFreeInstalled()) {
        for (uint32_t i = 0; i < n; ++i) {
            if (SwhvOsFreeQueueBuff(strmNo, bufs[i]) != 0) {
                SWHV_TRACE_ERR("SwhvOsFreeQueueBuff Fail!!");
            }
        }
    }
    if (rc == 0) {
        SwhvStore(chan->stStat.udwSndToRtpFullBufOk, SwhvLoad(chan->stStat.udwSndToRtpFullBufOk) + n);
        return n;
    }
    SwhvStore(chan->stStat.udwSndToRtpFullBufFail, SwhvLoad(chan->stStat.udwSndToRtpFullBufFail) + n);
    return 0;
}

// Copies the packet into a fresh buffer of the channel's queue and stages it, so the caller keeps
// rtp. Result 0 means staged: a bulk write that fails, even the immediate one outside a batch,
// shows only in the trace and the channel's counters. A buffer obtained here must end up staged or
// freed, since the stream's entry counts it as held.
uint32_t SWHV_SendRTPPacketToRtp(int chanNo, const void *rtp, int length)
{
    if (rtp == nullptr) {
        SWHV_TRACE_ERR("rtpData is NULL!");
        return 1;
    }
    if (length < 0) {
        SWHV_TRACE_ERR("length < 0!");
        return 1;
    }
    const auto ch = static_cast<uint32_t>(chanNo);
    SWHV_BUFFER_INFO_S *list = ch < JBXV_GetMaxSwhvChanNum() ? SwhvGetSwhvBufferInfoByChanNo(ch) : nullptr;
    if (list == nullptr) {
        SWHV_TRACE_ERR("swhvBufferInfo is NULL!");
        return 1;
    }
    SWHV_CHAN_INFO_S *chan = SWHV_GetSwhvChanInfoByChanNo(ch);
    if (chan == nullptr) {
        SWHV_TRACE_ERR("dstSwhvChan is NULL!");
        return 1;
    }
    const uint32_t strmNo = chan->stmNO;
    const uint32_t handle = SwhvGetSwhvShareQHandleByChanNo(strmNo);
    // The lookup takes the stream number despite its name and reports failures through the handle
    // itself: 0 for no queue bound, 1 for a lock not taken, all ones for a stream outside the
    // table.
    if (handle == 0u || handle == 1u || handle == kAllOnes) {
        SWHV_TRACE_ERR("shareQHandle[%u] is invaild! stmNo[%u]", 0u, strmNo);
        return 1;
    }
    const auto len = static_cast<uint32_t>(length);
    // A packet under 12 bytes has no full header to read, so it skips the check. A gap is only
    // traced and the packet is still sent; by then udwLastSndSeq already holds this packet's own
    // number.
    if (len >= kRtpHeaderLen && SwhvProcCheckIsPktLoss(chan, static_cast<const SWHV_RTP_HEADER *>(rtp)) != 0u) {
        SWHV_TRACE_ERR("sec stmNo[%u]!, seqNo[%u]", strmNo, SwhvLoad(chan->udwLastSndSeq));
    }
    QueueBuffer *buf = SwhvOsAllocQueueBuff(strmNo, false);
    if (buf == nullptr) {
        // The value before counting decides: 0, 100000 and 200000 report, so the first failure and
        // the 100001st are logged, with one added for the printed count.
        const uint32_t before = SwhvLoad(chan->stStat.udwGetFromRtpEmpyBufFail);
        SwhvCount(chan->stStat.udwGetFromRtpEmpyBufFail);
        if (before % kReportEvery == 0u) {
            SWHV_SEND_REPORT("get rtpEmptyBuf failed! chnNo[%u] shareQHandle[0x%x] SeqNo[%u] ErrCnt[%u]", ch, handle,
                             SwhvLoad(chan->udwLastSndSeq), before + 1u);
        }
        return 1;
    }
    if (buf->data == nullptr) {
        const uint32_t before = SwhvLoad(chan->stStat.udwGetFromRtpEmpyBufFatalErr);
        SwhvCount(chan->stStat.udwGetFromRtpEmpyBufFatalErr);
        if (before % kReportEvery == 0u) {
            SWHV_SEND_REPORT("RTP_GetEmptyVideoRtppack failed! chnNo[%u] shareQHandle[0x%x] fatalErrCnt[%u]", ch,
                             handle, before + 1u);
        }
        (void)SwhvOsFreeQueueBuff(strmNo, buf);
        return 1;
    }
    SwhvCount(chan->stStat.udwGetFromRtpEmpyBufOk);
    if (buf->len < len) {
        // Cut, the packet would reach the far end corrupt: it is refused instead.
        SWHV_SEND_REPORT("fatal error, GetEmptyVideoRtppack empty buf too small, emptybufLth: %d, dataLth: %u",
                         static_cast<int>(buf->len), len);
        (void)SwhvOsFreeQueueBuff(strmNo, buf);
        return 1;
    }
    std::memcpy(buf->data, rtp, len);
    buf->len = len;
    if (chan->ucIsMouseChan == 0u) {
        SWHV_CalcSvcLayerAndAppendToRtp(chan, buf);
    }
    if (!Stage(ch, list, buf)) {
        g_stagingOverflows.fetch_add(1u, std::memory_order_relaxed);
        SWHV_TRACE_ERR("chnNo[%u] staging list full, packet dropped", ch);
        (void)SwhvOsFreeQueueBuff(strmNo, buf);
        return 1;
    }
    // The count before this packet is tested for remainder 1, so the second packet logs 1 and the
    // 100002nd logs 100001.
    const uint32_t sent = SwhvLoad(chan->udwRtpPktNum);
    if (sent % kReportEvery == 1u) {
        SWHV_TRACE_INFO("chnNo[%d] Snd %d Package Que[0x%x]", static_cast<int>(ch), static_cast<int>(sent), handle);
        VM_LOG_INFO("chnNo[%d] Snd %d Package Que[0x%x]", static_cast<int>(ch), static_cast<int>(sent), handle);
        SWHV_DebugLog(__func__, __LINE__, "INFO: chnNo[%d] Snd %d Package Que[0x%x]", static_cast<int>(ch),
                      static_cast<int>(sent), handle);
    }
    SwhvCount(chan->udwRtpPktNum);
    if (g_batchDepth == 0) {
        FlushStaged();
    }
    return 0;
}

uint32_t SWHV_IsH263vsH263Plus(const SWHV_CHAN_INFO_S *src, const SWHV_CHAN_INFO_S *dst, int srcH263Plus)
{
    if (src == nullptr) {
        SWHV_TRACE_ERR("pstSrcSwhvChan is null.");
        return 1;
    }
    if (dst == nullptr) {
        SWHV_TRACE_ERR("pstDstSwhvChan is null.");
        return 1;
    }
    // The answer is 1 when both ends use protocol 1 but different variants: source 1 with
    // destination 0 gives 1, source 1 with destination 1 gives 0. An unset variant on either side,
    // -1 or all ones, gives 0. A null record gives 1, which a caller reads as a mismatch.
    const uint32_t dstFlag = dst->stSndAttrib.bIsH263Plus;
    return srcH263Plus != -1 && dstFlag != kAllOnes && dstFlag != static_cast<uint32_t>(srcH263Plus) &&
                   EffectiveSide(src).udwProtocol == 1u && dst->stSndAttrib.udwProtocol == 1u
               ? 1u
               : 0u;
}

uint32_t SWHV_SendRTPPacketToRMSite(int srcChanNo, const void *rtp, int length, int, int srcH263Plus)
{
    if (rtp == nullptr) {
        SWHV_TRACE_ERR("%s", "RtpData is NULL!");
        return 1;
    }
    if (length < 0) {
        SWHV_TRACE_ERR("sdwLength is less than 0!");
        return 1;
    }
    // No queue or decoder buffer takes more: cut, the packet would go out corrupt.
    if (static_cast<uint32_t>(length) > SWHV_PACKET_BUF_SIZE) {
        SWHV_TRACE_ERR("sdwLength(%d) is too long!", length);
        return 1;
    }
    const auto srcNo = static_cast<uint32_t>(srcChanNo);
    SWHV_CHAN_INFO_S *src = srcNo < JBXV_GetMaxSwhvChanNum() ? SWHV_GetSwhvChanInfoByChanNo(srcNo) : nullptr;
    if (src == nullptr) {
        return 1;
    }
    SwhvSendBatchBegin();
    for (uint32_t i = 0; i < SWHV_REM_CHAN_NUM; ++i) {
        SWHV_CHAN_INFO_S *dst = SWHV_GetSwhvChanInfoByChanNo(i);
        if (dst == nullptr) {
            SWHV_TRACE_ERR("pstDstSwhvChan[%d] is NULL.\r\n", static_cast<int>(i));
            continue;
        }
        if (dst->udwLastSrcChanNo != src->udwChanNo) {
            continue;
        }
        // This test must stay before the gate: otherwise a key frame in a variant that the
        // destination does not get from here would open its gate.
        if (srcH263Plus != -1 && SWHV_IsH263vsH263Plus(src, dst, srcH263Plus) != 0u) {
            continue;
        }
        // The packet is judged by the destination's own protocol and variant. A key frame opens
        // the gate and is itself sent, so the destination starts with it; after that packets pass
        // untested while the count stays at 200.
        if (dst->udwKeyFrameCnt < kGateOpen) {
            if (SWHV_IsPacketIFrame(static_cast<uint8_t *>(const_cast<void *>(rtp)), static_cast<uint32_t>(length),
                                    dst->stSndAttrib.udwProtocol, dst->stSndAttrib.bIsH263Plus) == 0u) {
                continue;
            }
            dst->udwKeyFrameCnt = kGateOpen;
        }
        SWHV_SendRTPPacket(src, i, rtp, length, static_cast<unsigned>(srcH263Plus));
    }
    SwhvSendBatchEnd();
    return 0;
}

void SWHV_SendRTPPacket(SWHV_CHAN_INFO_S *src, unsigned dstChanNo, const void *rtp, int length, unsigned srcH263Plus)
{
    SWHV_CHAN_INFO_S *dst = SWHV_GetSwhvChanInfoByChanNo(dstChanNo);
    if (dst == nullptr || src == nullptr) {
        return;
    }
    const bool plusToPlain = srcH263Plus == 1u &&
                             (src->stSndAttrib.udwProtocol == 1u || src->stRcvAttrib.udwProtocol == 1u) &&
                             dst->stSndAttrib.udwProtocol == 1u;
    // Direct sending applies in three cases: the source has no udwEcCap, the destination has one
    // too, or a source flagged 1 meets a destination and a source side with protocol 1. Otherwise
    // the packet goes through the destination's decoder handle. A flag of -1 arrives as 0xFFFFFFFF
    // and so does not match 1.
    if (src->udwEcCap == 0u || dst->udwEcCap != 0u || plusToPlain) {
        if (SWHV_SendRTPPacketToRtp(static_cast<int>(dstChanNo), rtp, length) != 0u) {
            SWHV_TRACE_ERR("Send packet fail.");
        }
        return;
    }
    void *handle = dst->pstSecDecSndHandle;
    if (handle == nullptr) {
        SWHV_TRACE_ERR("udwDstChno[%d] err, pstSecDecSndHandle is NULL.\r\n", static_cast<int>(dstChanNo));
        return;
    }
    if (length < 0 || static_cast<uint32_t>(length) > SWHV_PACKET_BUF_SIZE) {
        SWHV_TRACE_ERR("udwDstChno[%d] packet length(%d) is too long!", static_cast<int>(dstChanNo), length);
        return;
    }
    int size = 0;
    auto *buf = static_cast<uint8_t *>(SWHV_SWHGetEmptyBufForSECD(dstChanNo, &size));
    if (buf == nullptr) {
        SWHV_TRACE_INFO("udwDstChno[%d] get SEC buff err, buf is NULL. \r\n", static_cast<int>(dstChanNo));
        VM_LOG_INFO("udwDstChno[%d] get SEC buff err, buf is NULL. \r\n", static_cast<int>(dstChanNo));
        SWHV_DebugLog(__func__, __LINE__, "INFO: udwDstChno[%d] get SEC buff err, buf is NULL. \r\n",
                      static_cast<int>(dstChanNo));
        return;
    }
    // The decoder gets its own copy, because one source packet may serve several destinations and
    // its owner gives it back separately.
    std::memcpy(buf, rtp, static_cast<size_t>(length));
    const VidEcDecIntfcFxns *fxns = *static_cast<const VidEcDecIntfcFxns *const *>(handle);
    const auto rc = static_cast<uint32_t>(fxns != nullptr && fxns->Process != nullptr
                                              ? fxns->Process(handle, buf, length)
                                              : VIDEC_DEC_ERR_HANDLE_NULL);
    // After any other result, success included, the buffer is treated as the decoder's, and a
    // give-back here would be a second one.
    if (rc >= kDecRefusedFirst && rc <= kDecRefusedLast) {
        // Refused before the object took it: the buffer is still ours.
        GiveBackRestore(static_cast<int>(dstChanNo), buf);
    }
}

uint32_t SWHV_SendFullRtpBuf4SECD(int fecChanNo, const void *rtp, int length)
{
    if (rtp == nullptr) {
        return 1;
    }
    if (length < 0) {
        GiveBackSec(fecChanNo, rtp);
        return 1;
    }
    // The numbers accepted here start at SWHV_CHAN_NUM: SWHV_CHAN_NUM + 3 gives channel 3. A lower
    // number wraps round to a huge unsigned value, so the single upper-bound check catches both
    // ends.
    const uint32_t ch = (static_cast<uint32_t>(fecChanNo) & 0xFFFFu) - SWHV_CHAN_NUM;
    uint32_t rc = 1;
    if (ch >= SWHV_CHAN_NUM) {
        SWHV_TRACE_ERR("udwChanNO[%u] is bigger than m_udwMaxSwhvChanNum[%u].", ch, SWHV_CHAN_NUM);
    } else if (SWHV_GetSwhvChanInfoByChanNo(ch) != nullptr) {
        SwhvSendBatchBegin();
        if (SWHV_SendRTPPacketToRtp(static_cast<int>(ch), rtp, length) != 0u) {
            SWHV_TRACE_ERR("Send packet fail.");
        }
        SwhvSendBatchEnd();
        rc = 0;
    }
    // The packet has been copied by now, so the buffer goes back whether or not the channel was
    // found. rc tells only whether it was found, not whether the packet was sent.
    GiveBackSec(fecChanNo, rtp);
    return rc;
}

uint32_t SWHV_SendFullRtpBuf4SECR(int fecChanNo, const void *rtp, int length)
{
    return ForwardFromChannel(fecChanNo, rtp, length);
}

uint32_t SWHV_SendFullRtpBufNoSECCap(int chanNo, const void *rtp, int length)
{
    return ForwardFromChannel(chanNo, rtp, length);
}

void SWHV_RefreshIFrameCount(const SWHV_CHAN_INFO_S *src)
{
    if (src == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < SWHV_REM_CHAN_NUM; ++i) {
        SWHV_CHAN_INFO_S *dst = SWHV_GetSwhvChanInfoByChanNo(i);
        if (dst == nullptr) {
            SWHV_TRACE_ERR("pstDstSwhvChan[%d] is NULL.", static_cast<int>(i));
            continue;
        }
        // Counting stops at 200, so an open gate is left alone, and a count of 198 needs two calls
        // to open. Only destinations fed by this source move.
        if (dst->udwLastSrcChanNo == src->udwChanNo && dst->udwKeyFrameCnt < kGateOpen) {
            ++dst->udwKeyFrameCnt;
        }
    }
}

void VyraVideoSwhvDoubleCheckBuffer(unsigned stmNo, SWHV_BUFFER_INFO_S *list)
{
    // Frees what is left in a channel's list instead of sending it. The frees go through the
    // stream's entry, which refuses them once its handle is 0, so buffers are released only while
    // the queue is still bound. The count is tested without the semaphore as a quick exit, then
    // read again under it.
    if (list == nullptr || list->udwCount == 0u) {
        return;
    }
    if (!SwhvSemTake(list->pSem, kStagingSemName, __func__, __LINE__)) {
        return;
    }
    SWHV_TRACE_ERR("channel has been destroyed, but some buffer is leak, force writing!!");
    const uint32_t n = list->udwCount < kSwhvStagingCap ? list->udwCount : kSwhvStagingCap;
    for (uint32_t i = 0; i < n; ++i) {
        QueueBuffer *buf = SlotGet(list, i);
        if (buf != nullptr && SwhvOsFreeQueueBuff(stmNo, buf) != 0) {
            SWHV_TRACE_ERR("SwhvOsFreeQueueBuff Fail!!");
        }
        SlotSet(list, i, nullptr);
    }
    list->udwCount = 0;
    SwhvSemGive(list->pSem, kStagingSemName, __func__, __LINE__);
}
