// The frame entry of the send task: an encoded frame record from the codec task goes to the
// packing of its channel's protocol. H.264 and H.265 frames are cut into NAL units here (the
// prefix units by the lengths the encoder gave, then by start codes) and handed one by one to
// the channel's payload packer, the last one with the marker; with dynamic Reed-Solomon FEC the
// fragment counts are chosen so that every FEC group holds exactly the data packets it planned.
#include <atomic>
#include <cstring>
#include <initializer_list>

#include "jbxv_stmproc_internal.h"
#include "rfc3984.h"
#include "vyra_video_enc_frame.h"

namespace {

// Everything in front of this offset is read through the header struct, and the NAL data with its
// leading start code begins right behind it.
constexpr int32_t kHeadLen = static_cast<int32_t>(VYRA_VIDEO_ENC_FRAME_HEAD_LEN);
// A record must be longer than this, because header plus four bytes would be a start code with no
// unit behind it.
constexpr int32_t kMinTotal = kHeadLen + 4;
constexpr uint32_t kStartCode4 = 4u;
// The count grows in the low 16 bits from zero while the high half stays all ones, so three start
// codes found by the scan give 0xFFFF0003.
constexpr uint32_t kNalCountStart = 0xFFFF0000u;
// Any value above 1 sends the walk to the start code scan; with 0 or 1
// JBXVStmProcFindNaluDataHeader would take the rest of the data as one unit.
constexpr uint32_t kWalkParam = 0xFFFFu;
constexpr uint32_t kSameTsStep = 500u;
constexpr uint32_t kPacsiType = 30u;
constexpr uint32_t kMaxH265Layer = 6u;
constexpr uint32_t kDynRsMode = 1u;
// Bound for the running byte total of a channel, which restarts at zero on reaching it so that its
// signed reading stays non-negative.
constexpr int32_t kTotalWrap = 0x7FFFFFFF;

constexpr uint32_t kProtoH264 = 2u;
constexpr uint32_t kProtoH265 = 3u;
constexpr uint32_t kProtoRtv = 4u;
constexpr uint32_t kProtoUc264 = 5u;

// Events counted during a frame: the message itself, a scan, a start code stepped over, a unit
// with others behind it, and the final unit.
enum Stat : uint32_t { kStatFrame = 0u, kStatSearch = 1u, kStatSkip = 2u, kStatInner = 3u, kStatLast = 4u };

// Hooks of the dynamic FEC. While isOn is null the feature counts as off, and a null plan makes
// the start of a new group fail, which also means off for that frame.
std::atomic<bool (*)(const StmProcSendChn *)> g_dynRsIsOn{nullptr};
std::atomic<uint32_t (*)(StmProcSendChn *, uint32_t, uint32_t, uint32_t)> g_dynRsPlan{nullptr};
// Null until JbxvStmProcSetOtherPacker fills a slot; a frame for an empty slot is reported as
// failed.
std::atomic<StmProcOtherPackFn> g_otherPack[static_cast<size_t>(StmProcOtherPack::kNum)] = {};
// Written and read by VSPS only; atomic so that the tests may set it between frames.
std::atomic<uint32_t> g_lastType1Ts{0u};

// The struct lies directly over the record's bytes, so whatever is written through it changes the
// record itself.
VyraVideoEncFrameHead *Head(uint8_t *record)
{
    return reinterpret_cast<VyraVideoEncFrameHead *>(record);
}

// Offset of the first 3- or 4-byte start code, -1 if none. The scan jumps from one 0x01 byte to
// the next and looks back for the zeros in front of it.
int32_t ScanStartCode(const uint8_t *data, int32_t length, uint32_t *scLen)
{
    if (length < 3) {
        return -1;
    }
    const uint8_t *end = data + length;
    // The first candidate for the 0x01 byte is index 2, which keeps both look-back reads inside
    // the data.
    const uint8_t *p = data + 2;
    while (p < end) {
        const auto *one = static_cast<const uint8_t *>(std::memchr(p, 1, static_cast<size_t>(end - p)));
        if (one == nullptr) {
            return -1;
        }
        if (one[-1] == 0u && one[-2] == 0u) {
            // The third byte back may be read only from index 3 on. For AA 00 00 01 the code has
            // three bytes and the result is 1; for AA 00 00 00 01 it has four and the result is
            // again 1. Zeros beyond the third stay with the unit in front.
            const bool four = one - data >= 3 && one[-3] == 0u;
            *scLen = four ? 4u : 3u;
            return static_cast<int32_t>(one - data) - static_cast<int32_t>(*scLen - 1u);
        }
        p = one + 1;
    }
    return -1;
}

// A prefix unit's length when the encoder gave one: its slot is cleared and its bytes taken off
// the data size and the remaining prefix total; 0 when no prefix is left.
int32_t TakePrefix(VyraVideoEncFrameHead *h)
{
    // The slots are tried in the order in which the units must lie in the data, since the walk
    // only gets a length and applies it to wherever it stands.
    uint32_t *slots[] = {&h->pacsiLen, &h->vpsLen, &h->spsLen, &h->ppsLen};
    for (uint32_t *slot : slots) {
        // A length of 4 or less holds no more than a start code and counts as absent, as it does
        // in PrefixFits and JBXVStmProcIsIFrame.
        if (*slot > kStartCode4) {
            const uint32_t len = *slot;
            *slot = 0u;
            h->payloadLen -= len;
            h->prefixLeft = static_cast<uint16_t>(h->prefixLeft - len);
            // The walk already stands behind this unit's start code, so only the unit's own bytes
            // are returned. With a length of 30 the result is 26, and the walk then adds 4 for the
            // next start code, moving on by 30 in all.
            return static_cast<int32_t>(len - kStartCode4);
        }
    }
    return 0;
}

// The prefix units (each counted with its start code, the first one's being the data's leading
// one) must lie inside the data; a record that says otherwise is refused before anything of it
// is packed.
bool PrefixFits(const VyraVideoEncFrameHead *h, int32_t dataLen, uint32_t *sum)
{
    // Four 32-bit lengths are added in 64 bits, so huge values cannot wrap round to a small sum
    // that would pass the comparison.
    uint64_t total = 0u;
    for (uint32_t len : {h->pacsiLen, h->vpsLen, h->spsLen, h->ppsLen}) {
        if (len > kStartCode4) {
            total += len;
        }
    }
    *sum = static_cast<uint32_t>(total);
    return total <= static_cast<uint64_t>(dataLen);
}

uint32_t CeilCount(int32_t length, uint32_t fuaLen)
{
    return static_cast<uint32_t>(JBXVStmProcGetSliceFuANum(length, fuaLen));
}

// Both packings: the walk over the frame's NAL units. The H.264 form applies the PACSI NRI rule,
// the H.265 form writes the temporal layer into every unit's header.
uint32_t PackNalUnits(StmProcSendChn *chn, uint8_t *record, int32_t totalLen, bool h265)
{
    const char *fn = h265 ? "JBXVStmProcPackH265RawStm" : "JBXVStmProcPackH264RawStm";
    if (chn == nullptr) {
        VM_LOG_ERR("pstSendChn is NULL! \n");
        return 1u;
    }
    if (record == nullptr) {
        VM_LOG_ERR("enc stm buf is NULL! \n");
        return 1u;
    }
    auto *rfc = static_cast<Rfc3984Handle *>(chn->pRfc3984Handle);
    if (rfc == nullptr || rfc->pFxns == nullptr) {
        VM_LOG_ERR("pRfc3984Handle or pRfc3984Handle->pFxns NULL! \n");
        return 1u;
    }
    VyraVideoEncFrameHead *h = Head(record);
    const uint32_t encNo = chn->stEncConfig.udwEncNo;
    if (totalLen < kHeadLen) {
        // Not even a whole header: nothing of it is read.
        VM_LOG_ERR("udwEncNo %d left data len error: %d. return.\n", static_cast<int>(encNo),
                   static_cast<int>(totalLen));
        return 0u;
    }
    // Two successive frames of this stream type must not share a time stamp. The comparison is
    // with the value stored last, after any step: a frame at 9000 following one at 9000 goes out
    // as 9500, and 9500 is what the next frame is compared with.
    if (chn->stEncConfig.udwStmType == 1u) {
        if (h->timeStamp == g_lastType1Ts.load(std::memory_order_relaxed)) {
            SP_TRACE(JBXV_TRACE_DEBUG, "%s find same timestep", fn);
            h->timeStamp += kSameTsStep;
        }
        g_lastType1Ts.store(h->timeStamp, std::memory_order_relaxed);
    }
    const int32_t dataLen = totalLen - kHeadLen;
    // A mismatch is only logged; the walk goes by the length that came with the message, not by
    // the header's.
    if (static_cast<uint32_t>(dataLen) != h->payloadLen) {
        VM_LOG_ERR("udwEncNo %d, stm data length error! sdwLeftDataLen %d, udwStmDataSize %u. \n",
                   static_cast<int>(encNo), static_cast<int>(dataLen), h->payloadLen);
    }
    // Nothing but a start code is left, so the frame is dropped and reported as success.
    if (totalLen <= kMinTotal) {
        VM_LOG_ERR("udwEncNo %d left data len error: %d. return.\n", static_cast<int>(encNo),
                   static_cast<int>(dataLen));
        return 0u;
    }
    if (h->rsv0 == 1u) {
        VM_LOG_ERR("now don't support real time output! Chn %d, udwEncNo %d.\n",
                   static_cast<int>(chn->stChnPublic.udwChnID), static_cast<int>(encNo));
        return 1u;
    }
    if (h->rsv0 != 0u) {
        VM_LOG_ERR("udwStmOutType %d error! Chn %d, udwEncNo %d.\n", static_cast<int>(h->rsv0),
                   static_cast<int>(chn->stChnPublic.udwChnID), static_cast<int>(encNo));
        return 1u;
    }
    uint32_t prefixSum = 0u;
    if (!PrefixFits(h, dataLen, &prefixSum)) {
        VM_LOG_ERR("udwEncNo %d prefix length error! sei %u vps %u sps %u pps %u, data len %d.\n",
                   static_cast<int>(encNo), h->pacsiLen, h->vpsLen, h->spsLen, h->ppsLen, static_cast<int>(dataLen));
        return 1u;
    }
    if (h265 && h->temporalLayer > kMaxH265Layer) {
        // Layer 7 would write the forbidden temporal id 0 into every header.
        VM_LOG_ERR("udwEncNo %d temporal layer %u error!\n", static_cast<int>(encNo), h->temporalLayer);
        return 1u;
    }
    // From here on the channel is changed. The refusals above come earlier so that a rejected
    // record leaves the channel's sizes and its FEC group as they were.
    chn->stRawStmInfo.CurDataSize = static_cast<uint32_t>(dataLen);
    // The sum is built in 64 bits so that the addition cannot overflow before the range check; a
    // total that gets out of range restarts at 0.
    const int64_t sum = static_cast<int64_t>(static_cast<int32_t>(chn->EncTotleSize)) + dataLen;
    chn->EncTotleSize = (sum <= 0 || sum >= kTotalWrap) ? 0u : static_cast<uint32_t>(sum);
    chn->frameSeq = h->frameSeq;
    SP_TRACE(JBXV_TRACE_DEBUG, "send: 3984 front frameSeq[%u]", h->frameSeq);

    // This has to be asked before the walk, because TakePrefix clears the very lengths the answer
    // depends on.
    const bool iFrame = JBXVStmProcIsIFrame(record);
    StmProcSecCtrlEncMng &fec = chn->SecCtrlEncMng;
    if (iFrame) {
        fec.MultiFrm = 0u;
        fec.GroupFrmCnt = 0u;
        if (h265) {
            VM_LOG_INFO("H265 EncNo[%u] stm_proc OUT_PUT I_FRAME.", encNo);
        } else {
            VM_LOG_INFO("H264 EncNo[%u] stm_proc OUT_PUT I_FRAME.", encNo);
        }
    }
    uint32_t fuaLen = 0u;
    const bool dyn = JBXVStmProcIsUseSecDynamicRs(chn, static_cast<uint32_t>(dataLen), &fuaLen, iFrame ? 1u : 0u);
    // Both values are read after the call above, since that call may have started a new group,
    // setting the frame's target and zeroing the packets counted so far.
    const uint32_t target = fec.FrmDataNum;
    uint32_t soFar = fec.GroupDataCnt;

    h->nalCount = kNalCountStart;
    // TakePrefix counts this down by each prefix unit it hands out.
    h->prefixLeft = static_cast<uint16_t>(prefixSum);
    Rfc3984ChnParam seqParam{};
    seqParam.frameSeq = h->frameSeq;
    const int32_t ctl = rfc->pFxns->Rfc3984Control(rfc, RFC3984_CMD_SET_FRAME_SEQ, &seqParam);
    if (h265) {
        SP_TRACE(JBXV_TRACE_DEBUG, "send: 3984 h265 frameSeq[%u] ret[%d] udwEncNo[%u]", h->frameSeq,
                 static_cast<int>(ctl), encNo);
    } else {
        SP_TRACE(JBXV_TRACE_DEBUG, "send: 3984 h264 frameSeq[%u] ret[%d]", h->frameSeq, static_cast<int>(ctl));
    }

    uint8_t *p = record + kHeadLen;
    // Bytes left from p to the end of the data; p and r must be moved together by the same amount.
    int32_t r = dataLen;
    uint32_t scLen = kStartCode4;
    // The leading start code.
    (void)JBXVStmProcFindNaluDataHeader(record, p, r, 0u, kWalkParam, &scLen);
    p += scLen;
    r -= static_cast<int32_t>(scLen);
    JBXVStmProcStat(kStatSkip);
    if (h265 && r <= 0) {
        return 0u;
    }
    uint32_t pacsiSeen = 0u;
    uint32_t nri = 3u;
    int32_t result = 0;
    // Taken after the possible step for a repeated time stamp, so all units of the frame carry the
    // adjusted value.
    const uint32_t ts = h->timeStamp;
    // For 00 00 00 01, five bytes, 00 00 01, seven bytes, r starts at 19 and is 15 behind the
    // leading code. The scan returns 5 with a code length of 3, so the first unit is packed
    // without the marker and r falls to 7. The next scan returns -1, and the seven bytes left are
    // packed below as the last unit.
    while (true) {
        const int32_t len = JBXVStmProcFindNaluDataHeader(record, p, r, 1u, kWalkParam, &scLen);
        // No further start code means that p already stands on the last unit, which ends with the
        // data.
        if (len < 0) {
            break;
        }
        // Two start codes follow each other directly. Prefix units cannot lead here, because their
        // returned length is at least 1.
        if (len == 0) {
            p += scLen;
            r -= static_cast<int32_t>(scLen);
            JBXVStmProcStat(kStatSkip);
            if (r <= 0) {
                // Start codes up to the end: no empty unit is packed, none carries the marker.
                fec.GroupDataCnt = soFar;
                return static_cast<uint32_t>(result);
            }
            continue;
        }
        JBXVStmProcStat(kStatInner);
        uint32_t n = 0u;
        // An inner unit gets its plain rounded-up count; the padding to the planned number is left
        // to the last unit. Without dynamic FEC the count passed on is 0.
        if (dyn) {
            n = CeilCount(len, fuaLen);
            soFar += n;
        }
        if (h265) {
            // The layer is written into the second header byte, so a one-byte unit must be left
            // alone.
            if (len >= 2) {
                JBXV_StmProcSetH265FrameLayer(p, h->temporalLayer);
            }
            SP_TRACE(JBXV_TRACE_DEBUG,
                     "EncNo:%d bDyn:%d Len:%d FrmDataNum:%d FuANum:%d SecDataNum[%d,%d] MultiFrm[%d,%d]. 1112\n",
                     static_cast<int>(encNo), dyn ? 1 : 0, static_cast<int>(len), static_cast<int>(target),
                     static_cast<int>(n), static_cast<int>(fec.DynRsDataNum), static_cast<int>(soFar),
                     static_cast<int>(fec.MultiFrm), static_cast<int>(fec.GroupFrmCnt));
        } else {
            // Called for the units in their order, since a type 30 unit sets the NRI that the ones
            // behind it take over.
            JBXVStmProcCheckH264Pacsi(p, &pacsiSeen, &nri);
        }
        result = rfc->pFxns->Rfc3984Process(rfc, p, len, ts, 0u, n);
        // Moves behind the unit and the start code that follows it, so p again stands on a NAL
        // header.
        p += len + static_cast<int32_t>(scLen);
        r -= len + static_cast<int32_t>(scLen);
        // When the given prefix lengths cover the data to its end, no start code follows the last
        // of them and r becomes -4, hence the test for zero or less.
        if (r <= 0) {
            // The data ended in a start code: no unit of this frame carries the marker.
            fec.GroupDataCnt = soFar;
            return static_cast<uint32_t>(result);
        }
    }
    JBXVStmProcStat(kStatLast);
    uint32_t last = 0u;
    if (dyn) {
        // The last unit's count is raised so that the group's packets so far reach a multiple of
        // the frame's target.
        last = static_cast<uint32_t>(
            JBXVStmProcGetLastSliceFuANum(static_cast<int32_t>(CeilCount(r, fuaLen)), target, soFar));
        soFar += last;
        // Counted after the last unit's number is fixed; the next frame uses it to tell whether it
        // is the final one of its group.
        fec.GroupFrmCnt += 1u;
    }
    // Carried over to the next frame, which either goes on from this count or, when the group is
    // full, starts again at zero.
    fec.GroupDataCnt = soFar;
    if (h265) {
        if (r >= 2) {
            JBXV_StmProcSetH265FrameLayer(p, h->temporalLayer);
        }
        SP_TRACE(JBXV_TRACE_DEBUG,
                 "EncNo:%d bDyn:%d Len:%d FrmDataNum:%d FuANum:%d SecDataNum[%d,%d] MultiFrm[%d,%d].\n",
                 static_cast<int>(encNo), dyn ? 1 : 0, static_cast<int>(r), static_cast<int>(target),
                 static_cast<int>(last), static_cast<int>(fec.DynRsDataNum), static_cast<int>(soFar),
                 static_cast<int>(fec.MultiFrm), static_cast<int>(fec.GroupFrmCnt));
    } else {
        JBXVStmProcCheckH264Pacsi(p, &pacsiSeen, &nri);
        SP_TRACE(JBXV_TRACE_DEBUG,
                 "EncNo:%d bDyn:%d Len:%d FrmDataNum:%d FuANum:%d SecDataNum[%d,%d] MultiFrm[%d,%d] Nri:%d.",
                 static_cast<int>(encNo), dyn ? 1 : 0, static_cast<int>(r), static_cast<int>(target),
                 static_cast<int>(last), static_cast<int>(fec.DynRsDataNum), static_cast<int>(soFar),
                 static_cast<int>(fec.MultiFrm), static_cast<int>(fec.GroupFrmCnt), static_cast<int>(nri));
    }
    // The 1 is the marker, which the inner units get as 0.
    return static_cast<uint32_t>(rfc->pFxns->Rfc3984Process(rfc, p, r, ts, 1u, last));
}

uint32_t OtherPack(StmProcOtherPack which, StmProcSendChn *chn, uint8_t *record, int32_t totalLen)
{
    // Loaded once, so the pointer that was tested is the one called even if the slot is changed in
    // between.
    StmProcOtherPackFn fn = g_otherPack[static_cast<size_t>(which)].load();
    return fn != nullptr ? fn(chn, record, totalLen) : 1u;
}

}  // namespace

