// The gain control object: its checks as rows, and espeak-ng speech at three levels through a
// 48 kHz instance, with speexdsp's AGC on the same input printed beside it.
#include <gtest/gtest.h>

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "agc_api.h"
#include "vyra_test_temp_dir.h"

namespace {

AgcCreateParam Param(uint32_t rate, uint32_t frame, uint32_t ch, uint32_t mode = AGC_MEM_SELF, void *mem = nullptr,
                     uint32_t size = 0)
{
    return AgcCreateParam{size, frame, ch, mem, rate, mode};
}

TEST(Agc, ChecksAsRows)
{
    uint32_t size = 0;
    EXPECT_EQ(AgcGetMemSize(AGC_RATE_48K, 2, &size), 0u);
    EXPECT_EQ(size, 3952u);
    EXPECT_EQ(AgcGetMemSize(2, 1, &size), AGC_ERR_RATE);
    EXPECT_EQ(AgcGetMemSize(AGC_RATE_48K, 4, &size), AGC_ERR_CHANNELS);
    EXPECT_EQ(AgcGetMemSize(AGC_RATE_48K, 1, nullptr), AGC_ERR_NULL);
    alignas(8) static uint8_t mem[4096 + 16];
    struct Row {
        const char *name;
        AgcCreateParam p;
        uint32_t err;
    };
    uint32_t mono48 = 0;
    ASSERT_EQ(AgcGetMemSize(AGC_RATE_48K, 1, &mono48), 0u);
    const Row rows[] = {
        {"rate index 2", Param(2, 160, 1), AGC_ERR_RATE},
        {"rate index 4", Param(4, 441, 1), AGC_ERR_RATE},
        {"48 kHz frame 400", Param(AGC_RATE_48K, 400, 1), AGC_ERR_FRAME_LEN},
        {"4 channels", Param(AGC_RATE_48K, 480, 4), AGC_ERR_CHANNELS},
        {"0 channels", Param(AGC_RATE_48K, 480, 0), AGC_ERR_CHANNELS},
        {"caller memory one byte short", Param(AGC_RATE_48K, 480, 1, AGC_MEM_CALLER, mem, mono48 - 1), AGC_ERR_MEM_SIZE},
        {"caller memory 4 mod 8", Param(AGC_RATE_48K, 480, 1, AGC_MEM_CALLER, mem + 4, mono48), AGC_ERR_ALIGN},
        {"caller memory null", Param(AGC_RATE_48K, 480, 1, AGC_MEM_CALLER, nullptr, mono48), AGC_ERR_NULL},
        {"memory mode 2", Param(AGC_RATE_48K, 480, 1, 2), AGC_ERR_MEM_MODE},
        {"16 kHz 8 ms", Param(AGC_RATE_16K, 128, 3), AGC_OK},
        {"caller memory exact", Param(AGC_RATE_48K, 384, 1, AGC_MEM_CALLER, mem, mono48), AGC_OK},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        uint32_t err = 12345;
        void *h = AgcCreate(&r.p, &err);
        EXPECT_EQ(err, r.err);
        EXPECT_EQ(h != nullptr, r.err == AGC_OK);
        if (h != nullptr) {
            EXPECT_EQ(AgcDelete(h), 0u);
        }
    }
    const AgcCreateParam p = Param(AGC_RATE_48K, 480, 1);
    EXPECT_EQ(AgcCreate(&p, nullptr), nullptr);
    uint32_t err = 0;
    void *h = AgcCreate(&p, &err);
    ASSERT_NE(h, nullptr);
    std::vector<int16_t> buf(960);
    EXPECT_EQ(AgcProcess(h, buf.data(), 479, buf.data()), AGC_ERR_LENGTH);
    EXPECT_EQ(AgcProcess(h, nullptr, 480, buf.data()), AGC_ERR_NULL);
    AgcStatus st = {};
    ASSERT_EQ(AgcControl(h, AGC_CMD_GET_STATUS, &st), 0u);
    EXPECT_EQ(st.upperLevel, 8000);
    EXPECT_EQ(st.lowerLevel, 6000);
    EXPECT_EQ(st.middleLevel, 7000);
    EXPECT_EQ(st.riseFactor, 5369);
    EXPECT_EQ(st.attenFactor, 2796);
    EXPECT_EQ(st.attenIdx, 1u);
    EXPECT_EQ(st.maxGainIdx, 2u);
    EXPECT_EQ(st.avgGain, 32767u);
    AgcStatus bad = st;
    bad.upperLevel = 6000;
    bad.middleLevel = 7000;
    bad.lowerLevel = 5000;
    EXPECT_EQ(AgcControl(h, AGC_CMD_SET_LEVELS, &bad), AGC_ERR_LEVELS);
    AgcStatus again = {};
    ASSERT_EQ(AgcControl(h, AGC_CMD_GET_STATUS, &again), 0u);
    EXPECT_EQ(again.upperLevel, 8000);
    st.attenIdx = 5;
    EXPECT_EQ(AgcControl(h, AGC_CMD_SET_ATTEN_IDX, &st), AGC_ERR_ATTEN_IDX);
    st.maxGainIdx = 7;
    EXPECT_EQ(AgcControl(h, AGC_CMD_SET_MAX_GAIN_IDX, &st), AGC_ERR_MAX_GAIN_IDX);
    EXPECT_EQ(AgcControl(h, 7, &st), AGC_ERR_COMMAND);
    EXPECT_EQ(AgcControl(h, AGC_CMD_GET_STATE, &st), 0u);
    EXPECT_EQ(st.stateSize, 2032u);
    // A record that is not an instance.
    std::vector<uint8_t> junk(128, 0);
    EXPECT_EQ(AgcProcess(junk.data(), buf.data(), 480, buf.data()), AGC_ERR_MAGIC);
    EXPECT_EQ(AgcDelete(h), 0u);
    EXPECT_EQ(AgcDelete(nullptr), AGC_ERR_NULL);
}

std::string TempDir()
{
    static std::string dir = [] {
        const std::string d = vyra::test::MakeProgramTempDir("agc_test");
        return d.empty() ? std::string("/tmp") : d;
    }();
    return dir;
}

// Six seconds of speech at 48 kHz with its peak at dbfs.
std::vector<int16_t> Speech(int dbfs)
{
    const std::string wav = TempDir() + "/speech.wav";
    const std::string raw = TempDir() + "/speech_" + std::to_string(-dbfs) + ".raw";
    const std::string text = "Good morning everyone, the meeting starts now. Please keep your microphones muted "
                             "unless you are speaking, and raise your hand if you have a question. Thank you all for "
                             "joining today, we have a long agenda and we will start with the quarterly review.";
    EXPECT_EQ(std::system(("espeak-ng -s 170 -w " + wav + " \"" + text + "\" 2>/dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("sox " + wav + " -r 48000 -c 1 -b 16 -e signed-integer " + raw + " norm " +
                           std::to_string(dbfs) + " 2>/dev/null").c_str()), 0);
    std::ifstream f(raw, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// The controller's level measure on a signal: per 480-sample frame the largest value of the peak
// follower, averaged over three frames; kept for the frames from fromFrame on where the gate
// signal (the input) is active: a mean absolute value above a tenth of its loudest frame's.
std::vector<double> TrackedLevels(const std::vector<int16_t> &s, size_t fromFrame, const std::vector<int16_t> &gate)
{
    const size_t frames = std::min(s.size(), gate.size()) / 480;
    std::vector<double> means(frames);
    double loudest = 0;
    for (size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (size_t i = 0; i < 480; ++i) sum += std::abs(static_cast<double>(gate[f * 480 + i]));
        means[f] = sum / 480;
        loudest = std::max(loudest, means[f]);
    }
    std::vector<double> out;
    double p = 0, h1 = 0, h2 = 0;
    for (size_t f = 0; f < frames; ++f) {
        double mx = 0;
        for (size_t i = 0; i < 480; ++i) {
            const double a = std::abs(static_cast<double>(s[f * 480 + i]));
            p = (p * (32768 - 6554) + a * 6554) / 32768;
            mx = std::max(mx, p);
        }
        const double l = (mx + h1 + h2) / 3;
        h2 = h1;
        h1 = mx;
        if (f >= fromFrame && means[f] > loudest / 10) {
            out.push_back(l);
        }
    }
    return out;
}

// The level the speech's peaks reach: the 90th percentile of the tracked level.
double PeakLevel(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() * 9 / 10];
}

double Db(double x) { return 20 * std::log10(x); }

std::vector<int16_t> RunOurs(const std::vector<int16_t> &in, uint32_t maxGainIdx, double *gainOut = nullptr)
{
    uint32_t err = 0;
    const AgcCreateParam p = Param(AGC_RATE_48K, 480, 1);
    void *h = AgcCreate(&p, &err);
    EXPECT_NE(h, nullptr);
    AgcStatus st = {};
    st.maxGainIdx = maxGainIdx;
    EXPECT_EQ(AgcControl(h, AGC_CMD_SET_MAX_GAIN_IDX, &st), 0u);
    std::vector<int16_t> out(in.size() / 480 * 480);
    for (size_t at = 0; at + 480 <= in.size(); at += 480) {
        EXPECT_EQ(AgcProcess(h, in.data() + at, 480, out.data() + at), 0u);
    }
    EXPECT_EQ(AgcControl(h, AGC_CMD_GET_AVG_GAIN, &st), 0u);
    if (gainOut != nullptr) *gainOut = st.avgGain / 32768.0;
    EXPECT_EQ(AgcDelete(h), 0u);
    return out;
}

std::vector<int16_t> RunSpeex(const std::vector<int16_t> &in)
{
    SpeexPreprocessState *st = speex_preprocess_state_init(480, 48000);
    int on = 1, off = 0;
    float level = 8000;
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC, &on);
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level);
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &off);
    speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_VAD, &off);
    std::vector<int16_t> out(in.begin(), in.begin() + static_cast<long>(in.size() / 480 * 480));
    for (size_t at = 0; at + 480 <= out.size(); at += 480) {
        speex_preprocess_run(st, out.data() + at);
    }
    speex_preprocess_state_destroy(st);
    return out;
}

