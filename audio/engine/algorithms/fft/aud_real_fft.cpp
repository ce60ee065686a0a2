// Real FFT of n points through a complex FFT of n/2 points: the even samples form the real
// parts and the odd samples the imaginary parts of the half-length signal z; its transform Z
// is split into the even and odd halves' transforms E and O, and X[k] = E[k] + w^k O[k] with
// w = e^(-2 pi i / n). The inverse runs the same steps backwards. The complex transform is an
// iterative decimation in time over a bit-reversed copy, two radix-2 stages per pass.
//
// Internally the usual e^-i convention is used; the spectrum's imaginary parts are negated on
// the way out and in, which gives the engine's +sin convention.
//
// On processors with AVX the two-stage passes take four butterflies at a time with the same
// multiplications, additions and subtractions per value as one at a time (no fused
// multiply-add), so both ways give the same bits.
#include "aud_real_fft.h"
#include "aud_real_fft_internal.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxLog2 = 31;

// The work area for one size: the working copy of the data (n floats, n/2 complex values), the
// bit-reversal table (n/2 entries), the twiddle table e^(-2 pi i k / n) for k < n/2 (n floats)
// of the split, and the butterflies' twiddles stage after stage, each stage's contiguous (the
// stage of span len holds e^(-2 pi i j / len) for j < len/2, from complex entry len/2 - 1). The
// tables are written once when the plan is built and only read afterwards.
struct FftPlan {
    uint32_t n = 0;
    float *work = nullptr;
    uint32_t *bitrev = nullptr;
    float *twiddle = nullptr;
    float *stageTw = nullptr;
};

void FreePlan(FftPlan *plan)
{
    if (plan == nullptr) {
        return;
    }
    std::free(plan->work);
    std::free(plan->bitrev);
    std::free(plan->twiddle);
    std::free(plan->stageTw);
    std::free(plan);
}

FftPlan *BuildPlan(uint32_t n, int log2n)
{
    auto *plan = static_cast<FftPlan *>(std::calloc(1, sizeof(FftPlan)));
    if (plan == nullptr) {
        return nullptr;
    }
    const uint32_t half = n / 2;
    plan->n = n;
    plan->work = static_cast<float *>(std::calloc(n, sizeof(float)));
    plan->bitrev = static_cast<uint32_t *>(std::calloc(half, sizeof(uint32_t)));
    plan->twiddle = static_cast<float *>(std::calloc(n, sizeof(float)));
    plan->stageTw = static_cast<float *>(std::calloc(n, sizeof(float)));
    if (plan->work == nullptr || plan->bitrev == nullptr || plan->twiddle == nullptr || plan->stageTw == nullptr) {
        FreePlan(plan);
        return nullptr;
    }
    const int bits = log2n - 1; // index bits of the half-length transform
    for (uint32_t i = 0; i < half; ++i) {
        uint32_t r = 0;
        for (int b = 0; b < bits; ++b) {
            r |= ((i >> b) & 1u) << (bits - 1 - b);
        }
        plan->bitrev[i] = r;
    }
    // Computed in double and rounded once, so that the table's error does not grow with k.
    const double step = -2.0 * M_PI / static_cast<double>(n);
    for (uint32_t k = 0; k < half; ++k) {
        plan->twiddle[2 * k] = static_cast<float>(std::cos(step * k));
        plan->twiddle[2 * k + 1] = static_cast<float>(std::sin(step * k));
    }
    for (uint32_t len = 2; len <= half; len <<= 1) {
        const uint32_t hl = len / 2;
        float *stage = plan->stageTw + 2 * (hl - 1);
        for (uint32_t j = 0; j < hl; ++j) {
            // e^(-2 pi i j / len) is entry j * (n / len) of the n-point table.
            stage[2 * j] = plan->twiddle[2 * j * (n / len)];
            stage[2 * j + 1] = plan->twiddle[2 * j * (n / len) + 1];
        }
    }
    return plan;
}

// The calling thread's plans, one slot per power of two; freed when the thread ends.
struct PlanCache {
    FftPlan *plans[kMaxLog2 + 1] = {};
    ~PlanCache()
    {
        for (FftPlan *&p : plans) {
            FreePlan(p);
            p = nullptr;
        }
    }
};

thread_local PlanCache t_cache;

// log2(n) for a power of two n >= 4, else -1.
int SizeLog2(int32_t n)
{
    if (n < 4 || (n & (n - 1)) != 0) {
        return -1;
    }
    int log2n = 0;
    while ((1 << log2n) != n) {
        ++log2n;
    }
    return log2n;
}

