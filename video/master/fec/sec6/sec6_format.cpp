#include "sec6_format.h"

#include <cstring>

#include <immintrin.h>

#include "cauchy_rs.h"
#include "sec6_common.h"

namespace sec6 {

uint32_t Sec6PayloadOffset(const uint8_t *rtp, uint32_t len)
{
    if (rtp == nullptr || len < 12) {
        return 0;
    }
    const uint32_t csrc = 4u * (rtp[0] & 0x0Fu);
    const uint32_t head = SEC6_GetRtpHeadLen(rtp, len);
    if (head == 0 || head + csrc > len) {
        return 0;
    }
    return head + csrc;
}

uint32_t Sec6TimestampOffset(uint32_t ts, uint32_t base) { return ts >= base ? ts - base : ts - base - 1; }

uint32_t Sec6DataBlockLength(const uint8_t *rtp, uint32_t len)
{
    const uint32_t off = Sec6PayloadOffset(rtp, len);
    // The trailer goes into the packet's own 1500-byte buffer as well, so the packet must leave
    // room for it.
    if (off == 0 || len + kSec6TrailerLen > kSec6Slot) {
        return 0;
    }
    return len - off + kSec6TrailerLen;
}

uint32_t Sec6WriteDataBlock(const uint8_t *rtp, uint32_t len, uint32_t index, uint32_t baseTs, uint8_t *slot)
{
    const uint32_t bl = Sec6DataBlockLength(rtp, len);
    if (bl == 0 || slot == nullptr) {
        return 0;
    }
    const uint32_t payload = bl - kSec6TrailerLen;
    std::memcpy(slot, rtp + (len - payload), payload);
    uint8_t *t = slot + payload;
    t[0] = static_cast<uint8_t>((index & 0x7Fu) | ((rtp[1] & 0x80u) != 0 ? 0x80u : 0));
    AssignUWord32ToBuffer(t + 1, Sec6TimestampOffset(BufferToUWord32(rtp + 4), baseTs));
    return bl;
}

uint32_t Sec6BuildDataBlock(const uint8_t *rtp, uint32_t len, uint32_t index, uint32_t baseTs, uint8_t *slot)
{
    const uint32_t bl = Sec6WriteDataBlock(rtp, len, index, baseTs, slot);
    if (bl != 0) {
        std::memset(slot + bl, 0, kSec6Slot - bl);
    }
    return bl;
}

uint32_t Sec6CheckLength(const uint32_t *groupMax, uint32_t count)
{
    uint32_t c = 0;
    for (uint32_t i = 0; i < count; ++i) {
        c = groupMax[i] > c ? groupMax[i] : c;
    }
    return c == 0 ? kSec6Slot : c;
}

namespace {

// The first i >= from with p[i] and p[i + 1] both zero, or n. 32 starts a step.
__attribute__((target("avx2"))) size_t NextZeroPairAvx2(const uint8_t *p, size_t from, size_t n)
{
    size_t i = from;
    const __m256i zero = _mm256_setzero_si256();
    for (; i + 33 <= n; i += 32) {
        const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)), zero);
        const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 1)), zero);
        const auto pairs = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(a, b)));
        if (pairs != 0) {
            return i + static_cast<size_t>(__builtin_ctz(pairs));
        }
    }
    for (; i + 1 < n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0) {
            return i;
        }
    }
    return n;
}

// The same, 64 starts a step.
__attribute__((target("avx2,avx512f,avx512bw"))) size_t NextZeroPairAvx512(const uint8_t *p, size_t from, size_t n)
{
    size_t i = from;
    const __m512i zero = _mm512_setzero_si512();
    for (; i + 65 <= n; i += 64) {
        const __mmask64 a = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + i), zero);
        const __mmask64 b = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + i + 1), zero);
        const uint64_t pairs = _cvtmask64_u64(_kand_mask64(a, b));
        if (pairs != 0) {
            return i + static_cast<size_t>(__builtin_ctzll(pairs));
        }
    }
    return NextZeroPairAvx2(p, i, n);
}

size_t NextZeroPairPlain(const uint8_t *p, size_t from, size_t n)
{
    for (size_t i = from; i + 1 < n; ++i) {
        if (p[i] == 0 && p[i + 1] == 0) {
            return i;
        }
    }
    return n;
}

size_t NextZeroPair(const uint8_t *p, size_t from, size_t n)
{
    const GfSimd level = GfSimdLevel();
    if (level >= GfSimd::kAvx512) {
        return NextZeroPairAvx512(p, from, n);
    }
    return level >= GfSimd::kAvx2 ? NextZeroPairAvx2(p, from, n) : NextZeroPairPlain(p, from, n);
}

