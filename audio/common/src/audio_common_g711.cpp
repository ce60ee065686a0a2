// G.711 expansion (the segment/mantissa decoding of A-law and mu-law bytes).
#include <cstdint>

#include "vyra_audio_common.h"

namespace {

// Expands a run of one-byte codes into 16-bit samples, one flag choosing A-law or mu-law for the
// whole run.
int16_t ALawToLinear(uint8_t a)
{
    a ^= 0x55u;
    int32_t t = (a & 0x0F) << 4;
    const int32_t seg = (a & 0x70) >> 4;
    if (seg == 0) {
        t += 8;
    } else {
        t = (t + 0x108) << (seg - 1);
    }
    return static_cast<int16_t>((a & 0x80) != 0 ? t : -t);
}

int16_t MuLawToLinear(uint8_t u)
{
    u = static_cast<uint8_t>(~u);
    int32_t t = ((u & 0x0F) << 3) + 0x84;
    // Code 0x00 inverts to 0xFF: 252 shifted by 7 is 32256, and taking off the 0x84 bias gives
    // -32124.
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) != 0 ? 0x84 - t : t - 0x84);
}

}  // namespace

extern "C" void AudConvertG711WavToPCM(const uint8_t *bytes, uint32_t count, uint32_t alaw, int16_t *out)
{
    if (bytes == nullptr || out == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = alaw == 1u ? ALawToLinear(bytes[i]) : MuLawToLinear(bytes[i]);
    }
}
