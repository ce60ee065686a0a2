// Cost of a post and a take through the semaphore calls against the same pair on a raw
// POSIX semaphore, same workload in the same run; prints the ratio.
#include "vyra_os_sem.h"

#include <benchmark/benchmark.h>

#include <cstdio>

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

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.benchmark_name() == "BM_OsSemPostTryWait") {
                ours_ = run.GetAdjustedRealTime();
            } else if (run.benchmark_name() == "BM_PosixSemPostTryWait") {
                base_ = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double ours_ = 0;
    double base_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.base_ > 0) {
        std::printf("ratio BM_OsSemPostTryWait / BM_PosixSemPostTryWait = %.2f\n",
                    reporter.ours_ / reporter.base_);
    }
    benchmark::Shutdown();
    return 0;
}
