// Luma deblocking with AVX2: the SSE2 kernels' filters on all 16 lines of an edge at once, a
// 16-bit lane per line in one 256-bit vector per column of samples (p3..q3), where the SSE2
// kernels filter two halves of eight. The lane arithmetic is the SSE2 kernels' own, which is
// the portable kernels' arithmetic, so the results are equal sample for sample. The columns are
// gathered and written back as bytes in 128-bit vectors as the SSE2 kernels do (rows of a
// horizontal edge directly, lines of a vertical edge transposed); only the filtering is wide.
// A chroma edge is 8 lines long: the Cb and Cr edges at one place, which share strengths and,
// when both planes have one QP, thresholds, are filtered together, Cb in the low eight lanes.
#include <immintrin.h>

#include <cstring>

#include "kernels/h264d_arch.h"

// Every function from here on is compiled for AVX2 (GCC's target pragma, clang's attribute
// pragma); the table calls them only on processors that have it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

using B = __m128i;  // 16 bytes: one column of 16 lines
using W = __m256i;  // 16 words: the same column widened

inline uint8_t *Line(uint8_t *p, int32_t pitch, int k)
{
    return p + static_cast<ptrdiff_t>(k) * pitch;
}

inline B Load8(const uint8_t *p)
{
    return _mm_loadl_epi64(reinterpret_cast<const B *>(p));
}

inline void Store8(uint8_t *p, B v)
{
    _mm_storel_epi64(reinterpret_cast<B *>(p), v);
}

inline B Load16(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const B *>(p));
}

inline void Store16(uint8_t *p, B v)
{
    _mm_storeu_si128(reinterpret_cast<B *>(p), v);
}

inline W Widen(B v)
{
    return _mm256_cvtepu8_epi16(v);
}

// Back to bytes (every lane is 0..255 after the filters), lines in order.
inline B Narrow(W v)
{
    const W packed = _mm256_packus_epi16(v, v);  // bytes 0..7 | 0..7 ; 8..15 | 8..15
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

inline W Set1(int32_t v)
{
    return _mm256_set1_epi16(static_cast<int16_t>(v));
}

// All ones in the lanes where |a - b| < limit.
inline W Within(W a, W b, W limit)
{
    return _mm256_cmpgt_epi16(limit, _mm256_abs_epi16(_mm256_sub_epi16(a, b)));
}

inline W Clip3(W lo, W hi, W v)
{
    return _mm256_min_epi16(_mm256_max_epi16(v, lo), hi);
}

inline W Neg(W v)
{
    return _mm256_sub_epi16(_mm256_setzero_si256(), v);
}

// mask ? a : b, lane by lane (masks are all ones or all zeros per lane).
inline W Select(W mask, W a, W b)
{
    return _mm256_blendv_epi8(b, a, mask);
}

// The normal filter's p0/q0 change: Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3).
inline W Delta(W p1, W p0, W q0, W q1, W tc)
{
    const W d = _mm256_add_epi16(_mm256_slli_epi16(_mm256_sub_epi16(q0, p0), 2), _mm256_sub_epi16(p1, q1));
    return Clip3(Neg(tc), tc, _mm256_srai_epi16(_mm256_add_epi16(d, Set1(4)), 3));
}

// tc0 of each line: four lines per value.
inline W LumaTc(const int8_t *tc0)
{
    const int16_t a = tc0[0], b = tc0[1], c = tc0[2], d = tc0[3];
    return _mm256_setr_epi16(a, a, a, a, b, b, b, b, c, c, c, c, d, d, d, d);
}

// Normal luma filter of 16 lines (columns p2..q2 in c[1..6]); t0 is tc0 per lane, -1 off.
[[gnu::always_inline]] inline void LumaLt4Lanes(W c[8], W alpha, W beta, W t0)
{
    const W p2 = c[1], p1 = c[2], p0 = c[3], q0 = c[4], q1 = c[5], q2 = c[6];
    W on = _mm256_and_si256(_mm256_cmpgt_epi16(t0, Set1(-1)), Within(p0, q0, alpha));
    on = _mm256_and_si256(on, _mm256_and_si256(Within(p1, p0, beta), Within(q1, q0, beta)));
    const W ap = _mm256_and_si256(on, Within(p2, p0, beta));
    const W aq = _mm256_and_si256(on, Within(q2, q0, beta));
    const W tc = _mm256_sub_epi16(_mm256_sub_epi16(t0, ap), aq);  // masks are -1: tc0 + ap + aq
    const W delta = _mm256_and_si256(on, Delta(p1, p0, q0, q1, tc));
    const W avg = _mm256_avg_epu16(p0, q0);
    const W dp = _mm256_srai_epi16(_mm256_sub_epi16(_mm256_add_epi16(p2, avg), _mm256_slli_epi16(p1, 1)), 1);
    const W dq = _mm256_srai_epi16(_mm256_sub_epi16(_mm256_add_epi16(q2, avg), _mm256_slli_epi16(q1, 1)), 1);
    c[2] = _mm256_add_epi16(p1, _mm256_and_si256(ap, Clip3(Neg(t0), t0, dp)));
    c[3] = _mm256_add_epi16(p0, delta);
    c[4] = _mm256_sub_epi16(q0, delta);
    c[5] = _mm256_add_epi16(q1, _mm256_and_si256(aq, Clip3(Neg(t0), t0, dq)));
}

// The strong filter's samples of one side of the edge and the weak filter's first one: x0..x3
// the side's samples from the edge outwards, y0 and y1 the other side's first two.
struct Side {
    W strong0, strong1, strong2, weak0;
};

[[gnu::always_inline]] inline Side FilterSide(W x3, W x2, W x1, W x0, W y0, W y1)
{
    const W two = Set1(2), four = Set1(4);
    const W sum = _mm256_add_epi16(_mm256_add_epi16(x2, x1), _mm256_add_epi16(x0, y0));  // x2 + x1 + x0 + y0
    Side s;
    s.strong0 = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(sum, sum), _mm256_sub_epi16(y1, x2)), four), 3);
    s.strong1 = _mm256_srai_epi16(_mm256_add_epi16(sum, two), 2);
    s.strong2 = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(_mm256_add_epi16(x3, x2), 1), sum), four), 3);
    s.weak0 = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(x1, 1), _mm256_add_epi16(x0, y1)), two), 2);
    return s;
}

