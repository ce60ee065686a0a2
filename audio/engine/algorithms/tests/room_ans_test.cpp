// The output task's noise suppressor on room signals: a held-out espeak-ng talker in sox white and
// pink noise and in babble, through the instance the output chain creates (two channels, the
// chain's switches, equaliser and minimum-gain level, the chain's input gain), beside speexdsp's
// preprocessor called directly on the same mixes. The suppressor's figures are taken against the
// same chain with its suppression switched off, so that the equaliser curves, which are not noise
// suppression, count for neither side: noise attenuation where the talker is silent, speech
// attenuation where the talker dominates.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ans_api.h"
#include "auds_ao_proc.h"
#include "room_quality_util.h"

namespace room_ans {

using room::Pcm;
constexpr size_t kFrame = ANS_FRAME_SAMPLES;
constexpr size_t kMask = 960;          // 20 ms, the frames of the talker's silence marks
constexpr size_t kChainDelay = 856;    // band split 88 + one 512-sample hop at 32 kHz
constexpr size_t kSkip = 2 * 48000;    // start-up of every processor
constexpr double kActiveRms = 1640.0;  // -26 dBFS active speech

struct Talker {
    Pcm clean;
    std::vector<bool> silent;    // per 20 ms: no speech at all
};

const Talker &Speech()
{
    static const Talker t = [] {
        Talker k;
        Pcm s = room::Signal("room_talker_48000.raw");
        s.resize(s.size() / kFrame * kFrame);
        k.clean = room::Scaled(s, kActiveRms / room::ActiveLevel(s, &k.silent));
        return k;
    }();
    return t;
}

// The chain's own instance, as the output task sets it up, and its settings.
struct ChainAns {
    void *handle = nullptr;
    AnsCtrlRecord settings = {};
    ChainAns()
    {
        EXPECT_EQ(AudsAoAnsInit(), 0u);
        EXPECT_EQ(AudAoAnsControl(ANS_CMD_GET_STATUS, &settings), ANS_OK);
        handle = settings.workArea;  // the handle is the start of the work area
    }
    ~ChainAns() { AudAoAnsDeInitForTest(); }
};

// The signal on both channels of an instance made like the chain's, in whole 16 ms blocks after
// the chain's input gain; the left channel's output.
Pcm RunChain(const AnsCtrlRecord &chain, const Pcm &in, uint32_t suppression)
{
    AnsCreateParam p = {};
    p.channels = 2;
    p.bandMode = ANS_BAND_MODE;
    p.memMode = ANS_MEM_SELF;
    uint32_t err = 1;
    void *h = ANS_Create(&p, &err);
    EXPECT_NE(h, nullptr);
    AnsCtrlRecord r = chain;
    r.ansSwitch = suppression;
    EXPECT_EQ(ANS_Control(h, ANS_CMD_SET_ANS_SWITCH, &r), ANS_OK);
    EXPECT_EQ(ANS_Control(h, ANS_CMD_SET_HP_SWITCH, &r), ANS_OK);
    EXPECT_EQ(ANS_Control(h, ANS_CMD_SET_LEVEL_ADAPT_SWITCH, &r), ANS_OK);
    EXPECT_EQ(ANS_Control(h, ANS_CMD_SET_TONE_NOTCH_SWITCH, &r), ANS_OK);
    EXPECT_EQ(ANS_Control(h, ANS_CMD_SET_ANS_EQ, &r), ANS_OK);
    EXPECT_EQ(ANS_Control(h, ANS_CMD_SET_AEQ_SWITCH, &r), ANS_OK);
    EXPECT_EQ(ANS_Control(h, ANS_CMD_SET_MIN_GAIN_LEVEL, &r), ANS_OK);
    EXPECT_EQ(ANS_Control(h, ANS_CMD_SET_LEVEL_RANGE, &r), ANS_OK);
    AudAoChainView view = {};
    AudAoGetChainView(&view);
    std::vector<int16_t> block(2 * kFrame), out(2 * kFrame);
    Pcm left(in.size() / kFrame * kFrame);
    for (size_t f = 0; (f + 1) * kFrame <= in.size(); ++f) {
        for (size_t i = 0; i < kFrame; ++i) {
            const int16_t x = room::Sat((static_cast<int64_t>(in[f * kFrame + i]) * view.SpkGain) >> 13);
            block[i] = block[kFrame + i] = x;
        }
        EXPECT_EQ(ANS_Process(h, block.data(), out.data(), static_cast<uint32_t>(kFrame), 1.0f), ANS_OK);
        std::copy(out.begin(), out.begin() + kFrame, left.begin() + static_cast<long>(f * kFrame));
    }
    ANS_Delete(h);
    return left;
}

Pcm RunSpeex(const Pcm &in)
{
    return room::RunSpeex(in, kFrame, SPEEX_PREPROCESS_SET_DENOISE);
}

struct Figures {
    double na;  // dB, where the talker is silent
    double sa;  // dB, where the talker dominates the noise
};

// ref is what the processor's linear path alone makes of the noisy mix, out what it makes with its
// suppression, both delay samples behind the mix.
Figures Measure(const Pcm &clean, const Pcm &noise, const Pcm &ref, const Pcm &out, size_t delay,
                const std::vector<bool> &silent)
{
    double refAbsent = 0, outAbsent = 0, refSpeech = 0, outSpeech = 0;
    for (size_t f = kSkip / kMask; f < silent.size() && (f + 1) * kMask + delay <= out.size(); ++f) {
        const double er = audio_metrics::Energy(&ref[f * kMask + delay], kMask);
        const double eo = audio_metrics::Energy(&out[f * kMask + delay], kMask);
        if (silent[f]) {
            refAbsent += er;
            outAbsent += eo;
        } else if (audio_metrics::Energy(&clean[f * kMask], kMask) >
                   audio_metrics::Energy(&noise[f * kMask], kMask)) {
            refSpeech += er;
            outSpeech += eo;
        }
    }
    return {10.0 * std::log10(refAbsent / outAbsent), 10.0 * std::log10(refSpeech / outSpeech)};
}

TEST(RoomAns, ChainSuppressorBesideSpeexdsp)
{
    const Talker &t = Speech();
    ChainAns chain;
    ASSERT_NE(chain.handle, nullptr);
    std::printf("chain suppressor: switch %u, high-pass %u, level adaptation %u, equaliser %u, AEQ %u, "
                "minimum-gain level %u\n",
                chain.settings.ansSwitch, chain.settings.hpSwitch, chain.settings.levelAdaptSwitch,
                chain.settings.eqSwitch, chain.settings.aeqSwitch, chain.settings.minGainLevel);
    const size_t dSpeex = audio_metrics::BestDelay(t.clean, RunSpeex(t.clean), 2000, 96000);
    room::PrintLoad("suppressor");
    std::printf("%-7s %4s | %-13s | %-13s | %s\n", "noise", "SNR", "ours NA/SA", "speex NA/SA", "NA margin");
    struct Case {
        const char *noise;
        double snr;
        bool naChecked;  // noise attenuation held against speexdsp's
        bool saChecked;  // speech attenuation at most 1 dB
    };
    const Case cases[] = {
        {"white", 5, true, false}, {"pink", 5, true, false}, {"babble", 5, false, false},
        {"white", 20, false, true}, {"pink", 20, false, true}, {"babble", 20, false, true},
    };
    for (const Case &c : cases) {
        const Pcm n = room::NoiseFor(std::string("room_") + c.noise + "_48000.raw", kActiveRms, c.snr, t.clean.size());
        const Pcm noisy = room::Mix(t.clean, n);
        const Figures ours = Measure(t.clean, n, RunChain(chain.settings, noisy, 0), RunChain(chain.settings, noisy, 1),
                                     kChainDelay, t.silent);
        Pcm noisyLate(dSpeex, 0);
        noisyLate.insert(noisyLate.end(), noisy.begin(), noisy.end());
        const Figures sp = Measure(t.clean, n, noisyLate, RunSpeex(noisy), dSpeex, t.silent);
        std::printf("%-7s %4.0f | %5.1f %5.1f   | %5.1f %5.1f   | %+5.1f\n", c.noise, c.snr, ours.na, ours.sa, sp.na,
                    sp.sa, ours.na - sp.na);
        SCOPED_TRACE(std::string(c.noise) + " at " + std::to_string(static_cast<int>(c.snr)) + " dB");
        if (c.naChecked) {
            EXPECT_GE(ours.na, sp.na - 1.0) << "noise attenuation within 1 dB of speexdsp's or deeper";
        }
        if (c.saChecked) {
            EXPECT_LE(ours.sa, 1.0) << "speech passes";
        }
    }
}

} // namespace room_ans
