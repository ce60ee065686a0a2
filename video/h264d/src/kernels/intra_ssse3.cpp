// Intra 8x8 and 4x4 luma prediction with SSSE3. The 8x8 reference samples are smoothed by the
// [1 2 1] filter in 16-bit lanes (the ends as the availability of the top-left and top-right
// samples decides; the 4x4 ones are used as they are), then every directional mode is a byte
// shuffle of one or two vectors of averages of those samples: the shuffle masks are worked out
// while compiling from the same per-sample rules the portable kernels follow, so the results
// are the portable ones.
#include <immintrin.h>

#include <cstring>

#include "kernels/h264d_arch.h"

// Every function from here on is compiled for SSSE3 (GCC's target pragma, clang's attribute
// pragma); the table calls them only on processors that have it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif

namespace {

using V = __m128i;

// ---- Where each predicted sample comes from ----

// Source 0 or 1 of a mode's shuffle and the byte in it.
struct Pick {
    int source;
    int index;
};

// The sources by mode for an n x n block (t, l: the top row and left column, t[-1] = l[-1] the
// corner; E: the edge l[n - 1] .. l[0], t[-1], t[0] .. , so that t[k] = E[n + 1 + k] and
// l[k] = E[n - 1 - k]):
//   DDL: F[k] = (t[k] + 2 t[k + 1] + t[k + 2] + 2) >> 2, t[2n] standing for t[2n - 1]
//   DDR, VR, HD: G[i] = (E[i - 1] + 2 E[i] + E[i + 1] + 2) >> 2 and A[i] = (E[i] + E[i + 1] + 1) >> 1
//   VL: F and T[k] = (t[k] + t[k + 1] + 1) >> 1
//   HU: S = L[0..7] then M[0..7]: L[k] = (l[k] + l[k + 1] + 1) >> 1 and M[k] =
//       (l[k] + 2 l[k + 1] + l[k + 2] + 2) >> 2, l[n] standing for l[n - 1] (so L[n - 1] is l[n - 1]).
constexpr Pick Source(int n, int mode, int x, int y)
{
    switch (mode) {
    case H264D_I4_DDL:
        return {0, x + y};
    case H264D_I4_DDR:
        return {0, n + x - y};
    case H264D_I4_VR: {
        const int z = 2 * x - y;
        if (z >= 0 && (z & 1) == 0) {
            return {1, n + z / 2};
        }
        if (z >= -1) {
            return {0, n + (z + 1) / 2};
        }
        return {0, n + 1 + z};
    }
    case H264D_I4_HD: {
        const int z = 2 * y - x;
        if (z >= 0 && (z & 1) == 0) {
            return {1, n - 1 - z / 2};
        }
        if (z >= -1) {
            return {0, n - (z + 1) / 2};
        }
        return {0, n - 1 - z};
    }
    case H264D_I4_VL:
        return (y & 1) == 0 ? Pick{1, x + y / 2} : Pick{0, x + y / 2};
    default: {  // HU
        const int z = x + 2 * y;
        const int last = 2 * n - 3;
        if (z < last) {
            return {0, (z & 1) == 0 ? y + x / 2 : 8 + y + x / 2};
        }
        return {0, z == last ? 8 + n - 2 : n - 1};
    }
    }
}

// The two shuffle masks of each vector of rows (16 / n rows of n samples): a byte of the other
// source reads as zero (mask 0x80).
template <int N>
struct Masks {
    uint8_t m[2][N * N / 16][16];
};

template <int N>
constexpr Masks<N> MakeMasks(int mode)
{
    Masks<N> k{};
    constexpr int kRows = 16 / N;
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const Pick p = Source(N, mode, x, y);
            const int at = (y % kRows) * N + x;
            k.m[p.source][y / kRows][at] = static_cast<uint8_t>(p.index);
            k.m[1 - p.source][y / kRows][at] = 0x80;
        }
    }
    return k;
}

// The 4x4 and 8x8 modes share their slot numbers.
constexpr bool SameSlot(int a, int b)
{
    return a == b;
}
static_assert(SameSlot(H264D_I4_DDL, H264D_I8_DDL) && SameSlot(H264D_I4_DDR, H264D_I8_DDR) &&
                  SameSlot(H264D_I4_VR, H264D_I8_VR) && SameSlot(H264D_I4_HD, H264D_I8_HD) &&
                  SameSlot(H264D_I4_VL, H264D_I8_VL) && SameSlot(H264D_I4_HU, H264D_I8_HU),
              "directional slots");

