// The speexdsp back end (multi-channel MDF echo canceller whose tail follows the echo path the
// settings announce, and one preprocessor per capture channel, the first one also suppressing
// residual echo), the passthrough back end, and the choice between the back ends.
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "apa_backend.h"
#include "apa_dsp.h"

namespace apa {

std::unique_ptr<Backend> MakeWebrtcBackend(uint32_t chans, uint32_t refs, const BackendSettings &s);

namespace {

constexpr uint32_t kFrame = 384;
constexpr int kRate = 48000;
// The filter's tail. With the delay estimator off the echo path is a device's own, short and
// fixed: 100 ms covers it and converges fastest. With it on the path is a PC's: a loudspeaker
// and a sound-server capture chain put the echo 60 to 200 ms behind the far end, with a room's
// reverberation after it, and a canceller leaves everything beyond its tail (measured on a
// 200 ms bulk delay: 2.2 dB with 200 ms, 19 dB with 300 ms; longer tails converge more slowly
// and lose on every path).
constexpr int kShortTailMs = 100;
constexpr int kLongTailMs = 300;
constexpr int TailSamples(bool longPath) { return kRate / 1000 * (longPath ? kLongTailMs : kShortTailMs); }

class SpeexBackend final : public Backend {
public:
    SpeexBackend(uint32_t chans, uint32_t refs) : chans_(chans), refs_(refs)
    {
        echo_ = MakeEcho(TailSamples(false));
        for (uint32_t c = 0; c < chans; ++c) {
            pre_.push_back(speex_preprocess_state_init(static_cast<int>(kFrame), kRate));
        }
        speex_preprocess_ctl(pre_[0], SPEEX_PREPROCESS_SET_ECHO_STATE, echo_);
        rec_.resize(static_cast<size_t>(chans) * kFrame);
        play_.resize(static_cast<size_t>(refs) * kFrame);
        out_.resize(static_cast<size_t>(chans) * kFrame);
        mono_.resize(kFrame);
    }
    ~SpeexBackend() override
    {
        for (SpeexPreprocessState *p : pre_) {
            speex_preprocess_state_destroy(p);
        }
        speex_echo_state_destroy(echo_);
    }

    const char *Name() const override { return "speex"; }
    uint32_t Block() const override { return kFrame; }

    int Process(float *const *capture, const float *const *reverse) override
    {
        for (uint32_t i = 0; i < kFrame; ++i) {
            for (uint32_t r = 0; r < refs_; ++r) {
                play_[i * refs_ + r] = ToPcm16(reverse[r][i]);
            }
            for (uint32_t c = 0; c < chans_; ++c) {
                rec_[i * chans_ + c] = ToPcm16(capture[c][i]);
            }
        }
        speex_echo_cancellation(echo_, rec_.data(), play_.data(), out_.data());
        for (uint32_t c = 0; c < chans_; ++c) {
            for (uint32_t i = 0; i < kFrame; ++i) {
                mono_[i] = out_[i * chans_ + c];
            }
            speex_preprocess_run(pre_[c], mono_.data());
            for (uint32_t i = 0; i < kFrame; ++i) {
                capture[c][i] = mono_[i];
            }
        }
        return 0;
    }

    void Apply(const BackendSettings &s) override
    {
        const int tail = TailSamples(s.delayAgnostic);
        if (tail != tail_) {
            // A new path: a filter of the length it needs, adapted from the start.
            SpeexEchoState *next = MakeEcho(tail);
            speex_preprocess_ctl(pre_[0], SPEEX_PREPROCESS_SET_ECHO_STATE, nullptr);
            speex_echo_state_destroy(echo_);
            echo_ = next;
        }
        settings_ = s;
        int ns = s.ns ? 1 : 0;
        int agc = s.agc ? 1 : 0;
        // Suppression in dB per noise level step.
        int noiseDb = -10 - 5 * s.nsLevel;
        int echoDb = s.residual ? (s.suppression == 0 ? -20 : (s.suppression == 2 ? -60 : -40)) : 0;
        for (SpeexPreprocessState *p : pre_) {
            speex_preprocess_ctl(p, SPEEX_PREPROCESS_SET_DENOISE, &ns);
            speex_preprocess_ctl(p, SPEEX_PREPROCESS_SET_AGC, &agc);
            speex_preprocess_ctl(p, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noiseDb);
        }
        speex_preprocess_ctl(pre_[0], SPEEX_PREPROCESS_SET_ECHO_STATE, s.residual ? echo_ : nullptr);
        speex_preprocess_ctl(pre_[0], SPEEX_PREPROCESS_SET_ECHO_SUPPRESS, &echoDb);
        speex_preprocess_ctl(pre_[0], SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE, &echoDb);
    }