FftPlan *GetPlan(int32_t n)
{
    const int log2n = SizeLog2(n);
    if (log2n < 0) {
        return nullptr;
    }
    FftPlan *&slot = t_cache.plans[log2n];
    if (slot == nullptr) {
        slot = BuildPlan(static_cast<uint32_t>(n), log2n);
    }
    return slot;
}

// One radix-2 stage of span len (twiddles from its stage table).
void Radix2Stage(float *a, uint32_t half, uint32_t len, const float *stage, float sign)
{
    const uint32_t hl = len / 2;
    for (uint32_t base = 0; base < half; base += len) {
        float *p = a + 2 * base;
        float *q = p + 2 * hl;
        for (uint32_t j = 0; j < hl; ++j) {
            const float wr = stage[2 * j];
            const float wi = sign * stage[2 * j + 1];
            const float tr = q[2 * j] * wr - q[2 * j + 1] * wi;
            const float ti = q[2 * j] * wi + q[2 * j + 1] * wr;
            q[2 * j] = p[2 * j] - tr;
            q[2 * j + 1] = p[2 * j + 1] - ti;
            p[2 * j] += tr;
            p[2 * j + 1] += ti;
        }
    }
}

// The stages of spans len and 2 len in one pass over each block of 2 len values: with
// h = len / 2 and x0..x3 the values at j, j + h, j + 2h, j + 3h, the first stage pairs (x0, x1)
// and (x2, x3) with w1 = W_len^j, the second pairs the results at j and j + 2h with
// w2 = W_2len^j and those at j + h and j + 3h with W_2len^(j + h) = w2 times -i (+i inverse).
// Radix4Groups does the values j0 <= j < j1 of every block.
//
// kHalfZero: x1 and x3 are zero, as they are when the first stage only pairs values with zeros.
// Its results are then x0 and x2 again (an exact zero may come out with the other sign), so the
// first stage is left out and the second stage's two products are one, u2 = x2 w2: the same bits
// as the full pass but for the sign of an exact zero. stage1 is not read.
template <bool kHalfZero>
void Radix4Groups(float *a, uint32_t half, uint32_t len, const float *stage1, const float *stage2, float sign,
                  uint32_t j0, uint32_t j1)
{
    const uint32_t h = len / 2;
    for (uint32_t base = 0; base < half; base += 2 * len) {
        float *x0 = a + 2 * base;
        float *x1 = x0 + 2 * h;
        float *x2 = x1 + 2 * h;
        float *x3 = x2 + 2 * h;
        for (uint32_t j = j0; j < j1; ++j) {
            const float w2r = stage2[2 * j], w2i = sign * stage2[2 * j + 1];
            const uint32_t r = 2 * j, i = 2 * j + 1;
            float b0r = x0[r], b0i = x0[i], b1r = b0r, b1i = b0i;
            float b2r = x2[r], b2i = x2[i], b3r = b2r, b3i = b2i;
            if (!kHalfZero) {
                // First stage.
                const float w1r = stage1[2 * j], w1i = sign * stage1[2 * j + 1];
                const float t1r = x1[r] * w1r - x1[i] * w1i, t1i = x1[r] * w1i + x1[i] * w1r;
                const float t3r = x3[r] * w1r - x3[i] * w1i, t3i = x3[r] * w1i + x3[i] * w1r;
                b0r = x0[r] + t1r, b0i = x0[i] + t1i;
                b1r = x0[r] - t1r, b1i = x0[i] - t1i;
                b2r = x2[r] + t3r, b2i = x2[i] + t3i;
                b3r = x2[r] - t3r, b3i = x2[i] - t3i;
            }
            // Second stage.
            const float u2r = b2r * w2r - b2i * w2i, u2i = b2r * w2i + b2i * w2r;
            const float v3r = kHalfZero ? u2r : b3r * w2r - b3i * w2i;
            const float v3i = kHalfZero ? u2i : b3r * w2i + b3i * w2r;
            // times -i (forward) or +i (inverse): (x, y) -> (sign y, -sign x)
            const float u3r = sign * v3i, u3i = -sign * v3r;
            x0[r] = b0r + u2r;
            x0[i] = b0i + u2i;
            x2[r] = b0r - u2r;
            x2[i] = b0i - u2i;
            x1[r] = b1r + u3r;
            x1[i] = b1i + u3i;
            x3[r] = b1r - u3r;
            x3[i] = b1i - u3i;
        }
    }
}