template <int N>
struct ModeMasks {
    static constexpr Masks<N> kDdl = MakeMasks<N>(H264D_I4_DDL), kDdr = MakeMasks<N>(H264D_I4_DDR),
                              kVr = MakeMasks<N>(H264D_I4_VR), kHd = MakeMasks<N>(H264D_I4_HD),
                              kVl = MakeMasks<N>(H264D_I4_VL), kHu = MakeMasks<N>(H264D_I4_HU);
};

inline V LoadMask(const uint8_t *m)
{
    return _mm_loadu_si128(reinterpret_cast<const V *>(m));
}

inline uint8_t *Line(uint8_t *p, int32_t pitch, int y)
{
    return p + static_cast<ptrdiff_t>(y) * pitch;
}

template <int N>
void Shuffle(uint8_t *dst, int32_t pitch, const Masks<N> &k, V s0, V s1)
{
    for (int r = 0; r < N * N / 16; ++r) {
        V rows = _mm_or_si128(_mm_shuffle_epi8(s0, LoadMask(k.m[0][r])), _mm_shuffle_epi8(s1, LoadMask(k.m[1][r])));
        if (N == 8) {
            _mm_storel_epi64(reinterpret_cast<V *>(Line(dst, pitch, 2 * r)), rows);
            _mm_storel_epi64(reinterpret_cast<V *>(Line(dst, pitch, 2 * r + 1)), _mm_srli_si128(rows, 8));
        } else {
            for (int y = 0; y < 4; ++y) {
                const int32_t v = _mm_cvtsi128_si32(rows);
                std::memcpy(Line(dst, pitch, y), &v, sizeof v);
                rows = _mm_srli_si128(rows, 4);
            }
        }
    }
}

// ---- Filters over 16 byte lanes ----

// (a + 2 b + c + 2) >> 2, lane by lane.
inline V Filter3(V a, V b, V c)
{
    const V zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
    auto half = [&](V x, V y, V z) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, z), _mm_add_epi16(_mm_add_epi16(y, y), two)), 2);
    };
    const V lo = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const V hi = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(lo, hi);
}

// v's bytes one lane up, first at lane 0; one lane down, last at lane n - 1.
inline V Up(V v, int first)
{
    return _mm_or_si128(_mm_slli_si128(v, 1), _mm_cvtsi32_si128(first & 0xFF));
}

template <int N>
inline V Down(V v, int last)
{
    return _mm_or_si128(_mm_srli_si128(v, 1), _mm_slli_si128(_mm_cvtsi32_si128(last & 0xFF), N - 1));
}

inline int Byte(V v, int i)
{
    alignas(16) uint8_t b[16];
    _mm_store_si128(reinterpret_cast<V *>(b), v);
    return b[i];
}

// The filtered reference samples the block's mode reads.
struct Ref {
    V top;   // t[0..15]
    V left;  // l[0..7] in the low bytes
    int corner;
};

Ref Filter(const uint8_t *dst, int32_t pitch, bool useTop, bool useLeft, bool topLeft, bool topRight)
{
    Ref r{_mm_setzero_si128(), _mm_setzero_si128(), 0};
    const uint8_t *row = dst - pitch;
    const int tl = row[-1];
    if (useTop) {
        V p = _mm_loadu_si128(reinterpret_cast<const V *>(row));
        if (!topRight) {
            const V keep = _mm_set_epi32(0, 0, -1, -1);
            p = _mm_or_si128(_mm_and_si128(keep, p), _mm_andnot_si128(keep, _mm_set1_epi8(static_cast<char>(row[7]))));
        }
        const int p0 = row[0], p15 = topRight ? row[15] : row[7];
        r.top = Filter3(Up(p, topLeft ? tl : p0), p, Down<16>(p, p15));
    }
    if (useLeft) {
        alignas(16) uint8_t col[16] = {};
        for (int y = 0; y < 8; ++y) {
            col[y] = dst[static_cast<ptrdiff_t>(y) * pitch - 1];
        }
        const V p = _mm_load_si128(reinterpret_cast<const V *>(col));
        // Only the low eight lanes are samples of the column.
        r.left = _mm_unpacklo_epi64(Filter3(Up(p, topLeft ? tl : col[0]), p, Down<8>(p, col[7])), _mm_setzero_si128());
    }
    r.corner = tl;
    const int t0 = row[0], l0 = dst[-1];
    if (useTop && useLeft) {
        r.corner = (t0 + 2 * tl + l0 + 2) >> 2;
    } else if (useTop) {
        r.corner = (3 * tl + t0 + 2) >> 2;
    } else if (useLeft) {
        r.corner = (3 * tl + l0 + 2) >> 2;
    }
    return r;
}

