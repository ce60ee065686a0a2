// Chroma interpolation with SSSE3: the bilinear weights, each at most 64, multiplied with
// pairs of neighbouring samples by one multiply-add per row pair (A a + B b, then C c + D d),
// summed in 16 bits (at most 64 x 255 + 32) as the portable kernel sums them, so the results
// are equal sample for sample. A vector with no eighth-sample part in one direction (every
// vector of an encoder that moves by whole luma samples) weighs two samples, not four, and one
// half a sample down weighs each source row once for both output rows it lies between. The
// 2-wide blocks keep the portable kernel.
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
inline V Row(const uint8_t *p)
{
    if (W == 8) {
        return _mm_loadl_epi64(reinterpret_cast<const V *>(p));
    }
    int32_t a;
    std::memcpy(&a, p, sizeof a);
    return _mm_cvtsi32_si128(a);
}

// Two output rows of W samples, packed into the low W bytes of each half, to rows y and y + 1.
template <int W>
inline void StoreTwo(uint8_t *o, ptrdiff_t s, V packed)
{
    if (W == 8) {
        _mm_storel_epi64(reinterpret_cast<V *>(o), packed);
        _mm_storel_epi64(reinterpret_cast<V *>(o + s), _mm_unpackhi_epi64(packed, packed));
    } else {
        const int32_t first = _mm_cvtsi128_si32(packed);
        const int32_t second = _mm_cvtsi128_si32(_mm_unpackhi_epi64(packed, packed));
        std::memcpy(o, &first, sizeof first);
        std::memcpy(o + s, &second, sizeof second);
    }
}

// One output row from the low W bytes.
template <int W>
inline void StoreOne(uint8_t *o, V packed)
{
    if (W == 8) {
        _mm_storel_epi64(reinterpret_cast<V *>(o), packed);
    } else {
        const int32_t v = _mm_cvtsi128_si32(packed);
        std::memcpy(o, &v, sizeof v);
    }
}

// A vector whose eighth-sample offset is zero in one direction: each output sample weighs two
// neighbours only, (64 - 8 f) a + 8 f b, so one multiply-add per row does (the products of the
// zero weights the general form would sum are left out). Half a sample (f = 4) is the rounded
// average of the two, (32 a + 32 b + 32) >> 6 = (a + b + 1) >> 1, one average per row.
template <int W, bool Vertical>
void ChromaMcOneWay(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t f)
{
    const ptrdiff_t s = pitch;
    const ptrdiff_t step = Vertical ? s : 1;
    int32_t y = 0;
    if (f == 4) {
        for (; y + 2 <= height; y += 2) {
            const uint8_t *r = src + y * s;
            const V first = _mm_avg_epu8(Row<W>(r), Row<W>(r + step));
            const V second = _mm_avg_epu8(Row<W>(r + s), Row<W>(r + s + step));
            StoreTwo<W>(dst + y * s, s, _mm_unpacklo_epi64(first, second));
        }
        if (y < height) {
            const uint8_t *r = src + y * s;
            StoreOne<W>(dst + y * s, _mm_avg_epu8(Row<W>(r), Row<W>(r + step)));
        }
        return;
    }
    const V weights = WeightPair(64 - 8 * f, 8 * f);
    const V round = _mm_set1_epi16(32);
    auto row = [&](const uint8_t *r) {
        const V pairs = _mm_unpacklo_epi8(Row<W>(r), Row<W>(r + step));
        return _mm_srli_epi16(_mm_add_epi16(_mm_maddubs_epi16(pairs, weights), round), 6);
    };
    for (; y + 2 <= height; y += 2) {
        const uint8_t *r = src + y * s;
        StoreTwo<W>(dst + y * s, s, _mm_packus_epi16(row(r), row(r + s)));
    }
    if (y < height) {
        StoreOne<W>(dst + y * s, _mm_packus_epi16(row(src + y * s), _mm_setzero_si128()));
    }
}

template <int W>
void ChromaMc(uint8_t *dst, const uint8_t *src, int32_t pitch, int32_t height, int32_t dx, int32_t dy)
{
    if (dy == 0) {
        ChromaMcOneWay<W, false>(dst, src, pitch, height, dx);
        return;
    }
    if (dx == 0) {
        ChromaMcOneWay<W, true>(dst, src, pitch, height, dy);
        return;
    }
    const V round = _mm_set1_epi16(32);
    const ptrdiff_t s = pitch;
    if (dy == 4) {
        // Half a sample down (an odd whole-sample luma vector): the rows above and below weigh
        // alike, (8 - dx) 4 and dx 4, so the products of a source row serve both output rows
        // it lies between; one multiply-add a row instead of two.
        const V weights = WeightPair(4 * (8 - dx), 4 * dx);
        auto products = [&](int32_t row) { return _mm_maddubs_epi16(Pairs<W>(src + row * s), weights); };
        auto out = [&](V above, V below) { return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(above, below), round), 6); };
        V above = products(0);
        int32_t y = 0;
        for (; y + 2 <= height; y += 2) {
            const V middle = products(y + 1);
            const V below = products(y + 2);
            StoreTwo<W>(dst + y * s, s, _mm_packus_epi16(out(above, middle), out(middle, below)));
            above = below;
        }
        if (y < height) {
            StoreOne<W>(dst + y * s, _mm_packus_epi16(out(above, products(y + 1)), _mm_setzero_si128()));
        }
        return;
    }
    const V top = WeightPair((8 - dx) * (8 - dy), dx * (8 - dy));
    const V bottom = WeightPair((8 - dx) * dy, dx * dy);
    auto row = [&](V above, V below) {
        const V sum = _mm_add_epi16(_mm_maddubs_epi16(above, top), _mm_maddubs_epi16(below, bottom));
        return _mm_srli_epi16(_mm_add_epi16(sum, round), 6);
    };
    // Two rows a step: their loads and products are independent, and one pack serves both.
    V above = Pairs<W>(src);
    int32_t y = 0;
    for (; y + 2 <= height; y += 2) {
        const V middle = Pairs<W>(src + (y + 1) * s);
        const V below = Pairs<W>(src + (y + 2) * s);
        StoreTwo<W>(dst + y * s, s, _mm_packus_epi16(row(above, middle), row(middle, below)));
        above = below;
    }
    if (y < height) {
        const V below = Pairs<W>(src + (y + 1) * s);
        StoreOne<W>(dst + y * s, _mm_packus_epi16(row(above, below), _mm_setzero_si128()));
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
