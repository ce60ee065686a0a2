// The webrtc-audio-processing back end: echo cancellation with the extended filter, noise
// suppression, adaptive digital gain, high-pass and voice detection on 10 ms blocks at 48 kHz.
// The library's headers are built with default visibility, as the library itself was: the
// option keys of webrtc::Config are statics of its inline templates, and only a default-visible
// copy can be bound to the library's own (the version script keeps every other name local).
#pragma GCC visibility push(default)
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#pragma GCC visibility pop

#include <vector>

#include "apa_backend.h"

namespace apa {
namespace {

constexpr int kRate = 48000;
// One 10 ms block at kRate: 48000 / 100 = 480 samples per channel. A StreamConfig derives the same
// frame count from its rate, so changing one constant means changing the other.
constexpr uint32_t kBlock = 480;
// The library's float interface works in -1..1 while callers pass 16-bit scale: 16384 goes in as
// 0.5, and Process multiplies by 32768 on the way back.
constexpr float kToUnit = 1.0f / 32768.0f;

// Level 1 and anything outside 0..3 land on moderate, so a stray 7 reads back from Query as 1.
webrtc::NoiseSuppression::Level NsLevel(int level)
{
    switch (level) {
        case 0: return webrtc::NoiseSuppression::kLow;
        case 2: return webrtc::NoiseSuppression::kHigh;
        case 3: return webrtc::NoiseSuppression::kVeryHigh;
        default: return webrtc::NoiseSuppression::kModerate;
    }
}

int NsLevelNumber(webrtc::NoiseSuppression::Level level)
{
    switch (level) {
        case webrtc::NoiseSuppression::kLow: return 0;
        case webrtc::NoiseSuppression::kHigh: return 2;
        case webrtc::NoiseSuppression::kVeryHigh: return 3;
        default: return 1;
    }
}

webrtc::EchoCancellation::SuppressionLevel Suppression(int level)
{
    switch (level) {
        case 0: return webrtc::EchoCancellation::kLowSuppression;
        case 2: return webrtc::EchoCancellation::kHighSuppression;
        default: return webrtc::EchoCancellation::kModerateSuppression;
    }
}

// Open has to succeed before any other call that touches apm_, which is null until then;
// MakeWebrtcBackend hands out opened instances only.
class WebrtcBackend final : public Backend {
public:
    WebrtcBackend(uint32_t chans, uint32_t refs) : chans_(chans), refs_(refs), in_(kRate, chans), rev_(kRate, refs)
    {
        scratch_.assign(static_cast<size_t>(chans + refs) * kBlock, 0.0f);
    }
    // Also runs after a failed Open, where apm_ is either null, which delete accepts, or created
    // but not fully set up.
    ~WebrtcBackend() override { delete apm_; }

    bool Open(const BackendSettings &s)
    {
        webrtc::Config config;
        // The Config takes ownership of the option objects given to Set, so they are not deleted
        // here.
        config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
        config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(s.delayAgnostic));
        apm_ = webrtc::AudioProcessing::Create(config);
        if (apm_ == nullptr) {
            return false;
        }
        // In order: capture in, capture out, reverse in, reverse out. Input and output formats
        // match, which lets Process work in place.
        webrtc::ProcessingConfig pc = {{in_, in_, rev_, rev_}};
        if (apm_->Initialize(pc) != webrtc::AudioProcessing::kNoError) {
            return false;
        }
        apm_->echo_cancellation()->enable_metrics(true);
        // Report depends on this: without delay logging GetDelayMetrics returns an error and
        // delayMs stays -1.
        apm_->echo_cancellation()->enable_delay_logging(true);
        apm_->voice_detection()->Enable(true);
        apm_->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
        // Recorded before Apply, so that Apply sees no change and does not send again the options
        // Create was just given.
        delayAgnostic_ = s.delayAgnostic;
        Apply(s);
        return apm_->echo_cancellation()->Enable(true) == webrtc::AudioProcessing::kNoError;
    }

    const char *Name() const override { return "webrtc"; }
    uint32_t Block() const override { return kBlock; }

