// Real signals through the voice library: espeak-ng talkers, echoes through synthetic rooms made
// with sox, and sox noises. Each figure is printed beside its anchors from the same run: the
// unprocessed input, webrtc-audio-processing called directly and speexdsp called directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apa_d_api.h"
#include "apa_instance.h"
#include "apa_param_record.h"
#include "audio_metrics.h"
#include "aec_direct.h"
#include "echo_metrics.h"
#include "room_echo.h"
#include "vyra_test_paths.h"

namespace am = audio_metrics;

namespace {

constexpr int kRate = 48000;
// At 48 kHz a frame of 384 samples lasts 8 ms. The library, the aux canceller and the shifter are
// fed in these frames.
constexpr size_t kFrame = 384;
constexpr size_t kSkip = 2 * kRate;  // convergence window
// The metrics work on blocks of 480 samples (10 ms), which do not line up with the 384-sample
// processing frames. The frame lists hold block indices, so index f stands for the samples from f
// * 480 on, as LevelDb reads them.
constexpr size_t kMeasure = 480;

am::Pcm Signal(const char *name)
{
    am::Pcm pcm = am::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/" + name);
    // An EXPECT does not stop the test, so a file that is missing or empty is reported by name and
    // an empty signal still goes back to the caller.
    EXPECT_FALSE(pcm.empty()) << name;
    return pcm;
}

// The far end through a room of the given reverberation, its echo 30 ms behind.
am::Pcm Echo(const am::Pcm &far, double rt60, uint32_t seed)
{
    // The delay is passed in samples: 48000 * 30 / 1000 = 1440.
    return am::Convolve(far, am::RoomResponse(rt60, kRate, kRate * 30 / 1000, 0.25, seed));
}

// Collect is given no pointer to its caller's data, so the output has to gather in a global.
// ThroughLibrary empties it before its first frame and returns a copy; the other tests that
// register Collect leave their output in it, so without that clear a run would start with old
// samples.
am::Pcm g_collected;
int32_t Collect(uint32_t, uint32_t, const int16_t *s, uint32_t n, uint32_t)
{
    g_collected.insert(g_collected.end(), s, s + n);
    return 0;
}

// The defaults, written {} at the call sites, are noise suppression on and gain control off. The
// same value goes to the library and to the direct webrtc run, so that the two stay comparable.
struct Switches {
    bool ns = true;
    bool agc = false;
};

// mic and ref through the library's instance on the back end named; the output's delay
// against the input comes back in *delay.
am::Pcm ThroughLibrary(const char *backend, const am::Pcm &mic, const am::Pcm &ref, Switches sw, size_t *delay,
                       uint32_t *converged = nullptr)
{
    // The name is set before ApaComInit and ApaPreCreate so that the instance made next gets this
    // back end. The final 1 lets it replace the value left by an earlier call, which is needed
    // because one test switches between back ends in the same process.
    setenv("VYRA_APA_BACKEND", backend, 1);
    ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr);
    uint32_t h = ApaPreCreate(1, 1, Collect);
    EXPECT_NE(h, 0u);
    auto rec = std::make_unique<AudApaParamRecord>();
    std::memset(rec.get(), 0, sizeof(*rec));
    rec->nsSwitch = sw.ns ? 1 : 0;
    rec->nsMode = 1;
    rec->nsDynGain = sw.agc ? 1 : 0;
    rec->nlpSwitch = 1;
    rec->hpSwitch = 1;
    EXPECT_EQ(ApaPreControl(h, APA_CMD_SET_PARAMS, rec.get()), 0);
    g_collected.clear();
    // The buffer covers all slots but only two are written: the microphone from index 0 and the
    // reference from kRefOffset. Samples go in as floats on the 16-bit scale, without division by
    // 32768.
    std::vector<float> frame(apa::kMaxSlots * apa::kSlotLen, 0.0f);
    // Only whole frames are processed: 1000 input samples would give 1000 / 384 * 384 = 768, and
    // the remaining 232 would be dropped.
    size_t n = mic.size() / kFrame * kFrame;
    for (size_t at = 0; at < n; at += kFrame) {
        for (size_t i = 0; i < kFrame; ++i) {
            frame[i] = mic[at + i];
            // A reference shorter than the microphone signal is continued with zeros, so the two
            // may differ in length.
            frame[apa::kRefOffset + i] = at + i < ref.size() ? ref[at + i] : 0;
        }
        EXPECT_EQ(ApaPreProcessLen(h, frame.data(), kFrame, 14, nullptr), 0);
    }
    // The record last carried the parameters; zeroing it keeps those values from being mistaken
    // for status.
    std::memset(rec.get(), 0, sizeof(*rec));
    EXPECT_EQ(ApaPreControl(h, APA_CMD_GET_AEC_STATUS, rec.get()), 0);
    if (converged != nullptr) {
        // The count is read 56 bytes into rsv760, the same place ConvergedFramesCounter reads it.
        // Copying bytes avoids any demand on alignment or type.
        std::memcpy(converged, rec->rsv760 + (816 - 760), 4);
    }
    // The status read above needs the handle, so the instance is deleted after it. The delay
    // reported next is one frame, 384 samples, on the webrtc back end and 0 on the others; callers
    // pass it on to the metrics, which would otherwise compare blocks 8 ms apart.
    ApaPreDel(h);
    *delay = std::strcmp(backend, "webrtc") == 0 ? kFrame : 0;
    return g_collected;
}

