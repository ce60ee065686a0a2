// The input task's hot paths against floors measured in the same run: the whole processing step
// at 48 kHz and 8 ms with two microphones and the shared-content stream (their intake included)
// against a memcpy of the same frame volume, and the intake of a 10 ms stereo 44.1 kHz frame
// (conversion to 48 kHz and cutting into 8 ms frames) against AcmSrc_Process alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "acm_resample.h"
#include "auds_aitask.h"
#include "auds_ctrltask.h"
#include "auds_queue.h"
#include "vyra_bench_ratio.h"

namespace {

constexpr uint32_t kPlane = 1536u;  // samples between the HAL's channel planes (3072 bytes)

std::vector<int16_t> Tone(uint32_t n, uint32_t channels, double rate)
{
    std::vector<int16_t> d(3u * kPlane, 0);
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < n; ++i) {
            d[c * kPlane + i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
        }
    }
    return d;
}

void Drain(uint32_t queue)
{
    (void)AcmQueClear(AudGetSysQueMgr(), queue, __FILE__, __LINE__);
}

void Setup()
{
    (void)AudsInitSysQue();
    AudsGetCtrlTaskInfo()->isCodecCpu = 1u;
    AudsGetCtrlTaskInfo()->is3ACpu = 1u;
    AudAiResetForTest();
}

void BM_InputStep(benchmark::State &state)
{
    Setup();
    for (uint32_t p : {0u, 1u, 58u}) {
        (void)AIAdaptAIMapConctrl(p, 0u, 1u);
        (void)AIAdaptAIMapConctrl(p, 2u, 1u);  // to the output matrix
    }
    const std::vector<int16_t> mono = Tone(384u, 1u, 48000.0);
    const std::vector<int16_t> stereo = Tone(384u, 2u, 48000.0);
    AiPutFrameInfo mic1 = {0u, 0u, 5u, 1u, 2u, const_cast<int16_t *>(mono.data()), 0u};
    AiPutFrameInfo mic2 = {1u, 0u, 5u, 1u, 2u, const_cast<int16_t *>(mono.data()), 0u};
    AiPutFrameInfo share = {58u, 0u, 5u, 2u, 2u, const_cast<int16_t *>(stereo.data()), 0u};
    for (auto _ : state) {
        benchmark::DoNotOptimize(AIAdaptPutFrame(&mic1));
        benchmark::DoNotOptimize(AIAdaptPutFrame(&mic2));
        benchmark::DoNotOptimize(AIAdaptPutFrame(&share));
        AudAiRunStep();
        state.PauseTiming();
        for (uint32_t q : {87u, 88u, 140u}) {
            Drain(q);
        }
        state.ResumeTiming();
    }
    AudAiResetForTest();
}

void BM_MemcpyFrameVolume(benchmark::State &state)
{
    // The same volume: 1 + 1 + 2 channels of 384 samples, copied in and out once.
    std::vector<int16_t> src(4u * 384u, 7), mid(4u * 384u), dst(4u * 384u);
    for (auto _ : state) {
        std::memcpy(mid.data(), src.data(), src.size() * 2u);
        benchmark::ClobberMemory();
        std::memcpy(dst.data(), mid.data(), mid.size() * 2u);
        benchmark::ClobberMemory();
    }
}

void BM_PutFrame441Stereo(benchmark::State &state)
{
    Setup();
    (void)AIAdaptAIMapConctrl(32u, 0u, 1u);
    const std::vector<int16_t> in = Tone(441u, 2u, 44100.0);
    AiPutFrameInfo f = {32u, 1u, 4u, 2u, 2u, const_cast<int16_t *>(in.data()), 0u};
    for (auto _ : state) {
        benchmark::DoNotOptimize(AIAdaptPutFrame(&f));
        state.PauseTiming();
        Drain(270u);
        state.ResumeTiming();
    }
    AudAiResetForTest();  // the port's converter goes with it
}

void BM_AcmSrcOnly441Stereo(benchmark::State &state)
{
    AcmSrc *h = AcmSrc_Create(2u, 4u, 5u, 10u, 2u);
    if (h == nullptr) {
        state.SkipWithError("AcmSrc_Create failed");
        return;
    }
    std::vector<int16_t> in(2u * 441u);
    const std::vector<int16_t> t = Tone(441u, 1u, 44100.0);
    std::memcpy(in.data(), t.data(), 441u * 2u);
    std::memcpy(in.data() + 441u, t.data(), 441u * 2u);
    for (auto _ : state) {
        void *o = nullptr;
        uint32_t n = 0;
        benchmark::DoNotOptimize(AcmSrc_Process(h, in.data(), 441u, 2u, 4u, &o, &n, 5u));
        benchmark::ClobberMemory();
    }
    AcmSrc_Delete(h);
}

BENCHMARK(BM_InputStep);
BENCHMARK(BM_MemcpyFrameVolume);
BENCHMARK(BM_PutFrame441Stereo);
BENCHMARK(BM_AcmSrcOnly441Stereo);

}  // namespace

int main(int argc, char **argv)
{
    vyra::bench::PrintLoadAverage("before");
    benchmark::Initialize(&argc, argv);
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    vyra::bench::PrintLoadAverage("after");
    reporter.PrintRatio("BM_InputStep", "BM_MemcpyFrameVolume",
                        "input step (2 microphones + shared content, 8 ms at 48 kHz) / memcpy of its frames");
    reporter.PrintRatio("BM_PutFrame441Stereo", "BM_AcmSrcOnly441Stereo",
                        "intake of 10 ms stereo 44.1 kHz / AcmSrc_Process alone");
    const double stepNs = reporter.Time("BM_InputStep");
    std::printf("input step: %.1f us per 8 ms step (budget 1000 us)\n", stepNs / 1000.0);
    return 0;
}
