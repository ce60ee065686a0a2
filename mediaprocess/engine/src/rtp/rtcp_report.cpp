// RTCP reports (SR, RR), the APP "CTLN" packet, the compound walk's packet check and the
// numbers reports carry (fraction lost, jitter units, DLSR).
#include <cstring>

#include "rtcp_packet_internal.h"
#include "rtp_bytes.h"
#include "vyra_rtp_packet.h"

static_assert(sizeof(RtcpReportBlock) == 24, "report block");
static_assert(sizeof(RtcpReportBody) == 792, "the last-SR copy of an instance");
static_assert(sizeof(RtcpReportRecord) == 796, "report record");

namespace {

constexpr uint32_t kCtlnItemLen = 8;
constexpr uint32_t kCtlnHeaderWords = 2; // the length field of a CTLN without items
constexpr uint32_t kSrHeaderLen = 28;
constexpr uint32_t kRrHeaderLen = 8;

void PutBlock(uint8_t *p, const RtcpReportBlock &b)
{
    RtpPutBe32(p, b.ssrc);
    RtpPutBe32(p + 4, b.lost);
    RtpPutBe32(p + 8, b.extHighSeq);
    RtpPutBe32(p + 12, b.jitter);
    RtpPutBe32(p + 16, b.lsr);
    RtpPutBe32(p + 20, b.dlsr);
}

void GetBlock(const uint8_t *p, RtcpReportBlock *b)
{
    b->ssrc = RtpGetBe32(p);
    b->lost = RtpGetBe32(p + 4);
    b->extHighSeq = RtpGetBe32(p + 8);
    b->jitter = RtpGetBe32(p + 12);
    b->lsr = RtpGetBe32(p + 16);
    b->dlsr = RtpGetBe32(p + 20);
}

// Appends blocks while 24 bytes of room remain; the number written.
uint32_t PutBlocks(uint8_t *dest, uint32_t room, const RtcpReportBlock *blocks, uint32_t n)
{
    uint32_t k = 0;
    while (k < n && k < RTCP_MAX_BLOCKS && room - k * RTCP_REPORT_BLOCK_LEN >= RTCP_REPORT_BLOCK_LEN) {
        PutBlock(dest + k * RTCP_REPORT_BLOCK_LEN, blocks[k]);
        ++k;
    }
    return k;
}

void FillHeader(const uint8_t *packet, RtcpReportRecord *record)
{
    record->first = packet[0];
    record->pt = packet[1];
    record->length = RtpGetBe16(packet + 2);
    record->body.ssrc = RtpGetBe32(packet + 4);
}

} // namespace

void RtcpPutHeader(uint8_t *dest, uint32_t count, uint32_t pt, uint32_t bytes)
{
    dest[0] = static_cast<uint8_t>((RTP_VERSION << 6) | (count & 0x1Fu));
    dest[1] = static_cast<uint8_t>(pt);
    RtpPutBe16(dest + 2, bytes / 4u - 1u);
}

uint32_t RtcpCheckHeader(const uint8_t *packet, uint32_t len, uint32_t pt, uint32_t min)
{
    if (packet == nullptr || len < min || len < 4 || (packet[0] >> 6) != RTP_VERSION || packet[1] != pt) {
        return 0;
    }
    const uint32_t bytes = (static_cast<uint32_t>(RtpGetBe16(packet + 2)) + 1u) * 4u;
    return bytes > len || bytes < min ? 0 : bytes;
}

uint32_t RtcpPackSR(uint8_t *dest, uint32_t room, const RtcpReportRecord *record, uint32_t n)
{
    if (dest == nullptr || record == nullptr || room < RTCP_SR_MIN) {
        return 0;
    }
    const RtcpSenderInfo &info = record->body.u.sr.info;
    RtpPutBe32(dest + 4, record->body.ssrc);
    RtpPutBe32(dest + 8, info.ntpMsw);
    RtpPutBe32(dest + 12, info.ntpLsw);
    RtpPutBe32(dest + 16, info.rtpTimestamp);
    RtpPutBe32(dest + 20, info.packetCount);
    RtpPutBe32(dest + 24, info.octetCount);
    const uint32_t rc = PutBlocks(dest + kSrHeaderLen, room - kSrHeaderLen, record->body.u.sr.blocks, n);
    const uint32_t bytes = kSrHeaderLen + rc * RTCP_REPORT_BLOCK_LEN;
    RtcpPutHeader(dest, rc, RTCP_PT_SR, bytes);
    return bytes;
}