// The same through webrtc-audio-processing itself, with the settings the library uses.
am::Pcm WebrtcDirect(const am::Pcm &mic, const am::Pcm &ref, Switches sw)
{
    am::ApmSettings s;
    s.ns = sw.ns;
    s.agc = sw.agc;
    return am::ApmDirect(mic, ref, s);
}

// speexdsp's MDF and preprocessor called directly on 384-sample frames, at their own levels.
am::Pcm SpeexDirect(const am::Pcm &mic, const am::Pcm &ref, bool echo = true)
{
    am::SpeexSettings s;
    s.echo = echo;
    // The qualified name selects the helper in audio_metrics, not this wrapper of the same name.
    return am::SpeexDirect(mic, ref, s);
}

TEST(ApaQuality, FarEndSingleTalkErle)
{
    am::Pcm far = Signal("far_48000.raw");
    std::printf("%-8s %10s %10s %10s %10s %10s\n", "RT60", "input", "lib-webrtc", "webrtc", "lib-speex", "speex");
    for (double rt60 : {0.150, 0.300}) {
        am::Pcm mic = Echo(far, rt60, 11);
        // The blocks are picked once from the microphone signal, and all five figures use them, so
        // pauses and the first two seconds count for none of them.
        std::vector<size_t> frames = am::ActiveFrames(mic, kMeasure, kSkip);
        size_t dw = 0;
        size_t ds = 0;
        am::Pcm libW = ThroughLibrary("webrtc", mic, far, {}, &dw);
        am::Pcm libS = ThroughLibrary("speex", mic, far, {}, &ds);
        am::Pcm dirW = WebrtcDirect(mic, far, {});
        am::Pcm dirS = SpeexDirect(mic, far);
        // The microphone signal is measured against itself, so this column is the 0 dB anchor.
        double eInput = am::EnergyRatioDb(mic, mic, frames, kMeasure, 0);
        double eLibW = am::EnergyRatioDb(mic, libW, frames, kMeasure, dw);
        double eDirW = am::EnergyRatioDb(mic, dirW, frames, kMeasure, 0);
        double eLibS = am::EnergyRatioDb(mic, libS, frames, kMeasure, ds);
        double eDirS = am::EnergyRatioDb(mic, dirS, frames, kMeasure, 0);
        std::printf("%-8.0f %10.2f %10.2f %10.2f %10.2f %10.2f   (ERLE dB)\n", rt60 * 1000, eInput, eLibW, eDirW,
                    eLibS, eDirS);
        // 20 dB means that at most a hundredth of the echo's energy is left, 12 dB about a
        // sixteenth.
        EXPECT_GE(eLibW, 20.0) << "RT60 " << rt60;
        EXPECT_GE(eLibS, 12.0) << "RT60 " << rt60;
        // The bound works both ways: a library result more than 1 dB better than the direct call
        // fails as well.
        EXPECT_NEAR(eLibW, eDirW, 1.0) << "the glue must not cost the webrtc canceller";
    }
}

