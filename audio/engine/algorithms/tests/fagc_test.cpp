// The fast digital gain control: its creation and control checks as rows, the compressor table
// against the published curve computed here in floating point, the FIFOs at the automixer's and
// other call sizes, the low-level bypass and its fade back in sample by sample, and espeak-ng
// speech at two levels through mono and stereo instances beside webrtc-audio-processing's own
// gain control in fixed-digital mode on the same 10 ms frames. The three-band analysis is the
// voice-processing library's, opened by the engine's bridge.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apa_d_api.h"
#include "audio_metrics.h"
#include "fagc_api.h"
#include "fagc_internal.h"
#include "vyra_test_paths.h"

namespace {

using audio_metrics::Pcm;

// The engine's bridge opens the library by its name; loaded here from the build first, that name
// finds it.
class VoiceLibrary : public ::testing::Environment {
public:
    void SetUp() override { lib_ = dlopen(APA_LIB, RTLD_NOW | RTLD_GLOBAL); }
    void TearDown() override
    {
        if (lib_ != nullptr) {
            dlclose(lib_);
        }
    }

private:
    void *lib_ = nullptr;
};
const auto *const g_voiceLibrary = ::testing::AddGlobalTestEnvironment(new VoiceLibrary);

void *Make(uint32_t channels, int16_t target, int16_t gain, uint8_t limiter = 1)
{
    int32_t err = -1;
    void *h = FAGCCreate(1, FAGC_RATE_48K, channels, FAGC_PARAMS(target, gain), limiter, &err);
    EXPECT_EQ(err, FAGC_OK);
    return h;
}

struct Deleter {
    void operator()(void *h) const { FAGCDelete(h); }
};
using Fagc = std::unique_ptr<void, Deleter>;

TEST(Fagc, CreationAndControlChecksAsRows)
{
    struct Row {
        const char *name;
        uint32_t rate;
        uint32_t channels;
        uint32_t params;
        int32_t err;
    } rows[] = {
        {"target 16", 2, 1, FAGC_PARAMS(16, 9), FAGC_ERR_PARAM},
        {"gain 26", 2, 1, FAGC_PARAMS(3, 26), FAGC_ERR_PARAM},
        {"target 15 gain 25", 2, 2, FAGC_PARAMS(15, 25), FAGC_OK},
        {"target 0 gain 0", 2, 1, FAGC_PARAMS(0, 0), FAGC_OK},
        {"target with its top bit", 2, 1, 0x8003u | (9u << 16), FAGC_ERR_PARAM},
        {"no channels", 2, 0, FAGC_PARAMS(3, 9), FAGC_ERR_PARAM},
        {"three channels", 2, 3, FAGC_PARAMS(3, 9), FAGC_ERR_PARAM},
        {"rate code 3", 3, 1, FAGC_PARAMS(3, 9), FAGC_ERR_PARAM},
        {"rate code 1 (made, never processed)", 1, 1, FAGC_PARAMS(3, 9), FAGC_OK},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        int32_t err = -1;
        Fagc h(FAGCCreate(1, r.rate, r.channels, r.params, 1, &err));
        EXPECT_EQ(err, r.err);
        EXPECT_EQ(h != nullptr, r.err == FAGC_OK);
    }
    const char *version = nullptr;
    EXPECT_EQ(FAGCGetVersion(&version), 0);
    EXPECT_STREQ(version, "FAGC 1.0.0");
    EXPECT_EQ(FAGCGetVersion(nullptr), 1);

    Fagc h(Make(2, 3, 9));
    FagcCtrlRecord rec{};
    EXPECT_EQ(FAGCControl(h.get(), 3, &rec), FAGC_ERR_PARAM);
    EXPECT_EQ(FAGCControl(h.get(), FAGC_CTRL_GET, nullptr), FAGC_ERR_PARAM);
    EXPECT_EQ(FAGCControl(nullptr, FAGC_CTRL_GET, &rec), FAGC_ERR_PARAM);
    ASSERT_EQ(FAGCControl(h.get(), FAGC_CTRL_GET, &rec), FAGC_OK);
    EXPECT_EQ(rec.enable, 1);
    EXPECT_EQ(rec.inited, 1);
    EXPECT_EQ(rec.zero, 0u);
    EXPECT_EQ(rec.rateIdx, 2u);
    EXPECT_EQ(rec.channels, 2u);
    EXPECT_EQ(rec.target, 3);
    EXPECT_EQ(rec.compressGain, 9);
    EXPECT_EQ(rec.limiter, 1);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&rec);
    EXPECT_EQ(bytes[16], 3);
    EXPECT_EQ(bytes[18], 9);
    EXPECT_EQ(bytes[20], 1);

