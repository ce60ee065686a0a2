// The network's matrix-vector products, the bulk of a frame's work (about 230,000
// multiplications over rows of 128 or 257 weights). The compiler may not reorder float sums, so
// the plain loops run one multiplication at a time; here the order is chosen once: on processors
// with AVX2 and FMA (found at the first call) four rows share each load of the input, each with
// two accumulators of eight lanes; elsewhere the plain loop. Both read the same contiguous rows.
#include <immintrin.h>

#include <cstddef>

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

__attribute__((target("avx2,fma"))) float Sum8(__m256 v)
{
    __m128 h = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    h = _mm_add_ps(h, _mm_movehl_ps(h, h));
    h = _mm_add_ss(h, _mm_shuffle_ps(h, h, 1));
    return _mm_cvtss_f32(h);
}

__attribute__((target("avx2,fma"))) float DotAvx2(const float *row, const float *x, int n)
{
    __m256 a0 = _mm256_setzero_ps();
    __m256 a1 = _mm256_setzero_ps();
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(row + j), _mm256_loadu_ps(x + j), a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(row + j + 8), _mm256_loadu_ps(x + j + 8), a1);
    }
    for (; j + 8 <= n; j += 8) {
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(row + j), _mm256_loadu_ps(x + j), a0);
    }
    float sum = Sum8(_mm256_add_ps(a0, a1));
    for (; j < n; ++j) {
        sum += row[j] * x[j];
    }
    return sum;
}

__attribute__((target("avx2,fma"))) void MatVecAvx2(const float *rows, const float *x, int n, int count, float *out)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const float *r0 = rows + static_cast<size_t>(i) * n;
        const float *r1 = r0 + n;
        const float *r2 = r1 + n;
        const float *r3 = r2 + n;
        __m256 a0 = _mm256_setzero_ps(), b0 = _mm256_setzero_ps();
        __m256 a1 = _mm256_setzero_ps(), b1 = _mm256_setzero_ps();
        __m256 a2 = _mm256_setzero_ps(), b2 = _mm256_setzero_ps();
        __m256 a3 = _mm256_setzero_ps(), b3 = _mm256_setzero_ps();
        int j = 0;
        for (; j + 16 <= n; j += 16) {
            const __m256 x0 = _mm256_loadu_ps(x + j);
            const __m256 x1 = _mm256_loadu_ps(x + j + 8);
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(r0 + j), x0, a0);
            b0 = _mm256_fmadd_ps(_mm256_loadu_ps(r0 + j + 8), x1, b0);
            a1 = _mm256_fmadd_ps(_mm256_loadu_ps(r1 + j), x0, a1);
            b1 = _mm256_fmadd_ps(_mm256_loadu_ps(r1 + j + 8), x1, b1);
            a2 = _mm256_fmadd_ps(_mm256_loadu_ps(r2 + j), x0, a2);
            b2 = _mm256_fmadd_ps(_mm256_loadu_ps(r2 + j + 8), x1, b2);
            a3 = _mm256_fmadd_ps(_mm256_loadu_ps(r3 + j), x0, a3);
            b3 = _mm256_fmadd_ps(_mm256_loadu_ps(r3 + j + 8), x1, b3);
        }
        for (; j + 8 <= n; j += 8) {
            const __m256 x0 = _mm256_loadu_ps(x + j);
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(r0 + j), x0, a0);
            a1 = _mm256_fmadd_ps(_mm256_loadu_ps(r1 + j), x0, a1);
            a2 = _mm256_fmadd_ps(_mm256_loadu_ps(r2 + j), x0, a2);
            a3 = _mm256_fmadd_ps(_mm256_loadu_ps(r3 + j), x0, a3);
        }
        float s0 = Sum8(_mm256_add_ps(a0, b0));
        float s1 = Sum8(_mm256_add_ps(a1, b1));
        float s2 = Sum8(_mm256_add_ps(a2, b2));
        float s3 = Sum8(_mm256_add_ps(a3, b3));
        for (; j < n; ++j) {
            s0 += r0[j] * x[j];
            s1 += r1[j] * x[j];
            s2 += r2[j] * x[j];
            s3 += r3[j] * x[j];
        }
        out[i] = s0;
        out[i + 1] = s1;
        out[i + 2] = s2;
        out[i + 3] = s3;
    }
    for (; i < count; ++i) {
        out[i] = DotAvx2(rows + static_cast<size_t>(i) * n, x, n);
    }
}

using MatVecFn = void (*)(const float *, const float *, int, int, float *);

MatVecFn Choose()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? MatVecAvx2 : MatVecPlain;
}

} // namespace

void VadMatVec(const float *rows, const float *x, int n, int count, float *out)
{
    static const MatVecFn matVec = Choose();
    matVec(rows, x, n, count, out);
}
