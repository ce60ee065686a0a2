// Synthetic luma pictures of screen content for the rate-control tests and benchmarks: two-colour
// "text" slides, colourful content, whole-picture scrolls through a tall canvas and noise.
#ifndef H264SE_SCREEN_PICTURES_H
#define H264SE_SCREEN_PICTURES_H

#include <cstdint>
#include <vector>

#include "page_detection.h"

namespace screenpic {

inline uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Two-colour text-like content: dark and light pixels in pairs along a row, every row its own.
inline uint8_t TwoColour(uint32_t x, uint32_t y, uint32_t seed)
{
    return (Hash(x >> 1, y, seed) & 1u) != 0 ? 235 : 16;
}

inline uint8_t Colourful(uint32_t x, uint32_t y, uint32_t seed)
{
    return static_cast<uint8_t>(Hash(x, y, seed) >> 8);
}

// A width x rows plane of the content.
template <typename F>
std::vector<uint8_t> Plane(uint32_t width, uint32_t rows, F content)
{
    std::vector<uint8_t> p(static_cast<size_t>(width) * rows);
    for (uint32_t y = 0; y < rows; y++) {
        for (uint32_t x = 0; x < width; x++) {
            p[static_cast<size_t>(y) * width + x] = content(x, y);
        }
    }
    return p;
}

inline RcFrameInfo Frame(uint32_t width, uint32_t height, uint32_t stride, const uint8_t *luma)
{
    RcFrameInfo f = {};
    f.width = width;
    f.height = height;
    f.pixelFormat = 1;
    f.dynamicRange = 1;
    f.stride[0] = stride;
    f.stride[1] = f.stride[2] = stride / 4;
    f.planeAddr[0] = reinterpret_cast<uintptr_t>(luma);
    return f;
}

} // namespace screenpic

#endif
