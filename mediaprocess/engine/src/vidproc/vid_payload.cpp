// Looking into received video packets: NAL unit kinds of H.264 and H.265, parameter sets and
// I-frames, and the FEC group descriptions of the sending device's repair packets (SEI messages
// whose payload ends in a short Reed-Solomon extension), kept as the packet's VidSecInfo record.
// Every read stays inside the packet: a packet too short for a field gives the neutral answer.
#include <chrono>
#include <cstring>
#include <thread>

#include "rtp_util.h"
#include "vid_internal.h"
#include "vyra_rtp_packet.h"

namespace {

constexpr uint32_t kH264Sei = 6;
constexpr uint32_t kH264Idr = 5;
constexpr uint32_t kH264Sps = 7;
constexpr uint32_t kH264Pps = 8;
constexpr uint32_t kH264StapA = 24;
constexpr uint32_t kH264FuA = 28;
constexpr uint32_t kH265Vps = 32;
constexpr uint32_t kH265Sei = 39;
constexpr uint32_t kH265Ap = 48;
constexpr uint32_t kH265Fu = 49;
// The tail is the number of raw bytes taken from the packet's end, the extension the number wanted
// after unescaping. Four more bytes follow the wanted ones, so 11 leaves room for three emulation
// prevention bytes and 17 for five.
constexpr uint32_t kSec3Tail = 11;
constexpr uint32_t kSec3Ext = 4;
constexpr uint32_t kSec6Tail = 17;
constexpr uint32_t kSec6Ext = 8;
// The largest tail VidGetRtpRsExt accepts, so a scratch array of this size holds whatever it
// unescapes.
constexpr uint32_t kScratch = 32;

// The header length of a packet's bytes: fixed header and CSRC list, plus the extension when the
// X bit is set; 0 when that does not fit.
uint32_t HeaderOf(const uint8_t *p, uint32_t len)
{
    if (p == nullptr || len < RTP_HEADER_LEN) {
        return 0;
    }
    uint32_t h = RTP_HEADER_LEN + 4u * (p[0] & 0x0Fu);
    if ((p[0] & 0x10u) != 0) {
        if (len < h + 4u) {
            return 0;
        }
        // The length field counts 32-bit words after the extension's own four bytes: no CSRC and a
        // length of 3 give 12 + 4 + 12 = 28.
        h += 4u + 4u * ((uint32_t{p[h + 2]} << 8) | p[h + 3]);
    }
    // A header that fills the packet exactly is accepted, so the payload can be empty and the type
    // readers have to cope with n == 0.
    return h <= len ? h : 0u;
}

// Sees through packetization. For a FU-A the type comes from the FU header, for a STAP-A from the
// first contained unit, behind one header byte and a two-byte size; later units are not looked at.
// The bytes 0x7C 0x85 give 28 and then 5: a fragment of an IDR slice, whichever part of the slice
// it carries.
uint32_t H264Type(const uint8_t *p, uint32_t n)
{
    if (n == 0) {
        return 0;
    }
    const uint32_t t = p[0] & 0x1Fu;
    if (t == kH264FuA) {
        return n >= 2 ? p[1] & 0x1Fu : 0u;
    }
    if (t == kH264StapA) {
        return n >= 4 ? p[3] & 0x1Fu : 0u;
    }
    return t;
}

// The H.265 NAL header has two bytes, with the type in bits 1 to 6 of the first. The inner
// positions therefore move by one against H.264: byte 2 in a fragment, byte 4 in an aggregate.
// 0x4E >> 1 is 39, an SEI.
uint32_t H265Type(const uint8_t *p, uint32_t n)
{
    if (n < 2) {
        return 0;
    }
    const uint32_t t = (p[0] >> 1) & 63u;
    if (t == kH265Ap) {
        return n >= 5 ? (p[4] >> 1) & 63u : 0u;
    }
    if (t == kH265Fu) {
        return n >= 3 ? p[2] & 63u : 0u;
    }
    return t;
}

// A repair packet's group stays within 60 numbers, also where it wraps across 65535 (measured
// the same way on both sides of the wrap, so that a wrapped group of 61 is refused too).
bool SpanFits(uint16_t first, uint16_t last)
{
    if (first < last) {
        return static_cast<uint32_t>(last - first) <= VID_GROUP_SPAN_MAX;
    }
    // Equal numbers also arrive here and are refused, as is a first above last that is no wrap.
    // 65500 to 5 gives 5 + 65536 - 65500 = 41 and fits.
    return last < 60u && first > 65475u && uint32_t{last} + 65536u - first <= VID_GROUP_SPAN_MAX;
}

// The second-to-last byte of the packet.
uint8_t Count(const QueueBuffer *buf)
{
    // The group readers fetch the extension first. Its success proves a payload of at least 11 or
    // 17 bytes, so len - 2 cannot underflow.
    return buf->data[buf->len - 2u];
}

void Sec3Group(const QueueBuffer *buf, VidSecInfo *info)
{
    uint8_t ext[kSec3Ext];
    uint8_t scratch[kScratch];
    if (VidGetRtpRsExt(buf, ext, kSec3Ext, scratch, kSec3Tail) != 0) {
        return;
    }
    const uint8_t t = Count(buf);
    const uint16_t seq = info->seq;
    // The group is worked out from the repair packet's own place in it. With seq 110, t = 10,
    // ext[2] = 1 and 3 in the low bits of ext[1], first is 99 and last is 111: ten numbers up to
    // 108, then three for repair packets, of which this is the second.
    const uint16_t first = static_cast<uint16_t>(seq - ext[2] - t);
    const uint16_t last = static_cast<uint16_t>(seq - ext[2] + (ext[1] & 15u) - 1u);
    if (!SpanFits(first, last)) {
        // A refused group leaves isSecPkg and both ends at 0, so the NACK walk counts the packet
        // as its own number and nothing more.
        return;
    }
    info->isSecPkg = 1;
    // Replaces the codec's own payload type stored by the caller, so that records of both codecs
    // carry the same value.
    info->secPt = VID_SEC3_PT;
    info->lastPktNum = t;
    info->lastChkNum = ext[1] & 15u;
    info->firstSN = first;
    info->lastSN = last;
}

void Sec6Group(const QueueBuffer *buf, VidSecInfo *info)
{
    if (buf->len < 2) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:ulDataLen[%u] is smaller than 2!", buf->len);
        return;
    }
    uint8_t e[kSec6Ext];
    uint8_t scratch[kScratch];
    if (VidGetRtpRsExt(buf, e, kSec6Ext, scratch, kSec6Tail) != 0) {
        return;
    }
    const uint8_t t = Count(buf);
    const uint16_t seq = info->seq;
    // Same arithmetic as in Sec3Group, except that the repair count fills a whole byte, e[2], and
    // the packet's index sits in e[3].
    const uint16_t first = static_cast<uint16_t>(seq - e[3] - t);
    const uint16_t last = static_cast<uint16_t>(seq + e[2] - e[3] - 1u);
    if (!SpanFits(first, last)) {
        return;
    }
    info->isSecPkg = 1;
    info->secPt = VID_SEC6_PT;
    info->lastPktNum = t;
    info->lastChkNum = e[2];
    info->firstSN = first;
    info->lastSN = last;
    // Twelve bits of group number, low byte first, share e[1] with the window size in its upper
    // half: 0x34 0x52 gives group 0x234 and window 5.
    info->groupNum = static_cast<uint16_t>((e[0] | (e[1] << 8)) & 4095u);
    info->windowSize = e[1] >> 4;
    info->prevPktNum = e[4];
    info->prevChkNum = e[5];
}

} // namespace

