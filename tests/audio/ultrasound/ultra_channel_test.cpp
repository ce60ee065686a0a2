// The ultrasonic code through sox-made channels (no engine): the generated period repeated, passed
// through sox effects, mixed with sox-made noise at a measured in-band SNR, and read by the
// detector from windows at random offsets. Prints the bit-error curve; the criteria are the
// channel's pinned limits, and a wrong code is a failure in every run.
#include "aud_real_fft.h"
#include "ultra_code_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "vyra_test_temp_dir.h"

namespace {

constexpr int kRate = 48000;
const std::string kCode = "A1B2C3D4";

using Pcm = std::vector<int16_t>;

class Rig {
public:
    Rig() : dir_("ultra_rig") {}
    std::string Path(const std::string &name) const { return dir_ / name; }

    void Write(const std::string &name, const Pcm &pcm) const
    {
        std::ofstream f(Path(name), std::ios::binary);
        f.write(reinterpret_cast<const char *>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    }
    Pcm Read(const std::string &name) const
    {
        std::ifstream f(Path(name), std::ios::binary | std::ios::ate);
        const std::streamsize n = f.tellg();
        Pcm pcm(static_cast<size_t>(n / 2));
        f.seekg(0);
        f.read(reinterpret_cast<char *>(pcm.data()), n);
        return pcm;
    }
    // sox with raw 48 kHz mono 16-bit files on both sides ("-n" for no input).
    bool Sox(const std::string &in, const std::string &out, const std::string &effects) const
    {
        const std::string raw = "-t raw -r 48000 -e signed -b 16 -c 1 ";
        const std::string src = in == "-n" ? std::string("-n ") : raw + "'" + Path(in) + "' ";
        const std::string cmd = "sox -q -D -R " + src + raw + "'" + Path(out) + "' " + effects + " 2>/dev/null";
        return std::system(cmd.c_str()) == 0;
    }

private:
    vyra::test::TempDir dir_;
};

// Power in the code band 20 130 .. 22 332.5 Hz, averaged over 16 384-sample blocks.
double BandPower(const std::vector<float> &x)
{
    const int n = 16384;
    std::vector<float> block(n), bins(n + 2);
    double sum = 0;
    int blocks = 0;
    for (size_t at = 0; at + n <= x.size(); at += n) {
        std::copy(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + n), block.begin());
        AudRealFft(block.data(), bins.data(), n);
        for (int l = 0; l <= n / 2; ++l) {
            const double f = static_cast<double>(kRate) * l / n;
            if (f >= 20130.0 && f <= 22332.5) {
                sum += static_cast<double>(bins[2 * l]) * bins[2 * l] + static_cast<double>(bins[2 * l + 1]) * bins[2 * l + 1];
            }
        }
        ++blocks;
    }
    return blocks > 0 ? sum / blocks : 0.0;
}

std::vector<float> ToFloat(const Pcm &p)
{
    std::vector<float> f(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        f[i] = static_cast<float>(p[i]);
    }
    return f;
}

// signal + g * noise with g chosen for the in-band SNR, saturated to 16 bits.
Pcm Mix(const std::vector<float> &signal, const std::vector<float> &noise, double snrDb, double *measured)
{
    const size_t n = std::min(signal.size(), noise.size());
    const std::vector<float> s(signal.begin(), signal.begin() + static_cast<long>(n));
    const std::vector<float> v(noise.begin(), noise.begin() + static_cast<long>(n));
    const double ps = BandPower(s), pv = BandPower(v);
    const double g = std::sqrt(ps / (pv * std::pow(10.0, snrDb / 10.0)));
    Pcm out(n);
    std::vector<float> scaled(n);
    for (size_t i = 0; i < n; ++i) {
        scaled[i] = static_cast<float>(g * v[i]);
        const double y = s[i] + scaled[i];
        out[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::round(y))));
    }
    *measured = 10.0 * std::log10(ps / BandPower(scaled));
    return out;
}

