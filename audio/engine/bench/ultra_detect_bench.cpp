// The ultrasonic code detector on one window, on the engine's real FFT and on FFTW's
// single-precision transforms (plans made once, by measurement), in the same run; the detector
// with its symbols through the transform that gives only the bands' bins against the whole
// transform, and that symbol transform alone against the whole one; and one hop of
// the ultrasound task at its worst schedule (ten frames appended, a decode, the window moved),
// whose time over the 96 ms hop is the task's share of one core, also against one FFT of the
// hop's 4 608 samples.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "aud_real_fft.h"
#include "aud_real_fft_internal.h"
#include "ultra_code_internal.h"
#include "vyra_bench_median.h"

namespace {

std::vector<int16_t> Window()
{
    std::vector<int16_t> period(ULTRA_PERIOD_SAMPLES), w(ULTRA_PERIOD_SAMPLES);
    (void)UltraCodeGenerate("A1B2C3D4", ULTRA_CODE_SIZE, period.data(), ULTRA_PERIOD_SAMPLES);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 300.0f);
    for (int i = 0; i < ULTRA_PERIOD_SAMPLES; ++i) {
        const float v = 0.15f * period[(i + 12345) % ULTRA_PERIOD_SAMPLES] + noise(rng);
        w[i] = static_cast<int16_t>(v);
    }
    return w;
}

// FFTW behind the engine's layout: (re, im) pairs with the imaginary part's sign flipped, the
// inverse scaled by 2/n. One plan per size and direction, made once.
struct FftwPlans {
    struct Pair {
        float *real;
        fftwf_complex *bins;
        fftwf_plan forward, inverse;
    };
    std::map<int32_t, Pair> plans;
    ~FftwPlans()
    {
        for (auto &e : plans) {
            fftwf_destroy_plan(e.second.forward);
            fftwf_destroy_plan(e.second.inverse);
            fftwf_free(e.second.real);
            fftwf_free(e.second.bins);
        }
        fftwf_cleanup();
    }
    Pair &Get(int32_t n)
    {
        auto it = plans.find(n);
        if (it != plans.end()) {
            return it->second;
        }
        Pair p;
        p.real = fftwf_alloc_real(static_cast<size_t>(n));
        p.bins = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
        p.forward = fftwf_plan_dft_r2c_1d(n, p.real, p.bins, FFTW_MEASURE);
        p.inverse = fftwf_plan_dft_c2r_1d(n, p.bins, p.real, FFTW_MEASURE);
        return plans.emplace(n, p).first->second;
    }
};
FftwPlans g_plans;

void FftwForward(const float *in, float *out, int32_t n)
{
    FftwPlans::Pair &p = g_plans.Get(n);
    std::memcpy(p.real, in, static_cast<size_t>(n) * sizeof(float));
    fftwf_execute(p.forward);
    for (int32_t k = 0; k <= n / 2; ++k) {
        out[2 * k] = p.bins[k][0];
        out[2 * k + 1] = -p.bins[k][1];
    }
}

void FftwInverse(const float *in, float *out, int32_t n)
{
    FftwPlans::Pair &p = g_plans.Get(n);
    for (int32_t k = 0; k <= n / 2; ++k) {
        p.bins[k][0] = in[2 * k];
        p.bins[k][1] = -in[2 * k + 1];
    }
    fftwf_execute(p.inverse);
    const float scale = 2.0f / static_cast<float>(n);
    for (int32_t j = 0; j < n; ++j) {
        out[j] = p.real[j] * scale;
    }
}

void Detect(benchmark::State &state, bool fftw, bool wholeSymbols = false)
{
    const std::vector<int16_t> w = Window();
    UltraInitTables();
    ultra::UltraUseFullSymbolTransforms(wholeSymbols);
    if (fftw) {
        (void)g_plans.Get(65536);
        (void)g_plans.Get(16384);
        ultra::UltraSetFftPair(FftwForward, FftwInverse);
    }
    char code[ULTRA_CODE_SIZE];
    if (UltraCodeDetect(w.data(), ULTRA_PERIOD_SAMPLES, code, ULTRA_CODE_SIZE) != 0) {
        state.SkipWithError("the window does not decode");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(UltraCodeDetect(w.data(), ULTRA_PERIOD_SAMPLES, code, ULTRA_CODE_SIZE));
    }
    ultra::UltraSetFftPair(nullptr, nullptr);
    ultra::UltraUseFullSymbolTransforms(false);
}

void BM_UltraCodeDetect_Engine(benchmark::State &state)
{
    Detect(state, false);
}

void BM_UltraCodeDetect_Fftw(benchmark::State &state)
{
    Detect(state, true);
}

// The detector as it was: every symbol through the whole 16 384-point transform.
void BM_UltraCodeDetect_EngineWholeSymbols(benchmark::State &state)
{
    Detect(state, false, true);
}