// x times w for four interleaved complex values: [xr wr - xi wi, xr wi + xi wr] per pair, each
// product rounded, then one subtraction or addition, as the scalar butterflies compute them.
__attribute__((target("avx"))) inline __m256 ComplexMul4(__m256 x, __m256 w)
{
    const __m256 re = _mm256_mul_ps(_mm256_moveldup_ps(x), w);
    const __m256 im = _mm256_mul_ps(_mm256_movehdup_ps(x), _mm256_permute_ps(w, 0xb1));
    return _mm256_addsub_ps(re, im);
}

// Radix4Groups four values of j at a time; j0 and j1 must be multiples of four.
template <bool kHalfZero>
__attribute__((target("avx"))) void Radix4GroupsAvx(float *a, uint32_t half, uint32_t len, const float *stage1,
                                                    const float *stage2, float sign, uint32_t j0, uint32_t j1)
{
    const uint32_t h = len / 2;
    // The twiddles' imaginary parts times sign; (x, y) -> (sign y, -sign x) for the +-i turn.
    const __m256 conj = _mm256_setr_ps(1.0f, sign, 1.0f, sign, 1.0f, sign, 1.0f, sign);
    const __m256 turn = _mm256_setr_ps(sign, -sign, sign, -sign, sign, -sign, sign, -sign);
    for (uint32_t base = 0; base < half; base += 2 * len) {
        float *x0 = a + 2 * base;
        float *x1 = x0 + 2 * h;
        float *x2 = x1 + 2 * h;
        float *x3 = x2 + 2 * h;
        for (uint32_t j = j0; j < j1; j += 4) {
            const uint32_t r = 2 * j;
            const __m256 w2 = _mm256_mul_ps(_mm256_loadu_ps(stage2 + r), conj);
            const __m256 v0 = _mm256_loadu_ps(x0 + r);
            const __m256 v2 = _mm256_loadu_ps(x2 + r);
            __m256 b0 = v0, b1 = v0, b2 = v2, b3 = v2;
            if (!kHalfZero) {
                const __m256 w1 = _mm256_mul_ps(_mm256_loadu_ps(stage1 + r), conj);
                const __m256 t1 = ComplexMul4(_mm256_loadu_ps(x1 + r), w1);
                const __m256 t3 = ComplexMul4(_mm256_loadu_ps(x3 + r), w1);
                b0 = _mm256_add_ps(v0, t1);
                b1 = _mm256_sub_ps(v0, t1);
                b2 = _mm256_add_ps(v2, t3);
                b3 = _mm256_sub_ps(v2, t3);
            }
            const __m256 u2 = ComplexMul4(b2, w2);
            const __m256 u3 = _mm256_mul_ps(_mm256_permute_ps(kHalfZero ? u2 : ComplexMul4(b3, w2), 0xb1), turn);
            _mm256_storeu_ps(x0 + r, _mm256_add_ps(b0, u2));
            _mm256_storeu_ps(x2 + r, _mm256_sub_ps(b0, u2));
            _mm256_storeu_ps(x1 + r, _mm256_add_ps(b1, u3));
            _mm256_storeu_ps(x3 + r, _mm256_sub_ps(b1, u3));
        }
    }
}

using GroupsFn = void (*)(float *, uint32_t, uint32_t, const float *, const float *, float, uint32_t, uint32_t);

std::atomic<bool> g_vectorsAllowed{true};

// The complex transform's stages in the order ComplexButterflies runs them, as the units it
// runs: the stage of span 2, the odd stage of span 4 where the count of the rest is odd, then
// the two-stage passes. A pruned transform keeps these units so that its sums are the same.
struct StageUnit {
    uint32_t len;  // span of the unit's first stage
    bool pair;     // a two-stage pass (spans len and 2 len)
};

int StageUnits(uint32_t half, StageUnit *units)
{
    int count = 0;
    units[count++] = {2, false};
    uint32_t stages = 0;
    for (uint32_t len = 4; len <= half; len <<= 1) {
        ++stages;
    }
    uint32_t len = 4;
    if (stages % 2 == 1) {
        units[count++] = {len, false};
        len <<= 1;
    }
    for (; 2 * len <= half; len <<= 2) {
        units[count++] = {len, true};
    }
    return count;
}

