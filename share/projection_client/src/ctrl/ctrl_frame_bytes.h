// Big- and little-endian field access for the control-channel wire format.
#ifndef PROJECTION_CLIENT_CTRL_FRAME_BYTES_H
#define PROJECTION_CLIENT_CTRL_FRAME_BYTES_H

#include <cstdint>

// Reading byte by byte lets p sit at any alignment; the caller must have checked that two bytes
// are there.
inline uint16_t CtrlReadBe16(const uint8_t *p)
{
    // Bytes 4E 20 give 0x4E20, which is 20000.
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t CtrlReadBe32(const uint8_t *p)
{
    // Each byte is widened before the shift: as a promoted signed int, 0x80 or more shifted by 24
    // would reach the sign bit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline uint32_t CtrlReadLe32(const uint8_t *p)
{
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

inline void CtrlWriteBe16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void CtrlWriteBe32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline void CtrlWriteLe32(uint8_t *p, uint32_t v)
{
    // Lowest byte first, so 16 goes out as 10 00 00 00.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

#endif  // PROJECTION_CLIENT_CTRL_FRAME_BYTES_H
