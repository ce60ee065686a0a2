// Group recovery of the SEC6 decoder: a completed group's held data and check packets become
// the two block columns of the sec7 decoder, and the data packets of every column it releases
// that were not forwarded yet are rebuilt from a cached RTP header and sent in sequence order.
#include <cstring>

#include "sec6_common.h"
#include "sec6_dec_adapt.h"
#include "vyra_video_msg_record.h"

#define DEC_TRACE(kind, ...) ::sec6::Sec6TraceLine((kind), __func__, __LINE__, __VA_ARGS__)

namespace sec6 {

namespace {

// Group numbers wrap at this value, so the distance between two groups is taken modulo it: group 0
// follows group 4095.
constexpr uint32_t kGroupNumbers = 4096;
// Upper bound for a length read from a released length block, for a whole rebuilt packet with its
// header, and for the block size derived from the data rows.
constexpr uint32_t kMaxPktLen = 1500;

enum : uint32_t {
    kDotRebuildBuf = 576,
    kDotRebuildSent = 578,
    kDotRebuildHeadFail = 583,
    kDotRebuildHead = 584,
    kDotRebuildSeq = 585,
    kDotRebuildDataFail = 586,
};

// Inclusive range test that survives the 16-bit wrap, because both sides are distances from first.
// For first 65530 and last 5, x = 2 gives 8 <= 11 and is inside. A range whose last is first - 1
// spans 65535 and accepts every number, so an empty range has to be ruled out by other means.
bool Inside16(uint16_t x, uint16_t first, uint16_t last)
{
    return static_cast<uint16_t>(x - first) <= static_cast<uint16_t>(last - first);
}

// The length blocks are little-endian, unlike the RTP fields and the timestamp offset in the
// trailer, so they need their own reader.
uint32_t Le32(const uint8_t *p)
{
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

// Chooses how many groups the check packet's arrival lets us decode: 1 for its own group, 2 when
// the group before it must go first, 0 when the distance cannot be bridged. The caller treats 0 as
// a failure. As side effects it sets predIsRestart_ and, for some jumps to group 1,
// groupResetFlag_.
int32_t JbxvSec6DecAdapt::caculateNumToDec(const TagJbxvSec6DecPkgItem &item)
{
    const int32_t p = preDecGroupNo_;
    const int32_t g = item.groupNo;
    // The remainder keeps the sign of g - p in C++, hence the second addition and modulo. For p =
    // 4095 and g = 0, -4095 becomes 1, the direct successor.
    const int32_t d = ((g - p) % static_cast<int32_t>(kGroupNumbers) + static_cast<int32_t>(kGroupNumbers)) %
                      static_cast<int32_t>(kGroupNumbers);
    predIsRestart_ = 0;
    // A count of -1 gives no description of the preceding group, so a distance of 2 cannot be
    // bridged here: only a first group or the direct successor is decoded.
    if (item.preGroupDataNum == -1) {
        return p == -1 || d == 1 ? 1 : 0;
    }
    if (p == -1) {
        // After a restart nothing is decoded yet. When the group before this one holds the
        // I picture that restarted both ends, its check packets were all lost: it is still the
        // first column of the sender's code and is decoded first, as a stream start, or every
        // later column would sit one place off the sender's.
        const int32_t t = item.preGroupDataNum + item.preGroupCheckNum;
        const auto spanFirst = static_cast<uint16_t>(item.usFirstSN - t);
        const auto spanLast = static_cast<uint16_t>(item.usFirstSN - 1);
        if (item.preGroupDataNum > 0 &&
            Inside16(static_cast<uint16_t>(lastIdrSeqNo_), spanFirst, spanLast)) {
            // Carried to the window of the preceding group, whose lastPktNum then becomes 0 and
            // makes Sec6DecDataAndLen reset the decoder before that column.
            predIsRestart_ = 1;
            return 2;
        }
        return 1;
    }
    if (d == 1) {
        return 1;
    }
    // Exactly one group was passed over without being decoded. It is rebuilt from the counts its
    // successor carries, and its column is filled from data packets alone.
    if (d == 2) {
        return 2;
    }
    // Group 1 with no data before it is a stream start and is accepted at any distance; its
    // lastPktNum of 0 resets the decoder later on.
    if (g == 1 && item.preGroupDataNum == 0) {
        return 1;
    }
    // For g = 1 this expression equals the distance d. With p = 4000 it is 97 and the flag is set;
    // with p = 4090 it is 7 and only the 0 below is returned.
    if (g == 1 && (4097 - p) % static_cast<int32_t>(kGroupNumbers) > 50) {
        groupResetFlag_ = 1;
        OmRecord(__LINE__, "Sec6CheckResetGroup group reset preDecGroupNo:%d, groupNo:%d", p, g);
    }
    return 0;
}

// Decodes one or two groups, oldest first, each through window set-up, decoding and sending of
// what was released. The decoder and the header cache both depend on that order. A failure returns
// at once and skips the holding and freeing at the end, so that clean-up is left to the caller.
uint32_t JbxvSec6DecAdapt::Sec6GroupChangeRecover(const TagJbxvSec6DecPkgItem &checkItem)
{
    TagJbxvSec6DecFeedBackParams *fb = feedback_;
    if (fb == nullptr || rersDecoder_ == nullptr || work_ == nullptr) {
        SEC6_TRACE_ERR("new decFeedBackParam fail!\n");
        return 1;
    }
    const int32_t n = caculateNumToDec(checkItem);
    if (n < 0) {
        SEC6_TRACE_ERR("caculateNumToDec fail");
        return 1;
    }
    if (n != 1 && n != 2) {
        SEC6_TRACE_ERR("decNum is [%d] preGN[%d] thisGN[%d]", n, preDecGroupNo_, checkItem.groupNo);
        return 1;
    }
    for (int32_t gi = n == 2 ? -1 : 0; gi <= 0; ++gi) {
        TagJbxvSec6WindowInfo window{};
        if (adaptDecDataAndLenParam(checkItem, &window, gi) != 0) {
            SEC6_TRACE_ERR("adaptDecDataAndLenParam fail");
            return 1;
        }
        // Only while no group is pending: held packets before the first window then belong to
        // no group the decoder still holds.
        if (gi == (n == 2 ? -1 : 0) && cacheHeaderIdx_ == 0) {
            // The window must be located and checked before this call, since its first sequence
            // number decides which held packets count as older.
            SendHeldBefore(window);
        }
        preDecGroupNo_ = window.groupNum;
        if (Sec6DecDataAndLen(&window, fb) != 0) {
            SEC6_TRACE_ERR("Sec6DecDataAndLen fail");
            return 1;
        }
        if (Sec6DecAfter(fb, window) != 0) {
            SEC6_TRACE_ERR("Sec6DecAfter fail");
            return 1;
        }
    }
    // Has to come before the two calls below: they empty both rings, and a received packet that
    // was not forwarded yet would go back unsent.
    HoldUnsent();
    Sec6FreeHanData(0, kSec6DecRing);
    Sec6FreeHanCheck(0, kSec6DecChkRing);
    return 0;
}

// Packets still held from before the group (received after a gap in a stretch no group covers,
// such as the picture sent before protection started) go on now, in ring order: once the group
// is decoded every held packet is given back, and they would be lost although they arrived.
void JbxvSec6DecAdapt::SendHeldBefore(const TagJbxvSec6WindowInfo &window)
{
    const auto first = static_cast<uint16_t>(window.windowFirstSN);
    const auto ring = static_cast<int32_t>(kSec6DecRing);
    // The scan starts behind the sendIdx_ slot and ends on it. Working on a copy means each slot
    // is visited exactly once, even if sending moves sendIdx_.
    int32_t i = sendIdx_;
    for (int32_t step = 0; step < ring; ++step) {
        i = (i + 1) % ring;
        const TagJbxvSec6DecPkgItem &e = dataRing_[i];
        // A null mount is a slot whose buffer is already gone or was never filled, so nothing is
        // sent twice. The signed difference keeps the order right across the 16-bit wrap.
        if (e.pucRtpMount != nullptr && GetSec6DifSN(e.usSeqNo, first) < 0) {
            sendMoutedDataPkt(i);
        }
    }
}

// Where the group's first data packet sits in the ring. The ring advances with sequence numbers,
// so the last stored data packet places it when it belongs to the group; otherwise the stored
// sequence numbers are searched, and a group none of whose data packets is held cannot be placed.
bool JbxvSec6DecAdapt::LocateGroup(TagJbxvSec6WindowInfo *window) const
{
    const auto first = static_cast<uint16_t>(window->windowFirstSN);
    const auto last = static_cast<uint16_t>(window->windowLastSN);
    const auto ring = static_cast<int32_t>(kSec6DecRing);
    if (writeIdx_ >= 0 && first != last && Inside16(lastSn_, first, last)) {
        // Steps back from the newest slot by the sequence distance. With lastSn_ 105, first 100
        // and writeIdx_ 2, back is 5 and the group begins at slot 97.
        const int32_t back = static_cast<uint16_t>(lastSn_ - first);
        window->dataBeginIdx = ((writeIdx_ - back) % ring + ring) % ring;
        return true;
    }
    for (int32_t i = 0; i < ring; ++i) {
        const TagJbxvSec6DecPkgItem &e = dataRing_[i];
        // The unsigned distance turns a number before the group into a large value, so the single
        // comparison below rejects both sides. A hit at slot i with distance d places the first
        // packet d slots earlier, whether or not that packet itself arrived.
        const auto d = static_cast<uint16_t>(e.usSeqNo - first);
        if (e.rtpCopy != nullptr && e.rtpLen != 0 && d < static_cast<uint32_t>(window->sendDataNum)) {
            window->dataBeginIdx = ((i - d) % ring + ring) % ring;
            return true;
        }
    }
    // Nothing of the group is held: every data row is missing, and the place does not matter.
    if (window->sendDataNum > 0) {
        DEC_TRACE(kTraceWarning, "no data pkt of group[%d] FirstSN[%u] held, lastSn[%u]", window->groupNum, first,
                  lastSn_);
    }
    // Any index serves here, because the later loops work out each slot's row from its own
    // sequence number and pass over those outside the group.
    window->dataBeginIdx = 0;
    return true;
}

// Describes one group as a window. Index 0 reads the item's own fields; index -1 derives the
// preceding group from the counts that the item carries about it. It also counts what was
// received, which the decoder is given as parameters.
uint32_t JbxvSec6DecAdapt::adaptDecDataAndLenParam(const TagJbxvSec6DecPkgItem &item, TagJbxvSec6WindowInfo *window,
                                                   int32_t groupIndex)
{
    if (window == nullptr) {
        SEC6_TRACE_ERR("windowParams is null");
        return 1;
    }
    *window = TagJbxvSec6WindowInfo{};
    window->windowSize = static_cast<uint8_t>(windowSize_);
    window->chanNum = static_cast<int32_t>(chanNo_);
    if (groupIndex == 0) {
        // A value of 0 marks a restart: Sec6DecDataAndLen resets the decoder and storeRtpHead
        // takes a new base timestamp.
        window->lastPktNum = item.preGroupDataNum;
        window->groupNum = item.groupNo;
        window->windowFirstSN = static_cast<uint16_t>(item.usFirstSN);
        window->windowLastSN = static_cast<uint16_t>(item.usLastSN);
        window->sendDataNum = item.sendDataNum;
        window->sendCheckNum = item.sendCheckNum;
        // Check packets sit in their ring by position within the group, so the range always starts
        // at slot 0; with no check packets the end is -1 and the loops do not run.
        window->checkBeginIdx = 0;
        window->checkEndIdx = item.sendCheckNum - 1;
    } else if (groupIndex == -1) {
        window->lastPktNum = predIsRestart_ != 0 ? 0 : -1;
        // Adding 4095 modulo 4096 is one step back without a negative value: group 0 gives 4095.
        window->groupNum = (item.groupNo + 4095) % static_cast<int32_t>(kGroupNumbers);
        window->windowLastSN = static_cast<uint16_t>(item.usFirstSN - 1);
        // A group's numbers cover its data packets and then its check packets, ending right before
        // the successor. With usFirstSN 100, 10 data and 2 check packets, the group spans 88 to
        // 99.
        window->windowFirstSN =
            static_cast<uint16_t>(item.usFirstSN - item.preGroupDataNum - item.preGroupCheckNum);
        window->sendDataNum = item.preGroupDataNum;
        window->sendCheckNum = item.preGroupCheckNum;
        // The check ring holds packets of the successor at this point. The -1 keeps them from
        // being counted or filled in as parity of this group.
        window->checkBeginIdx = -1;
        window->checkEndIdx = -1;
    } else {
        SEC6_TRACE_ERR("groupIndex [%d] is illigal! \n", groupIndex);
        return 1;
    }
    // A group is one code column: never more data or check rows than the column holds.
    if (window->sendDataNum < 0 || window->sendDataNum > static_cast<int32_t>(kSec6GroupRows) ||
        window->sendCheckNum < 0 || window->sendCheckNum > static_cast<int32_t>(kSec6GroupRows)) {
        SEC6_TRACE_ERR("sendDataNum[%d] sendCheckNum[%d] over range[%u]", window->sendDataNum, window->sendCheckNum,
                       kSec6GroupRows);
        return 1;
    }
    if (!LocateGroup(window)) {
        return 1;
    }
    const auto ring = static_cast<int32_t>(kSec6DecRing);
    // The end is inclusive and may lie before the beginning after a wrap. The added ring size
    // keeps the value non-negative when there are no data rows: begin 0 then gives 99.
    window->dataEndIdx = (window->dataBeginIdx + window->sendDataNum - 1 + ring) % ring;
    if (window->checkBeginIdx >= 0) {
        for (int32_t i = window->checkBeginIdx; i <= window->checkEndIdx && i < static_cast<int32_t>(kSec6GroupRows);
             ++i) {
            window->recvChkPkgNum += checkRing_[i].pucRtpMount != nullptr ? 1 : 0;
        }
    }
    const auto first = static_cast<uint16_t>(window->windowFirstSN);
    for (int32_t k = 0; k < window->sendDataNum; ++k) {
        const TagJbxvSec6DecPkgItem &e = dataRing_[(window->dataBeginIdx + k) % ring];
        const int32_t row = GetSec6DifSN(e.usSeqNo, first);
        // The same conditions that FillRtpDataPkt2Blocks uses to fill a row, so the count given to
        // the decoder agrees with the data rows present. Change both together.
        if (e.rtpCopy != nullptr && e.rtpLen != 0 && row >= 0 && row < window->sendDataNum) {
            ++window->recvDataPkgNum;
        }
    }
    // The last packet sent lies inside this group, so its first packets are out already.
    // Sec6DecRecoverDo then holds rows back until it reaches the number after preRealSeq_.
    if (InThisGroup_ == 0 && window->windowFirstSN != window->windowLastSN &&
        Inside16(preRealSeq_, first, static_cast<uint16_t>(window->windowLastSN))) {
        InThisGroup_ = 1;
    }
    DEC_TRACE(kTraceInfo,
              "gNum[%u] wSize[%u] FirstSN[%u] LastSN[%u] recvCNum[%u] recvDNum[%u] lastPktNum[%d] gInd[%d] inThis[%d] "
              "preSendSn[%u] writeIdx[%d] lastSn[%d]",
              window->groupNum, window->windowSize, window->windowFirstSN, window->windowLastSN,
              window->recvChkPkgNum, window->recvDataPkgNum, window->lastPktNum, groupIndex, InThisGroup_,
              preSendSeq_, writeIdx_, lastSn_);
    DEC_TRACE(kTraceInfo,
              "preDecGroupNo[%d] groupNum[%u] sendDataNum[%d] sendCheckNum[%u] dataBeginIdx[%d] dataEndIdx[%d] "
              "checkBeginIdx[%d] checkEndIdx[%d] chanNum[%u] dataBeginSeq[%u]",
              preDecGroupNo_, window->groupNum, window->sendDataNum, window->sendCheckNum, window->dataBeginIdx,
              window->dataEndIdx, window->checkBeginIdx, window->checkEndIdx, window->chanNum,
              dataRing_[window->dataBeginIdx].usSeqNo);
    return 0;
}

// Caches one header per group, with the group's packet counts. Entries are appended in decoding
// order and Sec6DecRecover consumes them from the front, so entry k belongs to the k-th oldest
// pending column. A full cache, or a header that is empty or longer than 100 bytes, fails the
// group.
uint32_t JbxvSec6DecAdapt::storeRtpHead(TagJbxvSec6WindowInfo *window, const uint8_t *rtp, uint32_t len)
{
    // The first usable packet of the group supplies the header; later calls for the same window
    // change nothing.
    if (window->headerStored != 0) {
        return 0;
    }
    if (cacheHeaderIdx_ < 0 || cacheHeaderIdx_ >= static_cast<int32_t>(kSec6DecHeaders)) {
        SEC6_TRACE_ERR("m_sec6DecMgnt.cacheHeaderIdx is [%d] cross bonder [%u]", cacheHeaderIdx_, kSec6DecHeaders);
        return 1;
    }
    if (len == 0 || len > kSec6DecHeaderLen) {
        return 1;
    }
    std::memcpy(cacheHeader_[cacheHeaderIdx_], rtp, len);
    cacheHeaderLen_[cacheHeaderIdx_] = static_cast<int32_t>(len);
    cacheDataNum_[cacheHeaderIdx_] = window->sendDataNum;
    cacheCheckNum_[cacheHeaderIdx_] = window->sendCheckNum;
    ++cacheHeaderIdx_;
    window->headerStored = 1;
    if (window->lastPktNum == 0) {
        // Bytes 4 to 7 of an RTP header are its timestamp. It becomes the base for the timestamp
        // offsets of this group and of those after it, until the next restart.
        baseTimeStamp_ = BufferToUWord32(rtp + 4);
        // A restart group described from its successor was forwarded as it came: the expected
        // number already lies past its first packet.
        if (predIsRestart_ == 0) {
            nextSendRealSeq_ = static_cast<uint16_t>(window->windowFirstSN);
        }
        DEC_TRACE(kTraceWarning, "baseTimeStamp[%u]", baseTimeStamp_);
    }
    return 0;
}

// The data blocks are built in the adapter's group scratch with the same writer the sender
// uses (payload after the CSRCs and the extension, then the trailer, zeros to 1500 bytes).
uint32_t JbxvSec6DecAdapt::FillRtpDataPkt2Blocks(TagJbxvSec6WindowInfo *window)
{
    uint8_t *blocks = work_;
    // The scratch memory is laid out as 24 data slots, 24 check copies, 48 length blocks of 4
    // bytes, then 48 int32 lengths. Every method that touches it recomputes these offsets, so they
    // must change together.
    uint8_t *lens = work_ + kSec6GroupRows * kSec6Slot + kSec6GroupRows * kSec6CheckCopy;
    const auto ring = static_cast<int32_t>(kSec6DecRing);
    const auto first = static_cast<uint16_t>(window->windowFirstSN);
    int32_t *iLen = reinterpret_cast<int32_t *>(lens + kSec6DecRows * 4);
    for (int32_t k = 0; k < window->sendDataNum; ++k) {
        const TagJbxvSec6DecPkgItem &e = dataRing_[(window->dataBeginIdx + k) % ring];
        if (e.rtpCopy == nullptr || e.rtpLen == 0) {
            continue;
        }
        // The row comes from the sequence number and not from k, so a gap or a leftover packet in
        // the ring cannot shift the rows behind it.
        const int32_t row = GetSec6DifSN(e.usSeqNo, first);
        if (row < 0 || row > 255) {
            DEC_TRACE(kTraceWarning,
                      "data pkg tempIndex[%d] difSN[%d], usSeq[%u] distance with groupNum[%u] windowFirstSN[%u]", k,
                      row, e.usSeqNo, window->groupNum, first);
            continue;
        }
        // Rows past the group's data belong to no data block of this column; such a packet was
        // forwarded as it came and stays unprotected.
        if (row >= window->sendDataNum) {
            DEC_TRACE(kTraceWarning, "data pkg row[%d] beyond sendDataNum[%d], usSeq[%u] left unprotected", row,
                      window->sendDataNum, e.usSeqNo);
            continue;
        }
        const uint32_t head = Sec6PayloadOffset(e.rtpCopy, e.rtpLen);
        // This must precede the building of the block: in a restart group it sets baseTimeStamp_,
        // which the block's trailer is computed against.
        if (head == 0 || storeRtpHead(window, e.rtpCopy, head) != 0) {
            SEC6_TRACE_ERR("storeRtpHead fail");
            return 1;
        }
        const uint32_t bl =
            Sec6BuildDataBlock(e.rtpCopy, e.rtpLen, static_cast<uint32_t>(row), baseTimeStamp_, blocks + row * kSec6Slot);
        if (bl == 0) {
            SEC6_TRACE_ERR("memcpy_sp or memset_s fail difSN[%d]", row);
            return 1;
        }
        iLen[row] = static_cast<int32_t>(bl);
        // Clears all four bytes, then writes the length little-endian: 1200 (0x04B0) becomes B0 04
        // 00 00. Sec6DecRecoverDo reads a released block back the same way.
        AssignUWord32ToBuffer(lens + row * 4, 0);
        lens[row * 4] = static_cast<uint8_t>(bl);
        lens[row * 4 + 1] = static_cast<uint8_t>(bl >> 8);
    }
    return 0;
}

uint32_t JbxvSec6DecAdapt::FillRtpCheckPkt2Blocks(TagJbxvSec6WindowInfo *window, uint16_t *bb)
{
    // A group described from its successor has no check range. bb stays 0, and Sec6DecDataAndLen
    // takes the block size from the data rows.
    if (window->checkBeginIdx < 0) {
        return 0;
    }
    uint8_t *checks = work_ + kSec6GroupRows * kSec6Slot;
    uint8_t *lens = checks + kSec6GroupRows * kSec6CheckCopy;
    int32_t *iLen = reinterpret_cast<int32_t *>(lens + kSec6DecRows * 4);
    const bool h265 = protocol_ == 3;
    // Entry 24 would be row 48, outside the column: a group has at most 24 check rows.
    const int32_t end = window->checkEndIdx < static_cast<int32_t>(kSec6GroupRows) - 1
                            ? window->checkEndIdx
                            : static_cast<int32_t>(kSec6GroupRows) - 1;
    for (int32_t e = window->checkBeginIdx; e <= end; ++e) {
        const TagJbxvSec6DecPkgItem &c = checkRing_[e];
        // Shorter than the 12 bytes of a fixed RTP header, so there is nothing to parse; the row
        // keeps its -1 and counts as missing.
        if (c.pucRtpMount == nullptr || c.rtpLen <= 11) {
            continue;
        }
        uint8_t *rbsp = checks + static_cast<uint32_t>(e) * kSec6CheckCopy;
        Sec6CheckView view{};
        if (!Sec6ParseCheckPacket(c.pucRtpMount, c.rtpLen, h265, rbsp, &view)) {
            DEC_TRACE(kTraceWarning, "check pkt seq[%u] position[%d] is not readable", c.usSeqNo, e);
            continue;
        }
        // A check packet's header has neither the CSRC list nor the extension of the stream's
        // packets: the I picture's header is the better model for a rebuilt packet when there
        // is one.
        const uint32_t head = Sec6PayloadOffset(c.pucRtpMount, c.rtpLen);
        if (idrHeaderLen_ == 0 && storeRtpHead(window, c.pucRtpMount, head) != 0) {
            SEC6_TRACE_ERR("storeRtpHead fail");
            return 1;
        }
        // Check rows start at 24 however many data rows the group has: position 3 is row 27.
        const uint32_t row = kSec6GroupRows + static_cast<uint32_t>(e);
        if (iLen[row] != -1) {
            SEC6_TRACE_ERR("the lens for index [%d] is [%d] , usFirstSN:[%d], usLastSN:[%d]", static_cast<int32_t>(row),
                           iLen[row], window->windowFirstSN, window->windowLastSN);
            return 1;
        }
        // The parity is moved to the start of the slot so that the block is read from there.
        std::memmove(rbsp, rbsp + view.parityOffset, view.parityLen);
        // For a check row this is the parity over the lengths, not a byte count; any value other
        // than -1 also marks the row as present.
        iLen[row] = view.fields.lenParity;
        lens[row * 4] = static_cast<uint8_t>(view.fields.lenParity);
        lens[row * 4 + 1] = static_cast<uint8_t>(view.fields.lenParity >> 8);
        lens[row * 4 + 2] = 0;
        lens[row * 4 + 3] = 0;
        *bb = static_cast<uint16_t>(view.parityLen);
    }
    return 0;
}

// Fills the scratch memory for one column and makes sure the group gets a header. Data goes before
// checks so that a data packet's header is preferred.
uint32_t JbxvSec6DecAdapt::FillRtpPkt2BlocksAdapt(TagJbxvSec6WindowInfo *window, uint16_t *bb)
{
    uint8_t *lens = work_ + kSec6GroupRows * kSec6Slot + kSec6GroupRows * kSec6CheckCopy;
    int32_t *iLen = reinterpret_cast<int32_t *>(lens + kSec6DecRows * 4);
    for (uint32_t i = 0; i < kSec6DecRows; ++i) {
        // -1 means the row is missing. The scratch memory is reused for each group, so without
        // this the lengths of the previous one would pass for received rows.
        iLen[i] = -1;
    }
    window->headerStored = 0;
    if (FillRtpDataPkt2Blocks(window) != 0) {
        SEC6_TRACE_ERR("FillRtpDataPkt2Blocks fail");
        SEC6_TRACE_ERR("fill rtp data 2 blocks fail");
        return 1;
    }
    if (FillRtpCheckPkt2Blocks(window, bb) != 0) {
        SEC6_TRACE_ERR("FillRtpCheckPkt2Blocks fail");
        SEC6_TRACE_ERR("fill rtp data 2 blocks fail");
        return 1;
    }
    if (window->headerStored == 0 && storeRtpHead(window, idrHeader_, static_cast<uint32_t>(idrHeaderLen_)) != 0) {
        SEC6_TRACE_ERR("storeRtpHead fail");
        SEC6_TRACE_ERR("fill rtp data 2 blocks fail");
        return 1;
    }
    return 0;
}

// Runs the decoder twice over the same rows, once for the packet blocks and once for their 4-byte
// length blocks, as a lost packet needs both its bytes and its length. Whatever columns are
// released land in the feedback record, possibly none.
uint32_t JbxvSec6DecAdapt::Sec6DecDataAndLen(TagJbxvSec6WindowInfo *window, TagJbxvSec6DecFeedBackParams *feedback)
{
    // A restart group, or the first group ever decoded, begins a new code, so the columns of the
    // old one must not take part.
    if (window->lastPktNum == 0 || m_isNotFirstInSec6_ == 0) {
        DEC_TRACE(kTraceWarning, "do Reset isIFrameType[%u] m_isNotFirstInSec6[%u] windowSize[%d]",
                  window->lastPktNum == 0 ? 1u : 0u, static_cast<uint32_t>(m_isNotFirstInSec6_), window->windowSize);
        if (ResetLocked(window->windowSize) != 0) {
            SEC6_TRACE_ERR("chanNum[%u] Sec6DecReset failed", chanNo_);
            SEC6_TRACE_ERR("Sec6DecProcessIFrame fail \n");
            return 1;
        }
        m_isNotFirstInSec6_ = 1;
    }
    uint16_t bb = 0;
    if (FillRtpPkt2BlocksAdapt(window, &bb) != 0) {
        return 1;
    }
    uint8_t *blocks = work_;
    uint8_t *checks = work_ + kSec6GroupRows * kSec6Slot;
    uint8_t *lens = checks + kSec6GroupRows * kSec6CheckCopy;
    const int32_t *iLen = reinterpret_cast<const int32_t *>(lens + kSec6DecRows * 4);
    Jbx_v_sec7_decoder_params_t p{};
    p.WS = window->windowSize;
    p.OC = static_cast<uint8_t>(window->sendDataNum);
    // The number of data rows varies by group, while RC stays at 24 to match the fixed place of
    // the check rows.
    p.RC = kSec6GroupRows;
    p.MAXRC = kSec6GroupRows;
    p.MAXOC = kSec6GroupRows;
    p.RcheckNum = static_cast<uint8_t>(window->recvChkPkgNum);
    p.RecvdataNum = static_cast<uint8_t>(window->recvDataPkgNum);
    p.RS = 0;
    // No readable check packet gave the block size, so the longest data block does, capped at
    // 1500. Missing rows hold -1 and never win: 900, -1 and 1210 give 1210.
    if (bb == 0) {
        for (int32_t i = 0; i < window->sendDataNum; ++i) {
            bb = iLen[i] > bb ? static_cast<uint16_t>(iLen[i]) : bb;
        }
        bb = bb > kMaxPktLen ? static_cast<uint16_t>(kMaxPktLen) : bb;
        DEC_TRACE(kTraceWarning, "Sec6DecAdjustDataBlockSize is[%u] groupNum[%u]", bb, window->groupNum);
    }
    p.BB = bb;
    DEC_TRACE(kTraceInfo, "BB[%u] WS[%u] MAXOC[%u] MAXRC[%u] OC[%u] RC[%u] RS[%u] RcheckNum[%u] RecvdataNum[%u]", p.BB,
              p.WS, p.MAXOC, p.MAXRC, p.OC, p.RC, p.RS, p.RcheckNum, p.RecvdataNum);
    // Travels with the column and comes back when it is released, perhaps several groups later;
    // its first number is what turns a row index back into a sequence number.
    const RedSN red{static_cast<uint16_t>(window->windowFirstSN), static_cast<uint16_t>(window->windowLastSN), 0,
                    window->sendDataNum};
    DEC_TRACE(kTraceInfo, "fSN[%u] lSN[%u] dc[%u] recC[%u] recD[%u]", red.fSN, red.lSN, red.dc, p.RcheckNum,
              p.RecvdataNum);
    JbxvSec7Block db[kSec6DecRows] = {};
    JbxvSec7Block lb[kSec6DecRows] = {};
    for (uint32_t i = 0; i < kSec6DecRows; ++i) {
        db[i].row = lb[i].row = static_cast<uint8_t>(i);
        lb[i].data = lens + i * 4;
        // Every row gets a pointer, received or not; the lengths in iLen tell which ones hold
        // data.
        db[i].data = i < kSec6GroupRows ? blocks + i * kSec6Slot : checks + (i - kSec6GroupRows) * kSec6CheckCopy;
    }
    feedback->canRecoverData = 1;
    feedback->canRecoverLen = 1;
    feedback->popDataNum = feedback->popLenNum = 0;
    uint32_t canData = 1, canLen = 1;
    (void)rersDecoder_->Jbx_v_sec7_decode(db, iLen, p, red);
    if (rersDecoder_->Jbx_v_popDatatoBlock_data(dataRows_, p, &canData, &feedback->popDataNum, feedback->dataRedSN) !=
        0) {
        SEC6_TRACE_ERR("popDatatoBlock_data fail \n");
        return 1;
    }
    // The second pass works on the 4-byte length blocks. The data pass has to be finished and
    // popped before this, since both share p.
    p.BB = 4;
    (void)rersDecoder_->Jbx_v_sec7_decode_len(lb, iLen, p, red);
    if (rersDecoder_->Jbx_v_popDatatoBlock_len(lenRows_, p, &canLen, &feedback->popLenNum, feedback->lenRedSN) != 0) {
        SEC6_TRACE_ERR("popDatatoBlock_len fail \n");
        return 1;
    }
    feedback->canRecoverData = static_cast<int32_t>(canData);
    feedback->canRecoverLen = static_cast<int32_t>(canLen);
    return 0;
}

// Sorts the result into three cases: columns released, which are rebuilt and sent; a decoder
// error, which fails at once; and nothing released yet, which is tolerated for a while because the
// code spreads over several groups.
uint32_t JbxvSec6DecAdapt::Sec6DecAfter(TagJbxvSec6DecFeedBackParams *feedback, const TagJbxvSec6WindowInfo &window)
{
    (void)window;
    DEC_TRACE(kTraceInfo, "canRecoverData[%u] canRecoverLen[%u] popDataNum[%u] popLenNum[%u] InThisGroup[%d] "
                          "preSendSeq[%u]",
              feedback->canRecoverData, feedback->canRecoverLen, feedback->popDataNum, feedback->popLenNum,
              InThisGroup_, preSendSeq_);
    if (feedback->canRecoverData == 1 && feedback->canRecoverLen == 1 && feedback->popDataNum != 0 &&
        feedback->popLenNum != 0) {
        FailToReset_ = 0;
        if (Sec6DecRecover(feedback) != 0) {
            SEC6_TRACE_ERR("Sec6DecRecover fail");
            return 1;
        }
        rersDecoder_->Jbx_v_sec7_decoder_tick();
        return 0;
    }
    if (feedback->canRecoverData != 1 || feedback->canRecoverLen != 1) {
        SEC6_TRACE_ERR("dec error! canRecoverData[%u] canRecoverLen[%u] popDataNum[%u] popLenNum[%u]",
                       feedback->canRecoverData, feedback->canRecoverLen, feedback->popDataNum, feedback->popLenNum);
        FailToReset_ = 0;
        return 1;
    }
    DEC_TRACE(kTraceInfo, "chanNum[%u] dec fail!Pro[%u] RecoData[%u] RecoLen[%u] popData[%u] popLen[%u] FailToReset[%d]",
              chanNo_, protocol_, feedback->canRecoverData, feedback->canRecoverLen, feedback->popDataNum,
              feedback->popLenNum, FailToReset_);
    // Two groups in a row without a release pass, the third fails. A release sets the count back
    // to 0 above.
    if (++FailToReset_ >= 3) {
        FailToReset_ = 0;
        return 1;
    }
    rersDecoder_->Jbx_v_sec7_decoder_tick();
    return 0;
}

uint32_t JbxvSec6DecAdapt::Sec6DecRecover(TagJbxvSec6DecFeedBackParams *feedback)
{
    // A packet can be rebuilt only when both its block and its length are out, so the smaller
    // count limits the work.
    const uint32_t pop = feedback->popDataNum < feedback->popLenNum ? feedback->popDataNum : feedback->popLenNum;
    for (uint32_t i = 0; i < pop; ++i) {
        // Released columns are stored newest first, but packets must go out oldest first: with 3
        // columns, i = 0, 1, 2 reads rows 2, 1, 0, while i itself picks the header.
        const uint32_t shifted = pop - 1 - i;
        if (i >= kSec6DecHeaders || static_cast<int32_t>(i) >= cacheHeaderIdx_) {
            SEC6_TRACE_ERR("useHeadIndex is [%d] cross bonder [%u]", static_cast<int32_t>(i), kSec6DecHeaders);
            return 1;
        }
        for (uint32_t row = 0; row < kSec6GroupRows; ++row) {
            if (Sec6DecRecoverDo(feedback, shifted, row, i) != 0) {
                return 1;
            }
        }
        // Only the oldest released column can have been sent in part, so the flag must not hold
        // back rows of the columns after it.
        InThisGroup_ = 0;
    }
    // The released columns' headers leave the cache; those of the groups still pending move to
    // the front, where the next release will look for them.
    const auto left = cacheHeaderIdx_ - static_cast<int32_t>(pop);
    for (int32_t k = 0; k < left; ++k) {
        // With 4 cached and 1 released, entries 1 to 3 move to 0 to 2. Going upwards reads each
        // entry before it is overwritten.
        std::memcpy(cacheHeader_[k], cacheHeader_[k + pop], kSec6DecHeaderLen);
        cacheHeaderLen_[k] = cacheHeaderLen_[k + pop];
        cacheDataNum_[k] = cacheDataNum_[k + pop];
        cacheCheckNum_[k] = cacheCheckNum_[k + pop];
    }
    cacheHeaderIdx_ = left;
    return 0;
}

uint32_t JbxvSec6DecAdapt::Sec6DecRecoverDo(TagJbxvSec6DecFeedBackParams *feedback, uint32_t shiftedLen,
                                            uint32_t index, uint32_t column)
{
    const uint8_t *lenSlot = feedback->lenBlocks[shiftedLen][index];
    const uint32_t o = Le32(lenSlot);
    // A length of 0 means the row carried no packet.
    if (o == 0) {
        return 0;
    }
    // The trailer takes 5 bytes, so a valid block has at least one byte in front of it.
    if (o > kMaxPktLen || o < 6) {
        SEC6_TRACE_ERR("index[%d] len[%u] is error!", static_cast<int32_t>(index), o);
        return 1;
    }
    const uint8_t *block = feedback->dataBlocks[shiftedLen][index];
    // The trailer ends the block: for a length of 1000, bytes 996 to 999 hold the timestamp offset
    // and byte 995 holds the mark bit above a 7-bit row index, leaving 995 bytes of packet data.
    const uint32_t diffUits = BufferToUWord32(block + o - 4);
    const uint8_t b = block[o - 5];
    if ((b & 0x7Fu) > kSec6GroupRows) {
        SEC6_TRACE_ERR("idx[%u] is wrong len[%u] diffUits[%u] is error!", b & 0x7Fu, o, diffUits);
        return 0;
    }
    TagJbxvSec6InsertJbParam param{};
    // The 16-bit cast handles the wrap: index 5 in a group starting at 65533 gives number 2.
    param.usSeq = static_cast<uint16_t>((b & 0x7Fu) + feedback->dataRedSN[shiftedLen].fSN);
    param.mark = b >> 7;
    // The sender writes an offset below the base one less (ts - base - 1): a sum that wraps past
    // 2^32 undoes that, so the packet gets back its own timestamp.
    const uint64_t sum = static_cast<uint64_t>(diffUits) + baseTimeStamp_;
    uint32_t ts = static_cast<uint32_t>(sum);
    // Timestamp 0 below the base is the one case whose sum stops just short of wrapping, at
    // 0xFFFFFFFF. An ordinary case: base 1000 and timestamp 990 travel as 2^32 - 11, the sum wraps
    // to 989, and adding 1 restores 990.
    if (ts == 0xFFFFFFFFu) {
        ts = 0;
    } else if (sum > 0xFFFFFFFFull) {
        ts += 1;
    }
    param.timeStamp = ts;
    param.rtpDataLen = static_cast<int32_t>(o - 5);
    param.data = block;
    param.sendDataNum = cacheDataNum_[column];
    param.sendCheckNum = cacheCheckNum_[column];
    param.cacheHeaderIdx = static_cast<int32_t>(column);
    // Decides whether this row still has to be sent. With one released column whose first packets
    // are out, rows wait for the number after preRealSeq_: after 103, row 104 clears the flag and
    // the rest follow. With several columns, only the exact next expected number goes.
    bool due;
    if (feedback->popDataNum < 2) {
        due = InThisGroup_ == 0 || param.usSeq == static_cast<uint16_t>(preRealSeq_ + 1);
        if (due) {
            InThisGroup_ = 0;
        }
    } else {
        due = param.usSeq == nextSendRealSeq_;
    }
    if (due && Sec6SendRecoverDataAdapt(param) != 0) {
        return 1;
    }
    // The expected number is updated for skipped rows too. After the last data row it jumps over
    // the group's check packets: 109 sent and 2 checks give 112, the first number of the next
    // group.
    const int32_t c = cacheDataNum_[column];
    if (static_cast<int32_t>(index) < c - 1) {
        nextSendRealSeq_ = static_cast<uint16_t>(preRealSeq_ + 1);
    } else if (static_cast<int32_t>(index) == c - 1) {
        nextSendRealSeq_ = static_cast<uint16_t>(preRealSeq_ + cacheCheckNum_[column] + 1);
    }
    return 0;
}

// Builds the packet from the cached header and the recovered bytes, replacing mark, timestamp and
// sequence number, then sends it. preSendSeq_ counts the numbers given out, preRealSeq_ the
// sender's own numbers.
uint32_t JbxvSec6DecAdapt::Sec6SendRecoverDataAdapt(const TagJbxvSec6InsertJbParam &param)
{
    if (param.cacheHeaderIdx < 0 || param.cacheHeaderIdx >= static_cast<int32_t>(kSec6DecHeaders)) {
        SEC6_TRACE_ERR("cacheHeaderIdx is [%d] cross bonder [%u]", param.cacheHeaderIdx, kSec6DecHeaders);
        return 1;
    }
    const int32_t headLen = cacheHeaderLen_[param.cacheHeaderIdx];
    const int32_t total = param.rtpDataLen + headLen;
    // The header must hold at least the fixed 12 bytes, as bytes 1 to 7 are rewritten below.
    if (headLen < 12 || total < 1 || total > static_cast<int32_t>(kMaxPktLen)) {
        SEC6_TRACE_ERR("rtpLen[%d] rtpHeaderLen[%d] getBufLen[%d] usSeq[%u] cacheHeaderIdx[%u]", param.rtpDataLen,
                       headLen, total, param.usSeq, param.cacheHeaderIdx);
        return 1;
    }
    if (getRtpBuf_ == nullptr) {
        SEC6_TRACE_ERR("getRtpBufCallBack is null chn[%u]", chanNo_);
        return 1;
    }
    uint8_t *buf = nullptr;
    uint32_t got = static_cast<uint32_t>(total);
    // got returns the granted length; a buffer shorter than asked for is a failure and is handed
    // back.
    if (getRtpBuf_(chanNo_, &buf, &got) != 0 || buf == nullptr || got < static_cast<uint32_t>(total)) {
        SEC6_TRACE_ERR("m_getRtpBufCallBack fail! buf is null chn[%u]", chanNo_);
        if (buf != nullptr) {
            ReturnBuffer(buf, got);
        }
        return 1;
    }
    JBXV_TestDotAdd(kDotRebuildBuf);
    std::memcpy(buf, cacheHeader_[param.cacheHeaderIdx], static_cast<size_t>(headLen));
    JBXV_TestDotAdd(kDotRebuildHead);
    // Bit 7 is the RTP marker; the low seven bits, the payload type, stay as cached.
    buf[1] = static_cast<uint8_t>((buf[1] & 0x7Fu) | (param.mark != 0 ? 0x80u : 0u));
    AssignUWord32ToBuffer(buf + 4, param.timeStamp);
    // Received packets still waiting go first; the one this packet rebuilds is not needed.
    ForwardWaitingBefore(param.usSeq, true);
    // Worked out only after the waiting packets are gone, since sending them moves the counters.
    // Only packets that are really missing leave a hole: with 112 expected, 114 rebuilt and 500
    // sent last, lost is 2 and the packet gets 503.
    const auto lost = static_cast<uint16_t>(param.usSeq - nextSendRealSeq_);
    const auto seq = static_cast<uint16_t>(preSendSeq_ + lost + 1);
    AssignUWord16ToBuffer(buf + 2, seq);
    preSendSeq_ = seq;
    preRealSeq_ = param.usSeq;
    realSeqKnown_ = 1;
    JBXV_TestDotAdd(kDotRebuildSeq);
    // The header is the group's first packet's, which may be another frame's: the frame word too.
    videc::FrameWordsRestore(&frameWords_, buf, static_cast<uint32_t>(total));
    Sec6TraceLine(kTraceDebug, __func__, __LINE__,
                  "sec6dec send. preSendSeq:%u, preRealSeq:%u, nextSendRealSeq:%u, lost:%d, mark[%u], ts[%u]",
                  preSendSeq_, preRealSeq_, nextSendRealSeq_, static_cast<int16_t>(lost),
                  static_cast<uint32_t>(param.mark), param.timeStamp);
    std::memcpy(buf + headLen, param.data, static_cast<size_t>(param.rtpDataLen));
    if (sendRtpPkg_ == nullptr) {
        SEC6_TRACE_ERR("m_sendRtpPkgCallBack is null");
        ReturnBuffer(buf, got);
        return 1;
    }
    // A refusal is only logged: the buffer has already changed hands and must not be returned
    // here, and the counters have moved on.
    if (sendRtpPkg_(chanNo_, buf, static_cast<uint32_t>(total), 0) != 0) {
        SEC6_TRACE_ERR("m_sendRtpPkgCallBack fail len[%d] sn[%u]", total, param.usSeq);
    }
    JBXV_TestDotAdd(kDotRebuildSent);
    return 0;
}

} // namespace sec6