// The stage of span 2: the twiddle is 1.
void Span2Stage(float *a, uint32_t half)
{
    for (uint32_t base = 0; base < half; base += 2) {
        float *p = a + 2 * base;
        const float tr = p[2], ti = p[3];
        p[2] = p[0] - tr;
        p[3] = p[1] - ti;
        p[0] += tr;
        p[1] += ti;
    }
}

// Span2Stage two pairs at a time (half a multiple of four): (p0, p1) -> (p0 + p1, p0 - p1).
__attribute__((target("avx"))) void Span2StageAvx(float *a, uint32_t half)
{
    for (uint32_t base = 0; base < half; base += 4) {
        float *p = a + 2 * base;
        const __m256 x = _mm256_loadu_ps(p);
        const __m256 swapped = _mm256_permute_ps(x, 0x4e); // (p1, p0) in each half
        const __m256 sum = _mm256_add_ps(x, swapped);
        const __m256 diff = _mm256_sub_ps(swapped, x);
        _mm256_storeu_ps(p, _mm256_blend_ps(sum, diff, 0xcc));
    }
}

// Two values of each of two blocks in one 256-bit register.
__attribute__((target("avx"))) inline __m256 LoadTwo(const float *lo, const float *hi)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)), _mm_loadu_ps(hi), 1);
}

__attribute__((target("avx"))) inline void StoreTwo(float *lo, float *hi, __m256 v)
{
    _mm_storeu_ps(lo, _mm256_castps256_ps128(v));
    _mm_storeu_ps(hi, _mm256_extractf128_ps(v, 1));
}

// The two-stage pass of spans 4 and 8 (h = 2, too few values of j for Radix4GroupsAvx), two
// blocks at a time with the same operations per value (half a multiple of 16).
__attribute__((target("avx"))) void Radix4Len4Avx(float *a, uint32_t half, const float *stage1, const float *stage2,
                                                  float sign)
{
    const __m256 conj = _mm256_setr_ps(1.0f, sign, 1.0f, sign, 1.0f, sign, 1.0f, sign);
    const __m256 turn = _mm256_setr_ps(sign, -sign, sign, -sign, sign, -sign, sign, -sign);
    const __m256 w1 = _mm256_mul_ps(LoadTwo(stage1, stage1), conj);
    const __m256 w2 = _mm256_mul_ps(LoadTwo(stage2, stage2), conj);
    for (uint32_t base = 0; base < half; base += 16) {
        float *p = a + 2 * base; // block one at p, block two at p + 16
        const __m256 v0 = LoadTwo(p, p + 16);
        const __m256 v2 = LoadTwo(p + 8, p + 24);
        const __m256 t1 = ComplexMul4(LoadTwo(p + 4, p + 20), w1);
        const __m256 t3 = ComplexMul4(LoadTwo(p + 12, p + 28), w1);
        const __m256 b0 = _mm256_add_ps(v0, t1);
        const __m256 b1 = _mm256_sub_ps(v0, t1);
        const __m256 b2 = _mm256_add_ps(v2, t3);
        const __m256 b3 = _mm256_sub_ps(v2, t3);
        const __m256 u2 = ComplexMul4(b2, w2);
        const __m256 u3 = _mm256_mul_ps(_mm256_permute_ps(ComplexMul4(b3, w2), 0xb1), turn);
        StoreTwo(p, p + 16, _mm256_add_ps(b0, u2));
        StoreTwo(p + 8, p + 24, _mm256_sub_ps(b0, u2));
        StoreTwo(p + 4, p + 20, _mm256_add_ps(b1, u3));
        StoreTwo(p + 12, p + 28, _mm256_sub_ps(b1, u3));
    }
}

// One unit of the complex transform over every block, as ComplexButterflies runs it.
void RunUnit(float *a, uint32_t half, const StageUnit &unit, const float *stageTw, float sign, bool vectors)
{
    auto stage = [stageTw](uint32_t len) { return stageTw + 2 * (len / 2 - 1); };
    const uint32_t len = unit.len;
    if (!unit.pair) {
        if (len != 2) {
            Radix2Stage(a, half, len, stage(len), sign);
        } else if (vectors && half % 4 == 0) {
            Span2StageAvx(a, half);
        } else {
            Span2Stage(a, half);
        }
    } else if (vectors && (len / 2) % 4 == 0) {
        Radix4GroupsAvx<false>(a, half, len, stage(len), stage(2 * len), sign, 0, len / 2);
    } else if (vectors && len == 4 && half % 16 == 0) {
        Radix4Len4Avx(a, half, stage(len), stage(2 * len), sign);
    } else {
        Radix4Groups<false>(a, half, len, stage(len), stage(2 * len), sign, 0, len / 2);
    }
}