// F and T of a top row of 2N samples (DDL, VL): t[2N] stands for t[2N - 1].
template <int N>
inline V TopF(V top)
{
    const int last = Byte(top, 2 * N - 1);
    const V next = Down<2 * N>(top, last);
    return Filter3(top, next, Down<2 * N - 1>(next, last));
}

template <int N>
inline V TopT(V top)
{
    return _mm_avg_epu8(top, Down<2 * N>(top, Byte(top, 2 * N - 1)));
}

// S of a left column of N samples (HU): l[N] stands for l[N - 1].
template <int N>
inline V LeftS(V left)
{
    const int last = Byte(left, N - 1);
    const V next = Down<N>(left, last);
    return _mm_unpacklo_epi64(_mm_avg_epu8(left, next), Filter3(left, next, Down<N>(next, last)));
}

// The edge E (l[N - 1] .. l[0], the corner, t[0] ..) and its G and A (DDR, VR, HD).
template <int N>
void EdgeGA(V top, V left, int corner, V *g, V *a)
{
    const V reverse = N == 8 ? _mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 3, 4, 5, 6, 7)
                             : _mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 3);
    const V e = _mm_or_si128(_mm_shuffle_epi8(left, reverse),
                             _mm_or_si128(_mm_slli_si128(_mm_cvtsi32_si128(corner), N), _mm_slli_si128(top, N + 1)));
    const V next = Down<16>(e, Byte(top, 15 - N));  // E[16] is t[15 - N]
    *g = Filter3(_mm_slli_si128(e, 1), e, next);
    *a = _mm_avg_epu8(e, next);
}

void Fill(uint8_t *dst, int32_t pitch, V row)
{
    for (int y = 0; y < 8; ++y) {
        _mm_storel_epi64(reinterpret_cast<V *>(Line(dst, pitch, y)), row);
    }
}

int Sum8(V v)
{
    return _mm_cvtsi128_si32(_mm_sad_epu8(_mm_unpacklo_epi64(v, _mm_setzero_si128()), _mm_setzero_si128()));
}

// The modes that read the whole edge (DDR, VR, HD).
void Edge8(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch, const Masks<8> &k)
{
    const Ref r = Filter(dst, pitch, true, true, topLeft != 0, topRight != 0);
    V g, a;
    EdgeGA<8>(r.top, r.left, r.corner, &g, &a);
    Shuffle(dst, pitch, k, g, a);
}

} // namespace

extern "C" {

void Intra8x8PredV_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Fill(dst, pitch, Filter(dst, pitch, true, false, topLeft != 0, topRight != 0).top);
}

void Intra8x8PredH_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    const Ref r = Filter(dst, pitch, false, true, topLeft != 0, topRight != 0);
    alignas(16) uint8_t l[16];
    _mm_store_si128(reinterpret_cast<V *>(l), r.left);
    for (int y = 0; y < 8; ++y) {
        _mm_storel_epi64(reinterpret_cast<V *>(Line(dst, pitch, y)), _mm_set1_epi8(static_cast<char>(l[y])));
    }
}

void Intra8x8PredDDL_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    const Ref r = Filter(dst, pitch, true, false, topLeft != 0, topRight != 0);
    Shuffle(dst, pitch, ModeMasks<8>::kDdl, TopF<8>(r.top), _mm_setzero_si128());
}

void Intra8x8PredDDR_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Edge8(dst, topLeft, topRight, pitch, ModeMasks<8>::kDdr);
}

void Intra8x8PredVR_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Edge8(dst, topLeft, topRight, pitch, ModeMasks<8>::kVr);
}

void Intra8x8PredHD_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    Edge8(dst, topLeft, topRight, pitch, ModeMasks<8>::kHd);
}

void Intra8x8PredVL_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    const Ref r = Filter(dst, pitch, true, false, topLeft != 0, topRight != 0);
    Shuffle(dst, pitch, ModeMasks<8>::kVl, TopF<8>(r.top), TopT<8>(r.top));
}

