// The playback algorithms against simple baselines in the same run: the gain control object at
// 48 kHz, 384 x 2 channels, against speexdsp's preprocessor with only its AGC on the same frames
// and against webrtc-audio-processing's adaptive digital gain control fed the same 8 ms frames;
// the equaliser (mono, hop 480) against a cascade of eight peaking biquads on the same input; the
// fast gain control, stereo 480, against webrtc-audio-processing with only its gain control in
// fixed-digital mode on the same 10 ms frames.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <cstring>
#include <random>
#include <vector>

#include "agc_api.h"
#include "eq_api.h"
#include "fagc_api.h"
#include "vyra_bench_median.h"

namespace {

std::vector<int16_t> Noise(size_t n, double amp)
{
    std::mt19937 rng(3);
    std::normal_distribution<double> d(0.0, amp);
    std::vector<int16_t> v(n);
    for (auto &s : v) s = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, d(rng))));
    return v;
}

void BM_AgcProcess_48k_384x2(benchmark::State &state)
{
    uint32_t err = 0;
    const AgcCreateParam p = {0, 384, 2, nullptr, AGC_RATE_48K, AGC_MEM_SELF};
    void *h = AgcCreate(&p, &err);
    const std::vector<int16_t> in = Noise(768, 3000);
    std::vector<int16_t> out(768);
    for (auto _ : state) {
        benchmark::DoNotOptimize(AgcProcess(h, in.data(), 768, out.data()));
    }
    (void)AgcDelete(h);
}

void BM_SpeexAgc_48k_384x2(benchmark::State &state)
{
    SpeexPreprocessState *st[2] = {speex_preprocess_state_init(384, 48000), speex_preprocess_state_init(384, 48000)};
    int on = 1, off = 0;
    float level = 8000;
    for (auto *s : st) {
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_AGC, &on);
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level);
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_DENOISE, &off);
        speex_preprocess_ctl(s, SPEEX_PREPROCESS_SET_VAD, &off);
    }
    const std::vector<int16_t> in = Noise(768, 3000);
    std::vector<int16_t> buf(768);
    for (auto _ : state) {
        std::memcpy(buf.data(), in.data(), sizeof(int16_t) * 768);
        speex_preprocess_run(st[0], buf.data());
        speex_preprocess_run(st[1], buf.data() + 384);
        benchmark::DoNotOptimize(buf.data());
    }
    for (auto *s : st) speex_preprocess_state_destroy(s);
}

// One second of 8 ms stereo frames whose level changes every quarter second (quiet, loud, speech
// level, near silence), so that an adaptive gain keeps working instead of settling on one frame.
std::vector<int16_t> LevelSteps()
{
    constexpr size_t kFrames = 125, kFrame = 768;
    const double amps[4] = {300, 12000, 3000, 30};
    std::mt19937 rng(5);
    std::normal_distribution<double> d(0.0, 1.0);
    std::vector<int16_t> v(kFrames * kFrame);
    for (size_t f = 0; f < kFrames; ++f) {
        const double a = amps[(f * 4) / kFrames];
        for (size_t i = 0; i < kFrame; ++i) {
            v[f * kFrame + i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, a * d(rng))));
        }
    }
    return v;
}

// Per 8 ms stereo frame (384 x 2, interleaved), one frame of the level-step signal per iteration.
void BM_AgcProcess_48k_384x2_Steps(benchmark::State &state)
{
    uint32_t err = 0;
    const AgcCreateParam p = {0, 384, 2, nullptr, AGC_RATE_48K, AGC_MEM_SELF};
    void *h = AgcCreate(&p, &err);
    if (h == nullptr) {
        state.SkipWithError("AgcCreate failed");
        return;
    }
    const std::vector<int16_t> sig = LevelSteps();
    const size_t frames = sig.size() / 768;
    std::vector<int16_t> out(768);
    size_t f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AgcProcess(h, sig.data() + f * 768, 768, out.data()));
        benchmark::DoNotOptimize(out.data());
        f = (f + 1) % frames;
    }
    (void)AgcDelete(h);
}