// In-place complex transform of plan->n / 2 values in plan->work, already in bit-reversed
// order. inverse: e^(+i) twiddles, unscaled.
void ComplexButterflies(const FftPlan &plan, bool inverse, bool vectors)
{
    const uint32_t half = plan.n / 2;
    StageUnit units[kMaxLog2 + 2];
    const int unitCount = StageUnits(half, units);
    for (int u = 0; u < unitCount; ++u) {
        RunUnit(plan.work, half, units[u], plan.stageTw, inverse ? -1.0f : 1.0f, vectors);
    }
}

bool VectorsOn()
{
    const bool avx = AudCpuHasAvx();
    return avx && g_vectorsAllowed.load(std::memory_order_relaxed);
}

// The forward split of bin k (0 < k < half) from the half-length transform Z in a:
// E[k] = (Z[k] + conj Z[m-k]) / 2, O[k] = (Z[k] - conj Z[m-k]) / 2i, X[k] = E[k] + w^k O[k].
inline void SplitBin(const float *a, const float *tw, float *spectrum, uint32_t half, uint32_t k)
{
    const float zr = a[2 * k], zi = a[2 * k + 1];
    const float cr = a[2 * (half - k)], ci = -a[2 * (half - k) + 1]; // conj Z[m-k]
    const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
    // (Z - conj Z') / 2i = (dI - i dR) / 2 with d = Z - conj Z'.
    const float orr = 0.5f * (zi - ci), oi = -0.5f * (zr - cr);
    const float wr = tw[2 * k], wi = tw[2 * k + 1];
    const float xr = er + (orr * wr - oi * wi);
    const float xi = ei + (orr * wi + oi * wr);
    spectrum[2 * k] = xr;
    spectrum[2 * k + 1] = -xi;
}

// The forward split of bins k0 <= k < k1 (1 <= k0, k1 <= half, k1 - k0 a multiple of four), four
// at a time with the scalar split's operations per value; Z[m-k] comes from the mirrored values
// read backwards.
__attribute__((target("avx"))) void SplitAvx(const float *a, const float *tw, float *spectrum, uint32_t half,
                                             uint32_t k0, uint32_t k1)
{
    const __m256 halfs = _mm256_set1_ps(0.5f);
    const __m256 conj = _mm256_setr_ps(1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f);
    const __m256 oddScale = _mm256_setr_ps(0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f);
    for (uint32_t k = k0; k < k1; k += 4) {
        const __m256 z = _mm256_loadu_ps(a + 2 * k);
        const __m256 back = _mm256_loadu_ps(a + 2 * (half - k - 3)); // Z[m-k-3] .. Z[m-k]
        const __m256 mirror = _mm256_permute_ps(_mm256_permute2f128_ps(back, back, 0x01), 0x4e);
        const __m256 c = _mm256_mul_ps(mirror, conj); // conj Z[m-k]
        const __m256 e = _mm256_mul_ps(halfs, _mm256_add_ps(z, c));
        // (orr, oi) = (0.5 (zi - ci), -0.5 (zr - cr))
        const __m256 o = _mm256_mul_ps(_mm256_permute_ps(_mm256_sub_ps(z, c), 0xb1), oddScale);
        const __m256 x = _mm256_add_ps(e, ComplexMul4(o, _mm256_loadu_ps(tw + 2 * k)));
        _mm256_storeu_ps(spectrum + 2 * k, _mm256_mul_ps(x, conj));
    }
}

