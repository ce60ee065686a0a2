// RTCP feedback packets: generic NACK, TMMBR and TMMBN, PLI and FIR, and the bit-rate words of
// TMMBR and TMMBN.
#include <cstring>

#include "rtcp_packet_internal.h"
#include "rtp_bytes.h"
#include "vyra_rtp_packet.h"

static_assert(sizeof(RtcpFeedbackRecord) == 796, "feedback record");

namespace {

constexpr uint32_t kFbHeaderLen = 12;
constexpr uint32_t kNackItemLen = 4;
constexpr uint32_t kTmmbItemLen = 8;
constexpr uint32_t kTmmbrExponent = 10;
constexpr uint32_t kTmmbrOverhead = 28;

void FillHeader(const uint8_t *packet, RtcpFeedbackRecord *record)
{
    record->first = packet[0];
    record->pt = packet[1];
    record->length = RtpGetBe16(packet + 2);
    record->senderSsrc = RtpGetBe32(packet + 4);
    record->mediaSsrc = RtpGetBe32(packet + 8);
}

} // namespace

uint32_t RtcpPackNack(uint8_t *dest, uint32_t room, uint32_t senderSsrc, uint32_t mediaSsrc, const RtcpNackItem *items,
                      uint32_t n)
{
    if (dest == nullptr || room < RTCP_NACK_MIN || (items == nullptr && n != 0)) {
        return 0;
    }
    RtpPutBe32(dest + 4, senderSsrc);
    RtpPutBe32(dest + 8, mediaSsrc);
    uint32_t bytes = kFbHeaderLen;
    for (uint32_t k = 0; k < n && k < RTCP_MAX_ITEMS && room - bytes >= kNackItemLen; ++k) {
        RtpPutBe16(dest + bytes, items[k].pid);
        RtpPutBe16(dest + bytes + 2, items[k].blp);
        bytes += kNackItemLen;
    }
    RtcpPutHeader(dest, RTCP_FMT_NACK, RTCP_PT_RTPFB, bytes);
    return bytes;
}

uint32_t RtcpPackTmmbx(uint8_t *dest, uint32_t room, uint32_t fmt, uint32_t senderSsrc, const RtcpTmmbItem *items,
                       uint32_t n)
{
    if (dest == nullptr || room < RTCP_TMMBX_ROOM || (items == nullptr && n != 0)) {
        return 0;
    }
    RtpPutBe32(dest + 4, senderSsrc);
    RtpPutBe32(dest + 8, 0);
    uint32_t bytes = kFbHeaderLen;
    uint32_t written = 0;
    for (uint32_t k = 0; k < n && written < RTCP_MAX_ITEMS; ++k) {
        if (items[k].ssrc == 0) {
            continue;
        }
        RtpPutBe32(dest + bytes, items[k].ssrc);
        RtpPutBe32(dest + bytes + 4, items[k].word);
        bytes += kTmmbItemLen;
        ++written;
    }
    RtcpPutHeader(dest, fmt, RTCP_PT_RTPFB, bytes);
    return bytes;
}

uint32_t RtcpPackPli(uint8_t *dest, uint32_t room, uint32_t mediaSsrc)
{
    if (dest == nullptr || room < RTCP_PLI_LEN) {
        return 0;
    }
    RtcpPutHeader(dest, RTCP_FMT_PLI, RTCP_PT_PSFB, RTCP_PLI_LEN);
    RtpPutBe32(dest + 4, 0);
    RtpPutBe32(dest + 8, mediaSsrc);
    return RTCP_PLI_LEN;
}

uint32_t RtcpPackFir(uint8_t *dest, uint32_t room, uint32_t ssrc, uint8_t seq)
{
    if (dest == nullptr || room < RTCP_FIR_LEN) {
        return 0;
    }
    RtcpPutHeader(dest, RTCP_FMT_FIR, RTCP_PT_PSFB, RTCP_FIR_LEN);
    RtpPutBe32(dest + 4, 0);
    RtpPutBe32(dest + 8, 0);
    RtpPutBe32(dest + 12, ssrc);
    dest[16] = seq;
    std::memset(dest + 17, 0, 3);
    return RTCP_FIR_LEN;
}

