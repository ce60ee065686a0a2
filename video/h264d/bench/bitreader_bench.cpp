// The bit reader's ue/se and n-bit reads over a 1 MB RBSP, against a naive reader that fetches
// every bit from its byte; the ratio of the times per read is printed after the runs.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "syntax/h264d_bitstream.h"
#include "vyra_bench_ratio.h"

namespace {

// The same pattern of fields the slice headers and CAVLC data mix: short Exp-Golomb codes and
// fixed-length reads.
std::vector<uint8_t> MakeRbsp()
{
    std::mt19937 rng(1);
    std::vector<uint8_t> bytes(1 << 20);
    for (uint8_t &b : bytes) {
        b = static_cast<uint8_t>(rng() | rng());  // ones often: short codes
        if (b == 3) {
            b = 7;
        }
    }
    bytes.back() = 0x80;
    return bytes;
}

class NaiveReader {
public:
    NaiveReader(const uint8_t *data, size_t size) : data_(data), bits_(size * 8) {}
    uint32_t Read(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) {
            uint32_t bit = 0;
            if (pos_ < bits_) {
                bit = (data_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
                pos_++;
            }
            v = (v << 1) | bit;
        }
        return v;
    }
    uint32_t Ue()
    {
        int zeros = 0;
        while (zeros < 31 && pos_ < bits_ && Read(1) == 0) {
            zeros++;
        }
        return (1u << zeros) - 1 + Read(zeros);
    }
    bool Done() const { return pos_ + 64 >= bits_; }

private:
    const uint8_t *data_;
    size_t bits_;
    size_t pos_ = 0;
};

void BM_BitReader(benchmark::State &state)
{
    std::vector<uint8_t> rbsp = MakeRbsp();
    h264d::Bitstream start{};
    h264d::BsInit(&start, rbsp.data(), static_cast<int32_t>(rbsp.size()));  // nothing to remove
    uint64_t reads = 0;
    for (auto _ : state) {
        h264d::Bitstream bs = start;
        uint32_t sum = 0, v = 0;
        while (bs.iConsumedBits + 64 < 8 * bs.iRbspLength) {
            h264d::UeV(&bs, &v);
            sum += v;
            sum += static_cast<uint32_t>(h264d::SeV(&bs));
            h264d::BsReadNbits(&bs, 5, &v);
            sum += v;
            h264d::BsRead1Bits(&bs, &v);
            sum += v;
            reads += 4;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(reads));
}

void BM_NaiveReader(benchmark::State &state)
{
    const std::vector<uint8_t> rbsp = MakeRbsp();
    uint64_t reads = 0;
    for (auto _ : state) {
        NaiveReader r(rbsp.data(), rbsp.size());
        uint32_t sum = 0;
        while (!r.Done()) {
            sum += r.Ue();
            const uint32_t k = r.Ue();
            sum += (k & 1) ? (k + 1) / 2 : -(k / 2);
            sum += r.Read(5);
            sum += r.Read(1);
            reads += 4;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(reads));
}

}  // namespace

BENCHMARK(BM_BitReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NaiveReader)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Time per read: below 1 means the bit reader is faster than the naive one.
    reporter.PrintRatio("BM_BitReader", "BM_NaiveReader", "bit reader / naive byte-at-a-time reader (time per read)");
    return 0;
}
