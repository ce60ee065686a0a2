// The output chain on real signals: espeak-ng speech in sox pink noise at 10 dB SNR through the
// running output task with the suppressor, the gain control and the voice enhancement on, its
// noise attenuation where speech is absent and its speech attenuation where speech dominates
// printed beside the same signal through the suppressor alone; and with every stage off, the
// main output is the input, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ans_api.h"
#include "ans_test_util.h"
#include "ao_task_fixture.h"
#include "aud_msg_ids.h"
#include "audio_metrics.h"

namespace {

using audio_metrics::Pcm;
constexpr size_t kFrame = 384u;
constexpr size_t kMask = 960u;  // 20 ms
constexpr double kActiveRms = 1640.0;

struct Corpus {
    Pcm clean;
    Pcm noise;
    Pcm noisy;
    std::vector<bool> active;  // per 20 ms frame
};

Pcm Scale(const Pcm &x, double g)
{
    Pcm y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, x[i] * g))));
    }
    return y;
}

double Rms(const Pcm &x)
{
    return std::sqrt(audio_metrics::Energy(x.data(), x.size()) / static_cast<double>(x.size()));
}

const Corpus &Signals()
{
    static Corpus c = [] {
        Corpus k;
        Pcm s = ans_test::Signal("ans_speech_48000.raw");
        s.resize(std::min<size_t>(s.size(), 8u * 48000u) / kMask * kMask);
        double maxE = 0.0, act = 0.0;
        size_t n = 0;
        for (size_t f = 0; f < s.size() / kMask; ++f) {
            maxE = std::max(maxE, audio_metrics::Energy(&s[f * kMask], kMask));
        }
        for (size_t f = 0; f < s.size() / kMask; ++f) {
            const double e = audio_metrics::Energy(&s[f * kMask], kMask);
            k.active.push_back(e >= maxE * 1e-3);
            if (k.active.back()) {
                act += e;
                n += kMask;
            }
        }
        k.clean = Scale(s, kActiveRms / std::sqrt(act / static_cast<double>(n)));
        const Pcm raw = ans_test::Signal("ans_pink_48000.raw");  // sox, repeatable
        Pcm noise(k.clean.size());
        for (size_t i = 0; i < noise.size(); ++i) {
            noise[i] = raw[i % raw.size()];
        }
        k.noise = Scale(noise, kActiveRms / std::pow(10.0, 10.0 / 20.0) / Rms(noise));
        k.noisy.resize(k.clean.size());
        for (size_t i = 0; i < k.clean.size(); ++i) {
            k.noisy[i] = static_cast<int16_t>(std::max(-32768, std::min(32767, k.clean[i] + k.noise[i])));
        }
        return k;
    }();
    return c;
}

struct Figures {
    double na;  // dB of noise removed where speech is absent
    double sa;  // dB of speech removed where it dominates
};

Figures Measure(const Corpus &c, const Pcm &out, size_t delay)
{
    double inA = 0, outA = 0, inS = 0, outS = 0;
    const size_t skip = 48000u / kMask;  // the first second
    for (size_t f = skip; f < c.active.size() && (f + 1) * kMask + delay <= out.size(); ++f) {
        const double ex = audio_metrics::Energy(&c.noisy[f * kMask], kMask);
        const double ey = audio_metrics::Energy(&out[f * kMask + delay], kMask);
        if (!c.active[f]) {
            inA += ex;
            outA += ey;
        } else if (audio_metrics::Energy(&c.clean[f * kMask], kMask) > audio_metrics::Energy(&c.noise[f * kMask], kMask)) {
            inS += ex;
            outS += ey;
        }
    }
    return Figures{10.0 * std::log10(inA / std::max(outA, 1.0)), 10.0 * std::log10(inS / std::max(outS, 1.0))};
}

