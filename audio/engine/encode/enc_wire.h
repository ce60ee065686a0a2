// Big-endian and little-endian field writers and readers of the packets the encoder sites build,
// and the sample rates of the rate codes.
#ifndef ENC_WIRE_H
#define ENC_WIRE_H

#include <stdint.h>

namespace encwire {

inline void Put16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void Put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void Put16Le(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32Le(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}
inline uint16_t Get16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Get32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Hz of a rate code 0..7; 0 above.
inline uint32_t RateHz(uint32_t code)
{
    static const uint32_t kHz[8] = {8000u, 16000u, 22050u, 32000u, 44100u, 48000u, 96000u, 192000u};
    return code < 8u ? kHz[code] : 0u;
}

}  // namespace encwire

#endif
