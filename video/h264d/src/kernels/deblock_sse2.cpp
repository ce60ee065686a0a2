// Deblocking with SSE2: the portable kernels' filters, computed on eight lines at a time in
// 16-bit lanes, so every intermediate value is the portable one and the results are equal
// sample for sample. An edge is held as the columns of samples across it (p3..q3, one vector
// each, a lane per line): a horizontal edge loads its rows as those columns directly, a
// vertical edge loads its lines and transposes them. Only the samples a filter may change are
// written back, except that a transposed luma line is stored whole (p3 and q3 unchanged).
#include <emmintrin.h>

#include <cstring>

#include "kernels/h264d_arch.h"

namespace {

using V = __m128i;

inline const uint8_t *Line(const uint8_t *p, int32_t pitch, int k)
{
    return p + static_cast<ptrdiff_t>(k) * pitch;
}

inline uint8_t *Line(uint8_t *p, int32_t pitch, int k)
{
    return p + static_cast<ptrdiff_t>(k) * pitch;
}

inline V Load4(const uint8_t *p)
{
    int32_t x;
    std::memcpy(&x, p, sizeof x);
    return _mm_cvtsi32_si128(x);
}

inline void Store4(uint8_t *p, V v)
{
    const int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, sizeof x);
}

inline V Load8(const uint8_t *p)
{
    return _mm_loadl_epi64(reinterpret_cast<const V *>(p));
}

inline void Store8(uint8_t *p, V v)
{
    _mm_storel_epi64(reinterpret_cast<V *>(p), v);
}

inline V Load16(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const V *>(p));
}

inline void Store16(uint8_t *p, V v)
{
    _mm_storeu_si128(reinterpret_cast<V *>(p), v);
}

inline V Lo16(V v)
{
    return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}

inline V Hi16(V v)
{
    return _mm_unpackhi_epi8(v, _mm_setzero_si128());
}

// All ones in the lanes where |a - b| < limit.
inline V Within(V a, V b, V limit)
{
    const V d = _mm_sub_epi16(a, b);
    const V abs = _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
    return _mm_cmpgt_epi16(limit, abs);
}

inline V Clip3(V lo, V hi, V v)
{
    return _mm_min_epi16(_mm_max_epi16(v, lo), hi);
}

inline V Neg(V v)
{
    return _mm_sub_epi16(_mm_setzero_si128(), v);
}

// mask ? a : b, lane by lane.
inline V Select(V mask, V a, V b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The normal filter's p0/q0 change: Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3).
inline V Delta(V p1, V p0, V q0, V q1, V tc)
{
    const V d = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1));
    return Clip3(Neg(tc), tc, _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(4)), 3));
}

// Normal luma filter of eight lines (columns p2..q2 in c[1..6]); t0 is tc0 per lane, -1 off.
[[gnu::always_inline]] inline void LumaLt4Lanes(V c[8], V alpha, V beta, V t0)
{
    const V p2 = c[1], p1 = c[2], p0 = c[3], q0 = c[4], q1 = c[5], q2 = c[6];
    V on = _mm_and_si128(_mm_cmpgt_epi16(t0, _mm_set1_epi16(-1)), Within(p0, q0, alpha));
    on = _mm_and_si128(on, _mm_and_si128(Within(p1, p0, beta), Within(q1, q0, beta)));
    const V ap = _mm_and_si128(on, Within(p2, p0, beta));
    const V aq = _mm_and_si128(on, Within(q2, q0, beta));
    const V tc = _mm_sub_epi16(_mm_sub_epi16(t0, ap), aq);  // masks are -1: tc0 + ap + aq
    const V delta = _mm_and_si128(on, Delta(p1, p0, q0, q1, tc));
    const V avg = _mm_avg_epu16(p0, q0);
    const V dp = _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(p2, avg), _mm_slli_epi16(p1, 1)), 1);
    const V dq = _mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(q2, avg), _mm_slli_epi16(q1, 1)), 1);
    c[2] = _mm_add_epi16(p1, _mm_and_si128(ap, Clip3(Neg(t0), t0, dp)));
    c[3] = _mm_add_epi16(p0, delta);
    c[4] = _mm_sub_epi16(q0, delta);
    c[5] = _mm_add_epi16(q1, _mm_and_si128(aq, Clip3(Neg(t0), t0, dq)));
}

// The strong filter's samples of one side of the edge and the weak filter's first one: x0..x3
// the side's samples from the edge outwards, y0 and y1 the other side's first two.
struct Side {
    V strong0, strong1, strong2, weak0;
};

