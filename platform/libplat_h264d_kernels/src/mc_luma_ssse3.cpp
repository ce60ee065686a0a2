// Luma motion compensation with SSSE3 (eight samples per vector), and the whole-sample copies
// of the "sse3" names, which need no more than SSE2.
#include <immintrin.h>

#include <cstring>

#include "h264d_kernels.h"

// Every function from here on is compiled for SSSE3 (GCC's target pragma, clang's attribute
// pragma); the table calls them only on processors that have it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif

namespace {

#include "mc_luma_simd.inc"

template <int N, int FX, int FY>
void Mc(uint8_t *dst, const uint8_t *src, int32_t pitch)
{
    const ptrdiff_t s = pitch;
    if (N == 16) {
        McColumns<V128, FX, FY>(dst, src, s, 16, 8);
        McColumns<V128, FX, FY>(dst + 8, src + 8, s, 16, 8);
    } else {
        McColumns<V128, FX, FY>(dst, src, s, N, N);
    }
}

} // namespace

#define H264DK_MC_SSSE3(N, XY, SUF)                                                                \
    extern "C" void McDec_qpel##N##_mc##XY##_##SUF(uint8_t *dst, const uint8_t *src, int32_t pitch) \
    {                                                                                              \
        Mc<N, (1##XY / 10) % 10, 1##XY % 10>(dst, src, pitch);                                     \
    }
PLAT_H264D_KERNELS_LIST_15(H264DK_MC_SSSE3, 16, ssse3_ext)
PLAT_H264D_KERNELS_LIST_15(H264DK_MC_SSSE3, 8, ssse3_ext)
PLAT_H264D_KERNELS_LIST_15(H264DK_MC_SSSE3, 4, ssse3_ext)

extern "C" {

void McDec_qpel16_mc00_sse3_ext(uint8_t *dst, const uint8_t *src, int32_t pitch)
{
    for (int y = 0; y < 16; ++y) {
        const ptrdiff_t o = static_cast<ptrdiff_t>(y) * pitch;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + o), _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + o)));
    }
}

void McDec_qpel8_mc00_sse3_ext(uint8_t *dst, const uint8_t *src, int32_t pitch)
{
    for (int y = 0; y < 8; ++y) {
        const ptrdiff_t o = static_cast<ptrdiff_t>(y) * pitch;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + o), _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + o)));
    }
}

void McDec_qpel4_mc00_sse3_ext(uint8_t *dst, const uint8_t *src, int32_t pitch)
{
    for (int y = 0; y < 4; ++y) {
        const ptrdiff_t o = static_cast<ptrdiff_t>(y) * pitch;
        std::memcpy(dst + o, src + o, 4);
    }
}

} // extern "C"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
