// The sliding-window FEC's inner loops against baselines in the same run: the row multiply-add
// over a 1500-byte row against ISA-L gf_vect_mad and a scalar log/antilog loop, and one frame's
// parity (K = 24, 8 parity rows, W = 5, 1200-byte slots) against ISA-L ec_encode_data over the
// same 120 x 8 Cauchy block and a scalar evaluation; and the SEC6 encoder's cost per group of a
// 4 Mbit/s 1080p30 stream (24 packets of 1200 bytes, 8 checks, W 3) against ISA-L ec_encode_data
// over the same 72 x 8 block of 1500-byte slots and the memcpy floor of forwarding the packets.
#include <benchmark/benchmark.h>

#include <isa-l/erasure_code.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sec6/cauchy_rs.h"
#include "sec6/matrix_codec.h"
#include "sec6/sec6_enc_adapt.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr int32_t kRow = 1500;
constexpr uint32_t kSlot = 1200;
constexpr uint32_t kK = 24;
constexpr uint32_t kR = 24;
constexpr uint32_t kW = 5;
constexpr uint32_t kChecks = 8;

std::vector<uint8_t> Random(size_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) {
        b = static_cast<uint8_t>(rng());
    }
    return v;
}

uint8_t ScalarMul(const sec6::GfTables &t, uint8_t a, uint8_t b)
{
    return (a == 0 || b == 0) ? 0 : static_cast<uint8_t>(t.gfExp[(t.gfLog[a] + t.gfLog[b]) % 255]);
}

void BM_Sec6MulAdd(benchmark::State &state)
{
    const sec6::CauchyRS rs(8);
    const auto c = static_cast<uint8_t>(state.range(0));
    std::vector<uint8_t> src = Random(kRow, 1);
    std::vector<uint8_t> dst = Random(kRow, 2);
    for (auto _ : state) {
        rs.matrix_multiply_add_list(dst.data(), c, src.data(), kRow);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRow);
}

void BM_Sec6IsalMad(benchmark::State &state)
{
    const auto c = static_cast<unsigned char>(state.range(0));
    std::vector<uint8_t> src = Random(kRow, 1);
    std::vector<uint8_t> dst = Random(kRow, 2);
    unsigned char tbl[32];
    gf_vect_mul_init(c, tbl);
    for (auto _ : state) {
        gf_vect_mad(kRow, 1, 0, tbl, src.data(), dst.data());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRow);
}

