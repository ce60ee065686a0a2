// The voice library's cost against the back ends called directly on the same audio: 40 ms of
// capture and far end per iteration (five 8 ms engine frames through ApaPreProcessLen, four
// 10 ms blocks through webrtc-audio-processing, five 384-sample frames through speexdsp), with
// 1, 2 and 6 channels; and the frequency shifter on one 384-sample frame against a plain copy
// and a direct-form FIR of the same 127 taps. Printed as ratios from the same run, with the
// share of real time on one core and the load average.
#include <benchmark/benchmark.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "apa_d_api.h"
#include "apa_instance.h"
#include "vyra_bench_ratio.h"

namespace {

// Times the voice library's calls beside its back ends driven directly, and the frequency shifter
// beside a copy and a plain FIR. Each benchmark builds its state and buffers before the timed loop
// and keeps them across iterations, so setup is not measured. main runs everything through one
// reporter and only then asks it for ratios by run name, so the registered names and channel
// arguments must match the strings built there.
constexpr double kAudioSeconds = 0.040;

// The fixed seed gives the same samples on every run, so timings do not vary with the input.
// Values lie within 4000 of zero, on the scale of 16-bit samples.
std::vector<float> Noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-4000.0f, 4000.0f);
    std::vector<float> v(n);
    for (float &x : v) {
        x = d(rng);
    }
    return v;
}

void Library(benchmark::State &state, const char *backend)
{
    const uint32_t chans = static_cast<uint32_t>(state.range(0));
    // The overwrite flag of 1 matters: the benchmarks share one process, and without it a later
    // speex run would keep the webrtc value set earlier.
    setenv("VYRA_APA_BACKEND", backend, 1);
    ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr);
    uint32_t h = ApaPreCreate(chans, 1, nullptr);
    // Sized from the library's own maxima, so one buffer length serves every channel count.
    std::vector<float> frame = Noise(apa::kMaxSlots * apa::kSlotLen, 1);
    for (auto _ : state) {
        for (int f = 0; f < 5; ++f) {
            benchmark::DoNotOptimize(ApaPreProcessLen(h, frame.data(), 384, 14, nullptr));
        }
    }
    // An inverted rate gives seconds per iteration divided by the value, and dividing 0.040 by 100
    // turns that into a percentage. An iteration of 0.4 ms gives 0.0004 / 0.0004 = 1 percent.
    state.counters["percent_of_real_time"] = benchmark::Counter(
        kAudioSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ApaPreDel(h);
}

void WebrtcDirect(benchmark::State &state)
{
    const int chans = static_cast<int>(state.range(0));
    webrtc::Config config;
    // The config takes ownership of the new object.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
    webrtc::StreamConfig in(48000, chans);
    webrtc::StreamConfig rev(48000, 1);
    webrtc::ProcessingConfig pc = {{in, in, rev, rev}};
    apm->Initialize(pc);
    apm->echo_cancellation()->Enable(true);
    apm->echo_cancellation()->enable_metrics(true);
    apm->noise_suppression()->Enable(true);
    apm->high_pass_filter()->Enable(true);
    apm->voice_detection()->Enable(true);
    std::vector<float> cap = Noise(static_cast<size_t>(chans) * 480, 2);
    std::vector<float> far = Noise(480, 3);
    // The float interface of webrtc expects samples from -1 to 1, so a peak of 4000 becomes about
    // 0.12.
    for (float &x : cap) {
        x /= 32768.0f;
    }
    for (float &x : far) {
        x /= 32768.0f;
    }
    std::vector<float *> cp(chans);
    for (int c = 0; c < chans; ++c) {
        // Channels lie one after another, not interleaved: with two channels, cp[1] starts at
        // sample 480.
        cp[c] = &cap[static_cast<size_t>(c) * 480];
    }
    float *rp = far.data();
    for (auto _ : state) {
        for (int b = 0; b < 4; ++b) {
            apm->ProcessReverseStream(&rp, rev, rev, &rp);
            // With echo cancellation on, the delay has to be set anew before each ProcessStream
            // call, or that call reports an error.
            apm->set_stream_delay_ms(0);
            // Input and output are the same buffers, so each block starts from what the previous
            // one left.
            benchmark::DoNotOptimize(apm->ProcessStream(cp.data(), in, in, cp.data()));
        }
    }
}