namespace vidproc {

// Both ends belong to the range. Equal ends mean no range, so a zeroed record matches nothing.
// 65500 to 5 holds 65530 and 3 but not 100; the wrap limits have to match those in SpanFits.
bool InRange(uint16_t s, uint16_t first, uint16_t last)
{
    if (first == last) {
        return false;
    }
    if (first > 65475u && last < 60u) {
        return s >= first || s <= last;
    }
    return first <= s && s <= last;
}

// Hands out a pointer into the packet, not a copy, so it is good only as long as buf->data. On
// false the outputs keep their old values; true with a length of 0 is possible.
bool Payload(const QueueBuffer *buf, const uint8_t **payload, uint32_t *len)
{
    if (buf == nullptr || buf->data == nullptr) {
        return false;
    }
    const uint32_t h = HeaderOf(buf->data, buf->len);
    if (h == 0) {
        return false;
    }
    *payload = buf->data + h;
    *len = buf->len - h;
    return true;
}

// A missing or short packet gives 0, which cannot be told from a real sequence number 0.
uint16_t SeqOf(const QueueBuffer *buf)
{
    return buf != nullptr && buf->data != nullptr && buf->len >= 4
               ? static_cast<uint16_t>((buf->data[2] << 8) | buf->data[3])
               : 0u;
}

// The found flag separates a missing channel from one that exists without parameters. The latter
// reports secType 0 until VidSetStreamParam has run, and a negative antiloss counts as 0 as well.
StreamKind KindOf(uint32_t strmNo)
{
    StreamKind k{};
    VidChanMgnt m;
    if (VidGetChanMgnt(strmNo, &m) != 0) {
        k.secType = VID_SEC_TYPE_UNKNOWN;
        return k;
    }
    k.found = true;
    k.secType = m.configured == 0 || static_cast<int32_t>(m.antiloss) < 0 ? 0u : m.antiloss;
    k.proto = m.proto;
    k.ssrc = m.ssrc;
    return k;
}

void WriteSecInfo(QueueBuffer *buf, const VidSecInfo &info)
{
    // An update leaves the length byte alone: it shares its byte with the marks that readers of
    // the packet look at.
    if (buf != nullptr && buf->engineExtraLen == sizeof(info)) {
        std::memcpy(buf->extra, &info, sizeof(info));
        return;
    }
    (void)VidStreamBufferWriteExtra(buf, &info, sizeof(info));
}

} // namespace vidproc

