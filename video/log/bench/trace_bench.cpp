// JBXV_Trace with its line filtered out (the path every video message takes while tracing is
// off) against an empty out-of-line function of the same shape: the level test comes first,
// so the two should differ by a few nanoseconds at most.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "vyra_bench_ratio.h"
#include "vyra_video_log.h"

extern "C" __attribute__((noinline)) void BenchEmptyTrace(uint32_t curLevel, uint32_t lineLevel, const char *module,
                                                          const char *func, uint32_t line, const char *format, ...)
{
    benchmark::DoNotOptimize(curLevel);
    benchmark::DoNotOptimize(lineLevel);
    benchmark::DoNotOptimize(module);
    benchmark::DoNotOptimize(func);
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(format);
}

namespace {

void BM_TraceFilteredOut(benchmark::State &state)
{
    (void)JBXV_SetVideoTracLevel(0);
    int value = 1;
    for (auto _ : state) {
        JBXV_Trace(JBXV_GetVideoTracLevel(), JBXV_TRACE_INFO, "JBXV", __func__, __LINE__, "value %d", value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_TraceFilteredOut);

void BM_BaselineEmptyCall(benchmark::State &state)
{
    int value = 1;
    for (auto _ : state) {
        BenchEmptyTrace(0, JBXV_TRACE_INFO, "JBXV", __func__, __LINE__, "value %d", value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_BaselineEmptyCall);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_TraceFilteredOut", "BM_BaselineEmptyCall", "filtered JBXV_Trace / empty call");
    benchmark::Shutdown();
    return 0;
}