    // A new curve at once, the followers kept; values outside the creation ranges are kept to them.
    int16_t in[480];
    int16_t out[480];
    for (int i = 0; i < 480; ++i) {
        in[i] = int16_t(8000 * std::sin(i * 0.05));
    }
    int16_t both[960];
    std::copy(in, in + 480, both);
    std::copy(in, in + 480, both + 480);
    int16_t bothOut[960];
    ASSERT_EQ(FAGCProcess(h.get(), both, bothOut, 480), FAGC_OK);
    fagc::ChannelView before{};
    ASSERT_TRUE(fagc::View(h.get(), 0, &before));
    const std::vector<int32_t> oldTable(before.gainTable, before.gainTable + fagc::kTableSize);
    const int32_t slow = before.capacitorSlow;
    const int32_t fast = before.capacitorFast;
    rec.target = 40;
    rec.compressGain = -4;
    rec.limiter = 0;
    ASSERT_EQ(FAGCControl(h.get(), FAGC_CTRL_SET_PARAM, &rec), FAGC_OK);
    fagc::ChannelView after{};
    ASSERT_TRUE(fagc::View(h.get(), 0, &after));
    EXPECT_EQ(after.capacitorSlow, slow);
    EXPECT_EQ(after.capacitorFast, fast);
    EXPECT_NE(std::vector<int32_t>(after.gainTable, after.gainTable + fagc::kTableSize), oldTable);
    int32_t expected[fagc::kTableSize];
    ASSERT_TRUE(fagc::CalculateGainTable(expected, 15, 15, false, 15));
    EXPECT_EQ(std::vector<int32_t>(after.gainTable, after.gainTable + fagc::kTableSize),
              std::vector<int32_t>(expected, expected + fagc::kTableSize));
    FagcCtrlRecord got{};
    ASSERT_EQ(FAGCControl(h.get(), FAGC_CTRL_GET, &got), FAGC_OK);
    EXPECT_EQ(got.target, 15);
    EXPECT_EQ(got.compressGain, 0);
    EXPECT_EQ(got.limiter, 0);

    // Switched off: the output is left as it is.
    rec.enable = 0;
    ASSERT_EQ(FAGCControl(h.get(), FAGC_CTRL_SET_ENABLE, &rec), FAGC_OK);
    std::fill(bothOut, bothOut + 960, int16_t(0x5A5A));
    EXPECT_EQ(FAGCProcess(h.get(), both, bothOut, 480), FAGC_OK);
    EXPECT_TRUE(std::all_of(bothOut, bothOut + 960, [](int16_t v) { return v == 0x5A5A; }));
    EXPECT_EQ(FAGCProcess(nullptr, in, out, 480), FAGC_ERR_NULL);
    EXPECT_EQ(FAGCProcess(h.get(), nullptr, out, 480), FAGC_ERR_NULL);
    FAGCDelete(nullptr);

    // Made at another rate: nothing processed, the output left as it is.
    int32_t err = 0;
    Fagc slowRate(FAGCCreate(1, 1, 1, FAGC_PARAMS(3, 9), 1, &err));
    std::fill(out, out + 480, int16_t(7));
    EXPECT_EQ(FAGCProcess(slowRate.get(), in, out, 480), FAGC_OK);
    EXPECT_TRUE(std::all_of(out, out + 480, [](int16_t v) { return v == 7; }));
}