// A null table takes both hooks away, and from then on JBXVStmProcIsUseSecDynamicRs answers false.
void JbxvStmProcSetDynRsFns(const StmProcDynRsFns *fns)
{
    g_dynRsIsOn.store(fns != nullptr ? fns->isOn : nullptr);
    g_dynRsPlan.store(fns != nullptr ? fns->plan : nullptr);
}

void JbxvStmProcSetOtherPacker(StmProcOtherPack which, StmProcOtherPackFn fn)
{
    // An index of kNum or above would lie outside the table and is ignored.
    if (which < StmProcOtherPack::kNum) {
        g_otherPack[static_cast<size_t>(which)].store(fn);
    }
}

uint32_t JbxvStmProcLastType1TimeStamp()
{
    return g_lastType1Ts.load();
}

void JbxvStmProcSetLastType1TimeStamp(uint32_t ts)
{
    g_lastType1Ts.store(ts);
}

// The message carries the record's address in its first parameter and the total length, header
// included, in the second. The channel is found by the encoder number in the header, and its
// configured protocol selects the packing. H.264, H.265 and plain H.263 pass on the packer's own
// result, while the other packings turn any failure into 1.
uint32_t JBXVStmProcReceiveEncRawStm(JbxvStmProcMsg *msg)
{
    JBXVStmProcStat(kStatFrame);
    auto *record = reinterpret_cast<uint8_t *>(msg->ulParam1);
    if (record == nullptr) {
        VM_LOG_ERR("pstEncRawStm is NULL.\n");
        return 1u;
    }
    const auto total = static_cast<int32_t>(msg->ulParam2);
    const uint32_t encNo = Head(record)->encNo;
    StmProcSendChn *chn = JBXVStmProcGetOneSendChnMgnt(encNo);
    if (chn == nullptr) {
        VM_LOG_ERR("fail to get send channel mgnt! udwEncNo %d. \n", static_cast<int>(encNo));
        return 1u;
    }
    uint32_t rc;
    switch (chn->stEncConfig.udwEncProto) {
    case kProtoH264:
        rc = JBXVStmProcPackH264RawStm(chn, record, total);
        if (rc != 0u) {
            VM_LOG_ERR("fail to pack H264 raw stm! udwEncNo %d. \n", static_cast<int>(encNo));
        }
        return rc;
    case kProtoH265:
        rc = JBXVStmProcPackH265RawStm(chn, record, total);
        if (rc != 0u) {
            VM_LOG_ERR("fail to pack H265 raw stm! udwEncNo %d. \n", static_cast<int>(encNo));
        }
        return rc;
    case kProtoRtv:
        if (OtherPack(StmProcOtherPack::kRtv, chn, record, total) != 0u) {
            VM_LOG_ERR("fail to pack RTV raw stm! udwEncNo %d. \n", static_cast<int>(encNo));
            return 1u;
        }
        return 0u;
    case kProtoUc264:
        if (OtherPack(StmProcOtherPack::kUc264, chn, record, total) != 0u) {
            VM_LOG_ERR("fail to pack Lync UC264 raw stm! udwEncNo %d. \n", static_cast<int>(encNo));
            return 1u;
        }
        return 0u;
    // Any other protocol value is treated as H.263, where the RTP packet mode decides between the
    // two packings.
    default:
        break;
    }
    // Here the record starts with the H.263 header instead; its time stamp is taken only when the
    // record reaches at least up to the dataLen field.
    if (total >= static_cast<int32_t>(offsetof(VyraVideoH263FrameHead, dataLen))) {
        chn->stRawStmInfo.CurFrmTimeStamp = reinterpret_cast<VyraVideoH263FrameHead *>(record)->timeStamp;
    }
    switch (chn->stEncConfig.udwRTPPacketMode) {
    case 0u:
        rc = OtherPack(StmProcOtherPack::kH263, chn, record, total);
        if (rc != 0u) {
            VM_LOG_ERR("fail to pack H263 raw stm! udwEncNo %d. \n", static_cast<int>(encNo));
        }
        return rc;
    case 1u:
        if (OtherPack(StmProcOtherPack::kH263Plus, chn, record, total) != 0u) {
            VM_LOG_ERR("fail to pack H263+ raw stm! udwEncNo %d. \n", static_cast<int>(encNo));
            return 1u;
        }
        return 0u;
    default:
        VM_LOG_ERR("udwEncNo[%u] udwRTPPacketMode[%u] is invalid.", encNo, chn->stEncConfig.udwRTPPacketMode);
        return 1u;
    }
}

