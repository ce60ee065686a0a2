// The noise suppressor's gain rule on real signals: espeak-ng speech in sox white, pink and brown
// noise at 0, 5 and 10 dB SNR, measured against the clean speech (noise attenuation in speech
// pauses, speech attenuation where speech dominates, segmental-SNR improvement), printed beside
// speexdsp's denoiser and webrtc-audio-processing's noise suppression run on the same files; and
// the noise-frame flag on steady noise and at a speech onset.
#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ans_internal.h"
#include "ans_test_util.h"

namespace {

using namespace ans_test;
constexpr int kRate = 48000;
constexpr size_t kMaskFrame = 960; // 20 ms
constexpr double kActiveRms = 1640.0; // -26 dBFS active speech

struct Corpus {
    Pcm clean;
    std::vector<bool> active; // per 20 ms frame of the clean speech
};

// The clean speech (10 s) scaled to its active level, with its activity mask.
const Corpus &Speech()
{
    static Corpus c = [] {
        Corpus k;
        Pcm s = Signal("ans_speech_48000.raw");
        s.resize(std::min<size_t>(s.size(), 10 * kRate));
        double maxE = 0;
        const size_t frames = s.size() / kMaskFrame;
        for (size_t f = 0; f < frames; ++f) {
            maxE = std::max(maxE, audio_metrics::Energy(&s[f * kMaskFrame], kMaskFrame));
        }
        double act = 0;
        size_t n = 0;
        for (size_t f = 0; f < frames; ++f) {
            const double e = audio_metrics::Energy(&s[f * kMaskFrame], kMaskFrame);
            k.active.push_back(e >= maxE * 1e-3);
            if (k.active.back()) {
                act += e;
                n += kMaskFrame;
            }
        }
        k.clean = Scaled(s, kActiveRms / std::sqrt(act / static_cast<double>(n)));
        return k;
    }();
    return c;
}

Pcm NoiseAt(const std::string &name, double snrDb, size_t length)
{
    const Pcm raw = Signal(name);
    Pcm n(length);
    for (size_t i = 0; i < length; ++i) {
        n[i] = raw[i % raw.size()];
    }
    return Scaled(n, kActiveRms / std::pow(10.0, snrDb / 20.0) / Rms(n));
}

Pcm Mix(const Pcm &a, const Pcm &b)
{
    Pcm m(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        m[i] = static_cast<int16_t>(std::max(-32768, std::min(32767, a[i] + b[i])));
    }
    return m;
}

struct Figures {
    double na;     // dB, speech-absent frames
    double sa;     // dB, frames where speech dominates
    double dSeg;   // dB, segmental SNR improvement
};

// out is the processed noisy signal, delay samples late; ref is the clean speech through the same
// linear path (the same delay and pre-filter, no suppression), aligned with out.
Figures Measure(const Corpus &c, const Pcm &noise, const Pcm &noisy, const Pcm &out, size_t delay, const Pcm &ref)
{
    double inAbsent = 0;
    double outAbsent = 0;
    double inSpeech = 0;
    double outSpeech = 0;
    const size_t skip = 1 * kRate / kMaskFrame; // the first second: start-up
    for (size_t f = skip; f < c.active.size() && (f + 1) * kMaskFrame + delay <= out.size(); ++f) {
        const int16_t *x = &noisy[f * kMaskFrame];
        const int16_t *y = &out[f * kMaskFrame + delay];
        const double ex = audio_metrics::Energy(x, kMaskFrame);
        const double ey = audio_metrics::Energy(y, kMaskFrame);
        if (!c.active[f]) {
            inAbsent += ex;
            outAbsent += ey;
        } else if (audio_metrics::Energy(&c.clean[f * kMaskFrame], kMaskFrame) >
                   audio_metrics::Energy(&noise[f * kMaskFrame], kMaskFrame)) {
            inSpeech += ex;
            outSpeech += ey;
        }
    }
    Figures fig;
    fig.na = 10.0 * std::log10(inAbsent / outAbsent);
    fig.sa = 10.0 * std::log10(inSpeech / outSpeech);
    const auto wanted = [&](size_t f) { return f >= skip; };
    // The output's segmental SNR is taken against the clean speech through the same linear path,
    // so that the pre-filter's phase at low frequencies does not count as noise.
    Pcm aligned(out.begin() + static_cast<long>(std::min(delay, out.size())), out.end());
    Pcm refAligned(ref.begin() + static_cast<long>(std::min(delay, ref.size())), ref.end());
    const size_t len = std::min(aligned.size(), refAligned.size());
    aligned.resize(len);
    refAligned.resize(len);
    Pcm cleanCut(c.clean.begin(), c.clean.begin() + static_cast<long>(std::min(len, c.clean.size())));
    const auto refMask = [&](size_t f) {
        return f >= skip && f < c.active.size() && c.active[f];
    };
    fig.dSeg = audio_metrics::SegmentalSnr(refAligned, aligned, kRate, 0, refMask) -
               audio_metrics::SegmentalSnr(cleanCut, noisy, kRate, 0, refMask);
    (void)wanted;
    return fig;
}

Pcm RunOurs(const Pcm &noisy, uint32_t level, uint32_t suppression = 1)
{
    void *h = Create(1);
    EXPECT_EQ(Command(h, ANS_CMD_SET_ANS_SWITCH, [&](AnsCtrlRecord &r) { r.ansSwitch = suppression; }), ANS_OK);
    // The fence's configuration: the equalisers off, so that only the suppression shapes the sound.
    EXPECT_EQ(Command(h, ANS_CMD_SET_ANS_EQ, [](AnsCtrlRecord &r) { r.eqSwitch = 0; }), ANS_OK);
    EXPECT_EQ(Command(h, ANS_CMD_SET_AEQ_SWITCH, [](AnsCtrlRecord &r) { r.aeqSwitch = 0; }), ANS_OK);
    EXPECT_EQ(Command(h, ANS_CMD_SET_MIN_GAIN_LEVEL, [&](AnsCtrlRecord &r) { r.minGainLevel = level; }), ANS_OK);
    Pcm out = RunAns(h, noisy);
    ANS_Delete(h);
    return out;
}

Pcm RunSpeex(const Pcm &noisy)
{
    SpeexPreprocessState *st = speex_preprocess_state_init(static_cast<int>(kFrame), kRate);
    int on = 1;
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &on);
    Pcm out(noisy.size() / kFrame * kFrame);
    std::copy(noisy.begin(), noisy.begin() + static_cast<long>(out.size()), out.begin());
    for (size_t f = 0; (f + 1) * kFrame <= out.size(); ++f) {
        speex_preprocess_run(st, &out[f * kFrame]);
    }
    speex_preprocess_state_destroy(st);
    return out;
}

