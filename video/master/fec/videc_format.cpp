// What the schemes share on the wire: the RBSP to EBSP conversion of the check packets' SEI NAL
// units, the SEI payload size, the group-end mark of data packets and the packets left unprotected.
#include <cstring>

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
    uint32_t i = 0;
    while (i < udwLen) {
        // Bytes up to the next zero cannot need an escape (an escape follows two zeros): they
        // are copied as one block.
        if (zeros == 0) {
            const void *z = std::memchr(pSrc + i, 0, udwLen - i);
            const uint32_t run = z == nullptr ? udwLen - i : static_cast<uint32_t>(static_cast<const uint8_t *>(z) - (pSrc + i));
            if (run != 0) {
                if (out + run > udwLimit) {
                    VIDEC_TRACE_ERR("EcEncH264TndRbspToEbsp: the ebsp is too long!\r\n");
                    return -1;
                }
                std::memcpy(pDst + out, pSrc + i, run);
                out += run;
                i += run;
                continue;
            }
        }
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
        ++i;
    }
    return static_cast<int32_t>(out);
}

int32_t TndComposeCheck(uint8_t *st, const uint8_t *x, uint32_t xorLen, const uint8_t *sums, uint32_t count,
                        uint32_t lenField, uint32_t word, const uint8_t *tndo)
{
    // The size field is eight bytes whatever its value: the 0xFF bytes it needs come out of the
    // 0x55 filler, so the size counts the payload as if they were not there.
    const uint32_t base = xorLen + count + 18;
    unsigned nff = 0;
    while (nff < kTndSizeField && (base - nff) / 255 != nff) {
        ++nff;
    }
    if (nff >= kTndSizeField || xorLen > VIDEC_RTP_BUF_SIZE - kTndXorOff) {
        VIDEC_TRACE_ERR("EcEncH264TndRbspToEbsp: the ebsp is too long!\r\n");
        return -1;
    }
    st[0] = kTndSeiNal;
    st[1] = kTndSeiType;
    const unsigned sz = WriteSeiSize(st + 2, base - nff);
    std::memset(st + 2 + sz, 0x55, kTndSizeField - sz);
    unsigned p = 2 + kTndSizeField;
    std::memcpy(st + p, x, xorLen);
    p += xorLen;
    std::memcpy(st + p, sums, count);
    p += count;
    st[p++] = static_cast<uint8_t>(lenField >> 8);
    st[p++] = static_cast<uint8_t>(lenField);
    st[p++] = static_cast<uint8_t>(count);
    PutLe32(st + p, word);
    p += 4;
    std::memcpy(st + p, tndo, 4);
    p += 4;
    st[p++] = 0x80;
    return static_cast<int32_t>(p);
}

void TndPutEbspLen(uint8_t *nal, int32_t ebspLen)
{
    // The word's bytes hold no zero pair, so it sits 9 bytes before the end of the EBSP.
    uint8_t *w = nal + ebspLen - 9;
    w[2] = static_cast<uint8_t>((w[2] & 0xF0) | (ebspLen & 0x0F));
    w[3] = static_cast<uint8_t>(ebspLen >> 4);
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