struct Tally {
    int windows = 0, decoded = 0, wrong = 0;
    long bitErrors = 0;
    double Ber() const { return windows == 0 ? 0.0 : static_cast<double>(bitErrors) / (84.0 * windows); }
    double DecodeRate() const { return windows == 0 ? 0.0 : static_cast<double>(decoded) / windows; }
};

// Windows at seeded random offsets of x, decoded; bit errors against the sent slots.
// What the detector read from one window: its slots and their margins.
struct Read {
    std::array<uint8_t, ULTRA_SLOTS_SENT> slots;
    std::array<float, ULTRA_SLOTS_SENT> margins;
};

Tally RunWindows(const Pcm &x, int windows, uint32_t seed, const std::string &sent, std::vector<Read> *reads = nullptr)
{
    uint8_t expect[ULTRA_SLOTS] = {0};
    if (!sent.empty()) {
        uint8_t bits[ULTRA_BITS];
        RsCoderCtx rs;
        RsInitGenerator(&rs, ULTRA_RS_NSYM);
        ultra::UltraCodeToBits(sent.c_str(), bits);
        ultra::UltraAddParityBits(bits);
        ultra::UltraRsCheckBits(&rs, bits);
        ultra::UltraBitsToSlots(bits, expect);
    }
    RsCoderCtx rs;
    RsInitGenerator(&rs, ULTRA_RS_NSYM);
    std::mt19937 rng(seed);
    Tally t;
    for (int w = 0; w < windows; ++w) {
        const size_t at = rng() % (x.size() - ULTRA_PERIOD_SAMPLES);
        Read r;
        int32_t sync = 0;
        EXPECT_EQ(0, ultra::UltraDetectSlots(x.data() + at, ULTRA_PERIOD_SAMPLES, r.slots.data(), &sync,
                                             r.margins.data()));
        for (int k = 0; k < ULTRA_SLOTS; ++k) {
            t.bitErrors += __builtin_popcount(static_cast<unsigned>(r.slots[static_cast<size_t>(k)] ^ expect[k]));
        }
        char code[ULTRA_CODE_SIZE];
        if (ultra::UltraSlotsToCode(&rs, r.slots.data(), r.margins.data(), code) == 0) {
            ++t.decoded;
            if (code != sent) {
                ++t.wrong;
            }
        }
        if (reads != nullptr) {
            reads->push_back(r);
        }
        ++t.windows;
    }
    return t;
}

class UltraChannel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rig_ = new Rig;
        Pcm period(ULTRA_PERIOD_SAMPLES);
        ASSERT_EQ(0, UltraCodeGenerate(kCode.c_str(), ULTRA_CODE_SIZE, period.data(), ULTRA_PERIOD_SAMPLES));
        // 12 periods (about 10 s) at 0.15 of full scale, as the output path mixes it.
        clean_ = new Pcm(12 * ULTRA_PERIOD_SAMPLES);
        for (size_t i = 0; i < clean_->size(); ++i) {
            (*clean_)[i] = static_cast<int16_t>(std::lround(0.15 * period[i % ULTRA_PERIOD_SAMPLES]));
        }
        rig_->Write("code.raw", *clean_);
        ASSERT_TRUE(rig_->Sox("-n", "white.raw", "synth 10 whitenoise sinc 19.5k-23.5k vol 0.5"));
    }
    static void TearDownTestSuite()
    {
        delete clean_;
        delete rig_;
        clean_ = nullptr;
        rig_ = nullptr;
    }
    static Rig *rig_;
    static Pcm *clean_;
};
Rig *UltraChannel::rig_ = nullptr;
Pcm *UltraChannel::clean_ = nullptr;

