// The equaliser on speech made by espeak-ng and sweeps made by sox: identity at zero gains, the
// symmetric window's ripple, the command table, and the measured response against the band
// curve computed here from the band table.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "eq_api.h"
#include "vyra_test_temp_dir.h"

namespace {

std::string TempDir()
{
    // The lambda runs on the first call and later calls reuse its result, so the tests in one run
    // write into the same directory; an empty name from the helper falls back to /tmp.
    static std::string dir = [] {
        const std::string d = vyra::test::MakeProgramTempDir("eq_test");
        return d.empty() ? std::string("/tmp") : d;
    }();
    return dir;
}

// 48 kHz mono 16-bit samples of what the command writes to path.
std::vector<int16_t> Make(const std::string &cmd, const std::string &path)
{
    // A command that fails is recorded without stopping here, and the result may then be empty.
    // Callers therefore assert a minimum sample count before they measure anything.
    EXPECT_EQ(std::system((cmd + " 2>/dev/null").c_str()), 0) << cmd;
    const std::string raw = path + ".raw";
    EXPECT_EQ(std::system(("sox " + path + " -r 48000 -c 1 -b 16 -e signed-integer " + raw + " 2>/dev/null").c_str()), 0);
    std::ifstream f(raw, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Integer division drops an odd last byte, so the copy below reads no further than the bytes
    // that were loaded.
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

std::vector<int16_t> Speech()
{
    const std::string p = TempDir() + "/speech.wav";
    return Make("espeak-ng -w " + p + " \"The quick brown fox jumps over the lazy dog near the river bank.\"", p);
}

struct Eq {
    std::vector<uint8_t> mem = std::vector<uint8_t>(EQ_MEM_SIZE, 0);
    void *h = nullptr;
    uint32_t hop;
    Eq(uint32_t channels, uint32_t hop_) : hop(hop_)
    {
        // The length handed over counts samples across the channels, not per channel: two channels
        // at hop 480 give 960. The working memory is a member, so it lasts as long as the handle
        // made from it.
        h = EQ_Init(EQ_RATE_48K, channels, static_cast<int16_t>(channels * hop), mem.data());
        EXPECT_NE(h, nullptr);
    }
    // Mono: the whole signal in hops (the tail that does not fill a hop is dropped).
    std::vector<int32_t> Run(const std::vector<int32_t> &in)
    {
        std::vector<int32_t> out;
        std::vector<int32_t> o(hop);
        // State inside the handle carries over from one hop to the next and from one Run to the
        // next, so a caller that reuses an Eq must skip the start of its output.
        for (size_t at = 0; at + hop <= in.size(); at += hop) {
            uint16_t count = 0;
            EXPECT_EQ(EQ_Process(h, static_cast<int16_t>(hop), in.data() + at, o.data(), &count), 0);
            EXPECT_EQ(count, hop);
            out.insert(out.end(), o.begin(), o.end());
        }
        return out;
    }
};

std::vector<int32_t> To32(const std::vector<int16_t> &s)
{
    std::vector<int32_t> v(s.size());
    // Multiplying rather than shifting keeps negative samples well defined, and the extreme -32768
    // x 65536 is exactly the lowest int32_t.
    for (size_t i = 0; i < s.size(); ++i) v[i] = static_cast<int32_t>(s[i]) * 65536;
    return v;
}

TEST(Eq, ZeroGainsAtHop480DelayOneHop)
{
    const std::vector<int32_t> in = To32(Speech());
    ASSERT_GT(in.size(), 48000u);
    Eq eq(1, 480);
    const std::vector<int32_t> out = eq.Run(in);
    double sig = 0, err = 0;
    // Output sample i belongs to input sample i - 480, so the first hop has no partner and is left
    // out.
    for (size_t i = 480; i < out.size(); ++i) {
        const double d = static_cast<double>(out[i]) - in[i - 480];
        sig += static_cast<double>(in[i - 480]) * in[i - 480];
        err += d * d;
    }
    // The floor on the error keeps a bit-exact result finite instead of dividing by zero.
    const double snr = 10.0 * std::log10(sig / std::max(err, 1e-9));
    printf("hop 480, zero gains: SNR against the input delayed one hop %.1f dB\n", snr);
    EXPECT_GE(snr, 90.0);
}

TEST(Eq, StereoAndHop384SymmetricWindowRipple)
{
    // Stereo, hop 480: interleaved back, count 2 x hop, channels kept apart.
    {
        std::vector<uint8_t> mem(EQ_MEM_SIZE, 0);
        void *h = EQ_Init(EQ_RATE_48K, 2, 960, mem.data());
        ASSERT_NE(h, nullptr);
        std::vector<int32_t> in(960), out(960);
        for (int f = 0; f < 3; ++f) {
            // The channels differ in sign and by a factor of four, so a swap or a leak between
            // them would show. Both tolerances below are the same fraction of their level,
            // 1/16384.
            for (size_t i = 0; i < 960; i += 2) { in[i] = 1 << 20; in[i + 1] = -(1 << 22); }
            uint16_t count = 0;
            ASSERT_EQ(EQ_Process(h, 960, in.data(), out.data(), &count), 0);
            EXPECT_EQ(count, 960u);
        }
        // Read after the third hop, once the overlap has been filled with the constant input.
        EXPECT_NEAR(out[100], 1 << 20, 64);
        EXPECT_NEAR(out[101], -(1 << 22), 256);
        // Half the length set at creation, and no place for the count: the check pins that this
        // call is refused, not which of the two is the reason.
        EXPECT_EQ(EQ_Process(h, 480, in.data(), out.data(), nullptr), -1);
    }
    Eq eq(1, 384);
    // With a constant input and flat gains, variation in the settled output comes from the
    // windows' overlap-add. The symmetric Hann does not sum to an exact constant at half overlap,
    // hence a ripple that must be above zero yet small.
    const std::vector<int32_t> in(384 * 20, 1 << 24);
    const std::vector<int32_t> out = eq.Run(in);
    double lo = 1e30, hi = -1e30;
    for (size_t i = 384 * 4; i < out.size(); ++i) {
        lo = std::min(lo, static_cast<double>(out[i]));
        hi = std::max(hi, static_cast<double>(out[i]));
    }
    const double ripple = 20.0 * std::log10(hi / lo);
    printf("hop 384 (symmetric Hann 768): overlap-add ripple %.4f dB, level %.5f..%.5f\n", ripple, lo / (1 << 24),
           hi / (1 << 24));
    EXPECT_GT(ripple, 0.0);
    EXPECT_LT(ripple, 0.1);
}

// Steady gain of a tone at bin k's centre frequency through the equaliser, in dB.
double ToneGainDb(Eq &eq, double bin)
{
    std::vector<int32_t> in(480 * 60);
    // Bins are 46.875 Hz apart, 48000 / 1024, so bin 43 is 2015.625 Hz. The amplitude 1e8 leaves
    // room for the largest curve gain, just under 8, within 32 bits.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int32_t>(1e8 * std::sin(2 * M_PI * bin * 46.875 * i / 48000.0));
    const std::vector<int32_t> out = eq.Run(in);
    double pi = 0, po = 0;
    // Twenty hops are skipped so that neither the start-up nor what an earlier tone left in the
    // same equaliser counts; the input is read one hop back to match the delay.
    for (size_t i = 480 * 20; i < out.size(); ++i) {
        po += static_cast<double>(out[i]) * out[i];
        pi += static_cast<double>(in[i - 480]) * in[i - 480];
    }
    return 10.0 * std::log10(po / pi);
}

TEST(Eq, CommandRows)
{
    Eq eq(1, 480);
    // Gains are limited to -15..15 and the limited values are written back into the caller's
    // record.
    int16_t rec[8] = {20, -16, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(EQ_Control(eq.h, EQ_CMD_SET_BAND_GAINS, rec), 0);
    EXPECT_EQ(rec[0], 15);
    EXPECT_EQ(rec[1], -15);
    // Preset 1 (+6.5 dB on band 4) acts as +6 dB: floor(10^(6/20) x 4096) / 4096.
    ASSERT_EQ(EQ_Control(eq.h, 1, nullptr), 0);
    EXPECT_NEAR(ToneGainDb(eq, 43), 20 * std::log10(8191.0 / 4096.0), 0.05);
    // Command 8 with c = 0: bands 6 and 7 stay flat; b = 3 lifts band 4.
    int16_t abc[3] = {0, 9, 0};
    ASSERT_EQ(EQ_Control(eq.h, EQ_CMD_SET_THREE_BANDS, abc), 0);
    // The middle value is cut to 6 in the caller's array, and 6 dB is the gain measured on bin 43
    // below.
    EXPECT_EQ(abc[1], 6);
    EXPECT_NEAR(ToneGainDb(eq, 170), 0.0, 0.05);
    EXPECT_NEAR(ToneGainDb(eq, 340), 0.0, 0.05);
    EXPECT_NEAR(ToneGainDb(eq, 43), 20 * std::log10(std::floor(std::pow(10.0, 6 / 20.0) * 4096) / 4096), 0.05);
    // Command 12: refused, the curve stays.
    EXPECT_EQ(EQ_Control(eq.h, 12, nullptr), -1);
    EXPECT_NEAR(ToneGainDb(eq, 43), 20 * std::log10(8191.0 / 4096.0), 0.05);
    EXPECT_EQ(EQ_Control(eq.h, EQ_CMD_SET_BAND_GAINS, nullptr), -1);
    EXPECT_EQ(EQ_Control(nullptr, 0, nullptr), -1);
    // Overlapping boosts stop at the 16-bit curve's top instead of wrapping to a cut.
    int16_t all[8] = {15, 15, 15, 15, 15, 15, 15, 15};
    ASSERT_EQ(EQ_Control(eq.h, EQ_CMD_SET_BAND_GAINS, all), 0);
    // Bin 17 lies on the upper skirt of band 2 (3 dB) and the lower skirt of band 3 (16 dB). In
    // 4096ths that is 5785 x 25844 / 4096 = 36500, above 32767, so the curve stops at about 18.06
    // dB.
    EXPECT_NEAR(ToneGainDb(eq, 17), 20 * std::log10(32767.0 / 4096.0), 0.2);
    // Flat again.
    ASSERT_EQ(EQ_Control(eq.h, 9, nullptr), 0);
    EXPECT_NEAR(ToneGainDb(eq, 43), 0.0, 0.05);
}

TEST(Eq, InitTexts)
{
    std::vector<uint8_t> mem(EQ_MEM_SIZE, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(EQ_Init(EQ_RATE_48K, 1, 600, mem.data()), nullptr);
    // 1152 is 3 x 384, a valid hop per channel, so the channel count is what gets refused.
    EXPECT_EQ(EQ_Init(EQ_RATE_48K, 3, 1152, mem.data()), nullptr);
    EXPECT_EQ(EQ_Init(4, 1, 480, mem.data()), nullptr);
    EXPECT_EQ(EQ_Init(EQ_RATE_48K, 1, 480, nullptr), nullptr);
    EXPECT_NE(EQ_Init(EQ_RATE_48K, 2, 960, mem.data()), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // Messages are matched in pieces because the text between the function name and the closing
    // bracket is left open.
    EXPECT_NE(out.find("\r\nInfo: <EQ><EQ_Init><"), std::string::npos) << out;
    EXPECT_NE(out.find(">: swFrameLen:600! enEqChannelNum:1\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\r\nError: <EQ><EQ_Init><"), std::string::npos);
    EXPECT_NE(out.find(">: Only Support Single And Double Chn! enEqChannelNum[3]\r\n"), std::string::npos);
    EXPECT_NE(out.find(">: Only Support 48k Sample\r\n"), std::string::npos);
    EXPECT_NE(out.find(">: Invalid Param, EQ Init Failed!\r\n"), std::string::npos);
    EXPECT_NE(out.find(">: EQ Init Success!\r\n"), std::string::npos);
}

// The band curve from the band table, written here from the table and its rules.
std::vector<double> ExpectedCurve(const int gainsDb[8])
{
    // s to e are the bins at full gain, lw and uw the skirt widths in bins below and above, ls and
    // us the skirt slopes per bin in 32768ths of the band's gain.
    struct B { int s, e, lw, uw, ls, us; };
    const B t[8] = {{0, 3, 0, 0, 0, 0},           {5, 6, 1, 1, 32767, 32767},   {9, 13, 1, 4, 32767, 8192},
                    {18, 26, 3, 8, 12255, 4096},  {36, 50, 8, 23, 4096, 1425},  {80, 90, 30, 57, 1092, 575},
                    {140, 200, 45, 95, 728, 345}, {300, 380, 110, 131, 298, 248}};
    std::vector<long> q(512, 4096);
    auto f = [](long db) { return static_cast<long>(std::floor(std::pow(10.0, db / 20.0) * 4096.0)); };
    // Rounds towards minus infinity, where plain integer division would round negative gains
    // towards zero: -3 / 2 gives -2 here.
    auto fl = [](long a, long b) { return static_cast<long>(std::floor(static_cast<double>(a) / b)); };
    auto mul = [&](long bin, long db) {
        // Gains multiply where bands overlap, so their decibels add; 4096 stands for unity, and
        // the cap is applied after each factor, which makes the band order matter once it is
        // reached.
        if (bin >= 0 && bin < 512) q[bin] = std::min(32767L, (q[bin] * f(db)) >> 12);
    };
    for (int b = 0; b < 8; ++b) {
        const long c = gainsDb[b] * 2048L;
        if (c == 0) continue;
        for (int k = t[b].s; k <= t[b].e; ++k) mul(k, fl(c, 2048));
        // Band 4 at 15 dB: c = 30720 and ls = 3840, so bin 28 gets floor(3840 / 2048) = 1 dB and
        // bin 35, next to the core, 15 dB. The upper skirt counts inwards from its far end, from
        // bin 73 at 0 dB to bin 51 at 14 dB.
        const long ls = fl(c * t[b].ls, 32768), us = fl(c * t[b].us, 32768);
        for (int k = 1; k <= t[b].lw; ++k) mul(t[b].s - t[b].lw - 1 + k, fl(k * ls, 2048));
        for (int h = 1; h <= t[b].uw; ++h) mul(t[b].e + t[b].uw + 1 - h, fl(h * us, 2048));
    }
    std::vector<double> g(512);
    for (int k = 0; k < 512; ++k) g[k] = q[k] / 4096.0;
    return g;
}

TEST(Eq, MeasuredSweepResponseFollowsTheBandCurve)
{
    const std::string p = TempDir() + "/sweep.wav";
    const std::vector<int16_t> sweep = Make("sox -n -r 48000 -c 1 -b 16 " + p + " synth 5 sine 20/23000 gain -30", p);
    ASSERT_GT(sweep.size(), 200000u);
    Eq eq(1, 480);
    int16_t rec[8] = {-6, 4, 9, -12, 15, -3, 7, -9};
    // A separate copy for the expected curve, since the control call may write to its record.
    const int gains[8] = {-6, 4, 9, -12, 15, -3, 7, -9};
    ASSERT_EQ(EQ_Control(eq.h, EQ_CMD_SET_BAND_GAINS, rec), 0);
    const std::vector<int32_t> in = To32(sweep);
    const std::vector<int32_t> out = eq.Run(in);
    const int n = 1 << 18;
    std::vector<double> x(n, 0.0), y(n, 0.0);
    for (int i = 0; i < n && i + 480 < static_cast<int>(out.size()); ++i) {
        x[i] = in[i];
        y[i] = out[i + 480];
    }
    std::vector<std::complex<double>> X(n / 2 + 1), Y(n / 2 + 1);
    // FFTW_ESTIMATE leaves the arrays untouched while planning, so they can be filled beforehand;
    // measuring planners would overwrite them.
    fftw_plan px = fftw_plan_dft_r2c_1d(n, x.data(), reinterpret_cast<fftw_complex *>(X.data()), FFTW_ESTIMATE);
    fftw_plan py = fftw_plan_dft_r2c_1d(n, y.data(), reinterpret_cast<fftw_complex *>(Y.data()), FFTW_ESTIMATE);
    fftw_execute(px);
    fftw_execute(py);
    const std::vector<double> curve = ExpectedCurve(gains);
    const int mids[] = {11, 22, 43, 85, 170, 340};
    for (int k : mids) {
        const double hz = k * 46.875;
        // One curve bin spans n / 1024 = 256 transform bins, so bin 43 centres on 11008. The 40
        // bins summed to either side reach about 7 Hz, well inside one curve bin.
        const int c = static_cast<int>(std::lround(hz / 48000.0 * n));
        double ex = 0, ey = 0;
        for (int j = c - 40; j <= c + 40; ++j) {
            ex += std::norm(X[j]);
            ey += std::norm(Y[j]);
        }
        const double measured = 10 * std::log10(ey / ex);
        const double want = 20 * std::log10(curve[k]);
        printf("bin %3d (%7.1f Hz): measured %+6.2f dB, band curve %+6.2f dB\n", k, hz, measured, want);
        EXPECT_NEAR(measured, want, 0.5) << "bin " << k;
    }
    fftw_destroy_plan(px);
    fftw_destroy_plan(py);
    fftw_cleanup();
}

}  // namespace
