// SRV answer ordering over any set of entries and random draws.
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <vector>

#include "nms_https.h"

// Builds up to 12 entries of four bytes each, orders them with draws from the same input, and
// traps if SRV mode leaves a higher priority value ahead of a lower one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2u) {
        return 0;
    }
    const bool srv = (data[0] & 1u) != 0u;
    const size_t n = std::min<size_t>((size - 1u) / 4u, 12u);
    std::vector<DnsSrvEntry> entries(n);
    for (size_t i = 0; i < n; ++i) {
        std::memset(&entries[i], 0, sizeof(entries[i]));
        std::memcpy(&entries[i].priority, data + 1 + i * 4, 2);
        std::memcpy(&entries[i].weight, data + 3 + i * 4, 2);
    }
    // Draws reread the input from its first byte: 9 bytes give two draws, and the third fails
    // because 8 + 4 > 9.
    size_t pos = 0;
    NmsOrderSrvEntries(entries.data(), static_cast<uint32_t>(n), srv, [&](uint32_t *out) {
        if (pos + 4u > size) {
            return false;
        }
        std::memcpy(out, data + pos, 4);
        pos += 4u;
        return true;
    });
    for (size_t i = 1; srv && i < n; ++i) {
        if (entries[i - 1].priority > entries[i].priority) {
            __builtin_trap();
        }
    }
    return 0;
}
