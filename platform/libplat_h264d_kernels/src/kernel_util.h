/* Small helpers shared by the portable kernels. */
#ifndef H264D_KERNEL_UTIL_H
#define H264D_KERNEL_UTIL_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>

namespace h264dk {

// Clips as min and max, which stay branch-free inside loops the compiler vectorises.
inline uint8_t Clip255(int32_t v)
{
    return static_cast<uint8_t>(std::min(std::max(v, 0), 255));
}

inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v)
{
    return std::min(std::max(v, lo), hi);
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