extern "C" {

uint32_t VidStreamBufferWriteExtra(QueueBuffer *buf, const void *data, uint32_t len)
{
    if (buf == nullptr || data == nullptr) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", buf == nullptr ? "bufData" : "pstNewData");
        return 1;
    }
    if (len == 0 || len > VID_EXTRA_MAX) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is Invalid!", "len");
        return 1;
    }
    std::memcpy(buf->extra, data, len);
    // Six bits hold the length. 63 is the largest value that survives and 64 would be stored as 0,
    // so VID_EXTRA_MAX must not exceed 63.
    buf->engineExtraLen = len & 0x3Fu;
    return 0;
}

// Gives access to the packet's own bytes, so writing through the pointer changes the packet. The 0
// for a null argument looks the same as having no extra data, and the output pointer is then left
// alone.
uint32_t VidStreamBufferGetExtra(QueueBuffer *buf, uint8_t **out)
{
    if (buf == nullptr || out == nullptr) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", buf == nullptr ? "bufData" : "extra");
        return 0;
    }
    *out = buf->extra;
    return buf->engineExtraLen;
}

uint32_t VidReadSecInfo(const QueueBuffer *buf, VidSecInfo *out)
{
    if (buf == nullptr || out == nullptr || buf->engineExtraLen != sizeof(VidSecInfo)) {
        return 1;
    }
    // Copied bytewise because extra is a byte array and need not be aligned for the struct.
    std::memcpy(out, buf->extra, sizeof(*out));
    return 0;
}

// Unlike HeaderOf, this has no answer for failure: a missing or short packet gets the fixed header
// length, not 0.
uint32_t VidGetRtpHeadLen(const QueueBuffer *buf)
{
    if (buf == nullptr || buf->data == nullptr || buf->len < RTP_HEADER_LEN) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", "rtpData");
        return RTP_HEADER_LEN;
    }
    const uint8_t *p = buf->data;
    if ((p[0] & 0x10u) == 0) {
        return RTP_HEADER_LEN;
    }
    const uint32_t at = RTP_HEADER_LEN + 4u * (p[0] & 0x0Fu);
    if (buf->len < at + 4u) {
        return RTP_HEADER_LEN + 4u;
    }
    return RTP_HEADER_LEN + 4u + 4u * ((uint32_t{p[at + 2]} << 8) | p[at + 3]);
}

uint32_t VidGetH264NalType(const QueueBuffer *buf)
{
    const uint8_t *p = nullptr;
    uint32_t n = 0;
    return vidproc::Payload(buf, &p, &n) ? H264Type(p, n) : 0u;
}

uint32_t VidGetH265NalType(const QueueBuffer *buf)
{
    const uint8_t *p = nullptr;
    uint32_t n = 0;
    return vidproc::Payload(buf, &p, &n) ? H265Type(p, n) : 0u;
}