uint32_t JBXVStmProcPackH264RawStm(StmProcSendChn *sendChn, uint8_t *record, int32_t totalLen)
{
    return PackNalUnits(sendChn, record, totalLen, false);
}

uint32_t JBXVStmProcPackH265RawStm(StmProcSendChn *sendChn, uint8_t *record, int32_t totalLen)
{
    return PackNalUnits(sendChn, record, totalLen, true);
}

bool JBXVStmProcIsIFrame(const uint8_t *record)
{
    const auto *h = reinterpret_cast<const VyraVideoEncFrameHead *>(record);
    return h->vpsLen > kStartCode4 || h->spsLen > kStartCode4 || h->ppsLen > kStartCode4;
}

// Returns the length of the unit that starts at data, or -1 when it runs to the end. Lengths given
// by the encoder are used up first, without a search through those bytes; only then is the data
// scanned. Each call may consume a prefix slot, so it must be made once per unit and in order.
int32_t JBXVStmProcFindNaluDataHeader(uint8_t *record, const uint8_t *data, int32_t length, uint32_t notFirst,
                                      uint32_t nalParam, uint32_t *startCodeLen)
{
    *startCodeLen = kStartCode4;
    if (notFirst == 0u) {
        return 0;
    }
    const int32_t prefix = TakePrefix(Head(record));
    if (prefix > 0) {
        return prefix;
    }
    if (nalParam <= 1u) {
        return length - static_cast<int32_t>(kStartCode4);
    }
    return JBXVStmProcFindStartCode(record, data, length, startCodeLen);
}

