// The seal in ten seconds of speech-like audio: the detector written from the description reads
// the message back, also after a gain change, finds nothing in the unmarked audio, and the mark
// stays as quiet as it was when this floor was measured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "fftw_transform.h"
#include "seal_detector.h"
#include "seal_test_util.h"
#include "soundseal.h"

namespace {

using namespace soundseal_test;

constexpr int kRate = 48000;
constexpr int kLengy = 480;
// Signal to mark-noise ratio of the marked audio against the original with the default settings,
// measured at 21.2 to 21.4 dB (over random messages) when the seal was built; a change that makes
// the mark louder falls below.
constexpr double kSnrFloorDb = 21.0;

// Noise coloured toward the low frequencies under a syllable-rate envelope with pauses, and three
// steady tones: the kind of signal the output path plays.
std::vector<int16_t> SpeechLikeAudio(uint32_t seed, double seconds)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    const size_t count = static_cast<size_t>(seconds * kRate);
    std::vector<int16_t> out(count);
    double low = 0.0, band = 0.0;
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double w = noise(gen);
        low += 0.08 * (w - low);
        band = 0.7 * band + 0.3 * w;
        const double syllable = 0.5 + 0.5 * std::sin(2 * pi * 4.0 * t) * std::sin(2 * pi * 0.7 * t + 1.0);
        const double pause = std::fmod(t, 2.5) < 2.1 ? 1.0 : 0.08;
        const double voice = syllable * pause * (5200.0 * low + 1400.0 * band + 500.0 * w);
        const double tones = 1500.0 * std::sin(2 * pi * 220.0 * t) + 900.0 * std::sin(2 * pi * 1000.0 * t) +
                             400.0 * std::sin(2 * pi * 3100.0 * t);
        const double v = std::max(-32768.0, std::min(32767.0, voice + tones));
        out[i] = static_cast<int16_t>(v);
    }
    return out;
}

double SnrDb(const std::vector<int16_t> &original, const std::vector<int16_t> &marked)
{
    double signal = 0.0, difference = 0.0;
    for (size_t i = 0; i < original.size(); ++i) {
        signal += static_cast<double>(original[i]) * original[i];
        const double d = static_cast<double>(marked[i]) - original[i];
        difference += d * d;
    }
    return 10.0 * std::log10(signal / difference);
}

std::vector<int16_t> Gain(const std::vector<int16_t> &in, double gain)
{
    std::vector<int16_t> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        out[i] = static_cast<int16_t>(std::trunc(in[i] * gain));
    }
    return out;
}

TEST(SoundSealDetector, ReadsTheMessageFromMarkedAudioAndNothingFromTheOriginal)
{
    static FftwTransform fft;
    fft.SetSize(kLengy * 20);
    FftMethods methods = fft.Methods();
    ASSERT_EQ(CAWM_RegisterFFTMethod(&methods), 0);
    auto config = MakeConfig(kLengy);
    ASSERT_EQ(config->SetSampleRate(kRate), 0u);
    const uint32_t messageSeed = std::random_device{}();
    std::printf("message seed %u\n", messageSeed);
    const std::vector<int32_t> bits = RandomBits(messageSeed);
    auto mark = MakeMark(bits, config.get());
    ASSERT_NE(mark, nullptr);

    const std::vector<int16_t> original = SpeechLikeAudio(4711, 10.0);
    std::vector<int16_t> marked = original;
    for (size_t at = 0; at + kLengy <= marked.size(); at += kLengy) {
        ASSERT_EQ(AWM::Embed(mark.get(), marked.data() + at, config.get()), 0u);
    }

    const seal_detector::Settings settings = DetectorSettings(*config);
    const std::vector<int> expect(bits.begin(), bits.end());
    struct Case {
        const char *what;
        std::vector<int16_t> audio;
        bool found;
    } cases[] = {
        {"marked", marked, true},
        {"marked, gain 0.8", Gain(marked, 0.8), true},
        {"marked, gain 0.5", Gain(marked, 0.5), true},
        {"original", original, false},
        {"original, gain 0.8", Gain(original, 0.8), false},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.what);
        seal_detector::Result r = seal_detector::Detect(settings, tc.audio.data(), tc.audio.size());
        std::printf("detector on %s: found %d, check %d, template contrast %.3f, weakest bit contrast %.3f\n",
                    tc.what, r.found ? 1 : 0, r.checkMatches ? 1 : 0, r.templateScore, r.weakestPolarScore);
        EXPECT_EQ(r.found, tc.found);
        if (tc.found) {
            EXPECT_EQ(r.bits, expect);
        }
    }

    const double snr = SnrDb(original, marked);
    std::printf("SNR of the marked audio against the original: %.2f dB (floor %.2f dB)\n", snr, kSnrFloorDb);
    EXPECT_GE(snr, kSnrFloorDb);
}

}  // namespace
