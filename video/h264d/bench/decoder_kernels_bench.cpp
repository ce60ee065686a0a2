// The decoder's own kernels against the portable ones in the same run: the deblocking of one
// luma edge pair (a horizontal and a vertical edge, normal and strong filter) and of one chroma
// edge pair, portable, SSE2 and, for luma, AVX2, and both chroma planes' edges at once with
// AVX2 against SSE2 on each; and the residual transform and add of two 4x4
// blocks side by side, portable, the SIMD 4x4 kernel twice and its two-block form. Prints the
// time ratios "ratio <what> <variant> / <base>" (below 1: faster); the rows that need AVX2 are
// left out on a processor without it.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "kernels/h264d_arch.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr int kPitch = 64;

struct EdgeKernels {
    PH264dDeblockLt4Func lt4V, lt4H;
    PH264dDeblockEq4Func eq4V, eq4H;
};

// Content near the filters' thresholds, so that most lines are filtered.
std::vector<uint8_t> Plane()
{
    std::mt19937 rng(11);
    std::vector<uint8_t> p(kPitch * 40);
    for (auto &v : p) {
        v = static_cast<uint8_t>(100 + rng() % 8);
    }
    return p;
}

void Edges(benchmark::State &state, EdgeKernels k)
{
    std::vector<uint8_t> pic = Plane();
    const int8_t tc0[4] = {1, 2, 3, 4};
    uint8_t *edge = pic.data() + 12 * kPitch + 12;
    for (auto _ : state) {
        k.lt4V(edge, kPitch, 40, 10, tc0);
        k.lt4H(edge, kPitch, 40, 10, tc0);
        k.eq4V(edge, kPitch, 40, 10);
        k.eq4H(edge, kPitch, 40, 10);
        benchmark::ClobberMemory();
    }
}

// The same chroma edges of both planes: each plane by the SSE2 kernels, or both at once.
void ChromaPairEdges(benchmark::State &state, bool pair)
{
    std::vector<uint8_t> cb = Plane(), cr = Plane();
    const int8_t tc0[4] = {1, 2, 3, 4};
    uint8_t *b = cb.data() + 12 * kPitch + 12, *r = cr.data() + 12 * kPitch + 12;
    for (auto _ : state) {
        if (pair) {
            DeblockChromaPairLt4V_avx2(b, r, kPitch, 40, 10, tc0);
            DeblockChromaPairLt4H_avx2(b, r, kPitch, 40, 10, tc0);
            DeblockChromaPairEq4V_avx2(b, r, kPitch, 40, 10);
            DeblockChromaPairEq4H_avx2(b, r, kPitch, 40, 10);
        } else {
            for (uint8_t *p : {b, r}) {
                DeblockChromaLt4V_sse2(p, kPitch, 40, 10, tc0);
                DeblockChromaLt4H_sse2(p, kPitch, 40, 10, tc0);
                DeblockChromaEq4V_sse2(p, kPitch, 40, 10);
                DeblockChromaEq4H_sse2(p, kPitch, 40, 10);
            }
        }
        benchmark::ClobberMemory();
    }
}

// Random coefficients of two blocks well inside the 16-bit lanes' limit, as most streams give.
void IdctPair(benchmark::State &state, int variant)
{
    std::mt19937 rng(5);
    std::vector<uint8_t> pic(kPitch * 8, 128);
    int16_t coef[32];
    for (auto &c : coef) {
        c = static_cast<int16_t>(static_cast<int>(rng() % 401) - 200);
    }
    uint8_t *dst = pic.data() + 2 * kPitch + 4;
    for (auto _ : state) {
        if (variant == 0) {
            IdctResAddPred_c_ext(dst, coef, kPitch);
            IdctResAddPred_c_ext(dst + 4, coef + 16, kPitch);
        } else if (variant == 1) {
            IdctResAdd4x4_sse2(dst, coef, kPitch);
            IdctResAdd4x4_sse2(dst + 4, coef + 16, kPitch);
        } else {
            IdctResAdd4x4Pair_sse2(dst, coef, kPitch);
        }
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const bool avx2 = __builtin_cpu_supports("avx2");
    benchmark::RegisterBenchmark("luma_edges/c", Edges,
                                 EdgeKernels{DeblockLumaLt4V_c, DeblockLumaLt4H_c, DeblockLumaEq4V_c, DeblockLumaEq4H_c});
    benchmark::RegisterBenchmark("luma_edges/sse2", Edges,
                                 EdgeKernels{DeblockLumaLt4V_sse2, DeblockLumaLt4H_sse2, DeblockLumaEq4V_sse2,
                                             DeblockLumaEq4H_sse2});
    if (avx2) {
        benchmark::RegisterBenchmark("luma_edges/avx2", Edges,
                                     EdgeKernels{DeblockLumaLt4V_avx2, DeblockLumaLt4H_avx2, DeblockLumaEq4V_avx2,
                                                 DeblockLumaEq4H_avx2});
    }
    benchmark::RegisterBenchmark("chroma_edges/c", Edges,
                                 EdgeKernels{DeblockChromaLt4V_c_ext, DeblockChromaLt4H_c_ext, DeblockChromaEq4V_c_ext,
                                             DeblockChromaEq4H_c_ext});
    benchmark::RegisterBenchmark("chroma_edges/sse2", Edges,
                                 EdgeKernels{DeblockChromaLt4V_sse2, DeblockChromaLt4H_sse2, DeblockChromaEq4V_sse2,
                                             DeblockChromaEq4H_sse2});
    if (avx2) {
        benchmark::RegisterBenchmark("chroma_both_planes/sse2", ChromaPairEdges, false);
        benchmark::RegisterBenchmark("chroma_both_planes/avx2_pair", ChromaPairEdges, true);
    }
    benchmark::RegisterBenchmark("idct4x4_pair/c", IdctPair, 0);
    if (avx2) {
        // The 4x4 kernel hands blocks beyond its lanes' limit to an AVX2 one.
        benchmark::RegisterBenchmark("idct4x4_pair/simd_each", IdctPair, 1);
        benchmark::RegisterBenchmark("idct4x4_pair/simd_pair", IdctPair, 2);
    }
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    vyra::bench::PrintLoadAverage("before");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    reporter.PrintRatio("luma_edges/sse2", "luma_edges/c", "luma_edges sse2 / c");
    reporter.PrintRatio("chroma_edges/sse2", "chroma_edges/c", "chroma_edges sse2 / c");
    if (avx2) {
        reporter.PrintRatio("luma_edges/avx2", "luma_edges/c", "luma_edges avx2 / c");
        reporter.PrintRatio("luma_edges/avx2", "luma_edges/sse2", "luma_edges avx2 / sse2");
        reporter.PrintRatio("chroma_both_planes/avx2_pair", "chroma_both_planes/sse2",
                            "chroma_both_planes avx2_pair / sse2");
        reporter.PrintRatio("idct4x4_pair/simd_each", "idct4x4_pair/c", "idct4x4_pair simd_each / c");
        reporter.PrintRatio("idct4x4_pair/simd_pair", "idct4x4_pair/c", "idct4x4_pair simd_pair / c");
        reporter.PrintRatio("idct4x4_pair/simd_pair", "idct4x4_pair/simd_each", "idct4x4_pair simd_pair / simd_each");
    }
    benchmark::Shutdown();
    return 0;
}