TEST(ApaQuality, NearEndSingleAndDoubleTalk)
{
    am::Pcm near = Signal("near_48000.raw");
    am::Pcm far = Signal("far_48000.raw");
    am::Pcm silent(near.size(), 0);
    std::vector<size_t> speech = am::ActiveFrames(near, kMeasure, kSkip);
    size_t d = 0;
    // With a silent reference there is no echo to remove, so whatever energy is missing in the
    // output was taken from the near-end talker.
    am::Pcm single = ThroughLibrary("webrtc", near, silent, {}, &d);
    double att = am::EnergyRatioDb(near, single, speech, kMeasure, d);
    am::Pcm singleDirect = WebrtcDirect(near, silent, {});
    double attDirect = am::EnergyRatioDb(near, singleDirect, speech, kMeasure, 0);
    std::printf("near-end attenuation: library %.2f dB, webrtc direct %.2f dB\n", att, attDirect);
    // 6 dB allows the output energy to fall to about a quarter of the input. Only the library is
    // held to it; the direct figure is printed for comparison.
    EXPECT_LE(att, 6.0);

    am::Pcm echo = Echo(far, 0.150, 11);
    am::Pcm mic = am::Add(echo, near);
    am::Pcm both = ThroughLibrary("webrtc", mic, far, {}, &d);
    am::Pcm bothDirect = WebrtcDirect(mic, far, {});
    // Energy cannot tell the near end from the echo when both are present, so the outputs are
    // compared with the clean near-end signal instead. The unprocessed mixture gives the starting
    // value.
    double rInput = am::NormalisedCorrelation(near, mic, speech, kMeasure, 0);
    double rLib = am::NormalisedCorrelation(near, both, speech, kMeasure, d);
    double rDirect = am::NormalisedCorrelation(near, bothDirect, speech, kMeasure, 0);
    std::printf("double talk, near-end correlation: input %.3f, library %.3f, webrtc direct %.3f\n", rInput, rLib,
                rDirect);
    // The bound is one-sided: the library may keep the near end better than the direct call by any
    // margin, but worse by no more than 0.05.
    EXPECT_GE(rLib, rDirect - 0.05) << "the glue must keep the near end as the canceller does";
}

TEST(ApaQuality, NoiseSuppressionAtFiveDb)
{
    am::Pcm near = Signal("near_48000.raw");
    am::Pcm silent(near.size(), 0);
    std::printf("%-6s %10s %10s %10s %10s\n", "noise", "input", "lib-webrtc", "webrtc", "speex");
    for (const char *noise : {"white_48000.raw", "pink_48000.raw"}) {
        am::Pcm mic = am::MixAtSnr(near, Signal(noise), 5.0);
        size_t d = 0;
        am::Pcm lib = ThroughLibrary("webrtc", mic, silent, {}, &d);
        am::Pcm dir = WebrtcDirect(mic, silent, {});
        // With echo set to false the speexdsp run shows noise suppression without its echo
        // canceller.
        am::Pcm spx = SpeexDirect(mic, silent, false);
        // The score of the noisy input is subtracted from the three results, so they are gains: an
        // input at 3 dB and an output at 9 dB would print as 6.
        double in = am::SegmentalSnr(near, mic, kRate, 0);
        double sLib = am::SegmentalSnr(near, lib, kRate, d) - in;
        double sDir = am::SegmentalSnr(near, dir, kRate, 0) - in;
        double sSpx = am::SegmentalSnr(near, spx, kRate, 0) - in;
        // The precision in %-6.5s cuts the file name to five characters, so the rows read "white"
        // and "pink_".
        std::printf("%-6.5s %10.2f %10.2f %10.2f %10.2f   (segSNR, gains in dB)\n", noise, in, sLib, sDir, sSpx);
        EXPECT_NEAR(sLib, sDir, 1.0) << noise;
    }
}

// The echo-path check's replay: 3072 frames through ApaPreProcess; the "converged frames"
// counter rises past 153 when the canceller converges, not for an unrelated reference.
TEST(ApaQuality, ConvergedFramesCounter)
{
    am::Pcm far = Signal("far_48000.raw");
    am::Pcm echo = Echo(far, 0.150, 5);
    am::Pcm unrelated = Signal("white_48000.raw");
    for (const char *backend : {"webrtc", "speex"}) {
        setenv("VYRA_APA_BACKEND", backend, 1);
        ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr);
        uint32_t rise[2] = {};
        // The related case runs first and fills rise[1], the unrelated one fills rise[0]. Each has
        // an instance of its own, so what the canceller learned from the real reference does not
        // reach the second run.
        for (int related = 1; related >= 0; --related) {
            uint32_t h = ApaPreCreate(1, 1, Collect);
            auto rec = std::make_unique<AudApaParamRecord>();
            std::memset(rec.get(), 0, sizeof(*rec));
            rec->nlpSwitch = 1;
            ApaPreControl(h, APA_CMD_SET_PARAMS, rec.get());
            ApaPreControl(h, APA_CMD_RESET_AEC, rec.get());
            ApaPreControl(h, APA_CMD_GET_STATUS, rec.get());
            uint32_t before;
            // The counter is read before the replay and again after it, and only the difference is
            // judged, so it need not start at zero.
            std::memcpy(&before, rec->rsv760 + (816 - 760), 4);
            const am::Pcm &ref = related != 0 ? far : unrelated;
            std::vector<float> frame(apa::kMaxSlots * apa::kSlotLen, 0.0f);
            for (size_t f = 0; f < 3072; ++f) {
                // 3072 frames are 1179648 samples, about 24.6 s, so the signals are repeated as
                // needed. The modulus is the length less one frame, which keeps at + i inside echo
                // for every i up to 383.
                size_t at = (f * kFrame) % (echo.size() - kFrame);
                for (size_t i = 0; i < kFrame; ++i) {
                    frame[i] = echo[at + i];
                    // The reference wraps on its own length. The unrelated noise is divided by 4,
                    // about 12 dB down; this is integer division, so -7 becomes -1 before the
                    // conversion to float.
                    frame[apa::kRefOffset + i] = ref[(at + i) % ref.size()] / (related != 0 ? 1 : 4);
                }
                ASSERT_EQ(ApaPreProcess(h, frame.data(), kFrame, 0), 0);
            }
            ApaPreControl(h, APA_CMD_GET_STATUS, rec.get());
            uint32_t after;
            std::memcpy(&after, rec->rsv760 + (816 - 760), 4);
            rise[related] = after - before;
            ApaPreDel(h);
        }
        std::printf("%s: converged frames over 3072: echo %u, unrelated reference %u (threshold 153)\n", backend,
                    rise[1], rise[0]);
        // 153 of 3072 frames is just under 5 percent, or about 1.2 s of audio.
        EXPECT_GT(rise[1], 153u) << backend;
        EXPECT_LE(rise[0], 153u) << backend;
    }
}

