// The common concealment on synthesised speech at 8, 16, 32 and 48 kHz with a table of loss
// patterns: bit-exact pass-through one frame late, exact zeros from 60 ms of loss, no steps at
// the frame joins around a loss, and segmental SNR over the lost and recovery frames against
// zero-fill and against spandsp's concealment at 8 kHz on the same pattern; short frames and
// silence; arbitrary lengths and rates within the buffers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>

#include "aplc_api.h"
#include "audio_metrics.h"
#include "vyra_test_paths.h"
#include "vyra_test_temp_dir.h"

namespace {

using audio_metrics::Pcm;

Pcm Speech(int rate)
{
    return audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_" + std::to_string(rate) + ".raw");
}

void *MakeCommon(uint32_t rate, uint16_t frame)
{
    APLC_PARAMS p;
    std::memset(&p, 0, sizeof(p));
    p.size = sizeof(p);
    p.udwWorkingRate = rate;
    p.uwFrameLen = frame;
    p.uwSubFrames = 1;
    p.emCodecPT = APLC_TYPE_COMMON;
    p.emAllocMemMode = APLC_MEM_AUTO;
    int32_t err = 0;
    void *h = APLC_Create(&p, &err);
    EXPECT_EQ(err, APLC_OK);
    return h;
}

// Runs a signal through an instance frame by frame, frame f lost when lost(f).
template <typename Lost>
Pcm RunCommon(void *h, const Pcm &x, size_t n, Lost lost)
{
    Pcm out;
    std::vector<int16_t> y(n);
    for (size_t f = 0; (f + 1) * n <= x.size(); ++f) {
        uint16_t len = 0;
        const bool l = lost(f);
        EXPECT_EQ(APLC_Apply(h, l ? APLC_FRAME_LOST : APLC_FRAME_GOOD, l ? nullptr : &x[f * n],
                             static_cast<uint16_t>(n), y.data(), &len),
                  APLC_OK);
        EXPECT_EQ(len, n);
        out.insert(out.end(), y.begin(), y.end());
    }
    return out;
}

struct Pattern {
    const char *name;
    std::vector<bool> lost;  // per 10 ms frame
};

std::vector<Pattern> Patterns(size_t frames)
{
    std::vector<Pattern> rows;
    auto blank = [&] { return std::vector<bool>(frames, false); };
    // Losses placed inside the speech, every second one a second apart.
    Pattern single{"single 10 ms", blank()};
    Pattern three{"three in a row", blank()};
    Pattern burst{"80 ms burst", blank()};
    Pattern random{"20 % random", blank()};
    for (size_t f = 60; f + 10 < frames; f += 50) {
        single.lost[f] = true;
        for (size_t k = 0; k < 3; ++k) {
            three.lost[f + k] = true;
        }
    }
    for (size_t f = 60; f + 20 < frames; f += 100) {
        for (size_t k = 0; k < 8; ++k) {
            burst.lost[f + k] = true;
        }
    }
    std::mt19937 rng(20);
    for (size_t f = 20; f < frames; ++f) {
        random.lost[f] = rng() % 5 == 0;
    }
    rows.push_back(single);
    rows.push_back(three);
    rows.push_back(burst);
    rows.push_back(random);
    return rows;
}

// spandsp's concealment of the same signal and pattern, run by the anchor program.
Pcm SpandspConceal(const Pcm &x, size_t n, const std::vector<bool> &lost)
{
    const vyra::test::TempDir scratch("aplc_anchor");
    const char *dir = scratch.path().c_str();
    if (scratch.path().empty()) {
        return {};
    }
    const std::string in = std::string(dir) + "/in.raw";
    const std::string out = std::string(dir) + "/out.raw";
    FILE *f = std::fopen(in.c_str(), "wb");
    std::fwrite(x.data(), sizeof(int16_t), x.size() / n * n, f);
    std::fclose(f);
    std::string pattern;
    for (bool l : lost) {
        pattern += l ? '1' : '0';
    }
    const std::string cmd = std::string(PLC_ANCHOR) + " " + in + " " + out + " " + std::to_string(n) + " " + pattern;
    Pcm z;
    if (std::system(cmd.c_str()) == 0) {
        z = audio_metrics::ReadRaw(out);
    }
    unlink(in.c_str());
    unlink(out.c_str());
    rmdir(dir);
    return z;
}

// Mean of per-frame SNR (clamped to -10..35 dB) over the lost frames and the frame after each
// loss, for frames with speech in the reference; test is aligned to ref.
double LossSnr(const Pcm &ref, const Pcm &test, size_t n, const std::vector<bool> &lost, bool recovery = true)
{
    double maxE = 0;
    for (size_t f = 0; (f + 1) * n <= ref.size(); ++f) {
        maxE = std::max(maxE, audio_metrics::Energy(&ref[f * n], n));
    }
    double sum = 0;
    int count = 0;
    for (size_t f = 0; f < lost.size() && (f + 1) * n <= ref.size() && (f + 1) * n <= test.size(); ++f) {
        const bool wanted = lost[f] || (recovery && f > 0 && lost[f - 1]);
        const double s = audio_metrics::Energy(&ref[f * n], n);
        if (!wanted || s < maxE * 1e-4) {
            continue;
        }
        double e = 0;
        for (size_t i = 0; i < n; ++i) {
            const double d = static_cast<double>(ref[f * n + i]) - test[f * n + i];
            e += d * d;
        }
        const double snr = e == 0 ? 35.0 : 10.0 * std::log10(s / e);
        sum += std::min(35.0, std::max(-10.0, snr));
        ++count;
    }
    return count == 0 ? 0.0 : sum / count;
}

TEST(AplcCommon, PassThroughIsBitExactOneFrameLate)
{
    for (int rate : {8000, 16000, 32000, 48000}) {
        Pcm x = Speech(rate);
        ASSERT_GT(x.size(), static_cast<size_t>(rate)) << rate;
        for (size_t n : {static_cast<size_t>(rate / 100), static_cast<size_t>(rate / 125)}) {
            void *h = MakeCommon(static_cast<uint32_t>(rate), static_cast<uint16_t>(n));
            Pcm y = RunCommon(h, x, n, [](size_t) { return false; });
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(y[i], 0) << "the first call plays silence";
            }
            for (size_t i = n; i < y.size(); ++i) {
                ASSERT_EQ(y[i], x[i - n]) << rate << " " << n << " at " << i;
            }
            APLC_Delete(h);
        }
    }
}

