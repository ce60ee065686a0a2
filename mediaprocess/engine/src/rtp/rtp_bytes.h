// Big-endian reads and writes of the engine's wire formats.
#ifndef RTP_BYTES_H
#define RTP_BYTES_H

#include <stdint.h>

// Values are built and split with shifts, one byte at a time, so neither the host's byte order nor
// the alignment of p matters. The caller must already know that two or four bytes are there.
inline uint16_t RtpGetBe16(const uint8_t *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t RtpGetBe32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline void RtpPutBe16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void RtpPutBe32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

#endif
