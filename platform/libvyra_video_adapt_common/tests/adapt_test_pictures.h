// Pictures for the adapter library's tests: buffers filled with a deterministic pattern, plain
// plane sets for libyuv's own calls, and comparisons.
#ifndef ADAPT_TEST_PICTURES_H
#define ADAPT_TEST_PICTURES_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vyra_video_adapt_common.h"

namespace adapt_test {

// A repeatable byte sequence (xorshift), different per seed.
inline void FillBytes(uint8_t *p, size_t n, uint32_t seed)
{
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p[i] = static_cast<uint8_t>(x >> 7);
    }
}

// A buffer of its own memory filled with the pattern; its description carries rotation.
inline std::unique_ptr<OsvGraphicBuffer> MakeFilled(VyraVideoVlinkFormat format, uint32_t w, uint32_t h,
                                                    uint32_t seed, uint32_t rotation = 0)
{
    std::unique_ptr<OsvGraphicBuffer> buf(new OsvGraphicBuffer(w, h, format, false, false));
    if (!buf->IsAllocSuccess()) {
        return nullptr;
    }
    FillBytes(buf->GetData(), buf->GetCapacity(), seed);
    OsvGraphicBufferInfo info;
    buf->GetImageInfo(info);
    info.rotation = rotation;
    buf->SetImageInfo(info);
    return buf;
}

inline std::unique_ptr<OsvGraphicBuffer> MakeEmpty(VyraVideoVlinkFormat format, uint32_t w, uint32_t h)
{
    std::unique_ptr<OsvGraphicBuffer> buf(new OsvGraphicBuffer(w, h, format, false, true));
    return buf->IsAllocSuccess() ? std::move(buf) : nullptr;
}

// Plain I420 planes of w x h.
struct PlainI420 {
    PlainI420(int width, int height)
        : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2), y(static_cast<size_t>(w) * h),
          u(static_cast<size_t>(cw) * ch), v(static_cast<size_t>(cw) * ch)
    {
    }
    int w, h, cw, ch;
    std::vector<uint8_t> y, u, v;
};

// The planes of buffer buf equal plain's, row by row.
inline bool SameI420(OsvGraphicBuffer &buf, const PlainI420 &plain)
{
    OsvGraphicBufferInfo info;
    OsvGraphicBufferAddr addr;
    buf.GetImageInfo(info);
    if (buf.GetImageAddr(addr) != 0 || static_cast<int>(info.width) != plain.w ||
        static_cast<int>(info.height) != plain.h) {
        return false;
    }
    for (int r = 0; r < plain.h; ++r) {
        if (std::memcmp(addr.addr[0] + static_cast<size_t>(r) * info.stride[0], &plain.y[static_cast<size_t>(r) * plain.w],
                        plain.w) != 0) {
            return false;
        }
    }
    for (int r = 0; r < plain.ch; ++r) {
        if (std::memcmp(addr.addr[1] + static_cast<size_t>(r) * info.stride[1], &plain.u[static_cast<size_t>(r) * plain.cw],
                        plain.cw) != 0 ||
            std::memcmp(addr.addr[2] + static_cast<size_t>(r) * info.stride[2], &plain.v[static_cast<size_t>(r) * plain.cw],
                        plain.cw) != 0) {
            return false;
        }
    }
    return true;
}

// The first plane of buf equals rows of rowBytes of plain (stride rowBytes).
inline bool SamePacked(OsvGraphicBuffer &buf, const std::vector<uint8_t> &plain, size_t rowBytes, uint32_t rows)
{
    OsvGraphicBufferInfo info;
    OsvGraphicBufferAddr addr;
    buf.GetImageInfo(info);
    if (buf.GetImageAddr(addr) != 0) {
        return false;
    }
    for (uint32_t r = 0; r < rows; ++r) {
        if (std::memcmp(addr.addr[0] + static_cast<size_t>(r) * info.stride[0], &plain[r * rowBytes], rowBytes) != 0) {
            return false;
        }
    }
    return true;
}

// Peak signal-to-noise ratio of two byte pictures of the same length.
inline double Psnr(const uint8_t *a, const uint8_t *b, size_t n)
{
    double se = 0;
    for (size_t i = 0; i < n; ++i) {
        double d = static_cast<double>(a[i]) - b[i];
        se += d * d;
    }
    if (se == 0) {
        return 99.0;
    }
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

} // namespace adapt_test

#endif