// Speech is what the controller acts on: frames whose smoothed mean absolute value passes twice
// the activity threshold (300). Loud speech is brought inside [lower, upper] = [6000, 8000];
// quieter speech is lifted only while it passes the threshold, and speech that never passes it
// keeps unity gain.
TEST(Agc, SpeechAtThreeLevels)
{
    const size_t from = 3 * 100; // after 3 s
    std::vector<double> ours, speex;
    for (int dbfs : {-40, -26, -12}) {
        SCOPED_TRACE(dbfs);
        const std::vector<int16_t> in = Speech(dbfs);
        ASSERT_GT(in.size(), 48000u * 6);
        for (uint32_t idx : {2u, 6u}) {
            const double maxGain = idx == 2u ? std::pow(10.0, 7.5 / 20) : 4.0;
            double gain = 0;
            const std::vector<int16_t> out = RunOurs(in, idx, &gain);
            const double lin = PeakLevel(TrackedLevels(in, from, in));
            const double lout = PeakLevel(TrackedLevels(out, from, in));
            int clipped = 0;
            for (int16_t s : out) clipped += (s == 32767 || s == -32768) ? 1 : 0;
            printf("%4d dBFS, max gain %+5.1f dB: input level %7.1f, output level %7.1f, last gain %.3f, clipped %d\n",
                   dbfs, Db(maxGain), lin, lout, gain, clipped);
            EXPECT_EQ(clipped, 0);
            if (dbfs == -12) {
                EXPECT_GE(Db(lout), Db(6000) - 1.0);
                EXPECT_LE(Db(lout), Db(8000) + 1.0);
            } else if (dbfs == -26) {
                EXPECT_GE(Db(lout), Db(lin) - 0.2);
                EXPECT_LE(Db(lout), Db(lin * maxGain) + 0.2);
            } else {
                EXPECT_NEAR(gain, 1.0, 1e-3);
                EXPECT_NEAR(Db(lout), Db(lin), 0.2);
            }
            if (idx == 2u) ours.push_back(Db(lout));
        }
        speex.push_back(Db(PeakLevel(TrackedLevels(RunSpeex(in), from, in))));
    }
    auto spread = [](const std::vector<double> &v) {
        return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end());
    };
    printf("output level spread over -40/-26/-12 dBFS input: ours %.1f dB, speexdsp AGC %.1f dB (input 28 dB)\n",
           spread(ours), spread(speex));
}

