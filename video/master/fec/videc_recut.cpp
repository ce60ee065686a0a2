// Re-cutting of packets into fragmentation units of similar size before they enter an STND or RS
// group (FU-A for H.264, the FU of H.265), so that no check packet is much longer than the data
// packets it covers. The fragments go into the channel's packet store; the last one reuses the
// input packet's buffer.
#include <cstring>

#include "videc_enc_internal.h"

namespace videc {

namespace {

constexpr uint8_t kH264FuA = 28;
constexpr uint8_t kH265Fu = 49;
constexpr uint32_t kUncutBelow = 1457;

struct CutPlan {
    uint32_t count; // o
    uint32_t size;  // l, data bytes of every fragment but the last
};

// o and l for e bytes (the sizes are computed on e; `dist` bytes are distributed).
CutPlan PlanCut(const EcEncMgnt *m, uint32_t e, uint32_t dist)
{
    const uint32_t g = m->uwSliceLen != 0 ? m->uwSliceLen : e;
    if (e <= g) {
        // What fits one slice stays whole (the sizes below give one fragment for it), and most
        // packets do: no divisions on their way.
        return CutPlan{1, e};
    }
    const uint32_t half = e + g / 2;
    uint32_t l = e;
    if (half >= g) {
        const uint32_t k = half / g;
        l = (e + 2 * k) / k;
    }
    uint32_t o = (e + l - 1) / l;
    if ((m->ucEcType == EcType::Stnd || m->ucEcType == EcType::Rs) && o > 1) {
        // End the group exactly with this packet's last fragment: a group that ended inside the
        // packet would leave its remaining fragments behind, and the unit unusable.
        const int64_t t = m->ucEcType == EcType::Rs ? m->uwRsDataNum : m->udwGrpPktNum;
        // A held unit's fragments so far come into the group before this packet's.
        const int64_t u = static_cast<int64_t>(m->udwDataPktNum) + m->udwPktsWaiting;
        if (static_cast<int64_t>(o) + u >= t - 1) {
            const int64_t left = t - u;
            o = left < 2 ? 1u : static_cast<uint32_t>(left);
            l = (e + 2 * o) / o;
        }
    }
    // The store has 36 places, and every fragment must carry at least one byte.
    const uint32_t freeSlots = kStoreSlots - m->udwPktsWaiting;
    o = o > freeSlots ? freeSlots : o;
    o = o > dist ? dist : o;
    if (o > 1 && (o - 1) * l >= dist) {
        l = (dist + o - 1) / o;
        while (o > 1 && (o - 1) * l >= dist) {
            --o;
        }
    }
    return CutPlan{o == 0 ? 1u : o, l};
}

void Store(EcEncMgnt *m, uint8_t *buf, uint32_t len)
{
    m->astPkt[m->uwWrIdx] = PktSlot{buf, len};
    m->uwWrIdx = static_cast<uint16_t>((m->uwWrIdx + 1) % kStoreSlots);
    ++m->udwPktsWaiting;
}

void NormaliseNri(const EcEncMgnt *m, uint8_t *pkt, unsigned off)
{
    if (m->udwVidPtl == VIDEC_PTL_H264 && m->udwIsSvc == 0 && (pkt[off] & 0x60) != 0) {
        pkt[off] = static_cast<uint8_t>((pkt[off] & 0x9F) | 0x40);
    }
}

uint32_t *SchemeGetCounter(EcEncMgnt *m) { return m->ucEcType == EcType::Rs ? &m->udwRsBufGet : &m->udwStndBufGet; }

// One fragment: RTP header (CSRC count 0, marker only on the last), the fragment's prefix
// (FU indicator or payload header, then FU header) and its data.
uint32_t BuildFragment(uint8_t *dst, const uint8_t *hdr, const uint8_t *prefix, unsigned prefixLen, uint8_t fuHdr,
                       const uint8_t *data, uint32_t dataLen, bool last)
{
    std::memmove(dst + kRtpHdrLen + prefixLen + 1, data, dataLen);
    std::memcpy(dst, hdr, kRtpHdrLen);
    dst[0] = static_cast<uint8_t>(dst[0] & 0xF0);
    if (!last) {
        dst[1] = static_cast<uint8_t>(dst[1] & 0x7F);
    }
    std::memcpy(dst + kRtpHdrLen, prefix, prefixLen);
    dst[kRtpHdrLen + prefixLen] = fuHdr;
    return kRtpHdrLen + prefixLen + 1 + dataLen;
}

// Cuts `pkt` into the plan's fragments. `prefix` is what every fragment carries before its FU
// header; fuType, sFlag and eFlag are the FU header's type and the S/E bits first and last get.
int32_t CutInto(EcEncHandle *h, uint8_t *pkt, uint32_t len, const char *fn, const CutPlan &plan,
                const uint8_t *prefix, unsigned prefixLen, uint8_t fuType, uint8_t sFlag, uint8_t eFlag,
                uint32_t dataOff, bool normaliseUncut)
{
    EcEncMgnt *m = h->pMgnt;
    if (m->udwPktsWaiting != 0 && m->ucUnitHold != kUnitHeld) {
        VIDEC_TRACE(JBXV_TRACE_WARN, "%s: Chn %d rtp buf is not empty %d !\n", fn, static_cast<int>(m->udwChanNo),
                    static_cast<int>(m->udwPktsWaiting));
    }
    uint8_t hdr[kRtpHdrLen];
    std::memcpy(hdr, pkt, kRtpHdrLen);
    uint8_t pre[2];
    std::memcpy(pre, prefix, prefixLen);
    const uint32_t dist = len - dataOff;
    uint32_t pos = 0;
    uint32_t made = 0;
    for (uint32_t i = 0; i + 1 < plan.count; ++i) {
        int32_t r = 0;
        uint8_t *buf = EcEncGetBuf(m, &r);
        if (buf == nullptr) {
            VIDEC_TRACE_ERR("%s: Chn %d can't get free rtp buf of no. %d pkt! sdwRtnVal = %d.\n", fn,
                            static_cast<int>(m->udwChanNo), static_cast<int>(i), static_cast<int>(r));
            if (i == 0) {
                if (normaliseUncut) {
                    NormaliseNri(m, pkt, RtpPayloadOff(pkt));
                }
                Store(m, pkt, len);
                return 1;
            }
            break; // the bytes left go with the last fragment, in the input buffer
        }
        ++*SchemeGetCounter(m);
        const uint8_t fu = static_cast<uint8_t>(fuType | (i == 0 ? sFlag : 0));
        const uint32_t flen = BuildFragment(buf, hdr, pre, prefixLen, fu, pkt + dataOff + pos, plan.size, false);
        Store(m, buf, flen);
        pos += plan.size;
        ++made;
    }
    const uint8_t fu = static_cast<uint8_t>(fuType | eFlag | (made == 0 ? sFlag : 0));
    const uint32_t flen = BuildFragment(pkt, hdr, pre, prefixLen, fu, pkt + dataOff + pos, dist - pos, true);
    Store(m, pkt, flen);
    return static_cast<int32_t>(made + 1);
}

// Length and payload checks common to both entry points; returns the payload offset or 0.
unsigned CheckInput(const EcEncMgnt *m, const uint8_t *pkt, uint32_t len, const char *fn, unsigned minPayload)
{
    if (pkt == nullptr) {
        VIDEC_TRACE_ERR("%s: rtp data buf is null.\n", fn);
        return 0;
    }
    const unsigned off = RtpPayloadOff(pkt);
    if (len <= VIDEC_RTP_MIN_LEN || off + minPayload > len) {
        VIDEC_TRACE_ERR("%s: rtp data len %d error.\n", fn, static_cast<int>(len));
        return 0;
    }
    if (m->udwPktsWaiting >= kStoreSlots) {
        VIDEC_TRACE_ERR("%s: Chn %d packet store is full.\n", fn, static_cast<int>(m->udwChanNo));
        return 0;
    }
    return off;
}

} // namespace

int32_t VidRfc3984FragUnitA(EcEncHandle *h, uint8_t *pkt, uint32_t len)
{
    if (h == nullptr) {
        return 1;
    }
    EcEncMgnt *m = h->pMgnt;
    const bool h265 = m->udwVidPtl == VIDEC_PTL_H265;
    const unsigned nalHdr = h265 ? 2 : 1;
    const unsigned off = CheckInput(m, pkt, len, "VidRfc3984FragUnitA", nalHdr + 1);
    if (off == 0) {
        return 0;
    }
    const uint32_t e = len - off - nalHdr;
    const CutPlan plan = PlanCut(m, e, e);
    if (plan.count == 1 || (m->uwSliceCutFlag == 2 && len < kUncutBelow)) {
        NormaliseNri(m, pkt, off);
        Store(m, pkt, len);
        return 1;
    }
    uint8_t prefix[2];
    uint8_t type;
    if (h265) {
        type = static_cast<uint8_t>((pkt[off] >> 1) & 0x3F);
        prefix[0] = static_cast<uint8_t>((pkt[off] & 0x81) | (kH265Fu << 1));
        prefix[1] = pkt[off + 1];
    } else {
        type = static_cast<uint8_t>(pkt[off] & 0x1F);
        const uint8_t nri = static_cast<uint8_t>((pkt[off] >> 5) & 3);
        const uint8_t outNri = m->udwIsSvc != 0 ? nri : (nri != 0 ? 2 : 0);
        prefix[0] = static_cast<uint8_t>((outNri << 5) | kH264FuA);
    }
    return CutInto(h, pkt, len, "VidRfc3984FragUnitA", plan, prefix, nalHdr, type, 0x80, 0x40, off + nalHdr, true);
}

int32_t VidCutRfc3984FuAPkt(EcEncHandle *h, uint8_t *pkt, uint32_t len)
{
    if (h == nullptr) {
        return 1;
    }
    EcEncMgnt *m = h->pMgnt;
    const bool h265 = m->udwVidPtl == VIDEC_PTL_H265;
    const unsigned nalHdr = h265 ? 2 : 1;
    const unsigned off = CheckInput(m, pkt, len, "VidCutRfc3984FuAPkt", nalHdr + 2);
    if (off == 0) {
        return 0;
    }
    const uint8_t type = h265 ? static_cast<uint8_t>((pkt[off] >> 1) & 0x3F) : static_cast<uint8_t>(pkt[off] & 0x1F);
    if (type != (h265 ? kH265Fu : kH264FuA)) {
        VIDEC_TRACE_ERR("VidCutRfc3984FuAPkt: rtp nalu type %d error, data len %d.\n", type, static_cast<int>(len));
        return 0;
    }
    const uint32_t e = len - off - nalHdr; // the FU header included
    const CutPlan plan = PlanCut(m, e, e - 1);
    if (plan.count == 1 || (m->uwSliceCutFlag == 2 && len < kUncutBelow)) {
        Store(m, pkt, len);
        return 1;
    }
    const uint8_t fuIn = pkt[off + nalHdr];
    const uint8_t fuType = static_cast<uint8_t>(fuIn & (h265 ? 0x3F : 0x1F));
    return CutInto(h, pkt, len, "VidCutRfc3984FuAPkt", plan, pkt + off, nalHdr, fuType,
                   static_cast<uint8_t>(fuIn & 0x80), static_cast<uint8_t>(fuIn & 0x40), off + nalHdr + 1, false);
}

} // namespace videc
