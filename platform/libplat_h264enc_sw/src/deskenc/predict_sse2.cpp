// Chroma interpolation and block distances with SSE2 (always there on x86-64), equal to the
// portable forms. The interpolation's weighted sum of four samples is at most 64 * 255 + 32, so
// it is formed in 16-bit lanes, eight samples of a row at once; the distances are PSADBW's.
#include <emmintrin.h>

#include <cstddef>

#include "dsp_portable.h"
#include "predict.h"

namespace deskenc {
namespace {

inline __m128i Load8(const uint8_t *p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
}

inline uint32_t SumHalves(__m128i sad)
{
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(sad, _mm_unpackhi_epi64(sad, sad))));
}

} // namespace

void ChromaMc8(const uint8_t *ref, int stride, int mvx, int mvy, uint8_t dst[64])
{
    const ptrdiff_t s = stride;
    const int xf = mvx & 7, yf = mvy & 7;
    const uint8_t *r = ref + (mvy >> 3) * s + (mvx >> 3);
    const __m128i wa = _mm_set1_epi16(static_cast<int16_t>((8 - xf) * (8 - yf)));
    const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(xf * (8 - yf)));
    const __m128i wc = _mm_set1_epi16(static_cast<int16_t>((8 - xf) * yf));
    const __m128i wd = _mm_set1_epi16(static_cast<int16_t>(xf * yf));
    const __m128i round = _mm_set1_epi16(32);
    const __m128i zero = _mm_setzero_si128();
    // Row y's horizontal pair (A, B) is row y - 1's (C, D): each row is loaded once.
    __m128i a = _mm_unpacklo_epi8(Load8(r), zero);
    __m128i b = _mm_unpacklo_epi8(Load8(r + 1), zero);
    for (int y = 0; y < 8; ++y) {
        const uint8_t *next = r + (y + 1) * s;
        const __m128i c = _mm_unpacklo_epi8(Load8(next), zero);
        const __m128i d = _mm_unpacklo_epi8(Load8(next + 1), zero);
        __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb));
        sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_mullo_epi16(c, wc), _mm_mullo_epi16(d, wd)));
        sum = _mm_srli_epi16(_mm_add_epi16(sum, round), 6);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + 8 * y), _mm_packus_epi16(sum, sum));
        a = c;
        b = d;
    }
}

uint32_t Sad16(const uint8_t *a, int aStride, const uint8_t *b, int bStride)
{
    __m128i acc = _mm_setzero_si128();
    for (int y = 0; y < 16; ++y) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + static_cast<ptrdiff_t>(y) * aStride));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + static_cast<ptrdiff_t>(y) * bStride));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(va, vb));
    }
    return SumHalves(acc);
}

uint32_t Sad8(const uint8_t *a, int aStride, const uint8_t *b, int bStride)
{
    __m128i acc = _mm_setzero_si128();
    const ptrdiff_t sa = aStride, sb = bStride;
    for (int y = 0; y < 8; y += 2) {  // two rows to a register
        const __m128i va = _mm_unpacklo_epi64(Load8(a + y * sa), Load8(a + (y + 1) * sa));
        const __m128i vb = _mm_unpacklo_epi64(Load8(b + y * sb), Load8(b + (y + 1) * sb));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(va, vb));
    }
    return SumHalves(acc);
}

} // namespace deskenc