// The howling detector: one episode for a growing tone sweeping 1-3 kHz, none in speech.
TEST(ApaQuality, HowlingDetector)
{
    struct Case {
        std::vector<const char *> files;
        int episodes;
    };
    const Case cases[] = {{{"howl_48000.raw"}, 1}, {{"near_48000.raw", "far_48000.raw"}, 0}};
    for (const Case &c : cases) {
        setenv("VYRA_APA_BACKEND", "passthrough", 1);
        ApaComInit(nullptr, nullptr, nullptr, nullptr, nullptr);
        uint32_t h = ApaPreCreate(1, 1, Collect);
        auto rec = std::make_unique<AudApaParamRecord>();
        std::memset(rec.get(), 0, sizeof(*rec));
        rec->howlSwitch = 1;
        ASSERT_EQ(ApaPreControl(h, APA_CMD_SET_PARAMS, rec.get()), 0);
        // The files of a case are joined and run through one instance, so the detector's state
        // carries over from one talker to the next.
        am::Pcm x;
        for (const char *f : c.files) {
            am::Pcm s = Signal(f);
            x.insert(x.end(), s.begin(), s.end());
        }
        std::vector<float> frame(apa::kMaxSlots * apa::kSlotLen, 0.0f);
        // Episodes as the engine counts them: 12 flags within the last 64 frames raise one,
        // and a new one needs the count back at zero.
        int episodes = 0;
        uint32_t flagged = 0;
        // The ring holds the flags of the last 64 frames (512 ms), and count is their sum. It
        // starts at zero, so the first 64 subtractions take nothing away.
        std::vector<uint8_t> ring(64, 0);
        uint32_t count = 0;
        bool notified = false;
        for (size_t at = 0, k = 0; at + kFrame <= x.size(); at += kFrame, ++k) {
            for (size_t i = 0; i < kFrame; ++i) {
                frame[i] = x[at + i];
            }
            ASSERT_EQ(ApaPreProcessLen(h, frame.data(), kFrame, 14, nullptr), 0);
            ApaPreControl(h, APA_CMD_GET_STATUS, rec.get());
            uint8_t flag = rec->rsv4202[0];
            flagged += flag;
            // The slot still holds the flag from 64 frames ago, so it must be subtracted before it
            // is overwritten. At frame 70, for example, slot 6 gives back the flag of frame 6. As
            // count is the sum of the ring, the unsigned subtraction cannot go below zero.
            count = count + flag - ring[k % 64];
            ring[k % 64] = flag;
            // The two thresholds keep one howl from counting twice: if count drops from 12 to 5
            // and climbs to 12 again, notified is still set and no second episode is added.
            if (count >= 12 && !notified) {
                episodes += 1;
                notified = true;
            } else if (count == 0) {
                notified = false;
            }
        }
        std::printf("%s: %d episodes, %u frames flagged of %zu\n", c.files[0], episodes, flagged, x.size() / kFrame);
        EXPECT_EQ(episodes, c.episodes) << c.files[0];
        ApaPreDel(h);
    }
}

