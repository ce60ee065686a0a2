// The RTP send path (RtpPutSendBuffer, RtpSendData and the send cache's insert, with the
// cache's tick every 64 packets) against a std::deque push and pop with a reference-count
// increment, in the same run. A counting allocator shows the heap allocations per packet,
// which the send path must not make.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <new>
#include <string>
#include <unistd.h>

#include "rtp_bench_support.h"
#include "vyra_bench_ratio.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

// Kept out of line: once a caller inlines operator delete, the optimiser
// would otherwise see free() on what operator new returned and take the
// matched pair for a mismatch.
__attribute__((noinline)) void SeamFree(void *p) noexcept
{
    std::free(p);
}

} // namespace

void *operator new(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void *p) noexcept
{
    SeamFree(p);
}
void operator delete(void *p, size_t) noexcept
{
    SeamFree(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    SeamFree(p);
}

namespace {

constexpr uint32_t kTickEvery = 64;

struct Setup : rtpbench::PoolEngine {
    Setup() : PoolEngine("mprsb")
    {
        ok = ok && RtpCreateInstance(this, &lock, RTP_COM_TYPE_RTP, RTP_COM_DIR_SEND, &id, 0x10100, 0) == 0 &&
             RtpConfigCache(id, RTP_CACHE_NACK) == 0 && RtpSetPayload(id, 96) == 0;
    }
    ~Setup() { RtpDestoryInstance(&id); }
    uint32_t id = 0;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}

void BM_RtpSendPath(benchmark::State &state)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no engine");
        return;
    }
    uint32_t seq = 0;
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        QueueBuffer *b = rtpbench::MediaPacket(seq++);
        if (b == nullptr || RtpPutSendBuffer(env.id, b, RTP_PUT_FLAGS_OTHER) != 0) {
            state.SkipWithError("pool or queue exhausted");
            break;
        }
        QueueBuffer *out = nullptr;
        (void)RtpSendData(env.id, &out);
        (void)RtpApiFreeBuffer(out); // the transport's reference, after sending
        if (seq % kTickEvery == 0) {
            RtpTransportTick(env.id, 64000); // 1 ms per packet: the cache holds about 2000
        }
    }
    state.counters["allocs_per_packet"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RtpSendPath);

void BM_BaselineDequeRef(benchmark::State &state)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no engine");
        return;
    }
    std::deque<QueueBuffer *> queue;
    QueueBuffer *b = RtpApiAllocBuffer();
    for (auto _ : state) {
        queue.push_back(b);
        QueueBuffer *out = queue.front();
        queue.pop_front();
        out->refCount += 1;
        benchmark::DoNotOptimize(out);
        out->refCount -= 1;
    }
    (void)RtpApiFreeBuffer(b);
}
BENCHMARK(BM_BaselineDequeRef);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_RtpSendPath", "BM_BaselineDequeRef",
                        "RTP put + send + cache insert / std::deque push + pop + reference");
    benchmark::Shutdown();
    return 0;
}
