// The time-domain concealment buffer's cost per call: a loss with its pitch search (after a good
// frame, so every loss starts a new search), the lengthening stretch of a 20 ms frame and the
// 2.5 ms compression of the playout side, at 16 and 48 kHz, against a plain 5 ms copy measured
// in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tplc_api.h"
#include "vyra_bench_ratio.h"

namespace {

std::vector<int16_t> Voiced(int32_t rate, size_t n)
{
    std::vector<int16_t> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        x[i] = static_cast<int16_t>(6000.0 * std::sin(2 * M_PI * 140.0 * t) + 3000.0 * std::sin(2 * M_PI * 420.0 * t) +
                                    1500.0 * std::sin(2 * M_PI * 1260.0 * t));
    }
    return x;
}

void BM_Copy5ms(benchmark::State &state)
{
    const int32_t ms = static_cast<int32_t>(state.range(0)) / 1000;
    std::vector<int16_t> src = Voiced(ms * 1000, ms * 5);
    std::vector<int16_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), sizeof(int16_t) * src.size());
        benchmark::ClobberMemory();
    }
}

/* One good 20 ms frame, then one lost 5 ms: each pair runs the pitch search. */
void BM_TplcLossAfterGood(benchmark::State &state)
{
    const int32_t rate = static_cast<int32_t>(state.range(0));
    const int32_t ms = rate / 1000;
    auto st = std::make_unique<TplcState>();
    TPLC_Init(st.get(), rate);
    TPLC_SetBufDepth(st.get(), 0);
    const std::vector<int16_t> in = Voiced(rate, ms * 20);
    std::vector<int16_t> out(ms * 40);
    int16_t outLen = 0;
    /* Play the start-up silence down below the synthesis target. */
    for (int i = 0; i < 8; ++i) {
        TPLC_process(st.get(), in.data(), out.data(), 0, &outLen, TPLC_MODE_LOST, 0);
    }
    for (auto _ : state) {
        TPLC_process(st.get(), in.data(), out.data(), static_cast<int16_t>(ms * 20), &outLen, TPLC_MODE_GOOD, 0);
        TPLC_process(st.get(), in.data(), out.data(), 0, &outLen, TPLC_MODE_LOST, 0);
        benchmark::DoNotOptimize(outLen);
    }
}

/* The stretch of one 20 ms frame over 40 ms: f > 0 lengthens, f < 0 shortens by 2.5 ms. */
void BM_TplcStretch(benchmark::State &state)
{
    const int32_t rate = static_cast<int32_t>(state.range(0));
    const int32_t ms = rate / 1000;
    const int16_t f = static_cast<int16_t>(state.range(1) > 0 ? 60 : -(ms * 5 / 2));
    const std::vector<int16_t> x = Voiced(rate, ms * 40);
    std::vector<int16_t> dst(ms * 40);
    uint16_t level = 1000;
    for (auto _ : state) {
        int16_t u = 0;
        benchmark::DoNotOptimize(TplcStretch(x.data(), dst.data(), static_cast<int16_t>(ms * 40), &u, f, rate, &level));
        benchmark::DoNotOptimize(u);
    }
}

BENCHMARK(BM_Copy5ms)->Arg(16000)->Arg(48000);
BENCHMARK(BM_TplcLossAfterGood)->Arg(16000)->Arg(48000);
BENCHMARK(BM_TplcStretch)->Args({16000, 1})->Args({16000, -1})->Args({48000, -1});

}  // namespace

int main(int argc, char **argv)
{
    vyra::bench::PrintLoadAverage("before");
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    reporter.PrintRatio("BM_TplcLossAfterGood/16000", "BM_Copy5ms/16000", "good 20 ms + lost 5 ms / 5 ms copy, 16 kHz");
    reporter.PrintRatio("BM_TplcLossAfterGood/48000", "BM_Copy5ms/48000", "good 20 ms + lost 5 ms / 5 ms copy, 48 kHz");
    reporter.PrintRatio("BM_TplcStretch/16000/1", "BM_Copy5ms/16000", "lengthen 20 ms by 60 / 5 ms copy, 16 kHz");
    reporter.PrintRatio("BM_TplcStretch/16000/-1", "BM_Copy5ms/16000", "shorten 20 ms by 2.5 ms / 5 ms copy, 16 kHz");
    reporter.PrintRatio("BM_TplcStretch/48000/-1", "BM_Copy5ms/48000", "shorten 20 ms by 2.5 ms / 5 ms copy, 48 kHz");
    return 0;
}
