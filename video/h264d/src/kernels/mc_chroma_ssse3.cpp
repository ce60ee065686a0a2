// Chroma interpolation with SSSE3: the bilinear weights, each at most 64, multiplied with
// pairs of neighbouring samples by one multiply-add per row pair (A a + B b, then C c + D d),
// summed in 16 bits (at most 64 x 255 + 32) as the portable kernel sums them, so the results
// are equal sample for sample. The 2-wide blocks keep the portable kernel.
#include <immintrin.h>

#include <cstring>

#include "kernels/h264d_arch.h"

// Every function from here on is compiled for SSSE3 (GCC's target pragma, clang's attribute
// pragma); the table calls them only on processors that have it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif

namespace {

using V = __m128i;

// Samples x and x + 1 of a row, interleaved, for the first W samples.
template <int W>
inline V Pairs(const uint8_t *p)
{
    if (W == 8) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const V *>(p)),
                                 _mm_loadl_epi64(reinterpret_cast<const V *>(p + 1)));
    }
    int32_t a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + 1, sizeof b);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b));
}

inline V WeightPair(int32_t first, int32_t second)
{
    return _mm_set1_epi16(static_cast<int16_t>(first | (second << 8)));
}

template <int W>
void ChromaMc(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    const V top = WeightPair((8 - dx) * (8 - dy), dx * (8 - dy));
    const V bottom = WeightPair((8 - dx) * dy, dx * dy);
    const V round = _mm_set1_epi16(32);
    const ptrdiff_t s = pitch;
    auto row = [&](V above, V below) {
        const V sum = _mm_add_epi16(_mm_maddubs_epi16(above, top), _mm_maddubs_epi16(below, bottom));
        return _mm_srli_epi16(_mm_add_epi16(sum, round), 6);
    };
    auto store = [&](uint8_t *o, V packed, int half) {
        if (W == 8) {
            if (half == 0) {
                _mm_storel_epi64(reinterpret_cast<V *>(o), packed);
            } else {
                _mm_storel_epi64(reinterpret_cast<V *>(o), _mm_unpackhi_epi64(packed, packed));
            }
        } else {
            const int32_t v = _mm_cvtsi128_si32(half == 0 ? packed : _mm_unpackhi_epi64(packed, packed));
            std::memcpy(o, &v, sizeof v);
        }
    };
    // Two rows a step: their loads and products are independent, and one pack serves both.
    V above = Pairs<W>(src);
    int32_t y = 0;
    for (; y + 2 <= height; y += 2) {
        const V middle = Pairs<W>(src + (y + 1) * s);
        const V below = Pairs<W>(src + (y + 2) * s);
        const V out = _mm_packus_epi16(row(above, middle), row(middle, below));
        store(dst + y * s, out, 0);
        store(dst + (y + 1) * s, out, 1);
        above = below;
    }
    if (y < height) {
        const V below = Pairs<W>(src + (y + 1) * s);
        store(dst + y * s, _mm_packus_epi16(row(above, below), _mm_setzero_si128()), 0);
    }
}

} // namespace

extern "C" {

void McDecChromaMc8_ssse3(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    ChromaMc<8>(dst, src, pitch, height, dx, dy);
}

void McDecChromaMc4_ssse3(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    ChromaMc<4>(dst, src, pitch, height, dx, dy);
}

} // extern "C"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