// One symbol's transform: 1 000 samples of 16 384, the four bands' bins.
std::vector<float> SymbolInput()
{
    const std::vector<int16_t> w = Window();
    std::vector<float> x(16384, 0.0f);
    for (int i = 0; i < 1000; ++i) {
        x[static_cast<size_t>(i)] = static_cast<float>(w[static_cast<size_t>(9000 + i)]) / 32768.0f;
    }
    return x;
}

void BM_SymbolBands_Bins(benchmark::State &state)
{
    const std::vector<float> x = SymbolInput();
    std::vector<float> bins(16386);
    const ultra::Tables &t = ultra::GetTables();
    AudBinRange ranges[ULTRA_BANDS];
    for (int u = 0; u < ULTRA_BANDS; ++u) {
        ranges[u] = {t.bandBinFirst[u], t.bandBinLast[u]};
    }
    for (auto _ : state) {
        AudRealFftBins(x.data(), 1000, bins.data(), 16384, ranges, ULTRA_BANDS);
        benchmark::DoNotOptimize(bins.data());
        benchmark::ClobberMemory();
    }
}

// The same as the detector did it: the padding written, the whole transform.
void BM_SymbolBands_Whole(benchmark::State &state)
{
    std::vector<float> x = SymbolInput();
    std::vector<float> bins(16386);
    for (auto _ : state) {
        std::fill(x.begin() + 1000, x.end(), 0.0f);
        AudRealFft(x.data(), bins.data(), 16384);
        benchmark::DoNotOptimize(bins.data());
        benchmark::ClobberMemory();
    }
}

// One hop at the worst schedule: 4 608 new samples in 480-sample frames appended to the ring,
// the decode, the oldest 4 608 samples dropped. Its time over 96 ms is the task's core share.
void BM_UltraHop_DecodeEveryHop(benchmark::State &state)
{
    const std::vector<int16_t> w = Window();
    std::vector<int16_t> ring(42000);
    std::vector<int16_t> frame(480);
    UltraInitTables();
    char code[ULTRA_CODE_SIZE];
    for (auto _ : state) {
        std::memcpy(ring.data(), w.data(), 36332 * sizeof(int16_t));
        int32_t pos = 36332;
        while (pos < ULTRA_PERIOD_SAMPLES) {
            std::memcpy(frame.data(), w.data() + (pos % 40000), 480 * sizeof(int16_t));
            std::memcpy(ring.data() + pos, frame.data(), 480 * sizeof(int16_t));
            pos += 480;
        }
        benchmark::DoNotOptimize(UltraCodeDetect(ring.data(), ULTRA_PERIOD_SAMPLES, code, ULTRA_CODE_SIZE));
        std::memmove(ring.data(), ring.data() + 4608, static_cast<size_t>(pos - 4608) * sizeof(int16_t));
        benchmark::ClobberMemory();
    }
    state.counters["hop_time_over_96ms"] =
        benchmark::Counter(96e-3 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The reference for a hop: one real FFT of the hop's 4 608 samples (FFTW, its plan made once).
void BM_Fft4608_Fftw(benchmark::State &state)
{
    const std::vector<int16_t> w = Window();
    std::vector<float> in(4608), out(4608 + 2);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(w[i]) / 32768.0f;
    }
    (void)g_plans.Get(4608);
    for (auto _ : state) {
        FftwForward(in.data(), out.data(), 4608);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_UltraCodeDetect_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UltraCodeDetect_Fftw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UltraCodeDetect_EngineWholeSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SymbolBands_Bins)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SymbolBands_Whole)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UltraHop_DecodeEveryHop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fft4608_Fftw)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    std::vector<vyra::bench::MedianRatios::Pair> pairs;
    pairs.push_back({"BM_UltraCodeDetect_Engine", "BM_UltraCodeDetect_Fftw",
                     "UltraCodeDetect, one window: engine FFT / FFTW measured plans"});
    pairs.push_back({"BM_UltraCodeDetect_Engine", "BM_UltraCodeDetect_EngineWholeSymbols",
                     "UltraCodeDetect, one window: symbols' band bins / whole symbol transforms"});
    pairs.push_back({"BM_SymbolBands_Bins", "BM_SymbolBands_Whole",
                     "one symbol, 1 000 of 16 384 samples: the bands' bins / the whole transform"});
    pairs.push_back({"BM_UltraHop_DecodeEveryHop", "BM_UltraCodeDetect_Fftw",
                     "one hop with a decode / the detector on FFTW"});
    pairs.push_back({"BM_UltraHop_DecodeEveryHop", "BM_Fft4608_Fftw",
                     "one 4 608-sample hop with a decode / one 4 608-point FFT (FFTW)"});
    vyra::bench::MedianRatios(pairs).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
