// The receive jitter buffer against a std::map<uint32_t, QueueBuffer *> reorder buffer, in the
// same run: one arrival inserted and whatever is then in order read out, with 5 % of the
// packets arriving up to three places late. Both recycle the same pool buffers.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "rtp_jitter.h"
#include "rtp_pool.h"
#include "vyra_bench_ratio.h"
#include "vyra_test_shm.h"

namespace {

// Runs one stream of numbered packets through two reorder buffers and times an insert together
// with the reads it makes possible. Env builds one arrival order and one set of pool buffers for
// both benchmarks. Arrivals stamps a spare buffer with the next number, and the buffer returns to
// the spare list once read, so the loops themselves never allocate from the pool. Both loops apply
// the same reading rule with expected and kHold, and the ratio is only meaningful while the two
// stay alike.
constexpr uint32_t kRound = 4096;
constexpr size_t kHold = 16; // the reader skips a missing packet once this many wait

std::string Prefix()
{
    return "mpjbb" + std::to_string(getpid());
}

struct Setup {
    Setup()
    {
        map = OsShmAdvancedQueueServerInit(Prefix().c_str());
        if (map != nullptr && RtpPoolAttachServer(map) == 0) {
            RtpPoolCreate(128);
        }
        for (int i = 0; i < 64; ++i) {
            QueueBuffer *b = RtpApiAllocBuffer();
            if (b != nullptr) {
                spare.push_back(b);
            }
        }
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> pct(0, 99);
        for (uint32_t i = 0; i < kRound; ++i) {
            order.push_back(i);
        }
        // Stopping short keeps the furthest partner inside the array: i is at most 4091, so i + 3
        // is at most 4094.
        for (uint32_t i = 0; i + 4 < kRound; ++i) {
            if (pct(rng) < 5) {
                // The offset is 1 to 3: at i = 10 a draw of 7 gives 10 + 1 + 7 % 3 = 12, so
                // entries 10 and 12 change places.
                std::swap(order[i], order[i + 1 + static_cast<uint32_t>(pct(rng)) % 3]);
            }
        }
    }
    ~Setup()
    {
        for (QueueBuffer *b : spare) {
            (void)RtpApiFreeBuffer(b);
        }
        RtpPoolDetachServer();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(Prefix());
    }
    const char *map = nullptr;
    std::vector<QueueBuffer *> spare;
    std::vector<uint32_t> order;
};

Setup &Env()
{
    static Setup setup;
    return setup;
}

// Spare buffers stamped with the numbers in their arrival order, round after round.
struct Arrivals {
    const std::vector<uint32_t> &order;
    std::vector<QueueBuffer *> spare;
    uint32_t i = 0;
    uint32_t base = 0;
    QueueBuffer *Next()
    {
        // The list must not be empty here. The map loop keeps at most 16 of the 64 buffers between
        // passes, which leaves at least 48.
        QueueBuffer *p = spare.back();
        spare.pop_back();
        p->extSeq = base + order[i];
        // An order entry of 5 is stamped 5 in the first lap and 4096 + 5 = 4101 in the second, so
        // numbers keep rising from lap to lap.
        if (++i == kRound) {
            i = 0;
            base += kRound;
        }
        return p;
    }
};

void BM_JitterBufferInsertRead(benchmark::State &state)
{
    Setup &env = Env();
    RtpPacketList data;
    RtpPacketList recover;
    RtpJbInitList(&data);
    RtpJbInitList(&recover);
    RtpJitterBuffer *jb = nullptr;
    if (env.spare.size() < 64 || RtpCreateJitterBuffer(nullptr, &data, &recover, nullptr, 100, &jb) != 0) {
        state.SkipWithError("no pool");
        return;
    }
    Arrivals arrivals{env.order, env.spare};
    std::vector<QueueBuffer *> &spare = arrivals.spare;
    uint32_t expected = 0;
    for (auto _ : state) {
        QueueBuffer *p = arrivals.Next();
        // A non-zero result means the packet was not taken, so it goes back to the spare list.
        if (RtpAddData2SeqBuff(jb, p) != 0) {
            spare.push_back(p);
        }
        // For arrivals 0, 2, 1: 0 is read and expected becomes 1, 2 waits, then 1 arrives and both
        // are read. With more than kHold waiting, the first is read despite the gap and expected
        // jumps past it.
        for (QueueBuffer *f = RtpJbFirstPacket(jb);
             f != nullptr && (f->extSeq <= expected || RtpJbDataCount(jb) > kHold); f = RtpJbFirstPacket(jb)) {
            expected = f->extSeq + 1;
            spare.push_back(RtpJbTakePacket(jb, f->extSeq));
        }
    }
    // Emptied before it is destroyed, because env.spare still lists these pointers for later runs
    // and for the destructor of Setup.
    while (RtpJbFirstPacket(jb) != nullptr) {
        spare.push_back(RtpJbTakePacket(jb, RtpJbFirstPacket(jb)->extSeq));
    }
    RtpDestroyJitterBuffer(&jb);
}
BENCHMARK(BM_JitterBufferInsertRead);

void BM_BaselineMapInsertRead(benchmark::State &state)
{
    Setup &env = Env();
    if (env.spare.size() < 64) {
        state.SkipWithError("no pool");
        return;
    }
    Arrivals arrivals{env.order, env.spare};
    std::vector<QueueBuffer *> &spare = arrivals.spare;
    std::map<uint32_t, QueueBuffer *> held;
    uint32_t expected = 0;
    for (auto _ : state) {
        QueueBuffer *p = arrivals.Next();
        // The age test comes first, so a number already passed is not inserted; emplace then
        // refuses a duplicate.
        if (p->extSeq < expected || !held.emplace(p->extSeq, p).second) {
            spare.push_back(p);
        }
        while (!held.empty() && (held.begin()->first <= expected || held.size() > kHold)) {
            expected = held.begin()->first + 1;
            spare.push_back(held.begin()->second);
            held.erase(held.begin());
        }
    }
}
BENCHMARK(BM_BaselineMapInsertRead);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_JitterBufferInsertRead", "BM_BaselineMapInsertRead",
                        "jitter buffer insert + in-order read (5 % reorder) / std::map reorder buffer");
    benchmark::Shutdown();
    return 0;
}
