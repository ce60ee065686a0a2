// The voice-activity detector's cost per 80 ms of 16 kHz audio against the two detectors of the
// same run, so that the ratios are per millisecond of audio: VadProcess on five 256-sample frames;
// webrtc-audio-processing's voice detection (moderate likelihood) on eight 10 ms frames;
// speexdsp's VAD on five 256-sample frames (its preprocessor with only the VAD switched on besides
// its default denoiser). The detector is also timed holding its weights as floats, as it does
// where the half-precision kernel cannot run or the tables are not halves.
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

constexpr size_t kOurFrames = 5;    // 5 x 16 ms
constexpr size_t kWebrtcFrames = 8; // 8 x 10 ms

void RunVad(benchmark::State &state, bool halves)
{
    void *h = nullptr;
    VadAllowHalfRows(halves);
    const int32_t rc = VadInit(&h);
    VadAllowHalfRows(true);
    if (rc != VAD_OK) {
        state.SkipWithError("VadInit failed");
        return;
    }
    const std::vector<int16_t> &a = Audio();
    size_t at = 0;
    float out[VAD_OUTPUT_NUM];
    for (auto _ : state) {
        for (size_t f = 0; f < kOurFrames; ++f) {
            VadProcess(&a[at], VAD_FRAME_SIZE, h, out);
            benchmark::DoNotOptimize(out[1]);
            at = (at + VAD_FRAME_SIZE) % (a.size() - VAD_FRAME_SIZE);
        }
    }
    VadRelease(h);
}

void BM_VadProcess_80ms(benchmark::State &state)
{
    RunVad(state, true);
}

void BM_VadProcessFloatRows_80ms(benchmark::State &state)
{
    RunVad(state, false);
}

void BM_WebrtcVad_80ms(benchmark::State &state)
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
        for (size_t f = 0; f < kWebrtcFrames; ++f) {
            for (size_t i = 0; i < 160; ++i) buf[i] = a[at + i] / 32768.0f;
            float *ch = buf.data();
            (void)apm->ProcessStream(&ch, cfg, cfg, &ch);
            benchmark::DoNotOptimize(apm->voice_detection()->stream_has_voice());
            at = (at + 160) % (a.size() - 160);
        }
    }
    delete apm;
}

void BM_SpeexVad_80ms(benchmark::State &state)
{
    SpeexPreprocessState *st = speex_preprocess_state_init(256, 16000);
    int on = 1;
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_VAD, &on);
    const std::vector<int16_t> &a = Audio();
    std::vector<int16_t> buf(256);
    size_t at = 0;
    for (auto _ : state) {
        for (size_t f = 0; f < kOurFrames; ++f) {
            std::copy(a.begin() + static_cast<long>(at), a.begin() + static_cast<long>(at + 256), buf.begin());
            benchmark::DoNotOptimize(speex_preprocess_run(st, buf.data()));
            at = (at + 256) % (a.size() - 256);
        }
    }
    speex_preprocess_state_destroy(st);
}

} // namespace

BENCHMARK(BM_VadProcess_80ms);
BENCHMARK(BM_VadProcessFloatRows_80ms);
BENCHMARK(BM_WebrtcVad_80ms);
BENCHMARK(BM_SpeexVad_80ms);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::MedianRatios({
        {"BM_VadProcess_80ms", "BM_WebrtcVad_80ms", "VadProcess / webrtc voice detection, per ms of audio (goal: at most 5)"},
        {"BM_VadProcess_80ms", "BM_SpeexVad_80ms", "VadProcess / speexdsp VAD, per ms of audio"},
        {"BM_VadProcess_80ms", "BM_VadProcessFloatRows_80ms", "VadProcess, weights as halves / as floats"},
    }).Run();
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
