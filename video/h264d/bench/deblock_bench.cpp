// The decoder's deblocking kernels of one luma edge pair (a horizontal and a vertical edge,
// normal and strong filter) and of one chroma edge pair, portable against SSE2 and, for luma,
// AVX2, in the same run. Prints the time ratios "ratio <edges> <variant> / c" and AVX2 over
// SSE2 (below 1: faster); the AVX2 rows are left out on a processor without it.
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
    }
    benchmark::Shutdown();
    return 0;
}
