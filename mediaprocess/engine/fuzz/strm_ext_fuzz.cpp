// A received or re-sent packet through the send-timing extension's reader, the in-place re-stamp
// of both forms and the delay estimator: nothing is read or written outside the packet, a
// re-stamp changes only the marks, time and bytes fields and only inside a block long enough
// for its form, and a refused one changes nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stream/strm_timing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048) {
        return 0;
    }
    // An exact-size copy, so that ASan sees any read past the end.
    std::vector<uint8_t> packet(data, data + size);
    const uint32_t len = static_cast<uint32_t>(size);
    const uint32_t words = StrmExtBlockWords(packet.data(), len);
    if (words != 0 && 16ull + 4ull * words > len) {
        std::abort();
    }
    (void)StrmExtSendTime(packet.data(), len);
    StrmDelayEstimator e{};
    StrmDelayEstimate(&e, packet.data(), len, 1000, 90000);
    StrmDelayEstimate(&e, packet.data(), len, 1020, size % 2 == 0 ? 0u : 8000u);
    StrmDelaySecond(&e);
    for (bool longForm : {false, true}) {
        std::vector<uint8_t> stamped = packet;
        StrmExtStamp s{};
        s.marks = 0xC0;
        s.timeMs = 0x11223344u;
        s.bytes = 0x55667788u;
        s.longForm = longForm;
        const uint32_t rc = StrmExtRestamp(stamped.data(), len, s);
        const uint32_t need = longForm ? STRM_EXT_LONG_WORDS : STRM_EXT_SHORT_WORDS;
        if (rc == 0 && words < need) {
            std::abort(); // stamped outside a long enough block
        }
        for (uint32_t i = 0; i < len; ++i) {
            const bool field = rc == 0 && (i == 17 || (i >= 20 && i < 28));
            if (!field && stamped[i] != packet[i]) {
                std::abort(); // a byte outside the stamp's fields changed
            }
        }
    }
    return 0;
}