// The high-pass: -3 dB near 100 Hz, 24 dB per octave below, flat above.
TEST(ApaQuality, HighPassResponse)
{
    uint32_t h = HpCreate(0);
    ASSERT_NE(h, 0u);
    // All tones go through the same filter handle, so each starts with the state the previous one
    // left. Two seconds are processed and only the second one is measured, after the change of
    // tone has died away.
    auto gainDb = [h](double hz) {
        const size_t n = kRate * 2;
        std::vector<float> in(n), out(n);
        for (size_t i = 0; i < n; ++i) {
            in[i] = static_cast<float>(10000.0 * std::sin(2 * M_PI * hz * i / kRate));
        }
        EXPECT_EQ(HpProc(h, in.data(), out.data(), static_cast<uint32_t>(n)), 0);
        double ei = 0;
        double eo = 0;
        // The measured half is exactly one second, so each whole-number frequency fits a whole
        // number of cycles and the energies do not depend on phase.
        for (size_t i = n / 2; i < n; ++i) {
            ei += static_cast<double>(in[i]) * in[i];
            eo += static_cast<double>(out[i]) * out[i];
        }
        return 10 * std::log10(eo / ei);
    };
    double g100 = gainDb(100);
    double g50 = gainDb(50);
    double g25 = gainDb(25);
    double g1k = gainDb(1000);
    std::printf("high-pass: 25 Hz %.1f dB, 50 Hz %.1f dB, 100 Hz %.1f dB, 1 kHz %.2f dB\n", g25, g50, g100, g1k);
    EXPECT_NEAR(g100, -3.0, 0.5);
    // 25 to 50 Hz is one octave, and both lie well below the corner, so the difference of the two
    // gains is the slope itself.
    EXPECT_NEAR(g50 - g25, 24.0, 1.5) << "24 dB per octave";
    EXPECT_NEAR(g1k, 0.0, 0.1);
    // A handle that was not created has to be refused with 1, here with null buffers and no
    // samples.
    EXPECT_EQ(HpProc(h + 1000, nullptr, nullptr, 0), 1);
    HpDel(h);
}

// The shifter moves a tone by the shift and leaves little of its mirror image; a plain copy
// of the tone is the reference level.
TEST(ApaQuality, ShifterImageRejection)
{
    printf("%-8s %-8s %12s %12s %12s\n", "tone", "shift", "wanted dB", "image dB", "rejection");
    // The shifted tone is expected at tone + shift and its mirror at tone - shift: 1000 by 100
    // gives 1100 and 900, and a shift of -100 swaps them. A floorDb of 0 means the image is
    // printed but not checked.
    struct Case {
        double tone, shift, floorDb;
    };
    const Case cases[] = {{1000, 100, 60}, {3000, 50, 80}, {1000, -100, 60}, {3000, 2.0, 0}};
    for (const Case &c : cases) {
        uint32_t h = FsShifCreate();
        ASSERT_NE(h, 0u);
        const size_t frames = 250;
        am::Pcm out;
        std::vector<float> buf(kFrame);
        for (size_t f = 0; f < frames; ++f) {
            for (size_t i = 0; i < kFrame; ++i) {
                // The phase comes from the sample's position in the whole signal, so the tone runs
                // on without a jump between frames; a jump would spread energy into the
                // frequencies measured below.
                buf[i] = static_cast<float>(10000.0 * std::sin(2 * M_PI * c.tone * (f * kFrame + i) / kRate));
            }
            FsShifProcess(h, static_cast<float>(c.shift), buf.data());
            for (float v : buf) {
                out.push_back(static_cast<int16_t>(std::lround(v)));
            }
        }
        FsShifDel(h);
        // The first half second is left out as start-up. Of the 250 * 384 = 96000 samples 72000
        // remain, 1.5 s, in which every wanted and image frequency of the table completes whole
        // cycles: 3002 Hz makes 4503 and 2998 Hz makes 4497. That keeps the two apart even when
        // they are only 4 Hz from each other.
        const size_t from = kRate / 2;
        const size_t n = out.size() - from;
        double ref = am::Goertzel(am::Tone(c.tone, kRate, n, 10000).data(), n, c.tone, kRate);
        double wanted = am::Goertzel(&out[from], n, c.tone + c.shift, kRate);
        double image = am::Goertzel(&out[from], n, c.tone - c.shift, kRate);
        double wDb = 10 * std::log10(wanted / ref);
        // The small constant keeps the logarithm finite when no image is left, and limits the
        // figure to -120 dB.
        double iDb = 10 * std::log10(image / ref + 1e-12);
        printf("%-8.0f %-8.1f %12.2f %12.2f %12.2f\n", c.tone, c.shift, wDb, iDb, wDb - iDb);
        EXPECT_NEAR(wDb, 0.0, 0.5) << c.tone << " by " << c.shift;
        if (c.floorDb > 0) {
            EXPECT_GE(wDb - iDb, c.floorDb) << c.tone << " by " << c.shift;
        }
    }
}

