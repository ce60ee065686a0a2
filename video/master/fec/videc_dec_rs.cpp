// Reed-Solomon decoding across packets: every byte column over a group's data rows and check rows
// is one codeword of the systematic code over GF(2^8); every lost packet is an erasure, and up to
// as many erasures as check symbols are solved. Length, marker and data rows are decoded apart.
#include <cstring>
#include <utility>

#include "sec6/cauchy_rs.h"
#include "videc_dec_internal.h"

namespace videc {

namespace {

// The largest column count EcDecH264RsDecoding takes; a width equal to it still passes.
constexpr unsigned kMaxWidth = VIDEC_RTP_BUF_SIZE;

int Chn(const EcDecMgnt *m) { return static_cast<int>(m->udwChanNo); }

// Gives the packet's buffer back and hands the caller its return code, so a handler can end with
// one statement and must not use the packet afterwards. Site 0 leaves the error counters alone,
// for a packet that is dropped without being counted as an error.
int32_t Refuse(EcDecMgnt *m, EcDecTndPktItem *it, unsigned site, int32_t code)
{
    if (site != 0) {
        DecCountErr(m, site);
    }
    ++m->udwRsBufSnd;
    DecReturn(m, it->pucRtp, static_cast<uint32_t>(it->sdwRtpLth));
    return code;
}

// Multiplies by adding logarithms. Zero has no logarithm, so it is tested first. The sum is not
// reduced, so kGf.exp has to repeat past 254: logarithms 200 and 100 read entry 300, which must
// equal entry 45.
uint8_t GfMul(uint8_t a, uint8_t b)
{
    return (a == 0 || b == 0) ? 0 : kGf.exp[kGf.log[a] + kGf.log[b]];
}

// Exponents wrap at 255, the order of the field's multiplicative group, so callers may pass large
// products: 256 gives the same element as 1.
uint8_t GfPow(unsigned e) { return kGf.exp[e % 255]; }

// The argument must not be 0. The outer remainder matters for a = 1, whose logarithm 0 would
// otherwise give index 255 instead of 0.
uint8_t GfInv(uint8_t a) { return kGf.exp[(255 - kGf.log[a]) % 255]; }

// Inverts the t x t matrix a in place; false when it is singular.
bool GfInvert(uint8_t a[kRsMaxErasures][kRsMaxErasures], unsigned t)
{
    // Gauss-Jordan elimination: each row operation done on a is repeated on this identity matrix,
    // which holds the inverse once a has become the identity.
    uint8_t inv[kRsMaxErasures][kRsMaxErasures] = {};
    for (unsigned i = 0; i < t; ++i) {
        inv[i][i] = 1;
    }
    for (unsigned col = 0; col < t; ++col) {
        unsigned piv = col;
        // Looks for a usable pivot on or below the diagonal. If the column holds only zeros there,
        // no inverse exists, and a is left partly reduced, so the caller has to discard it.
        while (piv < t && a[piv][col] == 0) {
            ++piv;
        }
        if (piv == t) {
            return false;
        }
        if (piv != col) {
            for (unsigned k = 0; k < t; ++k) {
                std::swap(a[piv][k], a[col][k]);
                std::swap(inv[piv][k], inv[col][k]);
            }
        }
        // Taken before the row is scaled, because the loop below overwrites the pivot itself.
        const uint8_t s = GfInv(a[col][col]);
        for (unsigned k = 0; k < t; ++k) {
            a[col][k] = GfMul(a[col][k], s);
            inv[col][k] = GfMul(inv[col][k], s);
        }
        // Clears the column above the pivot as well as below it, so no back substitution is
        // needed. The factor f is a copy, since a[r][col] turns to 0 in the middle of the inner
        // loop.
        for (unsigned r = 0; r < t; ++r) {
            const uint8_t f = a[r][col];
            if (r == col || f == 0) {
                continue;
            }
            for (unsigned k = 0; k < t; ++k) {
                a[r][k] ^= GfMul(f, a[col][k]);
                inv[r][k] ^= GfMul(f, inv[col][k]);
            }
        }
    }
    // Copies the full array, not just the t x t corner; the entries outside it become 0.
    std::memcpy(a, inv, sizeof(inv));
    return true;
}

// Check packets sent before check idx and after the last one received (all of them for the
// group's first): the part of a gap that is no data.
uint32_t MissedChecksBefore(const EcDecMgnt *m, uint32_t idx)
{
    int last = -1;
    // Bits 8 to 11 are set when a group's first check is filed. Until then the slots are not
    // consulted and all idx earlier checks count as missed.
    if (((m->udwGrpWord >> 8) & 0xF) != 0) {
        for (uint32_t k = 0; k < idx && k < kChkItems; ++k) {
            if (m->astChk[k].ucValid != 0) {
                last = static_cast<int>(k);
            }
        }
    }
    // With checks 0 and 1 received and idx 4, last is 1 and the result is 4 - 2 = 2, for checks 2
    // and 3.
    return idx - static_cast<uint32_t>(last + 1);
}

} // namespace

// Counts the planned checks after the last one received. When the group number changes, these
// losses belong to the old group and are taken off the gap. With 4 planned and checks 0 and 1
// received the result is 2; with none received it is the whole plan.
uint32_t DecRsMissingTailChecks(const EcDecMgnt *m)
{
    uint32_t missing = 0;
    for (int k = static_cast<int>(m->udwPlanChk) - 1; k >= 0; --k) {
        if (m->astChk[k].ucValid != 0) {
            break;
        }
        ++missing;
    }
    return missing;
}

// Fills the erased rows in place and returns 0, or returns 1 before writing to any row.
// EcDecH264RsRecover runs it three times with the same erasures: for lengths, for markers and then
// for payload. An erased row with a null pointer is solved over but not written, and a received
// row with a null pointer counts as zeros. An output row must have room for width bytes.
int32_t EcDecH264RsDecoding(EcDecMgnt *m, uint8_t *const *rows, const uint32_t *lens, uint32_t n, uint32_t width,
                            uint32_t chk, const int32_t *erasures, uint32_t cap)
{
    unsigned t = 0;
    // The list ends at -1 or after cap entries, and cap also keeps t within the fixed matrix size.
    while (t < cap && erasures[t] != -1) {
        ++t;
    }
    // Each check symbol gives one equation, so chk is the most unknowns that can be solved.
    if (t > chk) {
        VIDEC_TRACE_ERR("EcDecH264RsDecoding: Chn %d lst %d pkt, Rs can no recover.\n", Chn(m), static_cast<int>(t));
        return 1;
    }
    if (width == 0 || width - 1 >= kMaxWidth) {
        VIDEC_TRACE_ERR("EcDecH264RsDecoding: Chn %d unvalid datalen, Rs can no recover.\n", Chn(m));
        return 1;
    }
    bool erased[kRsMaxRows] = {};
    for (unsigned j = 0; j < t; ++j) {
        // The order of the tests matters: erased[] may be indexed only once the position is known
        // to be non-negative, below n, and n within kRsMaxRows. A position listed twice would give
        // two equal matrix columns and no solution.
        if (erasures[j] < 0 || static_cast<uint32_t>(erasures[j]) >= n || n > kRsMaxRows || erased[erasures[j]]) {
            VIDEC_TRACE_ERR("EcDecH264RsDecoding: Chn %d lst pos error, sdwLst %d.\n", Chn(m),
                            static_cast<int>(erasures[j]));
            return 1;
        }
        erased[erasures[j]] = true;
    }
    if (t == 0) {
        return 0;
    }
    // Row r is the coefficient of degree n - 1 - r; the code's roots are alpha^1 .. alpha^chk, so
    // the erased symbols satisfy sum_j E_j X_j^i = S_i with X_j = alpha^degree(j) and S_i the
    // syndromes of the word with its erasures taken as 0. Solving with the first t syndromes
    // gives every erased symbol as a fixed combination of the received ones.
    uint8_t v[kRsMaxErasures][kRsMaxErasures] = {};
    for (unsigned i = 0; i < t; ++i) {
        for (unsigned j = 0; j < t; ++j) {
            const unsigned deg = n - 1 - static_cast<unsigned>(erasures[j]);
            // Column j holds the powers 1 to t of X_j. With n = 6 and row 1 erased the degree is
            // 4, so the column reads alpha^4, alpha^8, alpha^12 and so on. Distinct X_j make such
            // a matrix invertible.
            v[i][j] = GfPow(deg * (i + 1));
        }
    }
    if (!GfInvert(v, t)) {
        VIDEC_TRACE_ERR("EcDecH264RsDecoding: Chn %d lst pos error, sdwLst %d.\n", Chn(m), static_cast<int>(t));
        return 1;
    }
    // Substituting the syndromes into the inverted system gives symbol j as a sum over the
    // received rows. The weight of row r is the sum over i of v[j][i] * alpha^(deg * (i + 1)). The
    // weights do not depend on the byte column, so they are worked out once for the whole width.
    for (unsigned j = 0; j < t; ++j) {
        for (unsigned r = 0; r < n; ++r) {
            uint8_t c = 0;
            if (!erased[r]) {
                const unsigned deg = n - 1 - r;
                for (unsigned i = 0; i < t; ++i) {
                    c ^= GfMul(v[j][i], GfPow(deg * (i + 1)));
                }
            }
            // Kept as a logarithm; the loop below skips a negative value as a row that adds
            // nothing.
            m->aswRsCoef[j][r] = kGf.log[c];
        }
    }
    // Built on the first call and shared by later ones. Its arithmetic has to use the same
    // representation of the field as kGf, because field elements from kGf.exp are passed to it.
    static const sec6::CauchyRS field(8);
    for (unsigned j = 0; j < t; ++j) {
        uint8_t *out = rows[erasures[j]];
        if (out == nullptr) {
            continue;
        }
        // The rows are added into the output, so it must start at zero.
        std::memset(out, 0, width);
        for (unsigned r = 0; r < n; ++r) {
            const int c = m->aswRsCoef[j][r];
            if (erased[r] || c < 0 || rows[r] == nullptr) {
                continue;
            }
            // A whole row by one coefficient (split-nibble tables with vector shuffles).
            const uint32_t l = lens[r] < width ? lens[r] : width;
            field.matrix_multiply_add_list(out, kGf.exp[c], rows[r], static_cast<int32_t>(l));
        }
    }
    return 0;
}

// Files one received check in its group; gap is the number of packets lost just before it. The
// buffer ends up either in astChk or handed back through Refuse. A new group number first closes
// the old group, since recovery still needs the old counts, which are overwritten further down.
// Within a group, a gap larger than the data count plus the checks missed restarts the group: with
// d = 10 and two checks missed, 12 is accepted and 13 is not.
int32_t EcDecH264RsDealVerifyPkt(EcDecHandle *h, EcDecTndPktItem *it, uint32_t gap)
{
    EcDecMgnt *m = h->pMgnt;
    // The cast makes a negative length very large, so the same test refuses it.
    if (static_cast<uint32_t>(it->sdwRtpLth) >= VIDEC_RTP_BUF_SIZE) {
        VIDEC_TRACE_ERR("EcDecH264RsDealVerifyPkt: Chn %d udwRtpLth(%d) error.\n", Chn(m), it->sdwRtpLth);
        return Refuse(m, it, kErrRsLen, VIDEC_DEC_ERR_RTP_LEN);
    }
    // The unescaped bytes are read back from pucNalu itself with the new length. This has to come
    // first, because the trailer is located by counting back from the end.
    const uint32_t l = DecEbspToRbsp(it->pucNalu, static_cast<uint32_t>(it->sdwNaluLth));
    const uint8_t *r = it->pucNalu;
    const unsigned hdr = m->udwVidPtl == VIDEC_PTL_H265 ? 2 : 1;
    uint32_t size = 0;
    const int32_t ns = l > hdr + 1 ? DecSeiSize(r + hdr + 1, l - hdr - 1, &size) : -1;
    // Payload: parity, info word, length, count; the stop byte follows it.
    if (ns < 0 || size < 7 || hdr + 2 + static_cast<uint32_t>(ns) + size != l) {
        VIDEC_TRACE_ERR("EcDecH264RsDealVerifyPkt: Chn %d chk pkt length error! nal_len %d, pt_size %d, pts_len %d.",
                        Chn(m), static_cast<int>(l), static_cast<int>(size), static_cast<int>(ns));
        return Refuse(m, it, kErrRsSize, VIDEC_DEC_ERR_CHK_SIZE);
    }
    // Counting back from the stop byte at l - 1: the count at l - 2, the length parity in the two
    // bytes before it, high byte first, and the info word in the four before those, low byte
    // first.
    const uint32_t word = Le32(r + l - 8);
    const uint32_t lenField = (uint32_t{r[l - 4]} << 8) | r[l - 3];
    const uint32_t d = r[l - 2];
    const uint32_t markPar = word & 0xFF;
    const uint32_t plan = (word >> 8) & 0xF;
    uint32_t cp = (word >> 12) & 0xF;
    // An odd code size is rounded up to the next even one, so 3 becomes 4 and 15 becomes 16, more
    // than the four bits could hold.
    cp += cp & 1u;
    const uint32_t idx = (word >> 16) & 0xFF;
    const bool last = ((word >> 24) & 1u) != 0;
    const uint32_t frmEnd = (word >> 25) & 1u;
    const uint32_t nri = (word >> 26) & 3u;
    const uint32_t grp = word >> 28;
    if (((m->udwGrpWord >> 8) & 0xF) != 0 && grp != (m->udwGrpWord & 0xF)) {
        VIDEC_TRACE_WARN("EcDecH264RsDealVerifyPkt: Chn %d recv a very pkt, group_no changed! c_g_no %d, p_g_no %d\n",
                         Chn(m), static_cast<int>(grp), static_cast<int>(m->udwGrpWord & 0xF));
        // Has to be counted before the old group is cleared. With a gap of 5 and 2 tail checks
        // missing, 3 losses are charged to the new group.
        const uint32_t missing = DecRsMissingTailChecks(m);
        VIDEC_TRACE_INFO("EcDecH264RsDealVerifyPkt: Chn %d group_no %d actual lost stat.udwLstPktNum = %u, "
                         "sdwLostChkNum = %d, CurLostNum = %u.\n",
                         Chn(m), static_cast<int>(m->udwGrpWord & 0xF), m->udwLstPktNum, static_cast<int>(missing),
                         gap);
        gap = gap > missing ? gap - missing : 0;
        // In output mode 1 recovery runs even when no loss was flagged, because lost checks are to
        // be rebuilt as well.
        if (((m->udwGrpWord >> 12) & 0xF) != 0 || m->udwEcOutMode == 1) {
            VIDEC_TRACE_INFO("EcDecH264RsDealVerifyPkt: Chn %d group_no %d need revover.\n", Chn(m),
                             static_cast<int>(m->udwGrpWord & 0xF));
            (void)EcDecH264RsRecover(h);
        }
        (void)EcDecH264RsClear(h, 0);
        (void)EcDecH264StndRsInit(h, H264_EC_TYPE_RS);
    } else if (gap > d + MissedChecksBefore(m, idx)) {
        // Checks lost since the last one received are no data losses.
        VIDEC_TRACE_WARN("EcDecH264RsDealVerifyPkt: Chn %d lost too much pkt, grp_pkt_num %d, lst_pkt_num %d.\n",
                         Chn(m), static_cast<int>(d), static_cast<int>(gap));
        (void)EcDecH264RsClear(h, 0);
        (void)EcDecH264StndRsInit(h, H264_EC_TYPE_RS);
    }
    // Dropped with code 0 and without an error count; a change of group has already taken effect
    // by then.
    if (idx >= cp) {
        VIDEC_TRACE_ERR("EcDecH264RsDealVerifyPkt: Chn %d chk pkt pos error, pos %d, cn %d,grp_pkt_num %d!", Chn(m),
                        static_cast<int>(idx), static_cast<int>(cp), static_cast<int>(d));
        return Refuse(m, it, 0, 0);
    }
    if (d > kRsMaxData) {
        VIDEC_TRACE_ERR("EcDecH264RsDealVerifyPkt: Chn %d udwGroupPktNum %d error!\n", Chn(m), static_cast<int>(d));
        return Refuse(m, it, kErrRsGrp, VIDEC_DEC_ERR_RS_GRP);
    }
    // Up to idx of the missing packets may be earlier checks; the rest are data. A gap of 5 before
    // check 2 means 3 lost data packets. The write index skips that many slots, so the holes stand
    // where recovery will put the rebuilt packets.
    if (idx < gap) {
        const uint32_t lost = gap - idx;
        const uint32_t span = static_cast<uint32_t>((m->sdwWrIdx - m->sdwRdIdx + kRingItems) % kRingItems);
        // One slot stays unused, since equal read and write indices already mean a span of 0.
        const uint32_t freeSpan = kRingItems - 1 - span;
        if (lost < freeSpan) {
            VIDEC_TRACE_WARN("Nor: EcDecH264RsDealVerifyPkt: Chn %d need to offset data pkt buf write idx, chk_idx %d, "
                             "cur_widx %d, offset %d.\n",
                             Chn(m), static_cast<int>(idx), static_cast<int>(m->sdwWrIdx), static_cast<int>(lost));
            m->sdwWrIdx = static_cast<int32_t>((static_cast<uint32_t>(m->sdwWrIdx) + lost) % kRingItems);
        } else if (freeSpan > 1) {
            VIDEC_TRACE_ERR("Err: EcDecH264RsDealVerifyPkt: Chn %d need to offset data buf write idx, offset(%d) too big "
                            "widx %d, ridx %d.",
                            Chn(m), static_cast<int>(lost), static_cast<int>(m->sdwWrIdx),
                            static_cast<int>(m->sdwRdIdx));
            // When the holes do not fit, the index moves by a single slot.
            m->sdwWrIdx = (m->sdwWrIdx + 1) % static_cast<int32_t>(kRingItems);
        }
    }
    const uint32_t pk = ((m->udwGrpWord >> 24) & 0xFF) + 1;
    // Bits 0-3 hold the group number, 8-11 mark a received check, 12-15 a loss, 16-23 count data
    // and 24-31 count checks. The mask keeps bits 12 to 23, so a loss once flagged stays. Group 5
    // with 10 data packets, its first check and a gap gives 0x010A1105.
    m->udwGrpWord = (m->udwGrpWord & 0x00FFF000u) | grp | 0x100u | ((pk & 0xFF) << 24) | (gap != 0 ? 0x1000u : 0);
    // Has to be evaluated before udwPreIsChk is set on the next line.
    const bool firstAfterPlain = m->udwPreIsChk == 0 && it->udwGap == 0 && ((m->udwGrpWord >> 16) & 0xFF) == 0;
    m->udwPreIsChk = 1;
    m->udwGrpEndSeen = 0;
    if (firstAfterPlain) {
        // The group's data went on before the scheme was known: its checks carry the time of
        // its last data packet.
        m->udwRunTs = it->udwTs + (frmEnd != 0 ? m->udwFrmStep : 0);
    }
    m->udwChkNum = cp;
    m->udwGrpPktNum = d;
    m->udwPlanChk = plan;
    m->udwFrmEnd = frmEnd;
    m->udwChkFrmEnd = frmEnd;
    m->udwNri = nri;
    EcDecTndPktItem &slot = m->astChk[idx];
    // A repeated check replaces the earlier one, whose buffer must go back before the slot is
    // overwritten.
    if (slot.pucRtp != nullptr) {
        VIDEC_TRACE_ERR("EcDecH264RsDealVerifyPkt: Chn %d pkt buf %d is valid, fatal!\n", Chn(m), static_cast<int>(idx));
        ++m->udwRsBufSnd;
        DecReturn(m, slot.pucRtp, static_cast<uint32_t>(slot.sdwRtpLth));
    }
    const uint32_t parAt = hdr + 1 + static_cast<uint32_t>(ns);
    // The slot takes over the buffer. Its pucNalu and length then cover only the parity, so the
    // trailer begins at pucNalu + sdwNaluLth, where EcDecH264RsChkPackaging reads it.
    slot = *it;
    slot.ucNalType = 6;
    slot.pucNalu = it->pucNalu + parAt;
    slot.sdwNaluLth = static_cast<int32_t>(size - 7);
    slot.ucMarker = static_cast<uint8_t>(markPar);
    slot.udwChkLen = lenField;
    slot.sdwIdx = static_cast<int32_t>(idx);
    slot.ucPtSizeLen = static_cast<uint8_t>(ns);
    slot.uwPtSize = static_cast<uint16_t>(size);
    slot.ucValid = 1;
    // The last check closes the group at once, without waiting for a new group number.
    if (last) {
        VIDEC_TRACE_INFO("EcDecH264RsDealVerifyPkt: Chn %d group_no %d recv last chk_pkt...\n", Chn(m),
                         static_cast<int>(grp));
        if (((m->udwGrpWord >> 12) & 0xF) != 0) {
            VIDEC_TRACE_INFO("EcDecH264RsDealVerifyPkt: Chn %d group_no %d need revover...\n", Chn(m),
                             static_cast<int>(grp));
            (void)EcDecH264RsRecover(h);
        }
        (void)EcDecH264RsClear(h, 0);
        (void)EcDecH264StndRsInit(h, H264_EC_TYPE_RS);
    }
    return 0;
}

// Rebuilds the lost packets of the current group. Lengths and markers are solved and checked
// before the payload, and ring and check slots change only after all three decodings succeed; on
// failure the buffers taken here go back. Returns 0 also when there is nothing to do, 1 when the
// group cannot be solved, and an error code for sizes out of range.
int32_t EcDecH264RsRecover(EcDecHandle *h)
{
    EcDecMgnt *m = h->pMgnt;
    const uint32_t cp = m->udwChkNum;
    const uint32_t d = m->udwGrpPktNum;
    if (cp > kRsMaxChk || d > kRsMaxData) {
        VIDEC_TRACE_ERR("EcDecH264RsRecover: Chn %d sdwGrpPktNum %d, udwNumCNode %d error! exceed max %d, %d!", Chn(m),
                        static_cast<int>(d), static_cast<int>(cp), static_cast<int>(kRsMaxData),
                        static_cast<int>(kRsMaxChk));
        DecCountErr(m, kErrRsRecover);
        return VIDEC_DEC_ERR_RS_PARAMS;
    }
    int firstChk = -1;
    unsigned lostChk = 0;
    for (unsigned k = 0; k < cp; ++k) {
        if (m->astChk[k].ucValid != 0) {
            if (firstChk < 0) {
                firstChk = static_cast<int>(k);
            }
        } else {
            // Counts checks that were never sent too: for the decoder they are erasures like any
            // other.
            ++lostChk;
        }
    }
    if (firstChk < 0 || d == 0) {
        VIDEC_TRACE_INFO("EcDecH264RsRecover: ch no.%d, no chk ptk, exit Recovering.\n", Chn(m));
        return 0;
    }
    const EcDecTndPktItem &hdrChk = m->astChk[firstChk];
    // The parity length of the first received check is the width for the whole group, so no data
    // packet may be longer.
    const uint32_t w = static_cast<uint32_t>(hdrChk.sdwNaluLth);
    const unsigned hdr = m->udwVidPtl == VIDEC_PTL_H265 ? 2 : 1;
    int32_t first = 0;
    const int32_t lostData = EcDecH264STNDSearchDataPktPos(h, &first);
    const unsigned total = static_cast<unsigned>(lostData) + lostChk;
    // With 4 checks of which one is missing, 3 lost data packets can be solved and 4 cannot.
    if (total > cp) {
        VIDEC_TRACE_ERR("EcDecH264RsRecover: Chn %d lost too many pkt , can not recover. sdwLstDataNum = %d, "
                        "sdwLstChkNum = %d, totalLost = %d, udwNumCNode = %d, udwGroupPktNum = %d. uwPreSeqNum = %d, "
                        "uwCurSeqNum = %d \n",
                        Chn(m), static_cast<int>(lostData), static_cast<int>(lostChk), static_cast<int>(total),
                        static_cast<int>(cp), static_cast<int>(d), static_cast<int>(m->uwPreSeq),
                        static_cast<int>(m->uwCurSeq));
        ++m->udwRsGroupErr;
        return 1;
    }
    VIDEC_TRACE_INFO("EcDecH264RsRecover: Chn %d lost pkt stat. sdwLstDataNum = %d, sdwLstChkNum = %d, totalLost = "
                     "%d,  udwNumCNode = %d, udwGroupPktNum = %d.\n",
                     Chn(m), static_cast<int>(lostData), static_cast<int>(lostChk), static_cast<int>(total),
                     static_cast<int>(cp), static_cast<int>(d));
    // Output mode 1 passes the FEC stream on: check packets that were sent and lost are rebuilt.
    const bool mode1 = m->udwEcOutMode == 1;
    const uint32_t plan = m->udwPlanChk < cp ? m->udwPlanChk : cp;
    unsigned lostSent = 0;
    for (uint32_t k = 0; mode1 && k < plan; ++k) {
        lostSent += m->astChk[k].ucValid == 0 ? 1u : 0u;
    }
    if (lostData == 0 && lostSent == 0) {
        VIDEC_TRACE_INFO(lostChk != 0 ? "EcDecH264RsRecover:Chn %d only check pkt lost.\n"
                                      : "EcDecH264RsRecover: Chn %d no rtp pkt lost.\n",
                         Chn(m));
        return 0;
    }
    // Data take rows 0 to d - 1 and check k takes row d + k, so the last check has degree 0.
    const uint32_t n = d + cp;
    uint8_t *rows[kRsMaxRows] = {};
    uint32_t lens[kRsMaxRows] = {};
    // Lengths are coded like payload, as four columns per row. A length of 1200 is stored as B0 04
    // 00 00.
    uint8_t lenSym[kRsMaxRows][4] = {};
    uint8_t *lenRows[kRsMaxRows] = {};
    uint32_t lenLens[kRsMaxRows] = {};
    uint8_t markSym[kRsMaxRows] = {};
    uint8_t *markRows[kRsMaxRows] = {};
    uint32_t markLens[kRsMaxRows] = {};
    int32_t erasures[kRsMaxErasures + 1];
    unsigned ne = 0;
    // Holds the buffers taken during this call by row, so a failure can return them and a non-null
    // entry marks a row to be filed at the end.
    uint8_t *fresh[kRsMaxRows] = {};
    for (uint32_t i = 0; i < d; ++i) {
        EcDecTndPktItem &it = m->astRing[(static_cast<uint32_t>(first) + i) % kRingItems];
        lenRows[i] = lenSym[i];
        lenLens[i] = 4;
        markRows[i] = &markSym[i];
        markLens[i] = 1;
        if (it.ucValid != 0) {
            const auto nl = static_cast<uint32_t>(it.sdwNaluLth);
            if (nl > w) {
                VIDEC_TRACE_ERR("EcDecH264RsRecover: Chn %d pkt len or mark recover error. udwNaluLth = %d, sdwMaxLen "
                                "= %d, ucMark = %d.\n",
                                Chn(m), static_cast<int>(nl), static_cast<int>(w), static_cast<int>(it.ucMarker));
                for (auto *b : fresh) {
                    DecReturn(m, b, 0);
                }
                ++m->udwRsGroupErr;
                return 1;
            }
            rows[i] = it.pucNalu;
            lens[i] = nl;
            PutLe32(lenSym[i], nl);
            // For the packet that ends the group, the frame-end flag from the checks stands in for
            // its own marker.
            markSym[i] = static_cast<uint8_t>((it.ucFlag & kFlagGroupEnd) != 0 ? (m->udwFrmEnd & 1u) : it.ucMarker);
            continue;
        }
        uint32_t size = 0;
        int32_t rr = 0;
        uint8_t *buf = DecGetBuf(m, VIDEC_RTP_BUF_SIZE, &rr, &size);
        if (buf == nullptr) {
            VIDEC_TRACE_ERR("EcDecH264RsRecover: can not get data pkt buffer or sdwBufSize(%d) too small, ch no.%d.",
                            static_cast<int>(size), Chn(m));
            DecCountErr(m, kErrRsBuf);
            for (auto *b : fresh) {
                DecReturn(m, b, 0);
            }
            ++m->udwRsGroupErr;
            return 1;
        }
        std::memcpy(buf, hdrChk.pucRtp, kRtpHdrLen);
        // The header is copied from a check; this byte makes it plain RTP version 2 without
        // padding, extension or contributing sources.
        buf[0] = 0x80;
        fresh[i] = buf;
        rows[i] = buf + kRtpHdrLen;
        lens[i] = w;
        erasures[ne++] = static_cast<int32_t>(i);
    }
    for (uint32_t k = 0; k < cp; ++k) {
        const uint32_t row = d + k;
        const EcDecTndPktItem &c = m->astChk[k];
        lenRows[row] = lenSym[row];
        lenLens[row] = 4;
        markRows[row] = &markSym[row];
        markLens[row] = 1;
        if (c.ucValid == 0) {
            erasures[ne++] = static_cast<int32_t>(row);
            if (!mode1 || k >= plan) {
                // Never sent, or not wanted: solved over but not kept.
                lenRows[row] = nullptr;
                markRows[row] = nullptr;
                continue;
            }
            uint32_t size = 0;
            int32_t rr = 0;
            uint8_t *buf = DecGetBuf(m, VIDEC_RTP_BUF_SIZE, &rr, &size);
            if (buf == nullptr) {
                VIDEC_TRACE_ERR("EcDecH264RsRecover: can not get chk pkt buffer or sdwBufSize(%d) too small, ch no.%d.",
                                static_cast<int>(size), Chn(m));
                DecCountErr(m, kErrRsBuf);
                for (auto *b : fresh) {
                    DecReturn(m, b, 0);
                }
                ++m->udwRsGroupErr;
                return 1;
            }
            std::memcpy(buf, hdrChk.pucRtp, kRtpHdrLen);
            // Clears the count of contributing sources and keeps the version, padding and
            // extension bits.
            buf[0] = static_cast<uint8_t>(buf[0] & 0xF0);
            fresh[row] = buf;
            // Parity goes where it will lie in the finished packet, leaving room for the NAL
            // header, payload type and size bytes that EcDecH264RsChkPackaging writes.
            rows[row] = buf + kRtpHdrLen + hdr + 1 + hdrChk.ucPtSizeLen;
            lens[row] = w;
            continue;
        }
        rows[row] = c.pucNalu;
        lens[row] = static_cast<uint32_t>(c.sdwNaluLth);
        PutLe32(lenSym[row], c.udwChkLen);
        markSym[row] = static_cast<uint8_t>(c.ucMarker);
    }
    erasures[ne] = -1;
    int32_t bad = EcDecH264RsDecoding(m, lenRows, lenLens, n, 4, cp, erasures, kRsMaxErasures);
    bad |= EcDecH264RsDecoding(m, markRows, markLens, n, 1, cp, erasures, kRsMaxErasures);
    bool ok = bad == 0;
    for (uint32_t i = 0; ok && i < d; ++i) {
        if (fresh[i] == nullptr) {
            continue;
        }
        const uint32_t nl = Le32(lenSym[i]);
        // The check against wrongly solved data: a length must be non-zero and fit both the parity
        // width and the buffer, and a marker must be 0 or 1.
        if (nl == 0 || nl > w || nl > VIDEC_RTP_BUF_SIZE - kRtpHdrLen || markSym[i] > 1) {
            VIDEC_TRACE_ERR("EcDecH264RsRecover: Chn %d pkt len or mark recover error. udwNaluLth = %d, sdwMaxLen = "
                            "%d, ucMark = %d.\n",
                            Chn(m), static_cast<int>(nl), static_cast<int>(w), static_cast<int>(markSym[i]));
            ok = false;
        }
    }
    for (uint32_t k = 0; ok && k < cp; ++k) {
        // The trailer has only two bytes for the length parity.
        if (fresh[d + k] != nullptr && Le32(lenSym[d + k]) > 0xFFFFu) {
            VIDEC_TRACE_ERR("EcDecH264RsRecover: Chn %d chk pkt %d length recover error.\n", Chn(m), static_cast<int>(k));
            ok = false;
        }
    }
    if (ok) {
        ok = EcDecH264RsDecoding(m, rows, lens, n, w, cp, erasures, kRsMaxErasures) == 0;
    }
    if (!ok) {
        VIDEC_TRACE_ERR("EcDecH264RsRecover: Chn %d can not recover!\n", Chn(m));
        for (auto *b : fresh) {
            DecReturn(m, b, 0);
        }
        ++m->udwRsGroupErr;
        return 1;
    }
    for (uint32_t i = 0; i < d; ++i) {
        if (fresh[i] == nullptr) {
            continue;
        }
        const uint32_t pos = (static_cast<uint32_t>(first) + i) % kRingItems;
        EcDecTndPktItem &it = m->astRing[pos];
        const uint32_t nl = Le32(lenSym[i]);
        uint8_t *nal = fresh[i] + kRtpHdrLen;
        DecItemClear(it);
        it.pucRtp = fresh[i];
        it.pucNalu = nal;
        // Cuts the row from the full width to its solved length; what follows is padding.
        it.sdwNaluLth = static_cast<int32_t>(nl);
        it.sdwRtpLth = static_cast<int32_t>(nl + kRtpHdrLen);
        it.ucValid = 1;
        it.ucRecv = 0;
        it.ucMarker = markSym[i];
        // For H.265 the type is the six bits above the lowest, so 0x26 gives 19; for H.264 it is
        // the low five bits, so 0x65 gives 5.
        it.ucNalType = static_cast<uint8_t>(m->udwVidPtl == VIDEC_PTL_H265 ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F);
        it.sdwIdx = static_cast<int32_t>(pos);
        it.ucFlag = DecIsGroupEnd(m, nal, nl, H264_EC_TYPE_RS) ? kFlagGroupEnd : 0;
        const uint32_t dc = ((m->udwGrpWord >> 16) & 0xFF) + 1;
        m->udwGrpWord = (m->udwGrpWord & 0xFF00FFFFu) | ((dc & 0xFF) << 16);
    }
    for (uint32_t k = 0; k < cp; ++k) {
        if (fresh[d + k] == nullptr) {
            continue;
        }
        EcDecTndPktItem &c = m->astChk[k];
        DecItemClear(c);
        c.pucRtp = fresh[d + k];
        c.pucNalu = rows[d + k];
        c.sdwNaluLth = static_cast<int32_t>(w);
        c.ucValid = 1;
        // Zero marks a rebuilt packet. For checks, EcDecH264RsChkPackaging goes by this mark, and
        // it also sets the total length left open here.
        c.ucRecv = 0;
        c.ucNalType = 6;
        c.ucMarker = markSym[d + k];
        c.udwChkLen = Le32(lenSym[d + k]);
        c.sdwIdx = static_cast<int32_t>(k);
        c.ucPtSizeLen = hdrChk.ucPtSizeLen;
        c.uwPtSize = hdrChk.uwPtSize;
        c.udwTs = hdrChk.udwTs;
    }
    if (mode1) {
        (void)EcDecH264RsChkPackaging(h);
    }
    VIDEC_TRACE_INFO("EcDecH264RsRecover: Chn %d recover Ok.\n", Chn(m));
    return 0;
}

// Turns the bare parity of rebuilt checks into complete packets and returns how many it made. It
// needs at least one received check to copy the shared fields from.
int32_t EcDecH264RsChkPackaging(EcDecHandle *h)
{
    EcDecMgnt *m = h->pMgnt;
    const uint32_t cp = m->udwChkNum < kRsMaxChk ? m->udwChkNum : kRsMaxChk;
    const EcDecTndPktItem *ref = nullptr;
    for (uint32_t k = 0; k < cp && ref == nullptr; ++k) {
        // A rebuilt check will not do as a reference, because its trailer has not been written
        // yet.
        if (m->astChk[k].ucValid != 0 && m->astChk[k].ucRecv != 0) {
            ref = &m->astChk[k];
        }
    }
    if (ref == nullptr) {
        return 0;
    }
    // The group's fields as a received check carries them: data count, code size, planned checks,
    // frame end, reference indication and group number.
    const uint8_t *refTrail = ref->pucNalu + ref->sdwNaluLth;
    const uint32_t refWord = Le32(refTrail);
    const bool h265 = m->udwVidPtl == VIDEC_PTL_H265;
    int32_t made = 0;
    for (uint32_t k = 0; k < cp; ++k) {
        EcDecTndPktItem &c = m->astChk[k];
        if (c.ucValid == 0 || c.ucRecv != 0) {
            continue;
        }
        const uint32_t last = m->udwPlanChk != 0 && k + 1 == m->udwPlanChk ? 1u : 0u;
        // The mask drops marker parity, check index and last flag and keeps the fields shared by
        // the group. Check 2 as the last one with marker 1 adds 0x01020001.
        const uint32_t word = (refWord & 0xFE00FF00u) | (k << 16) | (last << 24) | c.ucMarker;
        uint8_t *nal = c.pucRtp + kRtpHdrLen;
        unsigned p = 0;
        if (h265) {
            nal[p++] = 0x4E;
            nal[p++] = 0x00;
            nal[p++] = 173;
        } else {
            nal[p++] = 0x06;
            nal[p++] = 172;
        }
        p += WriteSeiSize(nal + p, c.uwPtSize);
        uint8_t *t = c.pucNalu + c.sdwNaluLth;
        // The parity is already in place, so the header must end exactly in front of it; otherwise
        // the packet is given up and its slot emptied.
        if (nal + p != c.pucNalu) {
            VIDEC_TRACE_ERR("EcDecH264RsChkPackaging: Chn %d chk pkt %d header error.\n", Chn(m), static_cast<int>(k));
            DecReturn(m, c.pucRtp, 0);
            DecItemClear(c);
            continue;
        }
        PutLe32(t, word);
        t[4] = static_cast<uint8_t>(c.udwChkLen >> 8);
        t[5] = static_cast<uint8_t>(c.udwChkLen);
        t[6] = refTrail[6];
        t[7] = 0x80;
        // The RTP marker goes only on the last planned check of a group that ends a frame, and not
        // for SVC.
        c.pucRtp[1] = static_cast<uint8_t>((c.pucRtp[1] & 0x7F) |
                                           (last != 0 && m->udwFrmEnd != 0 && m->udwIsSvc == 0 ? 0x80 : 0));
        c.sdwRtpLth = static_cast<int32_t>(kRtpHdrLen + p + c.sdwNaluLth + 8);
        ++made;
    }
    return made;
}

} // namespace videc
