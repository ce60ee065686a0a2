#include "cauchy_rs.h"

#include <atomic>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

namespace sec6 {

namespace {

// Coefficients of the field polynomial from x^0 to x^8.
constexpr uint8_t kPoly[9] = {1, 0, 1, 1, 1, 0, 0, 0, 1};
constexpr uint32_t kDegree = 8;

void Build(GfTables &t)
{
    std::memset(&t, 0, sizeof(t));
    const uint32_t m = kDegree;
    uint32_t mask = 1;
    t.gfExp[m] = 0;
    for (uint32_t i = 0; i < m; ++i, mask <<= 1) {
        t.gfExp[i] = mask;
        t.gfLog[mask] = static_cast<uint8_t>(i);
        if (kPoly[i] != 0) {
            t.gfExp[m] ^= mask;
        }
    }
    t.gfLog[t.gfExp[m]] = static_cast<uint8_t>(m);
    const uint32_t top = 1u << (m - 1);
    for (uint32_t i = m + 1; i < 255; ++i) {
        if (t.gfExp[i - 1] < top) {
            t.gfExp[i] = t.gfExp[i - 1] << 1;
        } else {
            t.gfExp[i] = ((t.gfExp[i - 1] ^ top) << 1) ^ t.gfExp[m];
        }
        t.gfLog[t.gfExp[i]] = static_cast<uint8_t>(i);
    }
    t.gfExp[255] = 1;
    t.gfLog[0] = 0;
    for (uint32_t a = 1; a < 256; ++a) {
        for (uint32_t b = 1; b < 256; ++b) {
            uint32_t s = t.gfLog[a] + t.gfLog[b];
            if (s >= 255) {
                s -= 255;
            }
            int32_t d = static_cast<int32_t>(t.gfLog[a]) - static_cast<int32_t>(t.gfLog[b]);
            if (d < 0) {
                d += 255;
            }
            t.gfMul[a][b] = static_cast<uint8_t>(t.gfExp[s]);
            t.gfDiv[a][b] = static_cast<uint8_t>(t.gfExp[d]);
        }
    }
}

// The split-nibble tables of every coefficient c: lo[x] = c * x and hi[x] = c * (x << 4) for
// x < 16, so that c * b = lo[b & 15] ^ hi[b >> 4], each half one byte shuffle.
struct NibbleTable {
    alignas(16) uint8_t lo[16];
    uint8_t hi[16];
};

NibbleTable g_nibble[256];

// The product by each coefficient c as the 8 x 8 bit matrix gf2p8affineqb applies to every byte
// x: byte 7 - i of the word holds the bits j of x that bit i of c * x depends on (bit i of
// c * 2^j). A product is then one instruction, whatever the field's polynomial.
uint64_t g_affine[256];

void BuildVectorTables(const GfTables &t)
{
    for (unsigned c = 0; c < 256; ++c) {
        for (unsigned x = 0; x < 16; ++x) {
            g_nibble[c].lo[x] = t.gfMul[c][x];
            g_nibble[c].hi[x] = t.gfMul[c][x << 4];
        }
        uint64_t matrix = 0;
        for (unsigned i = 0; i < 8; ++i) {
            uint64_t row = 0;
            for (unsigned j = 0; j < 8; ++j) {
                row |= static_cast<uint64_t>((t.gfMul[c][1u << j] >> i) & 1u) << j;
            }
            matrix |= row << (8 * (7 - i));
        }
        g_affine[c] = matrix;
    }
}

constexpr uint32_t kStepMaxRows = 16;

#define SEC6_AVX2 __attribute__((target("avx2")))
#define SEC6_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))

// ---- 32 bytes a step -------------------------------------------------------------------------

struct Nibbles256 {
    __m256i lo;
    __m256i hi;
};

SEC6_AVX2 inline Nibbles256 Load256(uint8_t c)
{
    return {_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(g_nibble[c].lo))),
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(g_nibble[c].hi)))};
}

// dst = base ^ c*src (dst may be base). Returns how many bytes it did (a multiple of 32).
SEC6_AVX2 size_t MulXorAvx2(uint8_t *dst, const uint8_t *base, uint8_t c, const uint8_t *src, size_t n)
{
    const Nibbles256 t = Load256(c);
    const __m256i mask = _mm256_set1_epi8(0x0F);
    size_t k = 0;
    for (; k + 32 <= n; k += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + k));
        const __m256i l = _mm256_shuffle_epi8(t.lo, _mm256_and_si256(x, mask));
        const __m256i h = _mm256_shuffle_epi8(t.hi, _mm256_and_si256(_mm256_srli_epi16(x, 4), mask));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(base + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + k), _mm256_xor_si256(b, _mm256_xor_si256(l, h)));
    }
    return k;
}

