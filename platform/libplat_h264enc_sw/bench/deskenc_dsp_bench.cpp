// The desktop encoder's hot kernels, the SSE2 forms against the portable forms in the same run,
// on the work of one 16x16 macroblock per iteration: the 16 luma blocks' forward transform and
// quantisation (also as four 8x8 areas, the form the processor runs and the SSE2 floor), their scaling and inverse transform with add, the SADs of a small motion
// search and of the four 16x16 intra predictions, and the two chroma planes' interpolation at every fraction. Prints
// "ratio <kernel> simd / portable" per kernel and the load average around the runs. Beside them
// the camera road's scan of what each picture changed, against the least a scan that keeps the
// plane does: one copy of the whole plane.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "content_road.h"
#include "deskenc/dsp_portable.h"
#include "deskenc/predict.h"
#include "deskenc/transform.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr int kStride = 128;

std::vector<uint8_t> RandomPlane(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(kStride * 96);
    for (auto &v : p) {
        v = static_cast<uint8_t>(rng());
    }
    return p;
}

struct TransformKernels {
    void (*forward)(const uint8_t *, int, const uint8_t *, int, int16_t *);
    int (*quant)(int16_t *, int, bool, int);
    void (*dequant)(int16_t *, int, int);
    void (*inverse)(const int16_t *, uint8_t *, int);
};
const TransformKernels kTransformSimd = {deskenc::ForwardTransform4x4, deskenc::Quant4x4, deskenc::Dequant4x4,
                                         deskenc::InverseTransformAdd4x4};
const TransformKernels kTransformPortable = {deskenc::portable::ForwardTransform4x4, deskenc::portable::Quant4x4,
                                             deskenc::portable::Dequant4x4,
                                             deskenc::portable::InverseTransformAdd4x4};

uint8_t *BlockAt(std::vector<uint8_t> &p, int b)
{
    return p.data() + 32 * kStride + 32 + 4 * (b & 3) + 4 * (b >> 2) * kStride;
}

