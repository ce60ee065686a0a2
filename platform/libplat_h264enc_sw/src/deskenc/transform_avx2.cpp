// The forward transform and quantiser of an 8x8 area with AVX2, equal to the portable forms for
// every input. The area's four blocks go through the transform together: a row of samples of the
// upper two blocks in the low half of a vector, the same row of the lower two in its high half
// (16-bit lanes, as in the SSE2 form: nothing grows past 36 * 255). A block's sixteen
// coefficients then fill one vector, which is quantised as a whole in 32-bit products of the
// magnitudes.
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "dsp_portable.h"
#include "transform.h"

// Every function from here on is compiled for AVX2 (GCC's target pragma, clang's attribute
// pragma); the encoder calls them only on processors that have it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif

namespace deskenc {
namespace {

inline __m128i Load8(const uint8_t *p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
}

// Row y of the area's upper blocks (low half) and row y + 4 (high half) of src - pred.
inline __m256i ResidualRows(const uint8_t *src, ptrdiff_t srcStride, const uint8_t *pred, ptrdiff_t predStride, int y)
{
    const __m128i s = _mm_unpacklo_epi64(Load8(src + y * srcStride), Load8(src + (y + 4) * srcStride));
    const __m128i p = _mm_unpacklo_epi64(Load8(pred + y * predStride), Load8(pred + (y + 4) * predStride));
    return _mm256_sub_epi16(_mm256_cvtepu8_epi16(s), _mm256_cvtepu8_epi16(p));
}

// The forward core transform across four vectors: (1 1 1 1), (2 1 -1 -2), (1 -1 -1 1), (1 -2 2 -1).
inline void Forward4(__m256i &x0, __m256i &x1, __m256i &x2, __m256i &x3)
{
    const __m256i s03 = _mm256_add_epi16(x0, x3), d03 = _mm256_sub_epi16(x0, x3);
    const __m256i s12 = _mm256_add_epi16(x1, x2), d12 = _mm256_sub_epi16(x1, x2);
    x0 = _mm256_add_epi16(s03, s12);
    x1 = _mm256_add_epi16(_mm256_add_epi16(d03, d03), d12);
    x2 = _mm256_sub_epi16(s03, s12);
    x3 = _mm256_sub_epi16(d03, _mm256_add_epi16(d12, d12));
}

// sign(c) * ((|c| * mf + f) >> qbits) for a block's sixteen coefficients.
inline __m256i QuantBlock(__m256i c, __m256i mf, __m256i f, __m128i shift)
{
    const __m256i mag = _mm256_abs_epi16(c);  // -32768 reads as 32768 unsigned
    const __m256i lo = _mm256_mullo_epi16(mag, mf);
    const __m256i hi = _mm256_mulhi_epu16(mag, mf);
    const __m256i p0 = _mm256_srl_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), f), shift);
    const __m256i p1 = _mm256_srl_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(lo, hi), f), shift);
    return _mm256_sign_epi16(_mm256_packs_epi32(p0, p1), c);
}

} // namespace

