// The CAVLC residual writer over the blocks of one 1080p desktop picture (luma 4x4, chroma DC
// and chroma AC blocks, quantised at three QPs), against our decoder's CAVLC reader taking the
// same blocks back: the ratio of the times per block is printed after the runs, with the load
// average.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "deskenc/bit_writer.h"
#include "deskenc/cavlc_writer.h"
#include "mb/h264d_mb_decode.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1088;

struct BenchBlock {
    int nC;
    int maxNumCoeff;
    int16_t levels[16];
};

// A desktop: flat window backgrounds and title bars, dark text strokes on light areas, a
// photograph-like area of gradients and noise.
std::vector<uint8_t> MakeDesktop(int width, int height, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(static_cast<size_t>(width) * height, 200);
    auto fill = [&](int x0, int y0, int w, int h, int v) {
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); y++) {
            for (int x = std::max(0, x0); x < std::min(width, x0 + w); x++) {
                p[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v);
            }
        }
    };
    for (int w = 0; w < 12; w++) {
        const int x0 = static_cast<int>(rng() % width), y0 = static_cast<int>(rng() % height);
        const int ww = 200 + static_cast<int>(rng() % 700), hh = 150 + static_cast<int>(rng() % 500);
        fill(x0, y0, ww, hh, 235 + static_cast<int>(rng() % 20));
        fill(x0, y0, ww, 24, 60 + static_cast<int>(rng() % 80));
        // Lines of text: glyph-sized strokes, one or two pixels wide.
        for (int line = y0 + 36; line + 12 < y0 + hh; line += 18) {
            for (int x = x0 + 8; x + 8 < x0 + ww; x += 7 + static_cast<int>(rng() % 3)) {
                if (rng() % 7 == 0) {
                    continue;  // a space
                }
                fill(x, line + static_cast<int>(rng() % 4), 1 + static_cast<int>(rng() % 2), 6 + static_cast<int>(rng() % 5), 20);
                fill(x, line + static_cast<int>(rng() % 10), 4, 1, 40);
            }
        }
    }
    // The photograph: a quarter of the screen.
    for (int y = height / 2; y < height; y++) {
        for (int x = width / 2; x < width; x++) {
            const double v = 128 + 60 * std::sin(x * 0.013) * std::cos(y * 0.021) + static_cast<double>(rng() % 17) - 8;
            p[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    return p;
}

// The zig-zag order of a 4x4 block by its diagonals, raster index by scan position.
std::vector<int> Zigzag()
{
    std::vector<int> order;
    for (int d = 0; d < 7; d++) {
        for (int k = 0; k <= d; k++) {
            const int row = d % 2 == 1 ? k : d - k;
            const int col = d - row;
            if (row < 4 && col < 4) {
                order.push_back(4 * row + col);
            }
        }
    }
    return order;
}

// The integer core transform of the residual and a dead-zone quantiser scaled by each basis
// function's norm, as an encoder's quantisation gives levels; DC prediction from the pixels
// above and to the left.
void TransformBlock(const std::vector<uint8_t> &p, int width, int bx, int by, double qstep, int c[16])
{
    int sum = 0, n = 0;
    for (int i = 0; i < 4; i++) {
        if (by > 0) {
            sum += p[static_cast<size_t>(by - 1) * width + bx + i];
            n++;
        }
        if (bx > 0) {
            sum += p[static_cast<size_t>(by + i) * width + bx - 1];
            n++;
        }
    }
    const int pred = n > 0 ? (sum + n / 2) / n : 128;
    int r[16];
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            r[4 * y + x] = p[static_cast<size_t>(by + y) * width + bx + x] - pred;
        }
    }
    auto core = [](int *v, int step) {
        const int a = v[0] + v[3 * step], b = v[step] + v[2 * step], cc = v[step] - v[2 * step], d = v[0] - v[3 * step];
        v[0] = a + b;
        v[step] = 2 * d + cc;
        v[2 * step] = a - b;
        v[3 * step] = d - 2 * cc;
    };
    for (int i = 0; i < 4; i++) {
        core(r + 4 * i, 1);
        core(r + i, 4);
    }
    const double norm[4] = {2.0, std::sqrt(10.0), 2.0, std::sqrt(10.0)};
    for (int i = 0; i < 16; i++) {
        const double w = r[i] / (norm[i >> 2] * norm[i & 3]);
        const int level = static_cast<int>(std::fabs(w) / qstep + 1.0 / 3.0);
        c[i] = r[i] < 0 ? -level : level;
    }
}

int CountNonZero(const int16_t *l, int n)
{
    int k = 0;
    for (int i = 0; i < n; i++) {
        k += l[i] != 0;
    }
    return k;
}

// nC from the counts of the blocks to the left and above (-1: none), as the decoder derives it.
int PredictNc(int left, int above)
{
    if (left >= 0 && above >= 0) {
        return (left + above + 1) >> 1;
    }
    return left >= 0 ? left : (above >= 0 ? above : 0);
}

