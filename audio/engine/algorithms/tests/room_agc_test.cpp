// The automixer's conference gain control on a held-out talker: after a quiet start (-40 or -30
// dBFS), steps down from a loud talker to -22..-28 dBFS, a steady talker at -20 dBFS and a step up
// from -40 to -10 dBFS, the time until its gain stays within 1 dB of where it ends, beside
// webrtc-audio-processing's adaptive digital AGC run on the same frames; and the samples it clips
// where the input had none (speexdsp's AGC beside).
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "auds_agc.h"
#include "room_quality_util.h"

namespace room_agc {

using room::Pcm;
constexpr size_t kFrame = 384;         // the automixer's 8 ms frames
constexpr size_t kBlock = 480;         // webrtc's 10 ms
constexpr size_t kWindow = 2 * 48000;  // 2 s gain windows
constexpr size_t kHop = 48000 / 4;
constexpr double kTolDb = 1.0;
constexpr size_t kBeforeStep = 8 * 48000;

// The talker at the given active speech level. A loud talker's peaks reach full scale in the
// input itself.
Pcm TalkerAt(double dbfs)
{
    const Pcm t = room::Signal("room_talker_48000.raw");
    return room::Scaled(t, 32768.0 * std::pow(10.0, dbfs / 20.0) / room::ActiveLevel(t));
}

Pcm RunOurs(const Pcm &in)
{
    EXPECT_EQ(AudAgcInit(), 0u);
    Pcm out(in.size() / kFrame * kFrame, 0);
    for (size_t at = 0; at + kFrame <= out.size(); at += kFrame) {
        EXPECT_EQ(AudAgcProcess(1, in.data() + at, 5, kFrame, out.data() + at), 0u);
    }
    AudAgcDeInit();
    return out;
}

Pcm RunWebrtc(const Pcm &in)
{
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    const webrtc::StreamConfig mono(room::kRate, 1);
    const webrtc::ProcessingConfig pc = {{mono, mono, mono, mono}};
    EXPECT_EQ(apm->Initialize(pc), webrtc::AudioProcessing::kNoError);
    apm->high_pass_filter()->Enable(false);
    EXPECT_EQ(apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital), 0);
    EXPECT_EQ(apm->gain_control()->Enable(true), 0);
    Pcm out(in.size() / kBlock * kBlock);
    std::vector<float> buf(kBlock);
    for (size_t at = 0; at + kBlock <= out.size(); at += kBlock) {
        for (size_t i = 0; i < kBlock; ++i) {
            buf[i] = in[at + i] / 32768.0f;
        }
        float *ch[1] = {buf.data()};
        EXPECT_EQ(apm->ProcessStream(ch, mono, mono, ch), webrtc::AudioProcessing::kNoError);
        for (size_t i = 0; i < kBlock; ++i) {
            out[at + i] = room::Sat(std::round(buf[i] * 32768.0f));
        }
    }
    return out;
}

// The delay of a processor's output, found past the talker's lead-in silence.
size_t DelayAfterLeadIn(const Pcm &in, const Pcm &out)
{
    const size_t from = room::kRate;
    const Pcm a(in.begin() + static_cast<long>(from), in.begin() + static_cast<long>(from + room::kRate));
    const Pcm b(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(from + room::kRate + 2048));
    return audio_metrics::BestDelay(a, b, 2048, room::kRate / 2);
}

bool FullScale(int16_t s)
{
    return s == 32767 || s == -32768;
}

// The output's full-scale samples whose input sample, `delay` earlier, was not at full scale.
int AddedClips(const Pcm &in, const Pcm &out, size_t delay)
{
    int n = 0;
    for (size_t i = delay; i < out.size(); ++i) {
        n += FullScale(out[i]) && !FullScale(in[i - delay]) ? 1 : 0;
    }
    return n;
}

