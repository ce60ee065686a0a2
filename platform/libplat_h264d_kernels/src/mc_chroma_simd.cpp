// Chroma motion compensation with SIMD (the "sse3" names; SSE2 suffices): the bilinear
// weights applied to 16-bit lanes, at most 64 * 255 before the shift. The 2-wide kernel is
// the portable one.
#include <emmintrin.h>

#include <cstring>

#include "h264d_kernels.h"

namespace {

using V = __m128i;

// Widens the samples to 16-bit lanes, so the weights can be multiplied in without overflow. For
// width 4 just four bytes are read, through memcpy because p need not be aligned, and the upper
// four lanes are zero.
inline V Load(const uint8_t *p, int width)
{
    if (width == 8) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const V *>(p)), _mm_setzero_si128());
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

// The four weights add up to 64: dx = 2, dy = 4 gives 24, 8, 24 and 8. Row `height` and column W
// of src are read even when dx and dy are 0, so both must be readable.
template <int W>
void ChromaMc(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    const V wa = _mm_set1_epi16(static_cast<int16_t>((8 - dx) * (8 - dy)));
    const V wb = _mm_set1_epi16(static_cast<int16_t>(dx * (8 - dy)));
    const V wc = _mm_set1_epi16(static_cast<int16_t>((8 - dx) * dy));
    const V wd = _mm_set1_epi16(static_cast<int16_t>(dx * dy));
    const V round = _mm_set1_epi16(32);
    const ptrdiff_t s = pitch;
    // a and b hold the current row and its right-shifted copy; each pass hands c and d on to them,
    // so a row is loaded once although two output rows use it.
    V a = Load(src, W);
    V b = Load(src + 1, W);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *next = src + (y + 1) * s;
        const V c = Load(next, W);
        const V d = Load(next + 1, W);
        V sum = _mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb));
        sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_mullo_epi16(c, wc), _mm_mullo_epi16(d, wd)));
        // The sum is at most 64 * 255 + 32 = 16352, so the logical shift is exact and the pack
        // never saturates.
        const V out = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(sum, round), 6), _mm_setzero_si128());
        uint8_t *o = dst + y * s;
        if (W == 8) {
            _mm_storel_epi64(reinterpret_cast<V *>(o), out);
        } else {
            // Stores four bytes only, leaving the samples to the right of the block untouched.
            const int32_t v = _mm_cvtsi128_si32(out);
            std::memcpy(o, &v, 4);
        }
        a = c;
        b = d;
    }
}

} // namespace

extern "C" {

void McDec_chroma_mc8_sse3(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    ChromaMc<8>(dst, src, pitch, height, dx, dy);
}

void McDec_chroma_mc4_sse3(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    ChromaMc<4>(dst, src, pitch, height, dx, dy);
}

void McDec_chroma_mc2_sse3(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    McDec_chroma_mc2_c(dst, src, pitch, height, dx, dy);
}

} // extern "C"