Pcm RunWebrtc(const Pcm &noisy)
{
    constexpr size_t kBlock = 480; // 10 ms
    webrtc::AudioProcessing *apm = webrtc::AudioProcessing::Create();
    const webrtc::StreamConfig cfg(kRate, 1);
    webrtc::ProcessingConfig pc = {{cfg, cfg, cfg, cfg}};
    EXPECT_EQ(apm->Initialize(pc), webrtc::AudioProcessing::kNoError);
    apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm->noise_suppression()->Enable(true);
    Pcm out(noisy.size() / kBlock * kBlock);
    std::vector<float> buf(kBlock);
    for (size_t b = 0; (b + 1) * kBlock <= out.size(); ++b) {
        for (size_t i = 0; i < kBlock; ++i) {
            buf[i] = noisy[b * kBlock + i] / 32768.0f;
        }
        float *ch[1] = {buf.data()};
        EXPECT_EQ(apm->ProcessStream(ch, cfg, cfg, ch), webrtc::AudioProcessing::kNoError);
        for (size_t i = 0; i < kBlock; ++i) {
            out[b * kBlock + i] = static_cast<int16_t>(std::lround(std::max(-1.0f, std::min(1.0f, buf[i])) * 32767.0f));
        }
    }
    delete apm;
    return out;
}