// Clean, then white band-limited noise: the curve from -9 to +12 dB, limits from -3 dB up.
TEST_F(UltraChannel, BitErrorCurveInWhiteNoise)
{
    const Tally clean = RunWindows(*clean_, 300, 1, kCode);
    EXPECT_EQ(0, clean.bitErrors);
    EXPECT_EQ(300, clean.decoded);
    const std::vector<float> s = ToFloat(*clean_);
    const std::vector<float> v = ToFloat(rig_->Read("white.raw"));
    std::printf("in-band SNR dB | BER | decoded | wrong\n");
    for (int snr : {-9, -6, -3, 0, 3, 6, 9, 12}) {
        double measured = 0;
        const Pcm x = Mix(s, v, snr, &measured);
        const Tally t = RunWindows(x, 300, 100u + static_cast<uint32_t>(snr + 3), kCode);
        std::printf("%6.2f | %.2e | %5.1f %% | %d\n", measured, t.Ber(), 100.0 * t.DecodeRate(), t.wrong);
        EXPECT_NEAR(snr, measured, 0.5);
        EXPECT_EQ(0, t.wrong) << "a wrong code at " << snr << " dB";
        if (snr < -3) {
            continue; // below the curve's range: printed only
        }
        if (snr >= 6) {
            EXPECT_LE(t.Ber(), 1e-3) << snr;
            EXPECT_GE(t.DecodeRate(), 0.99) << snr;
        }
        if (snr == 0) {
            EXPECT_LE(t.Ber(), 1e-2);
            EXPECT_GE(t.DecodeRate(), 0.80);
        }
    }
}

// Speech and pink noise below 16 kHz (a steep low-pass: a gentle one leaves the noise in
// the code band), 30 dB above the code's level, with noise at +6 dB.
TEST_F(UltraChannel, AudibleInterference)
{
    ASSERT_TRUE(rig_->Sox("-n", "pink.raw", "synth 10 pinknoise sinc -16k vol 0.5"));
    const std::string wav = rig_->Path("speech.wav");
    const std::string cmd = "espeak-ng -v en-us -s 150 -w '" + wav +
                            "' 'The projection code is played above the band of speech, so a talker in the room "
                            "does not hide it. Each period repeats without a gap.' 2>/dev/null";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    ASSERT_EQ(0, std::system(("sox -q '" + wav + "' -t raw -r 48000 -e signed -b 16 -c 1 '" + rig_->Path("speech.raw") +
                              "' rate 48000 sinc -16k repeat 3 2>/dev/null")
                                 .c_str()));
    const std::vector<float> s = ToFloat(*clean_);
    const std::vector<float> white = ToFloat(rig_->Read("white.raw"));
    double measured = 0;
    const Pcm noisy = Mix(s, white, 6.0, &measured);
    double codeRms = 0;
    for (float x : s) {
        codeRms += static_cast<double>(x) * x;
    }
    codeRms = std::sqrt(codeRms / static_cast<double>(s.size()));
    for (const char *name : {"pink.raw", "speech.raw"}) {
        Pcm loud = rig_->Read(name);
        ASSERT_GT(loud.size(), static_cast<size_t>(2 * ULTRA_PERIOD_SAMPLES)) << name;
        double rms = 0;
        for (int16_t x : loud) {
            rms += static_cast<double>(x) * x;
        }
        rms = std::sqrt(rms / static_cast<double>(loud.size()));
        const double g = codeRms * std::pow(10.0, 30.0 / 20.0) / rms;
        // The sum is scaled as a whole to fit 16 bits: clipping would spread the loud sound into
        // the code band, which no microphone path with headroom does.
        const size_t n = std::min(noisy.size(), loud.size());
        std::vector<double> y(n);
        double peak = 1.0;
        for (size_t i = 0; i < n; ++i) {
            y[i] = noisy[i] + g * loud[i];
            peak = std::max(peak, std::fabs(y[i]));
        }
        const double fit = std::min(1.0, 32000.0 / peak);
        Pcm x(n);
        for (size_t i = 0; i < n; ++i) {
            x[i] = static_cast<int16_t>(std::lround(y[i] * fit));
        }
        const Tally t = RunWindows(x, 300, 7, kCode);
        std::printf("%s +30 dB, white +6 dB: BER %.2e decoded %.1f %% wrong %d\n", name, t.Ber(),
                    100.0 * t.DecodeRate(), t.wrong);
        EXPECT_EQ(0, t.wrong);
        EXPECT_LE(t.Ber(), 1e-3) << name;
        EXPECT_GE(t.DecodeRate(), 0.99) << name;
    }
}

