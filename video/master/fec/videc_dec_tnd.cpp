// TND decoding for H.264/H.265: a group's check packets come first and list a one-byte
// fingerprint for every data position; data packets travel unchanged and are placed by their
// fingerprint, lost ones are rebuilt by peeling over the sparse XOR matrix.
#include <cstring>

#include "videc_dec_internal.h"

namespace videc {

namespace {

// Both limits are compared after a cast to unsigned, so a negative length becomes a huge value and
// fails the same test. The first bounds a check's whole packet but a data packet's NAL unit alone.
constexpr uint32_t kTndMaxRtp = 1599;
constexpr uint32_t kTndMaxNal = 1600;
constexpr unsigned kTndXorAt = 10; // NAL header, payload type and the 8 size bytes come first
constexpr unsigned kTndMatNum = 9;

// Checks expected for p = 1..5 data packets and for 6 or more, per matrix.
constexpr uint8_t kTndChkExpected[kTndMatNum][6] = {
    {1, 1, 1, 1, 1, 1}, {3, 3, 4, 4, 4, 4}, {2, 4, 4, 4, 4, 4}, {2, 3, 5, 5, 5, 5}, {2, 4, 5, 5, 5, 5},
    {6, 6, 6, 6, 6, 6}, {3, 5, 6, 6, 6, 6}, {3, 4, 4, 4, 5, 6}, {1, 1, 1, 1, 1, 1},
};

int Chn(const EcDecMgnt *m) { return static_cast<int>(m->udwChanNo); }

// Adds the last four bytes modulo 256, or all bytes if there are fewer than four, so an empty unit
// gives 0. The bytes FF 02 03 04 add up to 0x108 and give 0x08. Different packets can share a
// value, so a match is a strong hint of position, not proof.
uint8_t Fingerprint(const uint8_t *nal, uint32_t len)
{
    if (len < 4) {
        uint8_t s = 0;
        for (uint32_t i = 0; i < len; ++i) {
            s = static_cast<uint8_t>(s + nal[i]);
        }
        return s;
    }
    return static_cast<uint8_t>(nal[len - 1] + nal[len - 2] + nal[len - 3] + nal[len - 4]);
}

// The group word packs the open group's state: bits 0-3 group number, 4-7 matrix, 8-11 non-zero
// once a check has arrived, 12-15 non-zero once a data position was skipped, 16-23 data packet
// count, and a packet count on top. With the top byte left out, 0x050123 is group 3 with matrix 2,
// an arrived check, no loss and 5 data packets.
unsigned GrpMat(const EcDecMgnt *m) { return (m->udwGrpWord >> 4) & 0xF; }
unsigned GrpData(const EcDecMgnt *m) { return (m->udwGrpWord >> 16) & 0xFF; }
bool GrpCheckSeen(const EcDecMgnt *m) { return ((m->udwGrpWord >> 8) & 0xF) != 0; }
bool GrpLoss(const EcDecMgnt *m) { return ((m->udwGrpWord >> 12) & 0xF) != 0; }
// Replaces just the loss bits, so group number, matrix and counts survive.
void SetLoss(EcDecMgnt *m) { m->udwGrpWord = (m->udwGrpWord & ~0xF000u) | 0x1000u; }

// Tests for a held buffer rather than for ucValid, because it is buffers that have to be delivered
// or given back before the slots are reused.
bool AnyHeld(const EcDecMgnt *m)
{
    for (const auto &it : m->astTnd) {
        if (it.pucRtp != nullptr) {
            return true;
        }
    }
    return false;
}

// The order matters: Recover needs the checks and data still in their slots, Clear then empties
// the slots and drops the counts from the group word, and Init resets the position counters that
// Clear leaves alone. A failed rebuild does not stop the flush; its position simply stays a hole.
void CloseGroup(EcDecHandle *h, uint32_t marker)
{
    (void)EcDecH264TNDRecover(h);
    (void)EcDecH264TNDClear(h, marker);
    (void)EcDecH264TNDInit(h);
}

// Ends ownership of a refused check: the buffer goes back here, so the packet must not be touched
// after the error code is returned. udwH264TndBufSnd rises whenever a buffer leaves, whether
// delivered or given back.
int32_t RefuseCheck(EcDecMgnt *m, EcDecTndPktItem *it, unsigned site, int32_t code)
{
    DecCountErr(m, site);
    ++m->udwH264TndBufSnd;
    DecReturn(m, it->pucRtp, static_cast<uint32_t>(it->sdwRtpLth));
    return code;
}

// Used for data packets that get no slot in a group. They still carry their input gap, while
// packets flushed from a group pass a gap of 0 because the flush has already numbered the holes.
void DeliverAtOnce(EcDecMgnt *m, EcDecTndPktItem *it, uint32_t gap)
{
    ++m->udwH264TndBufSnd;
    DecDeliver(m, it->pucRtp, static_cast<uint32_t>(it->sdwRtpLth), gap, m->uwEcType != H264_EC_TYPE_NONE ? 1 : 0);
}

// Rebuilds data position p from check item c. Output mode 0 works in the check's own buffer; mode 1
// passes the check on too, so the data packet is rebuilt in a buffer of its own.
int32_t RecoverOne(EcDecMgnt *m, const Matrix &mat, unsigned c, unsigned p, unsigned n)
{
    // Slots 0 to dataNum-1 hold data and the checks follow, so check c sits at dataNum + c.
    EcDecTndPktItem &chk = m->astTnd[mat.dataNum + c];
    const uint32_t xl = static_cast<uint32_t>(chk.sdwNaluLth);
    // All lengths are tested before the first byte is changed. A covered packet longer than the
    // check's XOR block would make the loop below write past that block, and stopping here leaves
    // the check intact in its slot.
    for (unsigned j = 0; j < n && j < mat.dataNum; ++j) {
        const EcDecTndPktItem &d = m->astTnd[j];
        if (j != p && Covers(mat, c, j) && d.ucValid != 0 &&
            (static_cast<uint32_t>(d.sdwNaluLth) > xl || static_cast<uint32_t>(d.sdwNaluLth) > kTndMaxNal)) {
            VIDEC_TRACE_ERR("EcDecH264TNDRecover: Chn %d uwPktLen is error.\n", Chn(m));
            DecCountErr(m, kErrTndRecLen);
            return VIDEC_DEC_ERR_RTP_LEN;
        }
    }
    const bool own = m->udwEcOutMode == 1;
    uint8_t *buf = chk.pucRtp;
    uint8_t *x = chk.pucNalu;
    uint32_t bufLen = static_cast<uint32_t>(chk.sdwRtpLth);
    if (own) {
        int32_t rr = 0;
        uint32_t size = 0;
        // Without a buffer the check stays unused in its slot, so a later pass can try it again.
        buf = DecGetBuf(m, xl + kRtpHdrLen, &rr, &size);
        if (buf == nullptr) {
            VIDEC_TRACE_ERR("EcDecH264TNDRecover: fail to get a free buf for recover data pkt Chn%d, g_no%d,chk_pkt_idx "
                            "%d, rtn 0x%08x, pt 0x%08x, buf szie %d.\n",
                            Chn(m), static_cast<int>(m->udwGrpWord & 0xF), static_cast<int>(c),
                            static_cast<unsigned>(rr), 0u, static_cast<int>(size));
            DecCountErr(m, kErrTndRecBuf);
            return VIDEC_DEC_ERR_MEM_EMPTY;
        }
        ++m->udwH264TndBufGet;
        bufLen = VIDEC_RTP_BUF_SIZE;
        std::memcpy(buf, chk.pucRtp, kRtpHdrLen);
        std::memcpy(buf + kRtpHdrLen, chk.pucNalu, xl);
        x = buf + kRtpHdrLen;
    }
    // A failed rebuild gives back the buffer it worked in: mode 0 the spent check, mode 1 its own.
    auto fail = [&](unsigned site, int32_t code) {
        DecCountErr(m, site);
        ++m->udwH264TndBufSnd;
        DecReturn(m, buf, bufLen);
        // In mode 0 the check has been XORed over and its buffer is gone, so the slot must be
        // emptied too. Otherwise the check could be used again and the buffer given back twice.
        if (!own) {
            DecItemClear(chk);
            --m->sdwCurTotalPkts;
        }
        return code;
    };
    // The check carries the sum of the lengths it covers. Taking off those that are present leaves
    // the missing one: 3000 less 1200 and 1000 gives 800.
    uint32_t lenField = chk.udwChkLen;
    for (unsigned j = 0; j < n && j < mat.dataNum; ++j) {
        const EcDecTndPktItem &d = m->astTnd[j];
        if (j == p || !Covers(mat, c, j) || d.ucValid == 0) {
            continue;
        }
        // A packet shorter than the block changes just its own bytes, which amounts to padding it
        // with zeros.
        for (int32_t b = 0; b < d.sdwNaluLth; ++b) {
            x[b] ^= d.pucNalu[b];
        }
        lenField -= static_cast<uint32_t>(d.sdwNaluLth);
    }
    // Working in 16 bits keeps the result right when the sum has wrapped: a total of 66000 is
    // carried as 464, and 464 less 65000 gives 1000 after the mask.
    const uint32_t rec = lenField & 0xFFFFu;
    if (rec < 1 || rec > xl) {
        VIDEC_TRACE_ERR("EcDecH264TNDRecover: Chn %d wrong recover length: %d, %d, %d\n", Chn(m),
                        static_cast<int>(rec), static_cast<int>(xl), static_cast<int>(p));
        return fail(kErrTndRecLen, VIDEC_DEC_ERR_RTP_LEN);
    }
    // The length came from subtraction alone, so the rebuilt bytes are compared with the
    // fingerprint the group's first check listed for this position. This catches a check that does
    // not belong to these data packets.
    const uint8_t fp = Fingerprint(x, rec);
    if (fp != m->aucChkBytes[p]) {
        VIDEC_TRACE_ERR("EcDecH264TNDRecover: Chn %d Tnd error: receive the wrong check packets, "
                        "RecoverucCheckByte(%d), ReciveucCheckByte(%d)",
                        Chn(m), static_cast<int>(fp), static_cast<int>(m->aucChkBytes[p]));
        return fail(kErrTndWrongChk, VIDEC_DEC_ERR_TND_WRONG_CHK);
    }
    // In mode 0 source and target overlap inside the check's own buffer, since the XOR block
    // starts further in than the place for the NAL unit; memcpy would not be allowed here. In mode
    // 1 both are the same address.
    std::memmove(buf + kRtpHdrLen, x, rec);
    // Sets RTP version 2 with no padding, extension or contributing sources, so the payload starts
    // right after the fixed header.
    buf[0] = 0x80;
    EcDecTndPktItem &d = m->astTnd[p];
    // Copies the whole check item first, which brings along fields such as the timestamp, then
    // overwrites what differs for a data packet. This must come before the check slot is cleared
    // below.
    d = chk;
    d.pucRtp = buf;
    d.pucNalu = buf + kRtpHdrLen;
    d.sdwNaluLth = static_cast<int32_t>(rec);
    d.sdwRtpLth = static_cast<int32_t>(rec + kRtpHdrLen);
    d.ucValid = 1;
    // Marks the packet as rebuilt rather than received.
    d.ucRecv = 0;
    d.ucMarker = 0;
    d.ucNalType = static_cast<uint8_t>(m->udwVidPtl == VIDEC_PTL_H265 ? (x[0] >> 1) & 0x3F : buf[kRtpHdrLen] & 0x1F);
    d.udwChkLen = 0;
    d.sdwIdx = static_cast<int32_t>(p);
    d.udwGap = 0;
    d.uwPtSize = 0;
    // In mode 1 a new buffer joined the group, so the total grows. In mode 0 the buffer merely
    // moved from the check slot to the data slot: the total stays, and clearing the check leaves a
    // single owner.
    if (own) {
        ++m->sdwCurTotalPkts;
    } else {
        DecItemClear(chk);
    }
    VIDEC_TRACE_WARN("EcDecH264TNDRecover: Chn %d Tnd recovered: Position= %d; Length=%d; Mat=%d\n", Chn(m),
                     static_cast<int>(p), static_cast<int>(rec), static_cast<int>(GrpMat(m)));
    return 0;
}

// Returns held buffers without delivering them. It serves groups whose matrix number is unusable,
// and the leftovers after a flush, such as the checks in output mode 0.
void GiveBackAll(EcDecMgnt *m)
{
    for (auto &it : m->astTnd) {
        if (it.pucRtp != nullptr) {
            ++m->udwH264TndBufSnd;
            DecReturn(m, it.pucRtp, static_cast<uint32_t>(it.sdwRtpLth));
        }
        DecItemClear(it);
    }
    m->sdwCurTotalPkts = 0;
}

// Delivers the data positions of the open group in order: numbers follow the positions, so a lost
// packet leaves its hole and a recovered one fills it. Returns the positions lost.
unsigned DeliverData(EcDecMgnt *m, const Matrix &mx, unsigned n, uint32_t marker, uint32_t flag)
{
    unsigned lost = 0;
    for (unsigned j = 0; j < mx.dataNum; ++j) {
        EcDecTndPktItem &it = m->astTnd[j];
        // The matrix may have more data positions than the group uses. With dataNum 10 and n 6,
        // slots 6 to 9 carry nothing to deliver and take no output number.
        if (j >= n) {
            if (it.pucRtp != nullptr) {
                ++m->udwH264TndBufSnd;
                DecReturn(m, it.pucRtp, static_cast<uint32_t>(it.sdwRtpLth));
                --m->sdwCurTotalPkts;
            }
            DecItemClear(it);
            continue;
        }
        if (it.ucValid == 0 || it.pucRtp == nullptr) {
            ++lost;
            ++m->udwH264RecFail;
            // Skips one output number for the hole; the cast makes 65535 wrap to 0.
            m->uwOutSeq = static_cast<uint16_t>(m->uwOutSeq + 1);
            DecItemClear(it);
            continue;
        }
        uint8_t *p = it.pucRtp;
        // Rewrites the marker bit on every delivered packet: it is cleared everywhere except on
        // position n-1, and there it is set if the caller asked for it. The payload type in the
        // low seven bits is kept.
        p[1] = static_cast<uint8_t>((p[1] & 0x7F) | (marker != 0 && j + 1 == n ? 0x80 : 0));
        ++m->udwH264TndBufSnd;
        --m->sdwCurTotalPkts;
        DecDeliver(m, p, static_cast<uint32_t>(it.sdwRtpLth), 0, flag);
        // The buffer has been handed on, so the slot must forget it before GiveBackAll walks the
        // slots.
        DecItemClear(it);
    }
    return lost;
}

void EndGroup(EcDecMgnt *m)
{
    GiveBackAll(m);
    // Keeps group number and matrix but clears the check-seen, loss and count bits, so the group
    // now reads as closed. Anything that depends on the data count, such as the open tail, has to
    // be computed before this.
    m->udwGrpWord &= 0xFFu;
    // Called last, when no slot holds a buffer and no group is open.
    DecApplyPendingMode(m);
}

// The input gap before a packet that closes the open group, less the group's lost tail, which
// the flush numbers itself.
uint32_t GapAfterTail(const EcDecMgnt *m, uint32_t gap)
{
    // With a gap of 5, a data count of 6 and position 3 placed last, the tail is 2 and a gap of 3
    // remains. A tail larger than the gap gives 0 instead of wrapping.
    const uint32_t tail = DecTndOpenTail(m);
    return gap > tail ? gap - tail : 0;
}

} // namespace

// Counts the data positions after the last one placed. It must be asked before the group is
// flushed or reset, since both clear the count it uses; with no open group it is 0.
uint32_t DecTndOpenTail(const EcDecMgnt *m)
{
    if (!GrpCheckSeen(m)) {
        return 0;
    }
    const int32_t n = static_cast<int32_t>(GrpData(m));
    return n > m->sdwTndPosCnt ? static_cast<uint32_t>(n - m->sdwTndPosCnt) : 0;
}

// Resets the group state and gives back whatever is still held, undelivered. A group worth
// delivering must therefore go through EcDecH264TNDClear first.
int32_t EcDecH264TNDInit(EcDecHandle *h)
{
    EcDecMgnt *m = h->pMgnt;
    for (auto &it : m->astTnd) {
        if (it.pucRtp != nullptr) {
            ++m->udwH264TndBufSnd;
            DecReturn(m, it.pucRtp, static_cast<uint32_t>(it.sdwRtpLth));
        }
        DecItemClear(it);
    }
    m->udwGrpWord &= 0xFFu;
    m->sdwTndPosCnt = 0;
    m->sdwTndExpChk = 0;
    m->sdwCurTotalPkts = 0;
    return 0;
}

// Tests the trailer on the escaped bytes, closes the previous group if this check starts another,
// then unescapes the packet and stores it in its slot. On 0 the slot owns the buffer. The two
// early null errors leave the packet as it was, and later errors give the buffer back.
int32_t EcDecH264TNDDealVerifyPkt(EcDecHandle *h, EcDecTndPktItem *it)
{
    EcDecMgnt *m = h->pMgnt;
    if (m->pfnRtnFreeRtpBuf == nullptr) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealVerifyPkt: Chn %d RtnFreeRtpBuf is null.\n", Chn(m));
        return VIDEC_DEC_ERR_RTP_FUNC_NULL;
    }
    if (it->pucRtp == nullptr) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealVerifyPkt: Chn %d pEcPacket->pucRtp is null.\n", Chn(m));
        return VIDEC_DEC_ERR_RTP_NULL;
    }
    const auto rtpLen = static_cast<uint32_t>(it->sdwRtpLth);
    const auto nalLen = static_cast<uint32_t>(it->sdwNaluLth);
    if (rtpLen > kTndMaxRtp) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealVerifyPkt: Chn %d udwRtpLth(%d) error.\n", Chn(m), static_cast<int>(rtpLen));
        return RefuseCheck(m, it, kErrTndLen, VIDEC_DEC_ERR_RTP_LEN);
    }
    const uint8_t *end = it->pucRtp + rtpLen;
    // The trailer is read from the end: one last byte, the four tag bytes before it, then this
    // word. The length test comes first so that these reads stay inside the NAL unit.
    const uint32_t word = nalLen >= 10 ? Le32(end - 9) : 0;
    if (nalLen < 10 || std::memcmp(end - 5, "TNDO", 4) != 0 || (word & 0xF00u) != 0) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealVerifyPkt: Chn %d Tornado verify data error.\n", Chn(m));
        return RefuseCheck(m, it, kErrTndVerify, VIDEC_DEC_ERR_CHK_PKT);
    }
    // The 12-bit length is split around the group number: its upper eight bits are the word's top
    // byte and its lower four are bits 16-19. A length of 1443 (0x5A3) has 0x5A on top and 3 in
    // the nibble. It counts the escaped form, so it is compared before unescaping.
    const uint32_t infoLen = (((word >> 24) & 0xFFu) << 4) | ((word >> 16) & 0xFu);
    if (infoLen != nalLen) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealVerifyPkt: Chn %d udwNaluLth(%d) != udwPacketLth(%d).\n", Chn(m),
                        static_cast<int>(infoLen), static_cast<int>(nalLen));
        return RefuseCheck(m, it, kErrTndNalLen, VIDEC_DEC_ERR_RTP_LEN);
    }
    const unsigned mat = (word >> 12) & 0xF;
    // Must precede the table lookup below, because the four-bit field can hold up to 15 and the
    // last matrix is 8.
    if (mat >= kTndMatNum) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealVerifyPkt: Chn %d ucMatSelect(%d) error!\n", Chn(m), static_cast<int>(mat));
        return RefuseCheck(m, it, kErrTndMat, VIDEC_DEC_ERR_TND_MAT);
    }
    const unsigned grp = (word >> 20) & 0xF;
    uint32_t tail = 0;
    // Group numbers have just four bits and can repeat, so timestamp and matrix must agree as well
    // before a check counts as part of the open group.
    if (GrpCheckSeen(m) && (it->udwTs != m->udwTndTs || grp != (m->udwGrpWord & 0xF) || mat != GrpMat(m))) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealVerifyPkt: Chn %d isNotPreGroupOver(%d), preTs(%d), curTS(%d), curGp(%d), "
                        "preGP(%d) error",
                        Chn(m), 1, static_cast<int>(m->udwTndTs), static_cast<int>(it->udwTs), static_cast<int>(grp),
                        static_cast<int>(m->udwGrpWord & 0xF));
        // Saved now because closing the group clears the counts; the numbering of the new group's
        // first check needs it further down.
        tail = DecTndOpenTail(m);
        // Groups of one frame follow each other without a frame end.
        CloseGroup(h, it->udwTs != m->udwTndTs ? 1 : 0);
    }
    const Matrix &mx = *kTndH264[mat];
    const unsigned pos = word & 0x3F;
    if (pos < mx.dataNum || pos >= static_cast<unsigned>(mx.dataNum + mx.chkNum)) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealVerifyPkt: Chn %d ucPosition(%d)(%d+%d) error!\n", Chn(m),
                        static_cast<int>(pos), static_cast<int>(mx.chkNum), static_cast<int>(mx.dataNum));
        return RefuseCheck(m, it, kErrTndPos, VIDEC_DEC_ERR_TND_POS);
    }
    // From here on offsets count from l, the unescaped length. The layout is 10 leading bytes, the
    // XOR block, n fingerprints, a two-byte length sum, the count n, then the nine trailer bytes.
    const uint32_t l = DecEbspToRbsp(it->pucNalu, nalLen);
    const uint8_t *r = it->pucNalu;
    // The placeholder 0xFF avoids reading before the start of the packet when l is too small.
    const unsigned n = (l >= 10 && l <= 4105) ? r[l - 10] : 0xFFu;
    if (l < 10 || l > 4105) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealVerifyPkt: Chn %d get ucDataPktCnt error! udwNaluLth[%u]", Chn(m), l);
        return RefuseCheck(m, it, kErrTndCount, VIDEC_DEC_ERR_TND_COUNT);
    }
    // The XOR block has l - n - 22 bytes, so a smaller l would wrap the unsigned subtraction. The
    // bound on n also limits the fingerprint copy below.
    if (n >= kTndMaxData || n > mx.dataNum || l < n + 22) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealVerifyPkt: Chn %d ucDataPktCnt(%d) err", Chn(m), static_cast<int>(n));
        return RefuseCheck(m, it, kErrTndCount, VIDEC_DEC_ERR_TND_COUNT);
    }
    // Must be read before the group word is rewritten, which sets the check-seen bit.
    const bool first = !GrpCheckSeen(m);
    EcDecTndPktItem &slot = m->astTnd[pos];
    // A second check for the same position replaces the first. The old buffer goes back and the
    // total drops by one, which balances the increment below.
    if (slot.pucRtp != nullptr) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealVerifyPkt: Chn %d Last-Group's Position(%d) check package not free!", Chn(m),
                        static_cast<int>(pos));
        ++m->udwH264TndBufSnd;
        DecReturn(m, slot.pucRtp, static_cast<uint32_t>(slot.sdwRtpLth));
        DecItemClear(slot);
        --m->sdwCurTotalPkts;
    }
    // The word is rebuilt for each accepted check, so a loss already noted in this group has to be
    // carried over.
    const uint32_t loss = first ? 0 : (m->udwGrpWord & 0xF000u);
    m->udwGrpWord = grp | (mat << 4) | 0x100u | loss | (n << 16) | ((mx.chkNum + n) << 24);
    if (first && m->udwEcOutMode == 1) {
        // Output mode 1 numbers every packet as the sender did: what was lost before this check
        // and is neither the closed group's tail nor an earlier check of this group (the flush
        // numbers both) was a whole group, whose numbers stay a hole.
        const uint32_t before = pos - mx.dataNum;
        // With a gap of 7, a closed tail of 2 and a first check at the matrix's second check
        // position, before is 1 and 4 numbers are skipped.
        if (it->udwGap > tail + before) {
            m->uwOutSeq = static_cast<uint16_t>(m->uwOutSeq + (it->udwGap - tail - before));
        }
    }
    if (first) {
        m->sdwTndPosCnt = 0;
        m->udwTndTs = it->udwTs;
        // The fingerprints follow the exclusive-or block; the length sum comes after them.
        std::memcpy(m->aucChkBytes, r + kTndXorAt + (l - n - 22), n);
    }
    // Remembers the latest check position, from which the first data packet works out how many
    // checks went missing after it.
    m->sdwTndExpChk = static_cast<int32_t>(pos);
    m->udwChkNum = mx.chkNum;
    ++m->sdwCurTotalPkts;
    // For l = 1030 and n = 8 the block has 1000 bytes at offset 10, the fingerprints start at
    // 1010, the length sum is at 1018 and the count at 1020, which is l - 10.
    const uint32_t xl = l - n - 22;
    slot = *it;
    slot.ucNalType = 6;
    // From now on the slot's NAL pointer and length describe the XOR block alone. Code that needs
    // the whole unit steps back by kTndXorAt.
    slot.pucNalu = it->pucNalu + kTndXorAt;
    slot.sdwNaluLth = static_cast<int32_t>(xl);
    slot.udwChkLen = (uint32_t{r[kTndXorAt + xl + n]} << 8) | r[kTndXorAt + xl + n + 1];
    slot.sdwIdx = static_cast<int32_t>(pos);
    slot.ucValid = 1;
    slot.uwPtSize = static_cast<uint16_t>(l); // its unescaped length, to pass it on in output mode 1
    return 0;
}

