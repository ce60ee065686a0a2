// The NACK list of a FEC-protected video stream against a plain gap scan, in the same run: 2000
// numbers of which 5 % are missing, held in one jitter-buffer list with their records. The list
// builder enters every held (or rebuilt) number and then asks for the numbers it lacks; the scan
// walks the list once and asks for the numbers between neighbours.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "rtp_jitter.h"
#include "vyra_bench_ratio.h"
#include "vyra_vidproc.h"

namespace {

constexpr uint32_t kStream = 0x10200;
constexpr uint32_t kSpan = 2000;
constexpr uint32_t kRoom = 512;

struct Held {
    Held()
    {
        RtpJbInitList(&list);
        std::mt19937 rng(79);
        std::uniform_int_distribution<int> pct(0, 99);
        buffers.resize(kSpan);
        payload.resize(kSpan * 16u);
        for (uint32_t i = 0; i < kSpan; ++i) {
            if (i != 0 && pct(rng) < 5) {
                continue;
            }
            QueueBuffer &b = buffers[i];
            std::memset(&b, 0, sizeof(b));
            b.data = &payload[i * 16u];
            b.len = 16;
            const uint16_t seq = static_cast<uint16_t>(1000 + i);
            b.data[0] = 0x80;
            b.data[2] = static_cast<uint8_t>(seq >> 8);
            b.data[3] = static_cast<uint8_t>(seq);
            b.data[12] = 0x41;
            VidSecInfo info{};
            info.seq = seq;
            (void)VidStreamBufferWriteExtra(&b, &info, sizeof(info));
            RtpJbListAppend(&list, &b);
        }
        (void)VidProcCreateChannel(kStream);
        VidCfgParam cfg{};
        cfg.proto = VID_PROTO_H264;
        cfg.antiloss = VID_SEC3;
        (void)VidSetStreamParam(kStream, &cfg);
    }
    RtpPacketList list;
    std::vector<QueueBuffer> buffers;
    std::vector<uint8_t> payload;
};

Held &Env()
{
    static Held *held = new Held(); // its buffers stay linked until the program ends
    return *held;
}

uint16_t SeqOf(const QueueBuffer *b)
{
    return static_cast<uint16_t>((b->data[2] << 8) | b->data[3]);
}

void BM_VidRtpCreateNackList(benchmark::State &state)
{
    Held &env = Env();
    uint32_t words[kRoom];
    for (auto _ : state) {
        const int32_t n = VidRtpCreateNackList(kStream, env.list.next, words, kRoom);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(BM_VidRtpCreateNackList);

void BM_BaselineGapScan(benchmark::State &state)
{
    Held &env = Env();
    uint32_t words[kRoom];
    for (auto _ : state) {
        uint32_t n = 0;
        const QueueBuffer *prev = env.list.next;
        for (QueueBuffer *p = RtpJbNextPacket(env.list.next); p != nullptr && n < kRoom; p = RtpJbNextPacket(p)) {
            for (uint16_t s = static_cast<uint16_t>(SeqOf(prev) + 1u); s != SeqOf(p) && n < kRoom; ++s) {
                words[n++] = s;
            }
            prev = p;
        }
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(BM_BaselineGapScan);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_VidRtpCreateNackList", "BM_BaselineGapScan",
                        "FEC-aware NACK list over 2000 numbers (5 % missing) / linear gap scan");
    benchmark::Shutdown();
    return 0;
}