// A clock 100 ppm off and a 10 ms room echo at -10 dB, with noise at +6 dB.
// A 44.1 kHz hop removes the upper bands: nothing decodes (a documented constraint).
TEST_F(UltraChannel, ChannelEffects)
{
    // A clock offset makes the repeated period 4 samples shorter or longer than the window: a
    // window whose cut falls inside the sync segment (7 940 of 40 940 samples, about 19 %) joins
    // sync A and sync B out of phase and locks elsewhere. Those windows fail cleanly; the others
    // decode. Pinned from the measured figures (about 84 %) with margin.
    struct Case {
        const char *name, *effects;
        double minDecode; // 0: nothing may decode
        double maxBer;
    } cases[] = {
        {"clock +100 ppm", "speed 1.0001", 0.75, 0.15},
        {"clock -100 ppm", "speed 0.9999", 0.75, 0.15},
        {"echo 10 ms -10 dB", "echo 0.8 0.6 10 0.3", 0.99, 1e-3},
        {"44.1 kHz hop", "rate 44100 rate 48000", 0.0, 1.0},
    };
    const std::vector<float> white = ToFloat(rig_->Read("white.raw"));
    int n = 0;
    for (const Case &c : cases) {
        const std::string out = "channel" + std::to_string(n++) + ".raw";
        ASSERT_TRUE(rig_->Sox("code.raw", out, c.effects)) << c.name;
        const Pcm through = rig_->Read(out);
        ASSERT_GT(through.size(), static_cast<size_t>(2 * ULTRA_PERIOD_SAMPLES));
        double measured = 0;
        const Pcm x = Mix(ToFloat(through), white, 6.0, &measured);
        const Tally t = RunWindows(x, 300, 11, kCode);
        std::printf("%s, white +6 dB: BER %.2e decoded %.1f %% wrong %d\n", c.name, t.Ber(), 100.0 * t.DecodeRate(),
                    t.wrong);
        EXPECT_EQ(0, t.wrong) << c.name;
        EXPECT_LE(t.Ber(), c.maxBer) << c.name;
        if (c.minDecode > 0.0) {
            EXPECT_GE(t.DecodeRate(), c.minDecode) << c.name;
        } else {
            EXPECT_EQ(0, t.decoded) << "the code band must not survive a 44.1 kHz path";
        }
    }
}

// No code in 10 000 windows of white and pink noise, speech, sawtooth chords and an
// ultrasonic sweep; every window gives the empty result.
TEST_F(UltraChannel, NoCodeWithoutSignal)
{
    struct Source {
        const char *name, *effects;
    } sources[] = {
        {"white", "synth 10 whitenoise vol 0.3"},
        {"white in band", "synth 10 whitenoise sinc 19.5k-23.5k vol 0.5"},
        {"pink", "synth 10 pinknoise vol 0.5"},
        {"chords", "synth 10 sawtooth 220 sawtooth 277.18 sawtooth 329.63 remix - vol 0.3"},
        {"sweep", "synth 10 sine 18000-24000 vol 0.5"},
    };
    int total = 0, codes = 0, n = 0;
    for (const Source &s : sources) {
        const std::string out = "quiet" + std::to_string(n) + ".raw";
        ASSERT_TRUE(rig_->Sox("-n", out, s.effects)) << s.name;
        const Tally t = RunWindows(rig_->Read(out), 2000, 500u + static_cast<uint32_t>(n), "");
        std::printf("%s: %d of %d windows gave a code\n", s.name, t.decoded, t.windows);
        total += t.windows;
        codes += t.decoded;
        ++n;
    }
    std::printf("no signal: %d codes in %d windows\n", codes, total);
    EXPECT_GE(total, 10000);
    EXPECT_EQ(0, codes);
}

} // namespace

