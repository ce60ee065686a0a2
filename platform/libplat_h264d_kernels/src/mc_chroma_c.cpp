// Chroma motion compensation, portable: the bilinear eighth-sample interpolation of H.264,
// ((8 - dx)(8 - dy) A + dx (8 - dy) B + (8 - dx) dy C + dx dy D + 32) >> 6.
#include "h264d_kernels.h"
#include "kernel_util.h"

namespace h264dk {
namespace {

template <int W>
void ChromaMc(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    const int32_t wa = (8 - dx) * (8 - dy);
    const int32_t wb = dx * (8 - dy);
    const int32_t wc = (8 - dx) * dy;
    const int32_t wd = dx * dy;
    const ptrdiff_t s = pitch;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *r = src + y * s;
        uint8_t *d = dst + y * s;
        for (int x = 0; x < W; ++x) {
            d[x] = static_cast<uint8_t>((wa * r[x] + wb * r[x + 1] + wc * r[x + s] + wd * r[x + s + 1] + 32) >> 6);
        }
    }
}

} // namespace
} // namespace h264dk

extern "C" {

void McDec_chroma_mc8_c(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    h264dk::ChromaMc<8>(dst, src, pitch, height, dx, dy);
}

void McDec_chroma_mc4_c(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    h264dk::ChromaMc<4>(dst, src, pitch, height, dx, dy);
}

void McDec_chroma_mc2_c(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    h264dk::ChromaMc<2>(dst, src, pitch, height, dx, dy);
}

} // extern "C"
