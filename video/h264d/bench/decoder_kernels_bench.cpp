// The decoder's own kernels against the portable ones in the same run: the deblocking of one
// luma edge pair (a horizontal and a vertical edge, normal and strong filter) and of one chroma
// edge pair, portable, SSE2 and, for luma, AVX2, and both chroma planes' edges at once with
// AVX2 against SSE2 on each; the residual transform and add of two 4x4 blocks side by side,
// portable, the SIMD 4x4 kernel twice and its two-block form, and of two blocks with only a
// DC; and the chroma interpolation of an 8x8 block at offsets in one direction and in both,
// portable and SSSE3 (the one-direction forms also against the two-direction one). Prints the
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

// Two blocks with only their DCs, the most frequent chroma blocks.
void IdctDcPair(benchmark::State &state, bool simd)
{
    std::vector<uint8_t> pic(kPitch * 8, 128);
    int16_t coef[32] = {};
    coef[0] = 150;
    coef[16] = -90;
    uint8_t *dst = pic.data() + 2 * kPitch + 4;
    for (auto _ : state) {
        if (simd) {
            IdctResAdd4x4Pair_sse2(dst, coef, kPitch);
        } else {
            IdctResAddPred_c_ext(dst, coef, kPitch);
            IdctResAddPred_c_ext(dst + 4, coef + 16, kPitch);
        }
        benchmark::ClobberMemory();
    }
}

// One 8x8 chroma block (a 16x16 partition's) at an eighth-sample offset.
void ChromaMc8(benchmark::State &state, PH264dChromaMcFunc mc, int dx, int dy)
{
    std::mt19937 rng(9);
    std::vector<uint8_t> src(kPitch * 12), dst(kPitch * 12);
    for (auto &v : src) {
        v = static_cast<uint8_t>(rng());
    }
    for (auto _ : state) {
        mc(dst.data() + kPitch + 8, src.data() + kPitch + 8, kPitch, 8, dx, dy);
        benchmark::ClobberMemory();
    }
}

struct ChromaOffset {
    const char *name;
    int dx, dy;
};

// Half a sample across, a quarter across, five eighths down (the forms with one direction),
// and both directions (the form every offset took before).
constexpr ChromaOffset kChromaOffsets[] = {{"half_across", 4, 0}, {"across", 2, 0}, {"down", 0, 5}, {"both", 3, 5}};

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
    benchmark::RegisterBenchmark("idct4x4_dc_pair/c", IdctDcPair, false);
    benchmark::RegisterBenchmark("idct4x4_dc_pair/simd_pair", IdctDcPair, true);
    const bool ssse3 = __builtin_cpu_supports("ssse3");
    for (const ChromaOffset &o : kChromaOffsets) {
        benchmark::RegisterBenchmark((std::string("chroma_mc8_") + o.name + "/c").c_str(), ChromaMc8, McDec_chroma_mc8_c,
                                     o.dx, o.dy);
        if (ssse3) {
            benchmark::RegisterBenchmark((std::string("chroma_mc8_") + o.name + "/ssse3").c_str(), ChromaMc8,
                                         McDecChromaMc8_ssse3, o.dx, o.dy);
        }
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
    reporter.PrintRatio("idct4x4_dc_pair/simd_pair", "idct4x4_dc_pair/c", "idct4x4_dc_pair simd_pair / c");
    if (ssse3) {
        for (const ChromaOffset &o : kChromaOffsets) {
            const std::string row = std::string("chroma_mc8_") + o.name;
            reporter.PrintRatio(row + "/ssse3", row + "/c", (row + " ssse3 / c").c_str());
            if (o.dx != 0 && o.dy != 0) {
                continue;
            }
            reporter.PrintRatio(row + "/ssse3", "chroma_mc8_both/ssse3", (row + " ssse3 / both directions ssse3").c_str());
        }
    }
    benchmark::Shutdown();
    return 0;
}
