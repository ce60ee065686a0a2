// A bounded copy that does not fit, with the crash handlers registered, against a copy of the
// same text that fits: a refusal is a result for its caller and costs what a plain call costs
// (no hand-over to the watchdog, no dump). Prints the ratio refused / fitting.
#include "vyra_os_tombstone.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "boundsafe.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_temp_dir.h"

namespace {

const char kText[] = "too long";

void BM_RefusedCopyWithCrashHandlers(benchmark::State &state)
{
    char small[4];
    for (auto _ : state) {
        benchmark::DoNotOptimize(strcpy_s(small, sizeof small, kText));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RefusedCopyWithCrashHandlers);

void BM_FittingCopy(benchmark::State &state)
{
    char room[16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(strcpy_s(room, sizeof room, kText));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FittingCopy);

} // namespace

int main(int argc, char **argv)
{
    vyra::test::TempDir dir;
    // Dumps and the OS log stay in the temporary directory.
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    if (OsSetTombstonePath(dir.path().c_str(), static_cast<unsigned>(dir.path().size())) != 0) {
        std::fprintf(stderr, "no tombstone directory\n");
        return 1;
    }
    OsRegisterSignalHandle();
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_RefusedCopyWithCrashHandlers", "BM_FittingCopy");
    benchmark::Shutdown();
    return 0;
}