// The inverse's merge of bins k0 <= k < k1 (1 <= k0, k1 - k0 a multiple of four, k1 <= half)
// into the half-length spectrum, four at a time with the scalar merge's operations per value,
// each value to its bit-reversed place.
__attribute__((target("avx"))) void MergeAvx(const float *spectrum, const float *tw, const uint32_t *bitrev, float *a,
                                             uint32_t half, uint32_t k0, uint32_t k1)
{
    const __m256 halfs = _mm256_set1_ps(0.5f);
    const __m256 conj = _mm256_setr_ps(1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f);
    for (uint32_t k = k0; k < k1; k += 4) {
        const __m256 x = _mm256_mul_ps(_mm256_loadu_ps(spectrum + 2 * k), conj);
        const __m256 back = _mm256_loadu_ps(spectrum + 2 * (half - k - 3));
        const __m256 y = _mm256_permute_ps(_mm256_permute2f128_ps(back, back, 0x01), 0x4e);
        const __m256 e = _mm256_mul_ps(halfs, _mm256_add_ps(x, y));
        const __m256 d = _mm256_mul_ps(halfs, _mm256_sub_ps(x, y));
        const __m256 o = ComplexMul4(d, _mm256_mul_ps(_mm256_loadu_ps(tw + 2 * k), conj)); // d w^-k
        // (er - oi, ei + orr)
        const __m256 z = _mm256_addsub_ps(e, _mm256_permute_ps(o, 0xb1));
        const __m128 lo = _mm256_castps256_ps128(z), hi = _mm256_extractf128_ps(z, 1);
        _mm_storel_pi(reinterpret_cast<__m64 *>(a + 2 * bitrev[k]), lo);
        _mm_storeh_pi(reinterpret_cast<__m64 *>(a + 2 * bitrev[k + 1]), lo);
        _mm_storel_pi(reinterpret_cast<__m64 *>(a + 2 * bitrev[k + 2]), hi);
        _mm_storeh_pi(reinterpret_cast<__m64 *>(a + 2 * bitrev[k + 3]), hi);
    }
}

__attribute__((target("avx"))) void ScaleAvx(const float *in, float *out, uint32_t n, float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    for (uint32_t i = 0; i < n; i += 8) {
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_loadu_ps(in + i), s));
    }
}

std::atomic<int> g_extraZeroStages{0};

// A bin range clamped to the spectrum; empty (first > last) when it lies outside.
AudBinRange Clamped(const AudBinRange &r, uint32_t half)
{
    return {std::max<int32_t>(r.first, 0), std::min<int32_t>(r.last, static_cast<int32_t>(half))};
}

// The spectrum bin ranges' values of the half-length transform that the split reads: Z[k] and
// Z[m - k] of each bin k (Z[0] for bins 0 and m), marked by their last pass's group (index mod
// quarter), four groups to a mark so that the vector pass can take them.
void MarkSplitGroups(const AudBinRange *ranges, int32_t rangeCount, uint32_t half, std::vector<uint8_t> &marks)
{
    const uint32_t quarter = half / 4;
    marks.assign(quarter / 4, 0);
    // Values s .. e (s <= e < half).
    auto mark = [&marks, quarter](uint32_t s, uint32_t e) {
        if (e - s + 1 >= quarter) {
            std::fill(marks.begin(), marks.end(), 1);
            return;
        }
        const uint32_t from = s % quarter, to = e % quarter;
        if (from <= to) {
            std::fill(marks.begin() + from / 4, marks.begin() + to / 4 + 1, 1);
        } else {
            std::fill(marks.begin() + from / 4, marks.end(), 1);
            std::fill(marks.begin(), marks.begin() + to / 4 + 1, 1);
        }
    };
    for (int32_t g = 0; g < rangeCount; ++g) {
        const AudBinRange r = Clamped(ranges[g], half);
        if (r.first > r.last) {
            continue;
        }
        if (r.first == 0 || r.last == static_cast<int32_t>(half)) {
            mark(0, 0);
        }
        const uint32_t k1 = static_cast<uint32_t>(std::max<int32_t>(r.first, 1));
        const uint32_t k2 = static_cast<uint32_t>(std::min<int32_t>(r.last, static_cast<int32_t>(half) - 1));
        if (k1 <= k2) {
            mark(k1, k2);
            mark(half - k2, half - k1);
        }
    }
}

// Each of count complex places from p on gets (re, im).
__attribute__((target("avx"))) void FillAvx(float *p, uint32_t count, float re, float im)
{
    const __m256 v = _mm256_setr_ps(re, im, re, im, re, im, re, im);
    uint32_t c = 0;
    for (; c + 4 <= count; c += 4) {
        _mm256_storeu_ps(p + 2 * c, v);
    }
    for (; c < count; ++c) {
        p[2 * c] = re;
        p[2 * c + 1] = im;
    }
}

} // namespace

bool AudCpuHasAvx()
{
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx;
}

void AudRealFftSetExtraZeroStages(int extra)
{
    g_extraZeroStages.store(extra, std::memory_order_relaxed);
}

