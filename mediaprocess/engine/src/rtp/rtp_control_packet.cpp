// The two private 84-byte packets: ARQ (round-trip probes and retransmission requests, on the
// RTCP port beside RTCP) and "ECEC".
#include <cstring>

#include "rtp_bytes.h"
#include "vyra_rtp_com.h"
#include "vyra_rtp_packet.h"

namespace {

// Packs and unpacks both packets by writing fields at fixed byte offsets into a zeroed buffer and
// reading them back from the same places. The packers return the length written, or 0 on a null
// pointer or too little room; the unpackers return 0 on success and 1 on a packet they refuse.
constexpr uint32_t kArqLengthOffset = 4;
constexpr uint32_t kArqSubTypeOffset = 24;
constexpr uint32_t kArqTimeOffset = 28;
constexpr uint32_t kArqFirstOffset = 32;
constexpr uint32_t kArqMaskOffset = 36;

} // namespace

uint32_t RtpPackArq(uint8_t *dest, uint32_t room, const RtpArqInfo *info)
{
    if (dest == nullptr || info == nullptr || room < RTP_ARQ_LEN) {
        return 0;
    }
    // Clears the whole packet first, so the fields of the other kind and the unused bytes go out
    // as zero instead of old buffer content.
    std::memset(dest, 0, RTP_ARQ_LEN);
    dest[0] = info->kind;
    std::memcpy(dest + 1, "ARQ", 3);
    RtpPutBe16(dest + kArqLengthOffset, RTP_ARQ_LEN);
    if (info->kind == RTP_ARQ_PROBE) {
        RtpPutBe32(dest + kArqSubTypeOffset, info->subType);
        RtpPutBe32(dest + kArqTimeOffset, info->timeMs);
    } else {
        RtpPutBe32(dest + kArqFirstOffset, info->firstSeq);
        RtpPutBe32(dest + kArqMaskOffset, info->mask);
    }
    return RTP_ARQ_LEN;
}

int RtpIsArqPacket(const uint8_t *packet, uint32_t len)
{
    // The tag is compared from byte 1 because byte 0 carries the kind; the length test covers just
    // these four bytes, not a whole packet.
    return packet != nullptr && len >= 4 && std::memcmp(packet + 1, "ARQ", 3) == 0;
}

uint32_t RtpUnpackArq(const uint8_t *packet, uint32_t len, RtpArqInfo *info)
{
    if (!RtpIsArqPacket(packet, len) || len != RTP_ARQ_LEN || info == nullptr) {
        RtpLog(RTP_LOG_RTCP, RTP_LOG_ERROR, "[%s][%d] Wrong ARQ format", __FUNCTION__, __LINE__);
        return 1;
    }
    // All four fields are read whatever the kind. Those that RtpPackArq left out for this kind
    // arrive as 0, so the caller must choose by kind.
    info->kind = packet[0];
    info->subType = RtpGetBe32(packet + kArqSubTypeOffset);
    info->timeMs = RtpGetBe32(packet + kArqTimeOffset);
    info->firstSeq = RtpGetBe32(packet + kArqFirstOffset);
    info->mask = RtpGetBe32(packet + kArqMaskOffset);
    return 0;
}

uint32_t RtpPackEcec(uint8_t *dest, uint32_t room, const RtpEcecInfo *info)
{
    if (dest == nullptr || info == nullptr || room < RTP_ECEC_LEN) {
        return 0;
    }
    std::memset(dest, 0, RTP_ECEC_LEN);
    std::memcpy(dest, "ECEC", 4);
    RtpPutBe16(dest + 4, RTP_ECEC_LEN);
    RtpPutBe16(dest + 6, info->state);
    std::memcpy(dest + 8, info->word, 4);
    std::memcpy(dest + 12, info->pair, 2);
    RtpPutBe16(dest + 14, info->value);
    // Travels as 16 bits, of which the unpacker keeps the lower byte: 0x5A goes out as 00 5A and
    // comes back as 0x5A.
    RtpPutBe16(dest + 16, info->low);
    return RTP_ECEC_LEN;
}

uint32_t RtpUnpackEcec(const uint8_t *packet, uint32_t len, RtpEcecInfo *info)
{
    if (packet == nullptr || info == nullptr || len != RTP_ECEC_LEN || std::memcmp(packet, "ECEC", 4) != 0 ||
        RtpGetBe16(packet + 4) != RTP_ECEC_LEN) {
        return 1;
    }
    info->state = RtpGetBe16(packet + 6);
    std::memcpy(info->word, packet + 8, 4);
    std::memcpy(info->pair, packet + 12, 2);
    info->value = RtpGetBe16(packet + 14);
    info->low = static_cast<uint8_t>(RtpGetBe16(packet + 16));
    return 0;
}
