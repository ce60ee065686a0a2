// The matrix's frame kernels. The scalar ones state the rules; the vector ones (SSE4.1 where the
// processor has it) give the same bits and fall back to the scalar rule where a product could
// leave 32 bits.
#include "acm_matrix_mix.h"

#include <immintrin.h>

#include <atomic>

namespace acm_mix {
namespace {

// Takes 64 bits so that a gain product can be passed in before it is narrowed; 40000 becomes 32767
// and -40000 becomes -32768.
int16_t Sat16(int64_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

void AddSatScalar(int16_t *out, const int16_t *in, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = Sat16(static_cast<int32_t>(out[i]) + in[i]);
    }
}

// Saturates twice, first the scaled sample and then the sum. With out -10000, in 20000 and gain
// 16384 the product gives 40000, which clamps to 32767, and the sum is 22767 rather than 30000. A
// vector version has to clamp at the same two points.
void AddScaledScalar(int16_t *out, const int16_t *in, int32_t gain, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        const int16_t s = Sat16(static_cast<int64_t>(in[i]) * gain / 8192);
        out[i] = Sat16(static_cast<int32_t>(out[i]) + s);
    }
}

// Gain at sample i on the line from p to g, both Q13, reached exactly at the first and last
// sample. With p 0, g 8192 and n 384, i 0 gives 0.0 and i 383 gives 1.0. The step is an integer
// division, and a one-sample frame stays at p because n - 1 would be zero.
float RampFactor(int32_t p, int32_t g, uint32_t i, uint32_t n)
{
    const int64_t step = n > 1u ? static_cast<int64_t>(i) * (static_cast<int64_t>(g) - p) / (n - 1u) : 0;
    return static_cast<float>(p + step) / 8192.0f;
}

// The clamp has to come before the cast, since converting a float outside the int16_t range is
// undefined. The cast then drops the fraction, so -1.9 becomes -1.
int16_t RampSample(int16_t s, float factor)
{
    float v = static_cast<float>(s) * factor;
    v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
    return static_cast<int16_t>(v);
}

void RampScalar(int16_t *out, int32_t p, int32_t g, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = RampSample(out[i], RampFactor(p, g, i, n));
    }
}

__attribute__((target("sse4.1"))) void AddSatSse(int16_t *out, const int16_t *in, uint32_t n)
{
    uint32_t i = 0;
    for (; i + 8u <= n; i += 8u) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_adds_epi16(a, b));
    }
    // Handles the 0 to 7 samples left over; a 384-sample frame is 48 full blocks and leaves none.
    AddSatScalar(out + i, in + i, n - i);
}

// Four products in 32 bits divided by 8192 toward zero.
__attribute__((target("sse4.1"))) __m128i ScaleLanes(__m128i s32, __m128i gain)
{
    const __m128i prod = _mm_mullo_epi32(s32, gain);
    // An arithmetic shift rounds down, so negative products get 8191 added first. For sample -3
    // and gain 4096 the product is -12288: shifted alone it gives -2, with the bias -4097 >> 13
    // gives -1, as the scalar division does.
    const __m128i bias = _mm_and_si128(_mm_srai_epi32(prod, 31), _mm_set1_epi32(8191));
    return _mm_srai_epi32(_mm_add_epi32(prod, bias), 13);
}

__attribute__((target("sse4.1"))) void AddScaledSse(int16_t *out, const int16_t *in, int32_t gain, uint32_t n)
{
    // |sample| <= 32768 and 0 <= gain <= 65535 keep every product inside 32 bits.
    if (gain < 0 || gain > 65535) {
        AddScaledScalar(out, in, gain, n);
        return;
    }
    const __m128i g = _mm_set1_epi32(gain);
    uint32_t i = 0;
    for (; i + 8u <= n; i += 8u) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i lo = ScaleLanes(_mm_cvtepi16_epi32(s), g);
        const __m128i hi = ScaleLanes(_mm_cvtepi16_epi32(_mm_srli_si128(s, 8)), g);
        // The signed pack is the first of the two clamps; the saturating add below is the second.
        const __m128i scaled = _mm_packs_epi32(lo, hi);
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_adds_epi16(o, scaled));
    }
    AddScaledScalar(out + i, in + i, gain, n - i);
}

__attribute__((target("sse4.1"))) void RampSse(int16_t *out, int32_t p, int32_t g, uint32_t n)
{
    const __m128 hiLim = _mm_set1_ps(32767.0f);
    const __m128 loLim = _mm_set1_ps(-32768.0f);
    uint32_t i = 0;
    for (; i + 8u <= n; i += 8u) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out + i));
        // The factors come from the scalar function lane by lane, which keeps its integer division
        // and so the same bits.
        const __m128 f0 = _mm_setr_ps(RampFactor(p, g, i, n), RampFactor(p, g, i + 1u, n),
                                      RampFactor(p, g, i + 2u, n), RampFactor(p, g, i + 3u, n));
        const __m128 f1 = _mm_setr_ps(RampFactor(p, g, i + 4u, n), RampFactor(p, g, i + 5u, n),
                                      RampFactor(p, g, i + 6u, n), RampFactor(p, g, i + 7u, n));
        __m128 v0 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepi16_epi32(s)), f0);
        __m128 v1 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepi16_epi32(_mm_srli_si128(s, 8))), f1);
        v0 = _mm_max_ps(_mm_min_ps(v0, hiLim), loLim);
        v1 = _mm_max_ps(_mm_min_ps(v1, hiLim), loLim);
        const __m128i r = _mm_packs_epi32(_mm_cvttps_epi32(v0), _mm_cvttps_epi32(v1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), r);
    }
    // The tail keeps the frame's own i and n. Calling RampScalar on the remainder would start the
    // ramp again at p.
    for (; i < n; ++i) {
        out[i] = RampSample(out[i], RampFactor(p, g, i, n));
    }
}

const Kernels kScalar = {AddSatScalar, AddScaledScalar, RampScalar};
const Kernels kSse = {AddSatSse, AddScaledSse, RampSse};

}  // namespace

const Kernels &Scalar() { return kScalar; }

const Kernels &Vector()
{
    // Tested once, on the first call. The SSE functions carry their own target attribute, so they
    // must be reached only through this choice.
    static const bool sse41 = __builtin_cpu_supports("sse4.1") != 0;
    return sse41 ? kSse : kScalar;
}

}  // namespace acm_mix