SEC6_AVX2 size_t XorAvx2(uint8_t *dst, const uint8_t *src, size_t n)
{
    size_t k = 0;
    for (; k + 32 <= n; k += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + k));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + k), _mm256_xor_si256(d, x));
    }
    return k;
}

// One 32-byte column of the division step: f is split into its nibbles once, and each row takes
// two shuffles of them.
template <uint32_t N>
SEC6_AVX2 inline void StepColumn(uint8_t *const *rows, const Nibbles256 *t, uint32_t n, const uint8_t *data,
                                 size_t at)
{
    const uint32_t rowsHere = N != 0 ? N : n;
    const __m256i mask = _mm256_set1_epi8(0x0F);
    const __m256i f = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[0] + at)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data)));
    const __m256i fl = _mm256_and_si256(f, mask);
    const __m256i fh = _mm256_and_si256(_mm256_srli_epi16(f, 4), mask);
    for (uint32_t i = 0; i < rowsHere; ++i) {
        const __m256i p = _mm256_xor_si256(_mm256_shuffle_epi8(t[i].lo, fl), _mm256_shuffle_epi8(t[i].hi, fh));
        const __m256i next = i + 1 < rowsHere
                                 ? _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[i + 1] + at))
                                 : _mm256_setzero_si256();
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(rows[i] + at), _mm256_xor_si256(next, p));
    }
}

// The same for 16 bytes (the half column a row of 16 bytes more than whole columns ends with).
template <uint32_t N>
SEC6_AVX2 inline void StepHalfColumn(uint8_t *const *rows, const Nibbles256 *t, uint32_t n, const uint8_t *data,
                                     size_t at)
{
    const uint32_t rowsHere = N != 0 ? N : n;
    const __m128i mask = _mm_set1_epi8(0x0F);
    const __m128i f = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[0] + at)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(data)));
    const __m128i fl = _mm_and_si128(f, mask);
    const __m128i fh = _mm_and_si128(_mm_srli_epi16(f, 4), mask);
    for (uint32_t i = 0; i < rowsHere; ++i) {
        const __m128i p = _mm_xor_si128(_mm_shuffle_epi8(_mm256_castsi256_si128(t[i].lo), fl),
                                        _mm_shuffle_epi8(_mm256_castsi256_si128(t[i].hi), fh));
        const __m128i next = i + 1 < rowsHere ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[i + 1] + at))
                                              : _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i *>(rows[i] + at), _mm_xor_si128(next, p));
    }
}

// The division step byte by byte over [from, to), with each coefficient's product table.
void StepBytes(uint8_t *const *rows, uint32_t n, const uint8_t *const *tables, const uint8_t *data, size_t dataLen,
               size_t from, size_t to)
{
    for (size_t k = from; k < to; ++k) {
        const uint8_t f = static_cast<uint8_t>(rows[0][k] ^ (k < dataLen ? data[k] : 0));
        for (uint32_t i = 0; i + 1 < n; ++i) {
            rows[i][k] = static_cast<uint8_t>(rows[i + 1][k] ^ tables[i][f]);
        }
        rows[n - 1][k] = tables[n - 1][f];
    }
}

