// The 16x16 plane prediction, chroma interpolation and block distances with SSE2 (always there
// on x86-64), equal to the portable forms. The interpolation's weighted sum of four samples is at most 64 * 255 + 32, so
// it is formed in 16-bit lanes, eight samples of a row at once; the distances are PSADBW's. The
// Hadamard of a difference grows it at most sixteen times (4080), so two 4x4 blocks side by side
// are transformed in 16-bit lanes.
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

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

// One 4-point Hadamard across four vectors, in place (the order of the outputs does not matter to
// a sum of magnitudes).
inline void Hadamard4(__m128i &x0, __m128i &x1, __m128i &x2, __m128i &x3)
{
    const __m128i s01 = _mm_add_epi16(x0, x1), m01 = _mm_sub_epi16(x0, x1);
    const __m128i s23 = _mm_add_epi16(x2, x3), m23 = _mm_sub_epi16(x2, x3);
    x0 = _mm_add_epi16(s01, s23);
    x1 = _mm_sub_epi16(s01, s23);
    x2 = _mm_sub_epi16(m01, m23);
    x3 = _mm_add_epi16(m01, m23);
}

inline __m128i Abs16(__m128i x)
{
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

} // namespace

// Sixteen samples of a row at once in 16-bit lanes: a + b (x - 7) + c (y - 7) + 16 stays within
// ±(8160 + 2 * 8 * 718 + 16), so no lane overflows, and the arithmetic shift and the unsigned pack
// are the shift and Clip1 of the portable form.
void PlaneLuma16(int32_t a, int32_t b, int32_t c, uint8_t pred[256])
{
    const __m128i steps = _mm_setr_epi16(-7, -6, -5, -4, -3, -2, -1, 0);
    const __m128i bv = _mm_set1_epi16(static_cast<int16_t>(b));
    const __m128i start = _mm_set1_epi16(static_cast<int16_t>(a - 7 * c + 16));
    __m128i left = _mm_add_epi16(start, _mm_mullo_epi16(bv, steps));
    __m128i right = _mm_add_epi16(left, _mm_slli_epi16(bv, 3));
    const __m128i down = _mm_set1_epi16(static_cast<int16_t>(c));
    for (int y = 0; y < 16; ++y) {
        const __m128i row = _mm_packus_epi16(_mm_srai_epi16(left, 5), _mm_srai_epi16(right, 5));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pred + 16 * y), row);
        left = _mm_add_epi16(left, down);
        right = _mm_add_epi16(right, down);
    }
}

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

namespace sse2 {

uint32_t Satd16(const uint8_t *a, int aStride, const uint8_t *b, int bStride)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    __m128i acc = _mm_setzero_si128();
    for (int by = 0; by < 16; by += 4) {
        for (int bx = 0; bx < 16; bx += 8) {  // two 4x4 blocks: lanes 0-3 and 4-7
            __m128i r[4];
            for (int y = 0; y < 4; ++y) {
                const __m128i va = _mm_unpacklo_epi8(Load8(a + static_cast<ptrdiff_t>(by + y) * aStride + bx), zero);
                const __m128i vb = _mm_unpacklo_epi8(Load8(b + static_cast<ptrdiff_t>(by + y) * bStride + bx), zero);
                r[y] = _mm_sub_epi16(va, vb);
            }
            Hadamard4(r[0], r[1], r[2], r[3]);  // down the columns
            // Each block's columns into rows: x_k holds column k of both blocks.
            const __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t1 = _mm_unpacklo_epi16(r[2], r[3]);
            const __m128i t2 = _mm_unpackhi_epi16(r[0], r[1]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
            const __m128i a01 = _mm_unpacklo_epi32(t0, t1), a23 = _mm_unpackhi_epi32(t0, t1);
            const __m128i b01 = _mm_unpacklo_epi32(t2, t3), b23 = _mm_unpackhi_epi32(t2, t3);
            __m128i x0 = _mm_unpacklo_epi64(a01, b01), x1 = _mm_unpackhi_epi64(a01, b01);
            __m128i x2 = _mm_unpacklo_epi64(a23, b23), x3 = _mm_unpackhi_epi64(a23, b23);
            Hadamard4(x0, x1, x2, x3);  // along the rows
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(Abs16(x0), Abs16(x1)), _mm_add_epi16(Abs16(x2), Abs16(x3)));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(sum, ones));
        }
    }
    acc = _mm_add_epi32(acc, _mm_unpackhi_epi64(acc, acc));
    acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 4));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) / 2;
}

