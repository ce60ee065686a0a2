// Inverse transforms with SIMD: the 4x4 (selected with AVX2) and 8x8 (SSE2) residual
// transforms, in 32-bit lanes like the portable kernels so that every input gives the same
// result, with the add and clip done on saturating 16-bit lanes (equal to the clip of the
// 32-bit sum for every value).
#include <immintrin.h>

#include <cstring>

#include "h264d_kernels.h"

namespace {

using V = __m128i;

#define H264DK_TRANSPOSE4(a, b, c, d)                \
    do {                                             \
        const V t0 = _mm_unpacklo_epi32(a, b);       \
        const V t1 = _mm_unpacklo_epi32(c, d);       \
        const V t2 = _mm_unpackhi_epi32(a, b);       \
        const V t3 = _mm_unpackhi_epi32(c, d);       \
        a = _mm_unpacklo_epi64(t0, t1);              \
        b = _mm_unpackhi_epi64(t0, t1);              \
        c = _mm_unpacklo_epi64(t2, t3);              \
        d = _mm_unpackhi_epi64(t2, t3);              \
    } while (0)

__attribute__((target("sse2"))) inline V Widen(V v16, bool high)
{
    const V x = high ? _mm_unpackhi_epi16(v16, v16) : _mm_unpacklo_epi16(v16, v16);
    return _mm_srai_epi32(x, 16);
}

__attribute__((target("sse2"))) inline void Idct4Lanes(V *d)
{
    const V e = _mm_add_epi32(d[0], d[2]);
    const V f = _mm_sub_epi32(d[0], d[2]);
    const V g = _mm_sub_epi32(_mm_srai_epi32(d[1], 1), d[3]);
    const V h = _mm_add_epi32(d[1], _mm_srai_epi32(d[3], 1));
    d[0] = _mm_add_epi32(e, h);
    d[1] = _mm_add_epi32(f, g);
    d[2] = _mm_sub_epi32(f, g);
    d[3] = _mm_sub_epi32(e, h);
}

__attribute__((target("sse2"))) inline void Idct8Lanes(V *d)
{
    const V a0 = _mm_add_epi32(d[0], d[4]);
    const V a1 = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(d[5], d[3]), d[7]), _mm_srai_epi32(d[7], 1));
    const V a2 = _mm_sub_epi32(d[0], d[4]);
    const V a3 = _mm_sub_epi32(_mm_sub_epi32(_mm_add_epi32(d[1], d[7]), d[3]), _mm_srai_epi32(d[3], 1));
    const V a4 = _mm_sub_epi32(_mm_srai_epi32(d[2], 1), d[6]);
    const V a5 = _mm_add_epi32(_mm_add_epi32(_mm_sub_epi32(d[7], d[1]), d[5]), _mm_srai_epi32(d[5], 1));
    const V a6 = _mm_add_epi32(d[2], _mm_srai_epi32(d[6], 1));
    const V a7 = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(d[3], d[5]), d[1]), _mm_srai_epi32(d[1], 1));
    const V b0 = _mm_add_epi32(a0, a6);
    const V b1 = _mm_add_epi32(a1, _mm_srai_epi32(a7, 2));
    const V b2 = _mm_add_epi32(a2, a4);
    const V b3 = _mm_add_epi32(a3, _mm_srai_epi32(a5, 2));
    const V b4 = _mm_sub_epi32(a2, a4);
    const V b5 = _mm_sub_epi32(_mm_srai_epi32(a3, 2), a5);
    const V b6 = _mm_sub_epi32(a0, a6);
    const V b7 = _mm_sub_epi32(a7, _mm_srai_epi32(a1, 2));
    d[0] = _mm_add_epi32(b0, b7);
    d[1] = _mm_add_epi32(b2, b5);
    d[2] = _mm_add_epi32(b4, b3);
    d[3] = _mm_add_epi32(b6, b1);
    d[4] = _mm_sub_epi32(b6, b1);
    d[5] = _mm_sub_epi32(b4, b3);
    d[6] = _mm_sub_epi32(b2, b5);
    d[7] = _mm_sub_epi32(b0, b7);
}

