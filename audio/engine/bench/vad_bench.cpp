// The voice-activity detector's cost per 16 ms of 16 kHz audio against the two detectors of the
// same run: VadProcess on one 256-sample frame; webrtc-audio-processing's voice detection
// (moderate likelihood) on 16 ms as 10 ms frames (1.6 calls); speexdsp's VAD on one 256-sample
// frame (its preprocessor with only the VAD switched on besides its default denoiser).
#include <benchmark/benchmark.h>

#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <cmath>
#include <random>
#include <vector>

#include "vad_internal.h"
#include "vyra_bench_median.h"

namespace {

// A voiced-like signal: harmonics of 140 Hz over noise, 10 s at 16 kHz.
std::vector<int16_t> Signal()
{
    std::mt19937 rng(11);
    std::normal_distribution<double> n(0.0, 300.0);
    std::vector<int16_t> v(160000);
    for (size_t i = 0; i < v.size(); ++i) {
        double s = n(rng);
        for (int h = 1; h <= 12; ++h) {
            s += 1500.0 / h * std::sin(2.0 * 3.14159265358979 * 140.0 * h * static_cast<double>(i) / 16000.0);
        }
        v[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, s)));
    }
    return v;
}

const std::vector<int16_t> &Audio()
{
    static const std::vector<int16_t> a = Signal();
    return a;
}

void BM_VadProcess_16ms(benchmark::State &state)
{
    void *h = nullptr;
    if (VadInit(&h) != VAD_OK) {
        state.SkipWithError("VadInit failed");
        return;
    }
    const std::vector<int16_t> &a = Audio();
    size_t at = 0;
    float out[VAD_OUTPUT_NUM];
    for (auto _ : state) {
        VadProcess(&a[at], VAD_FRAME_SIZE, h, out);
        benchmark::DoNotOptimize(out[1]);
        at = (at + VAD_FRAME_SIZE) % (a.size() - VAD_FRAME_SIZE);
    }
    VadRelease(h);
}

// 16 ms as 10 ms frames: the loop body is one 10 ms call; the ratio scales it by 1.6.
void BM_WebrtcVad_10ms(benchmark::State &state)
{
    webrtc::AudioProcessing *apm = webrtc::AudioProcessing::Create();
    const webrtc::StreamConfig cfg(16000, 1);
    const webrtc::ProcessingConfig pc = {{cfg, cfg, cfg, cfg}};
    (void)apm->Initialize(pc);
    apm->high_pass_filter()->Enable(false);
    apm->voice_detection()->Enable(true);
    apm->voice_detection()->set_likelihood(webrtc::VoiceDetection::kModerateLikelihood);
    const std::vector<int16_t> &a = Audio();
    std::vector<float> buf(160);
    size_t at = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < 160; ++i) buf[i] = a[at + i] / 32768.0f;
        float *ch = buf.data();
        (void)apm->ProcessStream(&ch, cfg, cfg, &ch);
        benchmark::DoNotOptimize(apm->voice_detection()->stream_has_voice());
        at = (at + 160) % (a.size() - 160);
    }
    delete apm;
}

void BM_SpeexVad_16ms(benchmark::State &state)
{
    SpeexPreprocessState *st = speex_preprocess_state_init(256, 16000);
    int on = 1;
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_VAD, &on);
    const std::vector<int16_t> &a = Audio();
    std::vector<int16_t> buf(256);
    size_t at = 0;
    for (auto _ : state) {
        std::copy(a.begin() + static_cast<long>(at), a.begin() + static_cast<long>(at + 256), buf.begin());
        benchmark::DoNotOptimize(speex_preprocess_run(st, buf.data()));
        at = (at + 256) % (a.size() - 256);
    }
    speex_preprocess_state_destroy(st);
}

} // namespace

BENCHMARK(BM_VadProcess_16ms);
BENCHMARK(BM_WebrtcVad_10ms);
BENCHMARK(BM_SpeexVad_16ms);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios({
        {"BM_VadProcess_16ms", "BM_WebrtcVad_10ms", "VadProcess 16 ms / webrtc voice detection 10 ms (x1.6 for 16 ms)"},
        {"BM_VadProcess_16ms", "BM_SpeexVad_16ms", "VadProcess 16 ms / speexdsp VAD 16 ms"},
    }).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
