// Intra prediction with SSE2: the 16x16 V, H, DC and plane predictions and the chroma H, V,
// plane and DC predictions. The plane values stay within 16 bits (at most 16 * 510 plus
// 2 * 8 * 717 for luma, 16 * 510 plus 2 * 4 * 1355 for chroma), so they are computed in 16-bit
// lanes and clipped by the pack.
#include <emmintrin.h>

#include <cstring>

#include "h264d_kernels.h"
#include "intra_luma_c.h"

namespace {

using V = __m128i;

inline uint8_t *Row(uint8_t *p, int32_t pitch, int y)
{
    return p + static_cast<ptrdiff_t>(y) * pitch;
}

inline void Store16(uint8_t *p, V v)
{
    _mm_storeu_si128(reinterpret_cast<V *>(p), v);
}

inline void Store8(uint8_t *p, V v)
{
    _mm_storel_epi64(reinterpret_cast<V *>(p), v);
}

// Sum of 16 bytes, or of the low 8 when v's high half is zero.
inline int32_t SumBytes(V v)
{
    const V s = _mm_sad_epu8(v, _mm_setzero_si128());
    return _mm_cvtsi128_si32(s) + _mm_extract_epi16(s, 4);
}

// Rows of a + b (x - cx) + c (y - cy) + 16 >> 5 for x of `width` lanes, clipped.
template <int W>
void PlaneRows(uint8_t *dst, int32_t pitch, int32_t a, int32_t b, int32_t c, int centre)
{
    alignas(16) int16_t xs[8];
    for (int x = 0; x < 8; ++x) {
        xs[x] = static_cast<int16_t>(x - centre);
    }
    const V bx = _mm_mullo_epi16(_mm_load_si128(reinterpret_cast<const V *>(xs)), _mm_set1_epi16(static_cast<int16_t>(b)));
    const V b8 = _mm_set1_epi16(static_cast<int16_t>(8 * b));
    for (int y = 0; y < W; ++y) {
        const V base = _mm_set1_epi16(static_cast<int16_t>(a + c * (y - centre) + 16));
        const V v0 = _mm_srai_epi16(_mm_add_epi16(base, bx), 5);
        if (W == 16) {
            const V v1 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(base, bx), b8), 5);
            Store16(Row(dst, pitch, y), _mm_packus_epi16(v0, v1));
        } else {
            Store8(Row(dst, pitch, y), _mm_packus_epi16(v0, v0));
        }
    }
}

void Fill16(uint8_t *dst, int32_t pitch, int32_t value)
{
    const V v = _mm_set1_epi8(static_cast<char>(value));
    for (int y = 0; y < 16; ++y) {
        Store16(Row(dst, pitch, y), v);
    }
}

void Fill4x4(uint8_t *dst, int32_t pitch, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value) * 0x01010101u;
    for (int y = 0; y < 4; ++y) {
        std::memcpy(Row(dst, pitch, y), &v, 4);
    }
}

int32_t LeftSum(const uint8_t *dst, int32_t pitch, int y0, int n)
{
    int32_t s = 0;
    for (int y = y0; y < y0 + n; ++y) {
        s += dst[static_cast<ptrdiff_t>(y) * pitch - 1];
    }
    return s;
}

} // namespace

extern "C" {

void WelsDecoderI16x16LumaPredV_sse2_ext(uint8_t *dst, int32_t pitch)
{
    const V top = _mm_loadu_si128(reinterpret_cast<const V *>(Row(dst, pitch, -1)));
    for (int y = 0; y < 16; ++y) {
        Store16(Row(dst, pitch, y), top);
    }
}

void WelsDecoderI16x16LumaPredH_sse2_ext(uint8_t *dst, int32_t pitch)
{
    for (int y = 0; y < 16; ++y) {
        uint8_t *r = Row(dst, pitch, y);
        Store16(r, _mm_set1_epi8(static_cast<char>(r[-1])));
    }
}

void WelsDecoderI16x16LumaPredDc_sse2_ext(uint8_t *dst, int32_t pitch)
{
    const int32_t top = SumBytes(_mm_loadu_si128(reinterpret_cast<const V *>(Row(dst, pitch, -1))));
    Fill16(dst, pitch, (top + LeftSum(dst, pitch, 0, 16) + 16) >> 5);
}

void WelsDecoderI16x16LumaPredPlane_sse2_ext(uint8_t *dst, int32_t pitch)
{
    const h264dk::PlaneInputs p = h264dk::PlaneGradients(dst, pitch, 16);
    PlaneRows<16>(dst, pitch, p.a, (5 * p.h + 32) >> 6, (5 * p.v + 32) >> 6, 7);
}

void WelsDecoderIChromaPredH_mmx_ext(uint8_t *dst, int32_t pitch)
{
    for (int y = 0; y < 8; ++y) {
        uint8_t *r = Row(dst, pitch, y);
        Store8(r, _mm_set1_epi8(static_cast<char>(r[-1])));
    }
}

void WelsDecoderIChromaPredV_mmx_ext(uint8_t *dst, int32_t pitch)
{
    const V top = _mm_loadl_epi64(reinterpret_cast<const V *>(Row(dst, pitch, -1)));
    for (int y = 0; y < 8; ++y) {
        Store8(Row(dst, pitch, y), top);
    }
}

void WelsDecoderIChromaPredPlane_sse2_ext(uint8_t *dst, int32_t pitch)
{
    const h264dk::PlaneInputs p = h264dk::PlaneGradients(dst, pitch, 8);
    PlaneRows<8>(dst, pitch, p.a, (34 * p.h + 32) >> 6, (34 * p.v + 32) >> 6, 3);
}

// Top only: each sub-block takes the four samples above its column.
void WelsDecoderIChromaPredDcTop_sse2_ext(uint8_t *dst, int32_t pitch)
{
    const uint8_t *t = Row(dst, pitch, -1);
    const int32_t left = (t[0] + t[1] + t[2] + t[3] + 2) >> 2;
    const int32_t right = (t[4] + t[5] + t[6] + t[7] + 2) >> 2;
    const V row = _mm_unpacklo_epi32(_mm_set1_epi8(static_cast<char>(left)), _mm_set1_epi8(static_cast<char>(right)));
    for (int y = 0; y < 8; ++y) {
        Store8(Row(dst, pitch, y), row);
    }
}

// Both sides: the top-left and bottom-right sub-blocks average both, the top-right one its top
// and the bottom-left one its left samples.
void WelsDecoderIChromaPredDc_sse2_ext(uint8_t *dst, int32_t pitch)
{
    const uint8_t *t = Row(dst, pitch, -1);
    const int32_t t0 = t[0] + t[1] + t[2] + t[3];
    const int32_t t1 = t[4] + t[5] + t[6] + t[7];
    const int32_t l0 = LeftSum(dst, pitch, 0, 4);
    const int32_t l1 = LeftSum(dst, pitch, 4, 4);
    Fill4x4(dst, pitch, (t0 + l0 + 4) >> 3);
    Fill4x4(dst + 4, pitch, (t1 + 2) >> 2);
    Fill4x4(Row(dst, pitch, 4), pitch, (l1 + 2) >> 2);
    Fill4x4(Row(dst, pitch, 4) + 4, pitch, (t1 + l1 + 4) >> 3);
}

} // extern "C"
