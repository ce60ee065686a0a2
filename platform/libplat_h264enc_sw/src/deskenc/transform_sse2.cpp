// The hot 4x4 kernels with SSE2 (always there on x86-64), equal to the portable forms for
// every input:
// - the forward transform in 16-bit lanes: residuals of 8-bit samples grow to at most
//   36 * 255 through both passes, and nothing is rounded;
// - the quantiser in 32-bit products of the magnitudes (unsigned 16 x 16 bits);
// - the scaling as one 16-bit product: with flat matrices LevelScale4x4 is 16 * normAdjust, so
//   both of the decoding process's forms (rounded right shift below QP 24, left shift from
//   24 on) come to c * normAdjust << (qP / 6) exactly, and keeping its low 16 bits is what
//   storing the portable form's result does;
// - the inverse transform in 32-bit lanes, as the decoding process computes it, so that no
//   block of coefficients can overflow a lane; the clipping packs saturate, which keeps the
//   order of values and so gives Clip1's result.
#include <emmintrin.h>

#include <algorithm>

#include <cstddef>
#include <cstring>

#include "dsp_portable.h"
#include "transform.h"

namespace deskenc {
namespace {

inline __m128i Load4Bytes(const uint8_t *p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

inline void Store4Bytes(uint8_t *p, __m128i v)
{
    const int32_t w = _mm_cvtsi128_si32(v);
    std::memcpy(p, &w, 4);
}

// Transposes four rows of four 16-bit values held in the low halves of a..d.
inline void Transpose4x4x16(__m128i &a, __m128i &b, __m128i &c, __m128i &d)
{
    const __m128i ab = _mm_unpacklo_epi16(a, b);
    const __m128i cd = _mm_unpacklo_epi16(c, d);
    const __m128i lo = _mm_unpacklo_epi32(ab, cd);
    const __m128i hi = _mm_unpackhi_epi32(ab, cd);
    a = lo;
    b = _mm_unpackhi_epi64(lo, lo);
    c = hi;
    d = _mm_unpackhi_epi64(hi, hi);
}

inline void Transpose4x4x32(__m128i &a, __m128i &b, __m128i &c, __m128i &d)
{
    const __m128i ab0 = _mm_unpacklo_epi32(a, b);
    const __m128i ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d);
    const __m128i cd1 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab0, cd0);
    b = _mm_unpackhi_epi64(ab0, cd0);
    c = _mm_unpacklo_epi64(ab1, cd1);
    d = _mm_unpackhi_epi64(ab1, cd1);
}

// The forward core transform of four vectors across them: (1 1 1 1), (2 1 -1 -2), (1 -1 -1 1),
// (1 -2 2 -1).
inline void Forward4(__m128i &x0, __m128i &x1, __m128i &x2, __m128i &x3)
{
    const __m128i s03 = _mm_add_epi16(x0, x3), d03 = _mm_sub_epi16(x0, x3);
    const __m128i s12 = _mm_add_epi16(x1, x2), d12 = _mm_sub_epi16(x1, x2);
    x0 = _mm_add_epi16(s03, s12);
    x1 = _mm_add_epi16(_mm_add_epi16(d03, d03), d12);
    x2 = _mm_sub_epi16(s03, s12);
    x3 = _mm_sub_epi16(d03, _mm_add_epi16(d12, d12));
}

// The inverse core transform's 1-D step over four vectors of 32-bit values.
inline void Inverse4(__m128i &x0, __m128i &x1, __m128i &x2, __m128i &x3)
{
    const __m128i e = _mm_add_epi32(x0, x2);
    const __m128i f = _mm_sub_epi32(x0, x2);
    const __m128i g = _mm_sub_epi32(_mm_srai_epi32(x1, 1), x3);
    const __m128i h = _mm_add_epi32(x1, _mm_srai_epi32(x3, 1));
    x0 = _mm_add_epi32(e, h);
    x1 = _mm_add_epi32(f, g);
    x2 = _mm_sub_epi32(f, g);
    x3 = _mm_sub_epi32(e, h);
}

inline __m128i Widen16To32(__m128i v)
{
    return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

constexpr const quant::PositionTables &kTables = quant::kPositions;

// The set bits of a 16-bit mask. The baseline has no popcnt instruction, so __builtin_popcount
// is a call into the compiler's runtime, which cost as much as the quantisation it counted for.
inline unsigned BitCount16(unsigned x)
{
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return (x + (x >> 8)) & 0x1Fu;
}

// (|c| * mf + f) >> qbits with c's sign, for eight coefficients.
inline __m128i QuantLanes(__m128i c, __m128i mf, __m128i f, __m128i shift)
{
    const __m128i sign = _mm_srai_epi16(c, 15);
    const __m128i mag = _mm_sub_epi16(_mm_xor_si128(c, sign), sign);  // -32768 reads as 32768 unsigned
    const __m128i lo = _mm_mullo_epi16(mag, mf);
    const __m128i hi = _mm_mulhi_epu16(mag, mf);
    const __m128i p0 = _mm_srl_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), f), shift);
    const __m128i p1 = _mm_srl_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), f), shift);
    const __m128i level = _mm_packs_epi32(p0, p1);  // at most 32768 * 2^14 >> 15
    return _mm_sub_epi16(_mm_xor_si128(level, sign), sign);
}

} // namespace