// The whole rows: whole columns with their data read in place, then what is left of the data's
// last column byte by byte, whole columns past the data (whose bytes count as 0), and the rows'
// last part column (a half column by vector, the rest byte by byte).
template <uint32_t N>
SEC6_AVX2 void ShiftDivideAvx2(uint8_t *const *rows, uint32_t n, const uint8_t *c, const uint8_t *const *tables,
                               const uint8_t *data, size_t dataLen, size_t len)
{
    // Local copies of the row pointers and tables: the stores through the rows could otherwise
    // alias the caller's arrays, and both would be read again for every column.
    Nibbles256 t[kStepMaxRows];
    uint8_t *r[kStepMaxRows];
    for (uint32_t i = 0; i < n; ++i) {
        t[i] = Load256(c[i]);
        r[i] = rows[i];
    }
    const size_t used = dataLen < len ? dataLen : len;
    size_t k = 0;
    for (; k + 32 <= used; k += 32) {
        StepColumn<N>(r, t, n, data + k, k);
    }
    if (used < len) {
        const size_t columnEnd = (used + 31) & ~size_t{31};
        const size_t to = columnEnd < len ? columnEnd : len;
        StepBytes(r, n, tables, data, dataLen, k, to);
        k = to;
        alignas(32) static const uint8_t kZeros[32] = {};
        for (; k + 32 <= len; k += 32) {
            StepColumn<N>(r, t, n, kZeros, k);
        }
    }
    if (k + 16 <= len) {
        alignas(16) static const uint8_t kZeros16[16] = {};
        StepHalfColumn<N>(r, t, n, k + 16 <= dataLen ? data + k : kZeros16, k);
        k += 16;
    }
    StepBytes(r, n, tables, data, dataLen, k, len);
}

// ---- 64 bytes a step; the last part column through byte masks -------------------------------

SEC6_AVX512 inline __m512i Lo512(uint8_t c)
{
    // The zero-masked form: the plain one starts from an undefined register GCC warns of.
    return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i *>(g_nibble[c].lo)));
}

SEC6_AVX512 inline __m512i Hi512(uint8_t c)
{
    return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_load_si128(reinterpret_cast<const __m128i *>(g_nibble[c].hi)));
}

// The bytes [0, n) of a 64-byte column, n < 64.
SEC6_AVX512 inline __mmask64 FirstBytes(size_t n) { return _cvtu64_mask64((uint64_t{1} << n) - 1); }

// A column of a row: whole, or (kMasked) only the bytes `m` selects, the others read as 0 and
// left as they are.
template <bool kMasked>
SEC6_AVX512 inline __m512i LoadColumn(const uint8_t *p, __mmask64 m)
{
    return kMasked ? _mm512_maskz_loadu_epi8(m, p) : _mm512_loadu_si512(p);
}

template <bool kMasked>
SEC6_AVX512 inline void StoreColumn(uint8_t *p, __mmask64 m, __m512i v)
{
    if (kMasked) {
        _mm512_mask_storeu_epi8(p, m, v);
    } else {
        _mm512_storeu_si512(p, v);
    }
}

// Where the data of the division step ends within the column at `at` of a row of `len` bytes:
// the data's bytes in it, or whether it holds only data.
struct DataInColumn {
    bool whole;
    __mmask64 bytes;
};

SEC6_AVX512 inline DataInColumn DataAt(size_t at, size_t len, size_t dataLen)
{
    const size_t column = len - at < 64 ? len - at : 64;
    if (at + 64 <= dataLen && column == 64) {
        return {true, _cvtu64_mask64(~uint64_t{0})};
    }
    // Here either the data ends inside the column (fewer than 64 of its bytes) or the column is
    // the row's last, shorter one: both counts are below 64.
    const size_t inData = dataLen > at ? dataLen - at : 0;
    return {false, FirstBytes(inData < column ? inData : column)};
}

SEC6_AVX512 inline __m512i Mul512(__m512i lo, __m512i hi, __m512i x)
{
    const __m512i mask = _mm512_set1_epi8(0x0F);
    return _mm512_xor_si512(_mm512_shuffle_epi8(lo, _mm512_and_si512(x, mask)),
                            _mm512_shuffle_epi8(hi, _mm512_and_si512(_mm512_srli_epi16(x, 4), mask)));
}

// dst = base ^ c*src over all n bytes (dst may be base).
SEC6_AVX512 void MulXorAvx512(uint8_t *dst, const uint8_t *base, uint8_t c, const uint8_t *src, size_t n)
{
    const __m512i lo = Lo512(c);
    const __m512i hi = Hi512(c);
    size_t k = 0;
    for (; k + 64 <= n; k += 64) {
        const __m512i p = Mul512(lo, hi, _mm512_loadu_si512(src + k));
        _mm512_storeu_si512(dst + k, _mm512_xor_si512(_mm512_loadu_si512(base + k), p));
    }
    if (k < n) {
        const __mmask64 m = FirstBytes(n - k);
        const __m512i p = Mul512(lo, hi, _mm512_maskz_loadu_epi8(m, src + k));
        _mm512_mask_storeu_epi8(dst + k, m, _mm512_xor_si512(_mm512_maskz_loadu_epi8(m, base + k), p));
    }
}

