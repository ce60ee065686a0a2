// The RTCP a receiver sends the room device's sender (NACK, PLI, FIR, reports in a compound
// packet), and the packetiser over arbitrary Annex B bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "room_peer_tx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace roompeer;
    const Feedback f = ParseFeedback(data, size);
    // A NACK entry names at most 17 numbers and takes 4 bytes.
    if (f.nacked.size() > 17 * (size / 4) + 17) {
        std::abort();
    }
    if (size > 0) {
        const size_t maxPayload = 3 + data[0] * 8u;
        const Buf annexB(data + 1, data + size);
        size_t bytes = 0;
        for (const Buf &p : PacketizeH264(annexB, maxPayload, (data[0] & 1) != 0)) {
            if (p.empty() || p.size() > maxPayload) {
                std::abort();
            }
            bytes += p.size();
        }
        (void)bytes;
        for (const Buf &n : SplitAnnexB(annexB)) {
            if (n.empty() || n.size() > annexB.size()) {
                std::abort();
            }
        }
    }
    return 0;
}
