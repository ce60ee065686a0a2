// The automixer's conference AGC on espeak-ng speech at -40, -20 and -6 dBFS: the output's
// tracked level moves into the threshold band where the gain allows, the gain never exceeds the
// configured maximum, nothing clips; webrtc-audio-processing's adaptive digital AGC runs on the
// same frames as the anchor, and both output level spreads are printed.
#include <gtest/gtest.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "agc_api.h"
#include "am_test_rig.h"
#include "auds_agc.h"

namespace {

constexpr double kMaxGain = 2.512; // max-gain index 3

std::vector<int16_t> Speech(const std::string &dir, int dbfs)
{
    const std::string wav = dir + "/speech.wav";
    const std::string raw = dir + "/speech_" + std::to_string(-dbfs) + ".raw";
    const std::string text = "Good morning everyone, the meeting starts now. Please keep your microphones muted "
                             "unless you are speaking, and raise your hand if you have a question. Thank you all for "
                             "joining today, we have a long agenda.";
    EXPECT_EQ(std::system(("espeak-ng -s 170 -w " + wav + " \"" + text + "\" 2>/dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("sox " + wav + " -r 48000 -c 1 -b 16 -e signed-integer " + raw + " norm " +
                           std::to_string(dbfs) + " 2>/dev/null").c_str()), 0);
    std::ifstream f(raw, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

using amtest::TrackedPeak;

double Db(double v) { return 20.0 * std::log10(v); }

std::vector<int16_t> RunWebrtc(const std::vector<int16_t> &in)
{
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    webrtc::StreamConfig mono(48000, 1);
    webrtc::ProcessingConfig pc = {{mono, mono, mono, mono}};
    (void)apm->Initialize(pc);
    apm->high_pass_filter()->Enable(false);
    (void)apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
    (void)apm->gain_control()->set_target_level_dbfs(6);
    (void)apm->gain_control()->Enable(true);
    std::vector<int16_t> out(in.size());
    std::vector<float> buf(480);
    for (size_t at = 0; at + 480 <= in.size(); at += 480) {
        for (size_t i = 0; i < 480; ++i) buf[i] = in[at + i] / 32768.0f;
        float *ch[1] = {buf.data()};
        (void)apm->ProcessStream(ch, mono, mono, ch);
        for (size_t i = 0; i < 480; ++i) {
            out[at + i] = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, std::round(buf[i] * 32768.0f))));
        }
    }
    return out;
}

class AgcSpeech : public amtest::AmRig {};

TEST_F(AgcSpeech, OutputLevelMovesIntoTheThresholdBand)
{
    LoadConfig("");
    ASSERT_EQ(AudAgcInit(), 0u);
    std::vector<double> ours, anchor;
    for (int dbfs : {-40, -20, -6}) {
        SCOPED_TRACE(dbfs);
        ASSERT_EQ(AudAgcInit(), 0u);
        const std::vector<int16_t> in = Speech(dir_.path(), dbfs);
        ASSERT_GT(in.size(), 48000u * 5);
        std::vector<int16_t> out(in.size(), 0);
        double maxGain = 0;
        for (size_t at = 0; at + 384 <= in.size(); at += 384) {
            ASSERT_EQ(AudAgcProcess(1, in.data() + at, 5, 384, out.data() + at), 0u);
            float g = 0;
            ASSERT_EQ(AudAgcGetAvgGain(&g, 5), 0u);
            maxGain = std::max(maxGain, static_cast<double>(g));
        }
        // The output is the input one frame later.
        const std::vector<int16_t> aligned(out.begin() + 384, out.end());
        const double lin = TrackedPeak(in, in), lout = TrackedPeak(aligned, in);
        const std::vector<int16_t> ref = RunWebrtc(in);
        const double lref = TrackedPeak(ref, in);
        int clipped = 0;
        for (int16_t s : out) clipped += (s == 32767 || s == -32768) ? 1 : 0;
        std::printf("%4d dBFS: input level %7.1f, output %7.1f (webrtc %7.1f), largest mean gain %.3f, clipped %d\n",
                    dbfs, lin, lout, lref, maxGain, clipped);
        EXPECT_EQ(clipped, 0);
        EXPECT_LE(maxGain, kMaxGain + 1e-3);
        if (maxGain <= 1.0 + 1e-6) {
            // Below the speech threshold of the AGC's smoothed mean level: the gain holds at 1.0.
            EXPECT_NEAR(Db(lout), Db(lin), 0.5);
        } else if (lin * kMaxGain >= 12000) {
            // Enough headroom for the gain: the level ends in the band 12000..16000 (1 dB slack).
            EXPECT_GE(Db(lout), Db(12000) - 1.0);
            EXPECT_LE(Db(lout), Db(16000) + 1.0);
        } else {
            // Too quiet for the band: the gain rises towards its maximum and no further.
            EXPECT_GE(Db(lout), Db(lin) + 1.0);
            EXPECT_LE(Db(lout), Db(lin * kMaxGain) + 0.5);
        }
        ours.push_back(Db(lout));
        anchor.push_back(Db(lref));
    }
    auto spread = [](const std::vector<double> &v) {
        return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
    };
    std::printf("output level spread over -40/-20/-6 dBFS input (34 dB): ours %.1f dB, webrtc AGC %.1f dB\n",
                spread(ours), spread(anchor));
    AudAgcDeInit();
}

}  // namespace
