// STND decoding: a group's XOR check packets follow its data packets in the ring; a binary
// matrix (built in, or sent by the far end) tells which data each check covers. Received checks
// combine into virtual ones, which lets peeling repair patterns the real checks alone cannot.
#include <cstring>
#include <utility>

#include "videc_dec_internal.h"

namespace videc {

namespace {

// Selectors below this pick a built-in matrix; the rest of the four-bit range, 13 to 15, uses the
// one received from the far end.
constexpr unsigned kStndBuiltIn = 13;
// Also the number of entries per row in the virtual table, and so the most real checks that can be
// combined.
constexpr unsigned kVirtMaxData = 8;
constexpr unsigned kMaxNewMatData = 64;

int Chn(const EcDecMgnt *m) { return static_cast<int>(m->udwChanNo); }

// Counts the error, returns the packet's buffer and passes the code through. The caller must not
// use the packet afterwards.
int32_t Refuse(EcDecMgnt *m, EcDecTndPktItem *it, unsigned site, int32_t code)
{
    DecCountErr(m, site);
    ++m->udwStndBufSnd;
    DecReturn(m, it->pucRtp, static_cast<uint32_t>(it->sdwRtpLth));
    return code;
}

// Expands a built-in matrix to one byte per cell, the form a received matrix takes too, so that
// later code need not tell them apart.
void LoadBuiltIn(StndMatRec *rec, unsigned sel)
{
    std::memset(rec, 0, sizeof(*rec));
    const Matrix &mx = kStnd[sel];
    rec->ucDataNum = mx.dataNum;
    rec->ucChkNum = mx.chkNum;
    for (unsigned r = 0; r < mx.chkNum; ++r) {
        for (unsigned c = 0; c < mx.dataNum && c < kStndCols; ++c) {
            rec->aucRows[r][c] = Covers(mx, r, c) ? 1 : 0;
        }
    }
}

// Loads matrix `sel` as the current one and derives its virtual checks.
void LoadMatrix(EcDecMgnt *m, unsigned sel)
{
    StndMatStore *st = m->pstStore;
    if (sel < kStndBuiltIn) {
        LoadBuiltIn(&st->stCur, sel);
    } else {
        // Works on a copy, because the virtual rows are appended to stCur and stRecv has to stay
        // as it was received.
        std::memcpy(&st->stCur, &st->stRecv, sizeof(st->stCur));
    }
    // EcDecH264STNDCreateMatVirtChkPkt only sets ones in this table, so marks from the previous
    // matrix must be wiped first.
    std::memset(st->aucVirtTab, 0, sizeof(st->aucVirtTab));
    const int32_t r = EcDecH264STNDCreateMatVirtChkPkt(m, &st->stCur, st->aucVirtTab);
    const unsigned c = st->stCur.ucChkNum;
    // The number of ways to pick at least two out of c checks: 3 checks give 8 - 1 - 3 = 4. It is
    // 0 when the rows could not be derived, and recovery then uses the real checks alone.
    m->udwVirtNum = (r == 0 && c >= 2 && c <= 8) ? (1u << c) - 1 - c : 0;
    m->sdwMatSel = static_cast<int32_t>(sel);
}

// Builds the exclusive-or of check rows into buf (RTP header of the first member, XOR data at
// byte 12); returns the XOR length or -1. members: real check indices.
int32_t BuildVirtual(EcDecMgnt *m, const uint8_t *members, uint8_t *buf, uint32_t bufSize, uint32_t *pLen,
                     uint32_t *pMark)
{
    // The first pass only tests and measures the members, so buf is still untouched when the
    // function fails.
    uint32_t longest = 0;
    bool first = true;
    for (unsigned k = 0; k < kVirtMaxData; ++k) {
        if (members[k] == 0) {
            continue;
        }
        const EcDecTndPktItem &c = m->astChk[k];
        if (c.ucValid == 0) {
            // Tells a member that was not received from a result that does not fit, which gives
            // -1; RecoverFrom maps the two to different error codes.
            return -2;
        }
        longest = static_cast<uint32_t>(c.sdwNaluLth) > longest ? static_cast<uint32_t>(c.sdwNaluLth) : longest;
    }
    // The members' longest exclusive-or must fit behind the RTP header.
    if (longest + kRtpHdrLen > bufSize) {
        return -1;
    }
    std::memset(buf + kRtpHdrLen, 0, longest);
    uint32_t len = 0;
    uint32_t mark = 0;
    for (unsigned k = 0; k < kVirtMaxData; ++k) {
        if (members[k] == 0) {
            continue;
        }
        const EcDecTndPktItem &c = m->astChk[k];
        if (first) {
            // Only the header of the first member is kept; the headers are not combined.
            std::memcpy(buf, c.pucRtp, kRtpHdrLen);
            first = false;
        }
        for (int32_t b = 0; b < c.sdwNaluLth; ++b) {
            buf[kRtpHdrLen + b] ^= c.pucNalu[b];
        }
        // Lengths and markers combine like the bytes, so the result behaves as one check over the
        // exclusive-or of the members' matrix rows. Shorter members count as padded with zeros.
        len ^= c.udwChkLen;
        mark ^= c.ucMarker;
    }
    *pLen = len;
    *pMark = mark;
    return static_cast<int32_t>(longest);
}

// Rebuilds group position p (ring index first + p) from check row c.
// Rebuilds data position p from the checks of `checks` (real check rows, exclusive-ored) or, with
// `virt` set, from virtual check c, and the received data the combined row covers.
int32_t RecoverFrom(EcDecMgnt *m, unsigned c, uint32_t checks, bool virt, unsigned p, int32_t first, unsigned d)
{
    // Every other missing position must already be absent from the combined row; the callers see
    // to that. The ring slot is written only at the end, after the rebuilt length has been
    // checked, and each failure after the buffer was taken returns it.
    const StndMatRec &mat = *m->pstCurMat;
    const unsigned realC = mat.ucChkNum;
    int32_t r = 0;
    uint32_t size = 0;
    uint8_t *buf = DecGetBuf(m, 1500, &r, &size);
    if (buf == nullptr) {
        VIDEC_TRACE_ERR("EcDecH264STNDRecover: fail to get free buf for recover data pkt, Chn%d, g_no%d,chk_pkt_idx "
                        "%d, rtn 0x%08x, pt 0x%08x, buf size %d.",
                        Chn(m), static_cast<int>(m->udwGrpWord & 0xF), static_cast<int>(c), static_cast<unsigned>(r),
                        0u, static_cast<int>(size));
        DecCountErr(m, kErrStndBuf);
        return 1;
    }
    // The lengths below are tested against size, so a larger buffer is used only up to the RTP
    // limit.
    if (size > VIDEC_RTP_BUF_SIZE) {
        size = VIDEC_RTP_BUF_SIZE;
    }
    uint32_t xl = 0;
    uint32_t len = 0;
    uint32_t mark = 0;
    uint8_t row[kStndCols] = {};
    if (!virt) {
        bool headerSet = false;
        for (unsigned k = 0; k < realC && k < 32; ++k) {
            // Bit k of checks selects real check k. Peeling passes one bit, elimination may pass
            // several.
            if (((checks >> k) & 1u) == 0) {
                continue;
            }
            const EcDecTndPktItem &chk = m->astChk[k];
            const auto cl = static_cast<uint32_t>(chk.sdwNaluLth);
            if (cl + kRtpHdrLen > size) {
                DecReturn(m, buf, 0);
                return 1;
            }
            if (!headerSet) {
                std::memcpy(buf, chk.pucRtp, kRtpHdrLen);
                // Clears the rest of the buffer and not just this check's length, since a later
                // check in the mask may be longer.
                std::memset(buf + kRtpHdrLen, 0, size - kRtpHdrLen);
                headerSet = true;
            }
            for (uint32_t b = 0; b < cl; ++b) {
                buf[kRtpHdrLen + b] ^= chk.pucNalu[b];
            }
            xl = cl > xl ? cl : xl;
            len ^= chk.udwChkLen;
            mark ^= chk.ucMarker;
            for (unsigned j = 0; j < d; ++j) {
                // Data covered by two of the checks cancel out. Rows 1100 and 0110 combine to
                // 1010, so position 1 must not be removed again below.
                row[j] ^= mat.aucRows[k][j] != 0 ? 1 : 0;
            }
        }
    } else {
        VIDEC_TRACE_INFO("EcDecH264STNDRecover: Chn %d g_no %d creat virtual check pkt %d....!\n", Chn(m),
                         static_cast<int>(m->udwGrpWord & 0xF), static_cast<int>(c));
        // No separate row has to be computed here: the matrix row of virtual check c was stored
        // when the matrix was loaded, and the table lists its members in eight entries.
        const int32_t v = BuildVirtual(m, m->pstStore->aucVirtTab + c * 8, buf, size, &len, &mark);
        if (v < 0) {
            VIDEC_TRACE_ERR("EcDecH264STNDRecover: Chn%d g_no%d creat virtual check pkt%d fail! ret 0x%08x", Chn(m),
                            static_cast<int>(m->udwGrpWord & 0xF), static_cast<int>(c),
                            static_cast<unsigned>(v == -2 ? VIDEC_DEC_ERR_VIRT_MEMBER : VIDEC_DEC_ERR_VIRT_IDX));
            DecCountErr(m, kErrStndVirt);
            DecReturn(m, buf, 0);
            return v == -2 ? VIDEC_DEC_ERR_VIRT_MEMBER : VIDEC_DEC_ERR_VIRT_IDX;
        }
        xl = static_cast<uint32_t>(v);
        for (unsigned j = 0; j < d; ++j) {
            row[j] = mat.aucRows[c][j] != 0 ? 1 : 0;
        }
    }
    for (unsigned j = 0; j < d; ++j) {
        // Position p is the unknown, so it is left out; what remains after the others are removed
        // is its content.
        if (j == p || row[j] == 0) {
            continue;
        }
        const EcDecTndPktItem &it = m->astRing[(static_cast<uint32_t>(first) + j) % kRingItems];
        const auto nl = static_cast<uint32_t>(it.sdwNaluLth);
        // Parity reaches as far as the longest packet it covers, so a longer packet does not
        // belong to this check.
        if (nl > xl) {
            VIDEC_TRACE_ERR("EcDecH264STNDRecover: Chn %d, g_no %d, chk_no %d, pkt %d uwPktLen %d is error", Chn(m),
                            static_cast<int>(m->udwGrpWord & 0xF), static_cast<int>(c), static_cast<int>(j),
                            static_cast<int>(nl));
            DecCountErr(m, kErrStndRecLen);
            DecReturn(m, buf, 0);
            return VIDEC_DEC_ERR_RTP_LEN;
        }
        for (uint32_t b = 0; b < nl; ++b) {
            buf[kRtpHdrLen + b] ^= it.pucNalu[b];
        }
        // Packets of 100, 60 and 80 bytes have length parity 8. Removing the received 100 and 60
        // from it leaves 80, the length of the lost packet.
        len ^= nl;
        mark ^= (it.ucFlag & kFlagGroupEnd) != 0 ? (m->udwFrmEnd & 1u) : it.ucMarker;
    }
    // The length parity travels in two bytes, so only 16 bits count.
    len &= 0xFFFFu;
    // An empty packet, or one longer than the parity, shows that the parts do not fit together,
    // and nothing is filed.
    if (len < 1 || len > xl) {
        VIDEC_TRACE_ERR("EcDecH264STNDRecover: Chn%d wrong recover len: g_no%d chk_no%d recover idx%d len%d", Chn(m),
                        static_cast<int>(m->udwGrpWord & 0xF), static_cast<int>(c), static_cast<int>(p),
                        static_cast<int>(len));
        DecCountErr(m, kErrStndRecLen);
        DecReturn(m, buf, 0);
        return VIDEC_DEC_ERR_RTP_LEN;
    }
    // The header came from a check packet; this leaves a plain RTP version 2 first byte.
    buf[0] = 0x80;
    EcDecTndPktItem &it = m->astRing[(static_cast<uint32_t>(first) + p) % kRingItems];
    DecItemClear(it);
    it.pucRtp = buf;
    it.pucNalu = buf + kRtpHdrLen;
    it.sdwNaluLth = static_cast<int32_t>(len);
    it.sdwRtpLth = static_cast<int32_t>(len + kRtpHdrLen);
    it.ucValid = 1;
    // Marks the packet as rebuilt rather than received.
    it.ucRecv = 0;
    it.ucMarker = static_cast<uint8_t>(mark & 1u);
    it.ucNalType = static_cast<uint8_t>(buf[kRtpHdrLen] & 0x1F);
    it.sdwIdx = static_cast<int32_t>((static_cast<uint32_t>(first) + p) % kRingItems);
    it.ucFlag = DecIsGroupEnd(m, it.pucNalu, len, H264_EC_TYPE_STND) ? kFlagGroupEnd : 0;
    const uint32_t dcount = ((m->udwGrpWord >> 16) & 0xFF) + 1;
    // Rebuilt packets count as data of the group in bits 16 to 23, modulo 256.
    m->udwGrpWord = (m->udwGrpWord & 0xFF00FFFFu) | ((dcount & 0xFF) << 16);
    return 0;
}

// What peeling leaves: the received real checks, reduced over GF(2) on the positions still
// missing, determine every position some combination of them covers alone. Returns how many were
// rebuilt.
int32_t EliminateAndRecover(EcDecMgnt *m, const bool *usable, int32_t first, unsigned d)
{
    // Each usable check becomes one equation over the lost positions only. After full reduction, a
    // position can be rebuilt exactly when some row holds its bit alone. Rows with more bits left
    // are skipped, so part of a group may be recovered.
    const StndMatRec &mat = *m->pstCurMat;
    const unsigned realC = mat.ucChkNum < 32 ? mat.ucChkNum : 32;
    unsigned lostCols[kStndCols];
    unsigned nLost = 0;
    for (unsigned j = 0; j < d && j < kStndCols; ++j) {
        if (m->astRing[(static_cast<uint32_t>(first) + j) % kRingItems].ucValid == 0) {
            // Bit b in the vectors below stands for group position lostCols[b].
            lostCols[nLost++] = j;
        }
    }
    uint64_t vec[32];
    uint32_t comb[32];
    unsigned rows = 0;
    for (unsigned c = 0; c < realC; ++c) {
        if (!usable[c]) {
            continue;
        }
        uint64_t v = 0;
        for (unsigned b = 0; b < nLost; ++b) {
            v |= mat.aucRows[c][lostCols[b]] != 0 ? (uint64_t{1} << b) : 0;
        }
        // A check that covers none of the missing packets tells nothing about them.
        if (v != 0) {
            vec[rows] = v;
            // Records which real checks went into a row. It undergoes the same swaps and
            // exclusive-ors as vec, so it names the checks to combine at the end.
            comb[rows] = 1u << c;
            ++rows;
        }
    }
    unsigned rank = 0;
    for (unsigned b = 0; b < nLost && rank < rows; ++b) {
        const uint64_t bit = uint64_t{1} << b;
        unsigned piv = rank;
        while (piv < rows && (vec[piv] & bit) == 0) {
            ++piv;
        }
        // No remaining equation holds this position on its own account; rank stays, and the next
        // column uses the same row.
        if (piv == rows) {
            continue;
        }
        std::swap(vec[piv], vec[rank]);
        std::swap(comb[piv], comb[rank]);
        for (unsigned r = 0; r < rows; ++r) {
            // Clears the bit in the rows above too. Stopping at a triangular form would leave
            // positions mixed that are in fact determined.
            if (r != rank && (vec[r] & bit) != 0) {
                vec[r] ^= vec[rank];
                comb[r] ^= comb[rank];
            }
        }
        ++rank;
    }
    int32_t done = 0;
    for (unsigned r = 0; r < rank; ++r) {
        // Say A, B and C are lost and the checks cover AB, BC and ABC. Each check misses at least
        // two packets, yet reduction isolates all three: A from checks 1 and 2, B from all of
        // them, C from checks 0 and 2.
        if (__builtin_popcountll(vec[r]) != 1) {
            continue;
        }
        const unsigned p = lostCols[__builtin_ctzll(vec[r])];
        // The check index 0 serves only the trace messages here; the mask selects the checks.
        if (RecoverFrom(m, 0, comb[r], false, p, first, d) == 0) {
            ++done;
        }
    }
    return done;
}

// Check packets of the send mask before check idx and after the last one received (all of them
// for the group's first): the part of a gap that is no data.
uint32_t MissedChecksBefore(const EcDecMgnt *m, unsigned idx, uint32_t mask)
{
    int last = -1;
    // Before the group's first check is filed the slots are not consulted, and counting starts at
    // check 0.
    if (((m->udwGrpWord >> 8) & 0xF) != 0) {
        for (unsigned k = 0; k < idx && k < 16; ++k) {
            if (m->astChk[k].ucValid != 0) {
                last = static_cast<int>(k);
            }
        }
    }
    uint32_t n = 0;
    for (unsigned k = static_cast<unsigned>(last + 1); k < idx && k < 16; ++k) {
        // Only checks in the send mask can have been lost. With mask 0x0B, check 0 received and
        // idx 3, check 1 counts and check 2 does not, so the result is 1.
        n += (mask >> k) & 1u;
    }
    return n;
}

} // namespace

// Makes the next check packet load its matrix afresh: the selector -1 stands for none loaded, and
// the zeroed sizes no longer match a built-in matrix. It may be called while there is no store.
void DecStndForgetMatrix(EcDecMgnt *m)
{
    if (m->pstStore != nullptr) {
        m->pstStore->stCur.ucDataNum = 0;
        m->pstStore->stCur.ucChkNum = 0;
    }
    m->sdwMatSel = -1;
    m->udwVirtNum = 0;
}

// Counts the sent checks after the last one received, which the caller takes off the gap when the
// group number changes. With mask 0x0F and checks 0 and 1 received the result is 2.
uint32_t DecStndMissingTailChecks(const EcDecMgnt *m)
{
    uint32_t missing = 0;
    for (int k = 15; k >= 0; --k) {
        // Checks outside the mask were not sent, so they neither count nor end the search.
        if (((m->udwSndMask >> k) & 1u) == 0) {
            continue;
        }
        if (m->astChk[k].ucValid != 0) {
            break;
        }
        ++missing;
    }
    return missing;
}

// Appends one row behind the real ones for each combination of two or more checks and marks its
// members in virtTab, eight entries per row. The caller must have zeroed virtTab. After an error
// the rows are not to be used, and LoadMatrix then sets the virtual count to 0.
int32_t EcDecH264STNDCreateMatVirtChkPkt(EcDecMgnt *m, StndMatRec *mat, uint8_t *virtTab)
{
    if (mat == nullptr || virtTab == nullptr) {
        VIDEC_TRACE_ERR("EcDecH264STNDCreateMatVirtChkPkt: Chn %d fail to create matrix virtual chk pkt!", Chn(m));
        return VIDEC_DEC_ERR_VIRT_MAT;
    }
    // So at most seven data packets get virtual checks; larger groups depend on the real checks
    // and on elimination.
    if (mat->ucDataNum >= kVirtMaxData) {
        VIDEC_TRACE_ERR("EcDecH264STNDCreateMatVirtChkPkt: Chn %d Num of DNode exceed max[8]!", Chn(m));
        return VIDEC_DEC_ERR_VIRT_MAT;
    }
    const unsigned c = mat->ucChkNum;
    // One check cannot be combined with anything; that is no error.
    if (c < 2) {
        return 0;
    }
    if (c > kVirtMaxData) {
        VIDEC_TRACE_ERR("EcDecH264STNDCreateMatVirtChkPkt: Chn %d Num of CNode exceed!", Chn(m));
        return VIDEC_DEC_ERR_VIRT_MAT;
    }
    unsigned v = c;
    // The bits of s are the members. Three checks give s = 3, 5, 6 and 7, stored as rows 3 to 6;
    // single checks are skipped because they are the real rows.
    for (unsigned s = 1; s < (1u << c); ++s) {
        if (__builtin_popcount(s) < 2) {
            continue;
        }
        if (v >= kStndRows) {
            VIDEC_TRACE_ERR("EcDecH264STNDCreateMatVirtChkPkt: Chn %d Num of CNode exceed!", Chn(m));
            return VIDEC_DEC_ERR_VIRT_MAT;
        }
        std::memset(mat->aucRows[v], 0, kStndCols);
        for (unsigned k = 0; k < c; ++k) {
            if (((s >> k) & 1u) == 0) {
                continue;
            }
            virtTab[v * 8 + k] = 1;
            for (unsigned j = 0; j < mat->ucDataNum; ++j) {
                // Data covered by an even number of members drop out of the combined row, which is
                // how it can come down to a single missing packet.
                mat->aucRows[v][j] ^= mat->aucRows[k][j];
            }
        }
        ++v;
    }
    return 0;
}

// Reads a matrix sent by the far end into stRecv. The current matrix stays as it is until
// LoadMatrix copies the new one. The packet's buffer is returned on success and on failure alike.
int32_t EcDecH264STNDDealNewMatrix(EcDecHandle *h, EcDecTndPktItem *it)
{
    EcDecMgnt *m = h->pMgnt;
    StndMatStore *st = m->pstStore;
    std::memset(&st->stRecv, 0, sizeof(st->stRecv));
    std::memset(st->aucRecvVirtTab, 0, sizeof(st->aucRecvVirtTab));
    // The old matrix is given up before the message is parsed, so after a broken message selectors
    // from 13 up are refused.
    st->udwRecvValid = 0;
    const uint32_t l = DecEbspToRbsp(it->pucNalu, static_cast<uint32_t>(it->sdwNaluLth));
    const uint8_t *r = it->pucNalu;
    const unsigned hdr = m->udwVidPtl == VIDEC_PTL_H265 ? 2 : 1;
    uint32_t size = 0;
    const int32_t ns = l > hdr + 1 ? DecSeiSize(r + hdr + 1, l - hdr - 1, &size) : -1;
    int32_t ret = 0;
    // The payload must hold at least its first two bytes, the data count and the check count.
    if (ns < 0 || hdr + 1 + static_cast<uint32_t>(ns) + 2 > l) {
        VIDEC_TRACE_ERR("EcDecH264STNDDealNewMatrix: Chn %d matrix message too short.", Chn(m));
        DecCountErr(m, kErrStndNewMat);
        ret = VIDEC_DEC_ERR_NEW_MAT;
    } else {
        const uint32_t ps = hdr + 1 + static_cast<uint32_t>(ns);
        // Rows are read only as far as both the payload and the NAL unit hold them.
        uint32_t avail = l - ps - (r[l - 1] == 0x80 ? 1 : 0); // the stop byte holds no row
        if (size < avail) {
            avail = size;
        }
        const unsigned d = r[ps];
        const unsigned c = r[ps + 1];
        if (d > kMaxNewMatData) {
            VIDEC_TRACE_ERR("EcDecH264STNDDealNewMatrix: data num %d too big, Chn %d now supports 64.",
                            static_cast<int>(d), Chn(m));
            DecCountErr(m, kErrStndNewMat);
            ret = VIDEC_DEC_ERR_NEW_MAT;
        } else {
            // Rows take 1, 2, 4 or 8 bytes depending on the data count. With 12 data packets a row
            // takes 2 bytes, so row 3 starts at byte 2 + 3 * 2 = 8 of the payload.
            const unsigned rowBytes = d <= 8 ? 1 : d <= 16 ? 2 : d <= 32 ? 4 : 8;
            st->stRecv.ucDataNum = static_cast<uint8_t>(d);
            st->stRecv.ucChkNum = static_cast<uint8_t>(c);
            for (unsigned row = 0; row < c && row < kStndRows; ++row) {
                const uint32_t at = 2 + row * rowBytes;
                if (at + rowBytes > avail) {
                    break; // rows missing at the end stay zero
                }
                for (unsigned j = 0; j < d && j < kStndCols; ++j) {
                    // Columns run from the highest bit down: column 9 is bit 6 of the row's second
                    // byte.
                    st->stRecv.aucRows[row][j] = (r[ps + at + j / 8] >> (7 - j % 8)) & 1u;
                }
            }
            st->udwRecvValid = 1;
        }
    }
    ++m->udwStndBufSnd;
    DecReturn(m, it->pucRtp, static_cast<uint32_t>(it->sdwRtpLth));
    return ret;
}

// Files one received check packet; gap is the number of packets lost just before it. The order
// matters: a changed group number first recovers and clears the old group with its own matrix,
// then the new matrix is loaded, then the fields are overwritten. A gap that reaches the data
// count plus the sent checks missed restarts the group. The buffer ends up in astChk or goes back
// through Refuse.
int32_t EcDecH264STNDDealVerifyPkt(EcDecHandle *h, EcDecTndPktItem *it, uint32_t gap)
{
    EcDecMgnt *m = h->pMgnt;
    StndMatStore *st = m->pstStore;
    // A negative length turns very large in the cast and is refused as well.
    if (static_cast<uint32_t>(it->sdwRtpLth) >= VIDEC_RTP_BUF_SIZE) {
        VIDEC_TRACE_ERR("EcDecH264STNDDealVerifyPkt: Chn %d udwRtpLth(%d) error", Chn(m), it->sdwRtpLth);
        return Refuse(m, it, kErrStndLen, VIDEC_DEC_ERR_RTP_LEN);
    }
    // The unescaped bytes stay in pucNalu and are read back from there; the offsets below count
    // from the new end.
    const uint32_t rl = DecEbspToRbsp(it->pucNalu, static_cast<uint32_t>(it->sdwNaluLth));
    const uint8_t *r = it->pucNalu;
    const unsigned hdr = 1;
    uint32_t size = 0;
    const uint32_t l = rl >= 1 ? rl - 1 : 0; // the stop byte is not part of the payload
    const int32_t ns = l > hdr + 1 ? DecSeiSize(r + hdr + 1, l - hdr - 1, &size) : -1;
    // The payload must fill what header, type byte and size bytes leave. Seven bytes are the
    // trailer: low word, send mask, length parity and count. Testing ns first keeps a failed parse
    // out of the unsigned arithmetic.
    if (ns < 0 || size < 7 || size != l - hdr - 1 - static_cast<uint32_t>(ns)) {
        VIDEC_TRACE_ERR("EcDecH264STNDDealVerifyPkt: Chn %d chk pkt length error! nal_len %d, pt_size %d, pts_len %d.",
                        Chn(m), static_cast<int>(l), static_cast<int>(size), static_cast<int>(ns));
        return Refuse(m, it, kErrStndSize, VIDEC_DEC_ERR_CHK_SIZE);
    }
    // The low word has its low byte first, while the mask and the length parity have their high
    // byte first.
    const uint32_t lowWord = uint32_t{r[l - 7]} | (uint32_t{r[l - 6]} << 8);
    const uint32_t mask = (uint32_t{r[l - 5]} << 8) | r[l - 4];
    const uint32_t lenField = (uint32_t{r[l - 3]} << 8) | r[l - 2];
    const uint32_t count = r[l - 1];
    // Bits 0-3 are the group, 4-7 the matrix, 8 the frame end, 9-10 the marker parity, 11-14 the
    // check index and 15 the last flag. 0x8B25 reads as group 5, matrix 2, frame end, marker
    // parity 1, check 1, last.
    const unsigned grp = lowWord & 0xF;
    const unsigned sel = (lowWord >> 4) & 0xF;
    const uint32_t frmEnd = (lowWord >> 8) & 1u;
    const uint32_t markPar = (lowWord >> 9) & 3u;
    const unsigned idx = (lowWord >> 11) & 0xF;
    const bool last = ((lowWord >> 15) & 1u) != 0;
    if (sel >= kStndBuiltIn && st->udwRecvValid == 0) {
        VIDEC_TRACE_ERR("EcDecH264STNDDealVerifyPkt: Chn %d ucMatSelect(%d) error! MatOffset(%d), NewMatIsSend(%d).",
                        Chn(m), static_cast<int>(sel), 0, 0);
        return Refuse(m, it, kErrStndSel, VIDEC_DEC_ERR_STND_MAT);
    }
    // Loads here only when there is no matrix yet. If one is loaded it must stay for now, because
    // the old group may still be recovered with it below.
    if (m->sdwMatSel < 0) {
        LoadMatrix(m, sel);
    }
    if (((m->udwGrpWord >> 8) & 0xF) != 0 && grp != (m->udwGrpWord & 0xF)) {
        VIDEC_TRACE_WARN("EcDecH264STNDDealVerifyPkt: Chn %d recv a very pkt, group_no changed! c_g_no %d, p_g_no %d\n",
                         Chn(m), static_cast<int>(grp), static_cast<int>(m->udwGrpWord & 0xF));
        const uint32_t missing = DecStndMissingTailChecks(m);
        // Losses that were the old group's tail checks are not charged to the new group.
        gap = gap > missing ? gap - missing : 0;
        if (((m->udwGrpWord >> 12) & 0xF) != 0) {
            VIDEC_TRACE_WARN("EcDecH264STNDDealVerifyPkt: Chn %d group_no %d need revover.\n", Chn(m),
                             static_cast<int>(m->udwGrpWord & 0xF));
            (void)EcDecH264STNDRecover(h);
        }
        (void)EcDecH264STNDClear(h, 0);
        (void)EcDecH264StndRsInit(h, H264_EC_TYPE_STND);
    } else if (count != 0 && gap >= count + MissedChecksBefore(m, idx, mask)) {
        // Checks lost since the last one received are no data losses.
        VIDEC_TRACE_WARN("EcDecH264STNDDealVerifyPkt: Chn %d lost too much pkt, grp_pkt_num %d, lst_pkt_num %d.",
                         Chn(m), static_cast<int>(count), static_cast<int>(gap));
        (void)EcDecH264STNDClear(h, 0);
        (void)EcDecH264StndRsInit(h, H264_EC_TYPE_STND);
    }
    // The old group is closed by now, so switching is possible. The size comparison also catches a
    // built-in matrix whose sizes were reset.
    if (static_cast<int32_t>(sel) != m->sdwMatSel ||
        (sel < kStndBuiltIn && (st->stCur.ucDataNum != kStnd[sel].dataNum || st->stCur.ucChkNum != kStnd[sel].chkNum))) {
        LoadMatrix(m, sel);
    }
    const StndMatRec &mat = st->stCur;
    if (idx >= mat.ucChkNum) {
        VIDEC_TRACE_ERR("EcDecH264STNDDealVerifyPkt: Chn%d chk pkt pos err, pos%d, mat%d, cn%d, dn%d, grp_pkt_num%d",
                        Chn(m), static_cast<int>(idx), static_cast<int>(sel), static_cast<int>(mat.ucChkNum),
                        static_cast<int>(mat.ucDataNum), static_cast<int>(count));
        return Refuse(m, it, kErrStndPos, VIDEC_DEC_ERR_STND_POS);
    }
    // A group may hold fewer data packets than the matrix has columns, but not more.
    if (mat.ucDataNum < count) {
        VIDEC_TRACE_ERR("EcDecH264STNDDealVerifyPkt: Chn %d chk pkt %d grp_pkt_num %d error! mat %d, dn %d", Chn(m),
                        static_cast<int>(idx), static_cast<int>(count), static_cast<int>(sel),
                        static_cast<int>(mat.ucDataNum));
        return Refuse(m, it, kErrStndPos, VIDEC_DEC_ERR_STND_POS);
    }
    // Counts the sent checks before this one. With mask 0x0B and idx 3 that is 2, so a gap of 5
    // stands for 3 lost data packets, and their ring slots are skipped to be filled by recovery.
    const uint32_t k = static_cast<uint32_t>(__builtin_popcount(mask & ((1u << idx) - 1u)));
    if (gap > k) {
        const uint32_t lost = gap - k;
        const uint32_t span = static_cast<uint32_t>((m->sdwWrIdx - m->sdwRdIdx + kRingItems) % kRingItems);
        // One slot is kept free, because equal indices already stand for a span of 0.
        const uint32_t freeSpan = kRingItems - 1 - span;
        if (lost < freeSpan) {
            VIDEC_TRACE_WARN("Nor: EcDecH264STNDDealVerifyPkt: Chn %d need to offset data pkt buf write idx, chk_idx %d, "
                             "cur_widx %d, offset %d, mask 0x%08x.\n",
                             Chn(m), static_cast<int>(idx), static_cast<int>(m->sdwWrIdx), static_cast<int>(lost), mask);
            m->sdwWrIdx = static_cast<int32_t>((static_cast<uint32_t>(m->sdwWrIdx) + lost) % kRingItems);
        } else if (freeSpan > 1) {
            VIDEC_TRACE_ERR("EcDecH264STNDDealVerifyPkt: Chn %d need to offset data buf write idx, offset(%d) too big "
                            "widx %d, ridx %d, mask 0x%08x.\n",
                            Chn(m), static_cast<int>(lost), static_cast<int>(m->sdwWrIdx),
                            static_cast<int>(m->sdwRdIdx), mask);
            m->sdwWrIdx = (m->sdwWrIdx + 1) % static_cast<int32_t>(kRingItems);
        }
        // Set only when data are missing; a gap explained by lost checks does not start recovery.
        m->udwGrpWord = (m->udwGrpWord & ~0xF000u) | 0x1000u;
    }
    const uint32_t pk = ((m->udwGrpWord >> 24) & 0xFF) + 1;
    // Keeps the loss flag and the data count in bits 12 to 23 and renews group, matrix selector,
    // check mark and check count. EcDecH264STNDRecover reads the selector back from bits 4 to 7.
    m->udwGrpWord = (m->udwGrpWord & 0x00FFF000u) | grp | (sel << 4) | 0x100u | ((pk & 0xFF) << 24);
    m->udwChkNum = mat.ucChkNum;
    // The same limits as in EcDecH264STNDCreateMatVirtChkPkt, so the count agrees with the rows
    // stored at load time even when this packet loaded nothing.
    m->udwVirtNum = (mat.ucDataNum < kVirtMaxData && mat.ucChkNum >= 2 && mat.ucChkNum <= kVirtMaxData)
                        ? (1u << mat.ucChkNum) - 1 - mat.ucChkNum
                        : 0;
    m->udwSndMask = mask;
    m->udwGrpPktNum = count;
    m->udwFrmEnd = frmEnd;
    m->udwChkFrmEnd = frmEnd;
    EcDecTndPktItem &slot = m->astChk[idx];
    // A second copy of a check takes the slot, and the buffer of the first must be returned before
    // its pointer is lost.
    if (slot.pucRtp != nullptr) {
        VIDEC_TRACE_ERR("EcDecH264STNDDealVerifyPkt: Chn %d pkt buf %d is valid, fatal!", Chn(m), static_cast<int>(idx));
        ++m->udwStndBufSnd;
        DecReturn(m, slot.pucRtp, static_cast<uint32_t>(slot.sdwRtpLth));
    }
    const uint32_t xorAt = hdr + 1 + static_cast<uint32_t>(ns);
    slot = *it;
    slot.ucNalType = 6;
    // From here on the slot's data are the parity alone. The trailer lies directly behind it, at
    // pucNalu + sdwNaluLth, where EcDecH264STNDReCreateChkPkt looks for it.
    slot.pucNalu = it->pucNalu + xorAt;
    slot.sdwNaluLth = static_cast<int32_t>(size - 7);
    slot.ucMarker = static_cast<uint8_t>(markPar & 1u);
    slot.udwChkLen = lenField;
    slot.sdwIdx = static_cast<int32_t>(idx);
    slot.ucPtSizeLen = static_cast<uint8_t>(ns);
    slot.uwPtSize = static_cast<uint16_t>(size);
    slot.ucValid = 1;
    // Read before udwPreIsChk is set, which would make it false.
    const bool firstAfterPlain = m->udwPreIsChk == 0 && it->udwGap == 0 && ((m->udwGrpWord >> 16) & 0xFF) == 0;
    m->udwPreIsChk = 1;
    m->udwGrpEndSeen = 0;
    if (firstAfterPlain) {
        // The group's data went on before the scheme was known: its checks carry the time of
        // its last data packet.
        m->udwRunTs = it->udwTs + (frmEnd != 0 ? m->udwFrmStep : 0);
    }
    // The check is already in its slot, so recovery can use it. The group is closed here without
    // waiting for the next group number.
    if (last) {
        VIDEC_TRACE_INFO("EcDecH264STNDDealVerifyPkt: Chn %d group_no %d recv last chk_pkt...\n", Chn(m),
                         static_cast<int>(grp));
        if (((m->udwGrpWord >> 12) & 0xF) != 0) {
            VIDEC_TRACE_INFO("EcDecH264STNDDealVerifyPkt: Chn %d group_no %d need revover...\n", Chn(m),
                             static_cast<int>(grp));
            (void)EcDecH264STNDRecover(h);
        }
        (void)EcDecH264STNDClear(h, 0);
        (void)EcDecH264StndRsInit(h, H264_EC_TYPE_STND);
    }
    return 0;
}

// Repairs lost data in three stages: peeling with single checks, elimination over the real checks,
// then statistics for what stays lost. Returns 0 even when packets remain missing; an error code
// means that the group size or the loss search was out of order. Slots that are still empty keep
// ucValid at 0.
int32_t EcDecH264STNDRecover(EcDecHandle *h)
{
    EcDecMgnt *m = h->pMgnt;
    StndMatStore *st = m->pstStore;
    // A group whose data were all lost is still rebuilt from its checks.
    if (m->udwGrpPktNum == 0 || ((m->udwGrpWord >> 24) & 0xFF) == 0) {
        return 0;
    }
    const unsigned sel = (m->udwGrpWord >> 4) & 0xF;
    if (sel >= kStndBuiltIn && st->udwRecvValid == 0) {
        VIDEC_TRACE_ERR("EcDecH264STNDRecover: Chn %d used new matrix %d, but new matrix is not sent %d!", Chn(m),
                        static_cast<int>(sel), 0);
        return 0;
    }
    if (m->udwGrpPktNum > kTndMaxData) {
        VIDEC_TRACE_ERR("EcDecH264STNDRecover: Chn %d sdwGrpPktNum %d error!\n", Chn(m),
                        static_cast<int>(m->udwGrpPktNum));
        return VIDEC_DEC_ERR_STND_GRP;
    }
    const StndMatRec &mat = st->stCur;
    VIDEC_TRACE_INFO("EcDecH264STNDRecover: Chn %d mat: %dx%d pktNum: %d \r\n", Chn(m), static_cast<int>(mat.ucDataNum),
                     static_cast<int>(mat.ucChkNum), static_cast<int>(m->udwGrpPktNum));
    int32_t first = 0;
    int32_t lost = EcDecH264STNDSearchDataPktPos(h, &first);
    if (lost <= 0) {
        VIDEC_TRACE_INFO("EcDecH264STNDRecover: Chn %d no data rtp pkt lost or error, total pkt num is %d, lost_d_pkt "
                         "is %d, and return..\n",
                         Chn(m), static_cast<int>(m->udwGrpPktNum), static_cast<int>(lost));
        return lost < 0 ? VIDEC_DEC_ERR_STND_LOST : 0;
    }
    // Positions past the matrix columns have no cells to read.
    const unsigned d = m->udwGrpPktNum < kStndCols ? m->udwGrpPktNum : kStndCols;
    // Has to run before any repair, since it counts the slots that are empty at the moment.
    if (m->sdwRecPreLostFlag != 0) {
        (void)EcDecH264STNDRecoverInfo(h, first, d, true);
    }
    const unsigned realC = mat.ucChkNum;
    unsigned total = realC + m->udwVirtNum;
    // Eight real checks with their virtual ones make 255 rows, the most the derivation produces.
    if (total > 255) {
        total = 255;
    }
    bool usable[kStndRows] = {};
    for (unsigned c = 0; c < total; ++c) {
        if (c < realC) {
            usable[c] = m->astChk[c].ucValid != 0;
            continue;
        }
        bool all = true;
        for (unsigned k = 0; k < kVirtMaxData; ++k) {
            // A virtual check is usable only if all its members were received.
            if (st->aucVirtTab[c * 8 + k] != 0 && (k >= realC || m->astChk[k].ucValid == 0)) {
                all = false;
            }
        }
        usable[c] = all;
    }
    bool progress = true;
    // A repaired packet can leave another check with just one gap, so the passes repeat. With A
    // and B lost, check 0 covering both and check 1 covering A, the first pass gets A from check
    // 1; without virtual checks, the second gets B from check 0.
    while (progress && lost > 0) {
        progress = false;
        for (unsigned c = 0; c < total && lost > 0; ++c) {
            if (!usable[c]) {
                continue;
            }
            unsigned absent = 0;
            unsigned which = 0;
            for (unsigned j = 0; j < d; ++j) {
                if (mat.aucRows[c][j] != 0 &&
                    m->astRing[(static_cast<uint32_t>(first) + j) % kRingItems].ucValid == 0) {
                    ++absent;
                    which = j;
                }
            }
            // With none missing the check has nothing to give; with two or more it cannot tell
            // them apart.
            if (absent != 1) {
                continue;
            }
            // A real check goes in as a one-bit mask, a virtual one by its row number.
            if (RecoverFrom(m, c, c < realC ? 1u << c : 0u, c >= realC, which, first, d) == 0) {
                --lost;
                progress = true;
                VIDEC_TRACE_INFO("STnd recovered : Chn %d, g_no %d, mat %d, c_idx %d, d_idx %d, len %d, left %d.\n",
                                 Chn(m), static_cast<int>(m->udwGrpWord & 0xF), static_cast<int>(sel),
                                 static_cast<int>(c), static_cast<int>(which), 0, static_cast<int>(lost));
            } else {
                // Dropped so it is not tried again in later passes; a real check is thereby kept
                // out of elimination too.
                usable[c] = false;
            }
        }
    }
    // Matters most where no virtual checks exist, as with eight or more data packets.
    if (lost > 0) {
        lost -= EliminateAndRecover(m, usable, first, d);
    }
    if (lost == 0) {
        VIDEC_TRACE_INFO("EcDecH264STNDRecover: Chn %d all lost data pkt have been recovered. g_no %d, mat %d.\n",
                         Chn(m), static_cast<int>(m->udwGrpWord & 0xF), static_cast<int>(sel));
    } else {
        (void)EcDecH264STNDRecoverInfo(h, first, d, false);
    }
    return 0;
}

// Adds the group's loss pattern to one of two tables, before or after repair. The row is the
// number of packets lost, column 0 counts groups, and column k - 1 counts runs of k losses in
// sequence. With the second, third and fifth packet lost, table[3][0] and table[3][1] each grow by
// one.
int32_t EcDecH264STNDRecoverInfo(EcDecHandle *h, int32_t first, unsigned d, bool before)
{
    EcDecMgnt *m = h->pMgnt;
    auto &table = before ? m->audwPrePktLostInfo : m->audwPktLostInfo;
    unsigned lost = 0;
    unsigned runs[kStndCols + 1] = {};
    unsigned run = 0;
    // Goes one step past the last packet, so a run that reaches the end of the group is closed and
    // counted.
    for (unsigned j = 0; j <= d; ++j) {
        const bool absent = j < d && m->astRing[(static_cast<uint32_t>(first) + j) % kRingItems].ucValid == 0;
        if (absent) {
            ++lost;
            ++run;
        } else if (run != 0) {
            ++runs[run];
            run = 0;
        }
    }
    if (lost == 0) {
        return 0;
    }
    // The table has no row for so many losses, so only totals are kept.
    if (lost >= VIDEC_DEC_LOST_ROWS) {
        VIDEC_TRACE_WARN("EcDecH264STNDRecoverInfo: Chn %d group lost pkt num(%d, %d) is too much! sdwIsPreRecv %d.\n",
                         Chn(m), static_cast<int>(lost), static_cast<int>(d), before ? 1 : 0);
        ++m->udwManyLostGrps;
        m->udwManyLostSum += lost;
        DecCountErr(m, kErrLostInfo);
        return VIDEC_DEC_ERR_LOST_INFO;
    }
    ++table[lost][0];
    // Single losses are not stored, since column 0 is taken by the group count.
    for (unsigned k = 2; k <= lost && k < VIDEC_DEC_LOST_ROWS; ++k) {
        table[lost][k - 1] += runs[k];
    }
    return 0;
}

// Computes the lost checks anew from the group's data and stores them as complete packets. Returns
// how many of the matrix's checks are then present, received ones included. failed[k] is only set
// to true here, so the caller must clear the array first.
int32_t EcDecH264STNDReCreateChkPkt(EcDecHandle *h, const StndMatRec *mat, bool *failed)
{
    EcDecMgnt *m = h->pMgnt;
    const unsigned d = m->udwGrpPktNum < kStndCols ? m->udwGrpPktNum : kStndCols;
    if (((m->udwGrpWord >> 16) & 0xFF) == 0 || d == 0) {
        VIDEC_TRACE_INFO("EcDecH264STNDReCreateChkPkt: Chn %d have no data rtp pkt, rtp_pkt num %d, chk_pkt num %d\n",
                         Chn(m), static_cast<int>((m->udwGrpWord >> 16) & 0xFF),
                         static_cast<int>((m->udwGrpWord >> 24) & 0xFF));
        return 0;
    }
    // The send mask has 16 bits, so no more checks can be told apart.
    const unsigned c = mat->ucChkNum < 16 ? mat->ucChkNum : 16;
    const EcDecTndPktItem *ref = nullptr;
    for (unsigned k = 0; k < c && ref == nullptr; ++k) {
        // A received check is needed as the source of the RTP header and of the trailer fields
        // shared by the group.
        if (m->astChk[k].ucValid != 0 && m->astChk[k].ucRecv != 0) {
            ref = &m->astChk[k];
        }
    }
    if (ref == nullptr) {
        return 0;
    }
    // Group number, matrix, frame end, send mask and data count as the received checks carry them.
    const uint8_t *refTrail = ref->pucNalu + ref->sdwNaluLth;
    const uint32_t refLow = uint32_t{refTrail[0]} | (uint32_t{refTrail[1]} << 8);
    const uint32_t mask = m->udwSndMask;
    int32_t first = 0;
    (void)EcDecH264STNDSearchDataPktPos(h, &first);
    int32_t ready = 0;
    for (unsigned k = 0; k < c; ++k) {
        EcDecTndPktItem &chk = m->astChk[k];
        if (chk.ucValid != 0) {
            ++ready;
            continue;
        }
        if (((mask >> k) & 1u) == 0) {
            VIDEC_TRACE_INFO("EcDecH264STNDReCreateChkPkt: chk pkt %d is ignored of Chn %d, real_cnode_num %d, mask = "
                             "0x%08x.\n",
                             static_cast<int>(k), Chn(m), static_cast<int>(c), mask);
            continue;
        }
        VIDEC_TRACE_INFO("EcDecH264STNDReCreateChkPkt: grp_no %d chk_pkt %d is lost! Chn %d.\n",
                         static_cast<int>(m->udwGrpWord & 0xF), static_cast<int>(k), Chn(m));
        uint32_t xorLen = 0;
        bool whole = true;
        for (unsigned col = 0; col < d; ++col) {
            const EcDecTndPktItem &it = m->astRing[(static_cast<uint32_t>(first) + col) % kRingItems];
            if (mat->aucRows[k][col] == 0) {
                continue;
            }
            // Parity can be computed only when all covered data are present; the same pass finds
            // the longest of them, which sets the parity length.
            if (it.ucValid == 0 || it.pucNalu == nullptr || it.sdwNaluLth < 0) {
                whole = false;
                break;
            }
            xorLen = static_cast<uint32_t>(it.sdwNaluLth) > xorLen ? static_cast<uint32_t>(it.sdwNaluLth) : xorLen;
        }
        // Header, up to nine size bytes, trailer and stop byte around the parity.
        if (!whole || kRtpHdrLen + 2 + 9 + xorLen + 8 > VIDEC_RTP_BUF_SIZE) {
            VIDEC_TRACE_ERR("EcDecH264STNDReCreateChkPkt: re-create chk pkt %d error! Chn %d, udwGrpPktNum %d.",
                            static_cast<int>(k), Chn(m), static_cast<int>(d));
            failed[k] = true;
            continue;
        }
        uint32_t size = 0;
        int32_t rr = 0;
        uint8_t *buf = DecGetBuf(m, VIDEC_RTP_BUF_SIZE, &rr, &size);
        if (buf == nullptr) {
            VIDEC_TRACE_ERR("EcDecH264STNDReCreateChkPkt: fail to get chk pkt buffer! Chn %d, grp_no %d, chk_i %d.",
                            Chn(m), static_cast<int>(m->udwGrpWord & 0xF), static_cast<int>(k));
            DecCountErr(m, kErrStndBuf);
            failed[k] = true;
            continue;
        }
        std::memcpy(buf, ref->pucRtp, kRtpHdrLen);
        // Clears the count of contributing sources and leaves version, padding and extension.
        buf[0] = static_cast<uint8_t>(buf[0] & 0xF0);
        uint8_t *nal = buf + kRtpHdrLen;
        nal[0] = 0x06;
        nal[1] = 170;
        // The payload size counts the seven trailer bytes but not the stop byte.
        const unsigned ns = WriteSeiSize(nal + 2, xorLen + 7);
        uint8_t *par = nal + 2 + ns;
        std::memset(par, 0, xorLen);
        uint32_t lenField = 0;
        uint32_t markPar = 0;
        for (unsigned col = 0; col < d; ++col) {
            const EcDecTndPktItem &it = m->astRing[(static_cast<uint32_t>(first) + col) % kRingItems];
            if (mat->aucRows[k][col] == 0) {
                continue;
            }
            // Shorter packets leave the rest of the parity unchanged, as if padded with zeros; the
            // decoder relies on the same padding.
            for (int32_t j = 0; j < it.sdwNaluLth; ++j) {
                par[j] ^= it.pucNalu[j];
            }
            lenField ^= static_cast<uint32_t>(it.sdwNaluLth);
            // The frame-end flag replaces the marker of the packet that ends the group, as in
            // RecoverFrom, so that parity and repair agree.
            markPar ^= (it.ucFlag & kFlagGroupEnd) != 0 ? (m->udwFrmEnd & 1u) : (it.ucMarker & 1u);
        }
        // The last check is the one with no higher bit in the mask: for 0x0B that is check 3, not
        // check 1.
        const uint32_t last = (mask >> (k + 1)) == 0 ? 1u : 0u;
        // Keeps group, matrix and frame end of the reference. Check 3 as the last one with marker
        // parity 1 adds 0x9A00.
        const uint32_t low = (refLow & 0x01FFu) | (markPar << 9) | ((k & 0xFu) << 11) | (last << 15);
        uint8_t *t = par + xorLen;
        t[0] = static_cast<uint8_t>(low);
        t[1] = static_cast<uint8_t>(low >> 8);
        // Send mask and data count are the same in all checks of the group and are copied byte for
        // byte.
        t[2] = refTrail[2];
        t[3] = refTrail[3];
        t[4] = static_cast<uint8_t>(lenField >> 8);
        t[5] = static_cast<uint8_t>(lenField);
        t[6] = refTrail[6];
        t[7] = 0x80;
        // Only the last check of a group that ends a frame carries the RTP marker.
        buf[1] = static_cast<uint8_t>((buf[1] & 0x7F) | (last != 0 && (refLow & 0x100u) != 0 ? 0x80 : 0));
        DecItemClear(chk);
        chk.pucRtp = buf;
        chk.pucNalu = par;
        chk.sdwNaluLth = static_cast<int32_t>(xorLen);
        // RTP header, NAL header with payload type, size bytes, parity, and eight bytes of trailer
        // and stop byte.
        chk.sdwRtpLth = static_cast<int32_t>(kRtpHdrLen + 2 + ns + xorLen + 8);
        chk.ucValid = 1;
        // Marks the check as rebuilt, so a later search for a reference passes over it.
        chk.ucRecv = 0;
        chk.ucNalType = 6;
        chk.ucMarker = static_cast<uint8_t>(markPar);
        chk.udwChkLen = lenField;
        chk.sdwIdx = static_cast<int32_t>(k);
        chk.ucPtSizeLen = static_cast<uint8_t>(ns);
        chk.uwPtSize = static_cast<uint16_t>(xorLen + 7);
        chk.udwTs = ref->udwTs;
        VIDEC_TRACE_INFO("EcDecH264STNDReCreateChkPkt: re-create chk pkt %d successfully! Chn %d, udwGrpPktNum %d",
                         static_cast<int>(k), Chn(m), static_cast<int>(d));
        ++ready;
    }
    return ready;
}

} // namespace videc