// The same 8 ms frames into webrtc-audio-processing with only its gain control on (adaptive
// digital, limiter on). It takes 10 ms chunks only, so each 8 ms frame is appended to a 480-sample
// stereo chunk that is processed once full: four calls per five frames, the cost per 8 ms of audio.
void BM_WebrtcAdaptiveDigitalAgc_48k_384x2_Steps(benchmark::State &state)
{
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    webrtc::StreamConfig stereo(48000, 2);
    webrtc::ProcessingConfig pc = {{stereo, stereo, stereo, stereo}};
    if (apm->Initialize(pc) != webrtc::AudioProcessing::kNoError) {
        state.SkipWithError("webrtc Initialize failed");
        return;
    }
    apm->high_pass_filter()->Enable(false);
    (void)apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
    (void)apm->gain_control()->set_target_level_dbfs(3);
    (void)apm->gain_control()->enable_limiter(true);
    if (apm->gain_control()->Enable(true) != webrtc::AudioProcessing::kNoError) {
        state.SkipWithError("webrtc gain control not enabled");
        return;
    }
    const std::vector<int16_t> sig = LevelSteps();
    const size_t frames = sig.size() / 768;
    auto chunk = std::make_unique<webrtc::AudioFrame>();
    chunk->sample_rate_hz_ = 48000;
    chunk->num_channels_ = 2;
    chunk->samples_per_channel_ = 480;
    chunk->interleaved_ = true;
    size_t have = 0;  // interleaved samples already in the chunk
    size_t f = 0;
    for (auto _ : state) {
        const int16_t *in = sig.data() + f * 768;
        size_t left = 768;
        while (left > 0) {
            const size_t n = std::min(left, size_t{960} - have);
            std::memcpy(chunk->data_ + have, in, n * sizeof(int16_t));
            have += n;
            in += n;
            left -= n;
            if (have == 960) {
                benchmark::DoNotOptimize(apm->ProcessStream(chunk.get()));
                have = 0;
            }
        }
        benchmark::DoNotOptimize(chunk->data_);
        f = (f + 1) % frames;
    }
}

void BM_EQ_Process_Mono480(benchmark::State &state)
{
    std::vector<uint8_t> mem(EQ_MEM_SIZE, 0);
    void *eq = EQ_Init(EQ_RATE_48K, 1, 480, mem.data());
    int16_t gains[8] = {-6, 4, 9, -12, 15, -3, 7, -9};
    (void)EQ_Control(eq, EQ_CMD_SET_BAND_GAINS, gains);
    const std::vector<int16_t> n = Noise(480, 3000);
    std::vector<int32_t> in(480), out(480);
    for (size_t i = 0; i < 480; ++i) in[i] = n[i] * 65536;
    for (auto _ : state) {
        uint16_t count = 0;
        benchmark::DoNotOptimize(EQ_Process(eq, 480, in.data(), out.data(), &count));
    }
}