SEC6_AVX512 void XorAvx512(uint8_t *dst, const uint8_t *src, size_t n)
{
    size_t k = 0;
    for (; k + 64 <= n; k += 64) {
        _mm512_storeu_si512(dst + k, _mm512_xor_si512(_mm512_loadu_si512(dst + k), _mm512_loadu_si512(src + k)));
    }
    if (k < n) {
        const __mmask64 m = FirstBytes(n - k);
        _mm512_mask_storeu_epi8(
            dst + k, m, _mm512_xor_si512(_mm512_maskz_loadu_epi8(m, dst + k), _mm512_maskz_loadu_epi8(m, src + k)));
    }
}

// One column of the division step; `m` selects the column's bytes inside the rows, `dm` those
// inside the data (the others count as 0). Full columns pass all-ones masks, which the compiler
// turns into plain loads and stores.
template <uint32_t N, bool kMasked>
SEC6_AVX512 inline void StepColumn512(uint8_t *const *r, const __m512i *lo, const __m512i *hi, uint32_t n,
                                      const uint8_t *data, bool dataWhole, __mmask64 m, __mmask64 dm, size_t at)
{
    const uint32_t rowsHere = N != 0 ? N : n;
    const __m512i d = dataWhole ? _mm512_loadu_si512(data + at) : _mm512_maskz_loadu_epi8(dm, data + at);
    const __m512i f = _mm512_xor_si512(LoadColumn<kMasked>(r[0] + at, m), d);
    const __m512i mask = _mm512_set1_epi8(0x0F);
    const __m512i fl = _mm512_and_si512(f, mask);
    const __m512i fh = _mm512_and_si512(_mm512_srli_epi16(f, 4), mask);
    for (uint32_t i = 0; i < rowsHere; ++i) {
        const __m512i next = i + 1 < rowsHere ? LoadColumn<kMasked>(r[i + 1] + at, m) : _mm512_setzero_si512();
        StoreColumn<kMasked>(r[i] + at, m,
                             _mm512_ternarylogic_epi64(next, _mm512_shuffle_epi8(lo[i], fl),
                                                       _mm512_shuffle_epi8(hi[i], fh), 0x96));
    }
}

template <uint32_t N>
SEC6_AVX512 void ShiftDivideAvx512(uint8_t *const *rows, uint32_t n, const uint8_t *c, const uint8_t *data,
                                   size_t dataLen, size_t len)
{
    __m512i lo[kStepMaxRows];
    __m512i hi[kStepMaxRows];
    uint8_t *r[kStepMaxRows];
    for (uint32_t i = 0; i < n; ++i) {
        lo[i] = Lo512(c[i]);
        hi[i] = Hi512(c[i]);
        r[i] = rows[i];
    }
    size_t k = 0;
    for (; k + 64 <= len; k += 64) {
        const DataInColumn d = DataAt(k, len, dataLen);
        StepColumn512<N, false>(r, lo, hi, n, data, d.whole, _cvtu64_mask64(~uint64_t{0}), d.bytes, k);
    }
    if (k < len) {
        StepColumn512<N, true>(r, lo, hi, n, data, false, FirstBytes(len - k), DataAt(k, len, dataLen).bytes, k);
    }
}

// Up to kDotBlock destination rows at a time, each kept in a register across all the sources.
constexpr uint32_t kDotBlock = 8;

// kSet: the destination's bytes are replaced by the sum, not added to (never read).
template <bool kMasked, bool kSet>
SEC6_AVX512 inline void DotColumn512(uint8_t *const *dst, uint32_t nDst, const uint8_t *coef, uint32_t stride,
                                     const uint8_t *const *src, uint32_t nSrc, __mmask64 m, size_t at)
{
    __m512i acc[kDotBlock];
    for (uint32_t o = 0; o < nDst; ++o) {
        acc[o] = kSet ? _mm512_setzero_si512() : LoadColumn<kMasked>(dst[o] + at, m);
    }
    const __m512i mask = _mm512_set1_epi8(0x0F);
    for (uint32_t s = 0; s < nSrc; ++s) {
        const __m512i x = LoadColumn<kMasked>(src[s] + at, m);
        const __m512i xl = _mm512_and_si512(x, mask);
        const __m512i xh = _mm512_and_si512(_mm512_srli_epi16(x, 4), mask);
        for (uint32_t o = 0; o < nDst; ++o) {
            const uint8_t c = coef[o * stride + s];
            acc[o] = _mm512_ternarylogic_epi64(acc[o], _mm512_shuffle_epi8(Lo512(c), xl),
                                               _mm512_shuffle_epi8(Hi512(c), xh), 0x96);
        }
    }
    for (uint32_t o = 0; o < nDst; ++o) {
        StoreColumn<kMasked>(dst[o] + at, m, acc[o]);
    }
}