class AoChainQuality : public audtest::AoTaskFixture {
protected:
    // The signal through the decode site onto MAINOUT_L/R, one period per frame; MAINOUT_L as
    // the library got it.
    Pcm Play(const Pcm &in)
    {
        const uint32_t l = AUD_INPUT_E_DEC01_L, r = AUD_INPUT_E_DEC01_L + 1u;
        EXPECT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_L, &l, 1u, 1u), 0u);
        EXPECT_EQ(AudAoSetDecOutMap(AUD_OUTPUT_E_MAINOUT_R, &r, 1u, 1u), 0u);
        Pcm out;
        for (size_t at = 0; at + kFrame <= in.size(); at += kFrame) {
            const std::vector<int16_t> f(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + kFrame));
            audtest::PostDecodeFrame(1u, f, f);
            hal_->Run(1u);
            const std::vector<int16_t> got = hal_->Last(AUD_OUTPUT_E_MAINOUT_L);
            out.insert(out.end(), got.begin(), got.end());
        }
        return out;
    }
    void Switch(uint32_t cpu, uint32_t ans, uint32_t agc, uint32_t ve)
    {
        const uint8_t rec[24] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(cpu), 0, 0, 0,
                                 static_cast<uint8_t>(cpu), 0, 0, 0, 0, 0, 0, 0};
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_SLAVE_CPU_INFO;
        m.sdwParam1 = reinterpret_cast<intptr_t>(rec);
        m.sdwParam2 = 24;
        ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, &m, 1u), 0u);
        Sync();
        const uint32_t v[3] = {ans, agc, ve};
        ASSERT_EQ(AudAoSetAoInfo(2u, &v[0]), static_cast<int32_t>(0xF100u));
        ASSERT_EQ(AudAoSetAoInfo(3u, &v[1]), static_cast<int32_t>(0xF100u));
        ASSERT_EQ(AudAoSetAoInfo(0u, &v[2]), static_cast<int32_t>(0xF100u));
    }
};

TEST_F(AoChainQuality, WithEveryStageOffTheMainOutputIsTheInput)
{
    (void)Start();
    Switch(1u, 0u, 0u, 0u);
    const Corpus &c = Signals();
    const Pcm in(c.noisy.begin(), c.noisy.begin() + 200 * static_cast<long>(kFrame));
    const Pcm out = Play(in);
    // The decode site's queue holds the frame for the period it was posted in or the next.
    const size_t d = audio_metrics::BestDelay(in, out, 2u * kFrame, 20000u);
    EXPECT_EQ(d % kFrame, 0u);
    ASSERT_GE(out.size(), in.size());
    const Pcm aligned(out.begin() + static_cast<long>(d), out.begin() + static_cast<long>(d + in.size() - 2u * kFrame));
    const Pcm want(in.begin(), in.begin() + static_cast<long>(in.size() - 2u * kFrame));
    EXPECT_EQ(aligned, want);
}

TEST_F(AoChainQuality, TheChainKeepsTheSuppressorsWorkOnSpeechInPinkNoise)
{
    (void)Start();
    const Corpus &c = Signals();
    Switch(1u, 1u, 1u, 1u);
    const Pcm chain = Play(c.noisy);
    // The suppressor alone on the same input, with the same Q13 input gain and equaliser switch.
    void *h = ans_test::Create(1u);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ans_test::Command(h, ANS_CMD_SET_ANS_EQ, [](AnsCtrlRecord &r) { r.eqSwitch = 1u; }), ANS_OK);
    const Pcm alone = ans_test::RunAns(h, Scale(c.noisy, 4607.0 / 8192.0));
    (void)ANS_Delete(h);
    const size_t dChain = audio_metrics::BestDelay(c.clean, chain, 4u * kFrame + 2000u);
    const size_t dAlone = audio_metrics::BestDelay(c.clean, alone, 2000u);
    const Figures fc = Measure(c, chain, dChain);
    const Figures fa = Measure(c, alone, dAlone);
    std::printf("chain (ANS + AGC + VE): noise attenuation %.1f dB, speech attenuation %.1f dB, delay %zu\n", fc.na, fc.sa,
                dChain);
    std::printf("suppressor alone:       noise attenuation %.1f dB, speech attenuation %.1f dB, delay %zu\n", fa.na, fa.sa,
                dAlone);
    // The chain's gains move both figures together; the contrast between them is the
    // suppression, which the chain must keep.
    EXPECT_GT(fc.na - fc.sa, (fa.na - fa.sa) - 3.0);
    EXPECT_GT(fa.na - fa.sa, 3.0);
}

}  // namespace