int32_t JBXVStmProcFindStartCode(uint8_t *record, const uint8_t *data, int32_t length, uint32_t *startCodeLen)
{
    JBXVStmProcStat(kStatSearch);
    const int32_t at = ScanStartCode(data, length, startCodeLen);
    // Only hits are counted, and only with a record to count in; prefix units taken by their
    // length do not raise the number.
    if (at >= 0 && record != nullptr) {
        Head(record)->nalCount += 1u;
    }
    return at;
}

// The same scan for callers without a record: neither the unit count nor the search statistic
// changes.
int32_t JBXVStmProcFindNaluLength(const uint8_t *data, int32_t length, uint32_t *startCodeLen)
{
    return ScanStartCode(data, length, startCodeLen);
}

// Gives the frame its share of a FEC group and says whether the dynamic mode applies. A group
// spans MultiFrm frames and DynRsDataNum data packets; FrmDataNum is the number that the packet
// count must be a multiple of after this frame.
bool JBXVStmProcUseSec36DynamicRs(StmProcSendChn *sendChn, uint32_t frameLen, uint32_t *fuaLen, uint32_t iFrame)
{
    const uint32_t slice = sendChn->EncRealMaxSliceSize;
    // The slice size is reduced by this only when it is at least as large, as the unsigned
    // subtraction would wrap otherwise.
    const uint32_t cc = sendChn->stEncConfig.udwRtpHeadCC;
    *fuaLen = slice < cc ? slice : slice - cc;
    StmProcSecCtrlEncMng &m = sendChn->SecCtrlEncMng;
    // A count of zero also passes this test, so a group in which nothing has been packed yet is
    // planned anew.
    const bool groupEnds = m.DynRsDataNum != 0u && m.GroupDataCnt % m.DynRsDataNum == 0u;
    if (m.GroupFrmCnt >= m.MultiFrm || groupEnds) {
        // Cleared before planning, so a failed plan leaves zeros and the next frame tries again,
        // because 0 >= 0 holds.
        m.DynRsDataNum = 0u;
        m.FrmDataNum = 0u;
        m.GroupDataCnt = 0u;
        m.MultiFrm = 0u;
        m.GroupFrmCnt = 0u;
        auto plan = g_dynRsPlan.load();
        if (plan == nullptr || plan(sendChn, frameLen, kDynRsMode, iFrame) != 0u) {
            return false;
        }
        m.FrmDataNum = m.MultiFrm != 0u ? m.DynRsDataNum / m.MultiFrm : m.DynRsDataNum;
        return true;
    }
    // MultiFrm is above GroupFrmCnt here and so cannot be zero. The group's last frame aims at the
    // full number and picks up the division's remainder: with 20 packets over 3 frames the targets
    // are 6, 6 and 20, which bring the running count to 6, 12 and 20 if no frame needs more than
    // its share.
    m.FrmDataNum = m.MultiFrm == m.GroupFrmCnt + 1u ? m.DynRsDataNum : m.DynRsDataNum / m.MultiFrm;
    return true;
}