template <uint32_t B, bool kSet>
SEC6_AVX512 void DotBlock512(uint8_t *const *dst, const uint8_t *coef, uint32_t stride, const uint8_t *const *src,
                             uint32_t nSrc, size_t len)
{
    size_t k = 0;
    for (; k + 64 <= len; k += 64) {
        DotColumn512<false, kSet>(dst, B, coef, stride, src, nSrc, _cvtu64_mask64(~uint64_t{0}), k);
    }
    if (k < len) {
        DotColumn512<true, kSet>(dst, B, coef, stride, src, nSrc, FirstBytes(len - k), k);
    }
}

// Runs block(B, o) for the destination rows from o on, B of them (a constant), in blocks of
// kDotBlock rows.
template <typename Block>
void ByDotBlock(uint32_t nDst, Block block)
{
    for (uint32_t o = 0; o < nDst; o += kDotBlock) {
        switch (nDst - o < kDotBlock ? nDst - o : kDotBlock) {
        case 1: block(std::integral_constant<uint32_t, 1>{}, o); break;
        case 2: block(std::integral_constant<uint32_t, 2>{}, o); break;
        case 3: block(std::integral_constant<uint32_t, 3>{}, o); break;
        case 4: block(std::integral_constant<uint32_t, 4>{}, o); break;
        case 5: block(std::integral_constant<uint32_t, 5>{}, o); break;
        case 6: block(std::integral_constant<uint32_t, 6>{}, o); break;
        case 7: block(std::integral_constant<uint32_t, 7>{}, o); break;
        default: block(std::integral_constant<uint32_t, 8>{}, o); break;
        }
    }
}

template <bool kSet>
void DotAvx512(uint8_t *const *dst, uint32_t nDst, const uint8_t *coef, const uint8_t *const *src, uint32_t nSrc,
               size_t len)
{
    ByDotBlock(nDst, [&](auto rows, uint32_t o) {
        DotBlock512<decltype(rows)::value, kSet>(dst + o, coef + static_cast<size_t>(o) * nSrc, nSrc, src, nSrc,
                                                 len);
    });
}

// ---- 64 bytes a step, each product one affine transform (GFNI) ------------------------------

#define SEC6_GFNI __attribute__((target("avx2,avx512f,avx512bw,gfni")))

SEC6_GFNI inline __m512i Matrix512(uint64_t matrix) { return _mm512_set1_epi64(static_cast<long long>(matrix)); }

SEC6_GFNI inline __m512i MulGfni(__m512i matrix, __m512i x) { return _mm512_gf2p8affine_epi64_epi8(x, matrix, 0); }

// dst = base ^ c*src over all n bytes (dst may be base).
SEC6_GFNI void MulXorGfni(uint8_t *dst, const uint8_t *base, uint8_t c, const uint8_t *src, size_t n)
{
    const __m512i a = Matrix512(g_affine[c]);
    size_t k = 0;
    for (; k + 64 <= n; k += 64) {
        const __m512i p = MulGfni(a, _mm512_loadu_si512(src + k));
        _mm512_storeu_si512(dst + k, _mm512_xor_si512(_mm512_loadu_si512(base + k), p));
    }
    if (k < n) {
        const __mmask64 m = FirstBytes(n - k);
        const __m512i p = MulGfni(a, _mm512_maskz_loadu_epi8(m, src + k));
        _mm512_mask_storeu_epi8(dst + k, m, _mm512_xor_si512(_mm512_maskz_loadu_epi8(m, base + k), p));
    }
}