// Strong luma filter of 16 lines (columns p3..q3 in c[0..7]).
[[gnu::always_inline]] inline void LumaEq4Lanes(W c[8], W alpha, W beta)
{
    const W p3 = c[0], p2 = c[1], p1 = c[2], p0 = c[3], q0 = c[4], q1 = c[5], q2 = c[6], q3 = c[7];
    const W on =
        _mm256_and_si256(Within(p0, q0, alpha), _mm256_and_si256(Within(p1, p0, beta), Within(q1, q0, beta)));
    const W small = _mm256_and_si256(on, Within(p0, q0, _mm256_add_epi16(_mm256_srai_epi16(alpha, 2), Set1(2))));
    const W sp = _mm256_and_si256(small, Within(p2, p0, beta));
    const W sq = _mm256_and_si256(small, Within(q2, q0, beta));
    const Side p = FilterSide(p3, p2, p1, p0, q0, q1);
    const Side q = FilterSide(q3, q2, q1, q0, p0, p1);
    c[1] = Select(sp, p.strong2, p2);
    c[2] = Select(sp, p.strong1, p1);
    c[3] = Select(sp, p.strong0, Select(on, p.weak0, p0));
    c[4] = Select(sq, q.strong0, Select(on, q.weak0, q0));
    c[5] = Select(sq, q.strong1, q1);
    c[6] = Select(sq, q.strong2, q2);
}