// Finds the packet's position from the gap and its fingerprint and holds it until the group's last
// position arrives, the frame changes or a packet cannot be placed. Packets without a usable group
// are delivered at once. Except when the send callback is null, the buffer is no longer the
// caller's on return.
int32_t EcDecH264TNDDealDataPkt(EcDecHandle *h, EcDecTndPktItem *it, uint32_t gap)
{
    EcDecMgnt *m = h->pMgnt;
    if (m->pfnSndFullRtpBuf == nullptr) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealDataPkt: Chn %d SndFullRtpBuf is null!\n", Chn(m));
        return VIDEC_DEC_ERR_RTP_FUNC_NULL;
    }
    if (static_cast<uint32_t>(it->sdwNaluLth) > kTndMaxRtp) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealDataPkt: Chn %d NaluLen(%d) error!\n", Chn(m), it->sdwNaluLth);
        DecCountErr(m, kErrTndLen);
        DeliverAtOnce(m, it, gap);
        return VIDEC_DEC_ERR_RTP_LEN;
    }
    if (GrpCheckSeen(m) && it->udwTs != m->udwTndTs) {
        // A group never spans frames: a packet of the next frame closes it.
        VIDEC_TRACE_ERR("EcDecH264TNDDealDataPkt: Chn %d isNeedRecover(%d), preTs(%d), CurTs(%d) error!", Chn(m),
                        GrpLoss(m) ? 1 : 0, static_cast<int>(m->udwTndTs), static_cast<int>(it->udwTs));
        // The flush numbers the missing tail itself, so that part is taken off the gap first;
        // counting it in both places would skip too many output numbers.
        gap = GapAfterTail(m, gap);
        CloseGroup(h, 1);
        DeliverAtOnce(m, it, gap);
        return 0;
    }
    // Without a check there are no fingerprints to place the packet by. Older held packets are
    // cleared out first so that they do not follow this one.
    if (!GrpCheckSeen(m)) {
        if (AnyHeld(m)) {
            (void)EcDecH264TNDClear(h, 1);
            (void)EcDecH264TNDInit(h);
        }
        DeliverAtOnce(m, it, gap);
        return 0;
    }
    const unsigned mat = GrpMat(m);
    const unsigned n = GrpData(m);
    if (mat >= kTndMatNum) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealDataPkt: Chn%d matSelector(%d) err", Chn(m), static_cast<int>(mat));
        DeliverAtOnce(m, it, gap);
        return VIDEC_DEC_ERR_TND_MAT;
    }
    if (n >= kTndMaxData) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealDataPkt: Chn %d sdwDataPacketCount(%d) error!\n", Chn(m), static_cast<int>(n));
        DeliverAtOnce(m, it, gap);
        return VIDEC_DEC_ERR_TND_POS;
    }
    const Matrix &mx = *kTndH264[mat];
    int32_t lostChk = 0;
    if (n > 0) {
        // This is the last check position expected for n data packets. Matrix 1 with n = 4 expects
        // 4 checks, so g is dataNum + 3; if the last check seen was at dataNum + 1, two are taken
        // as lost.
        const int32_t g = mx.dataNum + kTndChkExpected[mat][(n < 6 ? n : 6) - 1] - 1;
        if (g < m->sdwTndExpChk) {
            VIDEC_TRACE_WARN("EcDecH264TNDDealDataPkt: Chn%d, tnd(seq%d): CALC CheckPosition%d < reseive check "
                             "position%d",
                             Chn(m), static_cast<int>(it->uwSeq), static_cast<int>(g),
                             static_cast<int>(m->sdwTndExpChk));
        } else {
            lostChk = g - m->sdwTndExpChk;
        }
        // Moves the mark to the expected end, so the same lost checks are not charged again to the
        // next data packet.
        m->sdwTndExpChk = g < 0 ? 0 : g;
    }
    // The gap counts lost checks and lost data alike, so the checks are taken off below. With
    // nothing placed yet, a gap of 3 and 2 lost checks the packet is predicted at position 1, and
    // position 0 is missing.
    int32_t pred = m->sdwTndPosCnt + static_cast<int32_t>(gap);
    if (pred > 35) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealDataPkt: Chn %d sdwCntTmp(%d) error!\n", Chn(m), static_cast<int>(pred));
        pred = 35;
    }
    // If the gap is smaller than the number of checks thought lost, that number cannot be right
    // and the prediction is left as it is.
    if (pred < lostChk || static_cast<int32_t>(gap) < lostChk) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealDataPkt: Chn %d PredPosition(%d)<LostCheckPkts(%d) or LostPkts(%d) < "
                        "LostCheckPkts(%d).\n",
                        Chn(m), static_cast<int>(pred), static_cast<int>(lostChk), static_cast<int>(gap),
                        static_cast<int>(lostChk));
    } else {
        pred -= lostChk;
    }
    const uint8_t fp = Fingerprint(it->pucNalu, static_cast<uint32_t>(it->sdwNaluLth));
    int32_t pos = -1;
    // The prediction goes first because fingerprints can repeat within a group. The search that
    // follows takes the first match from the next open position on, so it does not go back to
    // earlier positions.
    if (pred >= 0 && pred < static_cast<int32_t>(n) && m->aucChkBytes[pred] == fp) {
        pos = pred;
    } else {
        for (int32_t j = m->sdwTndPosCnt; j < static_cast<int32_t>(n); ++j) {
            if (m->aucChkBytes[j] == fp) {
                pos = j;
                break;
            }
        }
    }
    if (pos >= 0 && pos < static_cast<int32_t>(mx.dataNum) && m->astTnd[pos].pucRtp == nullptr) {
        // Landing beyond the next expected position means that at least one data packet was
        // skipped, which is what makes the group worth a Recover call at its end.
        if (pos != m->sdwTndPosCnt) {
            SetLoss(m);
        }
        m->sdwTndPosCnt = pos + 1;
        EcDecTndPktItem &slot = m->astTnd[pos];
        slot = *it;
        slot.sdwIdx = pos;
        slot.udwGap = pos == 0 ? 0 : gap;
        ++m->sdwCurTotalPkts;
        // Raises the packet count in the top byte; the mask keeps the addition away from the other
        // fields.
        m->udwGrpWord = (m->udwGrpWord & 0x00FFFFFFu) | (((m->udwGrpWord >> 24) + 1u) << 24);
        // The last data position ends the group without waiting for the next one. The peeling pass
        // is skipped when no position was skipped, and this packet's marker is passed to the
        // flush.
        if (pos + 1 == static_cast<int32_t>(n)) {
            if (GrpLoss(m)) {
                (void)EcDecH264TNDRecover(h);
            }
            (void)EcDecH264TNDClear(h, it->ucMarker);
            (void)EcDecH264TNDInit(h);
        }
        return 0;
    }
    if (pos >= 0) {
        VIDEC_TRACE_ERR("EcDecH264TNDDealDataPkt: Chn %d sdwPosition(%d), ucRtpFlag(%d) == 1 error!", Chn(m),
                        static_cast<int>(pos), 1);
    } else {
        VIDEC_TRACE_ERR("EcDecH264TNDDealDataPkt: Chn%d Position(0x%x, seq=%d) matNo(%d)cNode(%d)dNode(%d)", Chn(m),
                        static_cast<unsigned>(pos), static_cast<int>(it->uwSeq), static_cast<int>(mat),
                        static_cast<int>(mx.chkNum), static_cast<int>(mx.dataNum));
    }
    DecCountErr(m, kErrTndPlace);
    // The packet fits no free position, so the group is flushed as it stands, without a Recover
    // call, and the packet follows it. The gap is corrected before the flush clears the counts.
    gap = GapAfterTail(m, gap);
    (void)EcDecH264TNDClear(h, 1);
    (void)EcDecH264TNDInit(h);
    DeliverAtOnce(m, it, gap);
    return 0;
}

