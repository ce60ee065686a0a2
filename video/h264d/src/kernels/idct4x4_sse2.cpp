// The 4x4 residual transform and add in 16-bit lanes. The portable kernel keeps its
// intermediate values in 32 bits; with every coefficient within +-2048 none of them leaves 16
// bits (a row pass at most 3.5 x 2048 + 1, a column pass at most 3.5 times that + 1, plus the
// rounding 32), and arithmetic shifts of the same values give the same results, so the samples
// are the portable ones. A block with a larger coefficient, which only damaged streams and
// very fine quantisers give, goes to the 32-bit kernel. A block with only a DC coefficient
// (most chroma blocks, and the luma blocks of an Intra 16x16 macroblock without AC) is one
// step added to every sample.
#include <emmintrin.h>

#include <cstring>

#include "kernels/h264d_arch.h"

namespace {

using V = __m128i;

constexpr int16_t kNarrowLimit = 2048;

// One 1-D 4-point inverse transform over four lanes.
inline void Idct4(V &d0, V &d1, V &d2, V &d3)
{
    const V e = _mm_add_epi16(d0, d2);
    const V f = _mm_sub_epi16(d0, d2);
    const V g = _mm_sub_epi16(_mm_srai_epi16(d1, 1), d3);
    const V h = _mm_add_epi16(d1, _mm_srai_epi16(d3, 1));
    d0 = _mm_add_epi16(e, h);
    d1 = _mm_add_epi16(f, g);
    d2 = _mm_sub_epi16(f, g);
    d3 = _mm_sub_epi16(e, h);
}

// Transpose of the 4x4 matrix held in the low four lanes of a..d.
inline void Transpose(V &a, V &b, V &c, V &d)
{
    const V ab = _mm_unpacklo_epi16(a, b);  // a0 b0 a1 b1 a2 b2 a3 b3
    const V cd = _mm_unpacklo_epi16(c, d);
    const V lo = _mm_unpacklo_epi32(ab, cd);  // column 0, then column 1
    const V hi = _mm_unpackhi_epi32(ab, cd);  // column 2, then column 3
    a = lo;
    b = _mm_unpackhi_epi64(lo, lo);
    c = hi;
    d = _mm_unpackhi_epi64(hi, hi);
}

inline V Load4x16(const int16_t *p)
{
    return _mm_loadl_epi64(reinterpret_cast<const V *>(p));
}

inline void AddRow(uint8_t *dst, V residual)
{
    int32_t pred = 0;
    std::memcpy(&pred, dst, sizeof pred);
    const V sum = _mm_add_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(pred), _mm_setzero_si128()),
                                _mm_srai_epi16(_mm_add_epi16(residual, _mm_set1_epi16(32)), 6));
    const int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
    std::memcpy(dst, &out, sizeof out);
}

// Two blocks side by side, rows of the left one in the low four lanes and of the right one in
// the high four: each 4x4 half transposed in place.
inline void TransposePair(V &a, V &b, V &c, V &d)
{
    const V t0 = _mm_unpacklo_epi16(a, b), t1 = _mm_unpackhi_epi16(a, b);
    const V t2 = _mm_unpacklo_epi16(c, d), t3 = _mm_unpackhi_epi16(c, d);
    const V u0 = _mm_unpacklo_epi32(t0, t2);  // left columns 0, 1
    const V u1 = _mm_unpackhi_epi32(t0, t2);  // left columns 2, 3
    const V u2 = _mm_unpacklo_epi32(t1, t3);  // right columns 0, 1
    const V u3 = _mm_unpackhi_epi32(t1, t3);  // right columns 2, 3
    a = _mm_unpacklo_epi64(u0, u2);
    b = _mm_unpackhi_epi64(u0, u2);
    c = _mm_unpacklo_epi64(u1, u3);
    d = _mm_unpackhi_epi64(u1, u3);
}