uint32_t RtcpPackRR(uint8_t *dest, uint32_t room, const RtcpReportRecord *record, uint32_t n)
{
    if (dest == nullptr || record == nullptr || room < RTCP_RR_MIN) {
        return 0;
    }
    RtpPutBe32(dest + 4, record->body.ssrc);
    const uint32_t rc = PutBlocks(dest + kRrHeaderLen, room - kRrHeaderLen, record->body.u.rrBlocks, n);
    const uint32_t bytes = kRrHeaderLen + rc * RTCP_REPORT_BLOCK_LEN;
    RtcpPutHeader(dest, rc, RTCP_PT_RR, bytes);
    return bytes;
}

uint32_t RtcpPackCtln(uint8_t *dest, uint32_t room, uint32_t senderSsrc, const RtcpCtlnItem *items, uint32_t n)
{
    if (dest == nullptr || room < RTCP_CTLN_MIN || (items == nullptr && n != 0)) {
        return 0;
    }
    RtpPutBe32(dest + 4, senderSsrc);
    std::memcpy(dest + 8, "CTLN", 4);
    uint32_t bytes = RTCP_CTLN_MIN;
    for (uint32_t k = 0; k < n && k < RTCP_MAX_ITEMS && room - bytes >= kCtlnItemLen; ++k) {
        RtpPutBe32(dest + bytes, items[k].ssrc);
        dest[bytes + 4] = static_cast<uint8_t>(items[k].count);
        std::memset(dest + bytes + 5, 0, 3);
        bytes += kCtlnItemLen;
    }
    RtcpPutHeader(dest, 0, RTCP_PT_APP, bytes);
    return bytes;
}

uint32_t RtcpPackSdesCname(uint8_t *dest, uint32_t room, uint32_t ssrc, const char *cname)
{
    if (dest == nullptr || cname == nullptr) {
        return 0;
    }
    const size_t text = std::strlen(cname);
    const uint32_t item = static_cast<uint32_t>(text > 255u ? 255u : text);
    // Header, SSRC, CNAME type and length, the text, at least one null octet, padding to a word.
    const uint32_t bytes = (8u + 2u + item + 1u + 3u) & ~3u;
    if (room < bytes) {
        return 0;
    }
    RtpPutBe32(dest + 4, ssrc);
    dest[8] = RTCP_SDES_CNAME;
    dest[9] = static_cast<uint8_t>(item);
    std::memcpy(dest + 10, cname, item);
    std::memset(dest + 10 + item, 0, bytes - 10u - item);
    RtcpPutHeader(dest, 1, RTCP_PT_SDES, bytes);
    return bytes;
}

uint32_t RtcpCheckPacket(const uint8_t *packet, uint32_t len)
{
    if (packet == nullptr || len < 5 || (packet[0] >> 6) != RTP_VERSION) {
        return 0;
    }
    const uint32_t bytes = static_cast<uint32_t>(RtpGetBe16(packet + 2)) * 4u + 4u;
    if (bytes > len) {
        return 0;
    }
    const uint32_t rc = packet[0] & 0x1Fu;
    if (packet[1] == RTCP_PT_RR && len < RTCP_REPORT_BLOCK_LEN * rc + kRrHeaderLen) {
        return 0;
    }
    if (packet[1] == RTCP_PT_SR && len < RTCP_REPORT_BLOCK_LEN * rc + kSrHeaderLen) {
        return 0;
    }
    return bytes;
}