namespace avx2 {

int ForwardQuant8x8(const uint8_t *src, int srcStride, const uint8_t *pred, int predStride, int qp, bool intra,
                    int firstCoef, int16_t (*coef)[16], int rowStep, bool *dense)
{
    __m256i r0 = ResidualRows(src, srcStride, pred, predStride, 0);
    __m256i r1 = ResidualRows(src, srcStride, pred, predStride, 1);
    __m256i r2 = ResidualRows(src, srcStride, pred, predStride, 2);
    __m256i r3 = ResidualRows(src, srcStride, pred, predStride, 3);
    Forward4(r0, r1, r2, r3);  // down the columns: r_i holds vertical frequency i
    // Each half now holds a left block (words 0-3) and a right block (words 4-7); gather every
    // block's columns, each a vector of its four vertical frequencies.
    const __m256i ab0 = _mm256_unpacklo_epi16(r0, r1), cd0 = _mm256_unpacklo_epi16(r2, r3);
    const __m256i ab1 = _mm256_unpackhi_epi16(r0, r1), cd1 = _mm256_unpackhi_epi16(r2, r3);
    const __m256i left01 = _mm256_unpacklo_epi32(ab0, cd0), left23 = _mm256_unpackhi_epi32(ab0, cd0);
    const __m256i right01 = _mm256_unpacklo_epi32(ab1, cd1), right23 = _mm256_unpackhi_epi32(ab1, cd1);
    __m256i x0 = _mm256_unpacklo_epi64(left01, right01), x1 = _mm256_unpackhi_epi64(left01, right01);
    __m256i x2 = _mm256_unpacklo_epi64(left23, right23), x3 = _mm256_unpackhi_epi64(left23, right23);
    Forward4(x0, x1, x2, x3);  // along the rows: x_k holds horizontal frequency k
    // Back to raster order of coefficients, c[4 * vertical + horizontal], per block.
    const __m256i e0 = _mm256_unpacklo_epi16(x0, x1), f0 = _mm256_unpacklo_epi16(x2, x3);
    const __m256i e1 = _mm256_unpackhi_epi16(x0, x1), f1 = _mm256_unpackhi_epi16(x2, x3);
    const __m256i leftLo = _mm256_unpacklo_epi32(e0, f0), leftHi = _mm256_unpackhi_epi32(e0, f0);
    const __m256i rightLo = _mm256_unpacklo_epi32(e1, f1), rightHi = _mm256_unpackhi_epi32(e1, f1);
    __m256i blocks[4] = {_mm256_permute2x128_si256(leftLo, leftHi, 0x20), _mm256_permute2x128_si256(rightLo, rightHi, 0x20),
                         _mm256_permute2x128_si256(leftLo, leftHi, 0x31), _mm256_permute2x128_si256(rightLo, rightHi, 0x31)};

    const int qbits = 15 + qp / 6;
    const __m256i mf = _mm256_load_si256(reinterpret_cast<const __m256i *>(quant::kPositions.mf[qp % 6]));
    const __m256i f = _mm256_set1_epi32(intra ? (1 << qbits) / 3 : (1 << qbits) / 6);
    const __m128i shift = _mm_cvtsi32_si128(qbits);
    // The DC position is left alone (and not counted) when it goes to a DC block.
    const __m256i keep = firstCoef ? _mm256_setr_epi16(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
                                   : _mm256_setzero_si256();
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
    __m256i big = zero;
    unsigned zeroBits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m256i level = _mm256_andnot_si256(keep, QuantBlock(blocks[k], mf, f, shift));
        big = _mm256_or_si256(big, _mm256_cmpgt_epi16(_mm256_abs_epi16(level), one));
        zeroBits += static_cast<unsigned>(__builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(level, zero)))));
        const __m256i out = _mm256_or_si256(level, _mm256_and_si256(keep, blocks[k]));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(coef[(k >> 1) * rowStep + (k & 1)]), out);
    }
    if (dense != nullptr) {
        *dense = !_mm256_testz_si256(big, big);
    }
    // Two mask bits per coefficient; a kept DC position reads as a zero level.
    return 64 - static_cast<int>(zeroBits / 2);
}

namespace {

// PSHUFB controls of the scan's gather, by `first`: the low and high eight levels of the scan, each
// from the block's raster positions 0-7 (one vector) and 8-15 (the other); 0x80 leaves a zero.
struct ScanShuffles {
    alignas(16) uint8_t control[2][2][2][16]; // [first][scan half][raster half][byte]
};
constexpr ScanShuffles MakeScanShuffles()
{
    ScanShuffles t{};
    for (int first = 0; first < 2; ++first) {
        for (int half = 0; half < 2; ++half) {
            for (int lane = 0; lane < 8; ++lane) {
                const int scan = first + 8 * half + lane;
                const int raster = scan < 16 ? kZigzag4x4[scan] : -1;
                for (int from = 0; from < 2; ++from) {
                    const bool here = raster >= 0 && raster / 8 == from;
                    t.control[first][half][from][2 * lane] = here ? static_cast<uint8_t>(2 * (raster % 8)) : 0x80;
                    t.control[first][half][from][2 * lane + 1] = here ? static_cast<uint8_t>(2 * (raster % 8) + 1) : 0x80;
                }
            }
        }
    }
    return t;
}
constexpr ScanShuffles kScanShuffles = MakeScanShuffles();

inline __m128i Control(int first, int half, int from)
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(kScanShuffles.control[first][half][from]));
}

} // namespace

void ScanLevels4x4(int16_t c[16], int first, int16_t out[16])
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + 8));
    const __m128i low = _mm_set1_epi16(-kMaxCavlcLevel), high = _mm_set1_epi16(kMaxCavlcLevel);
    // With `first` 1 raster position 0 keeps its value (the DC coefficient, not a level).
    const __m128i keep = first != 0 ? _mm_setr_epi16(-1, 0, 0, 0, 0, 0, 0, 0) : _mm_setzero_si128();
    const __m128i ca = _mm_or_si128(_mm_and_si128(keep, a), _mm_andnot_si128(keep, _mm_min_epi16(_mm_max_epi16(a, low), high)));
    const __m128i cb = _mm_min_epi16(_mm_max_epi16(b, low), high);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(c), ca);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(c + 8), cb);
    const int f = first != 0 ? 1 : 0;
    const __m128i scanLow = _mm_or_si128(_mm_shuffle_epi8(ca, Control(f, 0, 0)), _mm_shuffle_epi8(cb, Control(f, 0, 1)));
    const __m128i scanHigh = _mm_or_si128(_mm_shuffle_epi8(ca, Control(f, 1, 0)), _mm_shuffle_epi8(cb, Control(f, 1, 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), scanLow);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), scanHigh);
}

