#include "sec6_common.h"

#include <cstring>
#include <new>

#include "sec6_trace.h"

namespace sec6 {

namespace {

// Offset of the payload: fixed header, CSRC list and extension; 0 when it cannot be read.
uint32_t PayloadOffset(const uint8_t *rtp, uint32_t len)
{
    if (len < 12) {
        return 0;
    }
    // The low four bits of the first byte count CSRC entries of four bytes. SEC6_GetRtpHeadLen
    // leaves them out, so they are added here: two entries and a one-word extension give 20 + 8 =
    // 28. The sum may lie beyond len, which the callers test before they read.
    const uint32_t csrc = 4u * (rtp[0] & 0x0Fu);
    if (csrc + 12 > len) {
        return 0;
    }
    const uint32_t head = SEC6_GetRtpHeadLen(rtp, len);
    return head == 0 ? 0 : head + csrc;
}

// 5 is an IDR slice; 7 and 8 are the SPS and PPS sent ahead of it.
bool H264StartsIPicture(uint32_t type) { return type == 5 || type == 7 || type == 8; }
bool H265StartsIPicture(uint32_t type) { return type == 19 || type == 20 || (type >= 32 && type <= 34); }

} // namespace

uint32_t SEC6_GetRtpHeadLen(const uint8_t *rtp, uint32_t len)
{
    if (rtp == nullptr) {
        SEC6_TRACE_ERR("rtpData IS NULL");
        return 0;
    }
    if (len < 12) {
        return 0;
    }
    if ((rtp[0] & 0x10u) == 0) {
        return 12;
    }
    const uint32_t ext = 12 + 4u * (rtp[0] & 0x0Fu);
    if (ext + 4 > len) {
        return 0;
    }
    // The extension's length counts 32-bit words after its own four-byte header, hence 12 + 4 + 4
    // x words.
    return 16 + 4u * ((static_cast<uint32_t>(rtp[ext + 2]) << 8) | rtp[ext + 3]);
}

uint32_t SEC6_GetH264NalType(const uint8_t *rtp, uint32_t len)
{
    if (rtp == nullptr) {
        SEC6_TRACE_ERR("rtpData IS NULL");
        return 0;
    }
    const uint32_t off = PayloadOffset(rtp, len);
    if (off == 0 || off >= len) {
        return 0;
    }
    const uint32_t type = rtp[off] & 0x1Fu;
    if (type == 24) {
        // In a STAP-A the first unit's header follows the one-byte NAL header and a two-byte size,
        // so it sits at offset 3.
        return off + 3 < len ? rtp[off + 3] & 0x1Fu : 24;
    }
    if (type == 28) {
        return off + 1 < len ? rtp[off + 1] & 0x1Fu : 28;
    }
    return type;
}

uint32_t SEC6_GetH265NalType(const uint8_t *rtp, uint32_t len)
{
    if (rtp == nullptr) {
        SEC6_TRACE_ERR("rtpData IS NULL");
        return 0;
    }
    const uint32_t off = PayloadOffset(rtp, len);
    if (off == 0 || off >= len) {
        return 0;
    }
    const uint32_t type = (rtp[off] >> 1) & 0x3Fu;
    if (type == 48) {
        // Two bytes of NAL header and two of size come before the first inner unit.
        return off + 4 < len ? (rtp[off + 4] >> 1) & 0x3Fu : 48;
    }
    if (type == 49) {
        return off + 2 < len ? rtp[off + 2] & 0x3Fu : 49;
    }
    return type;
}

uint32_t SEC6_GetH264SeiPt(const uint8_t *rtp, uint32_t len)
{
    if (rtp == nullptr) {
        SEC6_TRACE_ERR("rtpData IS NULL");
        return 0;
    }
    const uint32_t off = PayloadOffset(rtp, len);
    return off != 0 && off + 1 < len ? rtp[off + 1] : 0;
}

uint32_t SEC6_GetH265SeiPt(const uint8_t *rtp, uint32_t len)
{
    if (rtp == nullptr) {
        SEC6_TRACE_ERR("rtpData IS NULL");
        return 0;
    }
    const uint32_t off = PayloadOffset(rtp, len);
    return off != 0 && off + 2 < len ? rtp[off + 2] : 0;
}

uint32_t Sec6Judge264IdrFrame(const uint8_t *rtp, uint32_t len, uint32_t csrcBytes, uint32_t channel)
{
    if (rtp == nullptr) {
        SEC6_TRACE_ERR("chn[%u] dataBuf is null \n", channel);
        return 1;
    }
    // Summed in 64 bits so that a very large csrcBytes cannot wrap round to a small offset.
    const uint64_t off = 12ull + csrcBytes;
    if (off >= len) {
        return 0;
    }
    const uint8_t *nal = rtp + off;
    const uint64_t left = len - off;
    const uint32_t type = nal[0] & 0x1Fu;
    if (H264StartsIPicture(type)) {
        return 1;
    }
    if (left < 2) {
        return 0;
    }
    if (type == 28) {
        return H264StartsIPicture(nal[1] & 0x1Fu) ? 1 : 0;
    }
    // A PACSI unit whose second byte marks an I picture.
    if (type == 30) {
        return (nal[1] & 0x40u) != 0 ? 1 : 0;
    }
    return 0;
}

uint32_t Sec6Judge265IdrFrame(const uint8_t *rtp, uint32_t len, uint32_t csrcBytes, uint32_t channel)
{
    if (rtp == nullptr) {
        SEC6_TRACE_ERR("chn[%u] dataBuf is null \n", channel);
        return 1;
    }
    const uint64_t off = 12ull + csrcBytes;
    if (off >= len) {
        return 0;
    }
    const uint8_t *nal = rtp + off;
    const uint64_t left = len - off;
    const uint32_t type = (nal[0] >> 1) & 0x3Fu;
    if (H265StartsIPicture(type)) {
        return 1;
    }
    if (type == 48) {
        return left > 4 && H265StartsIPicture((nal[4] >> 1) & 0x3Fu) ? 1 : 0;
    }
    if (type == 49) {
        return left > 2 && H265StartsIPicture(nal[2] & 0x3Fu) ? 1 : 0;
    }
    return 0;
}

int32_t GetSec6DifSN(uint16_t a, uint16_t b)
{
    int32_t x = static_cast<int32_t>(a) - static_cast<int32_t>(b);
    // Brings the difference back over a wrap: 2 minus 65534 is -65532, which becomes 4. Numbers
    // exactly half the range apart keep the sign of the plain difference.
    if (x > 32768) {
        x -= 65536;
    } else if (x < -32768) {
        x += 65536;
    }
    return x;
}

uint32_t BufferToUWord32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void AssignUWord32ToBuffer(uint8_t *p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

void AssignUWord16ToBuffer(uint8_t *p, uint32_t value)
{
    // Only the low 16 bits are stored, so a sequence number past 65535 wraps.
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

uint8_t *Sec6NewZeroedBytes(size_t n)
{
    auto *p = new (std::nothrow) uint8_t[n];
    if (p != nullptr) {
        std::memset(p, 0, n);
    }
    return p;
}

} // namespace sec6
