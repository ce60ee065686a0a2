/*
 * Adds forward error correction to outgoing RTP video by holding packets in groups, computing
 * parity over a sliding window of groups and sending check packets after the data. DoSec6Enc takes
 * packets one at a time. While protection is closed they go straight out; otherwise Sec6Process
 * keeps them in data_ until the group is full or a frame boundary ends it, then encodes, sends and
 * resets. Both paths number packets from outSeq_, because check packets use up sequence numbers
 * too. SetRtpBufFunc and InitSec6Enc must succeed before DoSec6Enc, and ClearSec6 ends a group
 * early and restarts the code.
 */
#include "sec6_enc_adapt.h"

#include <cstring>
#include <new>

#include "sec6_common.h"
#include "vyra_om_log_client.h"
#include "vyra_video_log.h"

// Has to be a macro so that __func__ and __LINE__ name the place of the call.
#define ENC_TRACE(kind, ...) ::sec6::Sec6TraceLine((kind), __func__, __LINE__, __VA_ARGS__)

namespace sec6 {

namespace {

// The fixed RTP header takes 12 bytes, so 13 is the shortest packet with anything after it.
constexpr uint32_t kMinPktLen = 13;
constexpr uint32_t kMaxPktLen = 1500;
// Index of the last of the six per-type settings, used for any refType of 5 or more. With refType
// 5 itself a marker alone does not end a group.
constexpr uint32_t kRefNone = 5;
constexpr uint32_t kMaxDelay = 8;
const char kLogSource[] = "jbxv_sec6_enc_adapt";

// Sequence numbers are big-endian in bytes 2 and 3: 0x12, 0x34 reads as 0x1234. The marker is the
// top bit of byte 1.
uint16_t SeqOf(const uint8_t *p) { return static_cast<uint16_t>((p[2] << 8) | p[3]); }
uint32_t MarkerOf(const uint8_t *p) { return (p[1] & 0x80u) != 0 ? 1u : 0u; }

} // namespace

// Frees memory but hands no held packet or check buffer back, so DeleteSec6Enc has to run first if
// a group may be open.
JbxvSec6EncAdapt::~JbxvSec6EncAdapt()
{
    delete sec7_;
    delete[] parity_;
}

// Returns a specific code for a null parameter or trace, which InitSec6Enc passes on, and a plain
// 1 for bad values, which it turns into kSec6EncErrBadParam.
uint32_t JbxvSec6EncAdapt::CheckSec6InitialParam(const TagSec6EncInitialParam *param) const
{
    if (param == nullptr) {
        return kSec6EncErrNullParam;
    }
    if (param->trace == nullptr) {
        return kSec6EncErrNoTrace;
    }
    // The receiving side is only ever created for windows up to 4, and a check packet's window
    // must be one the peer's decoder accepts: a window of 5 is refused here.
    if (param->windowSize > 4) {
        ENC_TRACE(kTraceWarning, "Chn[%u] window size [%u] is out of range [1-4]!", param->chn, param->windowSize);
        return 1;
    }
    if (param->encProto != 1 && param->encProto != 2) {
        SEC6_TRACE_ERR("Chn[%u] encProto [%u] is not h264 or h265! /n", param->chn, param->encProto);
        return 1;
    }
    return 0;
}

uint32_t JbxvSec6EncAdapt::InitSec6EncParams(const TagSec6EncInitialParam *param)
{
    // Everything below is overwritten without being released. That holds because InitSec6Enc has
    // already flushed a running encoder, and DoSec6Enc accepts no packets while isInitalFlag_ is
    // 0.
    init_ = *param;
    if (SEC6_SetTrace(param->trace) != 0) {
        return kSec6EncErrTrace;
    }
    ctrl_ = TagSec6EncControlParam{};
    pending_ = TagSec6EncControlParam{};
    isFirstPkt_ = 1;
    isNotFirstPktInSec6_ = 0;
    preSeq_ = outSeq_ = 0;
    lostPkts_ = 0;
    dataNum_ = chkNum_ = cutLen_ = sliceCutFlag_ = isOdd_ = multiFrm_ = 0;
    bytesListIdx_ = 0;
    std::memset(dBytes_, 0, sizeof(dBytes_));
    std::memset(cBytes_, 0, sizeof(cBytes_));
    preFrmDByts_ = preFrmCByts_ = prePktsDByts_ = prePktsCByts_ = sec6BufSnd_ = 0;
    curGrpPktCnt_ = nalRefIdc_ = frmCnt_ = rtpBufPktNum_ = isGroupEnd_ = 0;
    std::memset(header_, 0, sizeof(header_));
    lastGroupMark_ = isPreIdrFrame_ = preTimeStamp_ = 0;
    seenMarker_ = lastChkNum_ = lastDataNum_ = frameCntFor_ = realChkPktNum_ = 0;
    std::memset(brother_, 0, sizeof(brother_));
    std::memset(chk_, 0, sizeof(chk_));
    chkSlotsUsed_ = 0;
    std::memset(data_, 0, sizeof(data_));
    firstChkLogged_ = 0;
    isOpen_ = 0;
    return 0;
}

uint32_t JbxvSec6EncAdapt::InitSec6Enc(const TagSec6EncInitialParam *param)
{
    // A second init first flushes the old session, so packets it still holds go out before data_
    // and chk_ are zeroed.
    if (isInitalFlag_ != 0) {
        ENC_TRACE(kTraceWarning, "chn[%u] initial an already initailed sec6 encoder", init_.chn);
        DeleteSec6Enc();
    }
    const uint32_t check = CheckSec6InitialParam(param);
    if (check == kSec6EncErrNullParam || check == kSec6EncErrNoTrace) {
        return check;
    }
    if (check != 0) {
        return kSec6EncErrBadParam;
    }
    const uint32_t r = InitSec6EncParams(param);
    if (r != 0) {
        SEC6_TRACE_ERR("chn[%u] InitSec6EncParams err", param->chn);
        return r;
    }
    ctrl_.refType = 3;
    if (sec7_ != nullptr) {
        ENC_TRACE(kTraceWarning, "chn[%u] m_sec6IntegratePtr[%p] is not null", init_.chn, static_cast<void *>(sec7_));
        delete sec7_;
        sec7_ = nullptr;
    }
    sec7_ = new (std::nothrow) JbxRersEncoder();
    // The parity rows survive DeleteSec6Enc and are reused by a later init; the destructor frees
    // them.
    if (parity_ == nullptr) {
        parity_ = new (std::nothrow) uint8_t[kSec6GroupMax * kSec6Slot]();
    }
    if (sec7_ == nullptr || parity_ == nullptr) {
        SEC6_TRACE_ERR("chn[%u] fail to new m_sec6IntegratePtr pointer!", init_.chn);
        return 1;
    }
    // The data and check counts are 0 here because they vary by group; SendRtpToSec6Enc supplies
    // them with each encode.
    const Jbx_v_sec7_encoder_params_t p{static_cast<uint8_t>(init_.windowSize), kMaxDelay, 0, 0,
                                        kSec6GroupMax, kSec6GroupMax, 0};
    if (sec7_->Jbx_v_sec7_encoder_init(&p) != 0) {
        SEC6_TRACE_ERR("chn[%u] Jbx_v_sec7_encoder_init fail", init_.chn);
        delete sec7_;
        sec7_ = nullptr;
        return 1;
    }
    // Pretends a frame has just ended, so the first packet's timestamp is not taken for a frame
    // change with a lost marker.
    preMarker_ = 1;
    isUpdateCtrlParm_ = 1;
    // Set after every step that can fail, so DoSec6Enc keeps refusing packets after a failed init.
    isInitalFlag_ = 1;
    refTypeInForce_ = kRefNone;
    baseTimeStamp_ = -1;
    ENC_TRACE(kTraceInfo, "chn[%u] sec6 initial success, encProto[%u], windowSize[%u]", init_.chn, init_.encProto,
              init_.windowSize);
    return 0;
}

// Can be called repeatedly or before any init. Held packets go out without check packets, and this
// happens before sec7_ is deleted because the blocks of held packets may point into its rows.
uint32_t JbxvSec6EncAdapt::DeleteSec6Enc()
{
    if (isInitalFlag_ != 0) {
        ClearSec6(0);
    }
    delete sec7_;
    sec7_ = nullptr;
    isInitalFlag_ = 0;
    isOpen_ = 0;
    ENC_TRACE(kTraceInfo, "chn[%u] sec6 delete success \n", init_.chn);
    return 0;
}

// Stores both callbacks or neither, so a failed call leaves the earlier pair in force. The send
// callback also serves to give a buffer back unsent, with length 0.
uint32_t JbxvSec6EncAdapt::SetRtpBufFunc(Sec6EncGetFreeRtpBuf get, Sec6EncSndFullRtpBuf snd)
{
    if (get == nullptr) {
        SEC6_TRACE_ERR("chn[%u] getFreeRtpBuf is null \n", init_.chn);
        return 1;
    }
    if (snd == nullptr) {
        SEC6_TRACE_ERR("chn[%u] sndFullRtpBuf is null \n", init_.chn);
        return 1;
    }
    getFree_ = get;
    sndFull_ = snd;
    return 0;
}

// Copies a snapshot of the counters and changes no encoder state.
uint32_t JbxvSec6EncAdapt::GetSec6Status(TagJbxvSec6EncStatusParam *s) const
{
    if (s == nullptr) {
        SEC6_TRACE_ERR("chn[%u] sec6StatusParam is null \n", init_.chn);
        return 1;
    }
    *s = TagJbxvSec6EncStatusParam{};
    s->udwChanNo = init_.chn;
    s->isInitalFlag = isInitalFlag_;
    s->isOpenFlag = isOpen_;
    s->prePktsDByts = prePktsDByts_;
    s->prePktsCByts = prePktsCByts_;
    s->refType = ctrl_.refType;
    s->sliceCutFlag = sliceCutFlag_;
    s->dataNum = dataNum_;
    s->chkNum = chkNum_;
    s->cutLen = cutLen_;
    s->isOdd = isOdd_;
    s->multiFrm = multiFrm_;
    s->preFrmDByts = preFrmDByts_;
    s->preFrmCByts = preFrmCByts_;
    s->bytesListIdx = bytesListIdx_;
    s->sec6BufSnd = sec6BufSnd_;
    s->curGrpPktCnt = curGrpPktCnt_;
    s->nalRefIdc = nalRefIdc_;
    s->frmCnt = frmCnt_;
    s->rtpBufPktNum = rtpBufPktNum_;
    s->isGroupEnd = isGroupEnd_;
    s->lastGroupMark = lastGroupMark_;
    s->isPreIdrFrame = isPreIdrFrame_;
    s->preMarker = preMarker_;
    s->preTimeStamp = preTimeStamp_;
    s->lastChkNum = lastChkNum_;
    s->lastDataNum = lastDataNum_;
    s->frameCntFor = frameCntFor_;
    s->realChkPktNum = realChkPktNum_;
    return 0;
}

uint32_t JbxvSec6EncAdapt::GetSec6Param(TagSec6EncControlParam *param) const
{
    if (param == nullptr) {
        SEC6_TRACE_ERR("chn[%u] params is null \n", init_.chn);
        return 1;
    }
    *param = ctrl_;
    return 0;
}

// Settings wait in pending_ and reach ctrl_ at once if isUpdateCtrlParm_ is set, otherwise when a
// later packet finds it set. This keeps a frame from changing its group layout halfway. The open
// flag is an exception: DoSec6Enc reads it straight from pending_.
uint32_t JbxvSec6EncAdapt::SetSec6Param(const TagSec6EncControlParam *param)
{
    if (param == nullptr) {
        SEC6_TRACE_ERR("chn[%u] params is null \n", init_.chn);
        SEC6_TRACE_ERR("chn[%u] control param is wrong", init_.chn);
        return 1;
    }
    for (uint32_t k = 0; k < 6; ++k) {
        // Out-of-range values are logged and still stored; adpatOdd clamps the two counts when
        // they are used.
        if (param->cutLen[k] > kMaxPktLen || param->dataNum[k] > kSec6GroupMax || param->chkNum[k] > kSec6GroupMax) {
            ENC_TRACE(kTraceWarning, "Chn[%u] tempType[%u] dataNum[%u] chkNum[%u] or cutLen[%u] is illegal! \n",
                      init_.chn, k, param->dataNum[k], param->chkNum[k], param->cutLen[k]);
        }
    }
    ENC_TRACE(kTraceInfo, "chn[%u] set sec6 para and isUpdateCtrlParm is [%u] dataNum[%d]", init_.chn,
              isUpdateCtrlParm_, static_cast<int>(param->dataNum[0]));
    pending_ = *param;
    if (isUpdateCtrlParm_ != 0) {
        ctrl_ = pending_;
        isUpdateCtrlParm_ = 0;
    }
    return 0;
}

// An offset of 0 or one past the end counts as no payload, which also keeps the unsigned
// subtraction from wrapping.
uint32_t JbxvSec6EncAdapt::PayloadBytes(const uint8_t *packet, uint32_t len) const
{
    const uint32_t off = Sec6PayloadOffset(packet, len);
    return off == 0 || off > len ? 0 : len - off;
}

uint32_t JbxvSec6EncAdapt::IdrJudge(const uint8_t *packet, uint32_t len) const
{
    // The NAL unit starts after the CSRC list and a header extension, where the receiver reads it:
    // both ends must see the same I pictures to restart the code together.
    const uint32_t off = Sec6PayloadOffset(packet, len);
    // The judge functions want the bytes between the fixed header and the payload: offset 28 gives
    // 16. Without a usable offset the CSRC count alone decides, so a count of 2 gives 8.
    const uint32_t csrc = off > 12 ? off - 12 : 4u * (packet[0] & 0x0Fu);
    return init_.encProto == 2 ? Sec6Judge265IdrFrame(packet, len, csrc, init_.chn)
                               : Sec6Judge264IdrFrame(packet, len, csrc, init_.chn);
}

// Gives a packet the next output number and hands it over at once. A packet under 4 bytes has no
// room for the number and goes out as it is, but still uses one up.
void JbxvSec6EncAdapt::SendUnprotected(uint8_t *packet, uint32_t length)
{
    if (length >= 4) {
        AssignUWord16ToBuffer(packet + 2, outSeq_);
    }
    ++outSeq_;
    // Counted before the hand-over: the buffer is no longer ours afterwards.
    preFrmDByts_ += PayloadBytes(packet, length);
    sndFull_(init_.chn, packet, length);
    ++sec6BufSnd_;
}

// Once the early null, callback and init checks pass, the packet belongs to the encoder, whatever
// is returned: it may be sent at once or held until its group closes, so the caller must not touch
// it again. A length out of range returns 1 although the packet is sent, and 2 means protection
// failed and the held packets went out without it.
uint32_t JbxvSec6EncAdapt::DoSec6Enc(uint8_t *packet, uint32_t length, uint32_t refType)
{
    if (packet == nullptr) {
        SEC6_TRACE_ERR("chn[%u] dataBuf is null \n", init_.chn);
        return 1;
    }
    if (getFree_ == nullptr) {
        SEC6_TRACE_ERR("chn[%u] m_sec6EncGetFreeRtpBuf is null \n", init_.chn);
        return 1;
    }
    if (sndFull_ == nullptr) {
        SEC6_TRACE_ERR("chn[%u] m_sec6EncSendFullRtpBuf is null \n", init_.chn);
        return 1;
    }
    if (isInitalFlag_ == 0) {
        SEC6_TRACE_ERR("chn[%u] sec6 encoder is not initialised", init_.chn);
        return 1;
    }
    if (length < kMinPktLen || length > kMaxPktLen) {
        SEC6_TRACE_ERR("chn[%u] dataLen [%u] is out of range [%u-%u]", init_.chn, length, 12u, kMaxPktLen);
        SendUnprotected(packet, length);
        return 1;
    }
    const uint16_t seq = SeqOf(packet);
    CheckLosPkt(seq);
    // Opening and closing wait for the first marker seen since init, so protection does not start
    // inside the first frame.
    if (seenMarker_ != 0) {
        StatisticFrameInfo();
        if (pending_.isOpenFlag != 0 && isOpen_ == 0) {
            isUpdateCtrlParm_ = 1;
            isOpen_ = 1;
        } else if (pending_.isOpenFlag == 0 && isOpen_ != 0) {
            // Mode 1 gives the held packets their check packets and sends them before later
            // packets start to bypass the group.
            ClearSec6(1);
            isUpdateCtrlParm_ = 1;
            isOpen_ = 0;
        }
    }
    const uint32_t marker = MarkerOf(packet);
    uint32_t result = 0;
    if (isOpen_ != 0) {
        if (Sec6Process(packet, length, refType) != 0) {
            // The failed group is still in data_; mode 0 sends it without trying to encode again.
            ClearSec6(0);
            sec7_->Jbx_v_sec7_encoder_reinit(init_.windowSize);
            result = 2;
        }
    } else {
        SendUnprotected(packet, length);
    }
    if (marker != 0) {
        seenMarker_ = 1;
    }
    preSeq_ = seq;
    return result;
}

// Carries gaps in the input over to the output numbers, so the receiver can still see the loss.
// Input 103 followed by 106 gives n = 2 and moves outSeq_ on by 2. The 16-bit cast handles
// wrap-around: 65535 followed by 0 gives 0.
void JbxvSec6EncAdapt::CheckLosPkt(uint16_t seq)
{
    if (isFirstPkt_ != 0) {
        isFirstPkt_ = 0;
        preSeq_ = seq;
        outSeq_ = seq;
        return;
    }
    const uint16_t n = static_cast<uint16_t>(seq - preSeq_ - 1);
    if (n != 0) {
        ENC_TRACE(kTraceWarning, "chn[%u] lost packets[%u] sn(pre-%d, cur-%d) \n", init_.chn, n,
                  static_cast<int>(preSeq_), static_cast<int>(seq));
        lostPkts_ += n;
        outSeq_ = static_cast<uint16_t>(outSeq_ + n);
    }
}

// Keeps running sums of the last five entries in a ring: the entry about to be overwritten is
// subtracted and the new one added. With 100, 200, 300, 400 and 500 the sum is 1500; a new 50
// replaces the 100 and leaves 1450.
void JbxvSec6EncAdapt::StatisticFrameInfo()
{
    prePktsDByts_ = prePktsDByts_ - dBytes_[bytesListIdx_] + preFrmDByts_;
    prePktsCByts_ = prePktsCByts_ - cBytes_[bytesListIdx_] + preFrmCByts_;
    dBytes_[bytesListIdx_] = preFrmDByts_;
    cBytes_[bytesListIdx_] = preFrmCByts_;
    preFrmDByts_ = 0;
    preFrmCByts_ = 0;
    bytesListIdx_ = (bytesListIdx_ + 1) % 5;
}

// Runs before the packet is stored, so any group closed here holds earlier packets and this one
// starts the next group.
bool JbxvSec6EncAdapt::ProcessIdrFrame(const uint8_t *packet, uint32_t len)
{
    const uint32_t idr = IdrJudge(packet, len);
    bool shift = false;
    if (idr != 0 && isPreIdrFrame_ == 0) {
        ENC_TRACE(kTraceInfo, "chn[%u] meet a P-I shift", init_.chn);
        if (rtpBufPktNum_ > 0) {
            std::memcpy(header_, data_[rtpBufPktNum_ - 1].pkt, sizeof(header_));
        }
        ClearSec6(1);
        isUpdateCtrlParm_ = 1;
        shift = true;
    }
    isPreIdrFrame_ = idr;
    const uint32_t ts = BufferToUWord32(packet + 4);
    const uint32_t marker = MarkerOf(packet);
    // The timestamp changed with no marker in between, so the packet that should have ended the
    // frame was lost. With one frame per group the group is closed here instead, unless the shift
    // above has just done so.
    if (preMarker_ == 0 && ts != preTimeStamp_) {
        ENC_TRACE(kTraceWarning, "chn[%u] as no marker in pre-frame packets, TS(0x%08X-0x%08X) sn[%d]", init_.chn,
                  preTimeStamp_, ts, static_cast<int>(SeqOf(packet)));
        if (multiFrm_ == 1 && !shift) {
            ClearSec6(1);
        }
    }
    preTimeStamp_ = ts;
    // Added after the possible clears, which zero frmCnt_, so this packet's marker counts towards
    // its own group.
    frmCnt_ += marker;
    preMarker_ = marker;
    return shift;
}

// The first packet after a clear fixes the base that later groups share until the next clear. The
// -1 for unset needs a signed type wider than 32 bits, or timestamps from 0x80000000 up would look
// unset.
void JbxvSec6EncAdapt::UpdateBaseTimeStamp(const uint8_t *packet)
{
    if (baseTimeStamp_ < 0) {
        baseTimeStamp_ = BufferToUWord32(packet + 4);
        isNotFirstPktInSec6_ = 1;
        ENC_TRACE(kTraceWarning, "isNotFirstPktInSec6[%u] baseTimeStamp[%u]", isNotFirstPktInSec6_,
                  static_cast<uint32_t>(baseTimeStamp_));
    }
}

void JbxvSec6EncAdapt::adpatOdd(uint32_t dataNum, uint32_t chkNum, uint32_t cutLen)
{
    // A group is one column of the code: more rows than it has would not be protected.
    if (dataNum > kSec6GroupMax || chkNum > kSec6GroupMax) {
        ENC_TRACE(kTraceWarning, "chn[%u] dataNum[%u] chkNum[%u] above %u, clamped", init_.chn, dataNum, chkNum,
                  kSec6GroupMax);
    }
    dataNum_ = dataNum > kSec6GroupMax ? kSec6GroupMax : dataNum;
    const uint32_t c = chkNum > kSec6GroupMax ? kSec6GroupMax : chkNum;
    // The number of check packets is rounded up to even and isOdd_ remembers that the request was
    // odd: 3 becomes 4 with isOdd_ 1, while 4 stays 4 with isOdd_ 0.
    isOdd_ = chkNum & 1u;
    chkNum_ = (c + 1u) & ~1u;
    cutLen_ = cutLen;
    sliceCutFlag_ = 1;
}

void JbxvSec6EncAdapt::Sec6RefMode(uint32_t refType)
{
    multiFrm_ = ctrl_.multiFrm;
    const uint32_t k = refType < kRefNone ? refType : kRefNone;
    adpatOdd(ctrl_.dataNum[k], ctrl_.chkNum[k], ctrl_.cutLen[k]);
    ENC_TRACE(kTraceDebug, "chn[%u] chkNum[%u] dataNum[%u] multiFrm[%u]\n", init_.chn, chkNum_, dataNum_, multiFrm_);
}

// The order matters. Clears come first, while chkNum_ and dataNum_ still describe the held group;
// the base timestamp follows, since a clear unsets it; new settings are loaded last, for the group
// this packet joins.
uint32_t JbxvSec6EncAdapt::PreProcessDataPkt(const uint8_t *packet, uint32_t len, uint32_t refType)
{
    if (refType != refTypeInForce_) {
        ClearSec6(1);
        refTypeInForce_ = refType;
    }
    ProcessIdrFrame(packet, len);
    UpdateBaseTimeStamp(packet);
    // With multiFrm_ 2 the group ends at the second marker since it began. For a refType other
    // than 5 the first marker is enough.
    isGroupEnd_ = ((multiFrm_ != 0 && frmCnt_ >= multiFrm_) || (refTypeInForce_ != kRefNone && preMarker_ != 0)) ? 1 : 0;
    if (isUpdateCtrlParm_ != 0) {
        ctrl_ = pending_;
        isUpdateCtrlParm_ = 0;
    }
    Sec6RefMode(refType);
    return 0;
}

// Returns 0 both when the packet is merely held and when it completes a group. With dataNum_ 4 the
// first three packets are held and the fourth closes the group; with dataNum_ 0 each packet is a
// group of its own.
uint32_t JbxvSec6EncAdapt::Sec6Process(uint8_t *packet, uint32_t length, uint32_t refType)
{
    PreProcessDataPkt(packet, length, refType);
    if (rtpBufPktNum_ >= kSec6MaxSlots) {
        SEC6_TRACE_ERR("rtpBufPktNum[%d] invalid", static_cast<int>(rtpBufPktNum_));
        SendUnprotected(packet, length); // never dropped, even when it cannot be held
        return 1;
    }
    DataSlot &slot = data_[rtpBufPktNum_];
    if (slot.pkt != nullptr) {
        SEC6_TRACE_ERR("chn[%u] [%d]should be null\n", init_.chn, static_cast<int>(rtpBufPktNum_));
        // The slot's old buffer is given back with length 0 before the new packet replaces it, as
        // nothing else would still point to it.
        sndFull_(init_.chn, slot.pkt, 0);
    }
    slot = DataSlot{packet, length, 0, nullptr};
    ++rtpBufPktNum_;
    ++curGrpPktCnt_;
    ENC_TRACE(kTraceDebug, "chn[%u] rtpBufPktNum[%u] dataNum[%u]\n", init_.chn, rtpBufPktNum_, dataNum_);
    if (rtpBufPktNum_ < dataNum_ && isGroupEnd_ == 0) {
        return 0;
    }
    if (rtpBufPktNum_ < dataNum_) {
        ENC_TRACE(kTraceDebug, "chn[%u] rtpBufPktNum[%u] dataNum[%u] isGroupEnd[%u] multiFrm[%d] frmCnt[%d]\n",
                  init_.chn, rtpBufPktNum_, dataNum_, isGroupEnd_, static_cast<int>(multiFrm_),
                  static_cast<int>(frmCnt_));
    }
    // Check packets take their header from the closing packet, which must be copied now because
    // its buffer is gone once the data is sent.
    std::memcpy(header_, packet, sizeof(header_));
    lastGroupMark_ = MarkerOf(packet);
    if (GenerateChkPktAndSndDataPkt() != 0) {
        SEC6_TRACE_ERR("chn[%d] GenerateChkPktAndSndDataPkt fail", static_cast<int>(init_.chn));
        return 1;
    }
    if (Sec6PackChkAndSend() != 0) {
        SEC6_TRACE_ERR("chn[%d] Sec6PackChkAndSend fail", static_cast<int>(init_.chn));
        return 1;
    }
    InitialParamAfterAGroup();
    return 0;
}

// Check buffers come first because parity may be written straight into them, and encoding comes
// before sending because it reads the packets. The packet count is saved in realChkPktNum_, since
// sending brings rtpBufPktNum_ down to 0 and the check packets still need it.
uint32_t JbxvSec6EncAdapt::GenerateChkPktAndSndDataPkt()
{
    realChkPktNum_ = rtpBufPktNum_;
    if (GetFreeBufferForCheckPkt() != 0) {
        SEC6_TRACE_ERR("chn[%u] GetFreeBufferForCheckPkt is wrong", init_.chn);
        return 1;
    }
    if (SendRtpToSec6Enc() != 0) {
        return 1;
    }
    SendAllDataPacket(realChkPktNum_);
    return 0;
}

// Fills the empty check slots and keeps buffers that are already there. On failure the ones
// obtained so far stay in chk_, and the ClearSec6 that follows gives them back.
uint32_t JbxvSec6EncAdapt::GetFreeBufferForCheckPkt()
{
    for (uint32_t i = 0; i < chkNum_ && i < kSec6MaxSlots; ++i) {
        ChkSlot &c = chk_[i];
        if (c.buf != nullptr) {
            continue;
        }
        uint8_t *buf = nullptr;
        uint32_t size = kSec6ChkBufWant;
        if (getFree_(init_.chn, &buf, &size) != 0 || buf == nullptr || size < kSec6Slot) {
            SEC6_TRACE_ERR("chn[%u] get verifyPack buffer fail: length is [%u]", init_.chn, size);
            if (buf != nullptr) {
                sndFull_(init_.chn, buf, 0);
            }
            return 1;
        }
        // Not zeroed: a check packet's every byte up to its length is written when it is built,
        // and nothing past its length is sent.
        c.buf = buf;
        c.size = size;
        // High-water mark that lets SendAllChkPacket stop early.
        chkSlotsUsed_ = i + 1 > chkSlotsUsed_ ? i + 1 : chkSlotsUsed_;
    }
    return 0;
}

// Turns each held packet into a block in sec7_ and reports the longest one. A single packet that
// yields no block fails the whole group, which is then sent unprotected.
uint32_t JbxvSec6EncAdapt::AddDataToBlock(uint32_t *largest)
{
    if (rtpBufPktNum_ > kSec6GroupMax) {
        SEC6_TRACE_ERR("Chn[%u] group of [%u] packets exceeds the code column", init_.chn, rtpBufPktNum_);
        return 1;
    }
    *largest = 0;
    for (uint32_t i = 0; i < rtpBufPktNum_; ++i) {
        DataSlot &d = data_[i];
        // Each block is built in its row of the code's newest column, whose bytes past it are zero.
        const uint32_t want = d.pkt == nullptr ? 0 : Sec6DataBlockLength(d.pkt, d.len);
        uint8_t *row = want == 0 || sec7_ == nullptr ? nullptr : sec7_->dataRow(i, want);
        const uint32_t bl =
            row == nullptr ? 0 : Sec6WriteDataBlock(d.pkt, d.len, i, static_cast<uint32_t>(baseTimeStamp_), row);
        d.block = row;
        if (bl == 0) {
            SEC6_TRACE_ERR("Chn[%u] the loaded data[%u] is NULL!", init_.chn, i);
            return 1;
        }
        d.blockLen = bl;
        *largest = bl > *largest ? bl : *largest;
    }
    return 0;
}

uint32_t JbxvSec6EncAdapt::WhoIsBrother(const uint32_t *lengths, uint32_t count, uint32_t limit) const
{
    if (count > limit) {
        SEC6_TRACE_ERR("chn[%u] size[%u] is over maxSize [%u]", init_.chn, count, limit);
        return 0;
    }
    uint32_t m = 0;
    for (uint32_t i = 0; i < count; ++i) {
        m = lengths[i] > m ? lengths[i] : m;
    }
    return m;
}

// Puts the newest group's longest block in front and drops the oldest. The count must be at least
// 1, as count - 1 is unsigned.
void JbxvSec6EncAdapt::UpdateBrotherQueue(uint32_t value, uint32_t count)
{
    for (uint32_t i = count - 1; i > 0; --i) {
        brother_[i] = brother_[i - 1];
    }
    brother_[0] = value;
}

uint32_t JbxvSec6EncAdapt::SendRtpToSec6Enc()
{
    uint32_t largest = 0;
    if (AddDataToBlock(&largest) != 0) {
        SEC6_TRACE_ERR("chn[%u] AddDataToBlock fail", init_.chn);
        return 1;
    }
    UpdateBrotherQueue(largest, 5);
    // Parity covers every group in the window, so it must be as long as the longest block in any
    // of them. With a window of 3 and lengths 800, 900 and 1200, newest first, it is 1200 bytes
    // and stays so until the 1200 group leaves the window.
    uint32_t c = WhoIsBrother(brother_, init_.windowSize, 5);
    c = c == 0 ? kSec6Slot : c;
    const bool h265 = init_.encProto == 2;
    const uint32_t parityAt = Sec6CheckParityOffset(h265, c);
    for (uint32_t i = 0; i < chkNum_; ++i) {
        chk_[i].parityLen = c;
        // The parity is written where the check packet carries it when its buffer holds the
        // whole unit (it is finished around it), else into a row of its own and copied.
        chk_[i].inPlace = chk_[i].buf != nullptr && chk_[i].size >= parityAt + c + 12 ? 1 : 0;
    }
    ENC_TRACE(kTraceDebug, "Chn[%u] dataNum[%u] chkNum[%u] \n", init_.chn, rtpBufPktNum_, chkNum_);
    Jbx_v_sec7_block_t blocks[kSec6GroupMax];
    Jbx_v_sec7_block_t lenBlocks[kSec6GroupMax];
    uint8_t lens[kSec6GroupMax][4];
    uint8_t *outs[kSec6GroupMax];
    uint8_t *lenOuts[kSec6GroupMax];
    for (uint32_t i = 0; i < rtpBufPktNum_; ++i) {
        blocks[i] = Jbx_v_sec7_block_t{data_[i].block, 0};
        const uint32_t bl = data_[i].blockLen;
        // Block lengths are coded as small blocks of their own, low byte first: 300 becomes 44, 1,
        // 0, 0.
        lens[i][0] = static_cast<uint8_t>(bl);
        lens[i][1] = static_cast<uint8_t>(bl >> 8);
        lens[i][2] = static_cast<uint8_t>(bl >> 16);
        lens[i][3] = static_cast<uint8_t>(bl >> 24);
        lenBlocks[i] = Jbx_v_sec7_block_t{lens[i], 0};
    }
    // Rounding up to even must not carry the loop past arrays of kSec6GroupMax entries.
    const uint32_t outCount = chkNum_ < kSec6GroupMax ? chkNum_ : kSec6GroupMax;
    for (uint32_t r = 0; r < outCount; ++r) {
        // Row r of parity_ starts at r * kSec6Slot; Sec6PackChkAndSend finds it by the same rule
        // when inPlace is 0.
        outs[r] = chk_[r].inPlace != 0 ? chk_[r].buf + parityAt : parity_ + r * kSec6Slot;
        lenOuts[r] = chk_[r].lenParity;
    }
    Jbx_v_sec7_encoder_params_t p{static_cast<uint8_t>(init_.windowSize), 0, static_cast<uint8_t>(rtpBufPktNum_),
                                  static_cast<uint8_t>(chkNum_), kSec6GroupMax, kSec6GroupMax,
                                  static_cast<uint16_t>(largest)};
    if (sec7_ == nullptr || sec7_->Jbx_v_sec7_encode_data(&p, blocks, outs, rtpBufPktNum_, outCount, c) != 0) {
        return 1;
    }
    // The same window and counts serve for the lengths; just the block size differs.
    p.blockLen = kSec7LenSlot;
    if (sec7_->Jbx_v_sec7_encode_len(&p, lenBlocks, lenOuts, rtpBufPktNum_, outCount) != 0) {
        return 1;
    }
    return 0;
}

// Numbers packets as they leave, not as they arrive, so data and check packets form one sequence.
// A slot is emptied right after the hand-over so that no later flush sends it twice, and empty
// slots are skipped, which lets callers pass kSec6MaxSlots to flush everything.
void JbxvSec6EncAdapt::SendAllDataPacket(uint32_t count)
{
    if (count > kSec6MaxSlots) {
        SEC6_TRACE_ERR("chn[%u] sendNum[%u] is over maxSize [%u]", init_.chn, count, kSec6MaxSlots);
        count = kSec6MaxSlots;
    }
    for (uint32_t i = 0; i < count; ++i) {
        DataSlot &d = data_[i];
        if (d.pkt == nullptr) {
            continue;
        }
        AssignUWord16ToBuffer(d.pkt + 2, outSeq_++);
        preFrmDByts_ += PayloadBytes(d.pkt, d.len);
        sndFull_(init_.chn, d.pkt, d.len);
        ++sec6BufSnd_;
        d = DataSlot{};
        if (rtpBufPktNum_ > 0) {
            --rtpBufPktNum_;
        }
    }
}

// Length 0 gives the buffer back unsent and is not counted as sent. A length that is too large is
// refused with the buffer left in its slot, for SendAllChkPacket to give back.
uint32_t JbxvSec6EncAdapt::SendOneChkPacket(uint32_t slot, uint32_t length)
{
    if (length > kSec6ChkBufWant) {
        SEC6_TRACE_ERR("chn[%u] dataLen[%u] is over maxSize [%u]", init_.chn, length, kSec6ChkBufWant);
        return 1;
    }
    ChkSlot &c = chk_[slot];
    if (c.buf == nullptr) {
        return 0;
    }
    sndFull_(init_.chn, c.buf, length);
    c.buf = nullptr;
    c.size = 0;
    if (length == 0) {
        return 0;
    }
    ++sec6BufSnd_;
    if (firstChkLogged_ == 0) {
        firstChkLogged_ = 1;
        VyraOmLogModuleLogRecord(VYRA_OM_LOG_LEVEL_INFO,
                                 static_cast<uint16_t>(VyraVideoGetPrivateLogId(VYRA_VIDEO_PRIVATE_LOG_VIDEO)),
                                 kLogSource, static_cast<uint8_t>(sizeof(kLogSource) - 1), __LINE__,
                                 "sec6 send first sei, chanNo[%u] sndSeqNum[%u] lostNum[%u] lastChkNum[%u] "
                                 "lastDataNum[%u]",
                                 init_.chn, static_cast<uint32_t>(outSeq_), lostPkts_, lastChkNum_, lastDataNum_);
    }
    return 0;
}

uint32_t JbxvSec6EncAdapt::Sec6PackChkAndSend()
{
    // One number for all check packets of the group, running from 1 to 4095 and then 0. A clear
    // does not reset it.
    frameCntFor_ = (frameCntFor_ + 1) % 4096;
    const bool h265 = init_.encProto == 2;
    for (uint32_t i = 0; i < chkNum_ && i < kSec6GroupMax; ++i) {
        ChkSlot &c = chk_[i];
        if (c.buf == nullptr) {
            continue;
        }
        if (c.parityLen == 0) {
            SEC6_TRACE_ERR("Chn[%u] verifyPack[%u] dataLen is zero[%u]!", init_.chn, i, c.parityLen);
            SendOneChkPacket(i, 0);
            continue;
        }
        Sec6CheckFields f{};
        f.window = init_.windowSize;
        f.groupNo = frameCntFor_;
        f.chkNum = chkNum_;
        f.index = i;
        // Describes the group before this one: if 10 data and 2 check packets precede a group of
        // 6, this group's check packets carry 10 and 2. After a clear both are 0.
        f.prevData = lastDataNum_;
        f.prevCheck = lastChkNum_;
        f.lenParity = static_cast<uint16_t>(c.lenParity[0] | (c.lenParity[1] << 8));
        f.dataCount = realChkPktNum_;
        const size_t n = c.inPlace != 0
                             ? Sec6FinishCheckPacket(header_, outSeq_, h265, c.parityLen, f, c.buf, c.size)
                             : Sec6BuildCheckPacket(header_, outSeq_, h265, parity_ + i * kSec6Slot, c.parityLen, f,
                                                    c.buf, c.size);
        if (n == 0) {
            SEC6_TRACE_ERR("chn[%u] chk_pkt[%u] fail to rbsp->ebsp", init_.chn, i);
            SendOneChkPacket(i, 0);
            continue;
        }
        // Advanced only for a check packet that was built, so a failed one leaves no gap that
        // would look like loss.
        ++outSeq_;
        // Payload only, as for data packets: the 12-byte header is left out.
        preFrmCByts_ += static_cast<uint32_t>(n) - 12;
        SendOneChkPacket(i, static_cast<uint32_t>(n));
    }
    // Updated after the loop, because all check packets of this group must describe the previous
    // one.
    lastChkNum_ = chkNum_;
    lastDataNum_ = realChkPktNum_;
    SendAllChkPacket();
    return 0;
}

// Gives back check buffers that were not sent; it sends no check packets.
void JbxvSec6EncAdapt::SendAllChkPacket()
{
    // Slots from chkSlotsUsed_ on never held a buffer.
    for (uint32_t i = 0; i < chkSlotsUsed_ && i < kSec6MaxSlots; ++i) {
        if (chk_[i].buf != nullptr) {
            SendOneChkPacket(i, 0);
        }
    }
}

// Empties every slot whatever rtpBufPktNum_ says, so a packet cannot be left behind by a wrong
// count.
void JbxvSec6EncAdapt::SendAllMountedPacket()
{
    SendAllChkPacket();
    SendAllDataPacket(kSec6MaxSlots);
    rtpBufPktNum_ = 0;
}

void JbxvSec6EncAdapt::InitialParamAfterAGroup()
{
    if (rtpBufPktNum_ != 0) {
        SEC6_TRACE_ERR("Chn[%u] finish a group(%d), but buf is not empty(%d)!\r\n!", init_.chn,
                       static_cast<int>(frameCntFor_), static_cast<int>(rtpBufPktNum_));
        SendAllDataPacket(kSec6MaxSlots);
    }
    rtpBufPktNum_ = 0;
    frmCnt_ = 0;
    isGroupEnd_ = 0;
    curGrpPktCnt_ = 0;
    SendAllChkPacket();
    // Waiting settings are let in when the group ended on a marker, so they start with a new
    // frame.
    if (lastGroupMark_ != 0) {
        isUpdateCtrlParm_ = 1;
    }
}

// Mode 1 closes the held group with check packets as if it were full; any other mode sends it
// bare. The window, the longest-block history, the previous-group counts and the base timestamp
// are then dropped together, since parity after this point must not depend on earlier groups.
void JbxvSec6EncAdapt::ClearSec6(uint32_t mode)
{
    ENC_TRACE(kTraceInfo, "Chn[%u] do ClearSec6", init_.chn);
    if (mode == 1 && rtpBufPktNum_ > 0) {
        // No closing packet came through Sec6Process, so the last held one supplies the header and
        // marker.
        const DataSlot &last = data_[rtpBufPktNum_ - 1];
        if (last.pkt != nullptr) {
            std::memcpy(header_, last.pkt, sizeof(header_));
            lastGroupMark_ = MarkerOf(last.pkt);
        }
        if (GenerateChkPktAndSndDataPkt() != 0) {
            // The packets still go out below, unprotected: losing them would be worse.
            SEC6_TRACE_ERR("chn[%u] GenerateChkPktAndSndDataPkt is wrong", init_.chn);
        } else {
            Sec6PackChkAndSend();
        }
    }
    SendAllChkPacket();
    SendAllDataPacket(kSec6MaxSlots);
    InitialParamAfterAGroup();
    SendAllMountedPacket();
    if (sec7_ != nullptr) {
        sec7_->Jbx_v_sec7_encoder_reinit(init_.windowSize);
    }
    lastChkNum_ = 0;
    lastDataNum_ = 0;
    baseTimeStamp_ = -1;
    isGroupEnd_ = 0;
    isUpdateCtrlParm_ = 1;
    std::memset(brother_, 0, sizeof(brother_));
}

} // namespace sec6