// Peels the group: a check with exactly one missing packet rebuilds it, which may leave another
// check with just one missing. If one check covers positions 0 and 1, another 1 and 2, and only 0
// arrived, the first yields 1 and the second then yields 2.
int32_t EcDecH264TNDRecover(EcDecHandle *h)
{
    EcDecMgnt *m = h->pMgnt;
    if (!GrpCheckSeen(m)) {
        return 0;
    }
    const unsigned mat = GrpMat(m);
    if (mat >= kTndMatNum) {
        VIDEC_TRACE_ERR("EcDecH264TNDRecover: Chn %d ucMatSelector(%d) error!\n", Chn(m), static_cast<int>(mat));
        return VIDEC_DEC_ERR_TND_MAT;
    }
    unsigned n = GrpData(m);
    if (n >= kTndMaxData) {
        VIDEC_TRACE_ERR("EcDecH264TNDRecover: Chn %d sdwDataPktCnt(%d) error!\n", Chn(m), static_cast<int>(n));
        n = kTndMaxData;
    }
    const Matrix &mx = *kTndH264[mat];
    if (n > mx.dataNum) {
        n = mx.dataNum;
    }
    int32_t ret = 0;
    bool progress = true;
    // Another pass runs only after a rebuild. Since each rebuild fills an empty position, there
    // can be at most n of them and the loop ends.
    while (progress) {
        progress = false;
        for (unsigned c = 0; c < mx.chkNum; ++c) {
            const EcDecTndPktItem &chk = m->astTnd[mx.dataNum + c];
            // A length sum of 0 means the check has no packet length to recover.
            if (chk.ucValid == 0 || chk.udwChkLen == 0) {
                continue;
            }
            unsigned absent = 0;
            unsigned which = 0;
            // Positions beyond the group's data count are present with zero length.
            for (unsigned j = 0; j < n; ++j) {
                if (Covers(mx, c, j) && m->astTnd[j].ucValid == 0) {
                    ++absent;
                    which = j;
                }
            }
            // With none missing there is nothing to rebuild; with two or more, the XOR would give
            // a mixture of the missing packets.
            if (absent != 1) {
                continue;
            }
            const int32_t r = RecoverOne(m, mx, c, which, n);
            if (r == 0) {
                progress = true;
            } else {
                // Error codes are merged bit by bit, so the result tells that some rebuild failed
                // but need not equal a single code. Other checks may still have filled the
                // position.
                ret |= r;
            }
        }
    }
    return ret;
}

