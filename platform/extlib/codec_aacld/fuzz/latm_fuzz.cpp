// The AAC-LD payload reader on any bytes: the first byte sets what the receiver knows before
// (no configuration, or one set up out of band with 1 to 8 units a packet), the rest is the
// payload. A payload read must lay its units inside the store; any other result leaves the
// receiver's state as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "aacld_latm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    using namespace aacld;
    LatmState state{(data[0] & 0x80u) != 0, StreamConfig{48000, 1, 480}, 1u + (data[0] & 7u)};
    const LatmState before = state;
    static uint8_t store[kMaxUnits * kMaxUnitBytes];
    size_t offsets[kMaxUnits], sizes[kMaxUnits];
    uint32_t count = 0;
    const int r = UnpackLatm(data + 1, size - 1, &state, store, sizeof(store), offsets, sizes, &count);
    if (r == kLatmOk) {
        if (count == 0 || count > kMaxUnits || !state.have) {
            std::abort();
        }
        for (uint32_t u = 0; u < count; ++u) {
            if (sizes[u] == 0 || sizes[u] > kMaxUnitBytes || offsets[u] + sizes[u] > sizeof(store)) {
                std::abort();
            }
        }
    } else if (count != 0 || std::memcmp(&state, &before, sizeof(state)) != 0) {
        std::abort();
    }
    return 0;
}
