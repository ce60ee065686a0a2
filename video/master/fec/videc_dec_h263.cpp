// FEC decoding of H.263 streams (not H.263+): the RFC 2190 reserved bits tell plain data, HD
// parity groups (one RTP-level parity packet per frame) and TND groups (8-byte trailers, sparse
// exclusive-or checks) apart. Lost data packets are rebuilt by peeling over the checks; in output
// mode 0 the data packets go on without trailers, check packets dropped; in output mode 1 the
// protected stream passes on with its trailers.
#include <cstring>

#include "videc_dec_internal.h"

namespace videc {

namespace {

constexpr uint32_t kTrailer = 8u;
constexpr uint32_t kChkHeadLen = 16u;  // RTP header and the check's payload header
constexpr uint32_t kChkTail = 3u;      // length sum and data count behind the exclusive-or block
constexpr uint32_t kMaxRecLen = 1600u;
constexpr uint32_t kKindHd = 2u;
constexpr uint32_t kKindTnd = 3u;
constexpr uint32_t kGroupOpen = 0x01000000u;
// Inconsistent marking or a position taken twice; a trailer that is none.
constexpr int32_t kErrMarking = static_cast<int32_t>(0x82000023u);
constexpr int32_t kErrTrailer = static_cast<int32_t>(0x82000033u);

uint32_t HeadLen(const uint8_t *pkt)
{
    return kRtpHdrLen + 4u * (pkt[0] & 0x0Fu);
}

// The kind marked in the payload header's reserved bits, cleared unless `keep`.
uint32_t TakeKind(uint8_t *pkt, bool keep)
{
    uint8_t *h = pkt + HeadLen(pkt);
    uint32_t kind = 0u;
    if ((h[0] & 0x80u) == 0u) {
        kind = (h[2] >> 5) & 3u;
        if (!keep) {
            h[1] = static_cast<uint8_t>(h[1] & ~1u);
            h[2] = static_cast<uint8_t>(h[2] & 0x1Fu);
        }
    } else if ((h[0] & 0x40u) == 0u) {
        kind = h[3] & 3u;
        if (!keep) {
            h[3] = static_cast<uint8_t>(h[3] & ~3u);
        }
    }
    return kind;
}

void ClearKind(EcDecMgnt *m, uint8_t *pkt)
{
    if (m->udwEcOutMode != 1u) {
        (void)TakeKind(pkt, false);
    }
}

bool HasTndo(const uint8_t *pkt, uint32_t len)
{
    return len >= kTrailer && std::memcmp(pkt + len - 4u, "TNDO", 4) == 0;
}

uint32_t GrpNo(const EcDecMgnt *m) { return m->udwGrpWord & 0xFu; }
uint32_t GrpMat(const EcDecMgnt *m) { return (m->udwGrpWord >> 4) & 0xFu; }
bool GrpOpen(const EcDecMgnt *m) { return (m->udwGrpWord & kGroupOpen) != 0u; }

void PrintL(const EcDecMgnt *m, const char *fmt, int a = 0, int b = 0, int c = 0, int d = 0)
{
    if (m->pfnPrint != nullptr) {
        m->pfnPrint(fmt, a, b, c, d);
    }
}

// Writes a data packet's trailer: position, group number, matrix, the protected-packet counter
// (big-endian), "TNDO".
void PutTrailer(uint8_t *at, uint32_t mat, uint32_t grp, uint32_t pos, uint16_t counter)
{
    at[0] = static_cast<uint8_t>((mat & 0xFu) | ((grp & 7u) << 4));
    at[1] = static_cast<uint8_t>(pos & 0x3Fu);
    at[2] = static_cast<uint8_t>(counter >> 8);
    at[3] = static_cast<uint8_t>(counter);
    std::memcpy(at + 4, "TNDO", 4);
}

uint16_t WordCounter(const uint8_t *word)
{
    return static_cast<uint16_t>((uint32_t{word[2]} << 8) | word[3]);
}

// The protected-packet counter the sender gave data position `p` of the open group, read from a
// packet that came with its trailer: the counter steps by one per data packet in position order,
// and a check holds it as it stood after the group's last data packet (`count` data packets).
// 0 when nothing that came tells it.
uint16_t DataCounter(const EcDecMgnt *m, const Matrix &mat, int32_t count, unsigned p)
{
    for (unsigned j = 0; j < mat.dataNum; ++j) {
        const EcDecTndPktItem &d = m->astTnd[j];
        if (d.ucValid != 0u && d.ucRecv != 0u && d.pucNalu != nullptr) {
            return static_cast<uint16_t>(WordCounter(d.pucNalu + d.sdwNaluLth) + p - j);
        }
    }
    for (unsigned c = 0; c < mat.chkNum && count > 0; ++c) {
        const EcDecTndPktItem &k = m->astTnd[mat.dataNum + c];
        if (k.ucValid != 0u && k.ucRecv != 0u && k.pucNalu != nullptr) {
            const uint16_t last = WordCounter(k.pucNalu + k.sdwNaluLth + kChkTail);
            return static_cast<uint16_t>(last - (static_cast<uint32_t>(count) - 1u - p));
        }
    }
    return 0u;
}

// The counter a check of the open group carries: a check that came tells it, else the last data
// packet's.
uint16_t CheckCounter(const EcDecMgnt *m, const Matrix &mat, int32_t count)
{
    for (unsigned c = 0; c < mat.chkNum; ++c) {
        const EcDecTndPktItem &k = m->astTnd[mat.dataNum + c];
        if (k.ucValid != 0u && k.ucRecv != 0u && k.pucNalu != nullptr) {
            return WordCounter(k.pucNalu + k.sdwNaluLth + kChkTail);
        }
    }
    return DataCounter(m, mat, count, count > 0 ? static_cast<unsigned>(count - 1) : 0u);
}

// The count of data packets the group really has (from its first check that arrived), or -1.
int32_t GroupDataCount(const EcDecMgnt *m, const Matrix &mat)
{
    for (unsigned c = 0; c < mat.chkNum; ++c) {
        const EcDecTndPktItem &k = m->astTnd[mat.dataNum + c];
        if (k.ucValid != 0u && k.pucRtp != nullptr) {
            return k.ucNalType;
        }
    }
    return -1;
}

// Rebuilds position `p` from check `c`: false when this check cannot give it.
bool RecoverFrom(EcDecHandle *h, const Matrix &mat, unsigned c, unsigned p, int32_t *ret)
{
    EcDecMgnt *m = h->pMgnt;
    EcDecTndPktItem &chk = m->astTnd[mat.dataNum + c];
    const auto xorLen = static_cast<uint32_t>(chk.sdwNaluLth);
    // Read before the check's buffer may be worked in.
    const uint16_t counter = DataCounter(m, mat, GroupDataCount(m, mat), p);
    uint8_t *buf = chk.pucRtp;
    if (m->udwEcOutMode == 1u) {
        uint32_t size = 0;
        int32_t r = 0;
        buf = DecGetBuf(m, xorLen + kRtpHdrLen + kTrailer, &r, &size);
        if (buf == nullptr) {
            PrintL(m, "EcDecH263TNDRecover: fail to get a free buf for recover data pkt, Chn %d,g_no %d, chk_pkt_idx %d, rtn 0x%08x, pt 0x%08x, buf size %d.",
                   static_cast<int>(m->udwChanNo), static_cast<int>(GrpNo(m)), static_cast<int>(c), r);
            DecCountErr(m, kErrTndRecBuf);
            return false;
        }
        std::memcpy(buf, chk.pucRtp, kRtpHdrLen);
        std::memcpy(buf + kRtpHdrLen, chk.pucNalu, xorLen);
    } else {
        // The check's exclusive-or block moves to where the rebuilt payload begins.
        std::memmove(buf + kRtpHdrLen, chk.pucNalu, xorLen);
    }
    uint8_t *x = buf + kRtpHdrLen;
    uint32_t remain = chk.udwChkLen;
    bool ok = true;
    for (unsigned j = 0; j < mat.dataNum && ok; ++j) {
        if (j == p || !Covers(mat, c, j)) {
            continue;
        }
        const EcDecTndPktItem &d = m->astTnd[j];
        const auto dl = static_cast<uint32_t>(d.sdwNaluLth);
        if (dl > xorLen || dl > kMaxRecLen) {
            PrintL(m, "EcDecH263TNDRecover: Chn %d error, wrong chkLen[%d, %d]: %d, %d",
                   static_cast<int>(m->udwChanNo), static_cast<int>(xorLen), static_cast<int>(dl));
            *ret = VIDEC_DEC_ERR_RTP_LEN;
            ok = false;
            break;
        }
        for (uint32_t b = 0; b < dl; ++b) {
            x[b] ^= d.pucNalu[b];
        }
        remain -= dl;
    }
    if (ok && (remain < 1u || remain > xorLen)) {
        PrintL(m, "EcDecH263TNDRecover: Chn %d error, Tnd wrong recover length: %d, %d, %d",
               static_cast<int>(m->udwChanNo), static_cast<int>(remain), static_cast<int>(xorLen));
        *ret = VIDEC_DEC_ERR_RTP_LEN;
        ok = false;
    }
    if (!ok) {
        if (m->udwEcOutMode == 1u) {
            DecReturn(m, buf, 0);
        } else {
            // The check's buffer no longer holds its block: it cannot serve again.
            chk.sdwNaluLth = 0;
            chk.udwChkLen = 0;
        }
        return false;
    }
    PutTrailer(x + remain, GrpMat(m), GrpNo(m), p, counter);
    EcDecTndPktItem &d = m->astTnd[p];
    d.pucRtp = buf;
    d.sdwRtpLth = static_cast<int32_t>(remain + kRtpHdrLen + kTrailer);
    d.pucNalu = x;
    d.sdwNaluLth = static_cast<int32_t>(remain);
    d.ucValid = 1;
    d.ucRecv = 0;
    d.sdwIdx = static_cast<int32_t>(p);
    if (m->udwEcOutMode != 1u) {
        // Its buffer went to the rebuilt packet.
        chk.pucRtp = nullptr;
        chk.ucValid = 0;
        chk.sdwNaluLth = 0;
        chk.udwChkLen = 0;
    }
    VIDEC_TRACE_WARN("\n EcDecH263TNDRecover: Chn %d, Tnd recovered, Position= %d; Length=%d; Mat=%d\n",
                     static_cast<int>(m->udwChanNo), static_cast<int>(p), static_cast<int>(remain),
                     static_cast<int>(GrpMat(m)));
    return true;
}

// Delivers a group's packet behind `gap` numbers left free for what was lost before it.
void DeliverTnd(EcDecMgnt *m, EcDecTndPktItem &it, uint32_t len, bool mark, uint32_t gap)
{
    it.pucRtp[1] = static_cast<uint8_t>((it.pucRtp[1] & 0x7Fu) | (mark ? 0x80u : 0u));
    ++m->udwH263TndBufSnd;
    DecDeliver(m, it.pucRtp, len, gap, 1u);
    DecItemClear(it);
}

// Output mode 1: a check packet lost from a group whose data are all present is built again,
// so that the stream goes on protected. False when it could not be.
bool ReCreateCheck(EcDecMgnt *m, const Matrix &mat, unsigned c, uint32_t count, bool lastMarked)
{
    const uint16_t counter = CheckCounter(m, mat, static_cast<int32_t>(count));
    uint32_t size = 0;
    int32_t r = 0;
    uint8_t *b = DecGetBuf(m, VIDEC_RTP_BUF_SIZE, &r, &size);
    if (b == nullptr) {
        PrintL(m, "EcDecH263TNDReCreateChkPkt: Chn %d get verify buffer error.", static_cast<int>(m->udwChanNo));
        return false;
    }
    uint32_t l = 0;
    uint32_t sum = 0;
    std::memset(b, 0, VIDEC_RTP_BUF_SIZE);
    for (unsigned j = 0; j < mat.dataNum; ++j) {
        const EcDecTndPktItem &d = m->astTnd[j];
        if (!Covers(mat, c, j) || d.pucNalu == nullptr || d.sdwNaluLth <= 0) {
            continue;
        }
        const auto dl = static_cast<uint32_t>(d.sdwNaluLth);
        if (kChkHeadLen + dl + kChkTail + kTrailer > VIDEC_RTP_BUF_SIZE) {
            PrintL(m, "EcDecH263TNDReCreateChkPkt: Chn %d chk_pkt %d buf length %d error! chn %d",
                   static_cast<int>(m->udwChanNo), static_cast<int>(c), static_cast<int>(dl));
            DecReturn(m, b, 0);
            return false;
        }
        for (uint32_t k = 0; k < dl; ++k) {
            b[kChkHeadLen + k] ^= d.pucNalu[k];
        }
        l = dl > l ? dl : l;
        sum += dl;
    }
    b[0] = 0x80u;
    b[1] = lastMarked && c + 1u == mat.chkNum ? 0xA2u : 0x22u;
    const uint32_t ts = m->udwTndTs;
    b[4] = static_cast<uint8_t>(ts >> 24);
    b[5] = static_cast<uint8_t>(ts >> 16);
    b[6] = static_cast<uint8_t>(ts >> 8);
    b[7] = static_cast<uint8_t>(ts);
    b[14] = 0x60u;
    uint8_t *tail = b + kChkHeadLen + l;
    tail[0] = static_cast<uint8_t>(sum >> 8);
    tail[1] = static_cast<uint8_t>(sum);
    tail[2] = static_cast<uint8_t>(count);
    tail[3] = static_cast<uint8_t>((GrpMat(m) & 0xFu) | ((GrpNo(m) & 7u) << 4) | 0x80u);
    tail[4] = static_cast<uint8_t>((mat.dataNum + c) & 0x3Fu);
    tail[5] = static_cast<uint8_t>(counter >> 8);
    tail[6] = static_cast<uint8_t>(counter);
    std::memcpy(tail + 7, "TNDO", 4);
    EcDecTndPktItem &k = m->astTnd[mat.dataNum + c];
    DecItemClear(k);
    k.pucRtp = b;
    k.sdwRtpLth = static_cast<int32_t>(l + kChkHeadLen + kChkTail + kTrailer);
    k.pucNalu = b + kChkHeadLen;
    k.sdwNaluLth = static_cast<int32_t>(l);
    k.udwChkLen = sum;
    k.ucNalType = static_cast<uint8_t>(count);
    k.ucValid = 1;
    k.sdwIdx = static_cast<int32_t>(mat.dataNum + c);
    return true;
}

}  // namespace

int32_t EcDecH263TNDInit(EcDecHandle *h)
{
    EcDecMgnt *m = h->pMgnt;
    for (EcDecTndPktItem &it : m->astTnd) {
        DecItemClear(it);
    }
    m->udwGrpWord = 0;
    m->udwH263TndGap = 0;
    return 0;
}

int32_t EcDecH263TNDRecover(EcDecHandle *h)
{
    EcDecMgnt *m = h->pMgnt;
    if (!GrpOpen(m)) {
        return 0;
    }
    if (GrpMat(m) >= kTndH263MatNum) {
        PrintL(m, "EcDecH263TNDRecover: Chn %d the ucMatSelector(%d) err!", static_cast<int>(m->udwChanNo),
               static_cast<int>(GrpMat(m)));
        return VIDEC_DEC_ERR_TND_MAT;
    }
    const Matrix &mat = *kTndH263[GrpMat(m)];
    // A short group: the positions past its real count hold nothing.
    const int32_t n = GroupDataCount(m, mat);
    for (int32_t j = n < 0 ? mat.dataNum : n; j < mat.dataNum; ++j) {
        EcDecTndPktItem &d = m->astTnd[j];
        if (d.ucValid == 0u) {
            DecItemClear(d);
            d.ucValid = 1;
            d.sdwNaluLth = 0;
            d.sdwIdx = j;
        }
    }
    int32_t ret = 0;
    bool again = true;
    while (again) {
        again = false;
        for (unsigned c = 0; c < mat.chkNum; ++c) {
            const EcDecTndPktItem &chk = m->astTnd[mat.dataNum + c];
            if (chk.ucValid == 0u || chk.pucRtp == nullptr || chk.udwChkLen == 0u) {
                continue;
            }
            unsigned absent = 0;
            unsigned which = 0;
            for (unsigned j = 0; j < mat.dataNum; ++j) {
                if (Covers(mat, c, j) && m->astTnd[j].ucValid == 0u) {
                    ++absent;
                    which = j;
                }
            }
            if (absent != 1u) {
                continue;
            }
            if (RecoverFrom(h, mat, c, which, &ret)) {
                again = true;
            }
        }
    }
    return ret;
}

int32_t EcDecH263TNDClear(EcDecHandle *h, uint32_t marker)
{
    EcDecMgnt *m = h->pMgnt;
    if (!GrpOpen(m)) {
        return 0;
    }
    if (GrpMat(m) >= kTndH263MatNum) {
        PrintL(m, "EcDecH263TNDClear: Chn %d ucMatSelector(%d) error!", static_cast<int>(m->udwChanNo),
               static_cast<int>(GrpMat(m)));
        for (EcDecTndPktItem &it : m->astTnd) {
            DecReturn(m, it.pucRtp, 0);
        }
        (void)EcDecH263TNDInit(h);
        return 1;
    }
    const Matrix &mat = *kTndH263[GrpMat(m)];
    const bool mode1 = m->udwEcOutMode == 1u;
    int32_t count = GroupDataCount(m, mat);
    int32_t lastPresent = -1;
    for (unsigned j = 0; j < mat.dataNum; ++j) {
        if (m->astTnd[j].ucValid != 0u && m->astTnd[j].pucRtp != nullptr) {
            lastPresent = static_cast<int32_t>(j);
        }
    }
    if (count < 0) {
        count = lastPresent + 1;
    }
    bool dataComplete = true;
    for (int32_t j = 0; j < count && j < mat.dataNum; ++j) {
        dataComplete = dataComplete && m->astTnd[j].ucValid != 0u && m->astTnd[j].pucRtp != nullptr;
    }
    bool checksComplete = true;
    for (unsigned c = 0; c < mat.chkNum; ++c) {
        const EcDecTndPktItem &k = m->astTnd[mat.dataNum + c];
        if (k.ucValid != 0u && k.pucRtp != nullptr) {
            continue;
        }
        // The stream goes on protected: a check lost from a whole group is built again.
        const bool rebuilt = mode1 && dataComplete && count >= 0 &&
                             ReCreateCheck(m, mat, c, static_cast<uint32_t>(count), marker != 0u);
        if (!rebuilt && mode1 && dataComplete) {
            PrintL(m, "EcDecH263TNDReCreateChkPkt: Chn %d re create chk pkt %d error! chn %d",
                   static_cast<int>(m->udwChanNo), static_cast<int>(c));
        }
        checksComplete = checksComplete && rebuilt;
    }
    const int32_t markAt = marker != 0u && (!mode1 || !checksComplete) ? lastPresent : -1;
    // The group is numbered by its positions: a data packet lost for good leaves its number free,
    // one rebuilt takes it; in output mode 1 so do the check packets, in mode 0 they take none.
    // The sequence gaps seen on the way in are not used: they cannot tell data from checks.
    uint32_t free = 0;
    uint32_t lost = 0;
    for (unsigned j = 0; j < mat.dataNum; ++j) {
        EcDecTndPktItem &d = m->astTnd[j];
        if (d.ucValid != 0u && d.pucRtp != nullptr) {
            ClearKind(m, d.pucRtp);
            const auto len = static_cast<uint32_t>(d.sdwRtpLth) - (mode1 ? 0u : kTrailer);
            DeliverTnd(m, d, len, static_cast<int32_t>(j) == markAt, free);
            free = 0;
        } else {
            if (static_cast<int32_t>(j) < count && d.ucValid == 0u) {
                ++lost;
                ++free;
            }
            DecReturn(m, d.pucRtp, 0);
            DecItemClear(d);
        }
    }
    if (lost != 0u) {
        m->udwH263RecFail += lost;
        VIDEC_TRACE_INFO("EcDecH263TNDClear: Chn %d this Group lost packet and no recovered packet count is %d\n",
                         static_cast<int>(m->udwChanNo), static_cast<int>(lost));
    }
    for (unsigned c = 0; c < mat.chkNum; ++c) {
        EcDecTndPktItem &k = m->astTnd[mat.dataNum + c];
        if (mode1 && k.ucValid != 0u && k.pucRtp != nullptr) {
            DeliverTnd(m, k, static_cast<uint32_t>(k.sdwRtpLth), (k.pucRtp[1] & 0x80u) != 0u, free);
            free = 0;
            continue;
        }
        if (mode1 && k.pucRtp == nullptr) {
            ++free;  // a lost check packet keeps its place in the numbering
        }
        DecReturn(m, k.pucRtp, 0);
        DecItemClear(k);
    }
    m->uwOutSeq = static_cast<uint16_t>(m->uwOutSeq + free);
    DecApplyPendingMode(m);
    (void)EcDecH263TNDInit(h);
    return 0;
}

int32_t EcDecH263TndDealPkt(EcDecHandle *h, uint8_t *pkt, uint32_t len, uint32_t gap)
{
    EcDecMgnt *m = h->pMgnt;
    ++m->udwH263TndBufGet;
    const uint8_t *tr = pkt + len - kTrailer;
    const uint32_t info = Le32(tr);
    if (!HasTndo(pkt, len) || (info & 0xC000u) != 0u) {
        PrintL(m, "EcDecH263TndDealPkt: Chn %d, udwIdFlag(0x%08x) error!", static_cast<int>(m->udwChanNo),
               static_cast<int>(info));
        DecDeliver(m, pkt, len, gap, 0);
        return kErrTrailer;
    }
    const uint32_t mat = info & 0xFu;
    const uint32_t grp = (info >> 4) & 7u;
    const bool check = (info & 0x80u) != 0u;
    const uint32_t pos = (info >> 8) & 0x3Fu;
    const uint32_t ts = RtpTs(pkt);
    int32_t ret = 0;
    if (GrpOpen(m) && (grp != GrpNo(m) || ts != m->udwTndTs)) {
        if (GrpMat(m) >= kTndH263MatNum) {
            PrintL(m, "EcDecH263TndDealPkt: Chn%d ucMatSelect(%d) err!", static_cast<int>(m->udwChanNo),
                   static_cast<int>(GrpMat(m)));
            DecDeliver(m, pkt, len, gap, 0);
            return VIDEC_DEC_ERR_TND_MAT;
        }
        ret |= EcDecH263TNDRecover(h);
        ret |= EcDecH263TNDClear(h, ts != m->udwTndTs ? 1u : 0u);
    }
    m->udwH263TndGap += gap;
    if (!GrpOpen(m)) {
        if (pos >= kTndItems) {
            PrintL(m, "EcDecH263TndDealPkt: Chn %d pkt position is out of range!", static_cast<int>(m->udwChanNo));
            DecDeliver(m, pkt, len, gap, 0);
            return VIDEC_DEC_ERR_RTP_LEN;
        }
        if (mat >= kTndH263MatNum) {
            PrintL(m, "EcDecH263TndDealPkt: Chn %d ucMatSelect(%d) error!", static_cast<int>(m->udwChanNo),
                   static_cast<int>(mat));
            DecDeliver(m, pkt, len, gap, 0);
            return VIDEC_DEC_ERR_TND_MAT;
        }
        m->udwGrpWord = kGroupOpen | (mat << 4) | grp;
        m->udwTndTs = ts;
        m->udwH263TndGap = gap;
    } else if (mat != GrpMat(m)) {
        PrintL(m, "EcDecH263TndDealPkt: Chn %d error, wrong mat:cur:%d, in:%d", static_cast<int>(m->udwChanNo),
               static_cast<int>(GrpMat(m)), static_cast<int>(mat));
        DecDeliver(m, pkt, len, gap, 0);
        return VIDEC_DEC_ERR_TND_MAT;
    }
    const Matrix &mx = *kTndH263[GrpMat(m)];
    if (pos >= static_cast<uint32_t>(mx.dataNum + mx.chkNum)) {
        PrintL(m, "EcDecH263TndDealPkt: Chn %d error, exceed the dimension", static_cast<int>(m->udwChanNo));
        DecDeliver(m, pkt, len, gap, 0);
        return VIDEC_DEC_ERR_TND_POS;
    }
    EcDecTndPktItem &it = m->astTnd[pos];
    if (it.ucValid != 0u) {
        PrintL(m, "EcDecH263TndDealPkt: Chn %d error, wrong rtp: %d", static_cast<int>(m->udwChanNo),
               static_cast<int>(pos));
        DecDeliver(m, pkt, len, gap, 0);
        return kErrMarking;
    }
    const uint32_t head = HeadLen(pkt);
    if (check) {
        // Payload header, exclusive-or block, length sum, data count, trailer.
        if (len < kChkHeadLen + kChkTail + kTrailer || head != kRtpHdrLen) {
            DecDeliver(m, pkt, len, gap, 0);
            return VIDEC_DEC_ERR_RTP_LEN;
        }
        const uint32_t xorLen = len - kChkHeadLen - kChkTail - kTrailer;
        it.pucNalu = pkt + kChkHeadLen;
        it.sdwNaluLth = static_cast<int32_t>(xorLen);
        it.udwChkLen = (uint32_t{pkt[kChkHeadLen + xorLen]} << 8) | pkt[kChkHeadLen + xorLen + 1u];
        it.ucNalType = pkt[kChkHeadLen + xorLen + 2u];  // the group's real data count
    } else {
        // The payload begins behind the CSRC list; it holds at least its own header.
        if (len < head + 4u + kTrailer) {
            DecDeliver(m, pkt, len, gap, 0);
            return VIDEC_DEC_ERR_RTP_LEN;
        }
        it.pucNalu = pkt + head;
        it.sdwNaluLth = static_cast<int32_t>(len - head - kTrailer);
        m->udwGrpWord += 1u << 16;
    }
    it.pucRtp = pkt;
    it.sdwRtpLth = static_cast<int32_t>(len);
    it.ucValid = 1;
    it.ucRecv = 1;
    it.uwSeq = RtpSeq(pkt);
    it.udwGap = gap;
    it.udwTs = ts;
    it.sdwIdx = static_cast<int32_t>(pos);
    if (pos + 1u == static_cast<uint32_t>(mx.dataNum + mx.chkNum) && m->udwH263TndGap == 0u) {
        // No gap seen, but a loss before the stream's first packet leaves none: whatever is
        // absent is rebuilt before the group goes.
        ret |= EcDecH263TNDRecover(h);
        ret |= EcDecH263TNDClear(h, RtpMarker(pkt));
    }
    return ret;
}

int32_t EcDecH263ClearHDPkt(EcDecMgnt *m)
{
    const uint32_t n = m->uwHdCnt > kHdMaxPkts ? kHdMaxPkts : m->uwHdCnt;
    for (uint32_t i = 0; i < n; ++i) {
        HdEntry &e = m->astHd[i];
        if (e.pucRtp != nullptr) {
            ClearKind(m, e.pucRtp);
            ++m->udwH263HdBufSnd;
            DecDeliver(m, e.pucRtp, e.udwRtpLth, e.udwGap, 1u);
        }
        e = HdEntry{};
    }
    m->uwHdCnt = 0;
    m->uwResumeIdx = 0;
    return 0;
}

int32_t EcDecH263CheckHDPkt(EcDecHandle *h, uint8_t *chk, uint32_t len)
{
    EcDecMgnt *m = h->pMgnt;
    const uint32_t n = m->uwHdCnt > kHdMaxPkts ? kHdMaxPkts : m->uwHdCnt;
    const uint32_t ssrc = (uint32_t{chk[8]} << 24) | (uint32_t{chk[9]} << 16) | (uint32_t{chk[10]} << 8) | chk[11];
    const uint32_t head = HeadLen(chk);
    // Output mode 1 passes the protected stream on: the check packet follows its frame's data,
    // and a rebuilt packet takes a buffer of its own.
    const bool keep = m->udwEcOutMode == 1u;
    auto passCheck = [&]() {
        if (keep) {
            ++m->udwH263HdBufSnd;
            DecDeliver(m, chk, len, 0u, 1u);
        } else {
            DecReturn(m, chk, len);
        }
    };
    auto refuse = [&]() {
        (void)EcDecH263ClearHDPkt(m);
        DecReturn(m, chk, len);
        return VIDEC_DEC_ERR_CHK_PKT;
    };
    // The SSRC field counts the frame's packets, check included: one short of it among those
    // held (the check in hand counted) is the one loss parity can rebuild; none short, nothing
    // was lost.
    if (ssrc == n + 1u) {
        (void)EcDecH263ClearHDPkt(m);
        passCheck();
        return 0;
    }
    if (ssrc != n + 2u || len <= head) {
        return refuse();
    }
    const uint32_t plen = len - head;
    uint8_t *out = chk;
    if (keep) {
        uint32_t size = 0;
        int32_t r = 0;
        out = DecGetBuf(m, head + plen, &r, &size);
        if (out == nullptr) {
            PrintL(m, "EcDecH263CheckHDPkt: Chn %d fail to get a free buf for recover data pkt, rtn 0x%08x.",
                   static_cast<int>(m->udwChanNo), r);
            DecCountErr(m, kErrTndRecBuf);
            (void)EcDecH263ClearHDPkt(m);
            passCheck();
            return 0;
        }
        std::memcpy(out, chk, head + plen);
    }
    uint8_t *x = out + head;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const HdEntry &e = m->astHd[i];
        if (e.udwNaluLth > plen) {
            PrintL(m, "EcDecH263CheckHDPkt: Chn %d Datalen(%d) > verifylen(%d)!\n", static_cast<int>(m->udwChanNo),
                   static_cast<int>(e.udwNaluLth), static_cast<int>(plen));
            continue;
        }
        for (uint32_t b = 0; b < e.udwNaluLth; ++b) {
            x[b] ^= e.pucNalu[b];
        }
        sum += e.udwNaluLth;
    }
    const uint32_t total = RtpTs(chk);
    const uint32_t rec = total - sum;
    if (total < sum || rec < 5u || rec > plen) {
        if (out != chk) {
            DecReturn(m, out, 0);
        }
        return refuse();
    }
    // The rebuilt packet: its payload right behind a plain 12-byte header. The check's timestamp
    // and SSRC fields hold its length sum and packet count: the rebuilt packet takes its frame's
    // from a packet that came.
    std::memmove(out + kRtpHdrLen, x, rec);
    out[0] = 0x80u;
    if (n != 0u) {
        std::memcpy(out + 4, m->astHd[0].pucRtp + 4, 8);
    }
    ClearKind(m, out);
    const uint32_t resume = m->uwResumeIdx > kHdMaxPkts ? kHdMaxPkts : m->uwResumeIdx;
    const uint32_t before = resume < n ? resume : n;
    for (uint32_t i = 0; i < before; ++i) {
        HdEntry &e = m->astHd[i];
        ClearKind(m, e.pucRtp);
        ++m->udwH263HdBufSnd;
        DecDeliver(m, e.pucRtp, e.udwRtpLth, e.udwGap, 1u);
        e = HdEntry{};
    }
    // With the check passed on, it stays the frame's last packet and keeps the marker.
    const bool recLast = before == n && !keep;
    out[1] = static_cast<uint8_t>((out[1] & 0x7Fu) | (recLast ? 0x80u : 0u));
    // The one loss is rebuilt: it leaves no number free.
    ++m->udwH263HdBufSnd;
    DecDeliver(m, out, rec + kRtpHdrLen, 0u, 1u);
    for (uint32_t i = before; i < n; ++i) {
        HdEntry &e = m->astHd[i];
        ClearKind(m, e.pucRtp);
        if (!keep) {
            e.pucRtp[1] = static_cast<uint8_t>((e.pucRtp[1] & 0x7Fu) | (i + 1u == n ? 0x80u : 0u));
        }
        ++m->udwH263HdBufSnd;
        DecDeliver(m, e.pucRtp, e.udwRtpLth, 0u, 1u);
        e = HdEntry{};
    }
    m->uwHdCnt = 0;
    m->uwResumeIdx = 0;
    if (keep) {
        passCheck();
    }
    return 0;
}

