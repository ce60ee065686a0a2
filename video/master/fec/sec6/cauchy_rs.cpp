#include "cauchy_rs.h"

#include <cstring>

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

// Split-nibble multiply, 32 bytes a step: c*x = c*(x & 15) ^ c*(x & 0xF0), each half one
// byte shuffle of a 16-entry table; dst = base ^ c*src (dst may be base). Returns how many bytes
// it did (a multiple of 32).
__attribute__((target("avx2"))) size_t MulXorAvx2(uint8_t *dst, const uint8_t *base, const uint8_t *row,
                                                   const uint8_t *src, size_t n)
{
    alignas(16) uint8_t lo[16];
    alignas(16) uint8_t hi[16];
    for (unsigned i = 0; i < 16; ++i) {
        lo[i] = row[i];
        hi[i] = row[i << 4];
    }
    const __m256i tlo = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(lo)));
    const __m256i thi = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(hi)));
    const __m256i mask = _mm256_set1_epi8(0x0F);
    size_t k = 0;
    for (; k + 32 <= n; k += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + k));
        const __m256i l = _mm256_shuffle_epi8(tlo, _mm256_and_si256(x, mask));
        const __m256i h = _mm256_shuffle_epi8(thi, _mm256_and_si256(_mm256_srli_epi16(x, 4), mask));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(base + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + k), _mm256_xor_si256(b, _mm256_xor_si256(l, h)));
    }
    return k;
}

// dst ^= c * src, 32 bytes a step.
__attribute__((target("avx2"))) size_t MulAddAvx2(uint8_t *dst, const uint8_t *row, const uint8_t *src, size_t n)
{
    return MulXorAvx2(dst, dst, row, src, n);
}

__attribute__((target("avx2"))) size_t XorAvx2(uint8_t *dst, const uint8_t *src, size_t n)
{
    size_t k = 0;
    for (; k + 32 <= n; k += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + k));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst + k));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + k), _mm256_xor_si256(d, x));
    }
    return k;
}

constexpr uint32_t kStepMaxRows = 16;

// The nibble tables of one coefficient, each broadcast to both lanes.
struct NibbleTables {
    __m256i lo;
    __m256i hi;
};

__attribute__((target("avx2"))) inline NibbleTables LoadNibbleTables(const uint8_t *row)
{
    alignas(16) uint8_t lo[16];
    alignas(16) uint8_t hi[16];
    for (unsigned i = 0; i < 16; ++i) {
        lo[i] = row[i];
        hi[i] = row[i << 4];
    }
    return {_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(lo))),
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(hi)))};
}

// One 32-byte column of the division step: f is split into its nibbles once, and each row takes
// two shuffles of them.
template <uint32_t N>
__attribute__((target("avx2"))) inline void StepColumn(uint8_t *const *rows, const NibbleTables *t, uint32_t n,
                                                        const uint8_t *data, size_t at)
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
__attribute__((target("avx2"))) inline void StepHalfColumn(uint8_t *const *rows, const NibbleTables *t, uint32_t n,
                                                            const uint8_t *data, size_t at)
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
__attribute__((target("avx2"))) void ShiftDivideAvx2(uint8_t *const *rows, uint32_t n, const uint8_t *const *tables,
                                                      const uint8_t *data, size_t dataLen, size_t len)
{
    // Local copies of the row pointers and tables: the stores through the rows could otherwise
    // alias the caller's arrays, and both would be read again for every column.
    NibbleTables t[kStepMaxRows];
    uint8_t *r[kStepMaxRows];
    for (uint32_t i = 0; i < n; ++i) {
        t[i] = LoadNibbleTables(tables[i]);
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

// Read while the library's constructors run, so the feature table is set up first. A codec used
// before then takes the plain path, which gives the same bytes.
const bool g_haveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

} // namespace

const GfTables &SharedGfTables()
{
    static const GfTables *const tables = [] {
        static GfTables t;
        Build(t);
        return &t;
    }();
    return *tables;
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
    size_t k = g_haveAvx2 ? XorAvx2(dst, src, n) : 0;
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
    const uint8_t *row = t_->gfMul[c];
    const size_t n = static_cast<size_t>(len);
    size_t k = g_haveAvx2 ? MulAddAvx2(dst, row, src, n) : 0;
    for (; k + 4 <= n; k += 4) {
        dst[k] ^= row[src[k]];
        dst[k + 1] ^= row[src[k + 1]];
        dst[k + 2] ^= row[src[k + 2]];
        dst[k + 3] ^= row[src[k + 3]];
    }
    for (; k < n; ++k) {
        dst[k] ^= row[src[k]];
    }
}

void CauchyRS::matrix_multiply_xor_list(uint8_t *dst, const uint8_t *base, uint8_t c, const uint8_t *src,
                                        int32_t len) const
{
    if (len <= 0 || t_ == nullptr) {
        return;
    }
    const uint8_t *row = t_->gfMul[c];
    const size_t n = static_cast<size_t>(len);
    size_t k = g_haveAvx2 ? MulXorAvx2(dst, base, row, src, n) : 0;
    for (; k < n; ++k) {
        dst[k] = static_cast<uint8_t>(base[k] ^ row[src[k]]);
    }
}

void CauchyRS::shift_divide_step(uint8_t *const *rows, uint32_t n, const uint8_t *c, const uint8_t *data,
                                 size_t dataLen, size_t len) const
{
    if (t_ == nullptr || n == 0 || n > kStepMaxRows || len == 0) {
        return;
    }
    const uint8_t *tables[kStepMaxRows];
    for (uint32_t i = 0; i < n; ++i) {
        tables[i] = t_->gfMul[c[i]];
    }
    if (g_haveAvx2) {
        // Each even row count (the check counts in use) gets its own unrolled copy.
        switch (n) {
        case 2:
            ShiftDivideAvx2<2>(rows, n, tables, data, dataLen, len);
            return;
        case 4:
            ShiftDivideAvx2<4>(rows, n, tables, data, dataLen, len);
            return;
        case 6:
            ShiftDivideAvx2<6>(rows, n, tables, data, dataLen, len);
            return;
        case 8:
            ShiftDivideAvx2<8>(rows, n, tables, data, dataLen, len);
            return;
        case 10:
            ShiftDivideAvx2<10>(rows, n, tables, data, dataLen, len);
            return;
        case 12:
            ShiftDivideAvx2<12>(rows, n, tables, data, dataLen, len);
            return;
        default:
            ShiftDivideAvx2<0>(rows, n, tables, data, dataLen, len);
            return;
        }
    }
    StepBytes(rows, n, tables, data, dataLen, 0, len);
}

} // namespace sec6
