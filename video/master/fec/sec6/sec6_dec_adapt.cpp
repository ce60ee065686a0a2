/*
 * Takes in RTP packets one at a time, holds them by sequence number and passes the video packets
 * on under new, gap-true numbers. Sec6RtpPackRecover describes a packet, lets it trigger the
 * recovery of the group before it, and then stores it in dataRing_ or checkRing_. A data packet
 * that is next in order goes on at once; others wait for recovery, for a clear, or until they are
 * too far behind. The callbacks and Sec6DecChannelInit must both be in place before packets are
 * accepted. Entry points take lock_, and the private helpers they call rely on it being held.
 */
#include "sec6_dec_adapt.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sec6_common.h"
#include "vyra_om_log_client.h"
#include "vyra_video_log.h"
#include "vyra_video_msg_record.h"

// A macro, so that __func__ and __LINE__ name the place of the call.
#define DEC_TRACE(kind, ...) ::sec6::Sec6TraceLine((kind), __func__, __LINE__, __VA_ARGS__)

namespace sec6 {

namespace {

// 12 bytes of fixed RTP header and at least one byte of payload.
constexpr uint32_t kMinPktLen = 13;
constexpr uint32_t kMaxPktLen = 1500;
// An exclusive limit: ResetLocked refuses 5, so 4 is the largest window, as in the check packet
// analysis.
constexpr uint32_t kMaxWindow = 5;
// How many ring positions the newest packet may be ahead of the last one handled for sending
// before held packets are pushed out.
constexpr uint32_t kOverflow = 50;
const char kLogSource[] = "jbxv_sec6_dec_adapt";

// Debug dot counters of the intake stages.
enum : uint32_t {
    kDotGapReturned = 572,
    kDotBadLen = 573,
    kDotForwarded = 575,
    kDotIntake = 579,
    kDotCheckStored = 580,
    kDotBadSei = 581,
    kDotDataStored = 582,
    kDotFailDescribe = 590,
    kDotFailIFrame = 591,
    kDotFailRecover = 593,
    kDotFailStore = 594,
    kDotDelete = 596,
    kDotPassThrough = 599,
};

// Inclusive range test that survives the 16-bit wrap, because it compares distances from first.
// With first 65534 and last 3 the span is 5: x = 1 is 3 away and inside, x = 10 is 12 away and
// outside. When last is first - 1 the span is 65535 and any x passes.
bool Inside16(uint16_t x, uint16_t first, uint16_t last)
{
    return static_cast<uint16_t>(x - first) <= static_cast<uint16_t>(last - first);
}

} // namespace

// Frees the channel's own memory, each block by the counterpart of its allocator: cirBufOrigin_
// comes from calloc. Packet buffers still held in the rings belong to the pool and are handed over
// by Sec6DecChannelDelete, so that call has to come first; it leaves null pointers, which are
// harmless here.
JbxvSec6DecAdapt::~JbxvSec6DecAdapt()
{
    delete rersDecoder_;
    std::free(cirBufOrigin_);
    delete feedback_;
    delete[] work_;
}

void JbxvSec6DecAdapt::OmRecord(uint32_t line, const char *format, ...)
{
    // Longer text is cut to 255 characters. It is passed on through "%s", so a percent sign in the
    // finished text is not read as a format again.
    char text[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    VyraOmLogModuleLogRecord(VYRA_OM_LOG_LEVEL_INFO,
                             static_cast<uint16_t>(VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO)), kLogSource,
                             static_cast<uint8_t>(sizeof(kLogSource) - 1), line, "%s", text);
}

uint32_t JbxvSec6DecAdapt::Sec6SetRtpBufFunc(const TagSec6DecCallBackFuncs *callBackFuncs)
{
    std::lock_guard<std::mutex> g(lock_);
    if (callBackFuncs == nullptr) {
        SEC6_TRACE_ERR("callBackFuncs is null");
        return 1;
    }
    if (callBackFuncs->getDecRtpBuf == nullptr) {
        SEC6_TRACE_ERR("callBackFuncs->getDecRtpBuf is null");
        return 1;
    }
    if (callBackFuncs->retDecRtpBuf == nullptr) {
        SEC6_TRACE_ERR("callBackFuncs->retDecRtpBuf is null");
        return 1;
    }
    if (callBackFuncs->sendRtpPkg == nullptr) {
        SEC6_TRACE_ERR("callBackFuncs->sendRtpPkg is null");
        return 1;
    }
    if (SEC6_SetTrace(callBackFuncs->trace) != 0) {
        return 0x80100006u;
    }
    // Stored only after each check has passed, so a refused call leaves the callbacks of an
    // earlier one in use.
    getRtpBuf_ = callBackFuncs->getDecRtpBuf;
    retRtpBuf_ = callBackFuncs->retDecRtpBuf;
    sendRtpPkg_ = callBackFuncs->sendRtpPkg;
    return 0;
}

uint32_t JbxvSec6DecAdapt::Sec6DecChannelInit(const JbxvSec6DecAdaptParams *params)
{
    std::lock_guard<std::mutex> g(lock_);
    if (params == nullptr) {
        SEC6_TRACE_ERR("adaptParams is null");
        return 1;
    }
    // A second init starts over: what the first one held goes back first.
    if (chanInitFlag_ != 0) {
        // Must run before chanNo_ and the rings are overwritten: it forwards and returns the held
        // buffers under the old channel number, and the memset below would lose their pointers.
        Sec6RtpPackRecoverClear();
    }
    std::memset(dataRing_, 0, sizeof(dataRing_));
    std::memset(checkRing_, 0, sizeof(checkRing_));
    videc::FrameWordsReset(&frameWords_);
    ZeroGroupState();
    recoverFailNum_ = 0;
    initParams_ = *params;
    chanNo_ = params->chanNo;
    protocol_ = params->protocol;
    // The decoder and the blocks below are made only when absent, so a second init reuses them. A
    // failure on the way leaves chanInitFlag_ at 0, and Sec6RtpPackRecover then hands packets
    // straight back to the pool.
    if (rersDecoder_ == nullptr) {
        rersDecoder_ = new (std::nothrow) JbxRersDecoder();
        if (rersDecoder_ == nullptr) {
            chanInitFlag_ = 0;
            return 1;
        }
    }
    if (rersDecoder_->Jbx_v_sec7_decoder_init(params->sec7) != 0) {
        SEC6_TRACE_ERR("Jbx_v_sec7_decoder_init FAIL");
        chanInitFlag_ = 0;
        return 1;
    }
    if (feedback_ == nullptr) {
        feedback_ = new (std::nothrow) TagJbxvSec6DecFeedBackParams;
    }
    if (work_ == nullptr) {
        // Four work areas in one allocation, so one null check and one delete[] cover them.
        work_ = Sec6NewZeroedBytes(kSec6GroupRows * kSec6Slot + kSec6GroupRows * kSec6CheckCopy +
                                   kSec6DecRows * 4 + kSec6DecRows * sizeof(int32_t));
    }
    if (cirBufOrigin_ == nullptr) {
        // calloc: a block this large comes zeroed from the system, its pages untouched until a
        // packet is copied in (a channel start zeroed 200 KB it mostly never used).
        cirBufOrigin_ = static_cast<uint8_t *>(std::calloc(kSec6DecRing, kSec6DecCopy));
    }
    if (feedback_ == nullptr || work_ == nullptr || cirBufOrigin_ == nullptr) {
        SEC6_TRACE_ERR("init m_cirBufOrigin fail ! chn[%u]", chanNo_);
        chanInitFlag_ = 0;
        return 1;
    }
    // Position i of dataRing_ keeps its packet copy in slot i, so a copy lives until that position
    // is written again.
    for (uint32_t i = 0; i < kSec6DecRing; ++i) {
        cirBuf_[i] = cirBufOrigin_ + kSec6DecCopy * i;
    }
    // Row pointers into feedback_, set again at each init because a delete and a new init may have
    // put it at another address.
    for (uint32_t r = 0; r < kSec7OutRows; ++r) {
        for (uint32_t c = 0; c < kSec7OutCols; ++c) {
            dataRows_[r][c] = feedback_->dataBlocks[r][c];
            lenRows_[r][c] = feedback_->lenBlocks[r][c];
        }
    }
    chanInitFlag_ = 1;
    isOpenFlag_ = 1;
    // What came before the next packet: 0 a data packet, 1 a check packet, 2 nothing since the
    // last clear. Only a 1 or a 0 lets a packet trigger the recovery of an earlier group.
    isPrePktCheck_ = 2;
    // -1 marks an empty ring for both indices.
    writeIdx_ = sendIdx_ = -1;
    baseTimeStamp_ = 0xFFFFFFFFu;
    preDecGroupNo_ = 0;
    preSn_ = preSendSeq_ = preRealSeq_ = 0;
    // While this is 0, preRealSeq_ is a mere start value, and mountDataPktInfo does not compare
    // packets with it.
    realSeqKnown_ = 0;
    // With preSendSeq_ at 0, this start value makes the first packet keep its own number: number
    // 500 counts as 499 lost, and 0 + 499 + 1 = 500.
    nextSendRealSeq_ = 1;
    windowSize_ = params->sec7.WS;
    cnt_ = 0;
    firstSeiFlag_ = 0;
    lastIdrSeqNo_ = 0;
    m_isNotFirstInSec6_ = 0;
    return 0;
}

uint32_t JbxvSec6DecAdapt::Sec6DecChannelDelete()
{
    std::lock_guard<std::mutex> g(lock_);
    JBXV_TestDotAdd(kDotDelete);
    // Without a decoder there is nothing to delete, so a second call ends here with 1.
    if (rersDecoder_ == nullptr) {
        SEC6_TRACE_ERR("RersDecoder in Sec6DecAdapter is null");
        return 1;
    }
    // Comes first, while the decoder and the callbacks can still be used: it forwards the held
    // data packets, returns the check packets and resets the decoder.
    Sec6RtpPackRecoverClear();
    if (cirBufOrigin_ != nullptr) {
        std::free(cirBufOrigin_);
        cirBufOrigin_ = nullptr;
        std::memset(cirBuf_, 0, sizeof(cirBuf_));
        DEC_TRACE(kTraceInfo, "free m_cirBufOrigin ok chn[%u]", chanNo_);
    } else {
        DEC_TRACE(kTraceWarning, "m_cirBufOrigin is freed");
    }
    delete feedback_;
    feedback_ = nullptr;
    delete[] work_;
    work_ = nullptr;
    delete rersDecoder_;
    rersDecoder_ = nullptr;
    DEC_TRACE(kTraceInfo, "delete one Sec6DecChannel ok");
    chanInitFlag_ = 0;
    return 0;
}

uint32_t JbxvSec6DecAdapt::Sec6DecGetStatus(TagJbxvSec6StatusInfo *status)
{
    std::lock_guard<std::mutex> g(lock_);
    if (status == nullptr) {
        SEC6_TRACE_ERR("in sec6StatusInfo is null");
        return 1;
    }
    const Jbx_v_sec7_decoder_params_t &p = initParams_.sec7;
    status->chanNo = initParams_.chanNo;
    status->protocol = initParams_.protocol;
    // These bytes are picked by offset (0 to 3, 6 to 9 and 12 to 15), so a change in the layout of
    // Jbx_v_sec7_decoder_params_t changes what the status shows.
    const uint8_t *raw = reinterpret_cast<const uint8_t *>(&p);
    std::memcpy(status->sec7Head, raw, 4);
    status->BB = p.BB;
    std::memcpy(status->sec7Mid, raw + 6, 4);
    std::memcpy(status->sec7Tail, raw + 12, 4);
    status->recoverFailNum = recoverFailNum_;
    status->FailToReset = FailToReset_;
    status->mgntChanNo = chanNo_;
    // May differ from status->protocol above, which keeps the value given at init; this one
    // follows Sec6DecProtoChangeProc.
    status->mgntProtocol = protocol_;
    status->chanInitFlag = chanInitFlag_;
    status->preSn = preSn_;
    status->preSendSeq = preSendSeq_;
    status->preRealSeq = preRealSeq_;
    status->nextSendRealSeq = nextSendRealSeq_;
    status->windowSize = windowSize_;
    status->lastSn = lastSn_;
    status->writeIdx = writeIdx_;
    status->lastChkPosition = lastChkPosition_;
    status->preDecGroupNo = preDecGroupNo_;
    status->sendIdx = sendIdx_;
    status->cacheHeaderIdx = cacheHeaderIdx_;
    return 0;
}

// Acts only on a real change between 0 and 1; a repeat or another value does nothing. The result
// is the flag now in force, not an error code.
uint32_t JbxvSec6DecAdapt::Sec6DecSetOpenFlag(uint32_t flag)
{
    std::lock_guard<std::mutex> g(lock_);
    if (flag == 0 && isOpenFlag_ == 1) {
        // Sends what is held before packets start to pass straight through, since they would
        // otherwise overtake it.
        Sec6RtpPackRecoverClear();
        isOpenFlag_ = 0;
        cnt_ = 0;
    } else if (flag == 1 && isOpenFlag_ == 0) {
        ResetLocked(windowSize_);
        isOpenFlag_ = 1;
        cnt_ = 0;
    }
    return static_cast<uint32_t>(isOpenFlag_);
}

uint32_t JbxvSec6DecAdapt::Sec6DecProtoChangeProc(uint32_t protocol)
{
    std::lock_guard<std::mutex> g(lock_);
    ResetLocked(windowSize_);
    // Packets in waiting_ still go on, but those left in the data ring are returned unsent by the
    // next call, unlike in Sec6RtpPackRecoverClear, which forwards them.
    ForwardWaiting();
    Sec6FreeHanData(0, kSec6DecRing);
    Sec6FreeHanCheck(0, kSec6DecChkRing);
    std::memset(dataRing_, 0, sizeof(dataRing_));
    std::memset(checkRing_, 0, sizeof(checkRing_));
    ZeroGroupState();
    // Replaces the 2 that ZeroGroupState has just stored, so it has to follow it.
    isPrePktCheck_ = 0;
    preDecGroupNo_ = 0;
    recoverFailNum_ = 0;
    protocol_ = protocol;
    // The same number start as at init: the next packet sent keeps its incoming number.
    preSn_ = preSendSeq_ = preRealSeq_ = 0;
    realSeqKnown_ = 0;
    nextSendRealSeq_ = 1;
    cnt_ = 0;
    writeIdx_ = sendIdx_ = -1;
    InThisGroup_ = 0;
    return 0;
}

void JbxvSec6DecAdapt::Sec6SetPreSendRealSeq(uint16_t seq)
{
    std::lock_guard<std::mutex> g(lock_);
    // seq is the number expected next, so the packet that carries it is forwarded on arrival. For
    // seq 0 the predecessor wraps to 65535.
    preRealSeq_ = static_cast<uint16_t>(seq - 1);
    realSeqKnown_ = 1;
    DEC_TRACE(kTraceInfo, "chanNo[%d] Sec6SetPreSendRealSeq[%d] OK! preSendRealSeq[%d]", static_cast<int32_t>(chanNo_),
              seq, preRealSeq_);
}

uint32_t JbxvSec6DecAdapt::Sec6DecReset(uint32_t windowSize)
{
    std::lock_guard<std::mutex> g(lock_);
    // The work sits in ResetLocked because a std::mutex cannot be locked again by the thread that
    // holds it, and the clears need a reset while they hold lock_.
    return ResetLocked(windowSize);
}

uint32_t JbxvSec6DecAdapt::ResetLocked(uint32_t windowSize)
{
    if (rersDecoder_ == nullptr) {
        SEC6_TRACE_ERR("m_integreteRersDecoder is null");
        return 1;
    }
    FailToReset_ = 0;
    cacheHeaderIdx_ = 0;
    // A window out of range is refused before the decoder is touched, but the two fields above are
    // already cleared by then.
    if (windowSize >= kMaxWindow) {
        SEC6_TRACE_ERR("windowSize[%u] is over range[%u]", windowSize, kMaxWindow);
        return 1;
    }
    if (rersDecoder_->Jbx_v_sec7_decoder_reinit(windowSize) != 0) {
        SEC6_TRACE_ERR("Jbx_v_sec7_decoder_reinit fail");
    }
    rersDecoder_->reinit_rers_pop_indexs();
    return 0;
}

// The group state a clear or a protocol change starts from; rings, channel identity, sequence
// fields and the stream's base are left to the caller.
void JbxvSec6DecAdapt::ZeroGroupState()
{
    lastSn_ = 0;
    lastChkPosition_ = 0;
    FailToReset_ = 0;
    isPrePktCheck_ = 2;
    InThisGroup_ = 0;
    cacheHeaderIdx_ = 0;
    groupResetFlag_ = 0;
    freeHanCheckNum_ = 0;
    std::memset(cacheHeader_, 0, sizeof(cacheHeader_));
    std::memset(cacheHeaderLen_, 0, sizeof(cacheHeaderLen_));
    std::memset(cacheDataNum_, 0, sizeof(cacheDataNum_));
    std::memset(cacheCheckNum_, 0, sizeof(cacheCheckNum_));
    std::memset(idrHeader_, 0, sizeof(idrHeader_));
    idrHeaderLen_ = 0;
    m_isNotFirstInSec6_ = 0;
}

void JbxvSec6DecAdapt::ReturnBuffer(uint8_t *buf, uint32_t len)
{
    // A null buffer is ignored, so an empty slot can be passed as it is. The caller's pointer is
    // not cleared: the caller must overwrite it, or the buffer could be returned twice.
    if (buf != nullptr && retRtpBuf_ != nullptr) {
        (void)retRtpBuf_(chanNo_, buf, len);
    }
}

bool JbxvSec6DecAdapt::IsSei(const TagJbxvSec6DecPkgItem &item) const
{
    // Protocol 3 is read as H.265, where 39 is the prefix SEI unit; otherwise the H.264 SEI type 6
    // applies.
    return protocol_ == 3 ? item.naluType == 39 : item.naluType == 6;
}

bool JbxvSec6DecAdapt::IsCheckSei(const TagJbxvSec6DecPkgItem &item) const
{
    // The payload type after the NAL header tells a check packet from an SEI unit of the video
    // itself.
    return IsSei(item) && (item.seiPldTyp == kSec6SeiH264 || item.seiPldTyp == kSec6SeiH265);
}

uint32_t JbxvSec6DecAdapt::Sec6RtpPackRecover(uint8_t *rtp, uint32_t length)
{
    std::lock_guard<std::mutex> g(lock_);
    // From here on the buffer is this channel's to settle: it ends up held in a ring, sent on, or
    // returned to the pool. A null packet is the one case with nothing to return.
    JBXV_TestDotAdd(kDotIntake);
    if (rtp == nullptr) {
        SEC6_TRACE_ERR("rtpData is null");
        return 1;
    }
    if (chanInitFlag_ == 0 || cirBufOrigin_ == nullptr || sendRtpPkg_ == nullptr) {
        // Nothing to hold it in: the buffer goes back to its pool.
        SEC6_TRACE_ERR("chn %u not initialised", chanNo_);
        ReturnBuffer(rtp, length);
        return 1;
    }
    if (isOpenFlag_ == 0) {
        JBXV_TestDotAdd(kDotPassThrough);
        // With recovery switched off the packet is only renumbered; it is neither copied nor held.
        return sendDataPktWhenOpenFlagClose(rtp, length);
    }
    TagJbxvSec6DecPkgItem item{};
    if (Sec6GetRtpPackInfo(rtp, length, &item) != 0) {
        JBXV_TestDotAdd(kDotFailDescribe);
        ReturnBuffer(rtp, length);
        Sec6RtpPackRecoverClear();
        return 1;
    }
    videc::FrameWordsNote(&frameWords_, rtp, length);
    uint32_t isIFrame = 0;
    if (Sec6ProcIFrame(&item, &isIFrame) != 0) {
        JBXV_TestDotAdd(kDotFailIFrame);
        ReturnBuffer(rtp, length);
        Sec6RtpPackRecoverClear();
        return 1;
    }
    if (isIFrame == 0 && Sec6RtpPackRecoverProc(&item) != 0) {
        JBXV_TestDotAdd(kDotFailRecover);
        SEC6_TRACE_ERR("recover group fail");
        ++recoverFailNum_;
        Sec6RtpPackRecoverClear();
    }
    // Also catches a check packet whose description failed: its chkPosition is -1, so it is
    // refused here and its buffer goes back.
    if (Sec6mounPktInfo(&item) != 0) {
        JBXV_TestDotAdd(kDotFailStore);
        ReturnBuffer(item.pucRtpMount, item.rtpLen);
        Sec6RtpPackRecoverClear();
        return 1;
    }
    return 0;
}

uint32_t JbxvSec6DecAdapt::Sec6GetRtpPackInfo(uint8_t *rtp, uint32_t len, TagJbxvSec6DecPkgItem *item) const
{
    // The lower bound covers the header reads below; the upper one limits what is later copied
    // into a slot of cirBuf_.
    if (len < kMinPktLen || len > kMaxPktLen) {
        JBXV_TestDotAdd(kDotBadLen);
        SEC6_TRACE_ERR("VidEcDecProcess: Chn %d input rtp dataLen %d error.\n", static_cast<int32_t>(chanNo_),
                       static_cast<int32_t>(len));
        return 1;
    }
    item->pucRtpMount = rtp;
    item->rtpLen = len;
    item->usSeqNo = static_cast<uint16_t>((rtp[2] << 8) | rtp[3]);
    item->timeStamp = BufferToUWord32(rtp + 4);
    const bool h265 = protocol_ == 3;
    item->naluType = static_cast<uint8_t>(h265 ? SEC6_GetH265NalType(rtp, len) : SEC6_GetH264NalType(rtp, len));
    // For other packets seiPldTyp keeps the zero the caller's item began with.
    if (IsSei(*item)) {
        item->seiPldTyp = static_cast<uint8_t>(h265 ? SEC6_GetH265SeiPt(rtp, len) : SEC6_GetH264SeiPt(rtp, len));
    }
    return 0;
}

uint32_t JbxvSec6DecAdapt::Sec6JudgeIFrame(const TagJbxvSec6DecPkgItem &item) const
{
    // With no data packet held there is no old state to clear, so the first parameter set of a
    // stream does not count as a restart.
    if (writeIdx_ < 0) {
        return 0;
    }
    // Compares with the data packet stored last, so that one run of parameter sets restarts the
    // stream once. For H.264 units 7, 8, 5 the 7 gives 1, while the 8 gives 0 because a 7 precedes
    // it. An 8 that comes without its 7 does restart.
    const uint8_t prev = dataRing_[writeIdx_].naluType;
    if (protocol_ == 3) {
        return item.naluType == 32 || (item.naluType == 33 && prev != 32) ||
                       (item.naluType == 34 && prev != 32 && prev != 33)
                   ? 1u
                   : 0u;
    }
    return item.naluType == 7 || (item.naluType == 8 && prev != 7) ? 1u : 0u;
}

uint32_t JbxvSec6DecAdapt::Sec6ProcIFrame(TagJbxvSec6DecPkgItem *item, uint32_t *isIFrame)
{
    if (item == nullptr || isIFrame == nullptr) {
        SEC6_TRACE_ERR("outIsIFrameType is null");
        return 1;
    }
    *isIFrame = Sec6JudgeIFrame(*item);
    if (*isIFrame == 0) {
        return 0;
    }
    lastIdrSeqNo_ = item->usSeqNo;
    // A group that this packet completes is still recovered before everything restarts.
    if (Sec6RtpPackRecoverProc(item) != 0) {
        SEC6_TRACE_ERR("recover group fail");
        ++recoverFailNum_;
        Sec6RtpPackRecoverClear();
    }
    const uint32_t head = Sec6PayloadOffset(item->pucRtpMount, item->rtpLen);
    // idrHeader_ holds kSec6DecHeaderLen bytes, so a longer header cannot be kept and the packet
    // is refused.
    if (head == 0 || head > kSec6DecHeaderLen) {
        SEC6_TRACE_ERR("memcpy_sp rtp header fail! rtpHeadLen[%d]", static_cast<int32_t>(head));
        return 1;
    }
    std::memcpy(idrHeader_, item->pucRtpMount, head);
    idrHeaderLen_ = static_cast<int32_t>(head);
    // The stream restarts at this packet: it becomes the next expected number, so whatever was
    // lost before it leaves no gap in the outgoing numbers. Waiting packets numbered before it now
    // count as passed, and the clears below return them instead of sending them.
    preRealSeq_ = static_cast<uint16_t>(item->usSeqNo - 1);
    realSeqKnown_ = 1;
    nextSendRealSeq_ = item->usSeqNo;
    DEC_TRACE(kTraceWarning, "do Reset isIFrameType[%u] windowSize[%d], lastIdrSeqNo[%d]", *isIFrame, windowSize_,
              lastIdrSeqNo_);
    OmRecord(__LINE__,
             "chanNo[%u] do Reset isIFrameType seqNo[%d] timeStamp[%u] preSendSeq:%u, preRealSeq:%u, "
             "nextSendRealSeq:%u",
             chanNo_, item->usSeqNo, item->timeStamp, preSendSeq_, preRealSeq_, nextSendRealSeq_);
    // writeIdx_ is tested again because a failed recovery above empties the ring.
    if (protocol_ != 3 && writeIdx_ >= 0) {
        const TagJbxvSec6DecPkgItem &w = dataRing_[writeIdx_];
        const int32_t d = GetSec6DifSN(item->usSeqNo, w.usSeqNo);
        // A type 30 unit one or two numbers earlier with the same timestamp belongs to the picture
        // that starts here, so it is kept while the rest of the ring is cleared. Held as 100, it
        // is kept for a parameter set numbered 101 or 102.
        if (w.naluType == 30 && w.rtpLen != 0 && d >= 1 && d <= 2 && w.timeStamp == item->timeStamp) {
            uint32_t ok = 0;
            Sec6PacsiIFrameClear(writeIdx_, &ok);
            return ok != 0 ? 0 : 1;
        }
    }
    return Sec6IFrameClear();
}

void JbxvSec6DecAdapt::Sec6PacsiIFrameClear(int32_t keep, uint32_t *ok)
{
    ForwardWaiting();
    // Frees position by position, since Sec6FreeHanData would also set writeIdx_ and sendIdx_ to
    // -1 and lose track of the packet that is kept.
    for (uint32_t i = 0; i < kSec6DecRing; ++i) {
        if (static_cast<int32_t>(i) != keep) {
            Sec6FreeOneHanData(i);
        }
    }
    Sec6FreeHanCheck(0, kSec6DecChkRing);
    isPrePktCheck_ = 2;
    preDecGroupNo_ = -1;
    InThisGroup_ = 0;
    if (ResetLocked(windowSize_) != 0) {
        SEC6_TRACE_ERR("chanNum[%u] Sec6DecReset failed", chanNo_);
        // A failed reset gives up the kept packet too, and the caller then reports the failure.
        Sec6FreeOneHanData(static_cast<uint32_t>(keep));
        *ok = 0;
        return;
    }
    *ok = 1;
}

uint32_t JbxvSec6DecAdapt::Sec6IFrameClear()
{
    ForwardWaiting();
    // Held data of the old picture goes back to the pool unsent. The indices return to -1, so
    // mountDataPktInfo places the new packet as the first of an empty ring.
    Sec6FreeHanData(0, kSec6DecRing);
    Sec6FreeHanCheck(0, kSec6DecChkRing);
    sendIdx_ = writeIdx_ = -1;
    preDecGroupNo_ = -1;
    isPrePktCheck_ = 2;
    InThisGroup_ = 0;
    if (ResetLocked(windowSize_) != 0) {
        SEC6_TRACE_ERR("Sec6IFrameClear fail");
        return 1;
    }
    return 0;
}

uint32_t JbxvSec6DecAdapt::Sec6RtpPackRecoverProc(TagJbxvSec6DecPkgItem *item)
{
    // Runs before the packet is stored, so the recovery of a finished group works on what was held
    // before it.
    if (IsCheckSei(*item)) {
        return Sec6RtpDealVerifyPkg(item);
    }
    // Any other SEI NAL unit is part of the video stream: the sender protected it as a data
    // packet, so it is taken in as one.
    if (IsSei(*item)) {
        JBXV_TestDotAdd(kDotBadSei);
        Sec6TraceLine(kTraceDebug, __func__, __LINE__, "chn %d recv a non-sec6 SEI pkt, SeiPldTyp[%d]",
                      static_cast<int32_t>(chanNo_), item->seiPldTyp);
    }
    return Sec6RtpDealDataPkg(item);
}

uint32_t JbxvSec6DecAdapt::getRtpRsExt(const TagJbxvSec6DecPkgItem &item, uint8_t ext[8]) const
{
    constexpr uint32_t kTail = 20;
    if (item.rtpLen < kTail) {
        SEC6_TRACE_ERR("invalid rtpLen[%u]", item.rtpLen);
        return 1;
    }
    // The description sits near the packet's end. Inside a NAL unit a 0x03 is inserted after two
    // zero bytes, so these are taken out before fields are read at fixed places.
    const uint8_t *tail = item.pucRtpMount + item.rtpLen - kTail;
    uint8_t clean[kTail];
    uint32_t n = 0, removed = 0, zeros = 0;
    for (uint32_t i = 0; i < kTail; ++i) {
        if (zeros >= 2 && tail[i] == 0x03) {
            zeros = 0;
            // At most 8 bytes may go, which leaves at least 12 of the 20 and keeps the copy below
            // inside clean.
            if (++removed > 8) {
                SEC6_TRACE_ERR("index [%d] is outof boundry [%d]", static_cast<int32_t>(removed), 8);
                return 1;
            }
            continue;
        }
        clean[n++] = tail[i];
        zeros = tail[i] == 0 ? zeros + 1 : 0;
    }
    // Takes the 8 bytes that end 4 bytes before the packet's end. With nothing removed these are
    // tail[8] to tail[15].
    std::memcpy(ext, clean + n - 12, 8);
    return 0;
}

uint32_t JbxvSec6DecAdapt::Sec6RtpVerifyPkgAnalysis(TagJbxvSec6DecPkgItem *item)
{
    // A check packet that cannot be described has no place in the check ring.
    item->chkPosition = -1;
    uint8_t ext[8];
    if (getRtpRsExt(*item, ext) != 0) {
        SEC6_TRACE_ERR("getRtpRsExt fail");
        return 1;
    }
    // The low byte comes first; the top 4 bits are the window and the low 12 the group number.
    // Bytes 0x34, 0x21 give 0x2134: window 2, group 0x134 = 308.
    const uint32_t word = ext[0] | (static_cast<uint32_t>(ext[1]) << 8);
    const uint32_t w = word >> 12;
    // The codec's matrices are sized for the window it was created with: a stream that asks for
    // more is refused like one beyond the format's range.
    if (w > 4 || w > initParams_.sec7.WS) {
        SEC6_TRACE_ERR("invalid rtp sec6 window size:%u", w);
        return 1;
    }
    item->windowSize = static_cast<uint8_t>(w);
    item->groupNo = static_cast<int32_t>(word & 0x0FFFu);
    item->sendCheckNum = ext[2];
    item->preGroupDataNum = ext[4];
    item->preGroupCheckNum = ext[5];
    // Tested before it is stored because it later serves as the index into checkRing_.
    if (ext[3] >= kSec6DecChkRing) {
        SEC6_TRACE_ERR("chkPosition[%d] is over range[%u]", ext[3], kSec6DecChkRing);
        return 1;
    }
    item->chkPosition = ext[3];
    item->sendDataNum = item->pucRtpMount[item->rtpLen - 2];
    // A group is numbered as its data packets followed by its check packets. Check packet 2
    // (counted from 0) of 4, numbered 110 with 8 data packets, gives first 110 - 8 - 2 = 100 and
    // last 110 + 4 - 2 - 1 = 111.
    item->usFirstSN = static_cast<uint16_t>(item->usSeqNo - item->sendDataNum - item->chkPosition);
    item->usLastSN = static_cast<uint16_t>(item->usSeqNo + item->sendCheckNum - item->chkPosition - 1);
    // Remembered for the channel, so later resets use the window the stream last announced.
    windowSize_ = static_cast<uint16_t>(w);
    return 0;
}

uint32_t JbxvSec6DecAdapt::Sec6RtpDealVerifyPkg(TagJbxvSec6DecPkgItem *item)
{
    if (Sec6RtpVerifyPkgAnalysis(item) != 0) {
        return 1;
    }
    // Check packets share the number sequence with data, so ring positions up to this number are
    // emptied of old entries as well. The position found is not used and writeIdx_ stays.
    if (Sec6FindWritePositionAndSetGap(item->usSeqNo) < 0) {
        SEC6_TRACE_ERR("Sec6FindWritePositionAndSetGap fail");
        return 1;
    }
    // Nothing came before this packet, so there is no group to recover yet.
    if (isPrePktCheck_ == 2) {
        return 0;
    }
    if (isPrePktCheck_ == 1) {
        const TagJbxvSec6DecPkgItem &last = checkRing_[lastChkPosition_];
        // Another check packet of the same group tells nothing new. One of a different group ends
        // the earlier group, which the last stored check packet describes.
        if (last.groupNo == item->groupNo) {
            return 0;
        }
        return Sec6GroupChangeRecover(last);
    }
    const auto first = static_cast<uint16_t>(item->usFirstSN);
    const auto lastSn = static_cast<uint16_t>(item->usLastSN);
    if (first != lastSn && Inside16(preSn_, first, lastSn)) {
        return 0; // the group's own data came first
    }
    // The previous group's check packets were all lost: describe it from this one's counts.
    const int32_t t = item->preGroupDataNum + item->preGroupCheckNum;
    // The previous group filled the t numbers just before this one. With first 100, 8 data and 4
    // check packets, t is 12 and the span is 88 to 99. If the last packet received is not in it,
    // that packet's group cannot be described from here.
    const auto spanFirst = static_cast<uint16_t>(first - t);
    const auto spanLast = static_cast<uint16_t>(first - 1);
    if (t == 1 || !Inside16(preSn_, spanFirst, spanLast)) {
        SEC6_TRACE_ERR("group diff is over 2 preSn[%u] this SN[%u].\n", preSn_, item->usSeqNo);
        return 1;
    }
    TagJbxvSec6DecPkgItem prev{};
    // Group numbers have 12 bits; adding 4095 steps back by one, so 0 becomes 4095.
    prev.groupNo = (item->groupNo + 4095) % 4096;
    prev.usFirstSN = spanFirst;
    prev.usLastSN = spanLast;
    prev.sendDataNum = item->preGroupDataNum;
    prev.sendCheckNum = item->preGroupCheckNum;
    // -1 stands for not known: no check packet of that group arrived, nor the counts of the one
    // before it.
    prev.chkPosition = -1;
    prev.preGroupDataNum = -1;
    prev.preGroupCheckNum = -1;
    prev.windowSize = item->windowSize;
    return Sec6GroupChangeRecover(prev);
}

uint32_t JbxvSec6DecAdapt::Sec6RtpDealDataPkg(TagJbxvSec6DecPkgItem *item)
{
    // Check packets close a group, so data right after one means that the group is complete and
    // its recovery is due. After data, or with nothing before, there is nothing to do.
    if (isPrePktCheck_ != 1) {
        return 0;
    }
    if (Sec6GroupChangeRecover(checkRing_[lastChkPosition_]) != 0) {
        SEC6_TRACE_ERR("chk 2 data group change proc fail, new data seq[%d]", item->usSeqNo);
        return 1;
    }
    return 0;
}

int32_t JbxvSec6DecAdapt::Sec6FindWritePositionAndSetGap(uint16_t seq)
{
    int32_t pos;
    if (writeIdx_ < 0) {
        // In an empty ring the distance from the last number received places the packet.
        pos = static_cast<int32_t>((static_cast<uint16_t>(seq - preSn_ - 1) & 0xFFu) % kSec6DecRing);
    } else {
        const auto at = dataRing_[writeIdx_].usSeqNo;
        // Ring distance equals number distance: with number 500 at position 10, number 503 goes to
        // 13.
        pos = static_cast<int32_t>((static_cast<uint16_t>(writeIdx_ + seq - at) & 0xFFu) % kSec6DecRing);
    }
    // Entries passed over belong to an earlier lap of the ring.
    int32_t i = writeIdx_;
    for (uint32_t step = 0; step < kSec6DecRing; ++step) {
        i = (i + 1) % static_cast<int32_t>(kSec6DecRing);
        TagJbxvSec6DecPkgItem &e = dataRing_[i];
        // Forwarded entries have a null pointer, so only buffers never sent are returned here.
        if (e.pucRtpMount != nullptr) {
            if (retRtpBuf_ == nullptr) {
                SEC6_TRACE_ERR("m_retRtpBufCallBack is null");
                return -1;
            }
            if (retRtpBuf_(chanNo_, e.pucRtpMount, e.rtpLen) != 0) {
                SEC6_TRACE_ERR("free han data pkt fail inx[%u]", static_cast<uint32_t>(i));
                return -1;
            }
            JBXV_TestDotAdd(kDotGapReturned);
        }
        // Clears rtpCopy with the rest, so a position without a packet does not point at an old
        // copy.
        e = TagJbxvSec6DecPkgItem{};
        if (i == pos) {
            break;
        }
    }
    return pos;
}

uint32_t JbxvSec6DecAdapt::Sec6mounPktInfo(TagJbxvSec6DecPkgItem *item)
{
    return IsCheckSei(*item) ? mountChkPktInfo(item) : mountDataPktInfo(item);
}

uint32_t JbxvSec6DecAdapt::mountDataPktInfo(TagJbxvSec6DecPkgItem *item)
{
    const bool firstHeld = writeIdx_ < 0 && sendIdx_ < 0;
    const int32_t pos = Sec6FindWritePositionAndSetGap(item->usSeqNo);
    if (pos < 0) {
        SEC6_TRACE_ERR("Sec6FindWritePositionAndSetGap fail");
        return 1;
    }
    if (firstHeld) {
        // The first packet of an empty ring may land on any position (its number places it), and
        // every walk in ring order starts after sendIdx: it must start at this packet, or the
        // packets that follow it, stored from position 0 on, would go before it.
        sendIdx_ = (pos + static_cast<int32_t>(kSec6DecRing) - 1) % static_cast<int32_t>(kSec6DecRing);
    }
    uint8_t *copy = cirBuf_[pos];
    // Cleared to its full size, or a shorter packet would be followed by the tail of the slot's
    // previous one. The copy is needed because the original buffer leaves with ForwardItem, while
    // recovery still reads the data.
    std::memset(copy, 0, kSec6DecCopy);
    std::memcpy(copy, item->pucRtpMount, item->rtpLen);
    item->rtpCopy = copy;
    // Stored before the sends below, since sendMoutedDataPkt takes its packet from the ring.
    dataRing_[pos] = *item;
    JBXV_TestDotAdd(kDotDataStored);
    if (protocol_ != 3) {
        // Counts parameter sets that arrive in a row without anything being sent, as ForwardItem
        // sets cnt_ back to 0. With four or more, an IDR slice is pushed out instead of waiting.
        if (item->naluType == 7 || item->naluType == 8) {
            ++cnt_;
        } else if (item->naluType == 5 && cnt_ >= 4) {
            DEC_TRACE(kTraceInfo, "three consecutive idr received. force to send. postion:%u",
                      static_cast<uint32_t>(pos));
            sendMoutedDataPkt(pos);
        } else {
            cnt_ = 0;
        }
    }
    if (realSeqKnown_ != 0 && firstSeiFlag_ == 0 && item->usSeqNo == static_cast<uint16_t>(lastIdrSeqNo_) &&
        item->usSeqNo == static_cast<uint16_t>(preRealSeq_ + 2)) {
        sendMoutedDataPkt(pos);
    }
    // The packet goes at once when it directly follows the last one sent. The second case covers
    // check packets in between: with 107 sent, checks 108 to 111 received and nextSendRealSeq_ at
    // 112, packet 112 goes too. A packet sent just above fails both tests, so it is not sent
    // twice.
    if (realSeqKnown_ != 0 && (item->usSeqNo == static_cast<uint16_t>(preRealSeq_ + 1) ||
                               (isPrePktCheck_ != 0 && item->usSeqNo == nextSendRealSeq_ &&
                                nextSendRealSeq_ == static_cast<uint16_t>(preSn_ + 1)))) {
        sendMoutedDataPkt(pos);
    }
    const auto distance = [&] {
        return static_cast<uint32_t>((pos - sendIdx_ + static_cast<int32_t>(kSec6DecRing)) %
                                     static_cast<int32_t>(kSec6DecRing));
    };
    // Bounds the delay a lost packet can cause. Each send moves sendIdx_ forward, so the loop ends
    // once at most 50 positions remain.
    while (sendIdx_ != pos && distance() > kOverflow) {
        // The next held packet goes, stepping over the empty positions before it.
        int32_t next = sendIdx_;
        do {
            next = (next + 1) % static_cast<int32_t>(kSec6DecRing);
        } while (next != pos && dataRing_[next].pucRtpMount == nullptr);
        Sec6TraceLine(kTraceDebug, __func__, __LINE__,
                      "Mount more than 50 dataPkt sendMoutedDataPkt position[%d] send[%d] curSeqNo[%u] "
                      "preSendRealSeq[%u]",
                      pos, next, item->usSeqNo, preRealSeq_);
        sendMoutedDataPkt(next);
    }
    // Updated last: the position search and the in-order test above both need the values of the
    // packet before this one.
    writeIdx_ = pos;
    lastSn_ = preSn_ = item->usSeqNo;
    isPrePktCheck_ = 0;
    return 0;
}

uint32_t JbxvSec6DecAdapt::mountChkPktInfo(TagJbxvSec6DecPkgItem *item)
{
    if (item->chkPosition < 0 || item->chkPosition >= static_cast<int32_t>(kSec6DecChkRing)) {
        return 1;
    }
    // Only the original buffer is held, with no copy in cirBuf_, and writeIdx_ does not move.
    TagJbxvSec6DecPkgItem &slot = checkRing_[item->chkPosition];
    // A repeated check packet replaces the one held.
    ReturnBuffer(slot.pucRtpMount, slot.rtpLen);
    lastChkPosition_ = item->chkPosition;
    slot = *item;
    isPrePktCheck_ = 1;
    // lastSn_ is left alone, as it follows data packets only.
    preSn_ = item->usSeqNo;
    JBXV_TestDotAdd(kDotCheckStored);
    if (firstSeiFlag_ == 0) {
        firstSeiFlag_ = 1;
        OmRecord(__LINE__, "sec6 first recv SEI, chanNo[%u] seqNo[%u] preGroupDataNum[%u] lastIdrSeqNo[%u]", chanNo_,
                 item->usSeqNo, static_cast<uint32_t>(item->preGroupDataNum), static_cast<uint32_t>(lastIdrSeqNo_));
    }
    return 0;
}

void JbxvSec6DecAdapt::sendMoutedDataPkt(int32_t position)
{
    // Moves even when the position turns out empty; Sec6RtpPackRecoverClear depends on this to
    // step through the ring.
    sendIdx_ = position;
    TagJbxvSec6DecPkgItem &e = dataRing_[position];
    if (e.pucRtpMount == nullptr) {
        Sec6TraceLine(kTraceDebug, __func__, __LINE__, "rtpToSend is NULL");
        return;
    }
    if (e.rtpLen < 12 || e.rtpLen > kMaxPktLen) {
        SEC6_TRACE_ERR("invalid rtpLen:%u for index:%d", e.rtpLen, position);
        return;
    }
    // Older packets in waiting_ go first, so the receiver gets them in order.
    ForwardWaitingBefore(e.usSeqNo, false);
    ForwardItem(e);
}

void JbxvSec6DecAdapt::ForwardItem(TagJbxvSec6DecPkgItem &e)
{
    // Real losses stay visible to the receiver as a gap of the same size. With nextSendRealSeq_
    // 112, preSendSeq_ 207 and packet 114, two are lost and the packet goes out as 210. Numbers
    // that nextSendRealSeq_ has been moved past, such as those of check packets, leave no gap. The
    // ring copy keeps the incoming number.
    const auto lost = static_cast<uint16_t>(e.usSeqNo - nextSendRealSeq_);
    const auto seq = static_cast<uint16_t>(preSendSeq_ + lost + 1);
    AssignUWord16ToBuffer(e.pucRtpMount + 2, seq);
    preSendSeq_ = seq;
    uint8_t *buf = e.pucRtpMount;
    e.pucRtpMount = nullptr; // the receiver owns it now; the copy stays for the group's decode
    (void)sendRtpPkg_(chanNo_, buf, e.rtpLen, 0);
    JBXV_TestDotAdd(kDotForwarded);
    preRealSeq_ = e.usSeqNo;
    realSeqKnown_ = 1;
    nextSendRealSeq_ = static_cast<uint16_t>(e.usSeqNo + 1);
    cnt_ = 0;
    Sec6TraceLine(kTraceDebug, __func__, __LINE__, "realSn[%d] sendSn[%u] lost[%u]", e.usSeqNo, seq, lost);
}

void JbxvSec6DecAdapt::HoldUnsent()
{
    for (uint32_t i = 0; i < kSec6DecRing; ++i) {
        TagJbxvSec6DecPkgItem &e = dataRing_[i];
        // Packets at or before the last one forwarded went on rebuilt: they are given back.
        if (e.pucRtpMount == nullptr || e.rtpLen < 12 || e.rtpLen > kMaxPktLen ||
            GetSec6DifSN(e.usSeqNo, preRealSeq_) <= 0) {
            continue;
        }
        if (waitingNum_ == kSec6DecRing) {
            // Full: the oldest goes on now, so that nothing waits without bound.
            ForwardWaitingBefore(static_cast<uint16_t>(waiting_[0].usSeqNo + 1), false);
        }
        uint32_t at = waitingNum_;
        // Inserts from the back to keep waiting_ in sequence order: 101 arriving at 100, 103 moves
        // 103 up and takes its place. ForwardWaitingBefore stops at the first later packet and
        // relies on this order.
        while (at > 0 && GetSec6DifSN(waiting_[at - 1].usSeqNo, e.usSeqNo) > 0) {
            waiting_[at] = waiting_[at - 1];
            --at;
        }
        waiting_[at] = e;
        ++waitingNum_;
        // waiting_ owns the buffer from now on; clearing the ring's pointer keeps it from being
        // returned or sent a second time.
        e.pucRtpMount = nullptr;
    }
}

// Forwards, in order, the waiting packets before `seq` (and with dropEqual gives back the one at
// `seq`, which is going on rebuilt); those a later packet already passed are given back.
void JbxvSec6DecAdapt::ForwardWaitingBefore(uint16_t seq, bool dropEqual)
{
    uint32_t done = 0;
    while (done < waitingNum_) {
        TagJbxvSec6DecPkgItem &w = waiting_[done];
        const int32_t d = GetSec6DifSN(w.usSeqNo, seq);
        if (d > 0 || (d == 0 && !dropEqual)) {
            break;
        }
        if (d < 0 && GetSec6DifSN(w.usSeqNo, preRealSeq_) > 0) {
            ForwardItem(w);
        } else {
            ReturnBuffer(w.pucRtpMount, w.rtpLen);
        }
        w = TagJbxvSec6DecPkgItem{};
        ++done;
    }
    if (done == 0) {
        return;
    }
    // Moves the rest to the front, so waiting_[0] stays the oldest, and empties the places left
    // behind.
    for (uint32_t k = done; k < waitingNum_; ++k) {
        waiting_[k - done] = waiting_[k];
        waiting_[k] = TagJbxvSec6DecPkgItem{};
    }
    waitingNum_ -= done;
}

void JbxvSec6DecAdapt::ForwardWaiting()
{
    if (waitingNum_ != 0) {
        // One past the newest number, so the whole list lies before the limit.
        ForwardWaitingBefore(static_cast<uint16_t>(waiting_[waitingNum_ - 1].usSeqNo + 1), false);
    }
}

uint32_t JbxvSec6DecAdapt::sendDataPktWhenOpenFlagClose(uint8_t *rtp, uint32_t length)
{
    if (length < 12 || length > kMaxPktLen) {
        SEC6_TRACE_ERR("invalid rtpLen:%u", length);
        ReturnBuffer(rtp, length);
        return 1;
    }
    const auto real = static_cast<uint16_t>((rtp[2] << 8) | rtp[3]);
    // Numbers as ForwardItem does and updates the same fields, so the outgoing sequence runs on
    // when recovery is switched on or off.
    const auto lost = static_cast<uint16_t>(real - nextSendRealSeq_);
    const auto seq = static_cast<uint16_t>(preSendSeq_ + lost + 1);
    AssignUWord16ToBuffer(rtp + 2, seq);
    preSendSeq_ = seq;
    preRealSeq_ = real;
    realSeqKnown_ = 1;
    nextSendRealSeq_ = static_cast<uint16_t>(real + 1);
    (void)sendRtpPkg_(chanNo_, rtp, length, 0);
    Sec6TraceLine(kTraceDebug, __func__, __LINE__, "realSn[%d] sendSn[%u] lost[%u]", real, seq, lost);
    return 0;
}

void JbxvSec6DecAdapt::Sec6RtpPackRecoverClear()
{
    ForwardWaiting();
    // One full lap in ring order from the position after sendIdx_. Each call moves sendIdx_ on by
    // one, and packets still held are sent under their new numbers.
    for (uint32_t n = 0; n < kSec6DecRing; ++n) {
        const int32_t next = (sendIdx_ + 1) % static_cast<int32_t>(kSec6DecRing);
        sendMoutedDataPkt(next);
        dataRing_[next].rtpLen = 0;
    }
    Sec6FreeHanCheck(0, kSec6DecChkRing);
    // Saved here because ZeroGroupState sets both to 0.
    const int32_t returnedChecks = freeHanCheckNum_;
    const int32_t groupReset = groupResetFlag_;
    std::memset(dataRing_, 0, sizeof(dataRing_));
    std::memset(checkRing_, 0, sizeof(checkRing_));
    ZeroGroupState();
    sendIdx_ = -1;
    isPrePktCheck_ = 2;
    preDecGroupNo_ = -1;
    InThisGroup_ = 0;
    writeIdx_ = -1;
    cnt_ = 0;
    if (groupReset != 0) {
        // The returned check packets used up numbers the receiver never sees. Skipping them keeps
        // them from counting as lost: from 108 with 4 returned, data packet 112 follows without a
        // gap.
        nextSendRealSeq_ = static_cast<uint16_t>(nextSendRealSeq_ + returnedChecks);
        OmRecord(__LINE__, "Sec6RtpPackRecoverClear group reset freeHanCheckNum:%d, nextSendRealSeq:%u",
                 returnedChecks, nextSendRealSeq_);
    }
    if (ResetLocked(windowSize_) != 0) {
        SEC6_TRACE_ERR("chanNum[%u] Sec6DecReset failed", chanNo_);
    }
    OmRecord(__LINE__,
             "chanNo[%u] do Sec6RtpPackRecoverClear, m_sec6DecMgnt.decCtrl.isOpenFlag = %u preSendSeq:%u, "
             "preRealSeq:%u, nextSendRealSeq:%u",
             chanNo_, static_cast<uint32_t>(isOpenFlag_), preSendSeq_, preRealSeq_, nextSendRealSeq_);
}

bool JbxvSec6DecAdapt::Sec6FreeOneHanData(uint32_t i)
{
    TagJbxvSec6DecPkgItem &e = dataRing_[i];
    if (e.pucRtpMount != nullptr && e.rtpLen != 0) {
        if (retRtpBuf_ == nullptr) {
            SEC6_TRACE_ERR("m_retRtpBufCallBack is null");
            return false;
        }
        // When the pool refuses the buffer, the entry stays as it is and the pointer is not lost.
        if (retRtpBuf_(chanNo_, e.pucRtpMount, e.rtpLen) != 0) {
            SEC6_TRACE_ERR("free han data fail idx[%d] chn[%u]", static_cast<int32_t>(i), chanNo_);
            return false;
        }
    }
    e = TagJbxvSec6DecPkgItem{};
    return true;
}

void JbxvSec6DecAdapt::Sec6FreeHanData(uint32_t from, uint32_t to)
{
    for (uint32_t i = from; i < to && i < kSec6DecRing; ++i) {
        if (!Sec6FreeOneHanData(i) && retRtpBuf_ == nullptr) {
            break;
        }
    }
    // Done for a partial range too, so a caller that needs the indices afterwards has to use
    // Sec6FreeOneHanData.
    writeIdx_ = sendIdx_ = -1;
    InThisGroup_ = 0;
}

void JbxvSec6DecAdapt::Sec6FreeHanCheck(uint32_t from, uint32_t to)
{
    // Counts the buffers the pool took back in this call; Sec6RtpPackRecoverClear reads it to
    // correct the numbering.
    freeHanCheckNum_ = 0;
    for (uint32_t i = from; i < to && i < kSec6DecChkRing; ++i) {
        TagJbxvSec6DecPkgItem &e = checkRing_[i];
        if (e.pucRtpMount != nullptr && e.rtpLen != 0) {
            if (retRtpBuf_ == nullptr) {
                SEC6_TRACE_ERR("m_retRtpBufCallBack is null");
                return;
            }
            if (retRtpBuf_(chanNo_, e.pucRtpMount, e.rtpLen) != 0) {
                SEC6_TRACE_ERR("free han chk[%d] fail chn[%u]", static_cast<int32_t>(i), chanNo_);
                continue;
            }
            ++freeHanCheckNum_;
        }
        e = TagJbxvSec6DecPkgItem{};
    }
}

} // namespace sec6