// A 20 dB step up (a 1 kHz tone from -26 to -6 dBFS): the level is over the upper limit, the
// release factor pulls the gain down with a time constant of 2^21 / release samples (640 at
// 48 kHz, about 1.3 frames); with the three-frame level history the output is back under the
// upper limit (+1 dB) within ten frames, and stays inside the limits.
TEST(Agc, TwentyDbStepSettlesWithinTheRelease)
{
    uint32_t err = 0;
    const AgcCreateParam prm = Param(AGC_RATE_48K, 480, 1);
    void *h = AgcCreate(&prm, &err);
    ASSERT_NE(h, nullptr);
    std::vector<int16_t> in(480), out(480);
    size_t t = 0;
    // The output's level as the controller measures it: the frame's largest value of the peak
    // follower, averaged over three frames.
    double p = 0, h1 = 0, h2 = 0;
    auto frame = [&](double amp) {
        for (size_t i = 0; i < 480; ++i, ++t) in[i] = static_cast<int16_t>(amp * std::sin(2 * M_PI * 1000 * t / 48000.0));
        EXPECT_EQ(AgcProcess(h, in.data(), 480, out.data()), 0u);
        double mx = 0;
        for (int16_t s : out) {
            p = (p * (32768 - 6554) + std::abs(static_cast<double>(s)) * 6554) / 32768;
            mx = std::max(mx, p);
        }
        const double level = (mx + h1 + h2) / 3;
        h2 = h1;
        h1 = mx;
        return static_cast<int>(level);
    };
    int before = 0;
    for (int f = 0; f < 300; ++f) before = frame(1640);
    const double tau = std::ldexp(1.0, 21) / 3277;
    int settled = -1;
    std::vector<int> peaks;
    for (int f = 0; f < 60; ++f) {
        peaks.push_back(frame(16400));
        if (settled < 0 && peaks.back() <= 8000 * 1.122) settled = f;
    }
    printf("step -26 -> -6 dBFS: output level %d before, %d at the step, under 8000 (+1 dB) after %d frames "
           "(release time constant %.0f samples), %d at the end\n", before, peaks[0], settled, tau, peaks.back());
    EXPECT_GE(settled, 0);
    EXPECT_LE(settled, 10);
    for (size_t f = 10; f < peaks.size(); ++f) {
        EXPECT_LE(peaks[f], 8000 * 1.122) << f;
        EXPECT_GE(peaks[f], 6000 / 1.122) << f;
    }
    EXPECT_EQ(AgcDelete(h), 0u);
}

