// The switch's header length of a pointer packet, read from a buffer of exactly the packet's
// size: every field it reads lies inside the packet, and a header that runs past the end gives a
// length beyond it, which the caller refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "vyra_os_queue.h"
#include "vyra_video_swhv.h"

namespace swhv_rtp_head_test {
namespace {

struct Case {
    const char *what;
    uint8_t first;       // version, extension bit and CSRC count
    uint32_t len;        // packet length
    uint16_t extWords;   // the extension's length word, where the packet holds it
    uint32_t wantHeader;
};

TEST(SwhvRtpHeadLen, EveryFieldReadLiesInsideThePacket)
{
    const Case cases[] = {
        {"plain", 0x80u, 40u, 0u, 12u},
        {"two CSRCs", 0x82u, 40u, 0u, 20u},
        {"extension of 2 words", 0x90u, 40u, 2u, 24u},
        {"extension past the end", 0x90u, 40u, 9u, 52u},
        {"extension header is the last 4 bytes", 0x97u, 44u, 0u, 44u},
        {"15 CSRCs, extension header past the end", 0x9Fu, 40u, 0u, 76u},
        {"15 CSRCs, extension header cut in two", 0x9Fu, 74u, 0u, 76u},
        {"15 CSRCs, no extension", 0x8Fu, 40u, 0u, 72u},
    };
    for (const Case &c : cases) {
        std::unique_ptr<uint8_t[]> packet(new uint8_t[c.len]);
        std::memset(packet.get(), 0, c.len);
        packet[0] = c.first;
        const uint32_t csrcEnd = 12u + 4u * (c.first & 0x0Fu);
        if ((c.first & 0x10u) != 0u && csrcEnd + 4u <= c.len) {
            packet[csrcEnd + 2u] = static_cast<uint8_t>(c.extWords >> 8);
            packet[csrcEnd + 3u] = static_cast<uint8_t>(c.extWords);
        }
        QueueBuffer buf;
        std::memset(&buf, 0, sizeof buf);
        buf.data = packet.get();
        buf.len = c.len;
        uint32_t length = 0xFFFFFFFFu;
        uint32_t header = 0u;
        SWHV_CalculateRtpHeadLen(&length, &header, &buf, true);
        EXPECT_EQ(header, c.wantHeader) << c.what;
        EXPECT_EQ(length, header <= c.len ? c.len - header : 0u) << c.what;
    }
}

}  // namespace
}  // namespace swhv_rtp_head_test
