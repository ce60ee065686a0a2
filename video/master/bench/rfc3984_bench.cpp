// The payload packer on a 1080p I-frame (four 50 KB slices, fragments of 1200 bytes): packing
// it into pool buffers against a plain memcpy of the same bytes into 2048-byte buffers, and
// depacketising its packets against copying them into such buffers, from the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "rfc3984.h"
#include "vyra_bench_ratio.h"
#include "vyra_video_buffer.h"

namespace {

constexpr size_t kSlices = 4;
constexpr size_t kSliceLen = 50000;
constexpr size_t kChunk = 1200;
constexpr size_t kPoolNum = 512;

// 2048-byte buffers on a free list; a buffer outside the pool (an input slice) is ignored.
struct Pool {
    std::vector<uint8_t> mem = std::vector<uint8_t>(kPoolNum * RFC3984_RTP_BUF_SIZE);
    std::vector<uint8_t *> free;
    Pool()
    {
        for (size_t i = 0; i < kPoolNum; ++i) {
            free.push_back(mem.data() + i * RFC3984_RTP_BUF_SIZE);
        }
    }
    bool Owns(const uint8_t *p) const { return p >= mem.data() && p < mem.data() + mem.size(); }
    uint8_t *Get()
    {
        uint8_t *p = free.back();
        free.pop_back();
        return p;
    }
    void Put(uint8_t *p)
    {
        if (Owns(p)) {
            free.push_back(p);
        }
    }
};

Pool &ThePool()
{
    static Pool pool;
    return pool;
}

std::vector<std::vector<uint8_t>> *g_keep = nullptr; // packets recorded while set

int32_t Get(uint32_t, uint8_t **buf, uint32_t *size)
{
    *buf = ThePool().Get();
    *size = RFC3984_RTP_BUF_SIZE;
    return 0;
}

int32_t Rtn(uint32_t, uint8_t *buf, int32_t)
{
    ThePool().Put(buf);
    return 0;
}

int32_t Snd(uint32_t, uint8_t *buf, int32_t len, uint32_t)
{
    if (buf != nullptr) {
        if (g_keep != nullptr && len > 0) {
            g_keep->emplace_back(buf, buf + len);
        }
        benchmark::DoNotOptimize(buf[0]);
        ThePool().Put(buf);
    }
    return 0;
}

std::vector<uint8_t> &Frame()
{
    static std::vector<uint8_t> f = [] {
        std::vector<uint8_t> v(kSlices * kSliceLen);
        uint32_t x = 12345u;
        for (uint8_t &b : v) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 24);
        }
        for (size_t s = 0; s < kSlices; ++s) {
            v[s * kSliceLen] = 0x65u;
        }
        return v;
    }();
    return f;
}

void *Channel(uint32_t type)
{
    JBXV_GetQueueTblPtr()[JBXV_BUFFER_QIEE].BufSize = 1u << 20;
    Rfc3984ChnParam p{};
    p.udwChn = type == RFC3984_CHN_PACK ? 0u : 12u;
    p.udwChnSwitch = 1u;
    p.eChnType = type;
    p.eInType = type == RFC3984_CHN_PACK ? RFC3984_IN_NALU : RFC3984_IN_RTP;
    p.udwProtocol = 2u;
    p.udwPackFrmRate = 30u;
    p.udwMaxPackSize = kChunk + 12u;
    p.udwPayload = 96u;
    p.udwRfcMode = JBXV_RFC_MODE_FUA_SINGLE;
    void *h = Rfc3984CreateHandle(&g_rfc3984IntfcFxns, &p);
    (void)g_rfc3984IntfcFxns.Rfc3984SetRtpBufFunc(h, Get, Rtn, Snd);
    return h;
}

void BM_MemcpyFloor(benchmark::State &state)
{
    std::vector<uint8_t> &f = Frame();
    for (auto _ : state) {
        for (size_t at = 0; at < f.size(); at += kChunk) {
            uint8_t *b = ThePool().Get();
            const size_t n = std::min(kChunk, f.size() - at);
            std::memset(b, 0x80, 12);
            std::memcpy(b + 12, f.data() + at, n);
            benchmark::DoNotOptimize(b[12 + n - 1]);
            ThePool().Put(b);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size()));
}

void BM_PackFrame(benchmark::State &state)
{
    std::vector<uint8_t> &f = Frame();
    void *h = Channel(RFC3984_CHN_PACK);
    uint32_t ts = 0u;
    for (auto _ : state) {
        for (size_t s = 0; s < kSlices; ++s) {
            (void)g_rfc3984IntfcFxns.Rfc3984Process(h, f.data() + s * kSliceLen, static_cast<int32_t>(kSliceLen), ts,
                                                    s + 1 == kSlices ? 1u : 0u, 0u);
        }
        ts += 3000u;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size()));
    (void)Rfc3984FreeHandle(h);
}

std::vector<std::vector<uint8_t>> &Packets()
{
    static std::vector<std::vector<uint8_t>> pkts = [] {
        std::vector<std::vector<uint8_t>> out;
        void *h = Channel(RFC3984_CHN_PACK);
        g_keep = &out;
        for (size_t s = 0; s < kSlices; ++s) {
            (void)g_rfc3984IntfcFxns.Rfc3984Process(h, Frame().data() + s * kSliceLen, static_cast<int32_t>(kSliceLen),
                                                    0u, s + 1 == kSlices ? 1u : 0u, 0u);
        }
        g_keep = nullptr;
        (void)Rfc3984FreeHandle(h);
        return out;
    }();
    return pkts;
}

void BM_MemcpyPackets(benchmark::State &state)
{
    const auto &pkts = Packets();
    size_t bytes = 0;
    for (auto _ : state) {
        for (const auto &p : pkts) {
            uint8_t *b = ThePool().Get();
            std::memcpy(b, p.data(), p.size());
            benchmark::DoNotOptimize(b[p.size() - 1]);
            ThePool().Put(b);
            bytes += p.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pkts.size()),
                                                     benchmark::Counter::kIsRate);
}

void BM_UnpackFrame(benchmark::State &state)
{
    const auto &pkts = Packets();
    void *h = Channel(RFC3984_CHN_UNPACK);
    uint16_t seq = 0u;
    size_t bytes = 0;
    for (auto _ : state) {
        for (const auto &p : pkts) {
            uint8_t *b = ThePool().Get();
            std::memcpy(b, p.data(), p.size());
            b[2] = static_cast<uint8_t>(seq >> 8); // a continuous stream across iterations
            b[3] = static_cast<uint8_t>(seq++);
            (void)g_rfc3984IntfcFxns.Rfc3984Process(h, b, static_cast<int32_t>(p.size()), 0u, 0u, 0u);
            bytes += p.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(state.iterations() * pkts.size()),
                                                     benchmark::Counter::kIsRate);
    (void)Rfc3984FreeHandle(h);
}

BENCHMARK(BM_MemcpyFloor);
BENCHMARK(BM_PackFrame);
BENCHMARK(BM_MemcpyPackets);
BENCHMARK(BM_UnpackFrame);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_PackFrame", "BM_MemcpyFloor", "pack a 200 KB I-frame / memcpy into 2048-byte buffers");
    reporter.PrintRatio("BM_UnpackFrame", "BM_MemcpyPackets", "depacketise its packets / copy them into buffers");
    return 0;
}
