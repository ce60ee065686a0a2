/* Small helpers shared by the portable kernels. */
#ifndef H264D_KERNEL_UTIL_H
#define H264D_KERNEL_UTIL_H

#include <stddef.h>
#include <stdint.h>

namespace h264dk {

inline uint8_t Clip255(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

inline int32_t Abs(int32_t v)
{
    return v < 0 ? -v : v;
}

/* Address of sample (x, y) from p with a pitch that may be negative. */
inline uint8_t *At(uint8_t *p, int32_t pitch, int32_t x, int32_t y)
{
    return p + static_cast<ptrdiff_t>(y) * pitch + x;
}
inline const uint8_t *At(const uint8_t *p, int32_t pitch, int32_t x, int32_t y)
{
    return p + static_cast<ptrdiff_t>(y) * pitch + x;
}

} // namespace h264dk

#endif