// The byte after the one-byte NAL header. It is a payload type only if the NAL type is known to be
// SEI; for another unit it is unrelated data.
uint32_t VidGetH264SeiPt(const QueueBuffer *buf)
{
    const uint8_t *p = nullptr;
    uint32_t n = 0;
    return vidproc::Payload(buf, &p, &n) && n >= 2 ? p[1] : 0u;
}

// One byte further than in H.264 because of the two-byte NAL header.
uint32_t VidGetH265SeiPt(const QueueBuffer *buf)
{
    const uint8_t *p = nullptr;
    uint32_t n = 0;
    return vidproc::Payload(buf, &p, &n) && n >= 3 ? p[2] : 0u;
}

// Tests for the SEC3 payload type alone; a codec other than these two gives 0.
uint32_t VidIsSeiPackage(const QueueBuffer *buf, uint32_t codec)
{
    if (codec == VID_PROTO_H264) {
        return VidGetH264NalType(buf) == kH264Sei && VidGetH264SeiPt(buf) == VID_SEC3_PT ? 1u : 0u;
    }
    if (codec == VID_PROTO_H265) {
        return VidGetH265NalType(buf) == kH265Sei && VidGetH265SeiPt(buf) == VID_SEC3_PT_H265 ? 1u : 0u;
    }
    return 0;
}

uint32_t VidIsSpsPackage(const QueueBuffer *buf)
{
    return VidGetH264NalType(buf) == kH264Sps ? 1u : 0u;
}

uint32_t VidIsH265VpsPackage(const QueueBuffer *buf)
{
    return VidGetH265NalType(buf) == kH265Vps ? 1u : 0u;
}

// Reads the payload as H.264 only. The header check also moves the debug counters, so calls from
// here show up among them.
uint32_t VidIsIFrameData(const uint8_t *data, uint32_t len)
{
    if (VidRTPCheckData(data, len) != 0) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:RTP packet check failed!");
        return 0;
    }
    const uint32_t h = HeaderOf(data, len);
    // A header without payload leaves here too, which guarantees that p[0] exists below.
    if (h == 0 || h >= len) {
        return 0;
    }
    const uint8_t *p = data + h;
    const uint32_t n = len - h;
    // Both types are needed: a parameter set counts alone or at the head of a STAP-A, an IDR slice
    // alone or in fragments. 0x7C 0x81 gives raw 28 and inner 1, hence 0.
    const uint32_t raw = p[0] & 0x1Fu;
    const uint32_t inner = H264Type(p, n);
    if (raw == kH264Idr || raw == kH264Sps || raw == kH264Pps) {
        return 1;
    }
    if (raw == kH264StapA) {
        return inner == kH264Sps || inner == kH264Pps ? 1u : 0u;
    }
    return raw == kH264FuA && inner == kH264Idr ? 1u : 0u;
}

uint32_t VidIsIFrame(const QueueBuffer *buf)
{
    if (buf == nullptr) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", "rtpBuffer");
        return 0;
    }
    return VidIsIFrameData(buf->data, buf->len);
}

// The return value reports nothing but a null found pointer. A null or malformed packet shows as a
// found value of 0 together with a return of 0.
uint32_t VidHasIFrameInAjb(const QueueBuffer *buf, uint32_t *found)
{
    if (found == nullptr) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", "bIsFoundIFrame");
        return 1;
    }
    *found = VidIsIFrame(buf);
    return 0;
}

uint32_t VidGetRtpSsrc(const QueueBuffer *buf)
{
    if (buf == nullptr || buf->data == nullptr || buf->len < RTP_HEADER_LEN) {
        return 0;
    }
    // The bytes stay in network order, so a caller that wants the number applies ntohl, as the log
    // in VidRtpClearJbForIframeDo does.
    uint32_t ssrc;
    std::memcpy(&ssrc, buf->data + 8, sizeof(ssrc));
    return ssrc;
}

uint32_t VidGetSecType(uint32_t strmNo)
{
    const vidproc::StreamKind k = vidproc::KindOf(strmNo);
    if (!k.found) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:cannot find rtpStmNo[%u]", strmNo);
        return VID_SEC_TYPE_UNKNOWN;
    }
    // The second lookup serves the log message alone. The result comes from the first one, so a
    // change between the two cannot alter it.
    VidChanMgnt m;
    if (VidGetChanMgnt(strmNo, &m) == 0 && m.configured == 0) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:SWHV_GetSecTypeStmNo[%u] is false\n", strmNo);
    }
    return k.secType;
}