// 16 lines of 8 bytes (p3..q3 of each line) into 8 byte columns of 16 lines.
[[gnu::always_inline]] inline void LoadLines16x8(uint8_t *p, int32_t pitch, B col[8])
{
    B a[8];
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm_unpacklo_epi8(Load8(Line(p, pitch, 2 * i)), Load8(Line(p, pitch, 2 * i + 1)));
    }
    B b[8];
    for (int j = 0; j < 4; ++j) {
        b[2 * j] = _mm_unpacklo_epi16(a[2 * j], a[2 * j + 1]);      // columns 0..3 of lines 4j..4j+3
        b[2 * j + 1] = _mm_unpackhi_epi16(a[2 * j], a[2 * j + 1]);  // columns 4..7
    }
    B d[8];
    for (int m = 0; m < 2; ++m) {
        d[4 * m + 0] = _mm_unpacklo_epi32(b[4 * m + 0], b[4 * m + 2]);  // columns 0, 1 of lines 8m..8m+7
        d[4 * m + 1] = _mm_unpackhi_epi32(b[4 * m + 0], b[4 * m + 2]);  // columns 2, 3
        d[4 * m + 2] = _mm_unpacklo_epi32(b[4 * m + 1], b[4 * m + 3]);  // columns 4, 5
        d[4 * m + 3] = _mm_unpackhi_epi32(b[4 * m + 1], b[4 * m + 3]);  // columns 6, 7
    }
    for (int k = 0; k < 4; ++k) {
        col[2 * k] = _mm_unpacklo_epi64(d[k], d[4 + k]);
        col[2 * k + 1] = _mm_unpackhi_epi64(d[k], d[4 + k]);
    }
}

// 8 byte columns of 16 lines back into 16 lines of 8 bytes.
[[gnu::always_inline]] inline void StoreLines16x8(uint8_t *p, int32_t pitch, const B col[8])
{
    for (int half = 0; half < 2; ++half) {
        B e[4];
        for (int k = 0; k < 4; ++k) {
            e[k] = half == 0 ? _mm_unpacklo_epi8(col[2 * k], col[2 * k + 1])
                             : _mm_unpackhi_epi8(col[2 * k], col[2 * k + 1]);
        }
        const B left[2] = {_mm_unpacklo_epi16(e[0], e[1]), _mm_unpackhi_epi16(e[0], e[1])};   // columns 0..3
        const B right[2] = {_mm_unpacklo_epi16(e[2], e[3]), _mm_unpackhi_epi16(e[2], e[3])};  // columns 4..7
        for (int q = 0; q < 2; ++q) {
            const B lo = _mm_unpacklo_epi32(left[q], right[q]);  // lines 4q, 4q + 1
            const B hi = _mm_unpackhi_epi32(left[q], right[q]);  // lines 4q + 2, 4q + 3
            const int line = 8 * half + 4 * q;
            Store8(Line(p, pitch, line), lo);
            Store8(Line(p, pitch, line + 1), _mm_srli_si128(lo, 8));
            Store8(Line(p, pitch, line + 2), hi);
            Store8(Line(p, pitch, line + 3), _mm_srli_si128(hi, 8));
        }
    }
}

// The byte columns col[from..to) filtered in place.
[[gnu::always_inline]] inline void LumaLt4(B col[8], int32_t alpha, int32_t beta, const int8_t *tc0)
{
    W c[8];
    for (int k = 1; k < 7; ++k) {
        c[k] = Widen(col[k]);
    }
    LumaLt4Lanes(c, Set1(alpha), Set1(beta), LumaTc(tc0));
    for (int k = 2; k < 6; ++k) {
        col[k] = Narrow(c[k]);
    }
}

[[gnu::always_inline]] inline void LumaEq4(B col[8], int32_t alpha, int32_t beta)
{
    W c[8];
    for (int k = 0; k < 8; ++k) {
        c[k] = Widen(col[k]);
    }
    LumaEq4Lanes(c, Set1(alpha), Set1(beta));
    for (int k = 1; k < 7; ++k) {
        col[k] = Narrow(c[k]);
    }
}

// ---- Chroma: the Cb and Cr edges of one place, 8 lines each ----

// tC0 of each line, two lines per value, the same for both planes.
inline W ChromaPairTc(const int8_t *tc0)
{
    const int16_t a = tc0[0], b = tc0[1], c = tc0[2], d = tc0[3];
    return _mm256_setr_epi16(a, a, b, b, c, c, d, d, a, a, b, b, c, c, d, d);
}