[[gnu::always_inline]] inline Side FilterSide(V x3, V x2, V x1, V x0, V y0, V y1)
{
    const V two = _mm_set1_epi16(2), four = _mm_set1_epi16(4);
    const V sum = _mm_add_epi16(_mm_add_epi16(x2, x1), _mm_add_epi16(x0, y0));  // x2 + x1 + x0 + y0
    Side s;
    s.strong0 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(sum, sum), _mm_sub_epi16(y1, x2)), four), 3);
    s.strong1 = _mm_srai_epi16(_mm_add_epi16(sum, two), 2);
    s.strong2 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(x3, x2), 1), sum), four), 3);
    s.weak0 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(x1, 1), _mm_add_epi16(x0, y1)), two), 2);
    return s;
}

// Strong luma filter of eight lines (columns p3..q3 in c[0..7]).
[[gnu::always_inline]] inline void LumaEq4Lanes(V c[8], V alpha, V beta)
{
    const V p3 = c[0], p2 = c[1], p1 = c[2], p0 = c[3], q0 = c[4], q1 = c[5], q2 = c[6], q3 = c[7];
    const V two = _mm_set1_epi16(2);
    V on = _mm_and_si128(Within(p0, q0, alpha), _mm_and_si128(Within(p1, p0, beta), Within(q1, q0, beta)));
    const V small = _mm_and_si128(on, Within(p0, q0, _mm_add_epi16(_mm_srai_epi16(alpha, 2), two)));
    const V sp = _mm_and_si128(small, Within(p2, p0, beta));
    const V sq = _mm_and_si128(small, Within(q2, q0, beta));
    const Side p = FilterSide(p3, p2, p1, p0, q0, q1);
    const Side q = FilterSide(q3, q2, q1, q0, p0, p1);
    c[1] = Select(sp, p.strong2, p2);
    c[2] = Select(sp, p.strong1, p1);
    c[3] = Select(sp, p.strong0, Select(on, p.weak0, p0));
    c[4] = Select(sq, q.strong0, Select(on, q.weak0, q0));
    c[5] = Select(sq, q.strong1, q1);
    c[6] = Select(sq, q.strong2, q2);
}

// Normal chroma filter of eight lines (columns p1..q1 in c[0..3]); tC is tc0 + 1.
[[gnu::always_inline]] inline void ChromaLt4Lanes(V c[4], V alpha, V beta, V t0)
{
    const V p1 = c[0], p0 = c[1], q0 = c[2], q1 = c[3];
    V on = _mm_and_si128(_mm_cmpgt_epi16(t0, _mm_set1_epi16(-1)), Within(p0, q0, alpha));
    on = _mm_and_si128(on, _mm_and_si128(Within(p1, p0, beta), Within(q1, q0, beta)));
    const V delta = _mm_and_si128(on, Delta(p1, p0, q0, q1, _mm_add_epi16(t0, _mm_set1_epi16(1))));
    c[1] = _mm_add_epi16(p0, delta);
    c[2] = _mm_sub_epi16(q0, delta);
}

// Strong chroma filter of eight lines.
[[gnu::always_inline]] inline void ChromaEq4Lanes(V c[4], V alpha, V beta)
{
    const V p1 = c[0], p0 = c[1], q0 = c[2], q1 = c[3];
    const V two = _mm_set1_epi16(2);
    const V on = _mm_and_si128(Within(p0, q0, alpha), _mm_and_si128(Within(p1, p0, beta), Within(q1, q0, beta)));
    const V np = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p1, 1), _mm_add_epi16(p0, q1)), two), 2);
    const V nq = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(q1, 1), _mm_add_epi16(q0, p1)), two), 2);
    c[1] = Select(on, np, p0);
    c[2] = Select(on, nq, q0);
}

// ---- Luma: columns of 16 lines as bytes, filtered in two halves of eight ----

// tc0 of lines 8 * half .. 8 * half + 7 (four lines each).
inline V LumaTc(const int8_t *tc0, int half)
{
    const int16_t a = tc0[2 * half], b = tc0[2 * half + 1];
    return _mm_set_epi16(b, b, b, b, a, a, a, a);
}

// Filters the byte columns col[from..to) of 16 lines with one of the 8-lane filters.
template <typename Filter>
[[gnu::always_inline]] inline void LumaColumns(V col[8], int from, int to, Filter filter)
{
    V c[8], first[8];
    for (int k = from; k < to; ++k) {
        c[k] = Lo16(col[k]);
    }
    filter(c, 0);
    for (int k = from; k < to; ++k) {
        first[k] = c[k];
        c[k] = Hi16(col[k]);
    }
    filter(c, 1);
    for (int k = from; k < to; ++k) {
        col[k] = _mm_packus_epi16(first[k], c[k]);
    }
}

