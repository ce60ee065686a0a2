// The sliding-window FEC's inner loops against baselines in the same run: the row multiply-add
// over a 1500-byte row against ISA-L gf_vect_mad and a scalar log/antilog loop, and one frame's
// parity (K = 24, 8 parity rows, W = 5, 1200-byte slots) against ISA-L ec_encode_data over the
// same 120 x 8 Cauchy block and a scalar evaluation.
#include <benchmark/benchmark.h>

#include <isa-l/erasure_code.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sec6/cauchy_rs.h"
#include "sec6/matrix_codec.h"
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

} // namespace

BENCHMARK(BM_Sec6MulAdd)->Arg(0)->Arg(1)->Arg(0x53);
BENCHMARK(BM_Sec6IsalMad)->Arg(0)->Arg(1)->Arg(0x53);
BENCHMARK(BM_Sec6ScalarMulAdd)->Arg(0)->Arg(1)->Arg(0x53);
BENCHMARK(BM_Sec6FrameEncode);
BENCHMARK(BM_Sec6IsalEncode);
BENCHMARK(BM_Sec6ScalarEncode);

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
    benchmark::Shutdown();
    return 0;
}
