// One embedded block against the bare forward and inverse transform pair it runs, at the same
// frame length, in the same run: the embedding's own work (pre- and de-emphasis, magnitudes,
// modulation, rescaling) is the ratio above 1. Blocks of 384 samples at the engine's 8192-point
// frame, and of 480 samples (10 ms at 48 kHz) at their shortest frame of 9600 points. The cost of
// one second of two channels at that block rate is printed as a share of one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fftw_transform.h"
#include "soundseal.h"
#include "vyra_bench_median.h"

namespace {

soundseal_test::FftwTransform &Fft(int n)
{
    static soundseal_test::FftwTransform fft;
    fft.SetSize(n);
    FftMethods methods = fft.Methods();
    CAWM_RegisterFFTMethod(&methods);
    return fft;
}

std::vector<int16_t> Block(int lengy, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> d(0.0, 5000.0);
    std::vector<int16_t> v(static_cast<size_t>(lengy));
    for (int16_t &s : v) {
        s = static_cast<int16_t>(std::max(-32000.0, std::min(32000.0, d(gen))));
    }
    return v;
}

// Arguments: lengy, extendLengy.
void BM_Embed(benchmark::State &state)
{
    const int lengy = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    Fft(n);
    CAWM_ConfigHandle *config = CAWM_CreateConfig();
    Config_SetLengy(config, lengy);
    if (n != 20 * lengy) {
        Config_SetExtendLengy(config, n);
    }
    std::vector<int> bits(24);
    for (size_t i = 0; i < bits.size(); ++i) {
        bits[i] = static_cast<int>(i % 3 == 0);
    }
    int rv = 0;
    CAWM_WaterMarkHandle *wm = CAWM_CreateWaterMark(&rv, bits.data(), 24, config);
    const std::vector<int16_t> source = Block(lengy, 5);
    std::vector<int16_t> audio = source;
    for (auto _ : state) {
        audio = source;
        rv = CAWM_Embed(wm, audio.data(), config);
        benchmark::DoNotOptimize(audio.data());
    }
    if (rv != 0) {
        state.SkipWithError("embedding failed");
    }
    CAWM_DeleteWaterMark(wm);
    CAWM_DeleteConfig(config);
}

void BM_TransformPair(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(1));
    soundseal_test::FftwTransform &fft = Fft(n);
    std::vector<float> frame(static_cast<size_t>(n)), spectrum(2 * static_cast<size_t>(n)), back(static_cast<size_t>(n));
    const std::vector<int16_t> source = Block(n, 6);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = source[i] / 32768.0f;
    }
    for (auto _ : state) {
        soundseal_test::FftwTransform::Forward(frame.data(), spectrum.data(), nullptr, &fft);
        soundseal_test::FftwTransform::Inverse(spectrum.data(), back.data(), nullptr, &fft);
        benchmark::DoNotOptimize(back.data());
    }
}

BENCHMARK(BM_Embed)->Args({384, 8192})->Args({480, 9600});
BENCHMARK(BM_TransformPair)->Args({384, 8192})->Args({480, 9600});

// Runs the embedding alone for a while and prints what two channels of one second cost.
void PrintRealTimeShare(int lengy, int n)
{
    Fft(n);
    CAWM_ConfigHandle *config = CAWM_CreateConfig();
    Config_SetLengy(config, lengy);
    if (n != 20 * lengy) {
        Config_SetExtendLengy(config, n);
    }
    std::vector<int> bits(24, 1);
    int rv = 0;
    CAWM_WaterMarkHandle *left = CAWM_CreateWaterMark(&rv, bits.data(), 24, config);
    CAWM_WaterMarkHandle *right = CAWM_CreateWaterMark(&rv, bits.data(), 24, config);
    const int blocksPerSecond = 48000 / lengy;
    std::vector<int16_t> a = Block(lengy, 7), b = Block(lengy, 8);
    const auto start = std::chrono::steady_clock::now();
    const int seconds = 2;
    for (int i = 0; i < blocksPerSecond * seconds; ++i) {
        CAWM_Embed(left, a.data(), config);
        CAWM_Embed(right, b.data(), config);
    }
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / seconds;
    std::printf("two channels of 1 s at %d blocks/s (lengy %d, frame %d): %.1f ms of CPU per second = %.2f %% of one core\n",
                blocksPerSecond, lengy, n, spent * 1000.0, spent * 100.0);
    CAWM_DeleteWaterMark(left);
    CAWM_DeleteWaterMark(right);
    CAWM_DeleteConfig(config);
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    std::vector<vyra::bench::MedianRatios::Pair> pairs = {
        {"BM_Embed/384/8192", "BM_TransformPair/384/8192", "embed 384 at 8192 / bare transform pair"},
        {"BM_Embed/480/9600", "BM_TransformPair/480/9600", "embed 480 at 9600 / bare transform pair"},
    };
    vyra::bench::MedianRatios(pairs).Run();
    PrintRealTimeShare(384, 8192);
    PrintRealTimeShare(480, 9600);
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