bool JBXVStmProcIsUseSecDynamicRs(StmProcSendChn *sendChn, uint32_t frameLen, uint32_t *fuaLen, uint32_t iFrame)
{
    const StmProcEncConfig &cfg = sendChn->stEncConfig;
    SP_TRACE(JBXV_TRACE_DEBUG,
             "EncNo:%d, bIsSvc:%d, udwStmType:%d, udwEncProto:%d, udwSecCap:%d, udwH264EncProfile:%d, "
             "udwSecOpenFlag:%d.",
             static_cast<int>(cfg.udwEncNo), static_cast<int>(cfg.bIsSvc), static_cast<int>(cfg.udwStmType),
             static_cast<int>(cfg.udwEncProto), static_cast<int>(cfg.udwSecCap),
             static_cast<int>(cfg.stEncCap.udwH264EncProfile), static_cast<int>(sendChn->SecCtrlEncMng.SecOpenFlag));
    *fuaLen = 0u;
    auto isOn = g_dynRsIsOn.load();
    if (isOn == nullptr || !isOn(sendChn)) {
        return false;
    }
    return JBXVStmProcUseSec36DynamicRs(sendChn, frameLen, fuaLen, iFrame);
}

// Division rounded up: 2500 bytes at 1188 per fragment give 3. A length of zero or less still
// counts as one fragment.
int32_t JBXVStmProcGetSliceFuANum(int32_t length, uint32_t fuaLen)
{
    if (fuaLen == 0u || length <= 0) {
        return fuaLen == 0u ? 0 : 1;
    }
    const uint32_t n = (static_cast<uint32_t>(length) + fuaLen - 1u) / fuaLen;
    return n < 1u ? 1 : static_cast<int32_t>(n);
}