namespace {

// Band-limited white noise from a seeded generator (sox's own draw is fixed with -R, so the
// seed sweep draws the noise itself and lets sox only filter it).
Pcm SeededBandNoise(const Rig &rig, uint32_t seed, size_t samples)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 6000.0);
    Pcm raw(samples);
    for (int16_t &x : raw) {
        x = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::round(g(rng)))));
    }
    const std::string in = "seed" + std::to_string(seed) + ".raw";
    const std::string out = "seedband" + std::to_string(seed) + ".raw";
    rig.Write(in, raw);
    if (!rig.Sox(in, out, "sinc 19.5k-23.5k")) {
        return Pcm();
    }
    return rig.Read(out);
}

// The 44.1 kHz hop keeps the lower bands and leaves only noise in the upper ones: a window then
// holds right tones beside wrong ones, the case that tempts the Reed-Solomon decoder into another
// codeword. Windows are read through that path over a sweep of noise draws at +6 dB; as a window
// reads its symbols independently of each other, their symbol readings are then recombined into
// many more windows than the detector could read in the time. No window may give a wrong code.
TEST_F(UltraChannel, NoWrongCodeThrough44kHzPath)
{
    const char *env = std::getenv("VYRA_ULTRA_SWEEP_SEEDS");
    const int seeds = env != nullptr ? std::max(1, std::atoi(env)) : 6;
    ASSERT_TRUE(rig_->Sox("code.raw", "hop44.raw", "rate 44100 rate 48000"));
    const std::vector<float> through = ToFloat(rig_->Read("hop44.raw"));
    ASSERT_GT(through.size(), static_cast<size_t>(2 * ULTRA_PERIOD_SAMPLES));
    std::vector<Read> reads;
    Tally direct;
    for (int s = 0; s < seeds; ++s) {
        const Pcm noise = SeededBandNoise(*rig_, 1000u + static_cast<uint32_t>(s), through.size());
        ASSERT_FALSE(noise.empty());
        double measured = 0;
        const Pcm x = Mix(through, ToFloat(noise), 6.0, &measured);
        const Tally t = RunWindows(x, 300, 2000u + static_cast<uint32_t>(s), kCode, &reads);
        direct.windows += t.windows;
        direct.decoded += t.decoded;
        direct.wrong += t.wrong;
    }
    // The lost bands are seen as lost: no window read through the path has all four bands.
    int whole = 0;
    for (const Read &r : reads) {
        whole += ultra::UltraBandsPresent(r.margins.data()) ? 1 : 0;
    }
    EXPECT_EQ(0, whole) << "windows through a 44.1 kHz path with all bands present";
    RsCoderCtx rs;
    RsInitGenerator(&rs, ULTRA_RS_NSYM);
    std::mt19937 rng(77);
    Tally mixed;
    const int kMixed = 1000000;
    for (int n = 0; n < kMixed; ++n) {
        Read mix;
        for (int t = 0; t < ULTRA_SYMBOLS; ++t) {
            const Read &r = reads[rng() % reads.size()];
            std::copy_n(r.slots.begin() + 4 * t, ULTRA_BANDS, mix.slots.begin() + 4 * t);
            std::copy_n(r.margins.begin() + 4 * t, ULTRA_BANDS, mix.margins.begin() + 4 * t);
        }
        char code[ULTRA_CODE_SIZE];
        if (ultra::UltraSlotsToCode(&rs, mix.slots.data(), mix.margins.data(), code) == 0) {
            ++mixed.decoded;
            mixed.wrong += code != kCode ? 1 : 0;
        }
        ++mixed.windows;
    }
    std::printf("44.1 kHz hop, white +6 dB, %d noise draws: %d windows read, %d codes, %d wrong; "
                "%d windows recombined from their symbols, %d codes, %d wrong\n",
                seeds, direct.windows, direct.decoded, direct.wrong, mixed.windows, mixed.decoded, mixed.wrong);
    EXPECT_EQ(0, direct.wrong);
    EXPECT_EQ(0, direct.decoded) << "the code band must not survive a 44.1 kHz path";
    EXPECT_EQ(0, mixed.wrong);
}

} // namespace
