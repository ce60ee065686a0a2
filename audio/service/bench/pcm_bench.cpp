// The per-frame sample functions of the audio common code on 960-sample frames, each against a
// plain scalar loop and an auto-vectorised std::transform doing the same work in the same run.
// Every ratio is the median of several rounds (VYRA_BENCH_ROUNDS, default 5).
#include "vyra_bench_median.h"
#include "vyra_audio_common.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Times a saturating sum, an in-place gain and a sum with gain, each as a library call, an indexed
// loop and a std::transform. Each benchmark builds its own Frames before the timed loop, so runs
// share no buffers and set-up is not measured. The hand-written versions go through Sat for
// clamping, which keeps their arithmetic alike. The benchmarks are registered first, then main
// passes pairs of them to MedianRatios by registered name, so a renamed benchmark must be renamed
// in those rows too.
constexpr int kFrame = 960;

struct Frames {
    std::vector<int16_t> a, b, out;
    Frames() : a(kFrame), b(kFrame), out(kFrame)
    {
        // Two sawtooth ramps with different steps sweep the 16-bit range, so sums both stay in
        // range and clamp at either end. At i = 0 both samples are -32768; at i = 41 they are 7289
        // and 32709, whose sum 39998 clamps to 32767.
        for (int i = 0; i < kFrame; ++i) {
            a[i] = static_cast<int16_t>((i * 977) % 65536 - 32768);
            b[i] = static_cast<int16_t>((i * 1597) % 65536 - 32768);
        }
    }
};

// Takes 32 bits so that the full result is clamped before it is narrowed; narrowing first would
// wrap.
int16_t Sat(int32_t v)
{
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

void BM_AudSum(benchmark::State &state)
{
    Frames f;
    for (auto _ : state) {
        AudSum(f.out.data(), f.a.data(), f.b.data(), kFrame);
        benchmark::DoNotOptimize(f.out.data());
    }
}

void BM_ScalarSum(benchmark::State &state)
{
    Frames f;
    for (auto _ : state) {
        for (int i = 0; i < kFrame; ++i) {
            f.out[i] = Sat(static_cast<int32_t>(f.a[i]) + f.b[i]);
        }
        benchmark::DoNotOptimize(f.out.data());
    }
}

void BM_TransformSum(benchmark::State &state)
{
    Frames f;
    for (auto _ : state) {
        std::transform(f.a.begin(), f.a.end(), f.b.begin(), f.out.begin(),
                       [](int16_t x, int16_t y) { return Sat(static_cast<int32_t>(x) + y); });
        benchmark::DoNotOptimize(f.out.data());
    }
}

void BM_AudDigitGain(benchmark::State &state)
{
    Frames f;
    for (auto _ : state) {
        // The gain works in place, so every pass starts from a fresh copy; otherwise it would
        // compound and drive the samples to the limits. All three gain versions pay for this copy,
        // so it is part of both sides of the ratio.
        f.out = f.a;
        AudDigitGain(f.out.data(), kFrame, 12000);
        benchmark::DoNotOptimize(f.out.data());
    }
}

void BM_ScalarGain(benchmark::State &state)
{
    Frames f;
    for (auto _ : state) {
        f.out = f.a;
        for (int i = 0; i < kFrame; ++i) {
            // Multiplying before dividing keeps the fraction: 1000 becomes 12000000 / 8192 = 1464.
            // The largest product, about 393 million, fits in 32 bits.
            f.out[i] = Sat(12000 * f.out[i] / 8192);
        }
        benchmark::DoNotOptimize(f.out.data());
    }
}

void BM_TransformGain(benchmark::State &state)
{
    Frames f;
    for (auto _ : state) {
        f.out = f.a;
        std::transform(f.out.begin(), f.out.end(), f.out.begin(), [](int16_t x) { return Sat(12000 * x / 8192); });
        benchmark::DoNotOptimize(f.out.data());
    }
}

void BM_AudMixAndGain(benchmark::State &state)
{
    Frames f;
    for (auto _ : state) {
        AudMixAndGain(f.out.data(), f.a.data(), f.b.data(), kFrame, 6000);
        benchmark::DoNotOptimize(f.out.data());
    }
}

void BM_ScalarMix(benchmark::State &state)
{
    Frames f;
    for (auto _ : state) {
        for (int i = 0; i < kFrame; ++i) {
            // Clamping comes once, after the gain, so a sum beyond 16 bits can come back into
            // range: 30000 + 10000 gives 29296, where clamping the sum first would give 23999.
            f.out[i] = Sat(6000 * (static_cast<int32_t>(f.a[i]) + f.b[i]) / 8192);
        }
        benchmark::DoNotOptimize(f.out.data());
    }
}

void BM_TransformMix(benchmark::State &state)
{
    Frames f;
    for (auto _ : state) {
        std::transform(f.a.begin(), f.a.end(), f.b.begin(), f.out.begin(),
                       [](int16_t x, int16_t y) { return Sat(6000 * (static_cast<int32_t>(x) + y) / 8192); });
        benchmark::DoNotOptimize(f.out.data());
    }
}

BENCHMARK(BM_AudSum);
BENCHMARK(BM_ScalarSum);
BENCHMARK(BM_TransformSum);
BENCHMARK(BM_AudDigitGain);
BENCHMARK(BM_ScalarGain);
BENCHMARK(BM_TransformGain);
BENCHMARK(BM_AudMixAndGain);
BENCHMARK(BM_ScalarMix);
BENCHMARK(BM_TransformMix);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::MedianRatios({
                                  {"BM_AudSum", "BM_ScalarSum", "AudSum / scalar loop (960 samples)"},
                                  {"BM_AudSum", "BM_TransformSum", "AudSum / std::transform (960 samples)"},
                                  {"BM_AudDigitGain", "BM_ScalarGain", "AudDigitGain / scalar loop (960 samples)"},
                                  {"BM_AudDigitGain", "BM_TransformGain", "AudDigitGain / std::transform (960 samples)"},
                                  {"BM_AudMixAndGain", "BM_ScalarMix", "AudMixAndGain / scalar loop (960 samples)"},
                                  {"BM_AudMixAndGain", "BM_TransformMix", "AudMixAndGain / std::transform (960 samples)"},
                              })
        .Run();
    return 0;
}
