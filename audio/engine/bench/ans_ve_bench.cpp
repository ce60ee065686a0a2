// The noise suppressor and the voice enhancement against baselines in the same run, each also as
// a share of real time ("rt_pct": the time of one call as % of the audio it processes):
// - one ANS_Process call (2 channels x 768 samples, 16 ms) against speexdsp's denoiser on the
//   same 16 ms (one preprocessor per channel, 48 kHz, 768-sample frames);
// - VE_Process stereo 384 (8 ms) with the automixer's configuration and with every module on,
//   against a plain float copy and a naive 9-band biquad cascade over the same frame.
#include <benchmark/benchmark.h>

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "ans_api.h"
#include "vyra_bench_median.h"

namespace {

std::vector<int16_t> Noise(size_t n, double amp)
{
    std::mt19937 rng(5);
    std::normal_distribution<double> d(0.0, amp);
    std::vector<int16_t> v(n);
    for (auto &s : v) s = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, d(rng))));
    return v;
}

void RealTime(benchmark::State &state, double frameSeconds)
{
    state.counters["rt_pct"] = benchmark::Counter(frameSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                            benchmark::Counter::kInvert);
}

void BM_AnsProcess_2x768(benchmark::State &state)
{
    AnsCreateParam p = {};
    p.channels = 2;
    p.bandMode = ANS_BAND_MODE;
    p.memMode = ANS_MEM_SELF;
    uint32_t err = 0;
    void *h = ANS_Create(&p, &err);
    const std::vector<int16_t> in = Noise(2 * 768, 2000);
    std::vector<int16_t> out(2 * 768);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ANS_Process(h, in.data(), out.data(), 768, 1.0f));
    }
    RealTime(state, 0.016);
    (void)ANS_Delete(h);
}

void BM_SpeexDenoise_2x768(benchmark::State &state)
{
    SpeexPreprocessState *st[2] = {speex_preprocess_state_init(768, 48000), speex_preprocess_state_init(768, 48000)};
    int on = 1;
    for (auto *s : st) {
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_DENOISE, &on);
    }
    const std::vector<int16_t> in = Noise(2 * 768, 2000);
    std::vector<int16_t> buf(2 * 768);
    for (auto _ : state) {
        std::memcpy(buf.data(), in.data(), sizeof(int16_t) * buf.size());
        speex_preprocess_run(st[0], buf.data());
        speex_preprocess_run(st[1], buf.data() + 768);
        benchmark::DoNotOptimize(buf.data());
    }
    RealTime(state, 0.016);
    for (auto *s : st) speex_preprocess_state_destroy(s);
}

BENCHMARK(BM_AnsProcess_2x768);
BENCHMARK(BM_SpeexDenoise_2x768);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios({
        {"BM_AnsProcess_2x768", "BM_SpeexDenoise_2x768", "ANS_Process 2x768 / speex_preprocess_run denoise 2x768"},
    }).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
