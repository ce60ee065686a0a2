// The 4x4 residual transform and add for the four blocks of an 8x8 square at once with AVX2:
// the two-block SSE2 form's arithmetic with the upper pair of blocks in the low 128-bit half
// of each vector and the lower pair in the high half. Every step of that form works within a
// half (the unpacks and shifts of AVX2 do too), so each block's samples are those of the SSE2
// form, which are the portable kernel's. Four blocks where only their DCs count (most chroma
// planes) take a DC form of their own, and a square with a coefficient beyond the 16-bit
// lanes' limit the SSE2 pair form, which hands such a block on to the wide kernel.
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

constexpr int16_t kNarrowLimit = 2048;

inline void Idct4(Y &d0, Y &d1, Y &d2, Y &d3)
{
    const Y e = _mm256_add_epi16(d0, d2);
    const Y f = _mm256_sub_epi16(d0, d2);
    const Y g = _mm256_sub_epi16(_mm256_srai_epi16(d1, 1), d3);
    const Y h = _mm256_add_epi16(d1, _mm256_srai_epi16(d3, 1));
    d0 = _mm256_add_epi16(e, h);
    d1 = _mm256_add_epi16(f, g);
    d2 = _mm256_sub_epi16(f, g);
    d3 = _mm256_sub_epi16(e, h);
}

// Within each 128-bit half: two blocks side by side, the left one's rows in the low four
// lanes; each 4x4 transposed in place.
inline void TransposePairs(Y &a, Y &b, Y &c, Y &d)
{
    const Y t0 = _mm256_unpacklo_epi16(a, b), t1 = _mm256_unpackhi_epi16(a, b);
    const Y t2 = _mm256_unpacklo_epi16(c, d), t3 = _mm256_unpackhi_epi16(c, d);
    const Y u0 = _mm256_unpacklo_epi32(t0, t2);
    const Y u1 = _mm256_unpackhi_epi32(t0, t2);
    const Y u2 = _mm256_unpacklo_epi32(t1, t3);
    const Y u3 = _mm256_unpackhi_epi32(t1, t3);
    a = _mm256_unpacklo_epi64(u0, u2);
    b = _mm256_unpackhi_epi64(u0, u2);
    c = _mm256_unpacklo_epi64(u1, u3);
    d = _mm256_unpackhi_epi64(u1, u3);
}

inline V Load8(const uint8_t *p)
{
    return _mm_loadl_epi64(reinterpret_cast<const V *>(p));
}

// Rows k and k + 4 of the square: the residual's row k of the upper pair in the low half and
// of the lower pair in the high half, added to the eight samples of each row.
inline void AddRows(uint8_t *upper, uint8_t *lower, Y residual)
{
    const Y pred = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(Load8(upper), Load8(lower)));
    const Y sum = _mm256_add_epi16(pred, _mm256_srai_epi16(_mm256_add_epi16(residual, _mm256_set1_epi16(32)), 6));
    const Y packed = _mm256_packus_epi16(sum, sum);
    _mm_storel_epi64(reinterpret_cast<V *>(upper), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<V *>(lower), _mm256_extracti128_si256(packed, 1));
}