// The share stream's canceller against its own reference: its ERLE beside speexdsp's MDF alone.
TEST(ApaQuality, AuxCancellerErle)
{
    am::Pcm far = Signal("far_48000.raw");
    am::Pcm share = Echo(far, 0.150, 21);
    uint32_t h = AuxCreate(1, 0);
    ASSERT_NE(h, 0u);
    uint32_t setting = 1;
    EXPECT_EQ(AuxControl(h, 1, &setting), 0);
    am::Pcm out;
    // The input holds two frames back to back, the share stream first and its reference after it.
    std::vector<float> in(2 * kFrame);
    std::vector<float> o(768, 0.0f);
    for (size_t at = 0; at + kFrame <= share.size(); at += kFrame) {
        for (size_t i = 0; i < kFrame; ++i) {
            in[i] = share[at + i];
            in[kFrame + i] = far[at + i];
        }
        float count = 0;
        ASSERT_EQ(AuxProcess(h, in.data(), 1, o.data(), &count), 0);
        // The number of samples produced comes back as a float; 384 is exact in that type, so
        // plain equality is fine.
        EXPECT_EQ(count, 384.0f);
        for (size_t i = 0; i < kFrame; ++i) {
            out.push_back(static_cast<int16_t>(o[i]));
        }
    }
    EXPECT_EQ(AuxDel(h), 0);
    // Deleting the same handle again must report 1, which shows that the first call released it.
    EXPECT_EQ(AuxDel(h), 1);
    std::vector<size_t> frames = am::ActiveFrames(share, kMeasure, kSkip);
    double erle = am::EnergyRatioDb(share, out, frames, kMeasure, 0);
    std::printf("aux canceller ERLE %.2f dB on the share stream\n", erle);
    EXPECT_GE(erle, 15.0);
}

// Tones placed in each band land in that band; speech gives the fast gain control a live low
// band; ApaFloatMulA scales.
TEST(ApaQuality, ThreeBandAnalysis)
{
    const double tones[3] = {3000.0, 12000.0, 20000.0};
    std::printf("%-8s %10s %10s %10s %12s\n", "tone", "band 0", "band 1", "band 2", "leakage dB");
    for (int b = 0; b < 3; ++b) {
        // The work array carries the filter's state from one block to the next. It must stay the
        // same array through a signal and start from zero for a new one, so each tone has its own.
        float work[APA_THREE_BAND_WORK_FLOATS] = {};
        std::vector<float> in(480), out(480);
        double e[3] = {};
        for (int f = 0; f < 100; ++f) {
            for (int i = 0; i < 480; ++i) {
                in[i] = static_cast<float>(10000.0 * std::sin(2 * M_PI * tones[b] * (f * 480 + i) / kRate));
            }
            ThreeBandAnalysis(in.data(), out.data(), work, 480);
            // The first two blocks still pass through the filter to fill its state, but are not
            // measured. That leaves 98 blocks, the 98.0 in the level check below, where 5e7 is the
            // mean square of the tone, 10000 * 10000 / 2.
            if (f < 2) {
                continue;
            }
            // The output holds the three bands one after the other, 160 samples each, so band k
            // starts at k * 160.
            for (int k = 0; k < 3; ++k) {
                for (int i = 0; i < 160; ++i) {
                    e[k] += static_cast<double>(out[k * 160 + i]) * out[k * 160 + i];
                }
            }
        }
        double total = e[0] + e[1] + e[2];
        // Leakage is the share of energy outside the tone's own band: 1 percent there gives -20
        // dB, the limit below.
        double leak = 10 * std::log10((total - e[b]) / total + 1e-12);
        std::printf("%-8.0f %10.4f %10.4f %10.4f %12.2f\n", tones[b], e[0] / total, e[1] / total, e[2] / total, leak);
        EXPECT_LE(leak, -20.0) << tones[b];
        // A tone at full level keeps its level in its band (RMS of 10000 / sqrt 2 over 160 samples).
        EXPECT_NEAR(10 * std::log10(e[b] / (98.0 * 160) / 5e7), 0.0, 1.0) << tones[b];
    }
    am::Pcm speech = Signal("near_48000.raw");
    float work[APA_THREE_BAND_WORK_FLOATS] = {};
    std::vector<float> in(480), out(480), scaled(480);
    double low = 0;
    for (size_t at = 0; at + 480 <= speech.size(); at += 480) {
        for (int i = 0; i < 480; ++i) {
            in[i] = speech[at + i];
        }
        ApaFloatMulA(scaled.data(), 0.5f, in.data(), 480);
        // Halving a float of this size is exact, so the spot check can ask for equality.
        EXPECT_EQ(scaled[7], in[7] * 0.5f);
        ThreeBandAnalysis(in.data(), out.data(), work, 480);
        for (int i = 0; i < 160; ++i) {
            low += std::fabs(out[i]);
        }
    }
    EXPECT_GT(low, 0.0) << "the fast gain control sees speech in the low band";
}

