// AcmSrc_Process on the engine's 8 ms two-channel blocks, 48 -> 16 kHz, against speexdsp's
// resampler at qualities 3 and 5 on the same blocks; each one's signal-to-noise ratio on a
// 1 kHz sine is measured in the same run and printed beside the ratios.
#include <benchmark/benchmark.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "acm_resample.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr uint32_t kIn = 384;  // 8 ms at 48 kHz
constexpr uint32_t kOut = 128; // 8 ms at 16 kHz
// 250 blocks of 8 ms make 2 s: 96000 samples in, about 32000 out.
constexpr uint32_t kBlocks = 250;

std::vector<int16_t> Sine(uint32_t n, double hz, double rate)
{
    std::vector<int16_t> x(n);
    for (uint32_t i = 0; i < n; ++i) {
        x[i] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * hz * i / rate)));
    }
    return x;
}

// Least-squares fit of a 1 kHz sine and cosine at 16 kHz: what the fit leaves is noise and
// distortion, whatever the converter's delay and gain.
double SnrDb(const std::vector<int16_t> &y)
{
    // Drops the first fifth, where the filter is still settling: 6400 of 32000 samples, or 0.4 s.
    const size_t skip = y.size() / 5;
    double ss = 0, cc = 0, sc = 0, sy = 0, cy = 0;
    for (size_t i = skip; i < y.size(); ++i) {
        const double s = std::sin(2 * M_PI * 1000.0 * i / 16000.0), c = std::cos(2 * M_PI * 1000.0 * i / 16000.0);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        sy += s * y[i];
        cy += c * y[i];
    }
    const double det = ss * cc - sc * sc;
    // Solves the two normal equations by Cramer's rule. Over the 25600 samples left, which are
    // 1600 whole periods, ss and cc are each about 12800 and sc about 0, so a is close to sy /
    // 12800 and b to cy / 12800.
    const double a = (sy * cc - cy * sc) / det, b = (cy * ss - sy * sc) / det;
    double sig = 0, err = 0;
    for (size_t i = skip; i < y.size(); ++i) {
        const double fit = a * std::sin(2 * M_PI * 1000.0 * i / 16000.0) + b * std::cos(2 * M_PI * 1000.0 * i / 16000.0);
        sig += fit * fit;
        err += (y[i] - fit) * (y[i] - fit);
    }
    // The floor avoids a division by zero on a perfect fit. Empty input, as from a converter that
    // could not be created, leaves sig at 0 and gives minus infinity.
    return 10 * std::log10(sig / std::max(err, 1e-9));
}

void *BenchMalloc(size_t size, const char *, uint32_t)
{
    return malloc(size);
}
void BenchFree(void *p, const char *, uint32_t)
{
    free(p);
}
void BenchPrint(const char *, ...) {}

// Planar two-channel blocks through the resampler; channel 0's output of every block.
std::vector<int16_t> RunAcm(const std::vector<int16_t> &planar)

{
    // The same 5 and 1 are passed again to AcmSrc_Process, so a change of rate has to be made in
    // both places.
    AcmSrc *h = AcmSrc_Create(2, 5, 1, 8, 2);
    std::vector<int16_t> out;
    for (uint32_t b = 0; h != nullptr && b < kBlocks; ++b) {
        // The same block in both channels.
        std::vector<int16_t> block(2 * kIn);
        // Planar layout: samples 0 to 383 are channel 0, 384 to 767 channel 1. The input must hold
        // kBlocks * kIn samples.
        std::copy(planar.begin() + b * kIn, planar.begin() + (b + 1) * kIn, block.begin());
        std::copy(planar.begin() + b * kIn, planar.begin() + (b + 1) * kIn, block.begin() + kIn);
        void *o = nullptr;
        uint32_t n = 0;
        // A failed block ends the run; the output gathered so far is still returned.
        if (AcmSrc_Process(h, block.data(), kIn, 2, 5, &o, &n, 1) != ACM_SRC_OK) {
            break;
        }
        out.insert(out.end(), static_cast<int16_t *>(o), static_cast<int16_t *>(o) + n);
    }
    AcmSrc_Delete(h);
    return out;
}