// Eight peaking sections (the usual bilinear-transform design) at the bands' centres.
void BM_Biquad8_Mono480(benchmark::State &state)
{
    struct Sec {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    };
    const double fc[8] = {70, 260, 520, 1030, 2020, 4000, 8000, 15900};
    const double db[8] = {-6, 4, 9, -12, 15, -3, 7, -9};
    std::vector<Sec> secs;
    for (int i = 0; i < 8; ++i) {
        const double A = std::pow(10.0, db[i] / 40), w = 2 * M_PI * fc[i] / 48000, al = std::sin(w) / (2 * 1.0);
        const double a0 = 1 + al / A;
        secs.push_back({(1 + al * A) / a0, -2 * std::cos(w) / a0, (1 - al * A) / a0, -2 * std::cos(w) / a0,
                        (1 - al / A) / a0});
    }
    const std::vector<int16_t> n = Noise(480, 3000);
    std::vector<int32_t> in(480), out(480);
    for (size_t i = 0; i < 480; ++i) in[i] = n[i] * 65536;
    for (auto _ : state) {
        for (size_t i = 0; i < 480; ++i) {
            double x = in[i];
            for (Sec &s : secs) {
                const double y = s.b0 * x + s.z1;
                s.z1 = s.b1 * x - s.a1 * y + s.z2;
                s.z2 = s.b2 * x - s.a2 * y;
                x = y;
            }
            out[i] = static_cast<int32_t>(std::max(-2147483648.0, std::min(2147483647.0, x)));
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_FagcProcess_Stereo480(benchmark::State &state)
{
    int32_t err = 0;
    void *h = FAGCCreate(1, FAGC_RATE_48K, 2, FAGC_PARAMS(3, 9), 1, &err);
    const std::vector<int16_t> in = Noise(960, 3000);
    std::vector<int16_t> out(960);
    for (auto _ : state) {
        benchmark::DoNotOptimize(FAGCProcess(h, in.data(), out.data(), 480));
    }
    FAGCDelete(h);
}

void BM_WebrtcFixedDigital_Stereo480(benchmark::State &state)
{
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    webrtc::StreamConfig stereo(48000, 2);
    webrtc::ProcessingConfig pc = {{stereo, stereo, stereo, stereo}};
    (void)apm->Initialize(pc);
    apm->high_pass_filter()->Enable(false);
    (void)apm->gain_control()->set_mode(webrtc::GainControl::kFixedDigital);
    (void)apm->gain_control()->set_target_level_dbfs(3);
    (void)apm->gain_control()->set_compression_gain_db(9);
    (void)apm->gain_control()->Enable(true);
    const std::vector<int16_t> n = Noise(960, 3000);
    std::vector<float> left(480), right(480);
    for (auto _ : state) {
        for (size_t i = 0; i < 480; ++i) {
            left[i] = n[i] / 32768.0f;
            right[i] = n[480 + i] / 32768.0f;
        }
        float *ch[2] = {left.data(), right.data()};
        benchmark::DoNotOptimize(apm->ProcessStream(ch, stereo, stereo, ch));
    }
}

BENCHMARK(BM_AgcProcess_48k_384x2);
BENCHMARK(BM_SpeexAgc_48k_384x2);
BENCHMARK(BM_AgcProcess_48k_384x2_Steps);
BENCHMARK(BM_WebrtcAdaptiveDigitalAgc_48k_384x2_Steps);
BENCHMARK(BM_EQ_Process_Mono480);
BENCHMARK(BM_Biquad8_Mono480);
BENCHMARK(BM_FagcProcess_Stereo480);
BENCHMARK(BM_WebrtcFixedDigital_Stereo480);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The fast gain control's band analysis comes from the voice-processing library, which the
    // engine's bridge opens by its name: loaded from the build first, that name finds it.
    if (dlopen(APA_LIB_PATH, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
        std::fprintf(stderr, "the voice-processing library is not at %s\n", APA_LIB_PATH);
        return 1;
    }
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios({
        {"BM_AgcProcess_48k_384x2", "BM_SpeexAgc_48k_384x2", "AgcProcess 48 kHz 384x2 / speex_preprocess_run AGC only"},
        {"BM_AgcProcess_48k_384x2_Steps", "BM_WebrtcAdaptiveDigitalAgc_48k_384x2_Steps",
         "AgcProcess 48 kHz 384x2 / webrtc adaptive digital AGC, same 8 ms frames"},
        {"BM_EQ_Process_Mono480", "BM_Biquad8_Mono480", "EQ_Process mono 480 / 8 peaking biquads"},
        {"BM_FagcProcess_Stereo480", "BM_WebrtcFixedDigital_Stereo480",
         "FAGCProcess stereo 480 / webrtc gain control fixed digital"},
    }).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