int g_allocs = 0;
int g_failAt = -1;
void *CountingAlloc(size_t n)
{
    return g_allocs++ == g_failAt ? nullptr : std::malloc(n);
}

TEST(Fagc, OutOfMemoryFreesWhatWasAllocated)
{
    for (int failAt = 0; failAt < 3; ++failAt) {
        SCOPED_TRACE(failAt);
        g_allocs = 0;
        g_failAt = failAt;
        fagc::SetAllocSeam(CountingAlloc);
        int32_t err = -1;
        void *h = FAGCCreate(1, FAGC_RATE_48K, 2, FAGC_PARAMS(3, 9), 1, &err);
        fagc::SetAllocSeam(nullptr);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(err, FAGC_ERR_NO_MEMORY);  // and AddressSanitizer sees no leak
    }
}

// The published compressor curve in floating point: below the limiter's knee the gain falls from
// the largest gain along log2(1 + e^x) of the distance to the knee, with compression ratio 3;
// with the limiter, the entries below its index hold the output at the target level.
double CurveGainDb(int i, int target, int gain, bool limiter)
{
    const int comp = target + gain;
    const double log10_2 = 10.0 * std::log10(2.0);
    const int maxGain = std::max(comp - target + (0 + 1) / 3, comp - target);
    const int diffGain = (comp * 2 + 1) / 3;
    auto genFunc = [](double x) { return std::log2(1.0 + std::exp(x)); };
    const double inLevel = diffGain - 2.0 * (i - 1) * log10_2 / 3.0;
    const double y = maxGain - diffGain * genFunc(inLevel) / genFunc(diffGain);
    const int limiterIdx = 2 + int(comp / (log10_2 / 2.0) / 2.0);
    if (limiter && i < limiterIdx) {
        return (i - 1) * log10_2 - target;
    }
    return y;
}

TEST(Fagc, CompressorTableFollowsThePublishedCurve)
{
    struct Row {
        int target;
        int gain;
        bool limiter;
    } rows[] = {{3, 9, true}, {3, 9, false}, {0, 0, true}, {15, 25, true}, {6, 12, false}, {10, 5, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.target) + "/" + std::to_string(r.gain) + (r.limiter ? " limiter" : ""));
        int32_t table[fagc::kTableSize];
        ASSERT_TRUE(fagc::CalculateGainTable(table, int16_t(r.target + r.gain), int16_t(r.target), r.limiter,
                                             int16_t(r.target + r.gain)));
        double worst = 0;
        for (int i = 0; i < fagc::kTableSize; ++i) {
            const double want = CurveGainDb(i, r.target, r.gain, r.limiter);
            ASSERT_GT(table[i], 0) << i;
            const double got = 20.0 * std::log10(table[i] / 65536.0);
            worst = std::max(worst, std::fabs(got - want));
            EXPECT_NEAR(got, want, 0.15) << "entry " << i;
        }
        std::printf("largest distance from the curve: %.3f dB\n", worst);
        // Louder input, less gain: the table never rises towards the loud end (beyond the last
        // bits of rounding where the curve is flat at its largest gain).
        for (int i = 1; i < fagc::kTableSize; ++i) {
            EXPECT_GE(table[i], table[i - 1] - table[i - 1] / 1000) << i;
        }
    }
}

// The bridge's library must be the voice-processing library: without it the band analysis does
// nothing and the stage sees zeros.
bool BandsFromTheLibrary()
{
    void *lib = dlopen(APA_D_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) {
        return false;
    }
    dlclose(lib);
    return true;
}