// Transpose of an 8x8 matrix of 32-bit values held as in[h][i] = row i, columns 4h..4h+3:
// out[g][k] = column k, rows 4g..4g+3 (the same layout of the transposed matrix).
__attribute__((target("sse2"))) inline void Transpose8(const V in[2][8], V out[2][8])
{
    for (int g = 0; g < 2; ++g) {
        for (int h = 0; h < 2; ++h) {
            V a = in[h][4 * g], b = in[h][4 * g + 1], c = in[h][4 * g + 2], d = in[h][4 * g + 3];
            H264DK_TRANSPOSE4(a, b, c, d);
            out[g][4 * h] = a;
            out[g][4 * h + 1] = b;
            out[g][4 * h + 2] = c;
            out[g][4 * h + 3] = d;
        }
    }
}

// (x + 32) >> 6 of eight 32-bit values, added to eight (or four) samples and clipped.
__attribute__((target("sse2"))) inline V AddRow(V pred8, V lo, V hi)
{
    const V r = _mm_set1_epi32(32);
    const V res = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, r), 6), _mm_srai_epi32(_mm_add_epi32(hi, r), 6));
    const V p = _mm_unpacklo_epi8(pred8, _mm_setzero_si128());
    return _mm_packus_epi16(_mm_adds_epi16(p, res), _mm_setzero_si128());
}

} // namespace

extern "C" {

__attribute__((target("avx2"))) void IdctResAddPred_x86_ext(uint8_t *dst, const int16_t *coef, int32_t pitch)
{
    const V lo = _mm_loadu_si128(reinterpret_cast<const V *>(coef));
    const V hi = _mm_loadu_si128(reinterpret_cast<const V *>(coef + 8));
    V d[4] = {Widen(lo, false), Widen(lo, true), Widen(hi, false), Widen(hi, true)};  // rows
    H264DK_TRANSPOSE4(d[0], d[1], d[2], d[3]);  // lanes: rows; vectors: columns
    Idct4Lanes(d);                              // horizontal pass
    H264DK_TRANSPOSE4(d[0], d[1], d[2], d[3]);  // lanes: columns; vectors: rows
    Idct4Lanes(d);                              // vertical pass
    for (int y = 0; y < 4; ++y) {
        uint8_t *p = dst + static_cast<ptrdiff_t>(y) * pitch;
        int32_t pred;
        std::memcpy(&pred, p, 4);
        const int32_t out = _mm_cvtsi128_si32(AddRow(_mm_cvtsi32_si128(pred), d[y], _mm_setzero_si128()));
        std::memcpy(p, &out, 4);
    }
}

__attribute__((target("sse2"))) void IdctResAddPred8x8_x86_ext(uint8_t *dst, const int16_t *coef, int32_t pitch)
{
    V r[2][8], c[2][8], w[2][8];
    for (int i = 0; i < 8; ++i) {  // r[h][i]: row i, columns 4h..4h+3
        const V v = _mm_loadu_si128(reinterpret_cast<const V *>(coef + 8 * i));
        r[0][i] = Widen(v, false);
        r[1][i] = Widen(v, true);
    }
    Transpose8(r, c);  // c[g][k]: column k of rows 4g..4g+3
    Idct8Lanes(c[0]);  // horizontal pass, four rows at once
    Idct8Lanes(c[1]);
    Transpose8(c, w);  // w[h][i]: row i, columns 4h..4h+3
    Idct8Lanes(w[0]);  // vertical pass, four columns at once
    Idct8Lanes(w[1]);
    for (int y = 0; y < 8; ++y) {
        uint8_t *p = dst + static_cast<ptrdiff_t>(y) * pitch;
        const V pred = _mm_loadl_epi64(reinterpret_cast<const V *>(p));
        _mm_storel_epi64(reinterpret_cast<V *>(p), AddRow(pred, w[0][y], w[1][y]));
    }
}

} // extern "C"
