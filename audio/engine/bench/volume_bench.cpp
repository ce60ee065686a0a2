// The volume meter on one 384-sample block (run per block on many streams) against a plain float
// RMS loop over the same block: the meter's exact 64-bit sum and its log are what the ratio
// shows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "acm_volume.h"
#include "vyra_bench_median.h"

namespace {

std::vector<int16_t> Block()
{
    std::vector<int16_t> b(384);
    for (size_t i = 0; i < b.size(); ++i) {
        b[i] = static_cast<int16_t>(3276.7 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0));
    }
    return b;
}

void BM_Volume_Meter(benchmark::State &state)
{
    const std::vector<int16_t> b = Block();
    AudVolInfo v = {};
    v.frames = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AudVolumeCalc(&v, b.data(), 384));
        benchmark::DoNotOptimize(v.level);
    }
}

void BM_Volume_FloatRms(benchmark::State &state)
{
    const std::vector<int16_t> b = Block();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int16_t s : b) {
            const float f = static_cast<float>(s);
            sum += f * f;
        }
        float rms = std::sqrt(sum / 384.0f);
        benchmark::DoNotOptimize(rms);
    }
}

BENCHMARK(BM_Volume_Meter);
BENCHMARK(BM_Volume_FloatRms);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios({{"BM_Volume_Meter", "BM_Volume_FloatRms", "384 samples: meter / float RMS"}}).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
