// Chroma interpolation of both planes of an 8-wide block at once with AVX2: the SSSE3 kernel's
// forms (one multiply-add per row pair, the one-way and half-sample shortcuts) with the Cb rows
// in the low 128-bit half of each vector and the Cr rows in the high half. Every step works
// within a half, so each plane's samples are those of the SSSE3 kernel, which are the portable
// kernel's. Both planes share the vector, so the choice of form is made once for the two, and
// their arithmetic takes one instruction where the SSSE3 kernel took one a plane.
#include <immintrin.h>

#include "kernels/h264d_arch.h"

// Every function from here on is compiled for AVX2 (GCC's target pragma, clang's attribute
// pragma); the decoder calls them only on processors that have it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

using V = __m128i;
using Y = __m256i;

inline V Row8(const uint8_t *p)
{
    return _mm_loadl_epi64(reinterpret_cast<const V *>(p));
}

inline Y Both(V cb, V cr)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(cb), cr, 1);
}

inline Y WeightPair(int32_t first, int32_t second)
{
    return _mm256_set1_epi16(static_cast<int16_t>(first | (second << 8)));
}

struct Planes {
    uint8_t *dcb;
    uint8_t *dcr;
    const uint8_t *scb;
    const uint8_t *scr;
    ptrdiff_t s;

    // Row y of both planes, eight samples each.
    Y Rows(int32_t y, ptrdiff_t step = 0) const { return Both(Row8(scb + y * s + step), Row8(scr + y * s + step)); }
    // Samples x and x + 1 of row y, interleaved, of both planes.
    Y Pairs(int32_t y) const
    {
        const uint8_t *b = scb + y * s, *r = scr + y * s;
        return Both(_mm_unpacklo_epi8(Row8(b), Row8(b + 1)), _mm_unpacklo_epi8(Row8(r), Row8(r + 1)));
    }
    // Output rows y and y + 1 of each plane from the halves' two 8-byte parts.
    void StoreTwo(int32_t y, Y packed) const
    {
        const V cb = _mm256_castsi256_si128(packed), cr = _mm256_extracti128_si256(packed, 1);
        _mm_storel_epi64(reinterpret_cast<V *>(dcb + y * s), cb);
        _mm_storel_epi64(reinterpret_cast<V *>(dcb + (y + 1) * s), _mm_unpackhi_epi64(cb, cb));
        _mm_storel_epi64(reinterpret_cast<V *>(dcr + y * s), cr);
        _mm_storel_epi64(reinterpret_cast<V *>(dcr + (y + 1) * s), _mm_unpackhi_epi64(cr, cr));
    }
    // Output row y of each plane from the halves' low 8 bytes.
    void StoreOne(int32_t y, Y packed) const
    {
        _mm_storel_epi64(reinterpret_cast<V *>(dcb + y * s), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<V *>(dcr + y * s), _mm256_extracti128_si256(packed, 1));
    }
};

// No eighth-sample offset in one direction: two neighbours weigh, (64 - 8 f) a + 8 f b; half a
// sample is their rounded average.
template <bool Vertical>
void OneWay(const Planes &pl, int32_t height, int32_t f)
{
    const ptrdiff_t step = Vertical ? pl.s : 1;
    int32_t y = 0;
    if (f == 4) {
        for (; y + 2 <= height; y += 2) {
            const Y first = _mm256_avg_epu8(pl.Rows(y), pl.Rows(y, step));
            const Y second = _mm256_avg_epu8(pl.Rows(y + 1), pl.Rows(y + 1, step));
            pl.StoreTwo(y, _mm256_unpacklo_epi64(first, second));
        }
        if (y < height) {
            pl.StoreOne(y, _mm256_avg_epu8(pl.Rows(y), pl.Rows(y, step)));
        }
        return;
    }
    const Y weights = WeightPair(64 - 8 * f, 8 * f);
    const Y round = _mm256_set1_epi16(32);
    auto row = [&](int32_t r) {
        const Y pairs = _mm256_unpacklo_epi8(pl.Rows(r), pl.Rows(r, step));
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(pairs, weights), round), 6);
    };
    for (; y + 2 <= height; y += 2) {
        pl.StoreTwo(y, _mm256_packus_epi16(row(y), row(y + 1)));
    }
    if (y < height) {
        pl.StoreOne(y, _mm256_packus_epi16(row(y), _mm256_setzero_si256()));
    }
}

}  // namespace

extern "C" void McDecChromaMc8Pair_avx2(uint8_t *dstCb, uint8_t *dstCr, const uint8_t *srcCb, const uint8_t *srcCr,
                                        int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    const Planes pl{dstCb, dstCr, srcCb, srcCr, pitch};
    if (dy == 0) {
        OneWay<false>(pl, height, dx);
        return;
    }
    if (dx == 0) {
        OneWay<true>(pl, height, dy);
        return;
    }
    const Y round = _mm256_set1_epi16(32);
    if (dy == 4) {
        // Half a sample down: a source row's products serve both output rows it lies between.
        const Y weights = WeightPair(4 * (8 - dx), 4 * dx);
        auto products = [&](int32_t r) { return _mm256_maddubs_epi16(pl.Pairs(r), weights); };
        auto out = [&](Y above, Y below) {
            return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(above, below), round), 6);
        };
        Y above = products(0);
        int32_t y = 0;
        for (; y + 2 <= height; y += 2) {
            const Y middle = products(y + 1);
            const Y below = products(y + 2);
            pl.StoreTwo(y, _mm256_packus_epi16(out(above, middle), out(middle, below)));
            above = below;
        }
        if (y < height) {
            pl.StoreOne(y, _mm256_packus_epi16(out(above, products(y + 1)), _mm256_setzero_si256()));
        }
        return;
    }
    const Y top = WeightPair((8 - dx) * (8 - dy), dx * (8 - dy));
    const Y bottom = WeightPair((8 - dx) * dy, dx * dy);
    auto row = [&](Y above, Y below) {
        const Y sum = _mm256_add_epi16(_mm256_maddubs_epi16(above, top), _mm256_maddubs_epi16(below, bottom));
        return _mm256_srli_epi16(_mm256_add_epi16(sum, round), 6);
    };
    Y above = pl.Pairs(0);
    int32_t y = 0;
    for (; y + 2 <= height; y += 2) {
        const Y middle = pl.Pairs(y + 1);
        const Y below = pl.Pairs(y + 2);
        pl.StoreTwo(y, _mm256_packus_epi16(row(above, middle), row(middle, below)));
        above = below;
    }
    if (y < height) {
        pl.StoreOne(y, _mm256_packus_epi16(row(above, pl.Pairs(y + 1)), _mm256_setzero_si256()));
    }
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
