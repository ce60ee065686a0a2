// The network's matrix-vector products, the bulk of a frame's work (about 230,000
// multiplications over rows of 128 or 257 weights). The compiler may not reorder float sums, so
// the plain loops run one multiplication at a time; here the order is chosen once: on processors
// with AVX2 and FMA (found at the first call) four rows share each load of the input, each with
// two accumulators of eight lanes; elsewhere the plain loop. Both read the same contiguous rows.
//
// A frame's weights (about 900 kB as floats) stream from the second-level cache, and the
// products wait on those loads, not on the arithmetic. A matrix whose every weight is a
// half-precision value is therefore also held as halves: the same kernel widens each load of
// eight halves to eight floats exactly (F16C), so the products are the same bits from half the
// bytes. Halves are offered only where that kernel runs; elsewhere the float rows stay.
#include <immintrin.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "vad_internal.h"

namespace {

float DotPlain(const float *row, const float *x, int n)
{
    float sum = 0.0f;
    for (int j = 0; j < n; ++j) {
        sum += row[j] * x[j];
    }
    return sum;
}

void MatVecPlain(const float *rows, const float *x, int n, int count, float *out)
{
    for (int i = 0; i < count; ++i) {
        out[i] = DotPlain(rows + static_cast<size_t>(i) * n, x, n);
    }
}

void MatVecHalfPlain(const uint16_t *rows, const float *x, int n, int count, float *out)
{
    for (int i = 0; i < count; ++i) {
        const uint16_t *row = rows + static_cast<size_t>(i) * n;
        float sum = 0.0f;
        for (int j = 0; j < n; ++j) {
            sum += VadHalfToFloat(row[j]) * x[j];
        }
        out[i] = sum;
    }
}

__attribute__((target("avx2,fma"))) float Sum8(__m256 v)
{
    __m128 h = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    h = _mm_add_ps(h, _mm_movehl_ps(h, h));
    h = _mm_add_ss(h, _mm_shuffle_ps(h, h, 1));
    return _mm_cvtss_f32(h);
}

// Eight weights of a row as floats: loaded as they are, or widened from halves.
struct FloatRows {
    using Weight = float;
    __attribute__((target("avx2,fma"))) static __m256 Load(const float *w) { return _mm256_loadu_ps(w); }
    static float One(float w) { return w; }
};

struct HalfRows {
    using Weight = uint16_t;
    __attribute__((target("avx2,fma,f16c"))) static __m256 Load(const uint16_t *w)
    {
        return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w)));
    }
    __attribute__((target("f16c"))) static float One(uint16_t w) { return _cvtsh_ss(w); }
};

template <typename Rows>
__attribute__((target("avx2,fma,f16c"))) float DotAvx2(const typename Rows::Weight *row, const float *x, int n)
{
    __m256 a0 = _mm256_setzero_ps();
    __m256 a1 = _mm256_setzero_ps();
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        a0 = _mm256_fmadd_ps(Rows::Load(row + j), _mm256_loadu_ps(x + j), a0);
        a1 = _mm256_fmadd_ps(Rows::Load(row + j + 8), _mm256_loadu_ps(x + j + 8), a1);
    }
    for (; j + 8 <= n; j += 8) {
        a0 = _mm256_fmadd_ps(Rows::Load(row + j), _mm256_loadu_ps(x + j), a0);
    }
    float sum = Sum8(_mm256_add_ps(a0, a1));
    for (; j < n; ++j) {
        sum += Rows::One(row[j]) * x[j];
    }
    return sum;
}

