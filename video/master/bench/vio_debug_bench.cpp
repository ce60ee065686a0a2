// VIO's debug log line (format, time stamp and store into the shared ring under its semaphore)
// from four threads, against the bare formatting of the same line into a local buffer, in the
// same run.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "vio_debug.h"
#include "vio_internal.h"
#include "vyra_bench_ratio.h"

namespace {

void BM_VioDebugLog(benchmark::State &state)
{
    uint32_t i = 0u;
    for (auto _ : state) {
        VIO_DebugLog(__func__, 42u, "deal msg %u cost too much time[%u]", i, i * 3u);
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_VioDebugLog)->Threads(4);

void BM_SnprintfLocal(benchmark::State &state)
{
    uint32_t i = 0u;
    char text[256];
    for (auto _ : state) {
        const int n = std::snprintf(text, sizeof text, "deal msg %u cost too much time[%u]", i, i * 3u);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(text);
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SnprintfLocal)->Threads(4);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    VIO_InitialLogRecord();
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_VioDebugLog/threads:4", "BM_SnprintfLocal/threads:4",
                        "VIO_DebugLog, four threads / snprintf into a local buffer");
    return 0;
}
