// The switch's pool pair (take a buffer, give it back) on the 2000-buffer pool, from one and
// from two threads, against a mutex-guarded vector free list and the bare ring without a lock
// (the cost of the pool's semaphore), and the per-packet pair of the send road (a
// video-to-switch channel's allocate and return-full callbacks) against the pool pair, all in
// the same run.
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

// The encoder side's pair on a sending channel: its allocate callback takes a buffer from the
// channel's empty queue and raises the balances, its return-full callback puts it back.
void BM_V2SAllocReturnPair(benchmark::State &state)
{
    const SwhvAllocBufFunc alloc = SwhGetV2SAllocEmptyVideoBufFunc(0);
    const SwhvFreeBufFunc giveBack = SwhGetV2SReturnFullVideoBufFunc(0);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            void *b = alloc(1200);
            benchmark::DoNotOptimize(b);
            (void)giveBack(b, 1200);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}
BENCHMARK(BM_V2SAllocReturnPair);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (SwhInitSwhToVidBufPool() != 0 || SwhInitVidToSwhBufPool() != 0) {
        std::fprintf(stderr, "the packet pools could not be created\n");
        return 1;
    }
    // Video-to-switch channel 45 bound with 40 buffers and sending.
    (void)SWHV_ModuleInit();
    (void)SwhvInitDataChanRecords();
    SwhQueInfo &info = SwhvGetV2SDataChan(0)->stEmptyQueInfo;
    if (SwhInitVid2SwhEmptyQueue(&info.QueHandle, 40, 45) != 40u) {
        std::fprintf(stderr, "the empty queue could not be filled\n");
        return 1;
    }
    SwhvStore(SWHV_GetSwhvChanInfoByChanNo(45)->udwSndChanStatus, 1u);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_PoolPair/threads:1", "BM_MutexVectorPair/threads:1",
                        "pool pair, one thread / mutex + vector");
    reporter.PrintRatio("BM_PoolPair/threads:2", "BM_MutexVectorPair/threads:2",
                        "pool pair, two threads / mutex + vector");
    reporter.PrintRatio("BM_PoolPair/threads:1", "BM_BareRingPair", "pool pair, one thread / bare ring");
    reporter.PrintRatio("BM_V2SAllocReturnPair", "BM_PoolPair/threads:1",
                        "video-to-switch allocate + return-full / pool pair");
    return 0;
}