std::vector<BenchBlock> MakeBlocks(int qp)
{
    const std::vector<uint8_t> luma = MakeDesktop(kWidth, kHeight, 5);
    const std::vector<uint8_t> chroma = MakeDesktop(kWidth / 2, kHeight / 2, 6);
    const std::vector<int> zigzag = Zigzag();
    const double qstep = 0.625 * std::pow(2.0, qp / 6.0);
    std::vector<BenchBlock> blocks;
    std::vector<int> counts((kWidth / 4) * (kHeight / 4), 0), chromaCounts((kWidth / 8) * (kHeight / 8), 0);
    for (int mby = 0; mby < kHeight / 16; mby++) {
        for (int mbx = 0; mbx < kWidth / 16; mbx++) {
            // Sixteen luma blocks in raster order inside the macroblock (the order does not
            // change the cost of a block).
            for (int b = 0; b < 16; b++) {
                const int gx = mbx * 4 + (b & 3), gy = mby * 4 + (b >> 2);
                int c[16];
                TransformBlock(luma, kWidth, 4 * gx, 4 * gy, qstep, c);
                BenchBlock bb{};
                bb.maxNumCoeff = 16;
                for (int s = 0; s < 16; s++) {
                    bb.levels[s] = static_cast<int16_t>(c[zigzag[static_cast<size_t>(s)]]);
                }
                bb.nC = PredictNc(gx > 0 ? counts[gy * (kWidth / 4) + gx - 1] : -1, gy > 0 ? counts[(gy - 1) * (kWidth / 4) + gx] : -1);
                counts[gy * (kWidth / 4) + gx] = CountNonZero(bb.levels, 16);
                blocks.push_back(bb);
            }
            // One chroma plane's 8x8: its DC block, then four AC blocks.
            BenchBlock dc{};
            dc.nC = deskenc::kChromaDcNc;
            dc.maxNumCoeff = 4;
            BenchBlock ac[4];
            for (int b = 0; b < 4; b++) {
                const int gx = mbx * 2 + (b & 1), gy = mby * 2 + (b >> 1);
                int c[16];
                TransformBlock(chroma, kWidth / 2, 4 * gx, 4 * gy, qstep * 0.8, c);
                dc.levels[b] = static_cast<int16_t>(c[0] / 2);
                ac[b] = BenchBlock{};
                ac[b].maxNumCoeff = 15;
                for (int s = 1; s < 16; s++) {
                    ac[b].levels[s - 1] = static_cast<int16_t>(c[zigzag[static_cast<size_t>(s)]]);
                }
                ac[b].nC = PredictNc(gx > 0 ? chromaCounts[gy * (kWidth / 8) + gx - 1] : -1,
                                     gy > 0 ? chromaCounts[(gy - 1) * (kWidth / 8) + gx] : -1);
                chromaCounts[gy * (kWidth / 8) + gx] = CountNonZero(ac[b].levels, 15);
            }
            blocks.push_back(dc);
            blocks.insert(blocks.end(), ac, ac + 4);
        }
    }
    return blocks;
}

const std::vector<BenchBlock> &BlocksAt(int qp)
{
    static std::vector<BenchBlock> cache[52];
    if (cache[qp].empty()) {
        cache[qp] = MakeBlocks(qp);
    }
    return cache[qp];
}

void BM_CavlcWrite(benchmark::State &state)
{
    const std::vector<BenchBlock> &blocks = BlocksAt(static_cast<int>(state.range(0)));
    deskenc::BitWriter bw;
    size_t bits = 0;
    for (auto _ : state) {
        bw.Reset();
        for (const BenchBlock &b : blocks) {
            deskenc::WriteResidualCavlc(bw, b.levels, b.maxNumCoeff, b.nC);
        }
        bits = bw.BitCount();
        benchmark::DoNotOptimize(bw.Data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * blocks.size()));
    state.counters["bits_per_block"] = static_cast<double>(bits) / static_cast<double>(blocks.size());
}

void BM_DecoderRead(benchmark::State &state)
{
    const std::vector<BenchBlock> &blocks = BlocksAt(static_cast<int>(state.range(0)));
    deskenc::BitWriter bw;
    for (const BenchBlock &b : blocks) {
        deskenc::WriteResidualCavlc(bw, b.levels, b.maxNumCoeff, b.nC);
    }
    bw.PutTrailing();
    std::vector<uint8_t> rbsp(bw.Data(), bw.Data() + bw.ByteCount());
    rbsp.resize(rbsp.size() + 256);  // the decoder's word reader loads ahead
    h264d::Bitstream start{};
    h264d::BsInit(&start, rbsp.data(), static_cast<int32_t>(rbsp.size()));
    auto ctx = std::make_unique<h264d::DecObj>();
    int32_t levels[16], runs[16], count = 0;
    for (auto _ : state) {
        h264d::Bitstream bs = start;
        ctx->bitstream = &bs;
        int32_t sum = 0;
        for (const BenchBlock &b : blocks) {
            h264d::ResidualBlockCavlc(ctx.get(), levels, runs, &count, b.nC, b.maxNumCoeff);
            sum += count;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * blocks.size()));
}

}  // namespace

BENCHMARK(BM_CavlcWrite)->Arg(22)->Arg(30)->Arg(38)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderRead)->Arg(22)->Arg(30)->Arg(38)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::RatioReporter reporter(vyra::bench::RatioReporter::Measure::kPerItem);
    // With --benchmark_repetitions, the fastest of each: the figure least disturbed by other work.
    reporter.KeepFastest(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Time per block: below 1 means writing a block costs less than our decoder's reading it.
    for (const char *qp : {"22", "30", "38"}) {
        const std::string label = std::string("CAVLC writer / decoder's CAVLC reader at QP ") + qp + " (time per block)";
        reporter.PrintRatio(std::string("BM_CavlcWrite/") + qp, std::string("BM_DecoderRead/") + qp, label.c_str());
    }
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
