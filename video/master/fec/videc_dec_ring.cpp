// The ring of data packets shared by STND and RS: packets take the positions their sequence gaps
// give them, so lost ones leave holes the schemes may fill; the flush renumbers and re-times the
// group, restores the NAL header bits the sender used as marks and may merge fragmentation units.
#include <cstring>

#include "videc_dec_internal.h"

namespace videc {

namespace {

int Chn(const EcDecMgnt *m) { return static_cast<int>(m->udwChanNo); }

// Valid for an index from 0 to kRingItems - 1; the last position is followed by 0, so loops over
// the ring compare with != and not with <.
int32_t RingNext(int32_t i) { return (i + 1) % static_cast<int32_t>(kRingItems); }

// Bits 16 to 23 of the group word count the data packets held. Holes are not part of it, so the
// distance between the read and write indices can be larger.
uint32_t RingCount(const EcDecMgnt *m) { return (m->udwGrpWord >> 16) & 0xFF; }

// Raises two byte-wide counts at once: data packets in bits 16 to 23, and the packet total in bits
// 24 to 31. Each is masked on its own, so one that wraps at 256 cannot carry into the other, and
// the low 16 bits stay. For example 0x02011003 becomes 0x03021003.
void RingCountAdd(EcDecMgnt *m)
{
    const uint32_t d = ((m->udwGrpWord >> 16) & 0xFF) + 1;
    const uint32_t t = ((m->udwGrpWord >> 24) & 0xFF) + 1;
    m->udwGrpWord = (m->udwGrpWord & 0xFFFFu) | ((d & 0xFF) << 16) | ((t & 0xFF) << 24);
}

// State of one flush, passed by reference through the helpers below. pSnd points at the scheme's
// own counter of buffers that left the ring, whether they were delivered or returned.
struct FlushCtx {
    EcDecMgnt *m;
    bool stnd;
    uint32_t *pSnd;
    uint32_t holes = 0; // losses not yet passed in the output numbering
};

// Ends the entry's ownership of its buffer without delivering it. An entry with no buffer is not
// counted but is still cleared, so calling this twice on one entry is harmless. It adds nothing to
// holes.
void GiveBack(FlushCtx &f, EcDecTndPktItem &it)
{
    if (it.pucRtp != nullptr) {
        ++*f.pSnd;
        DecReturn(f.m, it.pucRtp, static_cast<uint32_t>(it.sdwRtpLth));
    }
    DecItemClear(it);
}

// Restores what the sender changed in the header of a group-end packet.
void RestoreHeader(FlushCtx &f, EcDecTndPktItem &it)
{
    EcDecMgnt *m = f.m;
    uint8_t *nal = it.pucNalu;
    if (it.sdwNaluLth < 1) {
        return;
    }
    const bool h265 = m->udwVidPtl == VIDEC_PTL_H265;
    if ((it.ucFlag & kFlagGroupEnd) == 0) {
        // The RS sender sends every reference unit with NRI 2; the stream goes on with NRI 1.
        if (!f.stnd && !h265 && m->udwIsSvc == 0 && (nal[0] & 0x60) == 0x40) {
            nal[0] = static_cast<uint8_t>((nal[0] & 0x9F) | 0x20);
        }
        return;
    }
    DecRestoreGroupEnd(m, nal, it.sdwNaluLth, it.ucNalType, f.stnd);
}

// Whether the entry ends a frame: its own marker, or for the group's last packet the frame-end
// flag of the group's checks.
bool EndsFrame(const EcDecMgnt *m, const EcDecTndPktItem &it)
{
    return ((it.ucFlag & kFlagGroupEnd) != 0 ? m->udwFrmEnd : it.ucMarker) != 0;
}

// The time of the group's last data packet, which its check packets carry; false without one.
bool GroupCheckTs(const EcDecMgnt *m, uint32_t *ts)
{
    for (const EcDecTndPktItem &c : m->astChk) {
        if (c.ucValid != 0 && c.pucRtp != nullptr) {
            *ts = c.udwTs;
            return true;
        }
    }
    return false;
}

// The timestamp of a rebuilt packet (the checks carry none per packet), from what the ring shows
// of the frames around it: a group may span several frames, and a rebuilt packet may be the only
// one of its frame. The next received packet of the same frame (no frame end and no loss between)
// gives its own. Otherwise, when the packet delivered last came just before it (no loss since,
// `holes`), that one's frame, or when that one ended its frame the frame after it: placed
// between it and a later received packet (or the group's last, whose time the checks carry) by
// the frame ends between them (the frames a group spans need not follow the step learnt), else a
// frame step on. After a loss, the running prediction.
uint32_t RebuiltTs(const EcDecMgnt *m, int32_t at, uint32_t holes)
{
    if (at < 0 || at >= static_cast<int32_t>(kRingItems)) {
        return m->udwRunTs;
    }
    uint32_t ends = 0;
    bool haveNext = false;
    uint32_t nextTs = 0;
    for (int32_t i = at;;) {
        const EcDecTndPktItem &cur = m->astRing[i];
        // The group end is tested before its own frame end is counted, because nextTs is then the
        // time of that very packet. With no frame end before it, the rebuilt packet shares its
        // frame and takes that time unchanged.
        if ((cur.ucFlag & kFlagGroupEnd) != 0 && GroupCheckTs(m, &nextTs)) {
            // The group's last data packet: its checks carry its time.
            haveNext = true;
            break;
        }
        // The rebuilt packet itself is counted too: if it ends its frame, the next received packet
        // belongs to a later one and its time cannot be used as it is.
        ends += EndsFrame(m, cur) ? 1u : 0u;
        i = RingNext(i);
        const EcDecTndPktItem &next = m->astRing[i];
        if (i == m->sdwWrIdx || next.ucValid == 0 || next.pucRtp == nullptr) {
            break;
        }
        if (next.ucRecv != 0) {
            haveNext = true;
            nextTs = next.udwTs;
            break;
        }
    }
    if (haveNext && ends == 0) {
        return nextTs;
    }
    // After a delivery udwRunTs has moved on by a frame step only if that packet ended its frame,
    // so a difference from udwOutTs tells that a new frame has begun.
    if (holes == 0 && haveNext && m->udwRunTs != m->udwOutTs) {
        const auto span = static_cast<int32_t>(nextTs - m->udwOutTs);
        if (span > 0) {
            // The divisor is at least 2 here, since ends of 0 returned above. With the last output
            // at 9000, the next known time at 18000 and one frame end between, the result is 9000
            // + 9000 / 2 = 13500. The signed span copes with a timestamp that wraps, and a zero or
            // negative one falls through to the prediction.
            return m->udwOutTs + static_cast<uint32_t>(span) / (ends + 1u);
        }
    }
    return m->udwRunTs;
}

// Finishes the RTP header in place, passes the packet on together with the losses before it, and
// clears the entry. The rebuiltTs argument counts only for an entry that was not received. The
// entry may also be a copy outside the ring, as MergeRun uses it.
void DeliverEntry(FlushCtx &f, EcDecTndPktItem &it, uint32_t rebuiltTs)
{
    EcDecMgnt *m = f.m;
    uint8_t *p = it.pucRtp;
    uint32_t ts = it.udwTs;
    // A rebuilt packet gets its time in bytes 4 to 7, high byte first, and a CSRC count of 0 in
    // the low half of byte 0; received packets keep both.
    if (it.ucRecv == 0) {
        ts = rebuiltTs;
        p[4] = static_cast<uint8_t>(ts >> 24);
        p[5] = static_cast<uint8_t>(ts >> 16);
        p[6] = static_cast<uint8_t>(ts >> 8);
        p[7] = static_cast<uint8_t>(ts);
        p[0] = static_cast<uint8_t>(p[0] & 0xF0);
    }
    uint32_t marker = it.ucMarker & 1u;
    if ((it.ucFlag & kFlagGroupEnd) != 0) {
        marker = m->udwFrmEnd & 1u;
    }
    p[1] = static_cast<uint8_t>((p[1] & 0x7F) | (marker != 0 ? 0x80 : 0));
    // The prediction for the next packet: the same time within a frame, one learnt step later
    // after a frame end. RebuiltTs reads it for the entries that follow.
    m->udwRunTs = ts + (marker != 0 ? m->udwFrmStep : 0);
    RestoreHeader(f, it);
    ++*f.pSnd;
    // All header changes must be made before this call, as the buffer leaves the ring here. The
    // entry is then cleared without DecReturn, or the same buffer would be given up twice.
    DecDeliver(m, p, static_cast<uint32_t>(it.sdwRtpLth), f.holes, 1);
    f.holes = 0;
    DecItemClear(it);
}

// Tells whether the unit is a fragment that the flush may merge: type 28 on H.264, type 49 on
// H.265, where STND fragments are left unmerged. The length test guarantees that the fragment
// header exists, which FuHeader relies on.
bool IsFu(const EcDecMgnt *m, const EcDecTndPktItem &it, bool stnd)
{
    if (m->udwVidPtl == VIDEC_PTL_H265) {
        return !stnd && it.ucNalType == 49 && it.sdwNaluLth >= 3;
    }
    return it.ucNalType == 28 && it.sdwNaluLth >= 2;
}

// The byte behind the NAL header: 0x80 marks the first fragment, 0x40 the last, and the low bits
// hold the type of the whole unit. Call it only after IsFu has accepted the entry.
uint8_t FuHeader(const EcDecMgnt *m, const EcDecTndPktItem &it)
{
    return it.pucNalu[m->udwVidPtl == VIDEC_PTL_H265 ? 2 : 1];
}

// Merges the fragments at ring indices idx[0..n) into the first one's buffer; false when the
// single unit would not fit a packet buffer.
bool MergeRun(FlushCtx &f, const int32_t *idx, unsigned n)
{
    EcDecMgnt *m = f.m;
    const bool h265 = m->udwVidPtl == VIDEC_PTL_H265;
    const unsigned fuHdr = h265 ? 3 : 2;
    const unsigned nalHdr = h265 ? 2 : 1;
    uint32_t total = 0;
    for (unsigned i = 0; i < n; ++i) {
        total += static_cast<uint32_t>(m->astRing[idx[i]].sdwNaluLth) - fuHdr;
    }
    // The single unit is written behind the RTP header and its own NAL header in one buffer.
    if (total > VIDEC_RTP_BUF_SIZE - kRtpHdrLen - nalHdr) {
        return false;
    }
    EcDecTndPktItem &first = m->astRing[idx[0]];
    EcDecTndPktItem &last = m->astRing[idx[n - 1]];
    // Worked out while the run is still in the ring, since RebuiltTs walks the entries behind the
    // first one and those are cleared further down.
    const uint32_t rebuiltTs = first.ucRecv == 0 ? RebuiltTs(m, idx[0], f.holes) : first.udwTs;
    uint8_t *dst = first.pucRtp;
    const uint8_t *fnal = first.pucNalu;
    // The new NAL header is built before the payload moves, because the move can overwrite the old
    // fragment header.
    uint8_t hdr[2];
    const uint8_t type = static_cast<uint8_t>(FuHeader(m, first) & (h265 ? 0x3F : 0x1F));
    if (h265) {
        hdr[0] = static_cast<uint8_t>((type << 1) | (fnal[0] & 0x01));
        hdr[1] = fnal[1];
    } else {
        // Start and end bits are dropped and the type joins the NRI: a fragment header of 0x85
        // holds type 5 and gives 0x65. With SVC the NRI comes from the first fragment instead of
        // being set to 3.
        hdr[0] = static_cast<uint8_t>(type | (m->udwIsSvc != 0 ? (fnal[0] & 0x60) : 0x60));
    }
    // Payloads move forward within the first buffer, then the others are appended.
    const uint32_t firstPay = static_cast<uint32_t>(first.sdwNaluLth) - fuHdr;
    std::memmove(dst + kRtpHdrLen + nalHdr, fnal + fuHdr, firstPay);
    std::memcpy(dst + kRtpHdrLen, hdr, nalHdr);
    uint32_t at = kRtpHdrLen + nalHdr + firstPay;
    for (unsigned i = 1; i < n; ++i) {
        EcDecTndPktItem &it = m->astRing[idx[i]];
        const uint32_t pay = static_cast<uint32_t>(it.sdwNaluLth) - fuHdr;
        std::memcpy(dst + at, it.pucNalu + fuHdr, pay);
        at += pay;
    }
    // The unit now begins directly behind the fixed RTP header, so a received first packet may no
    // longer announce CSRC entries. A rebuilt one has its count cleared in DeliverEntry.
    if (first.ucRecv != 0 && (dst[0] & 0x0F) != 0) {
        dst[0] = static_cast<uint8_t>(dst[0] & 0xF0);
    }
    // The merged entry keeps the first fragment's buffer and receive state but takes the end of
    // frame and of group from the last one.
    EcDecTndPktItem merged = first;
    merged.pucNalu = dst + kRtpHdrLen;
    merged.sdwNaluLth = static_cast<int32_t>(total + nalHdr);
    merged.sdwRtpLth = static_cast<int32_t>(at);
    merged.ucMarker = last.ucMarker;
    merged.ucFlag = static_cast<uint8_t>(last.ucFlag & kFlagGroupEnd);
    merged.ucNalType = type;
    for (unsigned i = 1; i < n; ++i) {
        // Returned only now that their payloads are copied. Each fragment buffer is counted once:
        // for three fragments, two here and the merged one in DeliverEntry.
        GiveBack(f, m->astRing[idx[i]]);
    }
    DecItemClear(first);
    // The merged unit has its own header: nothing to restore.
    merged.ucFlag = static_cast<uint8_t>(merged.ucFlag & kFlagGroupEnd);
    // The group end is turned into a plain marker and the flag then cleared. Otherwise
    // DeliverEntry would run the group-end restoring on a header that was just built.
    const bool groupEnd = (merged.ucFlag & kFlagGroupEnd) != 0;
    uint32_t marker = merged.ucMarker & 1u;
    if (groupEnd) {
        marker = m->udwFrmEnd & 1u;
    }
    merged.ucMarker = static_cast<uint8_t>(marker);
    merged.ucFlag = 0;
    DeliverEntry(f, merged, rebuiltTs);
    return true;
}

// Walks the ring from read to write index, delivering what is there and counting what is not.
// Fragments are collected in a run until their end arrives. A nonzero markerFlag forces an
// unfinished run out; with 0 an intact one stays in the ring for the next group. Returns 1 only
// for indices out of range, else 0.
int32_t Flush(EcDecHandle *h, uint32_t markerFlag, bool stnd)
{
    EcDecMgnt *m = h->pMgnt;
    const char *fn = stnd ? "EcDecH264STNDClear" : "EcDecH264RsClear";
    FlushCtx f{m, stnd, stnd ? &m->udwStndBufSnd : &m->udwRsBufSnd};
    uint32_t *pFail = stnd ? &m->udwStndRecFail : &m->udwRSRecoverFail;
    const int32_t rd = m->sdwRdIdx;
    const int32_t wr = m->sdwWrIdx;
    // Without valid indices the order of the packets is unknown, so every buffer is returned
    // undelivered and the ring starts again empty at position 0.
    if (rd < 0 || rd >= static_cast<int32_t>(kRingItems) || wr < 0 || wr >= static_cast<int32_t>(kRingItems)) {
        VIDEC_TRACE_ERR("%s: Chn %d find a WriteIdx(%d) error! ReadIdx(%d), total_idx(%d).", fn, Chn(m),
                        static_cast<int>(wr), static_cast<int>(rd), static_cast<int>(kRingItems));
        DecCountErr(m, kErrFlushIdx);
        for (auto &it : m->astRing) {
            GiveBack(f, it);
        }
        for (auto &it : m->astChk) {
            GiveBack(f, it);
        }
        m->sdwRdIdx = 0;
        m->sdwWrIdx = 0;
        m->sdwKeptIdx = -1;
        return 1;
    }
    // Ring positions of the open unit's fragments. The loop visits a position at most once, so
    // kRingItems entries are enough.
    int32_t run[kRingItems];
    unsigned runLen = 0;
    bool runOpen = false;
    bool runLoss = false;
    const bool merge = m->udwIsFUAProc != 0;
    auto dropRun = [&]() {
        for (unsigned k = 0; k < runLen; ++k) {
            GiveBack(f, m->astRing[run[k]]);
        }
        runLen = 0;
        runOpen = false;
        runLoss = false;
    };
    // Delivery goes in ring order and clears one entry at a time, so RebuiltTs still finds the
    // later fragments when it looks ahead. The first fragment takes the pending holes, the others
    // pass none.
    auto deliverRunUnmerged = [&]() {
        for (unsigned k = 0; k < runLen; ++k) {
            // Every position in the run is a ring position; the wrap says so to the optimiser,
            // which cannot follow the run's bounds through the loop that filled it.
            const unsigned at = static_cast<unsigned>(run[k]) % kRingItems;
            EcDecTndPktItem &e = m->astRing[at];
            DeliverEntry(f, e, e.ucRecv == 0 ? RebuiltTs(m, static_cast<int32_t>(at), f.holes) : e.udwTs);
        }
        runLen = 0;
        runOpen = false;
        runLoss = false;
    };
    bool any = false;
    for (int32_t i = rd; i != wr; i = RingNext(i)) {
        if (m->astRing[i].ucValid != 0) {
            any = true;
            break;
        }
    }
    if (!any && RingCount(m) == 0) {
        VIDEC_TRACE_INFO("%s: Chn %d have no data rtp pkt, chk pkt num %d, return..\n", fn, Chn(m),
                         static_cast<int>((m->udwGrpWord >> 24) & 0xFF));
    }
    int32_t runFirst = -1;
    for (int32_t i = rd; i != wr; i = RingNext(i)) {
        EcDecTndPktItem &it = m->astRing[i];
        // An entry with one of the low four flag bits set is returned without being counted as a
        // loss. kFlagGroupEnd has to lie outside these bits, or the group's last packet would be
        // discarded here.
        if ((it.ucFlag & 0x0F) != 0) {
            VIDEC_TRACE_WARN("%s: Chn %d unused buf data_pkt %d, skip...\n", fn, Chn(m), static_cast<int>(i));
            GiveBack(f, it);
            continue;
        }
        if (it.ucValid == 0) {
            if (it.pucRtp != nullptr) {
                VIDEC_TRACE_ERR("%s: fatal! should be null! Chn %d pkt %d nalu len error %d, rtp len %d", fn, Chn(m),
                                static_cast<int>(i), it.sdwNaluLth, it.sdwRtpLth);
                GiveBack(f, it);
            }
            // A position still empty now was not recovered. The hole is passed on with the next
            // delivered packet, so the output numbering shows the gap, and an open run becomes
            // unusable.
            ++*pFail;
            ++f.holes;
            if (runOpen) {
                runLoss = true;
            }
            VIDEC_TRACE_WARN("%s: Chn %d g_no %d lost pkt %d.\n", fn, Chn(m), static_cast<int>(m->udwGrpWord & 0xF),
                             static_cast<int>(i));
            continue;
        }
        // Anything that is not a fragment closes the open run first, which keeps the output in
        // ring order.
        if (!merge || !IsFu(m, it, stnd)) {
            if (runOpen) {
                // A unit that never ended: its fragments go on as they are.
                if (runLoss) {
                    dropRun();
                } else {
                    deliverRunUnmerged();
                }
            }
            DeliverEntry(f, it, it.ucRecv == 0 ? RebuiltTs(m, i, f.holes) : it.udwTs);
            continue;
        }
        const uint8_t fh = FuHeader(m, it);
        if ((fh & 0x80) != 0) {
            if (runOpen) {
                if (runLoss) {
                    dropRun();
                } else {
                    deliverRunUnmerged();
                }
            }
            runOpen = true;
            runLoss = false;
            runLen = 0;
            runFirst = i;
        } else if (!runOpen) {
            VIDEC_TRACE_WARN("%s: Chn %d first_s 0x%02x error, r_idx = %d, i = %d, lost_pkt: %d.\n", fn, Chn(m),
                             static_cast<unsigned>(fh), static_cast<int>(rd), static_cast<int>(i),
                             static_cast<int>(f.holes));
            // Its start was lost or dropped: the unit cannot be rebuilt.
            GiveBack(f, it);
            continue;
        }
        run[runLen++] = i;
        // A fragment with both start and end bit is a complete run of one and goes through the
        // same merge.
        if ((fh & 0x40) != 0) {
            if (runLoss) {
                VIDEC_TRACE_ERR("%s: Chn %d find a slice end, but slice have lost pkt: %d, %d, i=%d", fn, Chn(m),
                                static_cast<int>(runFirst), static_cast<int>(f.holes), static_cast<int>(i));
                dropRun();
            } else if (!MergeRun(f, run, runLen)) {
                // Too long for one packet: the fragments go on as they are.
                VIDEC_TRACE_ERR("%s: Chn %d merge fu-a pkt %d error, len = %d..", fn, Chn(m),
                                static_cast<int>(runFirst), static_cast<int>(runLen));
                DecCountErr(m, kErrMerge);
                deliverRunUnmerged();
            } else {
                runLen = 0;
                runOpen = false;
            }
        }
    }
    m->sdwKeptIdx = -1;
    if (runOpen && runLen != 0) {
        if (markerFlag == 0 && !runLoss) {
            VIDEC_TRACE_WARN("%s: Chn %d have left data pkt, first_s %d, last_e %d..\n", fn, Chn(m),
                             static_cast<int>(run[0]), static_cast<int>(run[runLen - 1]));
            // The read index moves to the run's first fragment and the write index stays, so new
            // packets join directly behind it. EcDecH264StndRsInit recognises the kept run by
            // sdwKeptIdx and leaves its entries alone.
            m->sdwRdIdx = run[0];
            m->sdwKeptIdx = run[runLen - 1];
        } else if (runLoss) {
            dropRun();
        } else {
            deliverRunUnmerged();
        }
    }
    // Losses at the end of the group still take their numbers.
    m->uwOutSeq = static_cast<uint16_t>(m->uwOutSeq + f.holes);
    f.holes = 0;
    // Covers the whole ring and not just the span from read to write index, so that a buffer left
    // anywhere is returned. Positions of a kept run are the exception: run and runLen still
    // describe it, as neither dropping nor delivering has reset them.
    for (int32_t i = 0; i < static_cast<int32_t>(kRingItems); ++i) {
        EcDecTndPktItem &it = m->astRing[i];
        if (it.pucRtp == nullptr) {
            continue;
        }
        if (m->sdwKeptIdx >= 0) {
            bool kept = false;
            for (unsigned k = 0; k < runLen; ++k) {
                kept = kept || run[k] == i;
            }
            if (kept) {
                continue;
            }
        }
        VIDEC_TRACE_INFO("%s: Chn %d still have valid data pkt in buf queue, need send out: i %d..\n", fn, Chn(m),
                         static_cast<int>(i));
        GiveBack(f, it);
    }
    for (auto &it : m->astChk) {
        GiveBack(f, it);
    }
    DecApplyPendingMode(m);
    return 0;
}

} // namespace

void DecRestoreGroupEnd(const EcDecMgnt *m, uint8_t *nal, int32_t len, uint8_t nalType, bool stnd)
{
    if (len < 1) {
        return;
    }
    if (m->udwVidPtl == VIDEC_PTL_H265) {
        if (!stnd && len >= 2) {
            // The mark is a layer id of all ones, spread over the low bit of byte 0 and the top
            // five bits of byte 1. It goes back to 0 while type and temporal id stay: 0x27 0xF9
            // becomes 0x26 0x01.
            nal[0] = static_cast<uint8_t>(nal[0] & 0xFE);
            nal[1] = static_cast<uint8_t>(nal[1] & 0x07);
            if (nalType == 49 && len >= 3) {
                nal[2] = static_cast<uint8_t>(nal[2] & ~0x20); // the fragment's mark bit
            }
        }
        return;
    }
    if (nalType == 28) {
        if (len >= 2) {
            nal[1] = static_cast<uint8_t>(nal[1] & ~0x20);
        }
        return;
    }
    if (stnd) {
        nal[0] = static_cast<uint8_t>(nal[0] | 0x60);
    } else if (m->udwIsSvc == 0) {
        // The NRI the packet had before marking comes from udwNri: with 2, a header of 0x21
        // becomes 0x41.
        nal[0] = static_cast<uint8_t>((nal[0] & 0x9F) | ((m->udwNri & 3u) << 5));
    }
}

// Reads the mark from the header as it arrived, so it must run before any restoring. On H.264 a
// fragment carries it in bit 0x20 of the fragment header and other units as NRI 1: 0x21 is a group
// end, 0x61 is not. On H.265 only RS has a mark.
bool DecIsGroupEnd(const EcDecMgnt *m, const uint8_t *nal, uint32_t len, uint32_t scheme)
{
    if (len < 1) {
        return false;
    }
    if (m->udwVidPtl == VIDEC_PTL_H265) {
        return scheme == H264_EC_TYPE_RS && len >= 2 && (nal[0] & 0x01) != 0 && (nal[1] & 0xF8) == 0xF8;
    }
    if ((nal[0] & 0x1F) == 28) {
        return len >= 2 && (nal[1] & 0x20) != 0;
    }
    return (nal[0] & 0x60) == 0x20;
}

// Prepares the context for the next group. Run it after a flush: buffers it still finds outside a
// kept run are counted and returned, not delivered.
int32_t EcDecH264StndRsInit(EcDecHandle *h, uint32_t scheme)
{
    if (h == nullptr || h->pMgnt == nullptr) {
        return VIDEC_DEC_ERR_HANDLE_NULL;
    }
    if (scheme != H264_EC_TYPE_STND && scheme != H264_EC_TYPE_RS) {
        return VIDEC_DEC_ERR_CHECK_DATA;
    }
    EcDecMgnt *m = h->pMgnt;
    uint32_t *pSnd = scheme == H264_EC_TYPE_STND ? &m->udwStndBufSnd : &m->udwRsBufSnd;
    m->sdwTndPosCnt = 0;
    m->udwFrmEnd = 0;
    m->udwWholeCnt = 0;
    m->udwFrmEndCnt = 0;
    m->udwPreIsChk = 0;
    m->udwGrpEndSeen = 0;
    m->udwChkNum = 0;
    m->udwGrpPktNum = 0;
    m->udwVirtNum = 0;
    // The planned check count stays: a group whose checks were all lost is judged by it.
    std::memset(m->aucScratch, 0, sizeof(m->aucScratch));
    std::memset(m->aswRsCoef, 0, sizeof(m->aswRsCoef));
    // Only the low byte survives; the gap bits and both packet counts go to 0. The kept run's
    // counts are ORed in below and depend on those bits being clear.
    m->udwGrpWord &= 0xFFu;
    bool keptRun = false;
    if (m->sdwKeptIdx >= 0 && m->sdwKeptIdx < static_cast<int32_t>(kRingItems) && m->sdwRdIdx >= 0 &&
        m->sdwRdIdx < static_cast<int32_t>(kRingItems)) {
        // Counts the kept positions across the wrap. With the read index at kRingItems - 2 and the
        // last kept position at 1, this gives 3 + 1 = 4 packets.
        const uint32_t n = static_cast<uint32_t>((m->sdwKeptIdx - m->sdwRdIdx + kRingItems) % kRingItems) + 1;
        m->udwGrpWord |= (n << 16) | (n << 24);
        keptRun = true;
    } else {
        m->sdwRdIdx = 0;
        m->sdwWrIdx = 0;
        m->sdwKeptIdx = -1;
    }
    for (auto &it : m->astChk) {
        if (it.pucRtp != nullptr) {
            VIDEC_TRACE_ERR("EcDecH264StndRsInit: Chn %d chk pkt buf %d is valid, fatal!!", Chn(m), it.sdwIdx);
            ++*pSnd;
            DecReturn(m, it.pucRtp, static_cast<uint32_t>(it.sdwRtpLth));
        }
        DecItemClear(it);
    }
    for (int32_t i = 0; i < static_cast<int32_t>(kRingItems); ++i) {
        // Compares distances from the read index instead of the positions themselves, which would
        // fail for a run that passes the end of the ring.
        const bool inRun = keptRun && ((i - m->sdwRdIdx + static_cast<int32_t>(kRingItems)) %
                                       static_cast<int32_t>(kRingItems)) <=
                                          ((m->sdwKeptIdx - m->sdwRdIdx + static_cast<int32_t>(kRingItems)) %
                                           static_cast<int32_t>(kRingItems));
        if (inRun) {
            continue;
        }
        EcDecTndPktItem &it = m->astRing[i];
        if (it.pucRtp != nullptr) {
            VIDEC_TRACE_ERR("EcDecH264StndRsInit: Chn %d data pkt buf %d is valid, fatal!!", Chn(m),
                            static_cast<int>(i));
            ++*pSnd;
            DecReturn(m, it.pucRtp, static_cast<uint32_t>(it.sdwRtpLth));
        }
        DecItemClear(it);
    }
    return 0;
}

// Takes over the packet's buffer once the null checks are passed: it is stored, delivered or
// returned, also on the error codes. The caller must not use it afterwards, whatever the result.
int32_t EcDecH264StndRsDealDataPkt(EcDecHandle *h, EcDecTndPktItem *it, uint32_t scheme)
{
    if (h == nullptr || h->pMgnt == nullptr || it == nullptr) {
        return VIDEC_DEC_ERR_HANDLE_NULL;
    }
    EcDecMgnt *m = h->pMgnt;
    const bool stnd = scheme == H264_EC_TYPE_STND;
    uint32_t *pSnd = stnd ? &m->udwStndBufSnd : &m->udwRsBufSnd;
    // The unsigned comparison also rejects negative lengths, since -1 turns into the largest
    // 32-bit value.
    if (static_cast<uint32_t>(it->sdwRtpLth) >= VIDEC_RTP_BUF_SIZE) {
        VIDEC_TRACE_ERR("EcDecH264StndRsDealDataPkt: Chn %d RtpLen(%d) err!", Chn(m), it->sdwRtpLth);
        DecCountErr(m, kErrRingLen);
        ++*pSnd;
        DecReturn(m, it->pucRtp, static_cast<uint32_t>(it->sdwRtpLth));
        return VIDEC_DEC_ERR_RTP_LEN;
    }
    const uint32_t gap = it->udwGap;
    if (gap != 0) {
        m->udwGrpWord = (m->udwGrpWord & ~0xF000u) | 0x1000u;
    }
    const uint32_t count = RingCount(m);
    // The full ring is flushed with marker 1, which keeps no open run, so the init starts from an
    // empty ring. The packet itself is not stored but goes straight to the output callback.
    if (count >= kRingItems) {
        VIDEC_TRACE_WARN("EcDecH264StndRsDealDataPkt: warning! Chn %d data pkt buf is full! data num %d, rtp num %d.\n",
                         Chn(m), static_cast<int>(count), static_cast<int>((m->udwGrpWord >> 24) & 0xFF));
        DecCountErr(m, kErrRingFull);
        if (stnd) {
            (void)EcDecH264STNDClear(h, 1);
        } else {
            (void)EcDecH264RsClear(h, 1);
        }
        (void)EcDecH264StndRsInit(h, scheme);
        ++*pSnd;
        m->pfnSndFullRtpBuf(m->udwChanNo, it->pucRtp, static_cast<uint32_t>(it->sdwRtpLth), 1);
        return VIDEC_DEC_ERR_RING_FULL;
    }
    // The span counts positions including holes, unlike the packet count. One position must stay
    // free after the new packet is placed: if the write index caught up with the read index, a
    // full ring would look empty.
    const uint32_t span = static_cast<uint32_t>((m->sdwWrIdx - m->sdwRdIdx + kRingItems) % kRingItems);
    if (span + gap >= kRingItems - 1) {
        // The holes would run over the packets still held: the group cannot be kept apart.
        VIDEC_TRACE_ERR("EcDecH264StndRsDealDataPkt: Chn %d pos %d err! wr_idx %d, lst_pkt %d.\n", Chn(m),
                        static_cast<int>(m->sdwWrIdx + gap), static_cast<int>(m->sdwWrIdx), static_cast<int>(gap));
        if (stnd) {
            (void)EcDecH264STNDClear(h, 1);
        } else {
            (void)EcDecH264RsClear(h, 1);
        }
        (void)EcDecH264StndRsInit(h, scheme);
        ++*pSnd;
        DecDeliver(m, it->pucRtp, static_cast<uint32_t>(it->sdwRtpLth), gap, 1);
        return 0;
    }
    RingCountAdd(m);
    // The gap leaves its positions empty. In a ring long enough, a write index of 5 and a gap of 2
    // put the packet at 7, leave 5 and 6 as holes, and move the write index to 8.
    const int32_t pos = static_cast<int32_t>((static_cast<uint32_t>(m->sdwWrIdx) + gap) % kRingItems);
    EcDecTndPktItem &slot = m->astRing[pos];
    if (slot.pucRtp != nullptr) {
        VIDEC_TRACE_ERR("EcDecH264StndRsDealDataPkt: Chn %d pkt buf %d is valid, fatal!!", Chn(m),
                        static_cast<int>(pos));
        ++*pSnd;
        DecReturn(m, slot.pucRtp, static_cast<uint32_t>(slot.sdwRtpLth));
    }
    slot = *it;
    slot.sdwIdx = pos;
    // The flag replaces whatever the caller's item carried and is taken from the header before it
    // is restored, as the mark is gone after that.
    slot.ucFlag = DecIsGroupEnd(m, it->pucNalu, static_cast<uint32_t>(it->sdwNaluLth), scheme) ? kFlagGroupEnd : 0;
    m->sdwWrIdx = RingNext(pos);
    m->udwPreIsChk = 0;
    m->udwGrpEndSeen = (slot.ucFlag & kFlagGroupEnd) != 0 ? 1 : 0;
    return 0;
}

// Needs a valid handle, as it is used without a test. In output mode 1 the marker has no effect,
// because that path never keeps an open run.
int32_t EcDecH264STNDClear(EcDecHandle *h, uint32_t marker)
{
    if (h->pMgnt->udwEcOutMode == 1) {
        return EcDecH264STNDClearMode1(h);
    }
    return Flush(h, marker, true);
}

int32_t EcDecH264RsClear(EcDecHandle *h, uint32_t marker)
{
    if (h->pMgnt->udwEcOutMode == 1) {
        return EcDecH264RSClearMode1(h);
    }
    return Flush(h, marker, false);
}

namespace {

// Output mode 1: the group goes on whole, data then checks, with the sender's numbering.
int32_t FlushMode1(EcDecHandle *h, bool stnd)
{
    EcDecMgnt *m = h->pMgnt;
    const char *fn = stnd ? "EcDecH264STNDClearMode1" : "EcDecH264RSClearMode1";
    FlushCtx f{m, stnd, stnd ? &m->udwStndBufSnd : &m->udwRsBufSnd};
    uint32_t *pFail = stnd ? &m->udwStndRecFail : &m->udwRSRecoverFail;
    const int32_t rd = m->sdwRdIdx;
    const int32_t wr = m->sdwWrIdx;
    if (rd < 0 || rd >= static_cast<int32_t>(kRingItems) || wr < 0 || wr >= static_cast<int32_t>(kRingItems)) {
        VIDEC_TRACE_ERR("%s: Chn %d find a WriteIdx(%d) error! ReadIdx(%d), total_idx(%d).", fn, Chn(m),
                        static_cast<int>(wr), static_cast<int>(rd), static_cast<int>(kRingItems));
        DecCountErr(m, kErrFlushIdx);
        for (auto &it : m->astRing) {
            GiveBack(f, it);
        }
        for (auto &it : m->astChk) {
            GiveBack(f, it);
        }
        m->sdwRdIdx = 0;
        m->sdwWrIdx = 0;
        m->sdwKeptIdx = -1;
        return 1;
    }
    // The checks the sender sent: RS the planned ones, STND those in the send mask.
    bool failed[kChkItems] = {};
    uint32_t nChk = 0;
    if (stnd) {
        nChk = m->udwChkNum < 16 ? m->udwChkNum : 16;
        const int32_t ready = EcDecH264STNDReCreateChkPkt(h, &m->pstStore->stCur, failed);
        VIDEC_TRACE_INFO("%s: Chn %d %d chk pkts ready.\n", fn, Chn(m), static_cast<int>(ready));
    } else {
        const uint32_t cp = m->udwChkNum < kRsMaxChk ? m->udwChkNum : kRsMaxChk;
        // No more checks than the plan names, even if the group could hold more: 3 planned of 4
        // gives 3.
        nChk = m->udwPlanChk < cp ? m->udwPlanChk : cp;
    }
    // For STND a check outside the send mask was never sent and so cannot be missing, unless its
    // rebuilding failed. This lambda reads failed, which therefore has to be filled first.
    auto sent = [&](uint32_t k) { return !stnd || ((m->udwSndMask >> k) & 1u) != 0 || failed[k]; };
    bool complete = nChk != 0;
    for (uint32_t k = 0; k < nChk; ++k) {
        complete = complete && (m->astChk[k].ucValid != 0 || !sent(k));
    }
    const uint32_t cp = m->udwChkNum;
    const uint32_t flag = complete ? 1u : 0u;
    // The data go on as they travelled, the group-end mark kept, so that a further receiver can
    // still decode the group.
    for (int32_t i = rd; i != wr; i = RingNext(i)) {
        EcDecTndPktItem &it = m->astRing[i];
        if ((it.ucFlag & 0x0F) != 0) {
            VIDEC_TRACE_WARN("%s: Chn %d unused buf data_pkt %d, skip...\n", fn, Chn(m), static_cast<int>(i));
            GiveBack(f, it);
            continue;
        }
        if (it.ucValid == 0) {
            if (it.pucRtp != nullptr) {
                VIDEC_TRACE_ERR("%s: should be null! Chn %d pkt %d nalu len err %d, rtp len %d", fn, Chn(m),
                                static_cast<int>(i), it.sdwNaluLth, it.sdwRtpLth);
                GiveBack(f, it);
            }
            ++*pFail;
            ++f.holes;
            continue;
        }
        uint8_t *p = it.pucRtp;
        uint32_t ts = it.udwTs;
        if (it.ucRecv == 0) {
            ts = RebuiltTs(m, i, f.holes);
            p[4] = static_cast<uint8_t>(ts >> 24);
            p[5] = static_cast<uint8_t>(ts >> 16);
            p[6] = static_cast<uint8_t>(ts >> 8);
            p[7] = static_cast<uint8_t>(ts);
            p[0] = static_cast<uint8_t>(p[0] & 0xF0);
        }
        const bool groupEnd = (it.ucFlag & kFlagGroupEnd) != 0;
        const uint32_t frameEnd = groupEnd ? (m->udwFrmEnd & 1u) : (it.ucMarker & 1u);
        // Without SVC the group's last data packet goes out with its marker cleared. The frame end
        // is kept apart in frameEnd, so that the prediction below still moves on by a step.
        const uint32_t marker = groupEnd && m->udwIsSvc == 0 ? 0u : frameEnd;
        p[1] = static_cast<uint8_t>((p[1] & 0x7F) | (marker != 0 ? 0x80 : 0));
        ++*f.pSnd;
        DecDeliver(m, p, static_cast<uint32_t>(it.sdwRtpLth), f.holes, flag);
        m->udwRunTs = ts + (frameEnd != 0 ? m->udwFrmStep : 0);
        f.holes = 0;
        DecItemClear(it);
    }
    const bool h265 = m->udwVidPtl == VIDEC_PTL_H265;
    // Saved here and put back after the loop, so that delivering checks cannot shift the time
    // predicted for the next data packet.
    const uint32_t runTs = m->udwRunTs;
    for (uint32_t k = 0; k < nChk; ++k) {
        EcDecTndPktItem &c = m->astChk[k];
        if (c.ucValid == 0) {
            if (sent(k)) {
                VIDEC_TRACE_WARN("%s: Chn %d, curr group lost a chk packet %d, c_nodes %d, d_nodes %d", fn, Chn(m),
                                 static_cast<int>(k), static_cast<int>(cp), static_cast<int>(m->udwGrpPktNum));
                ++f.holes;
            }
            continue;
        }
        // Back to the emulation-protected form it travelled in (STND checks carry the one-byte
        // SEI header on every protocol).
        const uint32_t hl = (h265 && !stnd ? 2u : 1u) + 1u + c.ucPtSizeLen;
        const uint32_t rl = hl + c.uwPtSize + 1u;
        uint8_t *nal = c.pucNalu - hl;
        // The escaped form can be longer and is written over the original, so the source is copied
        // to the scratch buffer first. The output limit is the room left behind nal. A check too
        // long for the scratch buffer takes the same error path as a failed conversion.
        const int32_t e = rl <= kScratchLen ? (std::memcpy(m->aucScratch, nal, rl),
                                               EcEncH264TndRbspToEbsp(nal, m->aucScratch, rl, VIDEC_RTP_BUF_SIZE - static_cast<uint32_t>(nal - c.pucRtp)))
                                            : -1;
        if (e < 0) {
            VIDEC_TRACE_ERR("%s: Chn %d chk pkt %d rbsp->ebsp error.\n", fn, Chn(m), static_cast<int>(k));
            GiveBack(f, c);
            ++f.holes;
            continue;
        }
        ++*f.pSnd;
        DecDeliver(m, c.pucRtp, static_cast<uint32_t>(nal - c.pucRtp) + static_cast<uint32_t>(e), f.holes, flag);
        f.holes = 0;
        DecItemClear(c);
    }
    m->udwRunTs = runTs;
    m->uwOutSeq = static_cast<uint16_t>(m->uwOutSeq + f.holes);
    // No run is ever left over in this mode, so the next init resets both ring indices.
    m->sdwKeptIdx = -1;
    for (auto &it : m->astRing) {
        if (it.pucRtp != nullptr) {
            VIDEC_TRACE_INFO("%s: Chn %d still have valid data pkt in buf queue, need send out: i %d..\n",
                             stnd ? "EcDecH264STNDClear" : "EcDecH264RsClear", Chn(m), static_cast<int>(it.sdwIdx));
        }
        GiveBack(f, it);
    }
    for (auto &it : m->astChk) {
        GiveBack(f, it);
    }
    DecApplyPendingMode(m);
    return 0;
}

} // namespace

int32_t EcDecH264RSClearMode1(EcDecHandle *h) { return FlushMode1(h, false); }

int32_t EcDecH264STNDClearMode1(EcDecHandle *h) { return FlushMode1(h, true); }

// Finds where the group's data begin by counting back udwGrpPktNum positions from the write index,
// and returns how many of those positions are empty. It changes nothing in the ring.
int32_t EcDecH264STNDSearchDataPktPos(EcDecHandle *h, int32_t *pFirst)
{
    EcDecMgnt *m = h->pMgnt;
    const uint32_t d = m->udwGrpPktNum < kRingItems ? m->udwGrpPktNum : kRingItems;
    // Adding kRingItems before subtracting keeps the unsigned value from going below zero, which
    // holds because d is capped above. With a write index of 3 and five packets the group starts
    // at kRingItems - 2.
    const int32_t first = static_cast<int32_t>((static_cast<uint32_t>(m->sdwWrIdx) + kRingItems - d) % kRingItems);
    if (pFirst != nullptr) {
        *pFirst = first;
    }
    int32_t holes = 0;
    for (uint32_t j = 0; j < d; ++j) {
        if (m->astRing[(static_cast<uint32_t>(first) + j) % kRingItems].ucValid == 0) {
            ++holes;
        }
    }
    return holes;
}

} // namespace videc