TEST(AnsGainRule, SpeechInNoiseBesideTheAnchors)
{
    const Corpus &c = Speech();
    std::printf("%-6s %4s | %-22s | %-22s | %-22s | %-22s\n", "noise", "SNR", "ours level 0 NA/SA/dSeg",
                "ours level 5 NA/SA/dSeg", "speexdsp NA/SA/dSeg", "webrtc high NA/SA/dSeg");
    // Each processor's delay is found once by cross-correlation on the clean speech.
    const Pcm oursRef = RunOurs(c.clean, 0, 0);
    const Pcm speexRef = RunSpeex(c.clean);
    const Pcm webrtcRef = RunWebrtc(c.clean);
    const size_t dOurs = audio_metrics::BestDelay(c.clean, oursRef, 1200, 48000);
    const size_t dSpeex = audio_metrics::BestDelay(c.clean, speexRef, 1200, 48000);
    const size_t dWebrtc = audio_metrics::BestDelay(c.clean, webrtcRef, 1200, 48000);
    std::printf("delays (pre-filter on): ours %zu, speexdsp %zu, webrtc %zu samples\n", dOurs, dSpeex, dWebrtc);
    const auto delayed = [&](size_t d) {
        Pcm p(d, 0);
        p.insert(p.end(), c.clean.begin(), c.clean.end());
        return p;
    };
    for (const char *noise : {"white", "pink", "brown"}) {
        for (double snr : {0.0, 5.0, 10.0}) {
            const Pcm n = NoiseAt(std::string("ans_") + noise + "_48000.raw", snr, c.clean.size());
            const Pcm noisy = Mix(c.clean, n);
            const Figures l0 = Measure(c, n, noisy, RunOurs(noisy, 0), kChainDelay, oursRef);
            const Figures l5 = Measure(c, n, noisy, RunOurs(noisy, 5), kChainDelay, oursRef);
            const Figures fs = Measure(c, n, noisy, RunSpeex(noisy), dSpeex, delayed(dSpeex));
            const Figures fw = Measure(c, n, noisy, RunWebrtc(noisy), dWebrtc, delayed(dWebrtc));
            std::printf("%-6s %4.0f | %6.1f %6.1f %6.1f   | %6.1f %6.1f %6.1f   | %6.1f %6.1f %6.1f   | %6.1f %6.1f %6.1f\n",
                        noise, snr, l0.na, l0.sa, l0.dSeg, l5.na, l5.sa, l5.dSeg, fs.na, fs.sa, fs.dSeg, fw.na,
                        fw.sa, fw.dSeg);
            SCOPED_TRACE(std::string(noise) + " at " + std::to_string(snr) + " dB");
            const bool broadband = std::string(noise) != "brown";
            if (broadband) {
                // Brown noise lies mostly below the pre-filter's edge, which both levels remove alike.
                EXPECT_GE(l5.na - l0.na, 4.0) << "level 5 deepens the attenuation";
            }
            if (snr == 5.0 && broadband) {
                // Floors pinned at the first measured figures less 1 dB (white: NA 11.4, SA 1.7,
                // dSeg 6.5; pink: NA 11.5, SA 2.2, dSeg 4.5).
                const bool white = std::string(noise) == "white";
                EXPECT_GE(l5.na, white ? 10.4 : 10.5);
                EXPECT_LE(l5.sa, white ? 2.7 : 3.0);
                EXPECT_GE(l5.dSeg, white ? 5.5 : 4.0);
                EXPECT_GE(l5.dSeg, std::max(fs.dSeg, fw.dSeg) - 3.0) << "within 3 dB of the better anchor";
            }
        }
    }
}

TEST(AnsGainRule, NoiseFlagOnSteadyNoiseAndAtSpeechOnset)
{
    const Corpus &c = Speech();
    // 4 s of white noise, then speech at 10 dB SNR over the same noise.
    const size_t lead = 4 * kRate;
    Pcm clean(lead, 0);
    clean.insert(clean.end(), c.clean.begin(), c.clean.end());
    const Pcm n = NoiseAt("ans_white_48000.raw", 10.0, clean.size());
    const Pcm noisy = Mix(clean, n);
    size_t onset = 0;
    for (size_t f = lead / kFrame; (f + 1) * kFrame <= clean.size(); ++f) {
        if (audio_metrics::Energy(&clean[f * kFrame], kFrame) > audio_metrics::Energy(&n[f * kFrame], kFrame)) {
            onset = f;
            break;
        }
    }
    ASSERT_GT(onset, 0u);
    void *h = Create(1);
    std::vector<uint32_t> flag;
    std::vector<float> gain20;
    RunAns(h, noisy, [&](size_t) {
        AnsCtrlRecord r = {};
        EXPECT_EQ(ANS_Control(h, ANS_CMD_GET_STATUS, &r), ANS_OK);
        flag.push_back(r.noiseFrame[0]);
        gain20.push_back(AnsDebugState(h)->chan[0].gain.g[20]);
    });
    size_t firstNoise = 0;
    while (firstNoise < flag.size() && flag[firstNoise] == 0u) {
        ++firstNoise;
    }
    size_t cleared = onset;
    while (cleared < flag.size() && flag[cleared] != 0u) {
        ++cleared;
    }
    const double q = 1.0; // strength 1
    std::printf("noise flag first set at frame %zu (%.2f s); speech onset at frame %zu, flag clear at %zu; band gain "
                "on noise %.3f\n",
                firstNoise, firstNoise * 0.016, onset, cleared, gain20[onset - 10]);
    EXPECT_LE(firstNoise, 187u) << "within 3 s";
    EXPECT_LE(cleared - onset, 5u);
    EXPECT_NEAR(gain20[onset - 10], 0.5 * q, 0.05) << "steady noise: the minimum gain";
    ANS_Delete(h);
}

} // namespace