// 16 lines of 8 bytes (p3..q3 of each line) into 8 columns of 16 lines.
[[gnu::always_inline]] inline void LoadLines16x8(const uint8_t *p, int32_t pitch, V col[8])
{
    V a[8];
    for (int i = 0; i < 8; ++i) {
        a[i] = _mm_unpacklo_epi8(Load8(Line(p, pitch, 2 * i)), Load8(Line(p, pitch, 2 * i + 1)));
    }
    V b[8];
    for (int j = 0; j < 4; ++j) {
        b[2 * j] = _mm_unpacklo_epi16(a[2 * j], a[2 * j + 1]);      // columns 0..3 of lines 4j..4j+3
        b[2 * j + 1] = _mm_unpackhi_epi16(a[2 * j], a[2 * j + 1]);  // columns 4..7
    }
    V d[8];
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

// 8 columns of 16 lines back into 16 lines of 8 bytes.
[[gnu::always_inline]] inline void StoreLines16x8(uint8_t *p, int32_t pitch, const V col[8])
{
    for (int half = 0; half < 2; ++half) {
        V e[4];
        for (int k = 0; k < 4; ++k) {
            e[k] = half == 0 ? _mm_unpacklo_epi8(col[2 * k], col[2 * k + 1])
                             : _mm_unpackhi_epi8(col[2 * k], col[2 * k + 1]);
        }
        const V left[2] = {_mm_unpacklo_epi16(e[0], e[1]), _mm_unpackhi_epi16(e[0], e[1])};   // columns 0..3
        const V right[2] = {_mm_unpacklo_epi16(e[2], e[3]), _mm_unpackhi_epi16(e[2], e[3])};  // columns 4..7
        for (int q = 0; q < 2; ++q) {
            const V lo = _mm_unpacklo_epi32(left[q], right[q]);  // lines 4q, 4q + 1
            const V hi = _mm_unpackhi_epi32(left[q], right[q]);  // lines 4q + 2, 4q + 3
            const int line = 8 * half + 4 * q;
            Store8(Line(p, pitch, line), lo);
            Store8(Line(p, pitch, line + 1), _mm_srli_si128(lo, 8));
            Store8(Line(p, pitch, line + 2), hi);
            Store8(Line(p, pitch, line + 3), _mm_srli_si128(hi, 8));
        }
    }
}

[[gnu::always_inline]] inline void LumaLt4(V col[8], int32_t alpha, int32_t beta, const int8_t *tc0)
{
    const V a = _mm_set1_epi16(static_cast<int16_t>(alpha)), b = _mm_set1_epi16(static_cast<int16_t>(beta));
    LumaColumns(col, 1, 7, [&](V c[8], int half) { LumaLt4Lanes(c, a, b, LumaTc(tc0, half)); });
}

[[gnu::always_inline]] inline void LumaEq4(V col[8], int32_t alpha, int32_t beta)
{
    const V a = _mm_set1_epi16(static_cast<int16_t>(alpha)), b = _mm_set1_epi16(static_cast<int16_t>(beta));
    LumaColumns(col, 0, 8, [&](V c[8], int) { LumaEq4Lanes(c, a, b); });
}

// ---- Chroma: 8 lines, columns p1..q1 ----

inline V ChromaTc(const int8_t *tc0)
{
    return _mm_set_epi16(tc0[3], tc0[3], tc0[2], tc0[2], tc0[1], tc0[1], tc0[0], tc0[0]);
}

// 8 lines of 4 bytes (p1..q1) into 4 columns of 8 lines (the low bytes of each).
[[gnu::always_inline]] inline void LoadLines8x4(const uint8_t *p, int32_t pitch, V col[4])
{
    V a[4];
    for (int i = 0; i < 4; ++i) {
        a[i] = _mm_unpacklo_epi8(Load4(Line(p, pitch, 2 * i)), Load4(Line(p, pitch, 2 * i + 1)));
    }
    const V b0 = _mm_unpacklo_epi16(a[0], a[1]);  // columns 0..3 of lines 0..3
    const V b1 = _mm_unpacklo_epi16(a[2], a[3]);  // lines 4..7
    const V d0 = _mm_unpacklo_epi32(b0, b1);      // columns 0, 1
    const V d1 = _mm_unpackhi_epi32(b0, b1);      // columns 2, 3
    col[0] = d0;
    col[1] = _mm_srli_si128(d0, 8);
    col[2] = d1;
    col[3] = _mm_srli_si128(d1, 8);
}

[[gnu::always_inline]] inline void StoreLines8x4(uint8_t *p, int32_t pitch, const V col[4])
{
    const V e0 = _mm_unpacklo_epi8(col[0], col[1]);
    const V e1 = _mm_unpacklo_epi8(col[2], col[3]);
    V f[2] = {_mm_unpacklo_epi16(e0, e1), _mm_unpackhi_epi16(e0, e1)};  // lines 0..3, 4..7
    for (int i = 0; i < 8; ++i) {
        Store4(Line(p, pitch, i), f[i >> 2]);
        f[i >> 2] = _mm_srli_si128(f[i >> 2], 4);
    }
}

template <typename Filter>
[[gnu::always_inline]] inline void ChromaColumns(V col[4], Filter filter)
{
    V c[4];
    for (int k = 0; k < 4; ++k) {
        c[k] = Lo16(col[k]);
    }
    filter(c);
    col[1] = _mm_packus_epi16(c[1], c[1]);
    col[2] = _mm_packus_epi16(c[2], c[2]);
}

} // namespace