// The division step's column with one matrix per row (see StepColumn512).
template <uint32_t N, bool kMasked>
SEC6_GFNI inline void StepColumnGfni(uint8_t *const *r, const __m512i *a, uint32_t n, const uint8_t *data,
                                     bool dataWhole, __mmask64 m, __mmask64 dm, size_t at)
{
    const uint32_t rowsHere = N != 0 ? N : n;
    const __m512i d = dataWhole ? _mm512_loadu_si512(data + at) : _mm512_maskz_loadu_epi8(dm, data + at);
    const __m512i f = _mm512_xor_si512(LoadColumn<kMasked>(r[0] + at, m), d);
    for (uint32_t i = 0; i < rowsHere; ++i) {
        const __m512i next = i + 1 < rowsHere ? LoadColumn<kMasked>(r[i + 1] + at, m) : _mm512_setzero_si512();
        StoreColumn<kMasked>(r[i] + at, m, _mm512_xor_si512(next, MulGfni(a[i], f)));
    }
}

template <uint32_t N>
SEC6_GFNI void ShiftDivideGfni(uint8_t *const *rows, uint32_t n, const uint8_t *c, const uint8_t *data,
                               size_t dataLen, size_t len)
{
    __m512i a[kStepMaxRows];
    uint8_t *r[kStepMaxRows];
    for (uint32_t i = 0; i < n; ++i) {
        a[i] = Matrix512(g_affine[c[i]]);
        r[i] = rows[i];
    }
    size_t k = 0;
    for (; k + 64 <= len; k += 64) {
        const DataInColumn d = DataAt(k, len, dataLen);
        StepColumnGfni<N, false>(r, a, n, data, d.whole, _cvtu64_mask64(~uint64_t{0}), d.bytes, k);
    }
    if (k < len) {
        StepColumnGfni<N, true>(r, a, n, data, false, FirstBytes(len - k), DataAt(k, len, dataLen).bytes, k);
    }
}

// Sources a block of dot products takes at a time, with their matrices looked up once.
constexpr uint32_t kDotChunk = 32;

// `matrices` holds source s's matrix for row o at s * B + o.
// kSet: the destination's bytes are replaced by the sum, not added to (never read).
template <uint32_t B, bool kMasked, bool kSet>
SEC6_GFNI inline void DotColumnGfni(uint8_t *const *dst, const uint64_t *matrices, const uint8_t *const *src,
                                    uint32_t nSrc, __mmask64 m, size_t at)
{
    __m512i acc[B];
    for (uint32_t o = 0; o < B; ++o) {
        acc[o] = kSet ? _mm512_setzero_si512() : LoadColumn<kMasked>(dst[o] + at, m);
    }
    for (uint32_t s = 0; s < nSrc; ++s) {
        const __m512i x = LoadColumn<kMasked>(src[s] + at, m);
        for (uint32_t o = 0; o < B; ++o) {
            acc[o] = _mm512_xor_si512(acc[o], MulGfni(Matrix512(matrices[s * B + o]), x));
        }
    }
    for (uint32_t o = 0; o < B; ++o) {
        StoreColumn<kMasked>(dst[o] + at, m, acc[o]);
    }
}

// kSet: the first chunk of sources replaces the destination's bytes, the later ones add to it.
template <uint32_t B, bool kSet>
SEC6_GFNI void DotBlockGfni(uint8_t *const *dst, const uint8_t *coef, uint32_t stride, const uint8_t *const *src,
                            uint32_t nSrc, size_t len)
{
    uint64_t matrices[kDotChunk * B];
    for (uint32_t s0 = 0; s0 < nSrc; s0 += kDotChunk) {
        const uint32_t ns = nSrc - s0 < kDotChunk ? nSrc - s0 : kDotChunk;
        for (uint32_t s = 0; s < ns; ++s) {
            for (uint32_t o = 0; o < B; ++o) {
                matrices[s * B + o] = g_affine[coef[static_cast<size_t>(o) * stride + s0 + s]];
            }
        }
        const bool set = kSet && s0 == 0;
        size_t k = 0;
        for (; k + 64 <= len; k += 64) {
            if (set) {
                DotColumnGfni<B, false, true>(dst, matrices, src + s0, ns, _cvtu64_mask64(~uint64_t{0}), k);
            } else {
                DotColumnGfni<B, false, false>(dst, matrices, src + s0, ns, _cvtu64_mask64(~uint64_t{0}), k);
            }
        }
        if (k < len) {
            if (set) {
                DotColumnGfni<B, true, true>(dst, matrices, src + s0, ns, FirstBytes(len - k), k);
            } else {
                DotColumnGfni<B, true, false>(dst, matrices, src + s0, ns, FirstBytes(len - k), k);
            }
        }
    }
}

