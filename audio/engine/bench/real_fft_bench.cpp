// The engine's real FFT and its inverse against FFTW's single-precision real transforms with
// plans made by measurement (FFTW_MEASURE), on the same input, at the sizes the engine runs per
// frame: 512 (voice-activity detector), 1024 (equaliser) and 8192 (watermark).
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <random>
#include <string>
#include <vector>

#include "aud_real_fft.h"
#include "vyra_bench_median.h"

namespace {

std::vector<float> Signal(int n)
{
    std::mt19937 gen(static_cast<uint32_t>(n));
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float &v : x) {
        v = dist(gen);
    }
    return x;
}

void BM_Forward_Engine(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<float> x = Signal(n), bins(static_cast<size_t>(n) + 2);
    for (auto _ : state) {
        AudRealFft(x.data(), bins.data(), n);
        benchmark::DoNotOptimize(bins.data());
    }
}

void BM_Forward_Fftw(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<float> x = Signal(n);
    float *in = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex *out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftwf_plan p = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    for (auto _ : state) {
        // The engine's call copies its input too; FFTW's plan works on its own buffer.
        std::copy(x.begin(), x.end(), in);
        fftwf_execute(p);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(p);
    fftwf_free(in);
    fftwf_free(out);
}

void BM_Inverse_Engine(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<float> x = Signal(n), bins(static_cast<size_t>(n) + 2), back(static_cast<size_t>(n));
    AudRealFft(x.data(), bins.data(), n);
    for (auto _ : state) {
        AudRealIfft(bins.data(), back.data(), n);
        benchmark::DoNotOptimize(back.data());
    }
}

void BM_Inverse_Fftw(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<float> x = Signal(n), bins(static_cast<size_t>(n) + 2);
    AudRealFft(x.data(), bins.data(), n);
    fftwf_complex *in = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    float *out = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_plan p = fftwf_plan_dft_c2r_1d(n, in, out, FFTW_MEASURE);
    for (auto _ : state) {
        // c2r destroys its input: the spectrum is copied in each time, and the 2/n scale applied
        // as the engine's inverse does.
        for (int k = 0; k <= n / 2; ++k) {
            in[k][0] = bins[2 * k];
            in[k][1] = -bins[2 * k + 1];
        }
        fftwf_execute(p);
        const float scale = 2.0f / static_cast<float>(n);
        for (int j = 0; j < n; ++j) {
            out[j] *= scale;
        }
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(p);
    fftwf_free(in);
    fftwf_free(out);
}

BENCHMARK(BM_Forward_Engine)->Arg(512)->Arg(1024)->Arg(8192);
BENCHMARK(BM_Forward_Fftw)->Arg(512)->Arg(1024)->Arg(8192);
BENCHMARK(BM_Inverse_Engine)->Arg(512)->Arg(1024)->Arg(8192);
BENCHMARK(BM_Inverse_Fftw)->Arg(512)->Arg(1024)->Arg(8192);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    std::vector<vyra::bench::MedianRatios::Pair> pairs;
    for (const char *n : {"512", "1024", "8192"}) {
        pairs.push_back({std::string("BM_Forward_Engine/") + n, std::string("BM_Forward_Fftw/") + n,
                         std::string("forward n ") + n + ": engine / FFTW measured plan"});
        pairs.push_back({std::string("BM_Inverse_Engine/") + n, std::string("BM_Inverse_Fftw/") + n,
                         std::string("inverse n ") + n + ": engine / FFTW measured plan"});
    }
    vyra::bench::MedianRatios(pairs).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