// Flushes the group as it stands and rebuilds nothing, so Recover has to run before it if holes
// are to be filled. In output mode 0 the data goes out and the checks are given back; mode 1 has
// its own path. An unusable matrix number returns 1 and delivers nothing.
int32_t EcDecH264TNDClear(EcDecHandle *h, uint32_t marker)
{
    EcDecMgnt *m = h->pMgnt;
    if (!GrpCheckSeen(m) && !AnyHeld(m)) {
        return 0;
    }
    const unsigned mat = GrpMat(m);
    if (mat >= kTndMatNum) {
        VIDEC_TRACE_ERR("EcDecH264TNDClear: Chn %d ucMatSelector(%d) is error!\n", Chn(m), static_cast<int>(mat));
        GiveBackAll(m);
        return 1;
    }
    if (m->udwEcOutMode == 1) {
        return EcDecH264TNDClearMode1(h, marker);
    }
    const Matrix &mx = *kTndH264[mat];
    const unsigned n = GrpData(m) < mx.dataNum ? GrpData(m) : mx.dataNum;
    const unsigned lost = DeliverData(m, mx, n, marker, 1);
    if (lost != 0) {
        VIDEC_TRACE_WARN("EcDecH264TNDClear: Chn %d lost packet[%d] and no recovered packet\n", Chn(m),
                         static_cast<int>(lost));
    }
    EndGroup(m);
    return 0;
}

