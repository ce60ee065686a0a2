#include "sec6_format.h"

#include <cstring>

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

uint32_t Sec6BuildDataBlock(const uint8_t *rtp, uint32_t len, uint32_t index, uint32_t baseTs, uint8_t *slot)
{
    const uint32_t off = Sec6PayloadOffset(rtp, len);
    // The trailer goes into the packet's own 1500-byte buffer as well, so the packet must leave
    // room for it.
    if (off == 0 || slot == nullptr || len + kSec6TrailerLen > kSec6Slot) {
        return 0;
    }
    const uint32_t payload = len - off;
    std::memcpy(slot, rtp + off, payload);
    uint8_t *t = slot + payload;
    t[0] = static_cast<uint8_t>((index & 0x7Fu) | ((rtp[1] & 0x80u) != 0 ? 0x80u : 0));
    AssignUWord32ToBuffer(t + 1, Sec6TimestampOffset(BufferToUWord32(rtp + 4), baseTs));
    std::memset(t + kSec6TrailerLen, 0, kSec6Slot - payload - kSec6TrailerLen);
    return payload + kSec6TrailerLen;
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

size_t Sec6BuildCheckPacket(const uint8_t *lastHeader, uint16_t seq, bool h265, const uint8_t *parity, uint32_t c,
                            const Sec6CheckFields &f, uint8_t *out, size_t cap)
{
    if (lastHeader == nullptr || (parity == nullptr && c != 0) || out == nullptr || cap < 12 || c > kSec6Slot) {
        return 0;
    }
    uint8_t nal[kSec6Slot + 32];
    size_t n = 0;
    if (h265) {
        nal[n++] = 0x4E;
        nal[n++] = 0x00;
    } else {
        nal[n++] = 0x06;
    }
    nal[n++] = h265 ? kSec6SeiH265 : kSec6SeiH264;
    for (uint32_t p = c + 11; ; p -= 255) {
        if (p < 255) {
            nal[n++] = static_cast<uint8_t>(p);
            break;
        }
        nal[n++] = 0xFF;
    }
    if (c != 0) {
        std::memcpy(nal + n, parity, c);
    }
    n += c;
    const uint32_t word = ((f.window & 0x0Fu) << 12) | (f.groupNo & 0x0FFFu);
    nal[n++] = static_cast<uint8_t>(word);
    nal[n++] = static_cast<uint8_t>(word >> 8);
    nal[n++] = static_cast<uint8_t>(f.chkNum);
    nal[n++] = static_cast<uint8_t>(f.index);
    nal[n++] = static_cast<uint8_t>(f.prevData);
    nal[n++] = static_cast<uint8_t>(f.prevCheck);
    nal[n++] = 1;
    nal[n++] = 0;
    nal[n++] = static_cast<uint8_t>(f.lenParity >> 8);
    nal[n++] = static_cast<uint8_t>(f.lenParity);
    nal[n++] = static_cast<uint8_t>(f.dataCount);
    nal[n++] = 0x80;
    // The 1500-byte bound holds only when emulation bytes have to be inserted; a unit without
    // them may use the whole buffer, else full-size groups would never get their check packets.
    const size_t e = Sec6RbspToEbsp(nal, n, out + 12, cap - 12);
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