int32_t RtcpUnpackSR(const uint8_t *packet, uint32_t len, RtcpReportRecord *record)
{
    const uint32_t bytes = RtcpCheckHeader(packet, len, RTCP_PT_SR, RTCP_SR_MIN);
    if (bytes == 0 || record == nullptr) {
        return -1;
    }
    const uint32_t rc = packet[0] & 0x1Fu;
    if (bytes < kSrHeaderLen + rc * RTCP_REPORT_BLOCK_LEN) {
        return -1;
    }
    FillHeader(packet, record);
    RtcpSenderInfo &info = record->body.u.sr.info;
    info.ntpMsw = RtpGetBe32(packet + 8);
    info.ntpLsw = RtpGetBe32(packet + 12);
    info.rtpTimestamp = RtpGetBe32(packet + 16);
    info.packetCount = RtpGetBe32(packet + 20);
    info.octetCount = RtpGetBe32(packet + 24);
    for (uint32_t k = 0; k < rc; ++k) {
        GetBlock(packet + kSrHeaderLen + k * RTCP_REPORT_BLOCK_LEN, &record->body.u.sr.blocks[k]);
    }
    return static_cast<int32_t>(rc);
}

int32_t RtcpUnpackRR(const uint8_t *packet, uint32_t len, RtcpReportRecord *record)
{
    const uint32_t bytes = RtcpCheckHeader(packet, len, RTCP_PT_RR, RTCP_RR_MIN);
    if (bytes == 0 || record == nullptr) {
        return -1;
    }
    const uint32_t rc = packet[0] & 0x1Fu;
    if (bytes < kRrHeaderLen + rc * RTCP_REPORT_BLOCK_LEN) {
        return -1;
    }
    FillHeader(packet, record);
    for (uint32_t k = 0; k < rc; ++k) {
        GetBlock(packet + kRrHeaderLen + k * RTCP_REPORT_BLOCK_LEN, &record->body.u.rrBlocks[k]);
    }
    return static_cast<int32_t>(rc);
}

int32_t RtcpUnpackCtln(const uint8_t *packet, uint32_t len, uint32_t *senderSsrc, RtcpCtlnItem *items)
{
    const uint32_t bytes = RtcpCheckHeader(packet, len, RTCP_PT_APP, RTCP_CTLN_MIN);
    if (bytes == 0 || senderSsrc == nullptr || items == nullptr) {
        return -1;
    }
    const uint32_t words = RtpGetBe16(packet + 2);
    if (words < kCtlnHeaderWords + 1u) {
        return -1;
    }
    const uint32_t count = (words - kCtlnHeaderWords) / 2u;
    if (count < 1 || count > RTCP_MAX_ITEMS || RTCP_CTLN_MIN + count * kCtlnItemLen > bytes) {
        return -1;
    }
    *senderSsrc = RtpGetBe32(packet + 4);
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t *p = packet + RTCP_CTLN_MIN + k * kCtlnItemLen;
        items[k].ssrc = RtpGetBe32(p);
        items[k].count = p[4];
    }
    return static_cast<int32_t>(count);
}

uint32_t RtcpLossFraction(float percent)
{
    if (!(percent > 0.0f)) {
        return 0;
    }
    const float scaled = percent * 256.0f / 100.0f;
    const uint32_t fraction = scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
    return fraction == 0 ? 1u : fraction;
}

uint32_t RtcpFractionToPermille(uint32_t fraction)
{
    return (fraction & 0xFFu) * 1000u / 256u;
}

uint32_t RtcpJitterToUnits(uint32_t clockRate, uint32_t jitterMs)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(clockRate) * jitterMs / 1000u);
}

uint32_t RtcpJitterToMs(uint32_t units, uint32_t clockRate, uint32_t previous)
{
    const uint32_t ms = clockRate == 0 ? previous : static_cast<uint32_t>(static_cast<uint64_t>(units) * 1000u / clockRate);
    return ms < 2u ? 1u : ms;
}

uint32_t RtcpDlsr(uint32_t elapsedMs)
{
    // 32-bit as the peer expects: the value wraps after about 65.5 s.
    return static_cast<int32_t>(elapsedMs) > 0 ? (elapsedMs * 65536u) / 1000u : 0u;
}

uint32_t RtcpNtpMiddle(uint32_t msw, uint32_t lsw)
{
    return (msw << 16) | (lsw >> 16);
}