TEST(AplcCommon, LossTableOnSpeech)
{
    std::printf("%-6s %-15s %8s %8s %8s %8s %8s %8s %8s\n", "rate", "pattern", "ours dB", "zeros dB", "plc dB",
                "lost", "zeros", "step", "clean");
    for (int rate : {8000, 16000, 32000, 48000}) {
        Pcm x = Speech(rate);
        const size_t n = static_cast<size_t>(rate / 100);
        const size_t frames = x.size() / n;
        // The largest step of the clean signal at any frame join.
        const int cleanStep = audio_metrics::MaxJoinStep(x, n, [](size_t) { return true; });
        for (const Pattern &pat : Patterns(frames)) {
            void *h = MakeCommon(static_cast<uint32_t>(rate), static_cast<uint16_t>(n));
            Pcm y = RunCommon(h, x, n, [&](size_t f) { return pat.lost[f]; });
            APLC_Delete(h);
            // Align: output call f + 1 plays frame f.
            Pcm aligned(y.begin() + static_cast<std::ptrdiff_t>(n), y.end());
            // Exact zeros from 60 ms of loss on.
            // The last lost frame of a run is the pending frame a recovery rewrites: it fades from
            // the silence into the returning signal.
            size_t run = 0;
            for (size_t f = 0; f + 1 < frames && (f + 1) * n <= aligned.size(); ++f) {
                run = pat.lost[f] ? run + 1 : 0;
                if (run > 6 && pat.lost[f + 1]) {
                    for (size_t i = 0; i < n; ++i) {
                        ASSERT_EQ(aligned[f * n + i], 0) << rate << " " << pat.name << " frame " << f;
                    }
                }
            }
            // Joins around a loss: the frame join before, inside and after each loss.
            const int step = audio_metrics::MaxJoinStep(aligned, n, [&](size_t k) {
                return k < frames && (pat.lost[k] || pat.lost[k - 1] || (k >= 2 && pat.lost[k - 2]));
            });
            EXPECT_LE(step, 2 * cleanStep) << rate << " " << pat.name;
            Pcm zeros = x;
            for (size_t f = 0; f < frames; ++f) {
                if (pat.lost[f]) {
                    std::fill(zeros.begin() + static_cast<std::ptrdiff_t>(f * n),
                              zeros.begin() + static_cast<std::ptrdiff_t>((f + 1) * n), 0);
                }
            }
            const double ours = LossSnr(x, aligned, n, pat.lost);
            const double zero = LossSnr(x, zeros, n, pat.lost);
            // Zero-fill is perfect on the recovery frames: against it, the lost frames alone.
            const double oursLost = LossSnr(x, aligned, n, pat.lost, false);
            const double zeroLost = LossSnr(x, zeros, n, pat.lost, false);
            double anchor = NAN;
            if (rate == 8000) {
                Pcm z = SpandspConceal(x, n, pat.lost);
                ASSERT_EQ(z.size(), frames * n);
                anchor = LossSnr(x, z, n, pat.lost);
                EXPECT_GE(ours, anchor - 2.0) << pat.name;
            }
            std::printf("%-6d %-15s %8.2f %8.2f %8.2f %8.2f %8.2f %8d %8d\n", rate, pat.name, ours, zero, anchor, oursLost,
                        zeroLost, step, cleanStep);
            // Past 60 ms a burst is silence by design, as zero-fill is: there the margin is smaller.
            const double margin = std::string(pat.name) == "80 ms burst" ? 0.5 : 3.0;
            EXPECT_GE(oursLost, zeroLost + margin) << rate << " " << pat.name;
        }
    }
}

