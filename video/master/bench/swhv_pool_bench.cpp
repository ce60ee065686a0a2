// The switch's pool pair (take a buffer, give it back) on the 2000-buffer pool, from one and
// from two threads, against a mutex-guarded vector free list and the bare ring without a lock
// (the cost of the pool's semaphore), all in the same run.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "swhv_internal.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr int kBatch = 64;

void BM_PoolPair(benchmark::State &state)
{
    const SwhvHandle pool = SwhGetSwhToVidBufPoolHandle();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            void *b = SwhGetEmptyBufFromBufPool(pool);
            benchmark::DoNotOptimize(b);
            (void)SwhReturnBufToBufPool(pool, b);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}
BENCHMARK(BM_PoolPair)->Threads(1)->Threads(2);

struct FreeList {
    std::mutex lock;
    std::vector<void *> free;
};

FreeList &TheFreeList()
{
    static FreeList list;
    static std::vector<char> block;
    static std::once_flag once;
    std::call_once(once, [] {
        block.resize(size_t{2000} * 2048);
        for (size_t i = 0; i < 2000; ++i) {
            list.free.push_back(block.data() + i * 2048);
        }
    });
    return list;
}

void BM_MutexVectorPair(benchmark::State &state)
{
    FreeList &l = TheFreeList();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            void *b = nullptr;
            {
                std::lock_guard<std::mutex> g(l.lock);
                b = l.free.back();
                l.free.pop_back();
            }
            benchmark::DoNotOptimize(b);
            std::lock_guard<std::mutex> g(l.lock);
            l.free.push_back(b);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}
BENCHMARK(BM_MutexVectorPair)->Threads(1)->Threads(2);

void BM_BareRingPair(benchmark::State &state)
{
    const SwhvHandle ring = CreateBiDirQueue(2000);
    for (SwhvHandle i = 0; i < 2000; ++i) {
        (void)BqSendToTail(ring, i, 2000);
    }
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            SwhvHandle v = 0;
            (void)BqRecvFromHead(ring, &v, 2000);
            benchmark::DoNotOptimize(v);
            (void)BqSendToTail(ring, v, 2000);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
    (void)DeleteBiDirQueue(ring);
}
BENCHMARK(BM_BareRingPair);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (SwhInitSwhToVidBufPool() != 0) {
        std::fprintf(stderr, "the switch-to-video pool could not be created\n");
        return 1;
    }
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_PoolPair/threads:1", "BM_MutexVectorPair/threads:1",
                        "pool pair, one thread / mutex + vector");
    reporter.PrintRatio("BM_PoolPair/threads:2", "BM_MutexVectorPair/threads:2",
                        "pool pair, two threads / mutex + vector");
    reporter.PrintRatio("BM_PoolPair/threads:1", "BM_BareRingPair", "pool pair, one thread / bare ring");
    return 0;
}