    int Process(float *const *capture, const float *const *reverse) override
    {
        std::vector<float *> rev(refs_);
        std::vector<float *> cap(chans_);
        for (uint32_t r = 0; r < refs_; ++r) {
            // The scratch holds the reference channels first, then the capture channels. With refs
            // 2 and chans 2, capture channel 1 starts at (2 + 1) * 480 = 1440 of 1920 floats. The
            // caller's reverse planes are only read.
            rev[r] = &scratch_[static_cast<size_t>(r) * kBlock];
            for (uint32_t i = 0; i < kBlock; ++i) {
                rev[r][i] = reverse[r][i] * kToUnit;
            }
        }
        for (uint32_t c = 0; c < chans_; ++c) {
            cap[c] = &scratch_[static_cast<size_t>(refs_ + c) * kBlock];
            for (uint32_t i = 0; i < kBlock; ++i) {
                cap[c][i] = capture[c][i] * kToUnit;
            }
        }
        int rc = apm_->ProcessReverseStream(rev.data(), rev_, rev_, rev.data());
        // The reverse block is handed over just before the capture block it echoes in.
        apm_->set_stream_delay_ms(0);
        // With echo cancellation on, the library expects the stream delay to be set anew before
        // each ProcessStream call, so the line above belongs in every block.
        int rc2 = apm_->ProcessStream(cap.data(), in_, in_, cap.data());
        for (uint32_t c = 0; c < chans_; ++c) {
            for (uint32_t i = 0; i < kBlock; ++i) {
                capture[c][i] = cap[c][i] * 32768.0f;
            }
        }
        // An error from the far-end call takes precedence over one from the capture call; the
        // capture block is processed and copied back in either case.
        return rc != webrtc::AudioProcessing::kNoError ? rc : rc2;
    }

    void Apply(const BackendSettings &s) override
    {
        apm_->noise_suppression()->set_level(NsLevel(s.nsLevel));
        apm_->noise_suppression()->Enable(s.ns);
        apm_->gain_control()->Enable(s.agc);
        // The canceller has no switch for residual suppression alone, so residual off becomes the
        // lowest level. Query then reports suppression 0, even if 2 was requested, and applying
        // that answer with residual on would stay at low.
        apm_->echo_cancellation()->set_suppression_level(Suppression(s.residual ? s.suppression : 0));
        apm_->high_pass_filter()->Enable(s.hpf);
        // The extra options go out only on a change. Both are set again because the new Config
        // starts empty, and the extended filter must stay on.
        if (s.delayAgnostic != delayAgnostic_) {
            webrtc::Config config;
            config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
            config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(s.delayAgnostic));
            apm_->SetExtraOptions(config);
            delayAgnostic_ = s.delayAgnostic;
        }
        residual_ = s.residual;
    }

    BackendSettings Query() const override
    {
        BackendSettings s;
        s.ns = apm_->noise_suppression()->is_enabled();
        s.nsLevel = NsLevelNumber(apm_->noise_suppression()->level());
        s.agc = apm_->gain_control()->is_enabled();
        switch (apm_->echo_cancellation()->suppression_level()) {
            case webrtc::EchoCancellation::kLowSuppression: s.suppression = 0; break;
            case webrtc::EchoCancellation::kHighSuppression: s.suppression = 2; break;
            default: s.suppression = 1; break;
        }
        // Comes from the last Apply, since the library knows only the suppression level and 0
        // could mean either low or off.
        s.residual = residual_;
        s.hpf = apm_->high_pass_filter()->is_enabled();
        // The library has no query for the delay-agnostic mode: the last setting handed over.
        s.delayAgnostic = delayAgnostic_;
        return s;
    }

    void ResetEcho() override
    {
        // Re-initialising drops the adapted filters and the far-end buffer.
        webrtc::ProcessingConfig pc = {{in_, in_, rev_, rev_}};
        apm_->Initialize(pc);
    }

    BackendReport Report() override
    {
        BackendReport r;
        r.voice = apm_->voice_detection()->stream_has_voice();
        r.echo = apm_->echo_cancellation()->stream_has_echo();
        int median = 0;
        int std = 0;
        float poor = 0;
        // On an error the -1 default stands for an unknown delay; otherwise the median is passed
        // on, while the spread and the poor-delay fraction are dropped.
        if (apm_->echo_cancellation()->GetDelayMetrics(&median, &std, &poor) == webrtc::AudioProcessing::kNoError) {
            r.delayMs = median;
        }
        return r;
    }

private:
    uint32_t chans_;
    uint32_t refs_;
    // Shared by Open, Process and ResetEcho, so every call describes the same rate and channel
    // counts.
    webrtc::StreamConfig in_;
    webrtc::StreamConfig rev_;
    webrtc::AudioProcessing *apm_ = nullptr;
    std::vector<float> scratch_;
    bool delayAgnostic_ = false;
    bool residual_ = true;
};

}  // namespace

std::unique_ptr<Backend> MakeWebrtcBackend(uint32_t chans, uint32_t refs, const BackendSettings &s)
{
    auto b = std::make_unique<WebrtcBackend>(chans, refs);
    // On failure the half-opened object is destroyed here, and the null travels through
    // MakeBackend to its caller.
    if (!b->Open(s)) {
        return nullptr;
    }
    return b;
}

}  // namespace apa