TEST(AplcCommon, ShortFramesNeverWrapTheGain)
{
    // 2 ms frames: the loss position stops at 20 frames (40 ms), short of the zeroing point.
    for (int rate : {8000, 48000}) {
        const size_t n = static_cast<size_t>(rate / 500);
        Pcm tone = audio_metrics::Tone(300, rate, static_cast<size_t>(rate / 2), 20000);
        void *h = MakeCommon(static_cast<uint32_t>(rate), static_cast<uint16_t>(n));
        const size_t goodFrames = tone.size() / n;
        Pcm y = RunCommon(h, tone, n, [](size_t) { return false; });
        std::vector<int16_t> out(n);
        int peak = 0;
        int16_t last = 1;
        for (int f = 0; f < 2000; ++f) {
            uint16_t len = 0;
            ASSERT_EQ(APLC_Apply(h, APLC_FRAME_LOST, nullptr, 0, out.data(), &len), APLC_OK);
            for (int16_t v : out) {
                peak = std::max(peak, std::abs(static_cast<int>(v)));
            }
            last = out[n - 1];
        }
        EXPECT_LE(peak, 20000) << rate << ": no burst after " << goodFrames << " good frames";
        EXPECT_EQ(last, 0) << rate << ": the fade reaches silence";
        APLC_Delete(h);
    }
}

TEST(AplcCommon, SilenceConcealsToZeros)
{
    void *h = MakeCommon(16000, 160);
    Pcm silence(16000, 0);
    Pcm y = RunCommon(h, silence, 160, [](size_t f) { return f >= 50 && f < 60; });
    for (int16_t v : y) {
        ASSERT_EQ(v, 0);
    }
    APLC_Delete(h);
}

TEST(AplcCommon, ArbitraryLengthsAndRatesStayInsideTheBuffers)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const int rates[] = {8000, 16000, 32000, 48000};
        const int rate = rates[rng() % 4];
        const size_t n = 1 + rng() % static_cast<size_t>(rate * 30 / 1000);
        void *h = MakeCommon(static_cast<uint32_t>(rate), static_cast<uint16_t>(n));
        ASSERT_NE(h, nullptr);
        // Exactly-sized heap buffers so that any stray access is seen.
        std::vector<int16_t> in(n);
        std::vector<int16_t> out(n);
        for (int f = 0; f < 60; ++f) {
            for (int16_t &v : in) {
                v = static_cast<int16_t>(rng());
            }
            uint16_t len = 0;
            const bool lost = rng() % 3 == 0;
            ASSERT_EQ(APLC_Apply(h, lost ? 0 : 1, in.data(), static_cast<uint16_t>(n), out.data(), &len), APLC_OK);
            ASSERT_EQ(len, n);
        }
        APLC_Delete(h);
    }
}

}  // namespace