inline void AddRow8(uint8_t *dst, V residual)
{
    const V pred = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const V *>(dst)), _mm_setzero_si128());
    const V sum = _mm_add_epi16(pred, _mm_srai_epi16(_mm_add_epi16(residual, _mm_set1_epi16(32)), 6));
    _mm_storel_epi64(reinterpret_cast<V *>(dst), _mm_packus_epi16(sum, sum));
}

// Whether every coefficient but the DC (lane 0 of lo) is zero.
inline bool OnlyDc(V lo, V hi)
{
    const V ac = _mm_or_si128(_mm_slli_si128(_mm_srli_si128(lo, 2), 2), hi);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(ac, _mm_setzero_si128())) == 0xFFFF;
}

// A block with only its DC: both passes spread it unchanged over the 16 positions, so every
// sample gets (dc + 32) >> 6, taken in 32 bits as the portable kernel takes it. The sum is
// clipped to the sample range by saturating adds or subtractions of at most 255 (a larger
// step saturates the same way).
inline int32_t DcStep(int16_t dc)
{
    return (static_cast<int32_t>(dc) + 32) >> 6;
}

// The step as two byte vectors, what to add and what to subtract (one of them zero).
inline void DcVectors(V &plus, V &minus, int32_t lowStep, int32_t highStep)
{
    auto bytes = [](int32_t v) { return static_cast<int8_t>(static_cast<uint8_t>(v > 255 ? 255 : v)); };
    const int32_t lp = lowStep > 0 ? lowStep : 0, lm = lowStep < 0 ? -lowStep : 0;
    const int32_t hp = highStep > 0 ? highStep : 0, hm = highStep < 0 ? -highStep : 0;
    plus = _mm_unpacklo_epi32(_mm_set1_epi8(bytes(lp)), _mm_set1_epi8(bytes(hp)));
    minus = _mm_unpacklo_epi32(_mm_set1_epi8(bytes(lm)), _mm_set1_epi8(bytes(hm)));
}

inline void DcAddRow4(uint8_t *dst, V plus, V minus)
{
    int32_t pred = 0;
    std::memcpy(&pred, dst, sizeof pred);
    const V out = _mm_subs_epu8(_mm_adds_epu8(_mm_cvtsi32_si128(pred), plus), minus);
    const int32_t v = _mm_cvtsi128_si32(out);
    std::memcpy(dst, &v, sizeof v);
}

inline void DcAddRow8(uint8_t *dst, V plus, V minus)
{
    const V pred = _mm_loadl_epi64(reinterpret_cast<const V *>(dst));
    _mm_storel_epi64(reinterpret_cast<V *>(dst), _mm_subs_epu8(_mm_adds_epu8(pred, plus), minus));
}

void DcAdd4x4(uint8_t *dst, int16_t dc, int32_t pitch)
{
    V plus, minus;
    DcVectors(plus, minus, DcStep(dc), 0);
    for (int k = 0; k < 4; ++k) {
        DcAddRow4(dst + k * static_cast<ptrdiff_t>(pitch), plus, minus);
    }
}

} // namespace

extern "C" void IdctDcAdd4x4Pair_sse2(uint8_t *dst, const int16_t *coef, int32_t pitch)
{
    V plus, minus;
    DcVectors(plus, minus, DcStep(coef[0]), DcStep(coef[16]));
    for (int k = 0; k < 4; ++k) {
        DcAddRow8(dst + k * static_cast<ptrdiff_t>(pitch), plus, minus);
    }
}

extern "C" bool IdctFitsNarrowLanes(const int16_t *coef)
{
    const V a = _mm_loadu_si128(reinterpret_cast<const V *>(coef));
    const V b = _mm_loadu_si128(reinterpret_cast<const V *>(coef + 8));
    const V hi = _mm_set1_epi16(kNarrowLimit), lo = _mm_set1_epi16(-kNarrowLimit);
    const V out = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(a, hi), _mm_cmplt_epi16(a, lo)),
                               _mm_or_si128(_mm_cmpgt_epi16(b, hi), _mm_cmplt_epi16(b, lo)));
    return _mm_movemask_epi8(out) == 0;
}

