// The network's activations: tanh from a 201-entry table of tanh(0.04 i) with a third-order
// correction, saturated at |x| >= 8; the sigmoid through the same tanh. A layer's activations
// are also taken eight at a time on processors with AVX2, with the same operations in the same
// order (no fused multiply-add), so both ways give the same bits.
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "vad_internal.h"

namespace {

struct TanhTable {
    float value[kVadTanhTable];
    TanhTable()
    {
        for (int i = 0; i < kVadTanhTable; ++i) {
            value[i] = static_cast<float>(std::tanh(0.04 * i));
        }
    }
};

const TanhTable &Table()
{
    static const TanhTable table;
    return table;
}

} // namespace

float VadTanhTableEntry(int index)
{
    return Table().value[index];
}

// Written without branches: the signs and saturations of a layer's inputs follow no pattern a
// branch predictor could learn, and the missed branches cost more than the arithmetic.
float VadTanh(float x)
{
    const float a = std::fabs(x);
    const bool inRange = a < 8.0f; // false for |x| >= 8 and for a NaN
    const float c = inRange ? a : 0.0f;
    // 25c + 0.5 is positive and below 201: truncation is the floor, without a library call.
    const int i = static_cast<int>(25.0f * c + 0.5f);
    const float t = c - 0.04f * static_cast<float>(i);
    const float y = Table().value[i];
    float r = y + t * (1.0f - y * y) * (1.0f - y * t);
    r = inRange ? r : 1.0f;
    uint32_t bits;
    std::memcpy(&bits, &r, sizeof(bits));
    bits ^= static_cast<uint32_t>(x < 0.0f) << 31;
    std::memcpy(&r, &bits, sizeof(r));
    return r;
}

float VadSigmoid(float x)
{
    return 0.5f + 0.5f * VadTanh(0.5f * x);
}

namespace {

// Eight of VadTanh's steps side by side (AVX2 without FMA: the products round as the scalar's).
__attribute__((target("avx2"))) __m256 Tanh8(__m256 x, const float *table)
{
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    const __m256 a = _mm256_andnot_ps(signBit, x);
    const __m256 inRange = _mm256_cmp_ps(a, _mm256_set1_ps(8.0f), _CMP_LT_OQ);
    const __m256 c = _mm256_and_ps(a, inRange);
    const __m256i i = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(25.0f), c), _mm256_set1_ps(0.5f)));
    const __m256 t = _mm256_sub_ps(c, _mm256_mul_ps(_mm256_set1_ps(0.04f), _mm256_cvtepi32_ps(i)));
    const __m256 y = _mm256_i32gather_ps(table, i, 4);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 corr = _mm256_mul_ps(_mm256_mul_ps(t, _mm256_sub_ps(one, _mm256_mul_ps(y, y))),
                                      _mm256_sub_ps(one, _mm256_mul_ps(y, t)));
    __m256 r = _mm256_add_ps(y, corr);
    r = _mm256_blendv_ps(one, r, inRange);
    const __m256 negative = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ);
    return _mm256_xor_ps(r, _mm256_and_ps(negative, signBit));
}

__attribute__((target("avx2"))) void TanhAvx2(float *v, int n)
{
    const float *table = Table().value;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_ps(v + i, Tanh8(_mm256_loadu_ps(v + i), table));
    }
    for (; i < n; ++i) {
        v[i] = VadTanh(v[i]);
    }
}

__attribute__((target("avx2"))) void SigmoidAvx2(float *v, int n)
{
    const float *table = Table().value;
    const __m256 half = _mm256_set1_ps(0.5f);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 th = Tanh8(_mm256_mul_ps(half, _mm256_loadu_ps(v + i)), table);
        _mm256_storeu_ps(v + i, _mm256_add_ps(half, _mm256_mul_ps(half, th)));
    }
    for (; i < n; ++i) {
        v[i] = VadSigmoid(v[i]);
    }
}

void TanhPlain(float *v, int n)
{
    for (int i = 0; i < n; ++i) {
        v[i] = VadTanh(v[i]);
    }
}

void SigmoidPlain(float *v, int n)
{
    for (int i = 0; i < n; ++i) {
        v[i] = VadSigmoid(v[i]);
    }
}

bool HaveAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

} // namespace

void VadTanhN(float *v, int n)
{
    static const bool avx2 = HaveAvx2();
    avx2 ? TanhAvx2(v, n) : TanhPlain(v, n);
}

void VadSigmoidN(float *v, int n)
{
    static const bool avx2 = HaveAvx2();
    avx2 ? SigmoidAvx2(v, n) : SigmoidPlain(v, n);
}
