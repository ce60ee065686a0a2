// Intra prediction of one 8x8 chroma block (4:2:0), portable. The DC modes work per 4x4
// sub-block: the top-left and bottom-right ones average every side the variant names, the
// top-right one prefers its top samples and the bottom-left one its left samples.
#include "h264d_kernels.h"
#include "intra_luma_c.h"
#include "kernel_util.h"

namespace h264dk {
namespace {

int32_t Top4(const uint8_t *dst, int32_t pitch, int x0)
{
    const uint8_t *t = At(dst, pitch, x0, -1);
    return t[0] + t[1] + t[2] + t[3];
}

int32_t Left4(const uint8_t *dst, int32_t pitch, int y0)
{
    int32_t s = 0;
    for (int y = y0; y < y0 + 4; ++y) {
        s += *At(dst, pitch, -1, y);
    }
    return s;
}

// DC of the 4x4 sub-block at (x0, y0) with the given sides present.
int32_t SubBlockDc(const uint8_t *dst, int32_t pitch, int x0, int y0, bool left, bool top)
{
    const bool preferTop = x0 == 4 && y0 == 0;
    const bool preferLeft = x0 == 0 && y0 == 4;
    if (left && top && !preferTop && !preferLeft) {
        return (Top4(dst, pitch, x0) + Left4(dst, pitch, y0) + 4) >> 3;
    }
    if (top && (preferTop || !left)) {
        return (Top4(dst, pitch, x0) + 2) >> 2;
    }
    if (left) {
        return (Left4(dst, pitch, y0) + 2) >> 2;
    }
    return 128;
}

void ChromaDc(uint8_t *dst, int32_t pitch, bool left, bool top)
{
    // All four values first: each reads only the samples around the whole block.
    int32_t dc[4];
    for (int k = 0; k < 4; ++k) {
        dc[k] = SubBlockDc(dst, pitch, 4 * (k & 1), 4 * (k >> 1), left, top);
    }
    for (int k = 0; k < 4; ++k) {
        Fill(At(dst, pitch, 4 * (k & 1), 4 * (k >> 1)), pitch, 4, dc[k]);
    }
}

} // namespace
} // namespace h264dk

using namespace h264dk;

extern "C" {

void WelsIChromaPredDcNA_c_ext(uint8_t *dst, int32_t pitch)
{
    Fill(dst, pitch, 8, 128);
}

void WelsIChromaPredH_c_ext(uint8_t *dst, int32_t pitch)
{
    PredHorizontal(dst, pitch, 8);
}

void WelsIChromaPredV_c_ext(uint8_t *dst, int32_t pitch)
{
    PredVertical(dst, pitch, 8);
}

void WelsIChromaPredPlane_c_ext(uint8_t *dst, int32_t pitch)
{
    const PlaneInputs p = PlaneGradients(dst, pitch, 8);
    const int32_t b = (34 * p.h + 32) >> 6;
    const int32_t c = (34 * p.v + 32) >> 6;
    for (int y = 0; y < 8; ++y) {
        uint8_t *d = At(dst, pitch, 0, y);
        for (int x = 0; x < 8; ++x) {
            d[x] = Clip255((p.a + b * (x - 3) + c * (y - 3) + 16) >> 5);
        }
    }
}

void WelsIChromaPredDcTop_c_ext(uint8_t *dst, int32_t pitch)
{
    ChromaDc(dst, pitch, false, true);
}

void WelsIChromaPredDcLeft_c_ext(uint8_t *dst, int32_t pitch)
{
    ChromaDc(dst, pitch, true, false);
}

void WelsIChromaPredDc_c_ext(uint8_t *dst, int32_t pitch)
{
    ChromaDc(dst, pitch, true, true);
}

} // extern "C"
