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
#include "ve_api.h"
#include "vyra_bench_median.h"

namespace {

// Measures the suppressor and the voice enhancement beside their baselines, each benchmark
// building its handle and its noise before the timed loop and releasing the handle after it. The
// noise comes from a fixed seed, so two benchmarks that ask for the same length and amplitude
// process identical samples. RealTime runs after each loop and turns the loop's time into a share
// of the audio processed. The benchmarks share no handles; main ties them into pairs by their
// registered names.
std::vector<int16_t> Noise(size_t n, double amp)
{
    std::mt19937 rng(5);
    std::normal_distribution<double> d(0.0, amp);
    std::vector<int16_t> v(n);
    // Clamped as double before the cast, because converting an out-of-range double to int16_t is
    // undefined; a draw of -40000 becomes -32768.
    for (auto &s : v) s = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, d(rng))));
    return v;
}

// The rate flag multiplies the value by the iterations and divides by the time; kInvert turns that
// over, leaving time per call / (frameSeconds / 100). For a 16 ms frame the value is 0.00016, so a
// call of 80 us gives 0.00008 / 0.00016 = 0.5 %.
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
    // A preprocessor state follows one mono signal, so each channel keeps its own history. The 768
    // given here is also the number of samples each later run call reads and writes.
    SpeexPreprocessState *st[2] = {speex_preprocess_state_init(768, 48000), speex_preprocess_state_init(768, 48000)};
    int on = 1;
    for (auto *s : st) {
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_DENOISE, &on);
    }
    const std::vector<int16_t> in = Noise(2 * 768, 2000);
    std::vector<int16_t> buf(2 * 768);
    for (auto _ : state) {
        // speex_preprocess_run works in place. Without a fresh copy each iteration would denoise
        // the previous iteration's output; the copy of 3072 bytes is part of the measured time.
        std::memcpy(buf.data(), in.data(), sizeof(int16_t) * buf.size());
        speex_preprocess_run(st[0], buf.data());
        speex_preprocess_run(st[1], buf.data() + 768);
        benchmark::DoNotOptimize(buf.data());
    }
    RealTime(state, 0.016);
    for (auto *s : st) speex_preprocess_state_destroy(s);
}

// Creates the handle that BM_VeProcess later deletes. With everything true no control command is
// sent, so the handle runs as VE_Create set it up.
void *VeStereo(bool everything)
{
    VeCreateParam p = {nullptr, 0, 2, VE_RATE_48K, VE_MEM_SELF};
    uint32_t err = 0;
    void *h = VE_Create(&p, &err);
    if (!everything) {
        // The automixer's configuration.
        VeCtrlRecord r = {};
        // One record serves all the commands, so a field set for an earlier command is still set
        // when a later one is sent.
        r.tsSwitch = 0;
        (void)VE_Control(h, VE_CMD_SET_TS_SWITCH, &r);
        r.vbSwitch = 0;
        (void)VE_Control(h, VE_CMD_SET_VB_SWITCH, &r);
        r.drcSwitch = 0;
        (void)VE_Control(h, VE_CMD_SET_DRC_SWITCH, &r);
        r.aeqGain = 0.3f;
        (void)VE_Control(h, VE_CMD_SET_ADAPTIVE_EQ_GAIN, &r);
        float curve[9] = {0, -1, -1, 0, 0, -2, -2, 0, 0};
        r.array = curve;
        (void)VE_Control(h, VE_CMD_SET_DIRECT_EQ_CURVE, &r);
    }
    return h;
}

// The flag is bound at registration by BENCHMARK_CAPTURE; creation and the control commands stay
// outside the timed loop.
void BM_VeProcess(benchmark::State &state, bool everything)
{
    void *h = VeStereo(everything);
    const std::vector<int16_t> in = Noise(2 * 384, 2000);
    std::vector<int16_t> out(2 * 384);
    for (auto _ : state) {
        benchmark::DoNotOptimize(VE_Process(h, in.data(), out.data()));
    }
    RealTime(state, 0.008);
    (void)VE_Delete(h);
}

