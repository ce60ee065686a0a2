// Reed-Solomon across packets: byte position j of every fragment of a group is one message symbol
// row, and n check packets carry the parity. Fragments go out as they come while the parity is
// updated by shift-register division; the planned first check rows follow at group close.
#include <cstddef>
#include <cstring>

#include "sec6/cauchy_rs.h"
#include "videc_enc_internal.h"

namespace videc {

namespace {

constexpr uint8_t kSeiNal = 0x06;
constexpr uint8_t kSeiRsH264 = 172;
constexpr uint8_t kSeiRsH265 = 173;

uint8_t *Bytes(uint32_t &field) { return reinterpret_cast<uint8_t *>(&field); }

static_assert(offsetof(ChkSlot, udwMarkField) == offsetof(ChkSlot, udwLenField) + 4,
              "the marker parity follows the length parity");

// Keeps the reference indication for the RS word; true when the packet starts an I picture.
bool ClassifyRs(EcEncMgnt *m, const uint8_t *pkt, uint32_t len)
{
    const unsigned off = RtpPayloadOff(pkt);
    if (m->udwVidPtl == VIDEC_PTL_H265) {
        m->udwRsNri = 63;
        if (off + 2 > len) {
            return false;
        }
        unsigned t = (pkt[off] >> 1) & 0x3F;
        if (t == 48 && off + 5 <= len) {
            t = (pkt[off + 4] >> 1) & 0x3F; // the first unit of the aggregation packet
        } else if (t == 49 && off + 3 <= len) {
            t = pkt[off + 2] & 0x3F;
        }
        return t == 19 || t == 20 || t == 32 || t == 33 || t == 34;
    }
    if (off + 1 > len) {
        return false;
    }
    m->udwRsNri = (pkt[off] >> 5) & 3u;
    unsigned t = pkt[off] & 0x1F;
    const bool next = off + 2 <= len;
    if (t == 28 && next) {
        t = pkt[off + 1] & 0x1F;
    }
    return t == 5 || t == 7 || t == 8 || (t == 30 && next && (pkt[off + 1] & 0x40) != 0);
}

const sec6::CauchyRS &Field()
{
    static const sec6::CauchyRS field(8);
    return field;
}

// The coefficients of the division step, c_i = g_(n-1-i), from the generator's logarithms.
void DivisionCoefficients(const EcEncMgnt *m, unsigned n, uint8_t *c)
{
    const int16_t *g = m->aswRsGen;
    for (unsigned i = 0; i < n; ++i) {
        const int16_t gl = g[n - 1 - i];
        c[i] = gl < 0 ? uint8_t{0} : static_cast<uint8_t>(kGf.exp[gl]);
    }
}

// Sends every waiting fragment renumbered and unprotected.
void SendWaitingPlain(EcEncMgnt *m)
{
    while (m->udwPktsWaiting != 0) {
        PktSlot &p = m->astPkt[m->uwRdIdx];
        if (p.pBuf != nullptr) {
            EcEncSendPlain(m, p.pBuf, p.udwLen, &m->udwRsBufSnd);
        }
        p = PktSlot{};
        m->uwRdIdx = static_cast<uint16_t>((m->uwRdIdx + 1) % kStoreSlots);
        --m->udwPktsWaiting;
    }
    EcEncStoreReset(m);
}

bool EcEncH264RsChkPktAndSndDataPkt(EcEncHandle *h, bool close)
{
    EcEncMgnt *m = h->pMgnt;
    const unsigned n = m->uwRsChkNum;
    if (n == 0 || n > kRsMaxChk) { // the configuration refuses more check rows than the code has
        VIDEC_TRACE(JBXV_TRACE_INFO, "EcEncH264RsChkPktAndSndDataPkt: meet a no code frm, send data pkt!\n");
        SendWaitingPlain(m);
        return false;
    }
    for (unsigned i = 0; i < n; ++i) {
        ChkSlot &s = m->astChk[i];
        if (s.pBuf != nullptr) {
            continue;
        }
        s.pBuf = EcEncGetBuf(m, nullptr);
        if (s.pBuf == nullptr) {
            // Without every parity row the group cannot be protected: what is waiting goes out
            // as it is and the next fragment starts a fresh group.
            EcEncRtnChkSlots(m);
            SendWaitingPlain(m);
            m->udwDataPktNum = 0;
            m->udwFrmsInGrp = 0;
            m->uwFrmEnd = 0;
            VIDEC_TRACE_ERR("EcEncH264RsChkPktAndSndDataPkt: chn %d can not get buff, clear chk buff and send data "
                            "pkt!\n",
                            static_cast<int>(m->udwChanNo));
            return false;
        }
        ++m->udwRsBufGet;
        // Only the row's bytes so far are zeroed; it is zeroed further as longer payloads come.
        s.udwLen = m->astChk[0].udwLen;
        std::memset(s.pBuf, 0, s.udwLen);
        s.udwLenField = 0;
        s.udwMarkField = 0;
    }
    uint8_t *rows[kRsMaxChk];
    uint8_t *fieldRows[kRsMaxChk]; // the length parity, then the marker parity, in one row of 8
    for (unsigned i = 0; i < n; ++i) {
        rows[i] = m->astChk[i].pBuf;
        fieldRows[i] = Bytes(m->astChk[i].udwLenField);
    }
    uint8_t coef[kRsMaxChk];
    DivisionCoefficients(m, n, coef);
    const sec6::CauchyRS &field = Field();
    while (m->udwPktsWaiting != 0) {
        PktSlot &slot = m->astPkt[m->uwRdIdx];
        uint8_t *pkt = slot.pBuf;
        const uint32_t len = slot.udwLen;
        slot = PktSlot{};
        const unsigned rd = m->uwRdIdx;
        m->uwRdIdx = static_cast<uint16_t>((m->uwRdIdx + 1) % kStoreSlots);
        --m->udwPktsWaiting;
        if (pkt == nullptr) {
            VIDEC_TRACE_ERR("EcEncH264RsChkPktAndSndDataPkt: chn %d data pkt %d is NULL!, sdwDataPktNum %d, i %d, rd "
                            "%d, wd %d, num %d.\n",
                            static_cast<int>(m->udwChanNo), static_cast<int>(rd),
                            static_cast<int>(m->udwDataPktNum), static_cast<int>(rd), static_cast<int>(m->uwRdIdx),
                            static_cast<int>(m->uwWrIdx), static_cast<int>(m->udwPktsWaiting));
            continue;
        }
        const bool last = (m->udwPktsWaiting == 0 && close) || m->udwDataPktNum + 1 >= m->uwRsDataNum;
        EcEncMarkGroupEnd(m, pkt, last);
        const unsigned off = RtpPayloadOff(pkt);
        const uint32_t payload = off < len ? len - off : 0;
        uint32_t l = m->astChk[0].udwLen;
        if (payload > l) {
            for (unsigned i = 0; i < n; ++i) {
                std::memset(rows[i] + l, 0, payload - l);
                m->astChk[i].udwLen = payload;
            }
            l = payload;
        }
        // The division step of EcEncH264RsParityUpdate, its checks made once for the group
        // (n, the rows and the lengths are those checked above).
        field.shift_divide_step(rows, n, coef, pkt + off, payload, l);
        // Each byte position is its own code word: the length's four and the marker's four go
        // through one division step.
        const uint32_t marker = RtpMarker(pkt);
        uint8_t fieldMsg[8];
        PutLe32(fieldMsg, payload);
        PutLe32(fieldMsg + 4, marker);
        field.shift_divide_step(fieldRows, n, coef, fieldMsg, 8, 8);
        if (last && marker != 0) {
            m->uwFrmEnd = 1;
            if (m->udwIsSvc == 0) {
                pkt[1] = static_cast<uint8_t>(pkt[1] & 0x7F);
            }
        }
        ++m->udwRsBufSnd;
        m->udwCurDByts += payload;
        std::memcpy(m->aucGrpHdr, pkt, kRtpHdrLen);
        m->udwGrpNri = m->udwRsNri;
        EcEncSend(m, pkt, len);
        ++m->udwDataPktNum;
        if (last) {
            return true;
        }
    }
    return false;
}

void EcEncH264RsSndChkPkts(EcEncHandle *h)
{
    EcEncMgnt *m = h->pMgnt;
    const uint32_t n = m->uwRsChkNum;
    const uint32_t k = m->udwDataPktNum;
    const uint32_t bigK = m->uwRsDataNum;
    const uint32_t cmax = n - (m->udwIsOdd != 0 && n != 0 ? 1 : 0);
    const uint32_t c = (k + 1 >= bigK || bigK == 0) ? cmax : cmax * k / bigK + 1;
    uint32_t mask = c >= 32 ? 0xFFFFFFFFu : ((1u << c) - 1u);
    for (unsigned i = 0; i < c && i < kChkSlots; ++i) {
        if (m->astChk[i].pBuf == nullptr) {
            mask &= ~(1u << i);
        }
    }
    const bool h265 = m->udwVidPtl == VIDEC_PTL_H265;
    for (unsigned i = 0; i < cmax; ++i) {
        ChkSlot &s = m->astChk[i];
        if (((mask >> i) & 1u) == 0) {
            VIDEC_TRACE(JBXV_TRACE_INFO,
                        "EcEncH264RsSndChkPkts: chk pkt%d is ignored of chn%d, grp_pkt_num%d, mask = 0x%08x 0x%08x",
                        static_cast<int>(i), static_cast<int>(m->udwChanNo), static_cast<int>(k), mask, c);
            continue;
        }
        if (s.pBuf == nullptr) {
            VIDEC_TRACE_ERR("EcEncH264RsSndChkPkts: chk pkt %d is NULL of chn %d, grp_pkt_num %d.\n",
                            static_cast<int>(i), static_cast<int>(m->udwChanNo), static_cast<int>(k));
            continue;
        }
        const bool last = (mask >> (i + 1)) == 0;
        const uint32_t l = s.udwLen;
        const uint8_t *lenPar = Bytes(s.udwLenField);
        const uint32_t word = Bytes(s.udwMarkField)[0] | ((c & 0xFu) << 8) | ((n & 0xFu) << 12) | ((i & 0xFFu) << 16) |
                              ((last ? 1u : 0u) << 24) | ((m->uwFrmEnd != 0 ? 1u : 0u) << 25) |
                              ((m->udwRsNri & 3u) << 26) | ((m->ucGrpNo & 0xFu) << 28);
        uint8_t *st = m->aucStaging;
        unsigned p = 0;
        if (h265) {
            st[p++] = 0x4E;
            st[p++] = 0x00;
            st[p++] = kSeiRsH265;
        } else {
            st[p++] = kSeiNal;
            st[p++] = kSeiRsH264;
        }
        p += WriteSeiSize(st + p, l + 7);
        std::memcpy(st + p, s.pBuf, l);
        p += l;
        PutLe32(st + p, word);
        p += 4;
        st[p++] = lenPar[1];
        st[p++] = lenPar[0];
        st[p++] = static_cast<uint8_t>(k);
        st[p++] = 0x80;
        (void)EcEncSendStagedChk(m, s, p, last && m->uwFrmEnd != 0 && m->udwIsSvc == 0, &m->udwRsBufSnd,
                                 "EcEncH264RsSndChkPkts", i);
    }
    ++m->ucGrpNo;
    EcEncRtnChkSlots(m);
}

// After a group that ended with a fragment: its check packets, and the next group starts empty.
void RsGroupDone(EcEncHandle *h)
{
    EcEncMgnt *m = h->pMgnt;
    EcEncH264RsSndChkPkts(h);
    m->udwFrmsInGrp = 0;
    m->udwDataPktNum = 0;
    m->uwFrmEnd = 0;
    EcEncRtnChkSlots(m);
}

bool RsTake(EcEncHandle *h, bool close) { return EcEncH264RsChkPktAndSndDataPkt(h, close); }

uint32_t RsCap(const EcEncMgnt *m) { return m->uwRsDataNum; }

const EcEncGroupOps kRsOps{RsTake, RsGroupDone, RsCap};

int32_t RsClose(EcEncHandle *h, const char *fn)
{
    EcEncMgnt *m = h->pMgnt;
    m->ucUnitHold = kUnitNone;
    // A group that ends inside what is waiting is sent with its checks; the rest ends the last.
    while (m->udwPktsWaiting != 0 && EcEncH264RsChkPktAndSndDataPkt(h, true) && m->udwPktsWaiting != 0) {
        RsGroupDone(h);
    }
    if (m->udwDataPktNum != 0) {
        EcEncH264RsSndChkPkts(h);
    }
    m->udwFrmsInGrp = 0;
    m->udwDataPktNum = 0;
    m->uwFrmEnd = 0;
    EcEncDropLeftovers(m, fn, m->ucGrpNo);
    EcEncRtnChkSlots(m);
    return 0;
}

} // namespace

void EcEncH264RsParityUpdate(const uint8_t *data, EcEncMgnt *m, uint32_t dataLen, uint32_t parityLen,
                             uint8_t *const *rows)
{
    const unsigned n = m->uwRsChkNum;
    if (data == nullptr || rows == nullptr || n == 0 || n > kRsMaxChk || parityLen > VIDEC_RTP_BUF_SIZE) {
        return;
    }
    for (unsigned i = 0; i < n; ++i) {
        if (rows[i] == nullptr) {
            return;
        }
    }
    // One step of the shift-register division for every byte position at once, in one pass over
    // the rows: the feedback row f = r_0 + d, then r_i = r_(i+1) + g_(n-1-i) f and r_(n-1) = g_0 f
    // (split-nibble tables with vector shuffles where the machine has them). The bytes are those
    // of the byte-wise division.
    uint8_t c[kRsMaxChk];
    DivisionCoefficients(m, n, c);
    Field().shift_divide_step(rows, n, c, data, dataLen, parityLen);
}

int32_t EcEncH264RsRefMode(EcEncHandle *h, uint32_t mode)
{
    if (mode > VIDEC_REF_NPF) {
        return 0;
    }
    EcEncMgnt *m = h->pMgnt;
    const EcEncRsRefRow &row = m->astRsRef[mode];
    m->uwRsDataNum = static_cast<uint16_t>(row.udwDataNum);
    m->uwSliceLen = static_cast<uint16_t>(row.udwCutLen);
    m->udwIsOdd = row.udwChkNum & 1u;
    m->uwRsChkNum = static_cast<uint16_t>(row.udwChkNum + (row.udwChkNum & 1u));
    m->uwSliceCutFlag = 1;
    std::memcpy(m->aswRsGen, kRsGen.row[m->uwRsChkNum <= kRsMaxChk ? m->uwRsChkNum : 0].g, sizeof(m->aswRsGen));
    return 0;
}

const EcEncGroupOps &EcEncH264RsGroupOps() { return kRsOps; }

int32_t EcEncH264RsInitClear(EcEncHandle *h) { return RsClose(h, "EcEncH264RsInitClear"); }

int32_t EcEncH264RsClear(EcEncHandle *h)
{
    EcEncMgnt *m = h->pMgnt;
    m->uwFrmEnd = static_cast<uint16_t>(m->uwFrmEnd | (m->udwPreMarker != 0 ? 1 : 0));
    const int32_t ret = RsClose(h, "EcEncH264RsClear");
    if (m->udwParamsChange >= 1 && m->udwParamsChange <= kPendingMax) {
        (void)EcEncConfigParams(h, 0);
    }
    return ret;
}

int32_t EcEncH264RsProcess(EcEncHandle *h, uint8_t *pkt, uint32_t len, uint32_t refMode)
{
    const int32_t chk = EcEncCheckProcessArgs(h, pkt, "EcEncH264RsProcess");
    if (chk != 0) {
        return chk;
    }
    EcEncMgnt *m = h->pMgnt;
    const uint32_t ts = RtpTs(pkt);
    const uint32_t marker = RtpMarker(pkt);
    EcEncUnitBegins(h, pkt, len);
    const bool goesOn = EcEncUnitGoesOn(m, pkt, len);
    m->udwCurTs = ts;
    ++m->udwRsBufGet;
    m->ucCurOpen = m->udwOpenFlag != 0 ? 1 : 0;
    if (m->ucCurOpen == 0) {
        EcEncTakeHeldUnit(h);
        EcEncSendPlain(m, pkt, len, &m->udwRsBufSnd);
        m->udwPreMarker = marker;
        m->udwPreTs = ts;
        return 0;
    }
    if (refMode != m->udwPreRefType) {
        (void)EcEncH264RsClear(h); // the group ends with the parameters it was built with
        if (m->ucEcType != EcType::Rs) {
            return kRedispatch;
        }
        m->udwPreRefType = refMode;
        (void)EcEncH264RsRefMode(h, refMode);
    }
    const bool isI = ClassifyRs(m, pkt, len);
    if (EcEncCloseAtFrameStart(h, isI, ts, EcEncH264RsClear, EcType::Rs, "EcEncH264RsProcess") != 0) {
        return kRedispatch;
    }
    std::memcpy(m->aucRtpHdr, pkt, kRtpHdrLen);
    if (EcEncIsAggregation(m, pkt, len)) {
        // Aggregation packets go out between groups, unprotected.
        if (m->udwDataPktNum != 0 || m->udwPktsWaiting != 0) {
            (void)EcEncH264RsClear(h);
            if (m->ucEcType != EcType::Rs) {
                return kRedispatch;
            }
        }
        EcEncSendPlain(m, pkt, len, &m->udwRsBufSnd);
        m->udwPreMarker = marker;
        m->udwPreTs = ts;
        return 0;
    }
    const unsigned off = RtpPayloadOff(pkt);
    const bool h265 = m->udwVidPtl == VIDEC_PTL_H265;
    const bool fu = off < len && (h265 ? ((pkt[off] >> 1) & 0x3F) == 49 : (pkt[off] & 0x1F) == 28);
    const int32_t frags = fu ? VidCutRfc3984FuAPkt(h, pkt, len) : VidRfc3984FragUnitA(h, pkt, len);
    m->udwPreMarker = marker;
    m->udwPreTs = ts;
    if (frags == 0) {
        EcEncRtnBuf(m, pkt);
        return VIDEC_ENC_ERR_PKT_REFUSED;
    }
    const UnitStep step = EcEncUnitStep(m, goesOn, m->uwRsDataNum);
    if (step == UnitStep::Hold) {
        return 0;
    }
    if (step == UnitStep::Ended && EcEncUnitCrossesGroup(m, m->uwRsDataNum)) {
        EcEncCloseBeforeUnit(h, kRsOps);
    }
    m->udwFrmsInGrp += marker;
    const bool close = (marker != 0 && m->udwPreRefType <= VIDEC_REF_NPF) || m->udwFrmsInGrp >= m->uwMultiFrm;
    if (EcEncTakeWaiting(h, close, kRsOps) && m->udwParamsChange >= 1 && m->udwParamsChange <= kPendingMax) {
        (void)EcEncConfigParams(h, 0);
    }
    return 0;
}

} // namespace videc