template <bool kSet>
void DotGfni(uint8_t *const *dst, uint32_t nDst, const uint8_t *coef, const uint8_t *const *src, uint32_t nSrc,
             size_t len)
{
    ByDotBlock(nDst, [&](auto rows, uint32_t o) {
        DotBlockGfni<decltype(rows)::value, kSet>(dst + o, coef + static_cast<size_t>(o) * nSrc, nSrc, src, nSrc,
                                                  len);
    });
}

// Runs run(N) with N the row count as a constant for each even count (the check counts in use,
// each with its own unrolled copy), 0 for any other.
template <typename Run>
void ByRowCount(uint32_t n, Run run)
{
    switch (n) {
    case 2: run(std::integral_constant<uint32_t, 2>{}); return;
    case 4: run(std::integral_constant<uint32_t, 4>{}); return;
    case 6: run(std::integral_constant<uint32_t, 6>{}); return;
    case 8: run(std::integral_constant<uint32_t, 8>{}); return;
    case 10: run(std::integral_constant<uint32_t, 10>{}); return;
    case 12: run(std::integral_constant<uint32_t, 12>{}); return;
    default: run(std::integral_constant<uint32_t, 0>{}); return;
    }
}

GfSimd ProcessorLevel()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0) {
        return __builtin_cpu_supports("gfni") != 0 ? GfSimd::kAvx512Gfni : GfSimd::kAvx512;
    }
    return __builtin_cpu_supports("avx2") != 0 ? GfSimd::kAvx2 : GfSimd::kScalar;
}

// Read while the library's constructors run, so the feature table is set up first. A codec used
// before then takes the plain path, which gives the same bytes.
const GfSimd g_processor = ProcessorLevel();
std::atomic<int> g_level{static_cast<int>(g_processor)};

inline GfSimd Level() { return static_cast<GfSimd>(g_level.load(std::memory_order_relaxed)); }

} // namespace

const GfTables &SharedGfTables()
{
    static const GfTables *const tables = [] {
        static GfTables t;
        Build(t);
        BuildVectorTables(t);
        return &t;
    }();
    return *tables;
}

GfSimd GfSimdLevel() { return Level(); }

GfSimd GfSimdUse(GfSimd wanted)
{
    const GfSimd level = static_cast<int>(wanted) < static_cast<int>(g_processor) ? wanted : g_processor;
    g_level.store(static_cast<int>(level), std::memory_order_relaxed);
    return level;
}

CauchyRS::CauchyRS(uint32_t m) : t_(m > 255 ? nullptr : &SharedGfTables()) {}

uint8_t CauchyRS::mul(uint8_t a, uint8_t b) const
{
    if (t_ == nullptr || a == 0 || b == 0) {
        return 0;
    }
    uint32_t s = t_->gfLog[a] + t_->gfLog[b];
    return static_cast<uint8_t>(t_->gfExp[s % 255]);
}

uint8_t CauchyRS::div(uint8_t a, uint8_t b) const
{
    if (t_ == nullptr || a == 0 || b == 0) {
        return 0;
    }
    int32_t d = static_cast<int32_t>(t_->gfLog[a]) - static_cast<int32_t>(t_->gfLog[b]);
    if (d < 0) {
        d += 255;
    }
    return static_cast<uint8_t>(t_->gfExp[d]);
}

void CauchyRS::matrix_add_list(uint8_t *dst, const uint8_t *src, int32_t len) const
{
    if (len <= 0) {
        return;
    }
    const size_t n = static_cast<size_t>(len);
    const GfSimd level = Level();
    if (level >= GfSimd::kAvx512) {
        XorAvx512(dst, src, n);
        return;
    }
    size_t k = level == GfSimd::kAvx2 ? XorAvx2(dst, src, n) : 0;
    // Eight bytes a step through memcpy: no alignment is assumed of either buffer.
    for (; k + 8 <= n; k += 8) {
        uint64_t a;
        uint64_t b;
        std::memcpy(&a, dst + k, 8);
        std::memcpy(&b, src + k, 8);
        a ^= b;
        std::memcpy(dst + k, &a, 8);
    }
    for (; k < n; ++k) {
        dst[k] ^= src[k];
    }
}

