// Little-endian reads of the share media records in the media tests.
#ifndef PROJECTION_MEDIA_TEST_BYTES_H
#define PROJECTION_MEDIA_TEST_BYTES_H

#include <cstdint>

namespace mediatest {

inline uint32_t Le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t Le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

}  // namespace mediatest

#endif