// Seconds after `from` until the gain stays within kTolDb of where it ends. The gain is read as
// output over input energy in the two seconds before each quarter second (the output `delay`
// samples late), long enough that a syllable's loudness does not count as a gain change.
double SettleSeconds(const Pcm &in, const Pcm &out, size_t delay, size_t from, double *finalDb)
{
    std::vector<double> gain;
    std::vector<size_t> at;
    for (size_t t = from + kWindow; t + delay <= out.size() && t <= in.size(); t += kHop) {
        const double ei = audio_metrics::Energy(&in[t - kWindow], kWindow);
        const double eo = audio_metrics::Energy(&out[t - kWindow + delay], kWindow);
        if (ei <= 0.0 || eo <= 0.0) {
            continue;
        }
        gain.push_back(10.0 * std::log10(eo / ei));
        at.push_back(t);
    }
    *finalDb = 0.0;
    if (gain.empty()) {
        return -1.0;
    }
    // Where it ends: the median of the last four seconds' readings.
    std::vector<double> tail;
    for (size_t i = 0; i < gain.size(); ++i) {
        if (at[i] + 4 * room::kRate >= at.back()) {
            tail.push_back(gain[i]);
        }
    }
    std::nth_element(tail.begin(), tail.begin() + static_cast<long>(tail.size() / 2), tail.end());
    const double last = tail[tail.size() / 2];
    *finalDb = last;
    size_t settled = gain.size();
    while (settled > 0 && std::fabs(gain[settled - 1] - last) <= kTolDb) {
        --settled;
    }
    const size_t t = settled < gain.size() ? at[settled] : at.back();
    return static_cast<double>(t - from) / room::kRate;
}

struct Case {
    const char *name;
    double firstDbfs;
    double secondDbfs;    // the level after the step; the same as the first for no step
    double finalLow;      // dB, the range the gain must end in
    double finalHigh;
};

TEST(RoomAgc, SettlesAsFastAsWebrtcAndAddsNoClip)
{
    room::PrintLoad("gain control");
    std::printf("%-16s | %-24s | %-24s | %s\n", "active level", "ours settle/gain/clipped", "webrtc settle/gain/clipped",
                "speexdsp clipped");
    const Case cases[] = {
        // A quiet talker gets the conference instances' whole lift (+8 dB), a loud one is brought
        // down, and one between is lifted part of the way. The steps down start from talkers
        // whose peaks the gain control pulls in, and end where the speech peaks lie about at the
        // lower threshold (-22 dBFS) or well below it.
        {"-40 dBFS", -40.0, -40.0, 7.0, 8.5},
        {"-30 dBFS", -30.0, -30.0, 6.0, 8.5},
        {"-20 dBFS", -20.0, -20.0, -2.0, 3.0},
        {"-10 -> -25 dBFS", -10.0, -25.0, 1.0, 8.5},
        {"-6 -> -25 dBFS", -6.0, -25.0, 1.0, 8.5},
        {"-14 -> -25 dBFS", -14.0, -25.0, 1.0, 8.5},
        {"-10 -> -22 dBFS", -10.0, -22.0, -1.0, 6.0},
        {"-10 -> -28 dBFS", -10.0, -28.0, 3.0, 8.5},
        {"-40 -> -10 dBFS", -40.0, -10.0, -12.0, -1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pcm in = TalkerAt(c.firstDbfs);
        size_t step = 0;
        if (c.secondDbfs != c.firstDbfs) {
            in.resize(kBeforeStep);  // time to settle at the first level
            step = in.size();
            const Pcm second = TalkerAt(c.secondDbfs);
            in.insert(in.end(), second.begin(), second.end());
        }
        const Pcm ours = RunOurs(in);
        const Pcm ref = RunWebrtc(in);
        const Pcm sp = room::RunSpeex(in, kFrame, SPEEX_PREPROCESS_SET_AGC);
        const size_t dOurs = kFrame;  // the gain control's look-ahead: one frame
        const size_t dSpeex = DelayAfterLeadIn(in, sp);
        double gOurs = 0.0, gRef = 0.0;
        const double tOurs = SettleSeconds(in, ours, dOurs, step, &gOurs);
        const double tRef = SettleSeconds(in, ref, 0, step, &gRef);
        const int cOurs = AddedClips(in, ours, dOurs), cRef = AddedClips(in, ref, 0), cSp = AddedClips(in, sp, dSpeex);
        std::printf("%-16s | %6.1f s %+5.1f dB %4d | %6.1f s %+5.1f dB %4d | %6d\n", c.name, tOurs, gOurs, cOurs, tRef,
                    gRef, cRef, cSp);
        ASSERT_GE(tRef, 0.0);
        EXPECT_LE(tOurs, tRef + 1.0) << "settled within webrtc's time and a second";
        EXPECT_EQ(cOurs, 0) << "no clipped sample added";
        EXPECT_GE(gOurs, c.finalLow) << "the gain ends where the level asks for";
        EXPECT_LE(gOurs, c.finalHigh) << "the gain ends where the level asks for";
    }
}

} // namespace room_agc