// Each prediction's rows are formed in a register and measured there: of a macroblock's intra try
// on a camera's picture, most end at the SADs (the moved block stays), and writing and reading
// back four predictions was most of their cost. A row of the prediction is the top row (V), the
// left sample repeated (H), the DC repeated, and the plane's row as PlaneLuma16 forms it. The left
// column is read even without a left neighbour (the reconstruction's padding, own to this slice)
// and a missing top row is zeros: what they give is not reported.
unsigned Luma16ModeSads(const uint8_t *src, int srcStride, const uint8_t *rec, int recStride, bool haveLeft, bool haveTop,
                        uint32_t sad[4])
{
    const ptrdiff_t rs = recStride, ss = srcStride;
    const uint8_t *t = rec - rs; // t[-1] is the top-left sample
    const uint8_t *l = rec - 1;  // the left column, l[y * rs]
    const __m128i zero = _mm_setzero_si128();
    int32_t leftSum = 0;
    for (int y = 0; y < 16; ++y) {
        leftSum += l[y * rs];
    }
    const __m128i top = haveTop ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(t)) : zero;
    const int32_t topSum = static_cast<int32_t>(SumHalves(_mm_sad_epu8(top, zero)));
    int32_t dc = 128;
    unsigned allowed = 1u << kLuma16Dc;
    __m128i planeLeft = zero, planeRight = zero, down = zero;
    if (haveLeft && haveTop) {
        allowed |= 1u << kLuma16V | 1u << kLuma16H | 1u << kLuma16Plane;
        dc = (topSum + leftSum + 16) >> 5;
        // The plane's gradients over the top row and the left column (the top-left sample at -1).
        int32_t h = 0, v = 0;
        for (int k = 0; k < 8; ++k) {
            h += (k + 1) * (t[8 + k] - t[6 - k]);
            v += (k + 1) * (l[(8 + k) * rs] - l[(6 - k) * rs]);
        }
        const int32_t a = 16 * (l[15 * rs] + t[15]);
        const int32_t b = (5 * h + 32) >> 6, c = (5 * v + 32) >> 6;
        const __m128i bv = _mm_set1_epi16(static_cast<int16_t>(b));
        planeLeft = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(a - 7 * c + 16)),
                                  _mm_mullo_epi16(bv, _mm_setr_epi16(-7, -6, -5, -4, -3, -2, -1, 0)));
        planeRight = _mm_add_epi16(planeLeft, _mm_slli_epi16(bv, 3));
        down = _mm_set1_epi16(static_cast<int16_t>(c));
    } else if (haveLeft) {
        allowed |= 1u << kLuma16H;
        dc = (leftSum + 8) >> 4;
    } else if (haveTop) {
        allowed |= 1u << kLuma16V;
        dc = (topSum + 8) >> 4;
    }
    const __m128i dcRow = _mm_set1_epi8(static_cast<char>(dc));
    __m128i accV = zero, accH = zero, accDc = zero, accPlane = zero;
    for (int y = 0; y < 16; ++y) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + y * ss));
        const __m128i leftRow = _mm_set1_epi32(static_cast<int32_t>(l[y * rs] * 0x01010101u));
        const __m128i plane = _mm_packus_epi16(_mm_srai_epi16(planeLeft, 5), _mm_srai_epi16(planeRight, 5));
        accV = _mm_add_epi64(accV, _mm_sad_epu8(row, top));
        accH = _mm_add_epi64(accH, _mm_sad_epu8(row, leftRow));
        accDc = _mm_add_epi64(accDc, _mm_sad_epu8(row, dcRow));
        accPlane = _mm_add_epi64(accPlane, _mm_sad_epu8(row, plane));
        planeLeft = _mm_add_epi16(planeLeft, down);
        planeRight = _mm_add_epi16(planeRight, down);
    }
    const uint32_t measured[4] = {SumHalves(accV), SumHalves(accH), SumHalves(accDc), SumHalves(accPlane)};
    for (int mode = 0; mode < 4; ++mode) {
        sad[mode] = (allowed & (1u << mode)) != 0 ? measured[mode] : UINT32_MAX;
    }
    return allowed;
}

} // namespace sse2

namespace {

using Satd16Form = uint32_t (*)(const uint8_t *, int, const uint8_t *, int);
const Satd16Form kSatd16 = HaveAvx2() ? avx2::Satd16 : sse2::Satd16;

} // namespace

unsigned Luma16ModeSads(const uint8_t *src, int srcStride, const uint8_t *rec, int recStride, bool haveLeft, bool haveTop,
                        uint32_t sad[4])
{
    return sse2::Luma16ModeSads(src, srcStride, rec, recStride, haveLeft, haveTop, sad);
}

uint32_t Satd16(const uint8_t *a, int aStride, const uint8_t *b, int bStride)
{
    return kSatd16(a, aStride, b, bStride);
}

// The block's row is loaded once for the four candidates' (the loads bound this: AVX2's two rows
// to a register made it no faster).
void Sad16x4(const uint8_t *a, int aStride, const uint8_t *const b[4], int bStride, uint32_t sad[4])
{
    __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
    for (int y = 0; y < 16; ++y) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + static_cast<ptrdiff_t>(y) * aStride));
        for (int k = 0; k < 4; ++k) {
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b[k] + static_cast<ptrdiff_t>(y) * bStride));
            acc[k] = _mm_add_epi64(acc[k], _mm_sad_epu8(va, vb));
        }
    }
    for (int k = 0; k < 4; ++k) {
        sad[k] = SumHalves(acc[k]);
    }
}

// PSADBW sums each half of a row apart: rows 0-7 give the upper quarters, rows 8-15 the lower.
void Sad16Quarters(const uint8_t *a, int aStride, const uint8_t *b, int bStride, uint32_t sad[4])
{
    __m128i half[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
    for (int y = 0; y < 16; ++y) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + static_cast<ptrdiff_t>(y) * aStride));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + static_cast<ptrdiff_t>(y) * bStride));
        half[y >> 3] = _mm_add_epi64(half[y >> 3], _mm_sad_epu8(va, vb));
    }
    for (int h = 0; h < 2; ++h) {
        sad[2 * h] = static_cast<uint32_t>(_mm_cvtsi128_si32(half[h]));
        sad[2 * h + 1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(half[h], half[h])));
    }
}

uint32_t Sad4(const uint8_t *a, int aStride, const uint8_t pred[16])
{
    const ptrdiff_t s = aStride;
    int32_t rows[4];
    for (int y = 0; y < 4; ++y) {
        std::memcpy(&rows[y], a + y * s, 4);
    }
    const __m128i va = _mm_setr_epi32(rows[0], rows[1], rows[2], rows[3]);
    return SumHalves(_mm_sad_epu8(va, _mm_loadu_si128(reinterpret_cast<const __m128i *>(pred))));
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
