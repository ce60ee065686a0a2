// The SEC6 check-packet reader over any bytes: no read or write outside the packet and the
// cleaned copy, and a parsed packet's parity inside that copy.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sec6/sec6_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096) {
        return 0;
    }
    const bool h265 = (data[0] & 1) != 0;
    std::vector<uint8_t> pkt(data + 1, data + size);
    std::vector<uint8_t> rbsp(pkt.size() + 1);
    sec6::Sec6CheckView v{};
    const auto len = static_cast<uint32_t>(pkt.size());
    if (sec6::Sec6ParseCheckPacket(pkt.empty() ? rbsp.data() : pkt.data(), len, h265, rbsp.data(), &v)) {
        if (v.parityOffset + v.parityLen + 12 > pkt.size() || v.fields.groupNo > 0x0FFF) {
            abort();
        }
    }
    return 0;
}