// Normal chroma filter (columns p1..q1 in c[0..3]); tC is tc0 + 1.
[[gnu::always_inline]] inline void ChromaLt4Lanes(W c[4], W alpha, W beta, W t0)
{
    const W p1 = c[0], p0 = c[1], q0 = c[2], q1 = c[3];
    W on = _mm256_and_si256(_mm256_cmpgt_epi16(t0, Set1(-1)), Within(p0, q0, alpha));
    on = _mm256_and_si256(on, _mm256_and_si256(Within(p1, p0, beta), Within(q1, q0, beta)));
    const W delta = _mm256_and_si256(on, Delta(p1, p0, q0, q1, _mm256_add_epi16(t0, Set1(1))));
    c[1] = _mm256_add_epi16(p0, delta);
    c[2] = _mm256_sub_epi16(q0, delta);
}

// Strong chroma filter.
[[gnu::always_inline]] inline void ChromaEq4Lanes(W c[4], W alpha, W beta)
{
    const W p1 = c[0], p0 = c[1], q0 = c[2], q1 = c[3];
    const W two = Set1(2);
    const W on =
        _mm256_and_si256(Within(p0, q0, alpha), _mm256_and_si256(Within(p1, p0, beta), Within(q1, q0, beta)));
    const W np = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(p1, 1), _mm256_add_epi16(p0, q1)), two), 2);
    const W nq = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(q1, 1), _mm256_add_epi16(q0, p1)), two), 2);
    c[1] = Select(on, np, p0);
    c[2] = Select(on, nq, q0);
}

inline B Load4(const uint8_t *p)
{
    int32_t x;
    std::memcpy(&x, p, sizeof x);
    return _mm_cvtsi32_si128(x);
}

inline void Store4(uint8_t *p, B v)
{
    const int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, sizeof x);
}

// 8 lines of 4 bytes (p1..q1) into 4 columns of 8 lines (the low bytes of each).
[[gnu::always_inline]] inline void LoadLines8x4(uint8_t *p, int32_t pitch, B col[4])
{
    B a[4];
    for (int i = 0; i < 4; ++i) {
        a[i] = _mm_unpacklo_epi8(Load4(Line(p, pitch, 2 * i)), Load4(Line(p, pitch, 2 * i + 1)));
    }
    const B b0 = _mm_unpacklo_epi16(a[0], a[1]);  // columns 0..3 of lines 0..3
    const B b1 = _mm_unpacklo_epi16(a[2], a[3]);  // lines 4..7
    const B d0 = _mm_unpacklo_epi32(b0, b1);      // columns 0, 1
    const B d1 = _mm_unpackhi_epi32(b0, b1);      // columns 2, 3
    col[0] = d0;
    col[1] = _mm_srli_si128(d0, 8);
    col[2] = d1;
    col[3] = _mm_srli_si128(d1, 8);
}

// The 4 columns of 8 lines (low bytes) back into 8 lines of 4 bytes.
[[gnu::always_inline]] inline void StoreLines8x4(uint8_t *p, int32_t pitch, const B col[4])
{
    const B e0 = _mm_unpacklo_epi8(col[0], col[1]);
    const B e1 = _mm_unpacklo_epi8(col[2], col[3]);
    B f[2] = {_mm_unpacklo_epi16(e0, e1), _mm_unpackhi_epi16(e0, e1)};  // lines 0..3, 4..7
    for (int i = 0; i < 8; ++i) {
        Store4(Line(p, pitch, i), f[i >> 2]);
        f[i >> 2] = _mm_srli_si128(f[i >> 2], 4);
    }
}

// Columns of both planes (Cb's lines in the low 8 bytes of cb[k], Cr's in cr[k]) filtered in
// place: p0 and q0 change.
template <typename Filter>
[[gnu::always_inline]] inline void ChromaPair(B cb[4], B cr[4], Filter filter)
{
    W c[4];
    for (int k = 0; k < 4; ++k) {
        c[k] = Widen(_mm_unpacklo_epi64(cb[k], cr[k]));
    }
    filter(c);
    for (int k = 1; k < 3; ++k) {
        const B both = Narrow(c[k]);
        cb[k] = both;
        cr[k] = _mm_srli_si128(both, 8);
    }
}