// Fills the empty check slots for output mode 1 by XORing the data they cover. It depends on
// Recover having run, since one missing covered packet rules a check out. pReady counts checks
// present or rebuilt, and a result of 1 means at least one could not be made.
int32_t EcDecH264TNDReCreateChkPkt(EcDecHandle *h, const Matrix *mx, uint32_t *pReady)
{
    if (h == nullptr || h->pMgnt == nullptr || mx == nullptr || pReady == nullptr) {
        VIDEC_TRACE_ERR("EcDecH264TNDReCreateChkPkt: Chn %d input params error!\r\n",
                        h != nullptr && h->pMgnt != nullptr ? Chn(h->pMgnt) : -1);
        return VIDEC_DEC_ERR_PARAMS_NULL;
    }
    EcDecMgnt *m = h->pMgnt;
    *pReady = 0;
    const unsigned n = GrpData(m) < mx->dataNum ? GrpData(m) : mx->dataNum;
    const EcDecTndPktItem *ref = nullptr;
    for (unsigned c = 0; c < mx->chkNum && ref == nullptr; ++c) {
        const EcDecTndPktItem &it = m->astTnd[mx->dataNum + c];
        // The model must have arrived from the sender and still be unescaped, because its trailer
        // is read at fixed distances from the XOR block.
        if (it.ucValid != 0 && it.ucRecv != 0 && it.pucRtp != nullptr) {
            ref = &it;
        }
    }
    if (ref == nullptr) {
        return 0;
    }
    // Group number, matrix and tag as a check of the group that arrived carries them.
    const uint8_t *refTail = ref->pucNalu + ref->sdwNaluLth + n + 3;
    // Past the XOR block lie n fingerprints, two length bytes and the count byte, hence n + 3. The
    // tag follows this four-byte word.
    const uint32_t refWord = Le32(refTail);
    const uint8_t *tndo = refTail + 4;
    int32_t ret = 0;
    for (unsigned c = 0; c < mx->chkNum; ++c) {
        EcDecTndPktItem &chk = m->astTnd[mx->dataNum + c];
        if (chk.ucValid != 0) {
            ++*pReady;
            continue;
        }
        uint32_t xl = 0;
        bool whole = true;
        for (unsigned j = 0; j < n; ++j) {
            const EcDecTndPktItem &d = m->astTnd[j];
            if (!Covers(*mx, c, j)) {
                continue;
            }
            if (d.ucValid == 0 || d.pucNalu == nullptr || d.sdwNaluLth < 0) {
                whole = false;
                break;
            }
            xl = static_cast<uint32_t>(d.sdwNaluLth) > xl ? static_cast<uint32_t>(d.sdwNaluLth) : xl;
        }
        if (!whole || xl > VIDEC_RTP_BUF_SIZE - kTndXorOff) {
            VIDEC_TRACE_ERR("EcEncH264TndSendGroupPkts: Chn %d re create chk pkt %d error!\n", Chn(m),
                            static_cast<int>(c));
            ret = 1;
            continue;
        }
        int32_t rr = 0;
        uint32_t size = 0;
        uint8_t *buf = DecGetBuf(m, VIDEC_RTP_BUF_SIZE, &rr, &size);
        if (buf == nullptr) {
            if (rr == 0 && size < VIDEC_RTP_BUF_SIZE) {
                VIDEC_TRACE_ERR("EcEncH264TndSendGroupPkts: Chn %d chk_pkt %d buf length %d error!", Chn(m),
                                static_cast<int>(c), static_cast<int>(size));
            } else {
                VIDEC_TRACE_ERR("EcEncH264TndSendGroupPkts: Chn %d get verify buffer error.", Chn(m));
            }
            DecCountErr(m, kErrTndRecBuf);
            ret = 1;
            continue;
        }
        ++m->udwH264TndBufGet;
        // The XOR block is built in the output buffer itself, composed into a full check in
        // aucScratch, and then escaped back over the same buffer. Zeroing comes first because the
        // XOR starts from what is there.
        uint8_t *x = buf + kTndXorOff;
        std::memset(x, 0, xl);
        uint32_t lenSum = 0;
        for (unsigned j = 0; j < n; ++j) {
            const EcDecTndPktItem &d = m->astTnd[j];
            if (!Covers(*mx, c, j)) {
                continue;
            }
            for (int32_t b = 0; b < d.sdwNaluLth; ++b) {
                x[b] ^= d.pucNalu[b];
            }
            lenSum += static_cast<uint32_t>(d.sdwNaluLth);
        }
        // The mask keeps the group number, the matrix and bits 6-7 of the model's word, and the
        // position of this check is put in. The length bits are not final yet, because the escaped
        // length is known only after the conversion.
        const uint32_t word = (refWord & 0x00F0F0C0u) | 0x000F0000u | ((mx->dataNum + c) & 0x3Fu);
        const int32_t rl = TndComposeCheck(m->aucScratch, x, xl, m->aucChkBytes, n, lenSum, word, tndo);
        const int32_t e = rl < 0 ? -1
                                 : EcEncH264TndRbspToEbsp(buf + kRtpHdrLen, m->aucScratch, static_cast<uint32_t>(rl),
                                                          kTndEbspLimit);
        if (e < 0) {
            VIDEC_TRACE_ERR("EcEncH264TndSendGroupPkts: Chn %d re create chk pkt %d error!\n", Chn(m),
                            static_cast<int>(c));
            ++m->udwH264TndBufSnd;
            DecReturn(m, buf, VIDEC_RTP_BUF_SIZE);
            ret = 1;
            continue;
        }
        TndPutEbspLen(buf + kRtpHdrLen, e);
        std::memcpy(buf, ref->pucRtp, kRtpHdrLen);
        // Clears the contributing source count copied from the model; the next line clears its
        // marker.
        buf[0] = static_cast<uint8_t>(buf[0] & 0xF0);
        buf[1] = static_cast<uint8_t>(buf[1] & 0x7F);
        DecItemClear(chk);
        chk.pucRtp = buf;
        chk.pucNalu = buf + kRtpHdrLen;
        chk.sdwRtpLth = e + static_cast<int32_t>(kRtpHdrLen);
        chk.sdwNaluLth = e;
        chk.ucValid = 1;
        chk.ucRecv = 0;
        chk.ucNalType = 6;
        chk.sdwIdx = static_cast<int32_t>(mx->dataNum + c);
        chk.udwTs = ref->udwTs;
        ++m->sdwCurTotalPkts;
        ++*pReady;
    }
    return ret;
}

