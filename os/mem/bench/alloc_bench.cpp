// Cost of the unmonitored allocation calls against the C runtime's malloc/free (the
// baseline), same sizes and thread counts, reported as a ratio. The monitored mode's cost per
// allocation is printed for information from a child process that switches monitoring on.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "vyra_bench_ratio.h"
#include "vyra_os_mem.h"

namespace {

constexpr int kBatch = 64;  // blocks held at once, so the allocator does more than recycle one

// Keeps the allocation from being optimised away without letting the compiler assume the
// pointer itself may have been changed.
inline void Keep(void *p)
{
    void *const v = p;
    benchmark::DoNotOptimize(v);
}

void BM_RuntimeMallocFree(benchmark::State &state)
{
    size_t size = static_cast<size_t>(state.range(0));
    void *blocks[kBatch];
    for (auto _ : state) {
        for (auto &b : blocks) {
            b = std::malloc(size);
            Keep(b);
        }
        for (auto &b : blocks) {
            std::free(b);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_OsMemMallocFree(benchmark::State &state)
{
    size_t size = static_cast<size_t>(state.range(0));
    void *blocks[kBatch];
    for (auto _ : state) {
        for (auto &b : blocks) {
            b = OSMemTypeMallocMon(size, 0, 0, __LINE__, __FILE__);
            Keep(b);
        }
        for (auto &b : blocks) {
            OSMemTypeFreeMon(b, 0, 0, __LINE__, __FILE__);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_RuntimeMallocFree)->Arg(16)->Arg(256)->Arg(4096)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_OsMemMallocFree)->Arg(16)->Arg(256)->Arg(4096)->Threads(1)->Threads(4)->UseRealTime();

// Monitored mode, for information only: it must be switched on before the first call, so it
// runs in a child process forked before this process touches the library.
void MonitoredCostForInformation()
{
    pid_t pid = fork();
    if (pid != 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        return;
    }
    OsMemInitMemMange();
    constexpr int kRounds = 2000;
    using Clock = std::chrono::steady_clock;
    void *blocks[kBatch];
    auto t0 = Clock::now();
    for (int r = 0; r < kRounds; ++r) {
        for (auto &b : blocks) {
            b = std::malloc(256);
            Keep(b);
        }
        for (auto &b : blocks) {
            std::free(b);
        }
    }
    auto t1 = Clock::now();
    for (int r = 0; r < kRounds; ++r) {
        for (auto &b : blocks) {
            b = OSMemTypeMallocMon(256, 0, 0, __LINE__, __FILE__);
        }
        for (auto &b : blocks) {
            OSMemTypeFreeMon(b, 0, 0, __LINE__, __FILE__);
        }
    }
    auto t2 = Clock::now();
    double n = static_cast<double>(kRounds) * kBatch;
    double base = std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
    double mon = std::chrono::duration<double, std::nano>(t2 - t1).count() / n;
    std::printf("monitored 256-byte alloc+free: %.0f ns, runtime %.1f ns, ratio %.1f (information)\n", mon, base,
                mon / base);
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

int main(int argc, char **argv)
{
    MonitoredCostForInformation();
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each size and thread count of the library against the same of the runtime.
    reporter.PrintTagRatios("BM_OsMemMallocFree/", {"BM_RuntimeMallocFree/"});
    benchmark::Shutdown();
    return 0;
}