template <typename Filter>
[[gnu::always_inline]] inline void ChromaPairV(uint8_t *cb, uint8_t *cr, int32_t pitch, Filter filter)
{
    B b[4], r[4];
    for (int k = 0; k < 4; ++k) {
        b[k] = Load8(Line(cb, pitch, k - 2));
        r[k] = Load8(Line(cr, pitch, k - 2));
    }
    ChromaPair(b, r, filter);
    Store8(Line(cb, pitch, -1), b[1]);
    Store8(cb, b[2]);
    Store8(Line(cr, pitch, -1), r[1]);
    Store8(cr, r[2]);
}

template <typename Filter>
[[gnu::always_inline]] inline void ChromaPairH(uint8_t *cb, uint8_t *cr, int32_t pitch, Filter filter)
{
    B b[4], r[4];
    LoadLines8x4(cb - 2, pitch, b);
    LoadLines8x4(cr - 2, pitch, r);
    ChromaPair(b, r, filter);
    StoreLines8x4(cb - 2, pitch, b);
    StoreLines8x4(cr - 2, pitch, r);
}

} // namespace

extern "C" {

void DeblockChromaPairLt4V_avx2(uint8_t *cb, uint8_t *cr, int32_t pitch, int32_t alpha, int32_t beta,
                                const int8_t *tc0)
{
    const W a = Set1(alpha), b = Set1(beta), t = ChromaPairTc(tc0);
    ChromaPairV(cb, cr, pitch, [&](W c[4]) { ChromaLt4Lanes(c, a, b, t); });
}

void DeblockChromaPairEq4V_avx2(uint8_t *cb, uint8_t *cr, int32_t pitch, int32_t alpha, int32_t beta)
{
    const W a = Set1(alpha), b = Set1(beta);
    ChromaPairV(cb, cr, pitch, [&](W c[4]) { ChromaEq4Lanes(c, a, b); });
}

void DeblockChromaPairLt4H_avx2(uint8_t *cb, uint8_t *cr, int32_t pitch, int32_t alpha, int32_t beta,
                                const int8_t *tc0)
{
    const W a = Set1(alpha), b = Set1(beta), t = ChromaPairTc(tc0);
    ChromaPairH(cb, cr, pitch, [&](W c[4]) { ChromaLt4Lanes(c, a, b, t); });
}

void DeblockChromaPairEq4H_avx2(uint8_t *cb, uint8_t *cr, int32_t pitch, int32_t alpha, int32_t beta)
{
    const W a = Set1(alpha), b = Set1(beta);
    ChromaPairH(cb, cr, pitch, [&](W c[4]) { ChromaEq4Lanes(c, a, b); });
}

void DeblockLumaLt4V_avx2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    B col[8];
    col[0] = col[7] = _mm_setzero_si128();  // p3 and q3: not read by the normal filter
    for (int k = 1; k < 7; ++k) {
        col[k] = Load16(Line(pix, pitch, k - 4));
    }
    LumaLt4(col, alpha, beta, tc0);
    for (int k = 2; k < 6; ++k) {
        Store16(Line(pix, pitch, k - 4), col[k]);
    }
}

void DeblockLumaEq4V_avx2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta)
{
    B col[8];
    for (int k = 0; k < 8; ++k) {
        col[k] = Load16(Line(pix, pitch, k - 4));
    }
    LumaEq4(col, alpha, beta);
    for (int k = 1; k < 7; ++k) {
        Store16(Line(pix, pitch, k - 4), col[k]);
    }
}

void DeblockLumaLt4H_avx2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    B col[8];
    LoadLines16x8(pix - 4, pitch, col);
    LumaLt4(col, alpha, beta, tc0);
    StoreLines16x8(pix - 4, pitch, col);
}

void DeblockLumaEq4H_avx2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta)
{
    B col[8];
    LoadLines16x8(pix - 4, pitch, col);
    LumaEq4(col, alpha, beta);
    StoreLines16x8(pix - 4, pitch, col);
}

} // extern "C"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