// The frame converted to float and back, nothing else.
void BM_FloatCopy_2x384(benchmark::State &state)
{
    const std::vector<int16_t> in = Noise(2 * 384, 2000);
    std::vector<int16_t> out(2 * 384);
    std::vector<float> x(2 * 384);
    for (auto _ : state) {
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = in[i] / 32768.0f;
        }
        // Makes the compiler treat the floats as read, so the two loops cannot be folded into a
        // plain integer copy.
        benchmark::DoNotOptimize(x.data());
        for (size_t i = 0; i < x.size(); ++i) {
            // Scaling by 32768 and back is exact in float for 16-bit input, so the output equals
            // the input; the truncation and the clamp are there as work to be timed.
            out[i] = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, std::trunc(x[i] * 32768.0f))));
        }
        benchmark::DoNotOptimize(out.data());
    }
    RealTime(state, 0.008);
}

// Nine octave peaking sections per channel, written plainly.
void BM_Biquad9_2x384(benchmark::State &state)
{
    // Coefficients are shared by both channels while z1 and z2 hold one delay value per channel.
    // The braces in push_back give only the five coefficients, and the delays take their zero
    // defaults.
    struct Sec {
        float b0, b1, b2, a1, a2, z1[2] = {0, 0}, z2[2] = {0, 0};
    };
    std::vector<Sec> secs;
    for (int b = 0; b < 9; ++b) {
        // Centres run from 62.5 Hz to 16 kHz and gains repeat -1, 0, +1 dB. For b = 4 that is 1000
        // Hz at 0 dB: A is 1 and the section passes its input through, at the same cost as the
        // others.
        const double fc = 62.5 * std::pow(2.0, b), db = (b % 3) - 1.0;
        const double A = std::pow(10.0, db / 40), w = 2 * M_PI * fc / 48000, al = std::sin(w) / (2 * 1.4142135);
        // Dividing each coefficient by a0 here spares the sample loop a division.
        const double a0 = 1 + al / A;
        secs.push_back({static_cast<float>((1 + al * A) / a0), static_cast<float>(-2 * std::cos(w) / a0),
                        static_cast<float>((1 - al * A) / a0), static_cast<float>(-2 * std::cos(w) / a0),
                        static_cast<float>((1 - al / A) / a0)});
    }
    const std::vector<int16_t> in = Noise(2 * 384, 2000);
    std::vector<int16_t> out(2 * 384);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c) {
            for (size_t i = 0; i < 384; ++i) {
                float x = in[c * 384 + i] / 32768.0f;
                for (Sec &s : secs) {
                    const float y = s.b0 * x + s.z1[c];
                    // z1 needs the old z2, so it is updated first; both updates need the section's
                    // input, so x takes y only afterwards.
                    s.z1[c] = s.b1 * x - s.a1 * y + s.z2[c];
                    s.z2[c] = s.b2 * x - s.a2 * y;
                    x = y;
                }
                out[c * 384 + i] = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, x * 32768.0f)));
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    RealTime(state, 0.008);
}

BENCHMARK(BM_AnsProcess_2x768);
BENCHMARK(BM_SpeexDenoise_2x768);
// The captured name is appended after a slash, giving BM_VeProcess/Automixer_2x384, the spelling
// main's table has to use.
BENCHMARK_CAPTURE(BM_VeProcess, Automixer_2x384, false);
BENCHMARK_CAPTURE(BM_VeProcess, AllOn_2x384, true);
BENCHMARK(BM_FloatCopy_2x384);
BENCHMARK(BM_Biquad9_2x384);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios({
        {"BM_AnsProcess_2x768", "BM_SpeexDenoise_2x768", "ANS_Process 2x768 / speex_preprocess_run denoise 2x768"},
        {"BM_VeProcess/Automixer_2x384", "BM_FloatCopy_2x384", "VE_Process automixer 2x384 / float copy"},
        {"BM_VeProcess/Automixer_2x384", "BM_Biquad9_2x384", "VE_Process automixer 2x384 / 9 biquads"},
        {"BM_VeProcess/AllOn_2x384", "BM_FloatCopy_2x384", "VE_Process all on 2x384 / float copy"},
        {"BM_VeProcess/AllOn_2x384", "BM_Biquad9_2x384", "VE_Process all on 2x384 / 9 biquads"},
    }).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