void ForwardQuant(benchmark::State &state, const TransformKernels *k)
{
    std::vector<uint8_t> src = RandomPlane(1), pred = RandomPlane(2);
    int16_t coef[16][16];
    for (auto _ : state) {
        for (int b = 0; b < 16; ++b) {
            k->forward(BlockAt(src, b), kStride, BlockAt(pred, b), kStride, coef[b]);
            benchmark::DoNotOptimize(k->quant(coef[b], 26, false, 0));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(ForwardQuant, forward_quant_mb/simd, &kTransformSimd);
BENCHMARK_CAPTURE(ForwardQuant, forward_quant_mb/portable, &kTransformPortable);

using AreaFn = int (*)(const uint8_t *, int, const uint8_t *, int, int, bool, int, int16_t (*)[16], int, bool *);

// The same macroblock's work as four 8x8 areas in one call each, as the encoder does it.
void ForwardQuantAreas(benchmark::State &state, AreaFn area)
{
    std::vector<uint8_t> src = RandomPlane(1), pred = RandomPlane(2);
    int16_t coef[16][16];
    for (auto _ : state) {
        for (int b8 = 0; b8 < 4; ++b8) {
            const int first = (b8 >> 1) * 8 + (b8 & 1) * 2;
            bool dense = false;
            benchmark::DoNotOptimize(
                area(BlockAt(src, first), kStride, BlockAt(pred, first), kStride, 26, false, 0, &coef[first], 4, &dense));
            benchmark::DoNotOptimize(dense);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(ForwardQuantAreas, forward_quant_areas/simd, deskenc::ForwardQuant8x8);
#if defined(__x86_64__)
BENCHMARK_CAPTURE(ForwardQuantAreas, forward_quant_areas/sse2, deskenc::sse2::ForwardQuant8x8);
#endif
BENCHMARK_CAPTURE(ForwardQuantAreas, forward_quant_areas/portable, deskenc::portable::ForwardQuant8x8);

void DequantInverse(benchmark::State &state, const TransformKernels *k)
{
    std::mt19937 rng(3);
    int16_t levels[16][16];
    for (auto &block : levels) {
        for (int16_t &v : block) {
            v = static_cast<int16_t>(static_cast<int>(rng() % 9) - 4);
        }
    }
    std::vector<uint8_t> rec = RandomPlane(4);
    for (auto _ : state) {
        for (int b = 0; b < 16; ++b) {
            int16_t c[16];
            std::copy(levels[b], levels[b] + 16, c);
            k->dequant(c, 26, 0);
            k->inverse(c, BlockAt(rec, b), kStride);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(DequantInverse, dequant_inverse_mb/simd, &kTransformSimd);
BENCHMARK_CAPTURE(DequantInverse, dequant_inverse_mb/portable, &kTransformPortable);

using SadFn = uint32_t (*)(const uint8_t *, int, const uint8_t *, int);

// A +-4 sample search: 81 candidate positions.
void Search(benchmark::State &state, SadFn sad)
{
    std::vector<uint8_t> cur = RandomPlane(5), ref = RandomPlane(6);
    for (auto _ : state) {
        uint32_t best = ~0u;
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) {
                const uint32_t d = sad(cur.data() + 40 * kStride + 40, kStride,
                                       ref.data() + (40 + dy) * kStride + 40 + dx, kStride);
                best = d < best ? d : best;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
// The same search four candidates to a call.
void Search4(benchmark::State &state, void (*sad4)(const uint8_t *, int, const uint8_t *const[4], int, uint32_t[4]))
{
    std::vector<uint8_t> cur = RandomPlane(5), ref = RandomPlane(6);
    for (auto _ : state) {
        uint32_t best = ~0u;
        for (int k = 0; k < 84; k += 4) {
            const uint8_t *cands[4];
            for (int j = 0; j < 4; ++j) {
                const int c = std::min(k + j, 80), dy = c / 9 - 4, dx = c % 9 - 4;
                cands[j] = ref.data() + (40 + dy) * kStride + 40 + dx;
            }
            uint32_t d[4];
            sad4(cur.data() + 40 * kStride + 40, kStride, cands, kStride, d);
            for (uint32_t v : d) {
                best = v < best ? v : best;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK_CAPTURE(Search4, sad16x4_search/simd, deskenc::Sad16x4);
BENCHMARK_CAPTURE(Search4, sad16x4_search/portable, deskenc::portable::Sad16x4);
BENCHMARK_CAPTURE(Search, sad16_search/simd, deskenc::Sad16);
BENCHMARK_CAPTURE(Search, sad16_search/portable, deskenc::portable::Sad16);
BENCHMARK_CAPTURE(Search, sad8_search/simd, deskenc::Sad8);
BENCHMARK_CAPTURE(Search, sad8_search/portable, deskenc::portable::Sad8);
BENCHMARK_CAPTURE(Search, satd16_search/simd, deskenc::Satd16);
#if defined(__x86_64__)
BENCHMARK_CAPTURE(Search, satd16_search/sse2, deskenc::sse2::Satd16);
#endif
BENCHMARK_CAPTURE(Search, satd16_search/portable, deskenc::portable::Satd16);

using McFn = void (*)(const uint8_t *, int, int, int, uint8_t *);

// Both chroma planes at each of the 64 fractions.
void ChromaMc(benchmark::State &state, McFn mc)
{
    std::vector<uint8_t> cb = RandomPlane(7), cr = RandomPlane(8);
    uint8_t dst[2][64];
    for (auto _ : state) {
        for (int f = 0; f < 64; ++f) {
            mc(cb.data() + 40 * kStride + 40, kStride, f & 7, f >> 3, dst[0]);
            mc(cr.data() + 40 * kStride + 40, kStride, f & 7, f >> 3, dst[1]);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(ChromaMc, chroma_mc8_fractions/simd, deskenc::ChromaMc8);
BENCHMARK_CAPTURE(ChromaMc, chroma_mc8_fractions/portable, deskenc::portable::ChromaMc8);

using PlaneFn = void (*)(int32_t, int32_t, int32_t, uint8_t *);

// 16x16 plane predictions over a spread of gradients, as a camera's intra tries make them.
void PlaneLuma(benchmark::State &state, PlaneFn plane)
{
    uint8_t dst[256];
    for (auto _ : state) {
        for (int k = 0; k < 64; ++k) {
            plane(64 * k, 11 * k - 352, 352 - 7 * k, dst);
            benchmark::DoNotOptimize(dst);
        }
    }
}
BENCHMARK_CAPTURE(PlaneLuma, plane_luma16/simd, deskenc::PlaneLuma16);
BENCHMARK_CAPTURE(PlaneLuma, plane_luma16/portable, deskenc::portable::PlaneLuma16);

using ModeSadsFn = unsigned (*)(const uint8_t *, int, const uint8_t *, int, bool, bool, uint32_t *);

// A moved macroblock's intra try: the SADs of its four 16x16 predictions, at nine positions of
// a plane (the portable form makes each prediction and measures it).
void Luma16ModeSads(benchmark::State &state, ModeSadsFn sads)
{
    std::vector<uint8_t> cur = RandomPlane(11), rec = RandomPlane(12);
    for (auto _ : state) {
        uint32_t best = ~0u;
        for (int k = 0; k < 9; ++k) {
            uint32_t d[4];
            const int at = (32 + 16 * (k / 3)) * kStride + 32 + 16 * (k % 3);
            (void)sads(cur.data() + at, kStride, rec.data() + at, kStride, true, true, d);
            for (uint32_t v : d) {
                best = v < best ? v : best;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK_CAPTURE(Luma16ModeSads, luma16_mode_sads/simd, deskenc::Luma16ModeSads);
BENCHMARK_CAPTURE(Luma16ModeSads, luma16_mode_sads/portable, deskenc::portable::Luma16ModeSads);

// A camera's pictures at 960x540: every block differs from the last picture.
constexpr uint32_t kScanWidth = 960, kScanHeight = 540;
std::vector<std::vector<uint8_t>> ScanPictures()
{
    std::vector<std::vector<uint8_t>> pics;
    for (unsigned n = 0; n < 4; ++n) {
        std::mt19937 rng(10 + n);
        pics.emplace_back(kScanWidth * kScanHeight);
        for (auto &v : pics.back()) {
            v = static_cast<uint8_t>(rng());
        }
    }
    return pics;
}

void ChangeScan(benchmark::State &state, bool blocks)
{
    const auto pics = ScanPictures();
    BlockChanges scan;
    std::vector<uint8_t> kept(kScanWidth * kScanHeight);
    size_t n = 0;
    for (auto _ : state) {
        const uint8_t *pic = pics[n++ % pics.size()].data();
        if (blocks) {
            benchmark::DoNotOptimize(scan.Scan(pic, kScanWidth, kScanWidth, kScanHeight));
        } else {
            std::memcpy(kept.data(), pic, kept.size());
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(ChangeScan, camera_960x540/blocks, true);
BENCHMARK_CAPTURE(ChangeScan, camera_960x540/plane, false);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::RatioReporter reporter;
    reporter.KeepFastest(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *k : {"ForwardQuant/forward_quant_mb", "ForwardQuantAreas/forward_quant_areas", "DequantInverse/dequant_inverse_mb",
                          "Search/sad16_search", "Search4/sad16x4_search", "Search/sad8_search", "Search/satd16_search",
                          "ChromaMc/chroma_mc8_fractions", "PlaneLuma/plane_luma16", "Luma16ModeSads/luma16_mode_sads"}) {
        const std::string base(k);
        reporter.PrintRatio(base + "/simd", base + "/portable", (base + " simd / portable").c_str());
    }
    reporter.PrintRatio("ForwardQuantAreas/forward_quant_areas/sse2", "ForwardQuantAreas/forward_quant_areas/portable",
                        "ForwardQuantAreas/forward_quant_areas sse2 / portable");
    reporter.PrintRatio("Search/satd16_search/sse2", "Search/satd16_search/portable", "Search/satd16_search sse2 / portable");
    reporter.PrintRatio("Search4/sad16x4_search/simd", "Search/sad16_search/simd",
                        "Search4/sad16x4_search simd / Search/sad16_search simd");
    reporter.PrintRatio("ChangeScan/camera_960x540/blocks", "ChangeScan/camera_960x540/plane",
                        "ChangeScan/camera_960x540 blocks / one copy of the plane");
    vyra::bench::PrintLoadAverage("after");
    benchmark::Shutdown();
    return 0;
}