// The first of two zero bytes in a row from `from` on (a zero that is the last byte counts), or
// len: up to it no byte needs an emulation byte before it.
size_t FirstZeroPair(const uint8_t *in, size_t from, size_t len)
{
    size_t at = from;
    while (at < len) {
        const void *z = std::memchr(in + at, 0, len - at);
        if (z == nullptr) {
            return len;
        }
        const size_t p = static_cast<size_t>(static_cast<const uint8_t *>(z) - in);
        if (p + 1 >= len || in[p + 1] == 0) {
            return p;
        }
        at = p + 2;
    }
    return len;
}

} // namespace

size_t Sec6RbspToEbsp(const uint8_t *in, size_t len, uint8_t *out, size_t cap)
{
    size_t o = 0;
    unsigned zeros = 0;
    size_t i = 0;
    while (i < len) {
        if (zeros == 0) {
            // A stretch without two zeros in a row is copied as one block (a check packet's
            // parity bytes hold single zeros every few hundred bytes, pairs seldom).
            const size_t end = FirstZeroPair(in, i, len);
            if (end > i) {
                const size_t run = end - i;
                if (run > cap - o) {
                    return 0;
                }
                std::memcpy(out + o, in + i, run);
                o += run;
                // The byte before a pair is not zero, so no zero is pending.
                i = end;
                continue;
            }
        }
        if (zeros >= 2 && in[i] <= 3) {
            if (o >= cap) {
                return 0;
            }
            out[o++] = 0x03;
            zeros = 0;
        }
        if (o >= cap) {
            return 0;
        }
        out[o++] = in[i];
        zeros = in[i] == 0 ? zeros + 1 : 0;
        ++i;
    }
    return o;
}

size_t Sec6EbspToRbsp(const uint8_t *in, size_t len, uint8_t *out)
{
    size_t o = 0;
    unsigned zeros = 0;
    for (size_t i = 0; i < len; ++i) {
        if (zeros >= 2 && in[i] == 0x03) {
            zeros = 0;
            continue;
        }
        out[o++] = in[i];
        zeros = in[i] == 0 ? zeros + 1 : 0;
    }
    return o;
}

size_t Sec6EmulationPoints(const uint8_t *in, size_t len, uint16_t *at, size_t max)
{
    size_t count = 0;
    size_t i = 0;
    while (i < len) {
        // Up to the next two zeros in a row no byte needs an emulation byte; from there the
        // conversion's own rule runs until no zero is pending.
        i = NextZeroPair(in, i, len);
        unsigned zeros = 0;
        for (; i < len; ++i) {
            if (zeros >= 2 && in[i] <= 3) {
                if (count == max) {
                    return max + 1;
                }
                at[count++] = static_cast<uint16_t>(i);
                zeros = 0;
            }
            zeros = in[i] == 0 ? zeros + 1 : 0;
            if (zeros == 0) {
                ++i;
                break;
            }
        }
    }
    return count;
}

namespace {

// The NAL unit header, the SEI payload type and the payload size: what precedes the parity.
size_t CheckPrefixLen(bool h265, uint32_t c) { return (h265 ? 3u : 2u) + (c + 11) / 255 + 1; }
constexpr size_t kCheckSuffixLen = 12; // the 11 bytes after the parity and the stop byte

} // namespace

uint32_t Sec6CheckParityOffset(bool h265, uint32_t c) { return static_cast<uint32_t>(12 + CheckPrefixLen(h265, c)); }