void Intra8x8PredHU_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    const Ref r = Filter(dst, pitch, false, true, topLeft != 0, topRight != 0);
    Shuffle(dst, pitch, ModeMasks<8>::kHu, LeftS<8>(r.left), _mm_setzero_si128());
}

void Intra8x8PredDcTop_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    const Ref r = Filter(dst, pitch, true, false, topLeft != 0, topRight != 0);
    Fill(dst, pitch, _mm_set1_epi8(static_cast<char>((Sum8(r.top) + 4) >> 3)));
}

void Intra8x8PredDcLeft_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    const Ref r = Filter(dst, pitch, false, true, topLeft != 0, topRight != 0);
    Fill(dst, pitch, _mm_set1_epi8(static_cast<char>((Sum8(r.left) + 4) >> 3)));
}

void Intra8x8PredDc_ssse3(uint8_t *dst, int32_t topLeft, int32_t topRight, int32_t pitch)
{
    const Ref r = Filter(dst, pitch, true, true, topLeft != 0, topRight != 0);
    Fill(dst, pitch, _mm_set1_epi8(static_cast<char>((Sum8(r.top) + Sum8(r.left) + 8) >> 4)));
}

} // extern "C"

namespace {

// The unfiltered neighbours of a 4x4 block: t[0..7] (t[4..7] as t[3] without the top-right
// block), l[0..3] and the corner.
struct Ref4 {
    V top, left;
    int corner;
};

Ref4 Neighbours4(const uint8_t *dst, int32_t pitch, int32_t topRight)
{
    const uint8_t *row = dst - pitch;
    uint8_t t[8];
    std::memcpy(t, row, 4);
    if (topRight) {
        std::memcpy(t + 4, row + 4, 4);
    } else {
        std::memset(t + 4, row[3], 4);
    }
    uint64_t top;
    std::memcpy(&top, t, sizeof top);
    const uint32_t left = static_cast<uint32_t>(dst[-1]) | static_cast<uint32_t>(dst[pitch - 1]) << 8 |
                          static_cast<uint32_t>(dst[2 * static_cast<ptrdiff_t>(pitch) - 1]) << 16 |
                          static_cast<uint32_t>(dst[3 * static_cast<ptrdiff_t>(pitch) - 1]) << 24;
    return {_mm_cvtsi64_si128(static_cast<int64_t>(top)), _mm_cvtsi32_si128(static_cast<int32_t>(left)), row[-1]};
}

void Edge4(uint8_t *dst, int32_t pitch, int32_t topRight, const Masks<4> &k)
{
    const Ref4 r = Neighbours4(dst, pitch, topRight);
    V g, a;
    EdgeGA<4>(r.top, r.left, r.corner, &g, &a);
    Shuffle(dst, pitch, k, g, a);
}

} // namespace

extern "C" {

void Intra4x4PredDDL_ssse3(uint8_t *dst, int32_t pitch, int32_t topRight)
{
    Shuffle(dst, pitch, ModeMasks<4>::kDdl, TopF<4>(Neighbours4(dst, pitch, topRight).top), _mm_setzero_si128());
}

void Intra4x4PredDDR_ssse3(uint8_t *dst, int32_t pitch, int32_t topRight)
{
    Edge4(dst, pitch, topRight, ModeMasks<4>::kDdr);
}

void Intra4x4PredVR_ssse3(uint8_t *dst, int32_t pitch, int32_t topRight)
{
    Edge4(dst, pitch, topRight, ModeMasks<4>::kVr);
}

void Intra4x4PredHD_ssse3(uint8_t *dst, int32_t pitch, int32_t topRight)
{
    Edge4(dst, pitch, topRight, ModeMasks<4>::kHd);
}

void Intra4x4PredVL_ssse3(uint8_t *dst, int32_t pitch, int32_t topRight)
{
    const V top = Neighbours4(dst, pitch, topRight).top;
    Shuffle(dst, pitch, ModeMasks<4>::kVl, TopF<4>(top), TopT<4>(top));
}

void Intra4x4PredHU_ssse3(uint8_t *dst, int32_t pitch, int32_t topRight)
{
    Shuffle(dst, pitch, ModeMasks<4>::kHu, LeftS<4>(Neighbours4(dst, pitch, topRight).left), _mm_setzero_si128());
}

} // extern "C"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