void SpeexDirect(benchmark::State &state)
{
    const int chans = static_cast<int>(state.range(0));
    // The echo filter spans 4800 samples, 100 ms at 48 kHz, for chans microphones and one
    // loudspeaker.
    SpeexEchoState *st = speex_echo_state_init_mc(384, 4800, chans, 1);
    std::vector<SpeexPreprocessState *> pp;
    for (int c = 0; c < chans; ++c) {
        // The preprocessor handles one channel and adapts over time, so each channel needs a state
        // of its own.
        pp.push_back(speex_preprocess_state_init(384, 48000));
    }
    std::vector<int16_t> rec(static_cast<size_t>(chans) * 384, 1000), play(384, -700),
        out(static_cast<size_t>(chans) * 384), mono(384);
    for (auto _ : state) {
        for (int f = 0; f < 5; ++f) {
            speex_echo_cancellation(st, rec.data(), play.data(), out.data());
            for (int c = 0; c < chans; ++c) {
                for (int i = 0; i < 384; ++i) {
                    // The echo canceller's output is interleaved: with two channels, sample 3 of
                    // channel 1 is out[7].
                    mono[i] = out[i * chans + c];
                }
                speex_preprocess_run(pp[c], mono.data());
            }
        }
    }
    for (auto *p : pp) {
        speex_preprocess_state_destroy(p);
    }
    speex_echo_state_destroy(st);
}

void BM_Lib_webrtc(benchmark::State &s) { Library(s, "webrtc"); }
void BM_Lib_speex(benchmark::State &s) { Library(s, "speex"); }
void BM_Direct_webrtc(benchmark::State &s) { WebrtcDirect(s); }
void BM_Direct_speex(benchmark::State &s) { SpeexDirect(s); }
// Each Arg becomes a suffix of the run name, as in BM_Lib_webrtc/2, which main looks up; change
// both together.
BENCHMARK(BM_Lib_webrtc)->Arg(1)->Arg(2)->Arg(6);
BENCHMARK(BM_Direct_webrtc)->Arg(1)->Arg(2)->Arg(6);
BENCHMARK(BM_Lib_speex)->Arg(1)->Arg(2)->Arg(6);
BENCHMARK(BM_Direct_speex)->Arg(1)->Arg(2)->Arg(6);

void BM_Shift(benchmark::State &state)
{
    uint32_t h = FsShifCreate();
    std::vector<float> x = Noise(384, 4);
    for (auto _ : state) {
        FsShifProcess(h, 2.0f, x.data());
        benchmark::DoNotOptimize(x.data());
    }
    FsShifDel(h);
}

void BM_Copy(benchmark::State &state)
{
    std::vector<float> x = Noise(384, 4);
    std::vector<float> y(384);
    for (auto _ : state) {
        std::memcpy(y.data(), x.data(), 384 * sizeof(float));
        benchmark::DoNotOptimize(y.data());
        // Makes the compiler treat the copied bytes as read; otherwise it could drop the memcpy
        // and time an empty loop.
        benchmark::ClobberMemory();
    }
}

// Every one of the 127 taps multiplied, zeros included: the plain form of the same filter.
void BM_FirHilbert(benchmark::State &state)
{
    std::vector<float> taps(127);
    for (int n = 0; n < 127; ++n) {
        int m = n - 63;
        // m runs from -63 to 63. The even test also catches m = 0, which would divide by zero; m =
        // 1 gives about 0.637 and m = -1 its negative.
        taps[n] = m % 2 == 0 ? 0.0f : static_cast<float>(2.0 / (M_PI * m));
    }
    // The 126 samples before the new frame let the first output use all 127 taps: i = 0 reads
    // hist[126] down to hist[0], and i = 383 starts at hist[509], the last element.
    std::vector<float> hist(126 + 384, 0.0f);
    std::vector<float> x = Noise(384, 4);
    std::vector<float> y(384);
    for (auto _ : state) {
        std::memcpy(&hist[126], x.data(), 384 * sizeof(float));
        for (int i = 0; i < 384; ++i) {
            float acc = 0;
            for (int n = 0; n < 127; ++n) {
                acc += taps[n] * hist[i + 126 - n];
            }
            y[i] = acc;
        }
        // Carries the newest 126 samples to the front as history for the next frame.
        std::memmove(hist.data(), &hist[384], 126 * sizeof(float));
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(BM_Shift);
BENCHMARK(BM_Copy);
BENCHMARK(BM_FirHilbert);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Load is printed before and after the runs, so ratios taken on a busy machine can be
    // recognised.
    vyra::bench::PrintLoadAverage("before");
    vyra::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *ch : {"1", "2", "6"}) {
        std::string c = ch;
        std::string lw = "library / webrtc direct, " + c + " channel(s)";
        std::string ls = "library / speexdsp direct, " + c + " channel(s)";
        reporter.PrintRatio("BM_Lib_webrtc/" + c, "BM_Direct_webrtc/" + c, lw.c_str());
        reporter.PrintRatio("BM_Lib_speex/" + c, "BM_Direct_speex/" + c, ls.c_str());
    }
    reporter.PrintRatio("BM_Shift", "BM_Copy", "shifter / plain copy");
    reporter.PrintRatio("BM_Shift", "BM_FirHilbert", "shifter / direct-form FIR Hilbert");
    vyra::bench::PrintLoadAverage("after");
    return 0;
}