int32_t RtcpUnpackNack(const uint8_t *packet, uint32_t len, RtcpFeedbackRecord *record)
{
    const uint32_t bytes = RtcpCheckHeader(packet, len, RTCP_PT_RTPFB, RTCP_NACK_MIN);
    if (bytes == 0 || record == nullptr) {
        return -1;
    }
    FillHeader(packet, record);
    uint32_t count = record->length - 2u; // the header's length field is at least 2 here
    if (count > RTCP_MAX_ITEMS) {
        count = RTCP_MAX_ITEMS;
    }
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t *p = packet + kFbHeaderLen + k * kNackItemLen;
        record->u.nack[k].pid = RtpGetBe16(p);
        record->u.nack[k].blp = RtpGetBe16(p + 2);
    }
    return static_cast<int32_t>(count);
}

int32_t RtcpUnpackTmmbx(const uint8_t *packet, uint32_t len, RtcpFeedbackRecord *record)
{
    const uint32_t bytes = RtcpCheckHeader(packet, len, RTCP_PT_RTPFB, kFbHeaderLen);
    if (bytes == 0 || record == nullptr) {
        return -1;
    }
    FillHeader(packet, record);
    uint32_t present = (bytes - kFbHeaderLen) / kTmmbItemLen;
    if (present > RTCP_MAX_ITEMS) {
        present = RTCP_MAX_ITEMS;
    }
    uint32_t count = 0;
    for (uint32_t k = 0; k < present; ++k) {
        const uint8_t *p = packet + kFbHeaderLen + k * kTmmbItemLen;
        const uint32_t ssrc = RtpGetBe32(p);
        if (ssrc == 0) {
            continue;
        }
        record->u.tmmb[count].ssrc = ssrc;
        record->u.tmmb[count].word = RtpGetBe32(p + 4);
        ++count;
    }
    return static_cast<int32_t>(count);
}

int32_t RtcpUnpackPli(const uint8_t *packet, uint32_t len, RtcpFeedbackRecord *record)
{
    if (RtcpCheckHeader(packet, len, RTCP_PT_PSFB, RTCP_PLI_LEN) == 0 || record == nullptr) {
        return -1;
    }
    FillHeader(packet, record);
    return 0;
}

int32_t RtcpUnpackFir(const uint8_t *packet, uint32_t len, RtcpFeedbackRecord *record)
{
    if (RtcpCheckHeader(packet, len, RTCP_PT_PSFB, RTCP_FIR_LEN) == 0 || record == nullptr) {
        return -1;
    }
    FillHeader(packet, record);
    record->u.fir.ssrc = RtpGetBe32(packet + 12);
    record->u.fir.seq = packet[16];
    std::memcpy(record->u.fir.reserved, packet + 17, 3);
    return 0;
}

uint32_t RtcpTmmbrWord(uint32_t kbps)
{
    return ((kbps & 0xFFFFu) << 9) | (kTmmbrExponent << 26) | kTmmbrOverhead;
}

uint32_t RtcpTmmbrBitrate(uint32_t word)
{
    const uint32_t exponent = word >> 26;
    const uint32_t mantissa = (word >> 9) & 0x1FFFFu;
    // A shift of 32 or more, or one that loses mantissa bits, does not fit 32 bits.
    if (exponent >= 32 || mantissa > (0xFFFFFFFFu >> exponent)) {
        return 0xFFFFFFFFu;
    }
    return mantissa << exponent;
}

uint32_t RtcpTmmbrKbps(uint32_t word)
{
    const uint32_t bps = RtcpTmmbrBitrate(word);
    return bps % 1000u < bps % 1024u ? bps / 1000u : bps / 1024u;
}