void ForwardTransform4x4(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int16_t coef[16])
{
    const __m128i zero = _mm_setzero_si128();
    __m128i r[4];
    for (int y = 0; y < 4; ++y) {
        const __m128i s = _mm_unpacklo_epi8(Load4Bytes(src + static_cast<ptrdiff_t>(y) * srcStride), zero);
        const __m128i p = _mm_unpacklo_epi8(Load4Bytes(pred + static_cast<ptrdiff_t>(y) * predStride), zero);
        r[y] = _mm_sub_epi16(s, p);
    }
    Forward4(r[0], r[1], r[2], r[3]);  // down the columns: rows are vertical frequencies
    Transpose4x4x16(r[0], r[1], r[2], r[3]);
    Forward4(r[0], r[1], r[2], r[3]);  // along the rows: r[k] holds horizontal frequency k
    Transpose4x4x16(r[0], r[1], r[2], r[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(coef), _mm_unpacklo_epi64(r[0], r[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(coef + 8), _mm_unpacklo_epi64(r[2], r[3]));
}

int Quant4x4(int16_t c[16], int qp, bool intra, int firstCoef)
{
    const int qbits = 15 + qp / 6;
    const int16_t *mf = kTables.mf[qp % 6];
    const __m128i f = _mm_set1_epi32(intra ? (1 << qbits) / 3 : (1 << qbits) / 6);
    const __m128i shift = _mm_cvtsi32_si128(qbits);
    const int16_t dc = c[0];
    const __m128i l0 = QuantLanes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(c)),
                                  _mm_load_si128(reinterpret_cast<const __m128i *>(mf)), f, shift);
    const __m128i l1 = QuantLanes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(c + 8)),
                                  _mm_load_si128(reinterpret_cast<const __m128i *>(mf + 8)), f, shift);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(c), l0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(c + 8), l1);
    const __m128i zero = _mm_setzero_si128();
    const unsigned zeroMask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(l0, zero), _mm_cmpeq_epi16(l1, zero))));
    int nonZero = 16 - static_cast<int>(BitCount16(zeroMask));
    if (firstCoef) {
        nonZero -= c[0] != 0;
        c[0] = dc;
    }
    return nonZero;
}

namespace sse2 {

int ForwardQuant8x8(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int qp, bool intra,
                    int firstCoef, int16_t (*coef)[16], int rowStep, bool *dense)
{
    const __m128i one = _mm_set1_epi16(1), minusOne = _mm_set1_epi16(-1);
    __m128i big = _mm_setzero_si128();
    int count = 0;
    for (int k = 0; k < 4; ++k) {
        const int bx = k & 1, by = k >> 1;
        int16_t *c = coef[by * rowStep + bx];
        ForwardTransform4x4(src + static_cast<ptrdiff_t>(by * 4) * srcStride + bx * 4, srcStride,
                            pred + static_cast<ptrdiff_t>(by * 4) * predStride + bx * 4, predStride, c);
        const int16_t dc = c[0];
        count += Quant4x4(c, qp, intra, firstCoef);
        if (firstCoef) {
            c[0] = 0; // the DC coefficient is not a level here
        }
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + 8));
        big = _mm_or_si128(big, _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi16(a, one), _mm_cmplt_epi16(a, minusOne)),
                                             _mm_or_si128(_mm_cmpgt_epi16(b, one), _mm_cmplt_epi16(b, minusOne))));
        c[0] = firstCoef ? dc : c[0];
    }
    if (dense != nullptr) {
        *dense = _mm_movemask_epi8(big) != 0;
    }
    return count;
}

} // namespace sse2

