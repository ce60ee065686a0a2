// Cost of the lock calls against the thread layer's own mutex and read-write lock, same
// workload in the same run; prints each pair's ratio (OsMutex / pthread).
#include "vyra_os_lock.h"

#include <benchmark/benchmark.h>

#include <string>

#include "vyra_bench_ratio.h"

namespace {

// The locks are globals so that the threads of a run contend for the same object. This one starts
// out declared, so its first lock pays for the initialisation and later ones only for the marker
// check.
OsMutex g_osMutex = OS_MUTEX_INITIALIZER;
pthread_mutex_t g_pthreadMutex = PTHREAD_MUTEX_INITIALIZER;
OsRwLock g_osRwLock = PTHREAD_RWLOCK_INITIALIZER;
pthread_rwlock_t g_pthreadRwLock = PTHREAD_RWLOCK_INITIALIZER;

void BM_OsMutexLockUnLock(benchmark::State &state)
{
    for (auto _ : state) {
        OsMutexLock(&g_osMutex);
        OsMutexUnLock(&g_osMutex);
    }
}
BENCHMARK(BM_OsMutexLockUnLock)->Threads(1)->Threads(4);

void BM_PthreadMutexLockUnlock(benchmark::State &state)
{
    for (auto _ : state) {
        pthread_mutex_lock(&g_pthreadMutex);
        pthread_mutex_unlock(&g_pthreadMutex);
    }
}
BENCHMARK(BM_PthreadMutexLockUnlock)->Threads(1)->Threads(4);

// Only the shared mode is measured: readers do not exclude one another, but they still update the
// same lock.
void BM_OsRwLockRdLockUnLock(benchmark::State &state)
{
    for (auto _ : state) {
        OsRwLockRdLock(&g_osRwLock);
        OsRwLockUnLock(&g_osRwLock);
    }
}
BENCHMARK(BM_OsRwLockRdLockUnLock)->Threads(1)->Threads(4);

void BM_PthreadRwLockRdLockUnlock(benchmark::State &state)
{
    for (auto _ : state) {
        pthread_rwlock_rdlock(&g_pthreadRwLock);
        pthread_rwlock_unlock(&g_pthreadRwLock);
    }
}
BENCHMARK(BM_PthreadRwLockRdLockUnlock)->Threads(1)->Threads(4);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    // The run has to come before PrintRatio, since the reporter gets its figures from it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These strings must match the suffix the library adds for Threads(1) and Threads(4); a new
    // thread count has to be added in both places.
    for (const char *threads : {"threads:1", "threads:4"}) {
        std::string t = std::string("/") + threads;
        reporter.PrintRatio("BM_OsMutexLockUnLock" + t, "BM_PthreadMutexLockUnlock" + t);
        reporter.PrintRatio("BM_OsRwLockRdLockUnLock" + t, "BM_PthreadRwLockRdLockUnlock" + t);
    }
    benchmark::Shutdown();
    return 0;
}