size_t Sec6FinishCheckPacket(const uint8_t *lastHeader, uint16_t seq, bool h265, uint32_t c, const Sec6CheckFields &f,
                             uint8_t *out, size_t cap)
{
    if (lastHeader == nullptr || out == nullptr || c > kSec6Slot) {
        return 0;
    }
    const size_t n = CheckPrefixLen(h265, c) + c + kCheckSuffixLen;
    // The EBSP form is never shorter than the unit.
    if (cap < 12 + n) {
        return 0;
    }
    uint8_t *nal = out + 12;
    size_t i = 0;
    if (h265) {
        nal[i++] = 0x4E;
        nal[i++] = 0x00;
    } else {
        nal[i++] = 0x06;
    }
    nal[i++] = h265 ? kSec6SeiH265 : kSec6SeiH264;
    for (uint32_t p = c + 11; ; p -= 255) {
        if (p < 255) {
            nal[i++] = static_cast<uint8_t>(p);
            break;
        }
        nal[i++] = 0xFF;
    }
    i += c; // the parity, already in place
    const uint32_t word = ((f.window & 0x0Fu) << 12) | (f.groupNo & 0x0FFFu);
    nal[i++] = static_cast<uint8_t>(word);
    nal[i++] = static_cast<uint8_t>(word >> 8);
    nal[i++] = static_cast<uint8_t>(f.chkNum);
    nal[i++] = static_cast<uint8_t>(f.index);
    nal[i++] = static_cast<uint8_t>(f.prevData);
    nal[i++] = static_cast<uint8_t>(f.prevCheck);
    nal[i++] = 1;
    nal[i++] = 0;
    nal[i++] = static_cast<uint8_t>(f.lenParity >> 8);
    nal[i++] = static_cast<uint8_t>(f.lenParity);
    nal[i++] = static_cast<uint8_t>(f.dataCount);
    nal[i++] = 0x80;
    // The unit is converted where it stands: a parity needs few emulation bytes (most none),
    // and the stretches after each are moved up from the last one back.
    constexpr size_t kMaxPoints = 64;
    uint16_t at[kMaxPoints];
    const size_t points = Sec6EmulationPoints(nal, n, at, kMaxPoints);
    size_t e = n;
    if (points > kMaxPoints) {
        uint8_t unit[kSec6Slot + 32];
        std::memcpy(unit, nal, n);
        e = Sec6RbspToEbsp(unit, n, nal, cap - 12);
    } else if (points != 0) {
        e = n + points;
        if (e > cap - 12) {
            return 0;
        }
        size_t end = n;
        for (size_t j = points; j-- > 0;) {
            std::memmove(nal + at[j] + j + 1, nal + at[j], end - at[j]);
            nal[at[j] + j] = 0x03;
            end = at[j];
        }
    }
    // The 1500-byte bound holds only when emulation bytes have to be inserted; a unit without
    // them may use the whole buffer, else full-size groups would never get their check packets.
    if (e == 0 || (e != n && e > kSec6Slot)) {
        return 0;
    }
    std::memcpy(out, lastHeader, 12);
    out[0] = static_cast<uint8_t>(out[0] & 0xF0u); // no CSRCs
    out[0] = static_cast<uint8_t>(out[0] & ~0x10u); // nor an extension: the payload follows at once
    out[1] = static_cast<uint8_t>(out[1] & 0x7Fu);
    AssignUWord16ToBuffer(out + 2, seq);
    return 12 + e;
}

size_t Sec6BuildCheckPacket(const uint8_t *lastHeader, uint16_t seq, bool h265, const uint8_t *parity, uint32_t c,
                            const Sec6CheckFields &f, uint8_t *out, size_t cap)
{
    if (lastHeader == nullptr || (parity == nullptr && c != 0) || out == nullptr || cap < 12 || c > kSec6Slot) {
        return 0;
    }
    if (cap < 12 + CheckPrefixLen(h265, c) + c + kCheckSuffixLen) {
        return 0;
    }
    if (c != 0) {
        std::memmove(out + Sec6CheckParityOffset(h265, c), parity, c);
    }
    return Sec6FinishCheckPacket(lastHeader, seq, h265, c, f, out, cap);
}

bool Sec6ParseCheckPacket(const uint8_t *rtp, uint32_t len, bool h265, uint8_t *rbsp, Sec6CheckView *view)
{
    const uint32_t off = Sec6PayloadOffset(rtp, len);
    if (off == 0 || rbsp == nullptr || view == nullptr || off >= len) {
        return false;
    }
    const size_t n = Sec6EbspToRbsp(rtp + off, len - off, rbsp);
    size_t i = 0;
    if (h265) {
        if (n < 3 || rbsp[0] != 0x4E || rbsp[1] != 0x00 || rbsp[2] != kSec6SeiH265) {
            return false;
        }
        i = 3;
    } else {
        if (n < 2 || rbsp[0] != 0x06 || rbsp[1] != kSec6SeiH264) {
            return false;
        }
        i = 2;
    }
    uint32_t size = 0;
    while (i < n && rbsp[i] == 0xFF) {
        size += 255;
        ++i;
    }
    if (i >= n) {
        return false;
    }
    size += rbsp[i++];
    // The payload is the parity, the 11 bytes after it, and the stop byte ends the unit.
    if (size < 11 || i + size + 1 > n || rbsp[i + size] != 0x80 || size - 11 > kSec6Slot) {
        return false;
    }
    const uint32_t c = size - 11;
    const uint8_t *x = rbsp + i + c;
    Sec6CheckFields &f = view->fields;
    const uint32_t word = x[0] | (static_cast<uint32_t>(x[1]) << 8);
    f.window = word >> 12;
    f.groupNo = word & 0x0FFFu;
    f.chkNum = x[2];
    f.index = x[3];
    f.prevData = x[4];
    f.prevCheck = x[5];
    f.lenParity = static_cast<uint16_t>((x[8] << 8) | x[9]);
    f.dataCount = x[10];
    view->parityLen = c;
    view->parityOffset = static_cast<uint32_t>(i);
    return true;
}

} // namespace sec6