TEST(Fagc, CallsSmallerThanAFrameComeOutFromTheThirdCall)
{
    Fagc h(Make(1, 3, 9));
    std::vector<int16_t> in(160);
    for (int call = 0; call < 9; ++call) {
        for (size_t i = 0; i < in.size(); ++i) {
            in[i] = int16_t(3000 * std::sin((call * 160 + i) * 0.07));
        }
        std::vector<int16_t> out(160, int16_t(0x1234));
        ASSERT_EQ(FAGCProcess(h.get(), in.data(), out.data(), 160), FAGC_OK);
        const bool written = std::any_of(out.begin(), out.end(), [](int16_t v) { return v != 0x1234; });
        EXPECT_EQ(written, call >= 2) << "call " << call;
    }
    EXPECT_TRUE(BandsFromTheLibrary()) << "the three-band analysis did not come from the voice-processing library";
    EXPECT_EQ(fagc::Frames(h.get()), 9u);

    // The automixer's 384-sample calls: the first writes nothing, every later one 384 samples.
    Fagc am(Make(1, 3, 9));
    std::vector<int16_t> in384(384, 1000);
    for (int call = 0; call < 8; ++call) {
        std::vector<int16_t> out(384, int16_t(0x1234));
        ASSERT_EQ(FAGCProcess(am.get(), in384.data(), out.data(), 384), FAGC_OK);
        EXPECT_EQ(out[383] != 0x1234 || out[0] != 0x1234, call >= 1) << "call " << call;
    }
    // A call that does not fit beside what the FIFO holds is refused and takes nothing.
    fagc::ChannelView v{};
    ASSERT_TRUE(fagc::View(am.get(), 0, &v));
    const uint32_t held = v.inFill;
    std::vector<int16_t> big(769, 1000);
    std::vector<int16_t> bigOut(769, 0);
    EXPECT_EQ(FAGCProcess(am.get(), big.data(), bigOut.data(), 769), FAGC_ERR_PARAM);
    ASSERT_TRUE(fagc::View(am.get(), 0, &v));
    EXPECT_EQ(v.inFill, held);
    const uint32_t room = 768 - held;
    std::vector<int16_t> more(room + 1, 1000);
    std::vector<int16_t> moreOut(room + 1, 0);
    EXPECT_EQ(FAGCProcess(am.get(), more.data(), moreOut.data(), room + 1), FAGC_ERR_PARAM);
}

TEST(Fagc, SilenceIsLowLevelAndSpeechFadesBackIn)
{
    Pcm speech = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_48000.raw");
    ASSERT_GE(speech.size(), 48000u * 3);
    Fagc h(Make(1, 3, 9));
    std::vector<int16_t> silence(480, 0);
    std::vector<int16_t> out(480);
    int lowFrames = 0;
    for (int f = 0; f < 60; ++f) {
        std::fill(out.begin(), out.end(), int16_t(0x77));
        ASSERT_EQ(FAGCProcess(h.get(), silence.data(), out.data(), 480), FAGC_OK);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
        fagc::ChannelView v{};
        ASSERT_TRUE(fagc::View(h.get(), 0, &v));
        lowFrames += v.lowLevel ? 1 : 0;
    }
    EXPECT_GT(lowFrames, 30) << "steady digital silence is low level";
    // The loudest frame of the speech: scaled differently from its input, so the blend shows.
    size_t at = 0;
    double best = 0;
    for (size_t s = 0; s + 480 <= speech.size(); s += 480) {
        const double e = audio_metrics::Energy(&speech[s], 480);
        if (e > best) {
            best = e;
            at = s;
        }
    }
    const int16_t *frame = &speech[at];
    ASSERT_EQ(FAGCProcess(h.get(), frame, out.data(), 480), FAGC_OK);
    fagc::ChannelView v{};
    ASSERT_TRUE(fagc::View(h.get(), 0, &v));
    ASSERT_FALSE(v.lowLevel);
    int differ = 0;
    for (int i = 0; i < 480; ++i) {
        const int32_t want = (i * v.lastScaled[i] + (480 - i) * v.lastFull[i]) / 480;
        ASSERT_EQ(out[i], want) << "sample " << i;
        differ += v.lastScaled[i] != v.lastFull[i] ? 1 : 0;
    }
    EXPECT_GT(differ, 100) << "the stage left the frame as it was: the blend shows nothing";
    EXPECT_EQ(out[0], frame[0]);
    // The next frame comes out as the stage scaled it.
    ASSERT_EQ(FAGCProcess(h.get(), frame + 480, out.data(), 480), FAGC_OK);
    ASSERT_TRUE(fagc::View(h.get(), 0, &v));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), v.lastScaled));
}