namespace {

// The inverse core transform's 1-D step over four vectors of 32-bit values.
inline void Inverse4(__m256i &x0, __m256i &x1, __m256i &x2, __m256i &x3)
{
    const __m256i e = _mm256_add_epi32(x0, x2);
    const __m256i f = _mm256_sub_epi32(x0, x2);
    const __m256i g = _mm256_sub_epi32(_mm256_srai_epi32(x1, 1), x3);
    const __m256i h = _mm256_add_epi32(x1, _mm256_srai_epi32(x3, 1));
    x0 = _mm256_add_epi32(e, h);
    x1 = _mm256_add_epi32(f, g);
    x2 = _mm256_sub_epi32(f, g);
    x3 = _mm256_sub_epi32(e, h);
}

// Four rows of four 32-bit values transposed in each 128-bit half.
inline void Transpose4x4x32(__m256i &a, __m256i &b, __m256i &c, __m256i &d)
{
    const __m256i ab0 = _mm256_unpacklo_epi32(a, b), ab1 = _mm256_unpackhi_epi32(a, b);
    const __m256i cd0 = _mm256_unpacklo_epi32(c, d), cd1 = _mm256_unpackhi_epi32(c, d);
    a = _mm256_unpacklo_epi64(ab0, cd0);
    b = _mm256_unpackhi_epi64(ab0, cd0);
    c = _mm256_unpacklo_epi64(ab1, cd1);
    d = _mm256_unpackhi_epi64(ab1, cd1);
}

// Two scaled blocks side by side (left in the low half of every vector, right in the high), their
// inverse transform in 32-bit lanes as the decoding process computes it, added to the four rows
// of eight samples at dst; the saturating packs keep the order of values and so clip as Clip1.
inline void InverseAddPair(__m256i left, __m256i right, uint8_t *dst, ptrdiff_t s)
{
    const __m128i l01 = _mm256_castsi256_si128(left), l23 = _mm256_extracti128_si256(left, 1);
    const __m128i r01 = _mm256_castsi256_si128(right), r23 = _mm256_extracti128_si256(right, 1);
    __m256i x0 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(l01, r01));
    __m256i x1 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(l01, r01));
    __m256i x2 = _mm256_cvtepi16_epi32(_mm_unpacklo_epi64(l23, r23));
    __m256i x3 = _mm256_cvtepi16_epi32(_mm_unpackhi_epi64(l23, r23));
    Transpose4x4x32(x0, x1, x2, x3);  // x_j: column j, a lane per row
    Inverse4(x0, x1, x2, x3);         // each row's transform
    Transpose4x4x32(x0, x1, x2, x3);  // x_i: row i, a lane per column
    Inverse4(x0, x1, x2, x3);         // each column's transform
    const __m256i round = _mm256_set1_epi32(32);
    __m256i rows[4] = {x0, x1, x2, x3};
    for (int i = 0; i < 4; ++i) {
        const __m256i pred = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(dst + i * s)));
        rows[i] = _mm256_add_epi32(pred, _mm256_srai_epi32(_mm256_add_epi32(rows[i], round), 6));
    }
    const __m256i out = _mm256_packus_epi16(_mm256_packs_epi32(rows[0], rows[1]), _mm256_packs_epi32(rows[2], rows[3]));
    const __m128i lo = _mm256_castsi256_si128(out), hi = _mm256_extracti128_si256(out, 1);
    const __m128i rows01 = _mm_unpacklo_epi32(lo, hi), rows23 = _mm_unpackhi_epi32(lo, hi);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), rows01);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + s), _mm_srli_si128(rows01, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + 2 * s), rows23);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + 3 * s), _mm_srli_si128(rows23, 8));
}

} // namespace

// The scaling as one 16-bit product per coefficient, as the SSE2 form does it (c * normAdjust <<
// qP / 6 in its low 16 bits is the decoding process's result with flat matrices).
void DequantInverseAdd8x8(int16_t (*coef)[16], int rowStep, int qp, int firstCoef, const int16_t *dc, uint8_t *dst,
                          int stride)
{
    const __m256i scale = _mm256_sll_epi16(_mm256_load_si256(reinterpret_cast<const __m256i *>(quant::kPositions.norm[qp % 6])),
                                           _mm_cvtsi32_si128(qp / 6));
    const __m256i keep = firstCoef != 0 ? _mm256_setr_epi16(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
                                        : _mm256_setzero_si256();
    __m256i scaled[4];
    for (int k = 0; k < 4; ++k) {
        int16_t *c = coef[(k >> 1) * rowStep + (k & 1)];
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c));
        __m256i d = _mm256_or_si256(_mm256_and_si256(keep, v), _mm256_andnot_si256(keep, _mm256_mullo_epi16(v, scale)));
        if (dc != nullptr) {
            d = _mm256_insert_epi16(d, dc[k], 0);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(c), d);
        scaled[k] = d;
    }
    const ptrdiff_t s = stride;
    InverseAddPair(scaled[0], scaled[1], dst, s);
    InverseAddPair(scaled[2], scaled[3], dst + 4 * s, s);
}

} // namespace avx2
} // namespace deskenc

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