// A quiet tone lifts the gain to its maximum (+12 dB); then a burst near full scale arrives. The
// controller brings the gain down with its release ramp, slower than one frame, but the samples
// about to leave are known: none of them may be lifted past full scale, on one channel or on two.
TEST(Agc, BurstAfterAQuietPassageIsNotClipped)
{
    for (uint32_t ch : {1u, 2u}) {
        SCOPED_TRACE(ch);
        uint32_t err = 0;
        const AgcCreateParam prm = Param(AGC_RATE_48K, 480, ch);
        void *h = AgcCreate(&prm, &err);
        ASSERT_NE(h, nullptr);
        AgcStatus st = {};
        st.maxGainIdx = 6;
        ASSERT_EQ(AgcControl(h, AGC_CMD_SET_MAX_GAIN_IDX, &st), 0u);
        std::vector<int16_t> in(480 * ch), out(480 * ch);
        size_t t = 0;
        int clipped = 0;
        int16_t loudest = 0;
        auto frame = [&](double amp) {
            for (size_t i = 0; i < 480; ++i, ++t) {
                const auto v = static_cast<int16_t>(amp * std::sin(2 * M_PI * 440 * t / 48000.0));
                for (uint32_t c = 0; c < ch; ++c) {
                    in[c * 480 + i] = v;
                }
            }
            ASSERT_EQ(AgcProcess(h, in.data(), 480 * ch, out.data()), 0u);
            for (int16_t s : out) {
                clipped += (s == 32767 || s == -32768) ? 1 : 0;
                loudest = std::max<int16_t>(loudest, static_cast<int16_t>(std::abs(static_cast<int>(s))));
            }
        };
        for (int f = 0; f < 300; ++f) {
            frame(1500);
        }
        ASSERT_EQ(AgcControl(h, AGC_CMD_GET_AVG_GAIN, &st), 0u);
        EXPECT_GT(st.avgGain, 3u * 32768u) << "the quiet tone has lifted the gain";
        for (int f = 0; f < 20; ++f) {
            frame(f < 3 ? 30000 : 1500);
        }
        printf("%u channel(s): gain before the burst %.2f, loudest output %d, clipped %d\n", ch, st.avgGain / 32768.0,
               loudest, clipped);
        EXPECT_EQ(clipped, 0);
        EXPECT_GT(loudest, 30000) << "the burst itself passes, at up to full scale";
        EXPECT_EQ(AgcDelete(h), 0u);
    }
}