extern "C" void IdctResAdd4x4_sse2(uint8_t *dst, const int16_t *coef, int32_t pitch)
{
    if (OnlyDc(_mm_loadu_si128(reinterpret_cast<const V *>(coef)), _mm_loadu_si128(reinterpret_cast<const V *>(coef + 8)))) {
        DcAdd4x4(dst, coef[0], pitch);
        return;
    }
    if (!IdctFitsNarrowLanes(coef)) {
        IdctResAddPred_x86_ext(dst, coef, pitch);
        return;
    }
    // Rows as loaded; transposed, each vector holds one position of every row, so the first
    // pass transforms the rows lane by lane, and after the second transpose the columns.
    V r0 = Load4x16(coef), r1 = Load4x16(coef + 4), r2 = Load4x16(coef + 8), r3 = Load4x16(coef + 12);
    Transpose(r0, r1, r2, r3);
    Idct4(r0, r1, r2, r3);
    Transpose(r0, r1, r2, r3);
    Idct4(r0, r1, r2, r3);
    const ptrdiff_t p = pitch;
    AddRow(dst, r0);
    AddRow(dst + p, r1);
    AddRow(dst + 2 * p, r2);
    AddRow(dst + 3 * p, r3);
}

extern "C" void IdctResAdd4x4Pair_sse2(uint8_t *dst, const int16_t *coef, int32_t pitch)
{
    // The two blocks are loaded once for the tests and the transform: c0 c1 the left block's
    // rows 0-1 and 2-3, c2 c3 the right one's.
    auto load = [coef](int k) { return _mm_loadu_si128(reinterpret_cast<const V *>(coef + 8 * k)); };
    const V c0 = load(0), c1 = load(1), c2 = load(2), c3 = load(3);
    const V zero = _mm_setzero_si128();
    const V noDc = _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0);
    const V ac = _mm_or_si128(_mm_or_si128(_mm_and_si128(c0, noDc), c1), _mm_or_si128(_mm_and_si128(c2, noDc), c3));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(ac, zero)) == 0xFFFF) {
        IdctDcAdd4x4Pair_sse2(dst, coef, pitch);
        return;
    }
    // Within +-kNarrowLimit: c + limit lies in [0, 2 limit] taken as unsigned, so a saturating
    // subtraction of 2 limit leaves zero, and anything else a lane that is not.
    const V bias = _mm_set1_epi16(kNarrowLimit), span = _mm_set1_epi16(2 * kNarrowLimit);
    auto beyond = [&](V c) { return _mm_subs_epu16(_mm_add_epi16(c, bias), span); };
    const V wide = _mm_or_si128(_mm_or_si128(beyond(c0), beyond(c1)), _mm_or_si128(beyond(c2), beyond(c3)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(wide, zero)) != 0xFFFF) {
        IdctResAdd4x4_sse2(dst, coef, pitch);
        IdctResAdd4x4_sse2(dst + 4, coef + 16, pitch);
        return;
    }
    // Row k of both blocks in one vector, the left block's in the low half; the two passes as
    // for one block, each half on its own.
    V r[4] = {_mm_unpacklo_epi64(c0, c2), _mm_unpackhi_epi64(c0, c2), _mm_unpacklo_epi64(c1, c3),
              _mm_unpackhi_epi64(c1, c3)};
    TransposePair(r[0], r[1], r[2], r[3]);
    Idct4(r[0], r[1], r[2], r[3]);
    TransposePair(r[0], r[1], r[2], r[3]);
    Idct4(r[0], r[1], r[2], r[3]);
    const ptrdiff_t p = pitch;
    for (int k = 0; k < 4; ++k) {
        AddRow8(dst + k * p, r[k]);
    }
}
