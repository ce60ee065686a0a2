// The voice-processing references of the quality tests: webrtc-audio-processing and speexdsp
// called directly through their own interfaces on 48 kHz mono signals, with the settings a test
// names. The caller links both libraries.
#ifndef TESTS_AUDIO_METRICS_AEC_DIRECT_H
#define TESTS_AUDIO_METRICS_AEC_DIRECT_H

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "audio_metrics.h"

namespace audio_metrics {

struct ApmSettings {
    bool ns = true;
    int nsLevel = 1;      // 0 low .. 3 very high
    bool agc = false;     // adaptive digital
    int suppression = 1;  // residual echo: 0 low, 1 moderate, 2 high
    bool hpf = true;
    bool delayAgnostic = false;
};

// APM with the extended filter on 10 ms blocks, the far end handed over just before the capture
// it echoes in (stream delay 0).
inline Pcm ApmDirect(const Pcm &mic, const Pcm &ref, const ApmSettings &s)
{
    constexpr int kRate = 48000;
    constexpr size_t kBlock = 480;
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(s.delayAgnostic));
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
    webrtc::StreamConfig sc(kRate, 1);
    webrtc::ProcessingConfig pc = {{sc, sc, sc, sc}};
    apm->Initialize(pc);
    static const webrtc::NoiseSuppression::Level kNs[] = {
        webrtc::NoiseSuppression::kLow, webrtc::NoiseSuppression::kModerate, webrtc::NoiseSuppression::kHigh,
        webrtc::NoiseSuppression::kVeryHigh};
    static const webrtc::EchoCancellation::SuppressionLevel kSup[] = {
        webrtc::EchoCancellation::kLowSuppression, webrtc::EchoCancellation::kModerateSuppression,
        webrtc::EchoCancellation::kHighSuppression};
    // The metrics as the voice library keeps them (they do not change what APM does).
    apm->echo_cancellation()->enable_metrics(true);
    apm->echo_cancellation()->enable_delay_logging(true);
    apm->echo_cancellation()->Enable(true);
    apm->echo_cancellation()->set_suppression_level(kSup[std::min(std::max(s.suppression, 0), 2)]);
    apm->noise_suppression()->set_level(kNs[std::min(std::max(s.nsLevel, 0), 3)]);
    apm->noise_suppression()->Enable(s.ns);
    apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
    apm->gain_control()->Enable(s.agc);
    apm->high_pass_filter()->Enable(s.hpf);
    apm->voice_detection()->Enable(true);
    Pcm out;
    std::vector<float> c(kBlock), r(kBlock);
    for (size_t at = 0; at + kBlock <= mic.size(); at += kBlock) {
        for (size_t i = 0; i < kBlock; ++i) {
            c[i] = mic[at + i] / 32768.0f;
            r[i] = (at + i < ref.size() ? ref[at + i] : 0) / 32768.0f;
        }
        float *rp = r.data();
        float *cp = c.data();
        apm->ProcessReverseStream(&rp, sc, sc, &rp);
        apm->set_stream_delay_ms(0);
        apm->ProcessStream(&cp, sc, sc, &cp);
        for (float v : c) {
            out.push_back(static_cast<int16_t>(std::lround(std::min(32767.0f, std::max(-32768.0f, v * 32768.0f)))));
        }
    }
    return out;
}

struct SpeexSettings {
    int tail = 4800;       // samples of the echo filter
    bool echo = true;      // the canceller runs at all
    bool residual = true;  // the preprocessor suppresses residual echo
    bool ns = true;
    bool agc = false;
    int noiseDb = 0;       // 0: speexdsp's own levels
    int echoDb = 0;
};

// speexdsp's MDF and preprocessor on 8 ms frames.
inline Pcm SpeexDirect(const Pcm &mic, const Pcm &ref, const SpeexSettings &s)
{
    constexpr int kRate = 48000;
    constexpr size_t kFrame = 384;
    SpeexEchoState *st = speex_echo_state_init(kFrame, s.tail);
    int rate = kRate;
    speex_echo_ctl(st, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    SpeexPreprocessState *pp = speex_preprocess_state_init(kFrame, kRate);
    int ns = s.ns ? 1 : 0;
    speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_DENOISE, &ns);
    if (s.agc) {
        int on = 1;
        speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_AGC, &on);
    }
    if (s.noiseDb != 0) {
        int v = s.noiseDb;
        speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &v);
    }
    if (s.echo && s.residual) {
        speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_ECHO_STATE, st);
        if (s.echoDb != 0) {
            int v = s.echoDb;
            speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS, &v);
            speex_preprocess_ctl(pp, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE, &v);
        }
    }
    Pcm out;
    std::vector<int16_t> o(kFrame), r(kFrame);
    for (size_t at = 0; at + kFrame <= mic.size(); at += kFrame) {
        for (size_t i = 0; i < kFrame; ++i) {
            r[i] = at + i < ref.size() ? ref[at + i] : 0;
        }
        if (s.echo) {
            speex_echo_cancellation(st, &mic[at], r.data(), o.data());
        } else {
            std::copy(&mic[at], &mic[at] + kFrame, o.begin());
        }
        speex_preprocess_run(pp, o.data());
        out.insert(out.end(), o.begin(), o.end());
    }
    speex_preprocess_state_destroy(pp);
    speex_echo_state_destroy(st);
    return out;
}

}  // namespace audio_metrics

#endif