void AudRealFftBins(const float *input, int32_t nonZero, float *spectrum, int32_t n, const AudBinRange *ranges,
                    int32_t rangeCount)
{
    if (input == nullptr || spectrum == nullptr || (ranges == nullptr && rangeCount > 0)) {
        return;
    }
    FftPlan *plan = GetPlan(n);
    if (plan == nullptr) {
        return;
    }
    const uint32_t half = plan->n / 2;
    const uint32_t used = static_cast<uint32_t>(std::clamp<int32_t>(nonZero, 0, n));
    // Values of z that may be non-zero, and the stages that only pair a value with a zero: with
    // z[i] = 0 from i = 2^b on, the bit-reversed copy holds its values only at multiples of
    // half / 2^b, and the stages up to that span each pair a value with zeros.
    const uint32_t values = (used + 1) / 2;
    uint32_t reach = 1;
    while (reach < values) {
        reach <<= 1;
    }
    uint32_t zeroSpan = half / reach; // the stages of spans up to this one pair values with zeros
    for (int e = g_extraZeroStages.load(std::memory_order_relaxed); e > 0 && zeroSpan < half; --e) {
        zeroSpan <<= 1;
    }
    StageUnit units[kMaxLog2 + 2];
    const int unitCount = StageUnits(half, units);
    // The leading units made only of such stages leave each block of their last span holding its
    // first value throughout: a copy instead of their sums.
    uint32_t block = 1;
    int u = 0;
    for (; u < unitCount; ++u) {
        const uint32_t last = units[u].pair ? 2 * units[u].len : units[u].len;
        if (last > zeroSpan) {
            break;
        }
        block = last;
    }
    float *a = plan->work;
    const bool vectors = VectorsOn();
    std::memset(a, 0, static_cast<size_t>(plan->n) * sizeof(float));
    for (uint32_t i = 0; i < values; ++i) {
        const float re = input[2 * i];
        const float im = 2 * i + 1 < used ? input[2 * i + 1] : 0.0f;
        float *p = a + 2 * plan->bitrev[i];
        // (Never past the end but when a test takes too many stages as pairing with zeros.)
        const uint32_t copies = std::min(block, half - plan->bitrev[i]);
        if (vectors) {
            FillAvx(p, copies, re, im);
            continue;
        }
        for (uint32_t c = 0; c < copies; ++c) {
            p[2 * c] = re;
            p[2 * c + 1] = im;
        }
    }

    const float sign = 1.0f;
    auto stage = [plan](uint32_t len) { return plan->stageTw + 2 * (len / 2 - 1); };
    thread_local std::vector<uint8_t> marks;
    for (; u < unitCount; ++u) {
        const uint32_t len = units[u].len;
        const bool halfZero = units[u].pair && len <= zeroSpan;
        const bool last = u + 1 == unitCount && units[u].pair && 2 * len == half && len / 2 % 4 == 0;
        if (!halfZero && !last) {
            RunUnit(a, half, units[u], plan->stageTw, sign, vectors);
            continue;
        }
        const uint32_t h = len / 2;
        const bool fourAtOnce = vectors && h % 4 == 0;
        GroupsFn groups = nullptr;
        if (halfZero) {
            groups = fourAtOnce ? Radix4GroupsAvx<true> : Radix4Groups<true>;
        } else {
            groups = fourAtOnce ? Radix4GroupsAvx<false> : Radix4Groups<false>;
        }
        if (last) {
            // The last pass (one block): only the groups whose outputs the split reads.
            MarkSplitGroups(ranges, rangeCount, half, marks);
            for (uint32_t j = 0; j < h; j += 4) {
                if (marks[j / 4] != 0) {
                    uint32_t end = j + 4;
                    while (end < h && marks[end / 4] != 0) {
                        end += 4;
                    }
                    groups(a, half, len, stage(len), stage(2 * len), sign, j, end);
                    j = end - 4;
                }
            }
            continue;
        }
        groups(a, half, len, stage(len), stage(2 * len), sign, 0, h);
    }

    const float *tw = plan->twiddle;
    for (int32_t g = 0; g < rangeCount; ++g) {
        const AudBinRange r = Clamped(ranges[g], half);
        if (r.first > r.last) {
            continue;
        }
        if (r.first == 0) {
            spectrum[0] = a[0] + a[1];
            spectrum[1] = 0.0f;
        }
        if (r.last == static_cast<int32_t>(half)) {
            spectrum[2 * half] = a[0] - a[1];
            spectrum[2 * half + 1] = 0.0f;
        }
        uint32_t k = static_cast<uint32_t>(std::max<int32_t>(r.first, 1));
        const uint32_t end = static_cast<uint32_t>(std::min<int32_t>(r.last, static_cast<int32_t>(half) - 1)) + 1;
        if (vectors && k + 4 <= end) {
            const uint32_t vectorEnd = k + (end - k) / 4 * 4;
            SplitAvx(a, tw, spectrum, half, k, vectorEnd);
            k = vectorEnd;
        }
        for (; k < end; ++k) {
            SplitBin(a, tw, spectrum, half, k);
        }
    }
}

