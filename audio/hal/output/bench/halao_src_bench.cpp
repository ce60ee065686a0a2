// SRC_Process on the playback path's 8 ms blocks (384 samples on the 48 kHz side) for 48 -> 16,
// 16 -> 48 and 48 -> 44.1 kHz, against speexdsp's resampler at quality 3 on the same blocks.
#include <benchmark/benchmark.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <string>
#include <vector>

#include "src_object.h"
#include "vyra_bench_ratio.h"

namespace {

// Both benchmarks take a row of kPairs from their range argument, build a converter for it and
// convert one sine block again and again, with setup and teardown outside the timed loop. The
// converter lives through all iterations, so its history carries over from block to block. main
// runs them first and then pairs the results by name.
struct Pair {
    uint32_t inIdx;
    uint32_t outIdx;
    uint32_t inHz;
    uint32_t outHz;
    uint32_t inLen;
};
// Each inLen is 8 ms at the input rate: 48000 * 0.008 = 384 and 16000 * 0.008 = 128. The row order
// must match the labels in main.
const Pair kPairs[] = {{5, 1, 48000, 16000, 384}, {1, 5, 16000, 48000, 128}, {5, 4, 48000, 44100, 384}};

std::vector<int16_t> Input(uint32_t n, uint32_t hz)
{
    std::vector<int16_t> x(n);
    for (uint32_t i = 0; i < n; ++i) {
        x[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 997.0 * i / hz));
    }
    return x;
}

void BM_SrcProcess(benchmark::State &state)
{
    const Pair &p = kPairs[state.range(0)];
    SrcParams params{};
    params.inRateIdx = p.inIdx;
    params.outRateIdx = p.outIdx;
    int32_t error = 0;
    SrcObject *h = SRC_Create(&g_SrcFxns, &params, &error);
    if (h == nullptr) {
        state.SkipWithError("SRC_Create failed");
        return;
    }
    const std::vector<int16_t> in = Input(p.inLen, p.inHz);
    // The largest nominal result is 128 samples tripled to 384, well inside 1024.
    std::vector<int16_t> out(1024);
    for (auto _ : state) {
        int32_t n = 0;
        SRC_Process(h, in.data(), static_cast<int32_t>(p.inLen), p.inIdx, out.data(), &n, p.outIdx);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    SRC_Delete(h);
}

void BM_Speex(benchmark::State &state)
{
    const Pair &p = kPairs[state.range(0)];
    int err = 0;
    SpeexResamplerState *s = speex_resampler_init(1, p.inHz, p.outHz, 3, &err);
    if (s == nullptr) {
        state.SkipWithError("speex_resampler_init failed");
        return;
    }
    const std::vector<int16_t> in = Input(p.inLen, p.inHz);
    std::vector<int16_t> out(1024);
    for (auto _ : state) {
        // speexdsp overwrites both lengths with what it consumed and produced, so they are set
        // afresh for each block.
        spx_uint32_t inLen = p.inLen;
        spx_uint32_t outLen = static_cast<spx_uint32_t>(out.size());
        speex_resampler_process_int(s, 0, in.data(), &inLen, out.data(), &outLen);
        benchmark::DoNotOptimize(outLen);
        benchmark::ClobberMemory();
    }
    speex_resampler_destroy(s);
}

BENCHMARK(BM_SrcProcess)->DenseRange(0, 2);
BENCHMARK(BM_Speex)->DenseRange(0, 2);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char *labels[] = {"48 -> 16 kHz", "16 -> 48 kHz", "48 -> 44.1 kHz"};
    for (int i = 0; i < 3; ++i) {
        // DenseRange(0, 2) appends "/0" to "/2" to the benchmark names; the lookup needs exactly
        // these.
        const std::string arg = "/" + std::to_string(i);
        reporter.PrintRatio("BM_SrcProcess" + arg, "BM_Speex" + arg,
                            (std::string("SRC_Process / speexdsp quality 3, ") + labels[i]).c_str());
    }
    return 0;
}
