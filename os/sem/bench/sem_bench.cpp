// Cost of a post and a take through the semaphore calls against the same pair on a raw
// POSIX semaphore, same workload in the same run; prints the ratio.
#include "vyra_os_sem.h"

#include <benchmark/benchmark.h>

#include "vyra_bench_ratio.h"

namespace {

void BM_OsSemPostTryWait(benchmark::State &state)
{
    OsSem sem;
    OsSemInit(&sem, 0, 0);
    for (auto _ : state) {
        OsSemPost(&sem);
        benchmark::DoNotOptimize(OsSemTryWait(&sem));
    }
    OsSemDestroy(&sem);
}
BENCHMARK(BM_OsSemPostTryWait);

void BM_PosixSemPostTryWait(benchmark::State &state)
{
    sem_t sem;
    sem_init(&sem, 0, 0);
    for (auto _ : state) {
        sem_post(&sem);
        benchmark::DoNotOptimize(sem_trywait(&sem));
    }
    sem_destroy(&sem);
}
BENCHMARK(BM_PosixSemPostTryWait);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_OsSemPostTryWait", "BM_PosixSemPostTryWait");
    benchmark::Shutdown();
    return 0;
}
