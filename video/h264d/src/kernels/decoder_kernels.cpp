// The decoder's own kernels beside the kernel library's: the 4x4 luma DC predictor and the
// block copy and fill of whole 8-byte units.
#include <emmintrin.h>

#include <cstring>

#include "kernels/h264d_arch.h"

extern "C" {

// DC of the four left and four top samples: both (sum + 4) >> 3, one side (sum + 2) >> 2,
// none 128. avail: bit 0 left, bit 1 top.
void qvdec_intra_4x4_pred_dc(uint8_t *dst, int32_t pitch, int32_t avail)
{
    const ptrdiff_t s = pitch;
    int32_t top = 0;
    int32_t left = 0;
    for (int k = 0; k < 4; ++k) {
        top += dst[k - s];
        left += dst[k * s - 1];
    }
    int32_t dc = 128;
    switch (avail & 3) {
    case 3: dc = (top + left + 4) >> 3; break;
    case 1: dc = (left + 2) >> 2; break;
    case 2: dc = (top + 2) >> 2; break;
    default: break;
    }
    const uint32_t row = static_cast<uint32_t>(dc) * 0x01010101u;
    for (int y = 0; y < 4; ++y) {
        std::memcpy(dst + y * s, &row, 4);
    }
}

// Whole 8-byte units only: a count below 8 copies nothing and a remainder is left as it was;
// the destination size is not looked at (callers copy multiples of 8 into buffers they own).
int H264D_memcpy_mul_8_ssse3(void *dest, size_t, const void *src, size_t count)
{
    uint8_t *d = static_cast<uint8_t *>(dest);
    const uint8_t *s = static_cast<const uint8_t *>(src);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)));
    }
    if (i + 8 <= count) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + i), _mm_loadl_epi64(reinterpret_cast<const __m128i *>(s + i)));
    }
    return 0;
}

int H264D_memset_mul_8_ssse3(void *dest, size_t, int c, size_t count)
{
    uint8_t *d = static_cast<uint8_t *>(dest);
    const __m128i v = _mm_set1_epi8(static_cast<char>(c));
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), v);
    }
    if (i + 8 <= count) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + i), v);
    }
    return 0;
}

} // extern "C"