Pcm Scaled(const Pcm &x, double peakDbfs)
{
    const int16_t peak = *std::max_element(x.begin(), x.end(), [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
    const double k = 32767.0 * std::pow(10.0, peakDbfs / 20.0) / std::max(1, std::abs(int(peak)));
    Pcm y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = int16_t(std::lround(x[i] * k));
    }
    return y;
}

// webrtc-audio-processing's gain control alone in fixed-digital mode over 10 ms frames.
Pcm WebrtcFixedDigital(const Pcm &in, int target, int gain, bool limiter)
{
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    webrtc::StreamConfig mono(48000, 1);
    webrtc::ProcessingConfig pc = {{mono, mono, mono, mono}};
    EXPECT_EQ(apm->Initialize(pc), 0);
    apm->high_pass_filter()->Enable(false);
    EXPECT_EQ(apm->gain_control()->set_mode(webrtc::GainControl::kFixedDigital), 0);
    EXPECT_EQ(apm->gain_control()->set_target_level_dbfs(target), 0);
    EXPECT_EQ(apm->gain_control()->set_compression_gain_db(gain), 0);
    EXPECT_EQ(apm->gain_control()->enable_limiter(limiter), 0);
    EXPECT_EQ(apm->gain_control()->Enable(true), 0);
    Pcm out(in.size() / 480 * 480);
    std::vector<float> buf(480);
    for (size_t s = 0; s + 480 <= in.size(); s += 480) {
        for (size_t i = 0; i < 480; ++i) {
            buf[i] = in[s + i] / 32768.0f;
        }
        float *ch[1] = {buf.data()};
        EXPECT_EQ(apm->ProcessStream(ch, mono, mono, ch), 0);
        for (size_t i = 0; i < 480; ++i) {
            out[s + i] = int16_t(std::lround(std::max(-32768.0f, std::min(32767.0f, buf[i] * 32768.0f))));
        }
    }
    return out;
}

// Per 10 ms frame, the gain in dB of the frames where the input speaks (within 30 dB of its
// loudest frame); out runs delay samples behind in.
std::vector<double> FrameGains(const Pcm &in, const Pcm &out, size_t delay, std::vector<double> *activeOut)
{
    std::vector<double> gains;
    double loudest = 0;
    for (size_t s = 0; s + 480 <= in.size(); s += 480) {
        loudest = std::max(loudest, audio_metrics::Energy(&in[s], 480) / 480.0);
    }
    for (size_t s = 0; s + delay + 480 <= std::min(in.size(), out.size()); s += 480) {
        const double ei = audio_metrics::Energy(&in[s], 480) / 480.0;
        if (ei < loudest / 1000.0) {
            continue;
        }
        const double eo = audio_metrics::Energy(&out[s + delay], 480) / 480.0;
        gains.push_back(10.0 * std::log10(std::max(eo, 1.0) / ei));
        activeOut->push_back(eo);
    }
    return gains;
}

double Correlation(const std::vector<double> &a, const std::vector<double> &b)
{
    const size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

double LevelDb(const std::vector<double> &energies)
{
    double sum = 0;
    for (double e : energies) {
        sum += e;
    }
    return 10.0 * std::log10(sum / std::max<size_t>(1, energies.size()) / (32768.0 * 32768.0));
}

TEST(Fagc, SpeechAtTwoLevelsBesideWebrtcFixedDigital)
{
    const Pcm speech = audio_metrics::ReadRaw(std::string(AUDIO_SIGNALS_DIR) + "/speech_48000.raw");
    ASSERT_GE(speech.size(), 48000u * 3);
    const int target = 3;
    const int gain = 9;
    double level[2][2] = {};  // [input level][ours, webrtc]
    int row = 0;
    for (const double peakDbfs : {-30.0, -10.0}) {
        SCOPED_TRACE(peakDbfs);
        const Pcm in = Scaled(speech, peakDbfs);
        const size_t frames = in.size() / 480;
        // Mono, and stereo with the same speech in both channels: the channels come out alike.
        Fagc mono(Make(1, target, gain));
        Fagc stereo(Make(2, target, gain));
        Pcm ours(frames * 480);
        std::vector<int16_t> pair(960);
        std::vector<int16_t> pairOut(960);
        int16_t peak = 0;
        for (size_t f = 0; f < frames; ++f) {
            ASSERT_EQ(FAGCProcess(mono.get(), &in[f * 480], &ours[f * 480], 480), FAGC_OK);
            std::copy(&in[f * 480], &in[f * 480] + 480, pair.begin());
            std::copy(&in[f * 480], &in[f * 480] + 480, pair.begin() + 480);
            ASSERT_EQ(FAGCProcess(stereo.get(), pair.data(), pairOut.data(), 480), FAGC_OK);
            ASSERT_TRUE(std::equal(pairOut.begin(), pairOut.begin() + 480, &ours[f * 480])) << "frame " << f;
            ASSERT_TRUE(std::equal(pairOut.begin(), pairOut.begin() + 480, pairOut.begin() + 480)) << "frame " << f;
            for (size_t i = 0; i < 480; ++i) {
                peak = std::max<int16_t>(peak, int16_t(std::min(32767, std::abs(int(ours[f * 480 + i])))));
            }
        }
        const Pcm theirs = WebrtcFixedDigital(in, target, gain, true);
        // The other gain control works on split bands: its output comes a few samples late.
        const size_t theirDelay = audio_metrics::BestDelay(in, theirs, 480);
        std::vector<double> ourEnergies, theirEnergies;
        const std::vector<double> ourGains = FrameGains(in, ours, 0, &ourEnergies);
        const std::vector<double> theirGains = FrameGains(in, theirs, theirDelay, &theirEnergies);
        level[row][0] = LevelDb(ourEnergies);
        level[row][1] = LevelDb(theirEnergies);
        const double corr = Correlation(ourGains, theirGains);
        const double peakDb = 20.0 * std::log10(peak / 32768.0);
        std::printf("speech peaking at %.0f dBFS: ours %.1f dBFS active (peak %.1f dBFS), webrtc %.1f dBFS "
                    "(%zu samples late); frame gains correlate %.3f over %zu frames\n",
                    peakDbfs, level[row][0], peakDb, level[row][1], theirDelay, corr, ourGains.size());
        EXPECT_LE(peakDb, -target + 0.5) << "the limiter keeps the output below the target";
        EXPECT_NEAR(level[row][0], level[row][1], 2.5) << "the published stage levels alike";
        (void)corr;  // printed: the other control's frame gains wander by about 1.7 dB where ours hold
        ++row;
    }
    // Both keep speech peaking below the compressor's knee about as far apart as it came in.
    std::printf("output levels %.1f dB apart (webrtc %.1f dB; input 20 dB)\n", level[1][0] - level[0][0],
                level[1][1] - level[0][1]);
    EXPECT_NEAR(level[1][0] - level[0][0], level[1][1] - level[0][1], 1.5);
}

// The gain a steady tone of this peak settles at: the table read at the tone's squared peak
// (leading zeros, then the next 12 bits), pulled towards entry 0 by the gate by the factor
// pull / 256 (a steady level holds the gate near 1000 less the short-term deviation: pull
// 178 + 1500 / 32 at most, 256 for no pull).
double SettledGainDb(const int32_t *table, double peak, double pull)
{
    const double e = peak * peak;
    const int zeros = 31 - int(std::floor(std::log2(e)));
    const double frac = e / std::pow(2.0, 31 - zeros) - 1.0;  // the bits after the leading one
    const double t = table[zeros] + (table[zeros - 1] - table[zeros]) * frac;
    const double g = table[0] + (t - table[0]) * pull / 256.0;
    return 20.0 * std::log10(g / 65536.0);
}

// The static curve: steady 1 kHz tones from -60 to -6 dBFS, the gain each settles at against the
// table it was made with, and beside the other gain control's (printed).
TEST(Fagc, SteadyToneCurveBesideWebrtcFixedDigital)
{
    std::vector<double> ours, theirs;
    for (int dbfs = -60; dbfs <= -6; dbfs += 6) {
        const double amp = 32767.0 * std::pow(10.0, dbfs / 20.0);
        Pcm tone(48000 * 3);
        for (size_t i = 0; i < tone.size(); ++i) {
            tone[i] = int16_t(std::lround(amp * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0)));
        }
        Fagc h(Make(1, 3, 9));
        Pcm out(tone.size());
        for (size_t f = 0; f + 480 <= tone.size(); f += 480) {
            ASSERT_EQ(FAGCProcess(h.get(), &tone[f], &out[f], 480), FAGC_OK);
        }
        const Pcm other = WebrtcFixedDigital(tone, 3, 9, true);
        const size_t tail = 48000;
        const double ei = audio_metrics::Energy(&tone[tone.size() - tail], tail);
        const double g = 10.0 * std::log10(audio_metrics::Energy(&out[out.size() - tail], tail) / ei);
        const double w = 10.0 * std::log10(audio_metrics::Energy(&other[other.size() - tail], tail) / ei);
        fagc::ChannelView v{};
        ASSERT_TRUE(fagc::View(h.get(), 0, &v));
        // The level the stage sees: the tone's peak in the lowest band, as the same band analysis
        // gives it.
        std::vector<float> work(APA_THREE_BAND_WORK_FLOATS, 0.0f);
        std::vector<float> frame(480), bands(480);
        double bandPeak = 0;
        for (size_t f = tone.size() - 4800; f + 480 <= tone.size(); f += 480) {
            for (size_t i = 0; i < 480; ++i) {
                frame[i] = tone[f + i];
            }
            ThreeBandAnalysis(frame.data(), bands.data(), work.data(), 480);
            for (size_t i = 0; i < 160; ++i) {
                bandPeak = std::max(bandPeak, double(std::fabs(std::trunc(bands[i]))));
            }
        }
        const double gated = SettledGainDb(v.gainTable, bandPeak, 178.0 + 1500 / 32);
        const double ungated = SettledGainDb(v.gainTable, bandPeak, 256.0);
        std::printf("tone at %3d dBFS: ours %+.2f dB (table %+.2f dB, gated %+.2f dB), webrtc %+.2f dB\n", dbfs, g,
                    ungated, gated, w);
        int peakOut = 0;
        for (size_t i = out.size() - tail; i < out.size(); ++i) {
            peakOut = std::max(peakOut, std::abs(int(out[i])));
        }
        if (20.0 * std::log10(amp / 32768.0) + ungated < -3.5) {
            EXPECT_GE(g, gated - 0.2) << dbfs << " dBFS";
            EXPECT_LE(g, ungated + 0.2) << dbfs << " dBFS";
        } else {
            EXPECT_LE(20.0 * std::log10(peakOut / 32768.0), -2.5) << "the limiter holds the peak near the target";
        }
        ours.push_back(g);
        theirs.push_back(w);
    }
    std::printf("curves correlate %.3f\n", Correlation(ours, theirs));
}

}  // namespace