// Flushes checks and data together. The checks must be recreated before the first one goes out,
// because that step reads the data slots and the unescaped trailer of a received check.
int32_t EcDecH264TNDClearMode1(EcDecHandle *h, uint32_t marker)
{
    EcDecMgnt *m = h->pMgnt;
    const unsigned mat = GrpMat(m);
    if (mat >= kTndMatNum) {
        VIDEC_TRACE_ERR("EcDecH264TNDClear: Chn %d ucMatSelector(%d) is error!\n", Chn(m), static_cast<int>(mat));
        GiveBackAll(m);
        return 1;
    }
    const Matrix &mx = *kTndH264[mat];
    const unsigned n = GrpData(m) < mx.dataNum ? GrpData(m) : mx.dataNum;
    uint32_t ready = 0;
    if (GrpCheckSeen(m)) {
        (void)EcDecH264TNDReCreateChkPkt(h, &mx, &ready);
    }
    // The flag is 1 only if every check of the matrix arrived or was recreated, and it goes with
    // all packets of the group.
    const uint32_t flag = ready == mx.chkNum ? 1u : 0u;
    // The checks travelled first: they go on first, each at its own number.
    for (unsigned c = 0; c < mx.chkNum; ++c) {
        EcDecTndPktItem &it = m->astTnd[mx.dataNum + c];
        if (it.ucValid == 0 || it.pucRtp == nullptr) {
            VIDEC_TRACE_WARN("EcDecH264TNDClearMode1: Chn %d, curr group lost a chk packet %d, c_nodes %d, d_nodes %d",
                             Chn(m), static_cast<int>(c), static_cast<int>(mx.chkNum), static_cast<int>(mx.dataNum));
            m->uwOutSeq = static_cast<uint16_t>(m->uwOutSeq + 1);
            DecItemClear(it);
            continue;
        }
        uint32_t len = static_cast<uint32_t>(it.sdwRtpLth);
        // Recreated checks are skipped here because they are already in escaped form.
        if (it.ucRecv != 0) {
            // Back to the escaped form it arrived in (it was unescaped in place when it came).
            uint8_t *nal = it.pucNalu - kTndXorAt;
            const auto at = static_cast<uint32_t>(nal - it.pucRtp);
            // DealVerifyPkt left the full unescaped length here, as the slot's NAL length covers
            // just the XOR block.
            const uint32_t rl = it.uwPtSize;
            // The bytes go through aucScratch because the longer escaped form is written over its
            // own source. The room allowed is what the packet took when it arrived, and testing at
            // against len first keeps that subtraction from wrapping.
            const int32_t e = rl <= kScratchLen && at <= len
                                  ? (std::memcpy(m->aucScratch, nal, rl),
                                     EcEncH264TndRbspToEbsp(nal, m->aucScratch, rl, len - at))
                                  : -1;
            if (e < 0) {
                VIDEC_TRACE_ERR("EcDecH264TNDClearMode1: Chn %d chk pkt %d rbsp->ebsp error.\n", Chn(m),
                                static_cast<int>(c));
                ++m->udwH264TndBufSnd;
                DecReturn(m, it.pucRtp, len);
                --m->sdwCurTotalPkts;
                // A check that cannot be escaped again still uses up its number, just like a lost
                // one, so the packets behind it keep theirs.
                m->uwOutSeq = static_cast<uint16_t>(m->uwOutSeq + 1);
                DecItemClear(it);
                continue;
            }
            len = at + static_cast<uint32_t>(e);
        }
        ++m->udwH264TndBufSnd;
        --m->sdwCurTotalPkts;
        DecDeliver(m, it.pucRtp, len, 0, flag);
        DecItemClear(it);
    }
    // Data follows once all check numbers are used, so data position j comes chkNum + j numbers
    // after the first check.
    const unsigned lost = DeliverData(m, mx, n, marker, flag);
    if (lost != 0) {
        VIDEC_TRACE_WARN("EcDecH264TNDClearMode1: Chn group lost data packet and no recovered data packet count is %d",
                         static_cast<int>(lost));
    }
    EndGroup(m);
    return 0;
}

} // namespace videc