void BM_Sec6ScalarMulAdd(benchmark::State &state)
{
    const sec6::GfTables &t = sec6::SharedGfTables();
    const auto c = static_cast<uint8_t>(state.range(0));
    std::vector<uint8_t> src = Random(kRow, 1);
    std::vector<uint8_t> dst = Random(kRow, 2);
    for (auto _ : state) {
        for (int32_t k = 0; k < kRow; ++k) {
            dst[k] ^= ScalarMul(t, c, src[k]);
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRow);
}

// The frame's information: W columns of K rows.
struct Frame {
    Frame() : data(kW * kK)
    {
        for (uint32_t i = 0; i < kW * kK; ++i) {
            data[i] = Random(kSlot, 10 + i);
        }
    }
    std::vector<std::vector<uint8_t>> data;
};

void BM_Sec6FrameEncode(benchmark::State &state)
{
    int32_t result = -1;
    sec6::TCodec codec({{"CodecType", "matrix_fr"}, {"GaloisFieldExtensionDegree", "8"},
                        {"InfoPacketsPerFrame", "24"}, {"ParityPacketsPerFrame", "24"}, {"WindowSize", "5"},
                        {"BackwardSteps", "4"}},
                       result);
    sec6::TCircleVoidBuffer3D buf;
    uint32_t err = 0;
    buf.init(9, kK + kR, kSlot, &err);
    const Frame f;
    for (uint32_t s = 0; s < kW; ++s) {
        for (uint32_t i = 0; i < kK; ++i) {
            std::memcpy(buf.slot(s, i), f.data[s * kK + i].data(), kSlot);
        }
    }
    for (auto _ : state) {
        for (uint32_t r = 0; r < kChecks; ++r) {
            std::memset(buf.slot(0, kK + r), 0, kSlot);
        }
        codec.encode(&buf, kSlot, kChecks);
        benchmark::DoNotOptimize(buf.slot(0, kK));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kW * kK * kSlot);
}

void BM_Sec6IsalEncode(benchmark::State &state)
{
    const sec6::CauchyRS rs(8);
    // The same coefficients: parity r of section 0 over the window's K*W information rows.
    std::vector<unsigned char> coef(kChecks * kW * kK);
    for (uint32_t r = 0; r < kChecks; ++r) {
        for (uint32_t y = 0; y < kW * kK; ++y) {
            coef[r * kW * kK + y] = sec6::CauchyCoefficient(rs, r, y);
        }
    }
    std::vector<unsigned char> tbls(32 * coef.size());
    ec_init_tables(static_cast<int>(kW * kK), static_cast<int>(kChecks), coef.data(), tbls.data());
    Frame f;
    std::vector<unsigned char *> src;
    for (auto &d : f.data) {
        src.push_back(d.data());
    }
    std::vector<std::vector<uint8_t>> out(kChecks, std::vector<uint8_t>(kSlot));
    std::vector<unsigned char *> dst;
    for (auto &o : out) {
        dst.push_back(o.data());
    }
    for (auto _ : state) {
        ec_encode_data(static_cast<int>(kSlot), static_cast<int>(kW * kK), static_cast<int>(kChecks), tbls.data(),
                       src.data(), dst.data());
        benchmark::DoNotOptimize(dst[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kW * kK * kSlot);
}

void BM_Sec6ScalarEncode(benchmark::State &state)
{
    const sec6::CauchyRS rs(8);
    const sec6::GfTables &t = sec6::SharedGfTables();
    const Frame f;
    std::vector<std::vector<uint8_t>> out(kChecks, std::vector<uint8_t>(kSlot));
    for (auto _ : state) {
        for (uint32_t r = 0; r < kChecks; ++r) {
            std::memset(out[r].data(), 0, kSlot);
            for (uint32_t y = 0; y < kW * kK; ++y) {
                const uint8_t g = sec6::CauchyCoefficient(rs, r, y);
                for (uint32_t b = 0; b < kSlot; ++b) {
                    out[r][b] ^= ScalarMul(t, g, f.data[y][b]);
                }
            }
        }
        benchmark::DoNotOptimize(out[0].data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kW * kK * kSlot);
}

// The encoder's send side: buffers come from and go back to a small free list, as from a pool.
std::vector<uint8_t *> g_free;

int32_t BenchGetBuf(uint32_t, uint8_t **buf, uint32_t *size)
{
    if (g_free.empty()) {
        return 1;
    }
    *buf = g_free.back();
    g_free.pop_back();
    *size = 2048;
    return 0;
}

int32_t BenchSndBuf(uint32_t, uint8_t *buf, uint32_t len)
{
    benchmark::DoNotOptimize(len);
    g_free.push_back(buf);
    return 0;
}

void BenchTrace(const char *, ...) {}

constexpr uint32_t kGroupPkts = 24;
constexpr uint32_t kPktLen = 1200;
constexpr uint32_t kGroupChecks = 8;

std::vector<uint8_t> StreamPacket(uint16_t seq, uint32_t ts, bool marker)
{
    std::vector<uint8_t> p = Random(kPktLen, seq);
    p[0] = 0x80;
    p[1] = static_cast<uint8_t>(96 | (marker ? 0x80 : 0));
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    p[4] = static_cast<uint8_t>(ts >> 24);
    p[5] = static_cast<uint8_t>(ts >> 16);
    p[6] = static_cast<uint8_t>(ts >> 8);
    p[7] = static_cast<uint8_t>(ts);
    p[12] = 0x61; // P slice
    return p;
}

void BM_Sec6EncGroup(benchmark::State &state)
{
    std::vector<std::vector<uint8_t>> store(64, std::vector<uint8_t>(2048));
    g_free.clear();
    for (auto &b : store) {
        g_free.push_back(b.data());
    }
    sec6::JbxvSec6EncAdapt enc;
    sec6::TagSec6EncInitialParam ip{0, 3, 1, BenchTrace};
    if (enc.InitSec6Enc(&ip) != 0 || enc.SetRtpBufFunc(BenchGetBuf, BenchSndBuf) != 0) {
        state.SkipWithError("encoder init failed");
        return;
    }
    sec6::TagSec6EncControlParam cp{};
    cp.isOpenFlag = 1;
    for (uint32_t k = 0; k < 6; ++k) {
        cp.dataNum[k] = kGroupPkts;
        cp.chkNum[k] = kGroupChecks;
        cp.cutLen[k] = 1400;
    }
    enc.SetSec6Param(&cp);
    uint16_t seq = 1;
    // Frames of 14 packets (4 Mbit/s at 30 frames/s); groups cross frame ends.
    std::vector<std::vector<uint8_t>> pkts;
    for (uint32_t i = 0; i < 14 * 12; ++i) {
        pkts.push_back(StreamPacket(static_cast<uint16_t>(i), (i / 14) * 3000, i % 14 == 13));
    }
    size_t next = 0;
    uint64_t failed = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kGroupPkts; ++i) {
            const std::vector<uint8_t> &src = pkts[next];
            next = (next + 1) % pkts.size();
            uint8_t *buf = nullptr;
            uint32_t size = 0;
            BenchGetBuf(0, &buf, &size);
            std::memcpy(buf, src.data(), kPktLen);
            buf[2] = static_cast<uint8_t>(seq >> 8);
            buf[3] = static_cast<uint8_t>(seq);
            ++seq;
            failed += enc.DoSec6Enc(buf, kPktLen, 5) == 2 ? 1 : 0;
        }
    }
    enc.DeleteSec6Enc();
    state.counters["failed_groups"] = static_cast<double>(failed); // must stay 0
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGroupPkts * kPktLen);
}

void BM_Sec6IsalGroup(benchmark::State &state)
{
    const sec6::CauchyRS rs(8);
    constexpr uint32_t kSrc = 3 * kK;
    std::vector<unsigned char> coef(kGroupChecks * kSrc);
    for (uint32_t r = 0; r < kGroupChecks; ++r) {
        for (uint32_t y = 0; y < kSrc; ++y) {
            coef[r * kSrc + y] = sec6::CauchyCoefficient(rs, r, y);
        }
    }
    std::vector<unsigned char> tbls(32 * coef.size());
    ec_init_tables(static_cast<int>(kSrc), static_cast<int>(kGroupChecks), coef.data(), tbls.data());
    std::vector<std::vector<uint8_t>> data;
    std::vector<unsigned char *> src;
    for (uint32_t i = 0; i < kSrc; ++i) {
        data.push_back(Random(kRow, 100 + i));
        src.push_back(data.back().data());
    }
    std::vector<std::vector<uint8_t>> out(kGroupChecks, std::vector<uint8_t>(kRow));
    std::vector<unsigned char *> dst;
    for (auto &o : out) {
        dst.push_back(o.data());
    }
    for (auto _ : state) {
        ec_encode_data(kRow, static_cast<int>(kSrc), static_cast<int>(kGroupChecks), tbls.data(), src.data(),
                       dst.data());
        benchmark::DoNotOptimize(dst[0]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGroupPkts * kPktLen);
}

void BM_Sec6ForwardFloor(benchmark::State &state)
{
    std::vector<std::vector<uint8_t>> pkts;
    for (uint32_t i = 0; i < kGroupPkts; ++i) {
        pkts.push_back(StreamPacket(static_cast<uint16_t>(i), 0, false));
    }
    std::vector<uint8_t> buf(2048);
    for (auto _ : state) {
        for (const auto &p : pkts) {
            std::memcpy(buf.data(), p.data(), kPktLen);
            benchmark::DoNotOptimize(buf.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kGroupPkts * kPktLen);
}

} // namespace

BENCHMARK(BM_Sec6MulAdd)->Arg(0)->Arg(1)->Arg(0x53);
BENCHMARK(BM_Sec6IsalMad)->Arg(0)->Arg(1)->Arg(0x53);
BENCHMARK(BM_Sec6ScalarMulAdd)->Arg(0)->Arg(1)->Arg(0x53);
BENCHMARK(BM_Sec6FrameEncode);
BENCHMARK(BM_Sec6IsalEncode);
BENCHMARK(BM_Sec6ScalarEncode);
BENCHMARK(BM_Sec6EncGroup);
BENCHMARK(BM_Sec6IsalGroup);
BENCHMARK(BM_Sec6ForwardFloor);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *c : {"0", "1", "83"}) {
        const std::string ours = std::string("BM_Sec6MulAdd/") + c;
        reporter.PrintRatio(ours, std::string("BM_Sec6IsalMad/") + c,
                            (std::string("row multiply-add c=") + c + " / ISA-L gf_vect_mad").c_str());
        reporter.PrintRatio(ours, std::string("BM_Sec6ScalarMulAdd/") + c,
                            (std::string("row multiply-add c=") + c + " / scalar log-antilog").c_str());
    }
    reporter.PrintRatio("BM_Sec6FrameEncode", "BM_Sec6IsalEncode", "frame parity K24 x W5 -> 8 / ISA-L ec_encode_data");
    reporter.PrintRatio("BM_Sec6FrameEncode", "BM_Sec6ScalarEncode", "frame parity K24 x W5 -> 8 / scalar Cauchy RS");
    reporter.PrintRatio("BM_Sec6EncGroup", "BM_Sec6IsalGroup", "SEC6 encoder per group 24 x 1200, 8 checks, W3 / ISA-L ec_encode_data");
    reporter.PrintRatio("BM_Sec6EncGroup", "BM_Sec6ForwardFloor", "SEC6 encoder per group / memcpy forwarding floor");
    benchmark::Shutdown();
    return 0;
}