    BackendSettings Query() const override
    {
        BackendSettings s = settings_;
        int v = 0;
        speex_preprocess_ctl(pre_[0], SPEEX_PREPROCESS_GET_DENOISE, &v);
        s.ns = v != 0;
        speex_preprocess_ctl(pre_[0], SPEEX_PREPROCESS_GET_AGC, &v);
        s.agc = v != 0;
        speex_preprocess_ctl(pre_[0], SPEEX_PREPROCESS_GET_NOISE_SUPPRESS, &v);
        s.nsLevel = (-v - 10) / 5;
        // No high-pass of its own: the setting is kept, not applied.
        return s;
    }

    void ResetEcho() override { speex_echo_state_reset(echo_); }
    // The MDF filter spans the whole tail and re-adapts to a moved echo within it; a restart
    // would only throw its slow convergence away.
    bool FollowsBulkDelay() const override { return true; }

    BackendReport Report() override
    {
        // Its voice detector is a stand-in of speexdsp's own: no voice flag from this back end.
        return {};
    }

private:
    SpeexEchoState *MakeEcho(int tail)
    {
        SpeexEchoState *e = speex_echo_state_init_mc(static_cast<int>(kFrame), tail, static_cast<int>(chans_),
                                                     static_cast<int>(refs_));
        int rate = kRate;
        speex_echo_ctl(e, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        tail_ = tail;
        return e;
    }

    uint32_t chans_;
    uint32_t refs_;
    int tail_ = 0;
    SpeexEchoState *echo_;
    std::vector<SpeexPreprocessState *> pre_;
    std::vector<int16_t> rec_, play_, out_, mono_;
    BackendSettings settings_;
};

class PassthroughBackend final : public Backend {
public:
    const char *Name() const override { return "passthrough"; }
    uint32_t Block() const override { return kFrame; }
    int Process(float *const *, const float *const *) override { return 0; }
    void Apply(const BackendSettings &s) override { settings_ = s; }
    BackendSettings Query() const override { return settings_; }
    void ResetEcho() override {}
    bool FollowsBulkDelay() const override { return true; }
    BackendReport Report() override { return {}; }

private:
    BackendSettings settings_;
};

}  // namespace

std::unique_ptr<Backend> MakeBackend(BackendKind kind, uint32_t chans, uint32_t refs, const BackendSettings &s)
{
    std::unique_ptr<Backend> b;
    switch (kind) {
        case BackendKind::kWebrtc: return MakeWebrtcBackend(chans, refs, s);
        case BackendKind::kSpeex: b = std::make_unique<SpeexBackend>(chans, refs); break;
        case BackendKind::kPassthrough: b = std::make_unique<PassthroughBackend>(); break;
    }
    b->Apply(s);
    return b;
}

BackendKind BackendFromEnvironment()
{
    const char *v = std::getenv("VYRA_APA_BACKEND");
    if (v != nullptr && std::strcmp(v, "speex") == 0) {
        return BackendKind::kSpeex;
    }
    if (v != nullptr && std::strcmp(v, "passthrough") == 0) {
        return BackendKind::kPassthrough;
    }
    return BackendKind::kWebrtc;
}

const char *BackendVersion(BackendKind kind)
{
    switch (kind) {
        case BackendKind::kSpeex: return "APACtrl speexdsp 1.2.1";
        case BackendKind::kPassthrough: return "APACtrl passthrough";
        default: return "APACtrl webrtc-audio-processing 0.3";
    }
}

}  // namespace apa