int32_t EcDecH263Process(EcDecHandle *h, uint8_t *pkt, uint32_t len)
{
    EcDecMgnt *m = h->pMgnt;
    const uint16_t seq = RtpSeq(pkt);
    uint32_t gap = 0;
    if (m->uwFirstPkt == 0u) {
        m->uwFirstPkt = 1;
        m->uwOutSeq = seq;
        m->uwOutPt = static_cast<uint16_t>(pkt[1] & 0x7Fu);
        m->udwPreTs = RtpTs(pkt);
    } else {
        gap = static_cast<uint16_t>(seq - m->uwPreSeq - 1u);
        if (gap != 0u) {
            VIDEC_TRACE_WARN("EcDecH263Process: Chn %d lost packets, sn(pre-%d, cur-%d)\n",
                             static_cast<int>(m->udwChanNo), m->uwPreSeq, seq);
        }
    }
    m->udwLstPktNum += gap;
    const uint32_t ts = RtpTs(pkt);
    m->uwPreSeq = seq;
    int32_t ret = 0;
    // A packet whose CSRC count leaves no payload header is no RFC 2190 packet.
    if (len <= HeadLen(pkt) + 4u) {
        VIDEC_TRACE_ERR("EcDecH263Process: Chn %d Rtp packet lenght[%d] error!", static_cast<int>(m->udwChanNo),
                        static_cast<int>(len));
        DecDeliver(m, pkt, len, gap, 0);
        m->udwPreTs = ts;
        return VIDEC_DEC_ERR_RTP_LEN;
    }
    if (m->udwH263Plus != 0u) {
        DecDeliver(m, pkt, len, gap, 0);
        m->udwPreTs = ts;
        return 0;
    }
    const uint32_t kind = TakeKind(pkt, m->udwEcOutMode == 1u);
    m->uwEcType = static_cast<uint16_t>(kind);
    // Another kind of a new frame closes what the TND group and the HD frame still hold.
    if (kind != kKindTnd && GrpOpen(m) && ts != m->udwTndTs) {
        ret |= EcDecH263TNDRecover(h);
        ret |= EcDecH263TNDClear(h, 1u);
    }
    if (kind != kKindHd && m->uwHdCnt != 0u && ts != m->udwPreTs) {
        (void)EcDecH263ClearHDPkt(m);
    }
    if (kind == kKindTnd) {
        ret |= EcDecH263TndDealPkt(h, pkt, len, gap);
    } else if (kind == kKindHd) {
        if (HasTndo(pkt, len)) {
            VIDEC_TRACE_ERR("EcDecH263Process: Chn %d udwIdFlag(0x%08x) error!", static_cast<int>(m->udwChanNo),
                            Le32(pkt + len - kTrailer));
            DecDeliver(m, pkt, len, gap, 0);
            ret = kErrMarking;
        } else {
            ++m->udwH263HdBufGet;
            if (RtpMarker(pkt) != 0u) {
                // The check's timestamp field holds the frame's length sum, not its time: a gap
                // right before it is the loss of the frame's last data packet.
                if (gap != 0u) {
                    m->uwResumeIdx = m->uwHdCnt;
                }
                ret |= EcDecH263CheckHDPkt(h, pkt, len);
            } else {
                if (ts != m->udwPreTs) {
                    (void)EcDecH263ClearHDPkt(m);
                    gap = 0;
                } else if (gap != 0u) {
                    m->uwResumeIdx = m->uwHdCnt;
                }
                if (m->uwHdCnt >= kHdMaxPkts) {
                    PrintL(m, "EcDecH263Process: Chn%d uwEcPktCnt%d out of range", static_cast<int>(m->udwChanNo),
                           static_cast<int>(m->uwHdCnt));
                    DecDeliver(m, pkt, len, gap, 1u);
                } else {
                    const uint32_t head = HeadLen(pkt);
                    m->astHd[m->uwHdCnt] = HdEntry{pkt, len, pkt + head, len - head, gap};
                    ++m->uwHdCnt;
                }
            }
        }
    } else {
        DecDeliver(m, pkt, len, gap, 0);
    }
    m->udwPreTs = ts;
    return ret;
}

}  // namespace videc