template <typename Rows>
__attribute__((target("avx2,fma,f16c"))) void MatVecAvx2(const typename Rows::Weight *rows, const float *x, int n,
                                                         int count, float *out)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const typename Rows::Weight *r0 = rows + static_cast<size_t>(i) * n;
        const typename Rows::Weight *r1 = r0 + n;
        const typename Rows::Weight *r2 = r1 + n;
        const typename Rows::Weight *r3 = r2 + n;
        __m256 a0 = _mm256_setzero_ps(), b0 = _mm256_setzero_ps();
        __m256 a1 = _mm256_setzero_ps(), b1 = _mm256_setzero_ps();
        __m256 a2 = _mm256_setzero_ps(), b2 = _mm256_setzero_ps();
        __m256 a3 = _mm256_setzero_ps(), b3 = _mm256_setzero_ps();
        int j = 0;
        for (; j + 16 <= n; j += 16) {
            const __m256 x0 = _mm256_loadu_ps(x + j);
            const __m256 x1 = _mm256_loadu_ps(x + j + 8);
            a0 = _mm256_fmadd_ps(Rows::Load(r0 + j), x0, a0);
            b0 = _mm256_fmadd_ps(Rows::Load(r0 + j + 8), x1, b0);
            a1 = _mm256_fmadd_ps(Rows::Load(r1 + j), x0, a1);
            b1 = _mm256_fmadd_ps(Rows::Load(r1 + j + 8), x1, b1);
            a2 = _mm256_fmadd_ps(Rows::Load(r2 + j), x0, a2);
            b2 = _mm256_fmadd_ps(Rows::Load(r2 + j + 8), x1, b2);
            a3 = _mm256_fmadd_ps(Rows::Load(r3 + j), x0, a3);
            b3 = _mm256_fmadd_ps(Rows::Load(r3 + j + 8), x1, b3);
        }
        for (; j + 8 <= n; j += 8) {
            const __m256 x0 = _mm256_loadu_ps(x + j);
            a0 = _mm256_fmadd_ps(Rows::Load(r0 + j), x0, a0);
            a1 = _mm256_fmadd_ps(Rows::Load(r1 + j), x0, a1);
            a2 = _mm256_fmadd_ps(Rows::Load(r2 + j), x0, a2);
            a3 = _mm256_fmadd_ps(Rows::Load(r3 + j), x0, a3);
        }
        float s0 = Sum8(_mm256_add_ps(a0, b0));
        float s1 = Sum8(_mm256_add_ps(a1, b1));
        float s2 = Sum8(_mm256_add_ps(a2, b2));
        float s3 = Sum8(_mm256_add_ps(a3, b3));
        for (; j < n; ++j) {
            s0 += Rows::One(r0[j]) * x[j];
            s1 += Rows::One(r1[j]) * x[j];
            s2 += Rows::One(r2[j]) * x[j];
            s3 += Rows::One(r3[j]) * x[j];
        }
        out[i] = s0;
        out[i + 1] = s1;
        out[i + 2] = s2;
        out[i + 3] = s3;
    }
    for (; i < count; ++i) {
        out[i] = DotAvx2<Rows>(rows + static_cast<size_t>(i) * n, x, n);
    }
}

bool HasAvx2Fma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool HasF16c()
{
    // The builtin knows no F16C: CPUID leaf 1, ECX bit 29.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __asm__("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1u), "c"(0u));
    return (ecx & (1u << 29)) != 0u;
}

using MatVecFn = void (*)(const float *, const float *, int, int, float *);
using MatVecHalfFn = void (*)(const uint16_t *, const float *, int, int, float *);

MatVecFn Choose()
{
    return HasAvx2Fma() ? MatVecAvx2<FloatRows> : MatVecPlain;
}

std::atomic<bool> g_halvesAllowed{true};

} // namespace

void VadMatVec(const float *rows, const float *x, int n, int count, float *out)
{
    static const MatVecFn matVec = Choose();
    matVec(rows, x, n, count, out);
}

void VadMatVecHalf(const uint16_t *rows, const float *x, int n, int count, float *out)
{
    static const MatVecHalfFn matVec = VadHalfRowsFast() ? MatVecAvx2<HalfRows> : MatVecHalfPlain;
    matVec(rows, x, n, count, out);
}

bool VadHalfRowsFast()
{
    static const bool fast = HasAvx2Fma() && HasF16c();
    return fast;
}

void VadAllowHalfRows(bool allow)
{
    g_halvesAllowed.store(allow, std::memory_order_relaxed);
}

bool VadHalfRowsAllowed()
{
    return g_halvesAllowed.load(std::memory_order_relaxed) && VadHalfRowsFast();
}

float VadHalfToFloat(uint16_t h)
{
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1fu;
    const uint32_t mantissa = h & 0x3ffu;
    uint32_t bits;
    if (exponent == 0u) {
        // Zero or subnormal: mantissa x 2^-24, exact in a float.
        const float v = std::ldexp(static_cast<float>(mantissa), -24);
        std::memcpy(&bits, &v, sizeof(bits));
        bits |= sign;
    } else if (exponent == 31u) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    }
    float out;
    std::memcpy(&out, &bits, sizeof(out));
    return out;
}

bool VadFloatToHalfExact(float v, uint16_t *half)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude == 0u) {
        *half = sign;
        return true;
    }
    if (magnitude < 0x00800000u || magnitude >= 0x7f800000u) {
        return false; // below the halves' range, or not finite
    }
    const int exponent = static_cast<int>(magnitude >> 23) - 127;
    const uint32_t mantissa = magnitude & 0x7fffffu;
    if (exponent > 15 || exponent < -24) {
        return false;
    }
    if (exponent >= -14) {
        if ((mantissa & 0x1fffu) != 0u) {
            return false;
        }
        *half = static_cast<uint16_t>(sign | ((exponent + 15) << 10) | (mantissa >> 13));
        return true;
    }
    // A subnormal half: significand x 2^(exponent - 23) = m x 2^-24.
    const uint32_t significand = mantissa | 0x800000u;
    const int shift = -exponent - 1;
    if ((significand & ((1u << shift) - 1u)) != 0u) {
        return false;
    }
    *half = static_cast<uint16_t>(sign | (significand >> shift));
    return true;
}