void CauchyRS::matrix_multiply_add_list(uint8_t *dst, uint8_t c, const uint8_t *src, int32_t len) const
{
    if (len <= 0 || c == 0 || t_ == nullptr) {
        return;
    }
    if (c == 1) {
        matrix_add_list(dst, src, len);
        return;
    }
    matrix_multiply_xor_list(dst, dst, c, src, len);
}

void CauchyRS::matrix_multiply_xor_list(uint8_t *dst, const uint8_t *base, uint8_t c, const uint8_t *src,
                                        int32_t len) const
{
    if (len <= 0 || t_ == nullptr) {
        return;
    }
    const size_t n = static_cast<size_t>(len);
    const GfSimd level = Level();
    if (level == GfSimd::kAvx512Gfni) {
        MulXorGfni(dst, base, c, src, n);
        return;
    }
    if (level == GfSimd::kAvx512) {
        MulXorAvx512(dst, base, c, src, n);
        return;
    }
    const uint8_t *row = t_->gfMul[c];
    size_t k = level == GfSimd::kAvx2 ? MulXorAvx2(dst, base, c, src, n) : 0;
    for (; k < n; ++k) {
        dst[k] = static_cast<uint8_t>(base[k] ^ row[src[k]]);
    }
}

void CauchyRS::matrix_dot_add(uint8_t *const *dst, uint32_t nDst, const uint8_t *coef, const uint8_t *const *src,
                              uint32_t nSrc, size_t len) const
{
    if (t_ == nullptr || nDst == 0 || nSrc == 0 || len == 0) {
        return;
    }
    const GfSimd level = Level();
    if (level == GfSimd::kAvx512Gfni) {
        DotGfni<false>(dst, nDst, coef, src, nSrc, len);
        return;
    }
    if (level == GfSimd::kAvx512) {
        DotAvx512<false>(dst, nDst, coef, src, nSrc, len);
        return;
    }
    const int32_t l = static_cast<int32_t>(len);
    for (uint32_t o = 0; o < nDst; ++o) {
        for (uint32_t s = 0; s < nSrc; ++s) {
            matrix_multiply_add_list(dst[o], coef[static_cast<size_t>(o) * nSrc + s], src[s], l);
        }
    }
}

void CauchyRS::matrix_dot(uint8_t *const *dst, uint32_t nDst, const uint8_t *coef, const uint8_t *const *src,
                          uint32_t nSrc, size_t len) const
{
    if (t_ == nullptr || nDst == 0 || len == 0) {
        return;
    }
    const GfSimd level = Level();
    if (nSrc != 0 && level == GfSimd::kAvx512Gfni) {
        DotGfni<true>(dst, nDst, coef, src, nSrc, len);
        return;
    }
    if (nSrc != 0 && level == GfSimd::kAvx512) {
        DotAvx512<true>(dst, nDst, coef, src, nSrc, len);
        return;
    }
    for (uint32_t o = 0; o < nDst; ++o) {
        std::memset(dst[o], 0, len);
    }
    matrix_dot_add(dst, nDst, coef, src, nSrc, len);
}

void CauchyRS::shift_divide_step(uint8_t *const *rows, uint32_t n, const uint8_t *c, const uint8_t *data,
                                 size_t dataLen, size_t len) const
{
    if (t_ == nullptr || n == 0 || n > kStepMaxRows || len == 0) {
        return;
    }
    const GfSimd level = Level();
    if (level == GfSimd::kAvx512Gfni) {
        ByRowCount(n, [&](auto rowsHere) {
            ShiftDivideGfni<decltype(rowsHere)::value>(rows, n, c, data, dataLen, len);
        });
        return;
    }
    if (level == GfSimd::kAvx512) {
        ByRowCount(n, [&](auto rowsHere) {
            ShiftDivideAvx512<decltype(rowsHere)::value>(rows, n, c, data, dataLen, len);
        });
        return;
    }
    const uint8_t *tables[kStepMaxRows];
    for (uint32_t i = 0; i < n; ++i) {
        tables[i] = t_->gfMul[c[i]];
    }
    if (level == GfSimd::kAvx2) {
        ByRowCount(n, [&](auto rowsHere) {
            ShiftDivideAvx2<decltype(rowsHere)::value>(rows, n, c, tables, data, dataLen, len);
        });
        return;
    }
    StepBytes(rows, n, tables, data, dataLen, 0, len);
}

} // namespace sec6