void AudRealFftAllowVectors(bool allow)
{
    g_vectorsAllowed.store(allow, std::memory_order_relaxed);
}

extern "C" void AudRealFft(const float *input, float *spectrum, int32_t n)
{
    if (input == nullptr || spectrum == nullptr) {
        return;
    }
    FftPlan *plan = GetPlan(n);
    if (plan == nullptr) {
        return;
    }
    const uint32_t half = plan->n / 2;
    float *a = plan->work;
    // Each complex value copied whole (its two floats' bits as they are).
    for (uint32_t i = 0; i < half; ++i) {
        std::memcpy(a + 2 * plan->bitrev[i], input + 2 * i, 2 * sizeof(float));
    }
    const bool vectors = VectorsOn();
    ComplexButterflies(*plan, false, vectors);

    // Split: E[k] = (Z[k] + conj Z[m-k]) / 2, O[k] = (Z[k] - conj Z[m-k]) / 2i,
    // X[k] = E[k] + w^k O[k] for k = 0 .. m, with Z[m] = Z[0].
    const float *tw = plan->twiddle;
    spectrum[0] = a[0] + a[1];
    spectrum[1] = 0.0f;
    spectrum[2 * half] = a[0] - a[1];
    spectrum[2 * half + 1] = 0.0f;
    uint32_t k = 1;
    if (vectors && half > 4) {
        const uint32_t end = 1 + (half - 1) / 4 * 4;
        SplitAvx(a, tw, spectrum, half, 1, end);
        k = end;
    }
    for (; k < half; ++k) {
        SplitBin(a, tw, spectrum, half, k);
    }
}

extern "C" void AudRealIfft(const float *spectrum, float *output, int32_t n)
{
    if (spectrum == nullptr || output == nullptr) {
        return;
    }
    FftPlan *plan = GetPlan(n);
    if (plan == nullptr) {
        return;
    }
    const uint32_t half = plan->n / 2;
    const float *tw = plan->twiddle;
    float *a = plan->work;
    // Back to the half-length spectrum: E[k] = (X[k] + conj X[m-k]) / 2,
    // O[k] = (X[k] - conj X[m-k]) w^-k / 2, Z[k] = E[k] + i O[k]; bins 0 and m are real.
    // Each value goes straight to its bit-reversed place.
    auto merge = [spectrum, tw, a, half, plan](uint32_t k) {
        const float xr = spectrum[2 * k];
        const float xi = k == 0 ? 0.0f : -spectrum[2 * k + 1];
        const uint32_t mk = half - k;
        const float yr = spectrum[2 * mk];
        const float yi = mk == half ? 0.0f : spectrum[2 * mk + 1]; // conj X[m-k]: -(-im)
        const float er = 0.5f * (xr + yr), ei = 0.5f * (xi + yi);
        const float dr = 0.5f * (xr - yr), di = 0.5f * (xi - yi);
        const float wr = tw[2 * k], wi = -tw[2 * k + 1]; // w^-k
        const float orr = dr * wr - di * wi;
        const float oi = dr * wi + di * wr;
        const uint32_t r = plan->bitrev[k];
        a[2 * r] = er - oi;
        a[2 * r + 1] = ei + orr;
    };
    const bool vectors = VectorsOn();
    merge(0);
    uint32_t k = 1;
    if (vectors && half > 4) {
        const uint32_t end = 1 + (half - 1) / 4 * 4;
        MergeAvx(spectrum, tw, plan->bitrev, a, half, 1, end);
        k = end;
    }
    for (; k < half; ++k) {
        merge(k);
    }
    ComplexButterflies(*plan, true, vectors);
    // The unscaled inverse gives (n/2) x.
    const float scale = 1.0f / static_cast<float>(half);
    uint32_t i = 0;
    if (vectors) {
        i = plan->n / 8 * 8;
        ScaleAvx(a, output, i, scale);
    }
    for (; i < plan->n; ++i) {
        output[i] = a[i] * scale;
    }
}
