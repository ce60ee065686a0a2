// The RTP fixed header to and from its host record.
#include <cstring>

#include "rtp_bytes.h"
#include "vyra_rtp_packet.h"

static_assert(sizeof(RtpHeaderFields) == 12, "the host record of the fixed header");

uint32_t RtpHeaderUnpack(const uint8_t *packet, uint32_t len, RtpHeaderFields *fields)
{
    if (packet == nullptr || fields == nullptr || len < RTP_HEADER_LEN) {
        return 1;
    }
    // The two first bytes are copied as they stand, never swapped.
    std::memcpy(&fields->headerBits, packet, 2);
    fields->seq = RtpGetBe16(packet + 2);
    fields->timestamp = RtpGetBe32(packet + 4);
    fields->ssrc = RtpGetBe32(packet + 8);
    return 0;
}

void RtpHeaderPack(uint8_t *packet, const RtpHeaderFields *fields)
{
    if (packet == nullptr || fields == nullptr) {
        return;
    }
    std::memcpy(packet, &fields->headerBits, 2);
    RtpPutBe16(packet + 2, fields->seq);
    RtpPutBe32(packet + 4, fields->timestamp);
    RtpPutBe32(packet + 8, fields->ssrc);
}
