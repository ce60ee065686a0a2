// The RTP receive path (a datagram handed over as the transport does, RtpRecvData into the
// receive cache and RtpRecvBuffer reading it back in order, the tick every 64 packets) against
// a std::map reorder buffer doing the same ordering, in the same run; packets in order and with
// 2 % of them swapped with their successor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

#include "rtp_bench_support.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr uint32_t kTickEvery = 64;

struct Setup : rtpbench::PoolEngine {
    Setup() : PoolEngine("mprrb") {}
};

Setup &Env()
{
    static Setup setup;
    return setup;
}

// The arrival order: 0, 1, 2, ... with every fiftieth pair swapped when reordering.
uint32_t ArrivalSeq(uint32_t n, bool reorder)
{
    if (!reorder) {
        return n;
    }
    const uint32_t r = n % 100u;
    return r == 10 || r == 60 ? n + 1u : (r == 11 || r == 61 ? n - 1u : n);
}

// The packet that arrives n-th (n counts on), numbered from 1; null, the run marked failed,
// when the pool is exhausted.
QueueBuffer *NextArrival(benchmark::State &state, uint32_t &n, bool reorder)
{
    QueueBuffer *b = rtpbench::MediaPacket(ArrivalSeq(n++, reorder) + 1u);
    if (b == nullptr) {
        state.SkipWithError("pool exhausted");
    }
    return b;
}

void BM_RtpRecvPath(benchmark::State &state)
{
    Setup &env = Env();
    uint32_t id = 0;
    if (!env.ok || RtpCreateInstance(&env, &env.lock, RTP_COM_TYPE_RTP, RTP_COM_DIR_RECV, &id, 0x10200, 0) != 0 ||
        RtpConfigCache(id, RTP_CACHE_SORT) != 0) {
        state.SkipWithError("no engine");
        return;
    }
    const bool reorder = state.range(0) != 0;
    uint32_t n = 0;
    uint64_t read = 0;
    for (auto _ : state) {
        QueueBuffer *b = NextArrival(state, n, reorder);
        if (b == nullptr) {
            break;
        }
        TransMatch m;
        std::memset(&m, 0, sizeof(m));
        m.packet = b;
        (void)RtpRecvData(id, &m);
        (void)RtpApiFreeBuffer(b); // the transport's reference
        QueueBuffer *out = nullptr;
        while (RtpRecvBuffer(id, &out, RTP_READ_IN_ORDER) == 0) {
            read += 1;
            (void)RtpApiFreeBuffer(out);
        }
        if (n % kTickEvery == 0) {
            RtpTransportTick(id, 64000);
        }
    }
    state.counters["read_per_packet"] = static_cast<double>(read) / static_cast<double>(state.iterations());
    RtpDestoryInstance(&id);
}
BENCHMARK(BM_RtpRecvPath)->Arg(0)->Arg(2);

void BM_BaselineMapReorder(benchmark::State &state)
{
    Setup &env = Env();
    if (!env.ok) {
        state.SkipWithError("no engine");
        return;
    }
    const bool reorder = state.range(0) != 0;
    std::map<uint32_t, QueueBuffer *> pending;
    uint32_t n = 0;
    uint32_t next = 1;
    uint64_t read = 0;
    for (auto _ : state) {
        QueueBuffer *b = NextArrival(state, n, reorder);
        if (b == nullptr) {
            break;
        }
        const uint32_t seq = (uint32_t{b->data[2]} << 8) | b->data[3];
        b->refCount += 1; // the buffer's own reference besides the transport's
        pending.emplace(seq == (next & 0xFFFFu) ? next : next + ((seq - next) & 0xFFFFu), b);
        (void)RtpApiFreeBuffer(b);
        while (!pending.empty() && pending.begin()->first == next) {
            (void)RtpApiFreeBuffer(pending.begin()->second);
            pending.erase(pending.begin());
            next += 1;
            read += 1;
        }
    }
    for (auto &p : pending) {
        (void)RtpApiFreeBuffer(p.second);
    }
    state.counters["read_per_packet"] = static_cast<double>(read) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BaselineMapReorder)->Arg(0)->Arg(2);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_RtpRecvPath/0", "BM_BaselineMapReorder/0",
                        "RTP receive + in-order read / std::map reorder buffer, in order");
    reporter.PrintRatio("BM_RtpRecvPath/2", "BM_BaselineMapReorder/2",
                        "RTP receive + in-order read / std::map reorder buffer, 2 % reordered");
    benchmark::Shutdown();
    return 0;
}