// Four blocks of which only the DCs count: every sample of block k gets (dc_k + 32) >> 6, taken
// in 32 bits by the portable kernel. Added here as saturating byte additions and subtractions
// of the step clipped to 255 (a larger step saturates the same way), which a 16-bit sum
// computes alike: a DC beyond the range where dc + 32 fits saturates at a step beyond 255 too.
// Two rows a vector, the upper blocks' steps for rows 0-3 and the lower blocks' for rows 4-7.
void DcAddQuad(uint8_t *dst, const int16_t *coef, ptrdiff_t p)
{
    const V dcs = _mm_setr_epi16(coef[0], coef[16], coef[32], coef[48], 0, 0, 0, 0);
    const V steps = _mm_srai_epi16(_mm_adds_epi16(dcs, _mm_set1_epi16(32)), 6);
    const V plus = _mm_packus_epi16(steps, steps);
    const V minus = _mm_packus_epi16(_mm_sub_epi16(_mm_setzero_si128(), steps), _mm_setzero_si128());
    const V upper = _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1);
    const V lower = _mm_setr_epi8(2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2, 2, 3, 3, 3, 3);
    const V plusUpper = _mm_shuffle_epi8(plus, upper), minusUpper = _mm_shuffle_epi8(minus, upper);
    const V plusLower = _mm_shuffle_epi8(plus, lower), minusLower = _mm_shuffle_epi8(minus, lower);
    auto twoRows = [p](uint8_t *row, V add, V sub) {
        const V pred = _mm_unpacklo_epi64(Load8(row), Load8(row + p));
        const V out = _mm_subs_epu8(_mm_adds_epu8(pred, add), sub);
        _mm_storel_epi64(reinterpret_cast<V *>(row), out);
        _mm_storel_epi64(reinterpret_cast<V *>(row + p), _mm_unpackhi_epi64(out, out));
    };
    twoRows(dst, plusUpper, minusUpper);
    twoRows(dst + 2 * p, plusUpper, minusUpper);
    twoRows(dst + 4 * p, plusLower, minusLower);
    twoRows(dst + 6 * p, plusLower, minusLower);
}

}  // namespace

extern "C" void IdctResAdd4x4Quad_avx2(uint8_t *dst, const int16_t *coef, int32_t pitch)
{
    const ptrdiff_t p = pitch;
    // c[k]: eight coefficients of the upper pair (blocks 0 and 1) in the low half and the same
    // eight of the lower pair (blocks 2 and 3) in the high half.
    auto load = [coef](int k) {
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const V *>(coef + 8 * k))),
            _mm_loadu_si128(reinterpret_cast<const V *>(coef + 32 + 8 * k)), 1);
    };
    const Y c0 = load(0), c1 = load(1), c2 = load(2), c3 = load(3);
    const Y noDc = _mm256_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1, -1, -1, 0);
    const Y ac = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(c0, noDc), c1),
                                 _mm256_or_si256(_mm256_and_si256(c2, noDc), c3));
    if (_mm256_testz_si256(ac, ac)) {
        DcAddQuad(dst, coef, p);
        return;
    }
    // Within +-kNarrowLimit: c + limit lies in [0, 2 limit] taken as unsigned, so a saturating
    // subtraction of 2 limit leaves zero, and anything else a lane that is not.
    const Y bias = _mm256_set1_epi16(kNarrowLimit), span = _mm256_set1_epi16(2 * kNarrowLimit);
    auto beyond = [&](Y c) { return _mm256_subs_epu16(_mm256_add_epi16(c, bias), span); };
    const Y wide = _mm256_or_si256(_mm256_or_si256(beyond(c0), beyond(c1)), _mm256_or_si256(beyond(c2), beyond(c3)));
    if (!_mm256_testz_si256(wide, wide)) {
        IdctResAdd4x4Pair_sse2(dst, coef, pitch);
        IdctResAdd4x4Pair_sse2(dst + 4 * p, coef + 32, pitch);
        return;
    }
    Y r0 = _mm256_unpacklo_epi64(c0, c2), r1 = _mm256_unpackhi_epi64(c0, c2);
    Y r2 = _mm256_unpacklo_epi64(c1, c3), r3 = _mm256_unpackhi_epi64(c1, c3);
    TransposePairs(r0, r1, r2, r3);
    Idct4(r0, r1, r2, r3);
    TransposePairs(r0, r1, r2, r3);
    Idct4(r0, r1, r2, r3);
    AddRows(dst, dst + 4 * p, r0);
    AddRows(dst + p, dst + 5 * p, r1);
    AddRows(dst + 2 * p, dst + 6 * p, r2);
    AddRows(dst + 3 * p, dst + 7 * p, r3);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