uint32_t VidIsSec3(uint32_t strmNo)
{
    return VidGetSecType(strmNo) == VID_SEC3 ? 1u : 0u;
}

uint32_t VidIsSec6(uint32_t strmNo)
{
    return VidGetSecType(strmNo) == VID_SEC6 ? 1u : 0u;
}

// Copies the n bytes that sit just before the last four of the payload, after unescaping its last
// k bytes. scratch must have room for k bytes, and out is not written when the result is 1.
uint32_t VidGetRtpRsExt(const QueueBuffer *buf, uint8_t *out, uint32_t n, uint8_t *scratch, uint32_t k)
{
    const uint8_t *p = nullptr;
    uint32_t len = 0;
    if (out == nullptr || scratch == nullptr || !vidproc::Payload(buf, &p, &len)) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", "pucNalu");
        return 1;
    }
    if (k > kScratch || n + 4u > k) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s (%u) exceeds the limit (%s)!", "ulTailLen", k, "scratch");
        return 1;
    }
    if (len < k) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:ulDataLen[%u] is smaller than pucNaluLen[%u]!", len, k);
        return 1;
    }
    // Emulation prevention: a 0x03 after two zero bytes is not data.
    const uint8_t *tail = p + len - k;
    uint32_t used = 0;
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < k; ++i) {
        const uint8_t b = tail[i];
        // Starting the zero count anew makes 00 00 03 00 00 03 lose both of its 0x03 bytes.
        if (zeros >= 2 && b == 0x03u) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1u : 0u;
        scratch[used++] = b;
    }
    if (used < n + 4u) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s (%u) exceeds the limit (%s)!", "ulUnescapedLen", used, "extLen");
        return 1;
    }
    // With k = 11, n = 4 and one byte removed, used is 10 and the bytes at 2 to 5 are copied.
    std::memcpy(out, scratch + used - 4u - n, n);
    return 0;
}

// Ordinary media gets a record too, holding its number and zeros, because the NACK walk takes the
// number from there. A codec other than H.265 is read as H.264, so VidRtpHandleRtpPacketSecInfo
// turns other protocols away first.
void VidGetRtpPacketSecInfo(const QueueBuffer *buf, uint32_t codec, VidSecInfo *out)
{
    if (out == nullptr) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", "secInfo");
        return;
    }
    std::memset(out, 0, sizeof(*out));
    out->seq = vidproc::SeqOf(buf);
    const bool h265 = codec == VID_PROTO_H265;
    const uint32_t nal = h265 ? VidGetH265NalType(buf) : VidGetH264NalType(buf);
    const bool sei = nal == (h265 ? kH265Sei : kH264Sei);
    const uint32_t pt = sei ? (h265 ? VidGetH265SeiPt(buf) : VidGetH264SeiPt(buf)) : VID_NO_SEI_PT;
    if (!sei) {
        return;
    }
    // Stays set when the group is refused or the SEI is of another kind, so isSecPkg, not secPt,
    // tells whether the group fields count.
    out->secPt = pt;
    if (pt == (h265 ? VID_SEC3_PT_H265 : VID_SEC3_PT)) {
        Sec3Group(buf, out);
    } else if (pt == (h265 ? VID_SEC6_PT_H265 : VID_SEC6_PT)) {
        Sec6Group(buf, out);
    }
}

void VidRtpHandleRtpPacketSecInfo(uint32_t strmNo, QueueBuffer *buf)
{
    if (buf == nullptr || buf->data == nullptr) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:%s is NULL!", "rtpData");
        return;
    }
    const vidproc::StreamKind k = vidproc::KindOf(strmNo);
    if (!k.found) {
        VID_SEC_LOG(VID_LOG_ERROR, "[%s][%d]:cannot find rtpStmNo[%u]", strmNo);
        return;
    }
    if (k.proto != VID_PROTO_H264 && k.proto != VID_PROTO_H265) {
        return;
    }
    VidSecInfo info;
    VidGetRtpPacketSecInfo(buf, k.proto, &info);
    vidproc::WriteSecInfo(buf, info);
}

// Rounds down to whole milliseconds: 2500 sleeps for 2 ms, and a value below 1000 requests a sleep
// of 0.
void MediaProDelayUs(uint32_t us)
{
    if (us == 0) {
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(us / 1000u));
}

} // extern "C"