std::vector<int16_t> RunSpeex(const std::vector<int16_t> &mono, int quality)
{
    int err = 0;
    SpeexResamplerState *s = speex_resampler_init(2, 48000, 16000, quality, &err);
    std::vector<int16_t> out;
    for (uint32_t b = 0; s != nullptr && b < kBlocks; ++b) {
        // Room for two blocks, though about 128 samples are expected, so the resampler does not
        // stop for lack of space when a call yields a few more.
        int16_t y[kOut * 2];
        for (uint32_t ch = 0; ch < 2; ++ch) {
            spx_uint32_t inLen = kIn, outLen = kOut * 2;
            // Speex converts one channel per call and keeps separate state for each. Channel 1
            // gets the same input to match the two-channel work; its output is overwritten.
            speex_resampler_process_int(s, ch, mono.data() + b * kIn, &inLen, y, &outLen);
            if (ch == 0) {
                out.insert(out.end(), y, y + outLen);
            }
        }
    }
    if (s != nullptr) {
        speex_resampler_destroy(s);
    }
    return out;
}

void BM_AcmSrcProcess(benchmark::State &state)
{
    AcmSrc *h = AcmSrc_Create(2, 5, 1, 8, 2);
    if (h == nullptr) {
        state.SkipWithError("AcmSrc_Create failed");
        return;
    }
    // One block is fed again and again. It holds 7.976 periods, so the wave jumps slightly at each
    // repeat; that is fine for timing, while the SNR runs use a continuous sine.
    const std::vector<int16_t> mono = Sine(kIn, 997, 48000);
    std::vector<int16_t> in(mono);
    in.insert(in.end(), mono.begin(), mono.end());
    for (auto _ : state) {
        void *o = nullptr;
        uint32_t n = 0;
        benchmark::DoNotOptimize(AcmSrc_Process(h, in.data(), kIn, 2, 5, &o, &n, 1));
        benchmark::ClobberMemory();
    }
    AcmSrc_Delete(h);
}

void BM_Speex(benchmark::State &state)
{
    int err = 0;
    SpeexResamplerState *s = speex_resampler_init(2, 48000, 16000, static_cast<int>(state.range(0)), &err);
    if (s == nullptr) {
        state.SkipWithError("speex_resampler_init failed");
        return;
    }
    const std::vector<int16_t> in = Sine(kIn, 997, 48000);
    int16_t out[kOut * 2];
    for (auto _ : state) {
        // Both channels count as one iteration, the same work as one two-channel AcmSrc_Process
        // call.
        for (uint32_t ch = 0; ch < 2; ++ch) {
            // Reset for every call, because the resampler overwrites both with the samples it
            // consumed and wrote.
            spx_uint32_t inLen = kIn, outLen = kOut * 2;
            speex_resampler_process_int(s, ch, in.data(), &inLen, out, &outLen);
            benchmark::DoNotOptimize(outLen);
        }
        benchmark::ClobberMemory();
    }
    speex_resampler_destroy(s);
}

BENCHMARK(BM_AcmSrcProcess);
// The arguments become part of the names, BM_Speex/3 and BM_Speex/5, by which main asks for the
// ratios.
BENCHMARK(BM_Speex)->Arg(3)->Arg(5);

}  // namespace

int main(int argc, char **argv)
{
    // Registered before the first AcmSrc_Create, so the converter gets these allocation and print
    // functions from the start.
    AcmSrc_RegMemFunc(BenchMalloc, BenchFree, BenchPrint);
    vyra::bench::PrintLoadAverage("before");
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    reporter.PrintRatio("BM_AcmSrcProcess", "BM_Speex/3", "AcmSrc_Process / speexdsp quality 3, 2 ch 48 -> 16 kHz, 8 ms");
    reporter.PrintRatio("BM_AcmSrcProcess", "BM_Speex/5", "AcmSrc_Process / speexdsp quality 5, 2 ch 48 -> 16 kHz, 8 ms");
    // The frequency must stay at the 1 kHz that SnrDb fits; any other tone would be counted as
    // noise.
    const std::vector<int16_t> x = Sine(kIn * kBlocks, 1000, 48000);
    std::printf("SNR on a 1 kHz sine: AcmSrc %.1f dB, speexdsp q3 %.1f dB, speexdsp q5 %.1f dB\n", SnrDb(RunAcm(x)),
                SnrDb(RunSpeex(x, 3)), SnrDb(RunSpeex(x, 5)));
    return 0;
}