// Runs a whole signal through a fresh shifter. The tail that does not fill a frame is dropped, so
// the result may be up to 383 samples shorter than the input.
am::Pcm Shifted(const am::Pcm &x, float hz)
{
    uint32_t h = FsShifCreate();
    am::Pcm out(x.size() / kFrame * kFrame);
    std::vector<float> buf(kFrame);
    for (size_t at = 0; at < out.size(); at += kFrame) {
        for (size_t i = 0; i < kFrame; ++i) {
            buf[i] = x[at + i];
        }
        FsShifProcess(h, hz, buf.data());
        for (size_t i = 0; i < kFrame; ++i) {
            // The shifter can push a peak beyond the 16-bit range, so the value is limited before
            // it is rounded and narrowed.
            out[at + i] = static_cast<int16_t>(std::lround(std::min(32767.0f, std::max(-32768.0f, buf[i]))));
        }
    }
    FsShifDel(h);
    return out;
}

float DetectOffset(const am::Pcm &mic, const am::Pcm &ref, size_t at)
{
    // The detector takes one block of 73728 samples (1.536 s) of microphone signal followed by the
    // same stretch of the reference. Both signals must reach at + 73728; with at = 48000 that is
    // 121728 samples.
    std::vector<int16_t> block(2 * 73728);
    std::copy(mic.begin() + at, mic.begin() + at + 73728, block.begin());
    std::copy(ref.begin() + at, ref.begin() + at + 73728, block.begin() + 73728);
    uint32_t h = CreateDetectFs();
    float r = DetectFsProcess(h, block.data(), nullptr);
    DelDetectFs(h);
    return r;
}

// An echo shifted by 2.0 Hz by our shifter: the detector finds the offset, compensating it
// with the shifter brings the canceller back; noise and silence find none.
TEST(ApaQuality, FrequencyOffsetDetector)
{
    am::Pcm far = Signal("far_48000.raw");
    am::Pcm echo = Echo(far, 0.150, 31);
    // Both directions are tried so that a detector that lost the sign would fail. The canceller
    // runs follow for +2 Hz only.
    for (float shift : {2.0f, -2.0f}) {
        am::Pcm mic = Shifted(echo, shift);
        float found = DetectOffset(mic, far, kRate);
        std::printf("echo shifted by %.2f Hz: detected %.4f Hz\n", shift, found);
        EXPECT_NEAR(found, shift, 0.05);
        if (shift < 0) {
            continue;
        }
        // The correction uses the detected value, not the known 2.0, so an error of the detector
        // is part of the ERLE measured afterwards.
        am::Pcm fixed = Shifted(mic, -found);
        size_t d = 0;
        std::vector<size_t> frames = am::ActiveFrames(fixed, kMeasure, kSkip);
        am::Pcm outShifted = ThroughLibrary("webrtc", mic, far, {}, &d);
        am::Pcm outFixed = ThroughLibrary("webrtc", fixed, far, {}, &d);
        double eShifted = am::EnergyRatioDb(mic, outShifted, frames, kMeasure, d);
        double eFixed = am::EnergyRatioDb(fixed, outFixed, frames, kMeasure, d);
        std::printf("ERLE uncompensated %.2f dB, compensated %.2f dB\n", eShifted, eFixed);
        EXPECT_GE(eFixed, eShifted + 6.0);
    }
    am::Pcm noise = Signal("white_48000.raw");
    // 10000 is the detector's answer for "no offset found". It is expected for unrelated signals,
    // for a silent reference and, below, for a handle of 0.
    EXPECT_EQ(DetectOffset(noise, far, kRate), 10000.0f) << "noise against speech";
    am::Pcm silent(far.size(), 0);
    EXPECT_EQ(DetectOffset(echo, silent, kRate), 10000.0f) << "no far end";
    EXPECT_EQ(DetectFsProcess(0, nullptr, nullptr), 10000.0f);
}

