// Luma motion compensation with AVX2: sixteen samples per vector for 16x16 blocks, the
// eight-lane code (VEX-encoded) for 8x8 and 4x4 blocks.
#include <immintrin.h>

#include <cstring>

#include "h264d_kernels.h"

// Every function from here on is compiled for AVX2 (GCC's target pragma, clang's attribute
// pragma); the table calls them only on processors that have it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

#include "mc_luma_simd.inc"

struct V256 {
    using T = __m256i;
    static T Load(const uint8_t *p)
    {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    }
    static T Add(T a, T b) { return _mm256_add_epi16(a, b); }
    static T Sub(T a, T b) { return _mm256_sub_epi16(a, b); }
    static T Mul5(T a) { return _mm256_mullo_epi16(a, _mm256_set1_epi16(5)); }
    static T Mul20(T a) { return _mm256_mullo_epi16(a, _mm256_set1_epi16(20)); }
    static T Half(T a)
    {
        const T v = _mm256_srai_epi16(_mm256_add_epi16(a, _mm256_set1_epi16(16)), 5);
        return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
    }
    static T Centre(T t0, T t1, T t2, T t3, T t4, T t5)
    {
        const T a = _mm256_add_epi16(t0, t5);
        const T b = _mm256_add_epi16(t1, t4);
        const T c = _mm256_add_epi16(t2, t3);
        const T w1 = _mm256_set1_epi32(static_cast<int32_t>(0xFFFB0001u));  // (1, -5) per pair
        const T w2 = _mm256_set1_epi32(0x00000014);                          // (20, 0) per pair
        const T zero = _mm256_setzero_si256();
        // The unpacks and the pack work inside each 128-bit half, so the order comes back.
        const T lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w1),
                                      _mm256_madd_epi16(_mm256_unpacklo_epi16(c, zero), w2));
        const T hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w1),
                                      _mm256_madd_epi16(_mm256_unpackhi_epi16(c, zero), w2));
        const T r = _mm256_set1_epi32(512);
        const T v = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, r), 10),
                                       _mm256_srai_epi32(_mm256_add_epi32(hi, r), 10));
        return _mm256_min_epi16(_mm256_max_epi16(v, zero), _mm256_set1_epi16(255));
    }
    static T Avg(T a, T b) { return _mm256_avg_epu16(a, b); }
    static void Store(uint8_t *p, T v, int)
    {
        const T b = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0xD8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_castsi256_si128(b));
    }
};

template <int N, int FX, int FY>
void Mc(uint8_t *dst, const uint8_t *src, int32_t pitch)
{
    if (N == 16) {
        McColumns<V256, FX, FY>(dst, src, pitch, 16, 16);
    } else {
        McColumns<V128, FX, FY>(dst, src, pitch, N, N);
    }
}

} // namespace

#define H264DK_MC_AVX2(N, XY, SUF)                                                                 \
    extern "C" void McDec_qpel##N##_mc##XY##_##SUF(uint8_t *dst, const uint8_t *src, int32_t pitch) \
    {                                                                                              \
        Mc<N, (1##XY / 10) % 10, 1##XY % 10>(dst, src, pitch);                                     \
    }
PLAT_H264D_KERNELS_LIST_15(H264DK_MC_AVX2, 16, avx2_ext)
PLAT_H264D_KERNELS_LIST_15(H264DK_MC_AVX2, 8, avx2_ext)
PLAT_H264D_KERNELS_LIST_15(H264DK_MC_AVX2, 4, avx2_ext)

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
