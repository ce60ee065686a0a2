// The engine's buffer helpers against the queue service's calls they wrap, in the same run:
// - RtpApiAllocBuffer + RtpApiFreeBuffer (counting, backup fallback) against
//   OsShmAdvancedMemAllocBuffer + OsShmAdvancedMemFreeBuffer on the same pool;
// - a deep copy of a 1200-byte packet (headroom given back and retaken, protected mark) against
//   memcpy of the same 1200 bytes between the same two buffers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "rtp_pool.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_shm.h"

namespace {

std::string Prefix()
{
    return "mpb" + std::to_string(getpid());
}

// The queue map and the engine's pool, made once for the program as the media-control side and
// the engine would.
struct Setup {
    Setup()
    {
        map = OsShmAdvancedQueueServerInit(Prefix().c_str());
        if (map != nullptr && RtpPoolAttachServer(map) == 0) {
            RtpPoolCreate(256);
        }
    }
    ~Setup()
    {
        RtpPoolDetachServer();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(Prefix());
    }
    const char *map = nullptr;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}

void BM_RtpAllocFree(benchmark::State &state)
{
    (void)Env();
    for (auto _ : state) {
        QueueBuffer *buf = RtpApiAllocBuffer();
        benchmark::DoNotOptimize(buf);
        (void)RtpApiFreeBuffer(buf);
    }
}
BENCHMARK(BM_RtpAllocFree);

void BM_BaselineShmAllocFree(benchmark::State &state)
{
    (void)Env();
    const uint32_t pool = RtpPoolGetId();
    for (auto _ : state) {
        QueueBuffer *buf = OsShmAdvancedMemAllocBuffer(pool, 0);
        benchmark::DoNotOptimize(buf);
        (void)OsShmAdvancedMemFreeBuffer(buf);
    }
}
BENCHMARK(BM_BaselineShmAllocFree);

constexpr uint32_t kPacket = 1200;

// A source packet of kPacket bytes and a destination, both of the engine's pool, for the
// copy benchmarks; null (the run skipped) when the pool gives none.
struct CopyPair {
    explicit CopyPair(benchmark::State &state)
    {
        (void)Env();
        src = RtpApiAllocBuffer();
        dst = RtpApiAllocBuffer();
        if (src == nullptr || dst == nullptr) {
            state.SkipWithError("no buffers");
            return;
        }
        src->len = kPacket;
        std::memset(src->data, 0x5A, kPacket);
    }
    ~CopyPair()
    {
        (void)RtpApiFreeBuffer(src);
        (void)RtpApiFreeBuffer(dst);
    }
    bool Ok() const { return src != nullptr && dst != nullptr; }
    QueueBuffer *src = nullptr;
    QueueBuffer *dst = nullptr;
};

void BM_RtpDeepCopy(benchmark::State &state)
{
    CopyPair pair(state);
    if (!pair.Ok()) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(RtpApiDeepCopyBuffer(pair.src, pair.dst));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RtpDeepCopy);

void BM_BaselineMemcpy(benchmark::State &state)
{
    CopyPair pair(state);
    if (!pair.Ok()) {
        return;
    }
    for (auto _ : state) {
        std::memcpy(pair.dst->data, pair.src->data, kPacket);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BaselineMemcpy);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_RtpAllocFree", "BM_BaselineShmAllocFree", "RtpApi alloc+free / queue alloc+free");
    reporter.PrintRatio("BM_RtpDeepCopy", "BM_BaselineMemcpy", "deep copy 1200 B / memcpy 1200 B");
    benchmark::Shutdown();
    return 0;
}