// Raises count by the least amount that makes it, added to groupDataCnt, a multiple of frmDataNum.
// With count 3, target 10 and 4 packets so far, 12 - (16 % 10) gives 6, and 4 + 6 is 10. With 8 so
// far, 12 - (20 % 10) gives 12 and the sum goes on to 20, so the count never falls below what the
// data needs.
int32_t JBXVStmProcGetLastSliceFuANum(int32_t count, uint32_t frmDataNum, uint32_t groupDataCnt)
{
    // No target means no padding, and it also keeps the modulo below from dividing by zero.
    if (frmDataNum == 0u) {
        return count;
    }
    const uint32_t n = static_cast<uint32_t>(count);
    const uint32_t last = n + frmDataNum - 1u - ((n + frmDataNum - 1u + groupDataCnt) % frmDataNum);
    return last < 2u ? 1 : static_cast<int32_t>(last);
}

// A type 30 unit only leaves its NRI in the caller's variables; later units have their own NRI
// replaced by it. After 0x5E, which holds NRI 2, a header 0x65 becomes 0x45. Both variables must
// live for the whole frame and start anew with the next.
void JBXVStmProcCheckH264Pacsi(uint8_t *nalStart, uint32_t *pacsiSeen, uint32_t *nri)
{
    if (nalStart == nullptr) {
        VM_LOG_ERR("pucStartData is Null!\n");
        return;
    }
    if ((nalStart[0] & 0x1Fu) == kPacsiType) {
        *nri = (nalStart[0] >> 5) & 0x3u;
        *pacsiSeen = 1u;
        return;
    }
    if (*pacsiSeen != 0u) {
        // The mask 0x9F keeps the top bit and the five type bits and clears just the two NRI bits.
        nalStart[0] = static_cast<uint8_t>((nalStart[0] & 0x9Fu) | (*nri << 5));
    }
}

// The low three bits hold the temporal id plus one, so layer 2 turns 0x01 into 0x03; the upper
// five bits belong to the layer id and are kept. The caller makes sure that there are two bytes
// and that the layer is at most 6.
void JBXV_StmProcSetH265FrameLayer(uint8_t *nalHeader, uint32_t layer)
{
    nalHeader[1] = static_cast<uint8_t>((nalHeader[1] & 0xF8u) | ((layer + 1u) & 0x7u));
}

bool JBXVStmProcIsH264SpecificNalType(uint8_t header, uint32_t type)
{
    // H.264 keeps the type in the low five bits: 0x67 is type 7.
    if ((header & 0x1Fu) == type) {
        SP_TRACE(JBXV_TRACE_DEBUG, "Find NalType[%u]!", type);
        return true;
    }
    return false;
}

bool JBXVStmProcIsH265SpecificNalType(uint8_t header, uint32_t type)
{
    // H.265 keeps the type in the six bits above the lowest one: 0x42 is type 33.
    if (((header >> 1) & 0x3Fu) == type) {
        SP_TRACE(JBXV_TRACE_DEBUG, "Find NalType[%u]!", type);
        return true;
    }
    return false;
}
