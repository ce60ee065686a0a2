// STND: groups of a fixed number of similar-sized fragments, possibly spanning frames. Fragments
// go out at once while their payloads are exclusive-ored into the check packets the matrix names;
// the check packets follow when the group closes.
#include <cstring>

#include "videc_enc_internal.h"

namespace videc {

namespace {

constexpr uint8_t kSeiNal = 0x06;
constexpr uint8_t kSeiStnd = 170;

// Judges by the first payload byte alone. 0x65 & 0x1F is 5, an IDR slice; 7 and 8 are the sequence
// and picture parameter sets, which come ahead of such a picture. A packet with no payload counts
// as not starting one.
bool StartsIPicture(const uint8_t *pkt, uint32_t len)
{
    const unsigned off = RtpPayloadOff(pkt);
    if (off >= len) {
        return false;
    }
    const unsigned t = pkt[off] & 0x1F;
    return t == 5 || t == 7 || t == 8;
}

// Passes the waiting fragments into the group; true when the group ended with them.
bool EcEncH264STndChkPktAndSndDataPkt(EcEncHandle *h, bool close)
{
    EcEncMgnt *m = h->pMgnt;
    const Matrix &mat = *EcEncH264GetSTndMat(m->ucStndMatIdx);
    // Drains the ring from the read index. When a group ends, the loop returns with the rest still
    // waiting, so the caller must send the check packets and reset the counters before calling
    // again.
    while (m->udwPktsWaiting != 0) {
        PktSlot &slot = m->astPkt[m->uwRdIdx];
        uint8_t *pkt = slot.pBuf;
        const uint32_t len = slot.udwLen;
        slot = PktSlot{};
        m->uwRdIdx = static_cast<uint16_t>((m->uwRdIdx + 1) % kStoreSlots);
        --m->udwPktsWaiting;
        if (pkt == nullptr) {
            VIDEC_TRACE_ERR("EcEncH264STndChkPktAndSndDataPkt: chn %d data pkt %d is NULL!\n",
                            static_cast<int>(m->udwChanNo), static_cast<int>(m->udwDataPktNum));
            continue;
        }
        // The fragment's place in the group is also its column in the matrix, so it must not
        // advance until the parity loop below is done.
        const uint32_t b = m->udwDataPktNum;
        // The waiting count is already lowered, so zero means this is the final waiting fragment.
        // With udwGrpPktNum at 10, b = 9 ends the group even without close; with close set, a
        // shorter group ends here too.
        const bool last = b + 1 >= m->udwGrpPktNum || (close && m->udwPktsWaiting == 0);
        if (last) {
            // Runs before marker and payload are read, so the parity covers the packet as this
            // call leaves it.
            EcEncMarkGroupEnd(m, pkt, true);
        }
        const unsigned off = RtpPayloadOff(pkt);
        // A header that reaches past the packet gives payload 0: the fragment still takes a column
        // and adds its marker, but no bytes.
        const uint32_t payload = off < len ? len - off : 0;
        const uint32_t marker = RtpMarker(pkt);
        for (unsigned i = 0; i < mat.chkNum; ++i) {
            if (!Covers(mat, i, b) || ((m->udwSndMask >> i) & 1u) == 0) {
                continue;
            }
            ChkSlot &s = m->astChk[i];
            // A check row gets its buffer from the first fragment it covers. A row that no
            // fragment reached keeps a null buffer, which the sending side uses to drop it from
            // the mask.
            if (s.pBuf == nullptr) {
                int32_t r = 0;
                s.pBuf = EcEncGetBuf(m, &r);
                if (s.pBuf == nullptr) {
                    if (r == -1) {
                        VIDEC_TRACE_ERR("EcEncH264STndChkPktAndSndDataPkt: verify buffer length %d error! chn %d\n",
                                        0, static_cast<int>(m->udwChanNo));
                    } else {
                        VIDEC_TRACE_ERR("EcEncH264STndChkPktAndSndDataPkt: fail to get verify buffer! chn %d\n",
                                        static_cast<int>(m->udwChanNo));
                    }
                    continue;
                }
                ++m->udwStndBufGet;
                // Zeroing the whole buffer lets a later, longer payload be added directly. After
                // payloads of 100 and 140 bytes, bytes 100 to 139 hold the second one unchanged,
                // as if the first had been padded with zeros.
                std::memset(s.pBuf, 0, VIDEC_RTP_BUF_SIZE);
                s.udwLen = 0;
                s.udwLenField = 0;
                s.udwMarkField = 0;
            }
            // Zero padding to a multiple of four changes nothing in an exclusive-or.
            const uint8_t *d = pkt + off;
            for (uint32_t j = 0; j < payload; ++j) {
                s.pBuf[j] ^= d[j];
            }
            // The block is as long as the longest payload, while the length parity lets a receiver
            // work out a lost length: 100 ^ 140 = 232, and 232 ^ 100 gives 140 back.
            s.udwLen = payload > s.udwLen ? payload : s.udwLen;
            s.udwLenField ^= payload;
            s.udwMarkField ^= marker;
        }
        // The frame end moves from the data packet to the last check packet, which follows it. The
        // marker bit is cleared only after the marker parity has taken in its original value, and
        // uwFrmEnd carries it over to the check packets.
        if (last && marker != 0) {
            m->uwFrmEnd = 1;
            pkt[1] = static_cast<uint8_t>(pkt[1] & 0x7F);
        }
        ++m->udwStndBufSnd;
        m->udwCurDByts += payload;
        // The header is saved while the packet is still held here; after EcEncSend the buffer is
        // not touched again.
        std::memcpy(m->aucGrpHdr, pkt, kRtpHdrLen);
        EcEncSend(m, pkt, len);
        ++m->udwDataPktNum;
        if (last) {
            return true;
        }
    }
    return false;
}

// Sends the check packets of the group; returns how many were sent.
int32_t EcEncH264STndSndChkPkts(EcEncHandle *h)
{
    EcEncMgnt *m = h->pMgnt;
    const Matrix &mat = *EcEncH264GetSTndMat(m->ucStndMatIdx);
    // Starts from the planned rows and drops those without a buffer, so the mask that travels and
    // the last flag match what can be sent. A plan of 0x7 with row 1 missing becomes 0x5.
    uint32_t mask = m->udwSndMask;
    for (unsigned i = 0; i < mat.chkNum; ++i) {
        if (m->astChk[i].pBuf == nullptr) {
            mask &= ~(1u << i);
        }
    }
    int32_t sent = 0;
    for (unsigned i = 0; i < mat.chkNum; ++i) {
        ChkSlot &s = m->astChk[i];
        // Tests the plan, not the reduced mask, so a row left out on purpose is traced as
        // information and a planned row without a buffer as an error.
        if (((m->udwSndMask >> i) & 1u) == 0) {
            VIDEC_TRACE(JBXV_TRACE_INFO,
                        "EcEncH264STndSndChkPkts: chk pkt %d is ignored of chn %d, grp_pkt_num %d, mask = 0x%08x "
                        "0x%08x.",
                        static_cast<int>(i), static_cast<int>(m->udwChanNo), static_cast<int>(m->udwDataPktNum),
                        m->udwSndMask, mask);
            continue;
        }
        if (s.pBuf == nullptr) {
            VIDEC_TRACE_ERR("EcEncH264STndSndChkPkts: chk pkt %d is NULL of chn %d, grp_pkt_num %d.\n",
                            static_cast<int>(i), static_cast<int>(m->udwChanNo), static_cast<int>(m->udwDataPktNum));
            continue;
        }
        // True when no higher row remains. With mask 0x5, row 0 leaves 0x5 >> 1 = 2 and is not
        // last; row 2 leaves 0 and is.
        const bool last = (mask >> (i + 1)) == 0;
        const uint32_t l = s.udwLen;
        uint8_t *st = m->aucStaging;
        unsigned p = 0;
        st[p++] = kSeiNal;
        st[p++] = kSeiStnd;
        // The size counts the parity block and seven trailer bytes: two of flags, two of mask, two
        // of length parity and one packet count. The closing 0x80 is the trailing stop bit and is
        // not counted.
        p += WriteSeiSize(st + p, l + 7);
        std::memcpy(st + p, s.pBuf, l);
        p += l;
        // Bits 0..15 little-endian; the send mask in bytes 2-3 big-endian.
        const uint32_t low = (m->udwStndGrpNo & 0xFu) | ((m->ucStndMatIdx & 0xFu) << 4) | (uint32_t{m->uwFrmEnd} << 8) |
                             ((s.udwMarkField & 1u) << 9) | ((i & 0xFu) << 11) | ((last ? 1u : 0u) << 15);
        // For group 3, matrix 2, frame end set, marker parity 0 and row 1 as the last, low is
        // 0x8923 and the bytes go out as 0x23, 0x89.
        st[p++] = static_cast<uint8_t>(low);
        st[p++] = static_cast<uint8_t>(low >> 8);
        st[p++] = static_cast<uint8_t>(mask >> 8);
        st[p++] = static_cast<uint8_t>(mask);
        st[p++] = static_cast<uint8_t>(s.udwLenField >> 8);
        st[p++] = static_cast<uint8_t>(s.udwLenField);
        // The real number of fragments, which is below udwGrpPktNum when the group was closed
        // early.
        st[p++] = static_cast<uint8_t>(m->udwDataPktNum);
        st[p++] = 0x80;
        if (EcEncSendStagedChk(m, s, p, last && m->uwFrmEnd != 0, &m->udwStndBufSnd, "EcEncH264STndSndChkPkts", i)) {
            ++sent;
        }
    }
    return sent;
}

// After a group that ended with a fragment: its check packets, and the next group starts empty.
void StndGroupDone(EcEncHandle *h)
{
    EcEncMgnt *m = h->pMgnt;
    (void)EcEncH264STndSndChkPkts(h);
    // The resets follow the sending because the check packets carry the group number, the fragment
    // count and the frame end flag of the group just finished.
    m->udwFrmsInGrp = 0;
    // Wraps from 15 to 0, matching the four bits the trailer has for it.
    m->udwStndGrpNo = (m->udwStndGrpNo + 1) % 16;
    m->udwDataPktNum = 0;
    m->uwFrmEnd = 0;
    EcEncRtnChkSlots(m);
}

bool StndTake(EcEncHandle *h, bool close) { return EcEncH264STndChkPktAndSndDataPkt(h, close); }

uint32_t StndCap(const EcEncMgnt *m) { return m->udwGrpPktNum; }

// Hands the shared grouping helpers this scheme's way to take fragments, finish a group and tell
// its capacity.
const EcEncGroupOps kStndOps{StndTake, StndGroupDone, StndCap};

int32_t StndClose(EcEncHandle *h, const char *fn)
{
    EcEncMgnt *m = h->pMgnt;
    m->ucUnitHold = kUnitNone;
    // A group that ends inside what is waiting is sent with its checks; the rest ends the last.
    while (m->udwPktsWaiting != 0 && EcEncH264STndChkPktAndSndDataPkt(h, true) && m->udwPktsWaiting != 0) {
        StndGroupDone(h);
    }
    // Sends the checks of the final group. An empty group has no check buffers, so nothing is sent
    // and the group number stays; it moves on only if a check packet went out.
    if (EcEncH264STndSndChkPkts(h) > 0) {
        m->udwStndGrpNo = (m->udwStndGrpNo + 1) % 16;
    }
    m->udwDataPktNum = 0;
    m->udwFrmsInGrp = 0;
    m->uwFrmEnd = 0;
    EcEncDropLeftovers(m, fn, static_cast<int>(m->udwStndGrpNo));
    EcEncRtnChkSlots(m);
    return 0;
}

} // namespace

// An index out of range yields the kStndMatByBand entry rather than null, which is why callers
// dereference the result without a test.
const Matrix *EcEncH264GetSTndMat(unsigned idx) { return idx < kStndMatNum ? &kStnd[idx] : &kStnd[kStndMatByBand]; }

const EcEncGroupOps &EcEncH264STndGroupOps() { return kStndOps; }

int32_t EcEncH264STndInitClear(EcEncHandle *h) { return StndClose(h, "EcEncH264STndInitClear"); }

int32_t EcEncH264STndClear(EcEncHandle *h)
{
    EcEncMgnt *m = h->pMgnt;
    // Must precede the close: the check packets read uwFrmEnd, and the last packet taken may have
    // ended its frame. The init variant above leaves this out and applies no pending parameters.
    m->uwFrmEnd = static_cast<uint16_t>(m->uwFrmEnd | (m->udwPreMarker != 0 ? 1 : 0));
    const int32_t ret = StndClose(h, "EcEncH264STndClear");
    if (m->udwParamsChange >= 1 && m->udwParamsChange <= kPendingMax) {
        (void)EcEncConfigParams(h, 1);
    }
    return ret;
}

int32_t EcEncH264STndProcessCheckParam(EcEncHandle *h, const uint8_t *pkt)
{
    return EcEncCheckProcessArgs(h, pkt, "EcEncH264STndProcess");
}

// Returns 1 when the packet is still to be protected, and 0 when protection is off and the packet
// has already been sent plain. Marker and timestamp are filled in either way.
int32_t EcEncH264STndProcessIsOpen(EcEncHandle *h, uint8_t *pkt, uint32_t len, uint32_t *pMarker, uint32_t *pTs)
{
    EcEncMgnt *m = h->pMgnt;
    *pTs = RtpTs(pkt);
    *pMarker = RtpMarker(pkt);
    m->udwCurTs = *pTs;
    ++m->udwStndBufGet;
    m->ucCurOpen = m->udwOpenFlag != 0 ? 1 : 0;
    if (m->ucCurOpen != 0) {
        return 1;
    }
    EcEncTakeHeldUnit(h);
    EcEncSendPlain(m, pkt, len, &m->udwStndBufSnd);
    m->udwPreMarker = *pMarker;
    m->udwPreTs = *pTs;
    return 0;
}

int32_t EcEncH264STndProcess(EcEncHandle *h, uint8_t *pkt, uint32_t len)
{
    const int32_t chk = EcEncH264STndProcessCheckParam(h, pkt);
    if (chk != 0) {
        return chk;
    }
    EcEncMgnt *m = h->pMgnt;
    uint32_t marker = 0;
    uint32_t ts = 0;
    EcEncUnitBegins(h, pkt, len);
    // Decided before the packet is cut and before the previous marker and timestamp are
    // overwritten.
    const bool goesOn = EcEncUnitGoesOn(m, pkt, len);
    if (EcEncH264STndProcessIsOpen(h, pkt, len, &marker, &ts) == 0) {
        return 0;
    }
    if (EcEncIsAggregation(m, pkt, len)) {
        // An aggregation packet cannot be re-cut into fragments: it goes out between groups,
        // unprotected.
        if (m->udwDataPktNum != 0 || m->udwPktsWaiting != 0) {
            (void)EcEncH264STndClear(h);
            // Closing may apply pending parameters and so change the scheme. The packet has been
            // neither cut nor sent at this point, so the caller can pass it to the new one.
            if (m->ucEcType != EcType::Stnd) {
                return kRedispatch;
            }
        }
        EcEncSendPlain(m, pkt, len, &m->udwStndBufSnd);
        m->udwPreMarker = marker;
        m->udwPreTs = ts;
        m->udwPreIsI = 0;
        return 0;
    }
    const bool isI = StartsIPicture(pkt, len);
    if (EcEncCloseAtFrameStart(h, isI, ts, EcEncH264STndClear, EcType::Stnd, "EcEncH264STndProcess") != 0) {
        return kRedispatch;
    }
    std::memcpy(m->aucRtpHdr, pkt, kRtpHdrLen);
    const unsigned off = RtpPayloadOff(pkt);
    const bool fuA = off < len && (pkt[off] & 0x1F) == 28;
    const int32_t frags = fuA ? VidCutRfc3984FuAPkt(h, pkt, len) : VidRfc3984FragUnitA(h, pkt, len);
    m->udwPreMarker = marker;
    m->udwPreTs = ts;
    // No fragment was made, so the buffer is given back here and the caller gets an error instead
    // of a silent loss.
    if (frags == 0) {
        EcEncRtnBuf(m, pkt);
        return VIDEC_ENC_ERR_PKT_REFUSED;
    }
    const UnitStep step = EcEncUnitStep(m, goesOn, m->udwGrpPktNum);
    if (step == UnitStep::Hold) {
        return 0;
    }
    if (step == UnitStep::Ended && EcEncUnitCrossesGroup(m, m->udwGrpPktNum)) {
        EcEncCloseBeforeUnit(h, kStndOps);
    }
    // Adding the marker counts finished frames: with uwMultiFrm at 3, the third marker asks for
    // the group to be closed.
    m->udwFrmsInGrp += marker;
    // Pending parameters are looked at only when the take reports true, so a change that arrives
    // in mid-group waits.
    if (EcEncTakeWaiting(h, m->udwFrmsInGrp >= m->uwMultiFrm, kStndOps) && m->udwParamsChange >= 1 &&
        m->udwParamsChange <= kPendingMax) {
        (void)EcEncConfigParams(h, 1);
    }
    return 0;
}

} // namespace videc
