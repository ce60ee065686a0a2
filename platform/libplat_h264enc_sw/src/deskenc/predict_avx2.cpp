// The 16x16 SATD with AVX2, equal to the portable form: a row of four 4x4 blocks at a time in
// 16-bit lanes (the Hadamard of a difference grows it at most sixteen times, to 4080), two blocks
// to each half of a vector as in the SSE2 form.
#include <immintrin.h>

#include <cstddef>

#include "dsp_portable.h"
#include "predict.h"

// Every function from here on is compiled for AVX2 (GCC's target pragma, clang's attribute
// pragma); the encoder calls them only on processors that have it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace deskenc {
namespace {

// Sixteen samples of a row as 16-bit lanes: the low half of the vector the left two blocks', the
// high half the right two blocks'.
inline __m256i Row16(const uint8_t *p)
{
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

// One 4-point Hadamard across four vectors, in place (the order of the outputs does not matter to
// a sum of magnitudes).
inline void Hadamard4(__m256i &x0, __m256i &x1, __m256i &x2, __m256i &x3)
{
    const __m256i s01 = _mm256_add_epi16(x0, x1), m01 = _mm256_sub_epi16(x0, x1);
    const __m256i s23 = _mm256_add_epi16(x2, x3), m23 = _mm256_sub_epi16(x2, x3);
    x0 = _mm256_add_epi16(s01, s23);
    x1 = _mm256_sub_epi16(s01, s23);
    x2 = _mm256_sub_epi16(m01, m23);
    x3 = _mm256_add_epi16(m01, m23);
}

} // namespace

namespace avx2 {

uint32_t Satd16(const uint8_t *a, int aStride, const uint8_t *b, int bStride)
{
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i acc = _mm256_setzero_si256();
    const ptrdiff_t sa = aStride, sb = bStride;
    for (int by = 0; by < 16; by += 4) {
        __m256i r[4];
        for (int y = 0; y < 4; ++y) {
            r[y] = _mm256_sub_epi16(Row16(a + (by + y) * sa), Row16(b + (by + y) * sb));
        }
        Hadamard4(r[0], r[1], r[2], r[3]);  // down the columns
        // Each block's columns into rows: x_k holds column k of every block.
        const __m256i t0 = _mm256_unpacklo_epi16(r[0], r[1]), t1 = _mm256_unpacklo_epi16(r[2], r[3]);
        const __m256i t2 = _mm256_unpackhi_epi16(r[0], r[1]), t3 = _mm256_unpackhi_epi16(r[2], r[3]);
        const __m256i a01 = _mm256_unpacklo_epi32(t0, t1), a23 = _mm256_unpackhi_epi32(t0, t1);
        const __m256i b01 = _mm256_unpacklo_epi32(t2, t3), b23 = _mm256_unpackhi_epi32(t2, t3);
        __m256i x0 = _mm256_unpacklo_epi64(a01, b01), x1 = _mm256_unpackhi_epi64(a01, b01);
        __m256i x2 = _mm256_unpacklo_epi64(a23, b23), x3 = _mm256_unpackhi_epi64(a23, b23);
        Hadamard4(x0, x1, x2, x3);  // along the rows
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_abs_epi16(x0), _mm256_abs_epi16(x1)),
                                             _mm256_add_epi16(_mm256_abs_epi16(x2), _mm256_abs_epi16(x3)));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(sum, ones));
    }
    __m128i total = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    total = _mm_add_epi32(total, _mm_unpackhi_epi64(total, total));
    total = _mm_add_epi32(total, _mm_srli_si128(total, 4));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(total)) / 2;
}

} // namespace avx2
} // namespace deskenc

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
