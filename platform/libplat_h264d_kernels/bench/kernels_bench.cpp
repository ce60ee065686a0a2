// The decoder's hottest kernels, each SIMD variant against the portable kernel of the same slot
// in the same run: luma MC 16x16 at all 16 positions, the 8x8 and 4x4 inverse transforms with
// add, one luma deblocking edge (portable only: its one variant) and the intra 16x16 modes.
// Prints "ratio <kernel> simd / c" per kernel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "h264d_kernels.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr int kPitch = 128;

// The fixed seed gives each variant the same 128 x 96 samples, so a ratio compares kernels and not
// inputs.
std::vector<uint8_t> RandomPlane()
{
    std::mt19937 rng(7);
    std::vector<uint8_t> p(kPitch * 96);
    for (auto &v : p) {
        v = static_cast<uint8_t>(rng());
    }
    return p;
}

#define MC_PTR(N, XY, SUF) McDec_qpel##N##_mc##XY##_##SUF,
// The list macro expands in slot order 4 * y + x, so mc10 lands in slot 1 and mc01 in slot 4.
const PH264dLumaMcFunc kMcC[16] = {PLAT_H264D_KERNELS_LIST_16(MC_PTR, 16, c_ext)};
// The AVX2 set has only the 15 fractional positions; the whole-sample copy in slot 0 comes from
// the SSE3 kernel.
const PH264dLumaMcFunc kMcSimd[16] = {McDec_qpel16_mc00_sse3_ext,
                                      PLAT_H264D_KERNELS_LIST_15(MC_PTR, 16, avx2_ext)};

// All 16 positions per iteration.
void McAll(benchmark::State &state, const PH264dLumaMcFunc *fns)
{
    const std::vector<uint8_t> src = RandomPlane();
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        for (int slot = 0; slot < 16; ++slot) {
            // Interpolation needs 2 samples before the block and 3 after it: rows 30..50 and
            // columns 38..58 here, well inside the plane.
            fns[slot](dst.data() + 32 * kPitch + 32, src.data() + 32 * kPitch + 40, kPitch);
        }
        benchmark::ClobberMemory();
    }
}
// main builds its lookup names from these, so the part before /c and /simd must match its list.
BENCHMARK_CAPTURE(McAll, mc16_all/c, kMcC);
BENCHMARK_CAPTURE(McAll, mc16_all/simd, kMcSimd);

void Idct(benchmark::State &state, PH264dIdctFunc fn, int n)
{
    std::mt19937 rng(9);
    std::vector<int16_t> coef(64);
    for (auto &c : coef) {
        // Coefficients lie in -256..255; the 4x4 kernels read just the first 16 of the 64.
        c = static_cast<int16_t>(static_cast<int>(rng() % 512) - 256);
    }
    std::vector<uint8_t> pic = RandomPlane();
    for (auto _ : state) {
        for (int b = 0; b < 16; ++b) {
            // Tiles 16 blocks in a 4 x 4 grid: for n = 8, b = 6 is column 2, row 1, at offset 16 +
            // 8 * 128 = 1040.
            fn(pic.data() + (b & 3) * n + (b >> 2) * n * kPitch, coef.data(), kPitch);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(Idct, idct4x4_add/c, IdctResAddPred_c_ext, 4);
BENCHMARK_CAPTURE(Idct, idct4x4_add/simd, IdctResAddPred_x86_ext, 4);
BENCHMARK_CAPTURE(Idct, idct8x8_add/c, IdctResAddPred8x8_c_ext, 8);
BENCHMARK_CAPTURE(Idct, idct8x8_add/simd, IdctResAddPred8x8_x86_ext, 8);

void DeblockEdge(benchmark::State &state)
{
    std::mt19937 rng(11);
    std::vector<uint8_t> pic(kPitch * 32);
    for (auto &v : pic) {
        // Samples start in 100..107, so neighbours differ by at most 7, under both alpha 40 and
        // beta 10, and the filter conditions hold at the outset.
        v = static_cast<uint8_t>(100 + rng() % 8);
    }
    const int8_t tc0[4] = {1, 2, 3, 4};
    for (auto _ : state) {
        DeblockLumaLt4V_c(pic.data() + 8 * kPitch, kPitch, 40, 10, tc0);
        DeblockLumaLt4H_c(pic.data() + 8 * kPitch + 8, kPitch, 40, 10, tc0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DeblockEdge)->Name("deblock_luma_edge_pair/c");

const PH264dIntraPredFunc kI16C[4] = {WelsI16x16LumaPredV_c_ext, WelsI16x16LumaPredH_c_ext,
                                      WelsI16x16LumaPredDc_c_ext, WelsI16x16LumaPredPlane_c_ext};
const PH264dIntraPredFunc kI16Simd[4] = {WelsDecoderI16x16LumaPredV_sse2_ext, WelsDecoderI16x16LumaPredH_sse2_ext,
                                         WelsDecoderI16x16LumaPredDc_sse2_ext,
                                         WelsDecoderI16x16LumaPredPlane_sse2_ext};

void Intra16(benchmark::State &state, const PH264dIntraPredFunc *fns)
{
    std::vector<uint8_t> pic = RandomPlane();
    for (auto _ : state) {
        for (int m = 0; m < 4; ++m) {
            // Each mode overwrites the same block but reads only the row above and the column to
            // the left, so its input stays the same in every iteration.
            fns[m](pic.data() + 32 * kPitch + 32, kPitch);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(Intra16, intra16x16_modes/c, kI16C);
BENCHMARK_CAPTURE(Intra16, intra16x16_modes/simd, kI16Simd);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Deblocking is absent because it has no SIMD result to divide by the portable one.
    for (const char *k : {"McAll/mc16_all", "Idct/idct4x4_add", "Idct/idct8x8_add", "Intra16/intra16x16_modes"}) {
        const std::string base(k);
        reporter.PrintRatio(base + "/simd", base + "/c", (base + " simd / c").c_str());
    }
    benchmark::Shutdown();
    return 0;
}