TEST(Agc, SilenceKeepsTheGain)
{
    const std::vector<int16_t> speech = Speech(-12);
    uint32_t err = 0;
    const AgcCreateParam p = Param(AGC_RATE_48K, 480, 1);
    void *h = AgcCreate(&p, &err);
    ASSERT_NE(h, nullptr);
    std::vector<int16_t> out(480);
    for (size_t at = 0; at + 480 <= speech.size(); at += 480) {
        ASSERT_EQ(AgcProcess(h, speech.data() + at, 480, out.data()), 0u);
    }
    AgcStatus st = {};
    // A quiet tone well below the activity threshold: the gain stays, the output is the
    // DC-free input times that gain.
    std::vector<int16_t> quiet(480);
    for (size_t i = 0; i < 480; ++i) quiet[i] = static_cast<int16_t>(200 * std::sin(2 * M_PI * 1000 * i / 48000.0));
    for (int f = 0; f < 100; ++f) ASSERT_EQ(AgcProcess(h, quiet.data(), 480, out.data()), 0u);
    ASSERT_EQ(AgcControl(h, AGC_CMD_GET_AVG_GAIN, &st), 0u);
    const uint32_t gain = st.avgGain;
    EXPECT_GT(gain, 0u);
    for (int f = 0; f < 50; ++f) {
        ASSERT_EQ(AgcProcess(h, quiet.data(), 480, out.data()), 0u);
        ASSERT_EQ(AgcControl(h, AGC_CMD_GET_AVG_GAIN, &st), 0u);
        ASSERT_EQ(st.avgGain, gain);
    }
    for (size_t i = 0; i < 480; ++i) {
        // The DC filter's phase at 1 kHz moves a 200-amplitude tone by a few units.
        EXPECT_NEAR(out[i], quiet[i] * (gain / 32768.0), 2.0 + 200 * (gain / 32768.0) * 0.03) << i;
    }
    EXPECT_EQ(AgcDelete(h), 0u);
}

}  // namespace