// Active-speech level in dBFS over the frames given, the signal read `delay` later.
double LevelDb(const am::Pcm &x, const std::vector<size_t> &frames, size_t delay)
{
    double e = 0;
    size_t n = 0;
    for (size_t f : frames) {
        // A block must fit with its delay included: block 200 at delay 384 needs 201 * 480 + 384 =
        // 96864 samples. Leaving the loop here relies on the indices rising. At least one block
        // has to fit, since n is the divisor below.
        if ((f + 1) * kMeasure + delay > x.size()) {
            break;
        }
        e += am::Energy(&x[f * kMeasure + delay], kMeasure);
        n += kMeasure;
    }
    return 10 * std::log10(e / (n * 32768.0 * 32768.0) + 1e-12);
}

// The gain control on speech at -40, -26 and -12 dBFS: the spread of the output levels beside
// webrtc's own gain control called directly.
TEST(ApaQuality, GainControlLevels)
{
    am::Pcm near = Signal("near_48000.raw");
    // The blocks are chosen once from the unscaled speech, so all three levels are measured on the
    // same passages. Three seconds are skipped here instead of the two of kSkip.
    std::vector<size_t> speech = am::ActiveFrames(near, kMeasure, 3 * kRate);
    am::Pcm silent(near.size(), 0);
    double base = LevelDb(near, speech, 0);
    std::vector<double> lib, dir;
    std::printf("%-10s %10s %10s %10s\n", "input", "lib-webrtc", "webrtc", "(dBFS)");
    for (double want : {-40.0, -26.0, -12.0}) {
        // The difference in dB becomes an amplitude factor: from a base of -20 dBFS, -40 needs
        // 10^(-20 / 20) = 0.1. Peaks beyond 16 bits are clipped below, so the printed input level
        // is measured again on the scaled signal.
        double g = std::pow(10.0, (want - base) / 20.0);
        am::Pcm in(near.size());
        for (size_t i = 0; i < near.size(); ++i) {
            in[i] = static_cast<int16_t>(std::lround(std::min(32767.0, std::max(-32768.0, near[i] * g))));
        }
        size_t d = 0;
        Switches sw;
        // Noise suppression is off so that the change in level comes from the gain control alone.
        sw.ns = false;
        sw.agc = true;
        am::Pcm outLib = ThroughLibrary("webrtc", in, silent, sw, &d);
        am::Pcm outDir = WebrtcDirect(in, silent, sw);
        lib.push_back(LevelDb(outLib, speech, d));
        dir.push_back(LevelDb(outDir, speech, 0));
        std::printf("%-10.1f %10.2f %10.2f\n", LevelDb(in, speech, 0), lib.back(), dir.back());
        EXPECT_NEAR(lib.back(), dir.back(), 1.0) << want;
    }
    double spreadLib = *std::max_element(lib.begin(), lib.end()) - *std::min_element(lib.begin(), lib.end());
    std::printf("output level spread %.2f dB for 28 dB in\n", spreadLib);
    // The inputs lie 28 dB apart, from -40 to -12, so an output spread under 16 dB means that at
    // least 12 dB of the difference was evened out.
    EXPECT_LT(spreadLib, 16.0) << "the gain control narrows the levels";
}

// Far-end single talk in pink noise at 20, 10, 5 and 0 dB echo-to-noise: input over output
// energy in the far end's frames (echo and noise removed together), beside webrtc called
// directly on the same signals.
TEST(ApaQuality, FarEndSingleTalkInNoise)
{
    am::Pcm far = Signal("far_48000.raw");
    am::Pcm echo = Echo(far, 0.150, 11);
    am::Pcm noise = Signal("pink_48000.raw");
    // The blocks come from the echo before noise is added, so every row of the table is measured
    // at the same places, even at 0 dB where noise and echo are equally strong.
    std::vector<size_t> frames = am::ActiveFrames(echo, kMeasure, kSkip);
    std::printf("%-6s %10s %10s\n", "SNR", "lib-webrtc", "webrtc");
    for (double snr : {20.0, 10.0, 5.0, 0.0}) {
        am::Pcm mic = am::MixAtSnr(echo, noise, snr);
        size_t d = 0;
        am::Pcm lib = ThroughLibrary("webrtc", mic, far, {}, &d);
        am::Pcm dir = WebrtcDirect(mic, far, {});
        double eLib = am::EnergyRatioDb(mic, lib, frames, kMeasure, d);
        double eDir = am::EnergyRatioDb(mic, dir, frames, kMeasure, 0);
        std::printf("%-6.0f %10.2f %10.2f   (input over output, dB)\n", snr, eLib, eDir);
        EXPECT_NEAR(eLib, eDir, 1.0) << snr;
    }
}

}  // namespace
