// One received packet of any length and content through the switch's per-packet receive step:
// the key-frame test (the first byte picks the protocol and the H.263+ flag), the removal of
// header extension and padding, and the header length of a pointer packet (RTP or not by the
// first byte). Each packet sits in a buffer of exactly its size, so a read past
// it is caught; what is sent must fit the 2048-byte buffer and carry neither bit any more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "swhv_internal.h"
#include "vyra_os_queue.h"
#include "vyra_video_swhv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1u) {
        return 0;
    }
    const uint32_t protocol = data[0] % 5u;
    const uint32_t h263Plus = (data[0] >> 4) & 1u;
    const size_t len = size - 1u;
    std::unique_ptr<uint8_t[]> packet(new uint8_t[len > 0u ? len : 1u]);
    if (len > 0u) {
        std::memcpy(packet.get(), data + 1, len);
    }
    const uint32_t key = SWHV_IsPacketIFrame(packet.get(), static_cast<uint32_t>(len), protocol, h263Plus);
    if (key > 1u) {
        std::abort();
    }
    static uint8_t out[SWHV_PACKET_BUF_SIZE];
    uint32_t outLen = 0xFFFFFFFFu;
    const uint32_t step = SwhvStripRecvPacket(packet.get(), static_cast<uint32_t>(len), out, &outLen);
    if (step == SWHV_RECV_SEND) {
        if (outLen > SWHV_PACKET_BUF_SIZE || outLen > len) {
            std::abort();
        }
        if (outLen > 0u && (out[0] & 0x30u) != 0u) {
            std::abort();
        }
    } else if (step != SWHV_RECV_DROP && step != SWHV_RECV_REFUSED) {
        std::abort();
    }
    QueueBuffer pointer;
    std::memset(&pointer, 0, sizeof pointer);
    pointer.data = packet.get();
    pointer.len = static_cast<uint32_t>(len);
    uint32_t body = 0xFFFFFFFFu;
    uint32_t header = 0u;
    SWHV_CalculateRtpHeadLen(&body, &header, &pointer, (data[0] & 0x20u) != 0u);
    if (header <= len ? body != len - header : body != 0u) {
        std::abort();
    }
    return 0;
}