extern "C" {

void DeblockLumaLt4V_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    V col[8];
    col[0] = col[7] = _mm_setzero_si128();  // p3 and q3: not read by the normal filter
    for (int k = 1; k < 7; ++k) {
        col[k] = Load16(Line(pix, pitch, k - 4));
    }
    LumaLt4(col, alpha, beta, tc0);
    for (int k = 2; k < 6; ++k) {
        Store16(Line(pix, pitch, k - 4), col[k]);
    }
}

void DeblockLumaEq4V_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta)
{
    V col[8];
    for (int k = 0; k < 8; ++k) {
        col[k] = Load16(Line(pix, pitch, k - 4));
    }
    LumaEq4(col, alpha, beta);
    for (int k = 1; k < 7; ++k) {
        Store16(Line(pix, pitch, k - 4), col[k]);
    }
}

void DeblockLumaLt4H_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    V col[8];
    LoadLines16x8(pix - 4, pitch, col);
    LumaLt4(col, alpha, beta, tc0);
    StoreLines16x8(pix - 4, pitch, col);
}

void DeblockLumaEq4H_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta)
{
    V col[8];
    LoadLines16x8(pix - 4, pitch, col);
    LumaEq4(col, alpha, beta);
    StoreLines16x8(pix - 4, pitch, col);
}

void DeblockChromaLt4V_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    V col[4];
    for (int k = 0; k < 4; ++k) {
        col[k] = Load8(Line(pix, pitch, k - 2));
    }
    const V a = _mm_set1_epi16(static_cast<int16_t>(alpha)), b = _mm_set1_epi16(static_cast<int16_t>(beta));
    ChromaColumns(col, [&](V c[4]) { ChromaLt4Lanes(c, a, b, ChromaTc(tc0)); });
    Store8(Line(pix, pitch, -1), col[1]);
    Store8(pix, col[2]);
}

void DeblockChromaEq4V_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta)
{
    V col[4];
    for (int k = 0; k < 4; ++k) {
        col[k] = Load8(Line(pix, pitch, k - 2));
    }
    const V a = _mm_set1_epi16(static_cast<int16_t>(alpha)), b = _mm_set1_epi16(static_cast<int16_t>(beta));
    ChromaColumns(col, [&](V c[4]) { ChromaEq4Lanes(c, a, b); });
    Store8(Line(pix, pitch, -1), col[1]);
    Store8(pix, col[2]);
}

void DeblockChromaLt4H_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta, const int8_t *tc0)
{
    V col[4];
    LoadLines8x4(pix - 2, pitch, col);
    const V a = _mm_set1_epi16(static_cast<int16_t>(alpha)), b = _mm_set1_epi16(static_cast<int16_t>(beta));
    ChromaColumns(col, [&](V c[4]) { ChromaLt4Lanes(c, a, b, ChromaTc(tc0)); });
    StoreLines8x4(pix - 2, pitch, col);
}

void DeblockChromaEq4H_sse2(uint8_t *pix, int32_t pitch, int32_t alpha, int32_t beta)
{
    V col[4];
    LoadLines8x4(pix - 2, pitch, col);
    const V a = _mm_set1_epi16(static_cast<int16_t>(alpha)), b = _mm_set1_epi16(static_cast<int16_t>(beta));
    ChromaColumns(col, [&](V c[4]) { ChromaEq4Lanes(c, a, b); });
    StoreLines8x4(pix - 2, pitch, col);
}

} // extern "C"