bool HaveAvx2()
{
    __builtin_cpu_init(); // also called from static initialisers, before the runtime's own
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

namespace {

using ForwardQuant8x8Form = int (*)(const uint8_t *, int, const uint8_t *, int, int, bool, int, int16_t (*)[16], int,
                                    bool *);
const ForwardQuant8x8Form kForwardQuant8x8 = HaveAvx2() ? avx2::ForwardQuant8x8 : sse2::ForwardQuant8x8;

using DequantInverseAdd8x8Form = void (*)(int16_t (*)[16], int, int, int, const int16_t *, uint8_t *, int);
const DequantInverseAdd8x8Form kDequantInverseAdd8x8 = HaveAvx2() ? avx2::DequantInverseAdd8x8 : sse2::DequantInverseAdd8x8;

// The scan's gather is a byte shuffle (SSSE3, there on every processor with AVX2); without it the
// portable form.
using ScanLevels4x4Form = void (*)(int16_t *, int, int16_t *);
const ScanLevels4x4Form kScanLevels4x4 = HaveAvx2() ? avx2::ScanLevels4x4 : portable::ScanLevels4x4;

} // namespace

int ForwardQuant8x8(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int qp, bool intra,
                    int firstCoef, int16_t (*coef)[16], int rowStep, bool *dense)
{
    return kForwardQuant8x8(src, srcStride, pred, predStride, qp, intra, firstCoef, coef, rowStep, dense);
}

void ScanLevels4x4(int16_t c[16], int first, int16_t out[16])
{
    kScanLevels4x4(c, first, out);
}

void DequantInverseAdd8x8(int16_t (*coef)[16], int rowStep, int qp, int firstCoef, const int16_t *dc, uint8_t *dst,
                          int stride)
{
    kDequantInverseAdd8x8(coef, rowStep, qp, firstCoef, dc, dst, stride);
}

namespace sse2 {

// The 4x4 kernels one block after the other.
void DequantInverseAdd8x8(int16_t (*coef)[16], int rowStep, int qp, int firstCoef, const int16_t *dc, uint8_t *dst,
                          int stride)
{
    for (int k = 0; k < 4; ++k) {
        int16_t *c = coef[(k >> 1) * rowStep + (k & 1)];
        deskenc::Dequant4x4(c, qp, firstCoef);
        if (dc != nullptr) {
            c[0] = dc[k];
        }
        deskenc::InverseTransformAdd4x4(c, dst + static_cast<ptrdiff_t>((k >> 1) * 4) * stride + (k & 1) * 4, stride);
    }
}

} // namespace sse2

void Dequant4x4(int16_t c[16], int qp, int firstCoef)
{
    const int16_t *norm = kTables.norm[qp % 6];
    const __m128i shift = _mm_cvtsi32_si128(qp / 6);
    const __m128i s0 = _mm_sll_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(norm)), shift);
    const __m128i s1 = _mm_sll_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(norm + 8)), shift);
    const int16_t dc = c[0];
    __m128i *p = reinterpret_cast<__m128i *>(c);
    _mm_storeu_si128(p, _mm_mullo_epi16(_mm_loadu_si128(p), s0));
    _mm_storeu_si128(p + 1, _mm_mullo_epi16(_mm_loadu_si128(p + 1), s1));
    if (firstCoef) {
        c[0] = dc;
    }
}

void InverseTransformAdd4x4(const int16_t c[16], uint8_t *dst, int stride)
{
    const __m128i c01 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
    const __m128i c23 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + 8));
    __m128i x0 = Widen16To32(c01);
    __m128i x1 = Widen16To32(_mm_unpackhi_epi64(c01, c01));
    __m128i x2 = Widen16To32(c23);
    __m128i x3 = Widen16To32(_mm_unpackhi_epi64(c23, c23));
    Transpose4x4x32(x0, x1, x2, x3);  // x_j: column j, a lane per row
    Inverse4(x0, x1, x2, x3);         // each row's transform, its outputs by column
    Transpose4x4x32(x0, x1, x2, x3);  // x_i: row i, a lane per column
    Inverse4(x0, x1, x2, x3);         // each column's transform
    const __m128i round = _mm_set1_epi32(32);
    const __m128i zero = _mm_setzero_si128();
    __m128i rows[4] = {x0, x1, x2, x3};
    const ptrdiff_t s = stride;
    for (int i = 0; i < 4; ++i) {
        const __m128i pred = _mm_unpacklo_epi16(_mm_unpacklo_epi8(Load4Bytes(dst + i * s), zero), zero);
        rows[i] = _mm_add_epi32(pred, _mm_srai_epi32(_mm_add_epi32(rows[i], round), 6));
    }
    const __m128i out = _mm_packus_epi16(_mm_packs_epi32(rows[0], rows[1]), _mm_packs_epi32(rows[2], rows[3]));
    Store4Bytes(dst, out);
    Store4Bytes(dst + s, _mm_srli_si128(out, 4));
    Store4Bytes(dst + 2 * s, _mm_srli_si128(out, 8));
    Store4Bytes(dst + 3 * s, _mm_srli_si128(out, 12));
}

// The DC's one value added to sixteen samples with unsigned saturation: what is added above 255
// or taken below 0 clips as the definition's Clip1 does.
void InverseDcAdd4x4(int dc, uint8_t *dst, int stride)
{
    const int r = (dc + 32) >> 6;
    const __m128i up = _mm_set1_epi8(static_cast<char>(static_cast<uint8_t>(std::min(std::max(r, 0), 255))));
    const __m128i down = _mm_set1_epi8(static_cast<char>(static_cast<uint8_t>(std::min(std::max(-r, 0), 255))));
    const ptrdiff_t s = stride;
    const __m128i rows = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Load4Bytes(dst), Load4Bytes(dst + s)),
                                            _mm_unpacklo_epi32(Load4Bytes(dst + 2 * s), Load4Bytes(dst + 3 * s)));
    const __m128i out = _mm_subs_epu8(_mm_adds_epu8(rows, up), down);
    Store4Bytes(dst, out);
    Store4Bytes(dst + s, _mm_srli_si128(out, 4));
    Store4Bytes(dst + 2 * s, _mm_srli_si128(out, 8));
    Store4Bytes(dst + 3 * s, _mm_srli_si128(out, 12));
}

} // namespace deskenc
