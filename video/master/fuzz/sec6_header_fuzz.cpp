// The SEC6 header readers over any bytes: no read past the given length (the sanitizers watch),
// and every result within what a header can give.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sec6/sec6_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // First byte: CSRC bytes the caller claims; the rest is the packet, copied so that its end
    // is the end of an allocation.
    const uint32_t csrc = 4u * (data[0] & 0x0Fu);
    std::vector<uint8_t> pkt(data + 1, data + size);
    const auto len = static_cast<uint32_t>(pkt.size());
    const uint8_t *p = pkt.empty() ? reinterpret_cast<const uint8_t *>("") : pkt.data();
    const uint32_t head = sec6::SEC6_GetRtpHeadLen(p, len);
    if (head != 0 && head != 12 && (head < 16 || head > 16 + 4u * 65535u)) {
        abort();
    }
    if (sec6::SEC6_GetH264NalType(p, len) > 31 || sec6::SEC6_GetH265NalType(p, len) > 63) {
        abort();
    }
    (void)sec6::SEC6_GetH264SeiPt(p, len);
    (void)sec6::SEC6_GetH265SeiPt(p, len);
    if (sec6::Sec6Judge264IdrFrame(p, len, csrc, 0) > 1 || sec6::Sec6Judge265IdrFrame(p, len, csrc, 0) > 1) {
        abort();
    }
    return 0;
}
