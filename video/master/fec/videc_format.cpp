// What the schemes share on the wire: the RBSP to EBSP conversion of the check packets' SEI NAL
// units, the SEI payload size, the group-end mark of data packets and the packets left unprotected.
#include "videc_enc_internal.h"

namespace videc {

namespace {
constexpr uint8_t kH264FuA = 28;
constexpr uint8_t kH264StapA = 24;
constexpr uint8_t kH265Ap = 48;
} // namespace

int32_t EcEncH264TndRbspToEbsp(uint8_t *pDst, const uint8_t *pSrc, uint32_t udwLen, uint32_t udwLimit)
{
    uint32_t out = 0;
    unsigned zeros = 0;
    for (uint32_t i = 0; i < udwLen; ++i) {
        const uint8_t b = pSrc[i];
        if (zeros >= 2 && b <= 3) {
            if (out + 1 > udwLimit) {
                VIDEC_TRACE_ERR("EcEncH264TndRbspToEbsp: the ebsp is too long!\r\n");
                return -1;
            }
            pDst[out++] = 3;
            zeros = 0;
        }
        if (out + 1 > udwLimit) {
            VIDEC_TRACE_ERR("EcEncH264TndRbspToEbsp: the ebsp is too long!\r\n");
            return -1;
        }
        pDst[out++] = b;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return static_cast<int32_t>(out);
}

unsigned WriteSeiSize(uint8_t *p, uint32_t size)
{
    unsigned n = 0;
    while (size >= 255) {
        p[n++] = 0xFF;
        size -= 255;
    }
    p[n++] = static_cast<uint8_t>(size);
    return n;
}

void EcEncMarkGroupEnd(EcEncMgnt *m, uint8_t *pkt, bool last)
{
    const unsigned off = RtpPayloadOff(pkt);
    if (m->udwVidPtl == VIDEC_PTL_H265) {
        if (last) {
            pkt[off] |= 0x01;     // layer id 63
            pkt[off + 1] |= 0xF8;
        }
        return;
    }
    if ((pkt[off] & 0x1F) == kH264FuA) {
        pkt[off + 1] = last ? static_cast<uint8_t>(pkt[off + 1] | 0x20) : static_cast<uint8_t>(pkt[off + 1] & ~0x20);
        return;
    }
    const bool keepHeader = m->ucEcType == EcType::Rs && m->udwIsSvc != 0;
    if (last && !keepHeader) {
        pkt[off] = static_cast<uint8_t>((pkt[off] & 0x9F) | 0x20);
    }
}

bool EcEncIsAggregation(const EcEncMgnt *m, const uint8_t *pkt, uint32_t len)
{
    const unsigned off = RtpPayloadOff(pkt);
    if (m->udwVidPtl == VIDEC_PTL_H265) {
        return off + 2 <= len && ((pkt[off] >> 1) & 0x3F) == kH265Ap;
    }
    return off + 1 <= len && (pkt[off] & 0x1F) == kH264StapA;
}

} // namespace videc
