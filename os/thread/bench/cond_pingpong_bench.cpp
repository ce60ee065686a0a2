// One round trip between two threads through a condition variable: the library's timed
// wait (deadline computed per wait, clock named explicitly) against
// std::condition_variable::wait_for on the same workload. Compare the two as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "vyra_bench_ratio.h"
#include "vyra_os_thread.h"

namespace {

// Each iteration also starts and joins one thread; spreading that cost over 2000 round trips keeps
// it small beside the hand-overs. Both benchmarks use the same count, so the ratio compares equal
// work.
constexpr int kRounds = 2000;

void BM_OsCondPingPong(benchmark::State &state)
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_condattr_t attr;
    OsPthreadCondInitAttr(&attr);
    // The attribute must be set before OsPthreadCondInit reads it; changing it later does not
    // alter a condition already made.
    OsPthreadCondAttrSetClockMonotic(&attr);
    pthread_cond_t cond;
    OsPthreadCondInit(&cond, &attr);
    OsPthreadCondAttrDestroy(&attr);
    for (auto _ : state) {
        // The peer captures turn by reference, so it must be joined before the iteration ends and
        // turn goes out of scope.
        int turn = 0;
        std::thread peer([&] {
            pthread_mutex_lock(&mutex);
            for (int i = 0; i < kRounds; ++i) {
                // turn is tested under the mutex, so a signal sent before the peer first waits is
                // not lost. A time-out or spurious wake-up only leads to another test, which is
                // why the wait's result is ignored.
                while (turn != 1) {
                    OsPthreadCondTimedWait(&cond, &mutex, 1000000);
                }
                turn = 0;
                OsPthreadCondSignal(&cond);
            }
            pthread_mutex_unlock(&mutex);
        });
        pthread_mutex_lock(&mutex);
        for (int i = 0; i < kRounds; ++i) {
            turn = 1;
            OsPthreadCondSignal(&cond);
            while (turn != 0) {
                OsPthreadCondTimedWait(&cond, &mutex, 1000000);
            }
        }
        pthread_mutex_unlock(&mutex);
        peer.join();
    }
    // Three iterations count as 3 * 2000 = 6000 items, so the item rate is in round trips.
    state.SetItemsProcessed(state.iterations() * kRounds);
    OsPthreadCondDestroy(&cond);
}

void BM_StdCondPingPong(benchmark::State &state)
{
    std::mutex mutex;
    std::condition_variable cond;
    for (auto _ : state) {
        int turn = 0;
        std::thread peer([&] {
            std::unique_lock<std::mutex> lock(mutex);
            for (int i = 0; i < kRounds; ++i) {
                while (turn != 1) {
                    // The same one-second limit as the 1000000 microseconds above.
                    cond.wait_for(lock, std::chrono::seconds(1));
                }
                turn = 0;
                cond.notify_one();
            }
        });
        {
            // The enclosing block releases the lock before the join, like the explicit unlock in
            // the other benchmark.
            std::unique_lock<std::mutex> lock(mutex);
            for (int i = 0; i < kRounds; ++i) {
                turn = 1;
                cond.notify_one();
                while (turn != 0) {
                    cond.wait_for(lock, std::chrono::seconds(1));
                }
            }
        }
        peer.join();
    }
    state.SetItemsProcessed(state.iterations() * kRounds);
}

}  // namespace

// Real time is measured because the work is shared by two threads that spend much of it blocked.
BENCHMARK(BM_StdCondPingPong)->UseRealTime()->Name("Baseline/std_condition_variable");
BENCHMARK(BM_OsCondPingPong)->UseRealTime()->Name("OsPthreadCondTimedWait");

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // The library's time per round trip over the baseline's.
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // UseRealTime adds "/real_time" to the run names, so the names looked up here carry it too.
    reporter.PrintRatio("OsPthreadCondTimedWait/real_time", "Baseline/std_condition_variable/real_time",
                        "OsPthreadCondTimedWait / std_condition_variable");
    benchmark::Shutdown();
    return 0;
}
