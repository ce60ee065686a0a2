// The engine's real FFT against FFTW's single-precision real-to-complex transform, its own
// inverse, its refusals and its per-thread work areas.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "aud_real_fft.h"
#include "aud_real_fft_internal.h"

namespace {

std::vector<float> RandomSignal(int32_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (float &v : x) {
        v = dist(gen);
    }
    return x;
}

// FFTW's bins with the imaginary part negated: the engine's +sin convention.
std::vector<float> FftwSpectrum(const std::vector<float> &x)
{
    const int n = static_cast<int>(x.size());
    std::vector<float> in(x);
    auto *out = static_cast<fftwf_complex *>(fftwf_malloc(sizeof(fftwf_complex) * (n / 2 + 1)));
    fftwf_plan p = fftwf_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    std::copy(x.begin(), x.end(), in.begin()); // planning may scribble on the input
    fftwf_execute(p);
    std::vector<float> bins(static_cast<size_t>(n) + 2);
    for (int k = 0; k <= n / 2; ++k) {
        bins[2 * k] = out[k][0];
        bins[2 * k + 1] = -out[k][1];
    }
    fftwf_destroy_plan(p);
    fftwf_free(out);
    return bins;
}

double Rms(const std::vector<float> &v)
{
    double s = 0;
    for (float f : v) {
        s += static_cast<double>(f) * f;
    }
    return std::sqrt(s / static_cast<double>(v.size()));
}

TEST(RealFft, ConstantInputHasOnlyTheDcBin)
{
    std::vector<float> x(8, 1.0f), bins(10, 99.0f);
    AudRealFft(x.data(), bins.data(), 8);
    EXPECT_FLOAT_EQ(bins[0], 8.0f);
    for (size_t i = 1; i < bins.size(); ++i) {
        EXPECT_NEAR(bins[i], 0.0f, 1e-6) << "float " << i;
    }
}

TEST(RealFft, SineGivesPositiveImaginaryInBinOne)
{
    for (int32_t n : {8, 64, 1024}) {
        std::vector<float> x(static_cast<size_t>(n)), bins(static_cast<size_t>(n) + 2);
        for (int32_t j = 0; j < n; ++j) {
            x[j] = static_cast<float>(std::sin(2.0 * M_PI * j / n));
        }
        AudRealFft(x.data(), bins.data(), n);
        EXPECT_NEAR(bins[2], 0.0f, 1e-4) << n;
        EXPECT_NEAR(bins[3], n / 2.0f, 1e-4 * n) << n;
        for (int32_t k = 2; k <= n / 2; ++k) {
            EXPECT_NEAR(bins[2 * k], 0.0f, 1e-4 * n) << n << " bin " << k;
            EXPECT_NEAR(bins[2 * k + 1], 0.0f, 1e-4 * n) << n << " bin " << k;
        }
    }
}

TEST(RealFft, EdgeBinsHaveZeroImaginaryAndTheAlternatingSum)
{
    std::vector<float> x = RandomSignal(16, 3), bins(18, 7.0f);
    AudRealFft(x.data(), bins.data(), 16);
    double sum = 0, alt = 0;
    for (int j = 0; j < 16; ++j) {
        sum += x[j];
        alt += (j % 2 == 0 ? 1 : -1) * x[j];
    }
    EXPECT_NEAR(bins[0], sum, 1e-5);
    EXPECT_EQ(bins[1], 0.0f);
    EXPECT_NEAR(bins[16], alt, 1e-5);
    EXPECT_EQ(bins[17], 0.0f);
}

// Every power of two from 4 to 65536: each bin equal to FFTW's within 1e-5 of the spectrum's
// root mean square (a bin that happens to be near zero is held to the same absolute error as
// the others, not to its own tiny magnitude), and the input untouched.
TEST(RealFft, MatchesFftwFor4To65536)
{
    for (int32_t n = 4; n <= 65536; n *= 2) {
        const std::vector<float> x = RandomSignal(n, static_cast<uint32_t>(n));
        std::vector<float> copy(x), ours(static_cast<size_t>(n) + 2, 12345.0f);
        AudRealFft(copy.data(), ours.data(), n);
        ASSERT_EQ(copy, x) << "input modified, n " << n;
        const std::vector<float> ref = FftwSpectrum(x);
        const double tol = 1e-5 * Rms(ref);
        double worst = 0;
        for (size_t i = 0; i < ref.size(); ++i) {
            const double err = std::fabs(static_cast<double>(ours[i]) - ref[i]);
            const double rel = std::max(err / std::max(std::fabs(static_cast<double>(ref[i])), 1e-30), 0.0);
            worst = std::max(worst, err);
            if (err > tol && rel > 1e-5) {
                ADD_FAILURE() << "n " << n << " float " << i << " ours " << ours[i] << " fftw " << ref[i];
                break;
            }
        }
        RecordProperty("worst_abs_error_n" + std::to_string(n), std::to_string(worst));
    }
}

// The passes that take four butterflies at a time give the same bits as one at a time, both ways,
// at every size (the smallest have no such pass) and on inputs holding zeros, as the voice
// detector's windowed frames do.
TEST(RealFft, FourButterfliesAtOnceGiveTheSameBitsAsOneByOne)
{
    for (int32_t n = 4; n <= 65536; n *= 2) {
        std::vector<float> x = RandomSignal(n, static_cast<uint32_t>(n) + 7u);
        for (int32_t i = n - n / 4; i < n; ++i) {
            x[static_cast<size_t>(i)] = 0.0f;
        }
        const std::vector<float> bins = RandomSignal(n + 2, static_cast<uint32_t>(n) + 11u);
        std::vector<float> fwd[2], inv[2];
        for (int way = 0; way < 2; ++way) {
            AudRealFftAllowVectors(way == 0);
            fwd[way].assign(static_cast<size_t>(n) + 2, 0.0f);
            inv[way].assign(static_cast<size_t>(n), 0.0f);
            AudRealFft(x.data(), fwd[way].data(), n);
            AudRealIfft(bins.data(), inv[way].data(), n);
        }
        AudRealFftAllowVectors(true);
        ASSERT_EQ(0, std::memcmp(fwd[0].data(), fwd[1].data(), fwd[0].size() * sizeof(float))) << "forward, n " << n;
        ASSERT_EQ(0, std::memcmp(inv[0].data(), inv[1].data(), inv[0].size() * sizeof(float))) << "inverse, n " << n;
    }
}

TEST(RealFft, InverseOfForwardReturnsTheSignal)
{
    for (int32_t n : {4, 8, 512, 1024, 8192, 65536}) {
        const std::vector<float> x = RandomSignal(n, 77u + static_cast<uint32_t>(n));
        std::vector<float> bins(static_cast<size_t>(n) + 2), back(static_cast<size_t>(n));
        AudRealFft(x.data(), bins.data(), n);
        AudRealIfft(bins.data(), back.data(), n);
        for (int32_t j = 0; j < n; ++j) {
            ASSERT_NEAR(back[j], x[j], 2e-5) << "n " << n << " sample " << j;
        }
    }
}

// The inverse reads only the real parts of bins 0 and n/2, and is scaled by 2/n: a lone bin k
// of (1, 0) gives 2/n cos(2 pi j k / n), of (0, 1) gives 2/n sin(2 pi j k / n).
TEST(RealFft, InverseIgnoresEdgeImaginaryAndScalesByTwoOverN)
{
    const int32_t n = 32;
    std::vector<float> bins(n + 2, 0.0f), out(n);
    bins[2 * 3 + 1] = 1.0f;
    bins[1] = 55.0f;  // ignored
    bins[n + 1] = -9; // ignored
    AudRealIfft(bins.data(), out.data(), n);
    for (int32_t j = 0; j < n; ++j) {
        ASSERT_NEAR(out[j], 2.0 / n * std::sin(2.0 * M_PI * j * 3 / n), 1e-6) << j;
    }
    std::fill(bins.begin(), bins.end(), 0.0f);
    bins[0] = 2.0f; // the DC bin of a constant 1 of n points is n; 2 gives 2 * (2/n) / 2
    AudRealIfft(bins.data(), out.data(), n);
    for (int32_t j = 0; j < n; ++j) {
        ASSERT_NEAR(out[j], 2.0f / n, 1e-7) << j;
    }
}

// The transform of a zero-padded input that gives only some bins, against the whole transform.
struct BinsCase {
    const char *name;
    int32_t n;
    int32_t nonZero;
    std::vector<AudBinRange> ranges;
    std::vector<float> input; // nonZero samples; the rest of the n are zeros
};

std::vector<float> Tone(int32_t count, double cyclesPerSample)
{
    std::vector<float> x(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        x[static_cast<size_t>(i)] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * cyclesPerSample * i + 0.4));
    }
    return x;
}

std::vector<float> Impulse(int32_t count, int32_t at)
{
    std::vector<float> x(static_cast<size_t>(count), 0.0f);
    x[static_cast<size_t>(at)] = 0.75f;
    return x;
}

std::vector<BinsCase> BinsCases()
{
    // A detector's four neighbouring bands of a 16 384-point spectrum and their edges' tones.
    const std::vector<AudBinRange> bands = {{6877, 7055}, {7064, 7243}, {7252, 7430}, {7440, 7618}};
    std::vector<BinsCase> cases;
    cases.push_back({"random", 16384, 1000, bands, RandomSignal(1000, 41)});
    cases.push_back({"tone at the lowest band edge", 16384, 1000, bands, Tone(1000, 6877.0 / 16384.0)});
    cases.push_back({"tone at the highest band edge", 16384, 1000, bands, Tone(1000, 7618.0 / 16384.0)});
    cases.push_back({"impulse at the first sample", 16384, 1000, bands, Impulse(1000, 0)});
    cases.push_back({"impulse at the last sample", 16384, 1000, bands, Impulse(1000, 999)});
    cases.push_back({"all zeros", 16384, 1000, bands, std::vector<float>(1000, 0.0f)});
    // Every bin, the edge bins and ranges that run past either end.
    cases.push_back({"random, every bin", 16384, 1000, {{0, 8192}}, RandomSignal(1000, 42)});
    cases.push_back({"random, edge bins and ranges past the ends", 16384, 1000, {{-5, 3}, {8190, 9000}},
                     RandomSignal(1000, 43)});
    // An odd count of stages (its single stage of span 4), and fewer values: a whole two-stage
    // pass that only pairs values with zeros.
    cases.push_back({"odd stage count", 8192, 700, {{100, 300}, {3000, 3100}}, RandomSignal(700, 44)});
    cases.push_back({"few values", 16384, 120, bands, RandomSignal(120, 45)});
    cases.push_back({"an odd count of samples", 4096, 301, {{0, 2048}}, RandomSignal(301, 46)});
    cases.push_back({"one sample", 1024, 1, {{0, 512}}, RandomSignal(1, 47)});
    // Nothing to skip: the whole input, and the sync search's share of a window.
    cases.push_back({"no zeros", 16384, 16384, bands, RandomSignal(16384, 48)});
    cases.push_back({"three quarters", 65536, 48880, {{0, 32768}}, RandomSignal(48880, 49)});
    cases.push_back({"small", 16, 5, {{0, 8}}, RandomSignal(5, 50)});
    return cases;
}

// Bins of the asked ranges whose real or imaginary part differs from the whole transform's in
// its bits, an exact zero of either sign counting as the same.
int32_t DifferingBins(const BinsCase &c, std::vector<float> *firstDiff = nullptr)
{
    std::vector<float> padded(static_cast<size_t>(c.n), 0.0f);
    std::copy(c.input.begin(), c.input.end(), padded.begin());
    std::vector<float> full(static_cast<size_t>(c.n) + 2), some(static_cast<size_t>(c.n) + 2, std::nanf(""));
    AudRealFft(padded.data(), full.data(), c.n);
    // Past nonZero the input is not read: what lies there must not count.
    std::vector<float> input(c.input);
    input.resize(static_cast<size_t>(c.n), 1e6f);
    AudRealFftBins(input.data(), c.nonZero, some.data(), c.n, c.ranges.data(), static_cast<int32_t>(c.ranges.size()));
    auto same = [](float x, float y) {
        return (x == 0.0f && y == 0.0f) || std::memcmp(&x, &y, sizeof(float)) == 0;
    };
    int32_t differ = 0;
    for (const AudBinRange &r : c.ranges) {
        for (int32_t k = std::max(r.first, 0); k <= std::min(r.last, c.n / 2); ++k) {
            const size_t i = 2 * static_cast<size_t>(k);
            if (!same(full[i], some[i]) || !same(full[i + 1], some[i + 1])) {
                if (differ == 0 && firstDiff != nullptr) {
                    *firstDiff = {static_cast<float>(k), full[i], some[i], full[i + 1], some[i + 1]};
                }
                ++differ;
            }
        }
    }
    return differ;
}

TEST(RealFftBins, GiveTheWholeTransformsBitsInTheAskedBins)
{
    for (bool vectors : {true, false}) {
        AudRealFftAllowVectors(vectors);
        for (const BinsCase &c : BinsCases()) {
            std::vector<float> d;
            EXPECT_EQ(0, DifferingBins(c, &d)) << c.name << (vectors ? ", four at once" : ", one by one") << ": bin "
                                               << (d.empty() ? -1.0f : d[0]);
        }
    }
    AudRealFftAllowVectors(true);
}

// The comparison catches the faults a pruned transform could have: one stage more taken as
// pairing values with zeros, and a bin range that is off by one.
TEST(RealFftBins, TheComparisonCatchesAPrunedStageTooManyAndAWrongRange)
{
    for (const BinsCase &c : BinsCases()) {
        const bool allZero = std::all_of(c.input.begin(), c.input.end(), [](float v) { return v == 0.0f; });
        if (allZero || c.nonZero <= 1 || std::string(c.name).find("impulse") != std::string::npos) {
            continue; // a lone value or nothing: every stage pairs it with zeros
        }
        AudRealFftSetExtraZeroStages(1);
        const int32_t pruned = DifferingBins(c);
        AudRealFftSetExtraZeroStages(0);
        EXPECT_GT(pruned, 0) << c.name;
    }
    BinsCase shifted = BinsCases()[0];
    for (AudBinRange &r : shifted.ranges) {
        r.first += 1;
    }
    std::vector<float> padded(16384, 0.0f);
    std::copy(shifted.input.begin(), shifted.input.end(), padded.begin());
    std::vector<float> full(16386), some(16386, std::nanf(""));
    AudRealFft(padded.data(), full.data(), 16384);
    AudRealFftBins(shifted.input.data(), 1000, some.data(), 16384, shifted.ranges.data(), 4);
    const std::vector<AudBinRange> asked = BinsCases()[0].ranges;
    for (const AudBinRange &r : asked) {
        EXPECT_TRUE(std::isnan(some[2 * static_cast<size_t>(r.first)])) << "bin " << r.first << " left as it was";
        EXPECT_EQ(full[2 * static_cast<size_t>(r.first) + 2], some[2 * static_cast<size_t>(r.first) + 2]);
    }
}

TEST(RealFftBins, RefusedCallsWriteNothing)
{
    std::vector<float> in(64, 1.0f), out(66, 42.0f);
    const AudBinRange all{0, 32};
    AudRealFftBins(in.data(), 10, out.data(), 12, &all, 1);
    AudRealFftBins(nullptr, 10, out.data(), 64, &all, 1);
    AudRealFftBins(in.data(), 10, out.data(), 64, nullptr, 1);
    AudRealFftBins(in.data(), 10, out.data(), 64, &all, 0);
    EXPECT_EQ(out, std::vector<float>(66, 42.0f));
}

// FNV-1a over the bits of the floats.
uint64_t BitsHash(const std::vector<float> &v)
{
    uint64_t h = 1469598103934665603ull;
    for (float f : v) {
        uint32_t b;
        std::memcpy(&b, &f, sizeof(b));
        for (int i = 0; i < 4; ++i) {
            h = (h ^ ((b >> (8 * i)) & 0xffu)) * 1099511628211ull;
        }
    }
    return h;
}

// The transforms' bits stay what the noise suppressor's, the voice detector's, the equaliser's and
// the ultrasound detector's recorded results were made with: hashes of the forward and inverse
// outputs at every size, both ways of running the butterflies, recorded from the transform as it
// was before it was made faster.
TEST(RealFft, OutputsKeepTheirRecordedBits)
{
    struct Recorded {
        int32_t n;
        uint64_t forward;
        uint64_t inverse;
    };
    const Recorded recorded[] = {
        {4, 0xf7d6dec244d649f5ull, 0x420b6b29da0a7a78ull},
        {8, 0xf1f7059bfe43ca0aull, 0x073c939cf3d6fd74ull},
        {16, 0xb186d79825585a79ull, 0x1751ce0225c29ad8ull},
        {32, 0x6b4e0671402a39c1ull, 0x6db530cd17f6bc9cull},
        {64, 0xf804a88f696d34bdull, 0x58ecd0bac86a00b6ull},
        {128, 0xbf540595510ffd91ull, 0x9f00a815f10704ecull},
        {256, 0x4956c296ac9584feull, 0xc2b1c13271a5102cull},
        {512, 0x8b04d12807206b13ull, 0x9205c993ce8c4899ull},
        {1024, 0xbd64bd461edf7487ull, 0xd3c344e449c91c04ull},
        {2048, 0x91ccf11c80373b50ull, 0x7168beab0525e8c7ull},
        {4096, 0xed6173a425ea2530ull, 0x93cf9998baf33ab0ull},
        {8192, 0x93f0feff7908c266ull, 0x2ebc66328431620eull},
        {16384, 0xa99ff3b2faf315f6ull, 0xdde0dbcdf4744d52ull},
        {32768, 0xf91a78b235c670e2ull, 0x96b57e4675b157efull},
        {65536, 0x6c2c935d8461e372ull, 0xbe82fbbdfb5a9a8full},
    };
    for (bool vectors : {true, false}) {
        AudRealFftAllowVectors(vectors);
        for (const Recorded &r : recorded) {
            std::vector<float> x = RandomSignal(r.n, static_cast<uint32_t>(r.n) + 101u);
            for (int32_t i = r.n - r.n / 4; i < r.n; ++i) {
                x[static_cast<size_t>(i)] = 0.0f;
            }
            const std::vector<float> bins = RandomSignal(r.n + 2, static_cast<uint32_t>(r.n) + 103u);
            std::vector<float> fwd(static_cast<size_t>(r.n) + 2), inv(static_cast<size_t>(r.n));
            AudRealFft(x.data(), fwd.data(), r.n);
            AudRealIfft(bins.data(), inv.data(), r.n);
            EXPECT_EQ(r.forward, BitsHash(fwd)) << "forward, n " << r.n << (vectors ? "" : ", one by one");
            EXPECT_EQ(r.inverse, BitsHash(inv)) << "inverse, n " << r.n << (vectors ? "" : ", one by one");
        }
    }
    AudRealFftAllowVectors(true);
}

struct Refused {
    int32_t n;
    bool nullIn;
    bool nullOut;
};

TEST(RealFft, RefusedCallsWriteNothing)
{
    const Refused cases[] = {{12, false, false}, {0, false, false}, {-8, false, false}, {2, false, false},
                             {3, false, false},  {6, false, false}, {16, true, false},  {16, false, true}};
    for (const Refused &c : cases) {
        std::vector<float> in(64, 1.0f), out(66, 42.0f);
        AudRealFft(c.nullIn ? nullptr : in.data(), c.nullOut ? nullptr : out.data(), c.n);
        EXPECT_EQ(out, std::vector<float>(66, 42.0f)) << "forward n " << c.n;
        AudRealIfft(c.nullIn ? nullptr : in.data(), c.nullOut ? nullptr : out.data(), c.n);
        EXPECT_EQ(out, std::vector<float>(66, 42.0f)) << "inverse n " << c.n;
    }
}

// Two threads each build their own work areas for the same sizes and transform at once; the
// results equal the main thread's. Run under ThreadSanitizer, this also shows that the threads
// share nothing.
TEST(RealFft, ThreadsBuildTheirOwnPlans)
{
    const std::vector<float> x = RandomSignal(4096, 5);
    std::vector<float> expect(4098);
    AudRealFft(x.data(), expect.data(), 4096);
    std::vector<float> got[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        got[t].assign(4098, 0.0f);
        threads.emplace_back([&, t] {
            std::vector<float> bins(4098), back(4096);
            for (int round = 0; round < 50; ++round) {
                AudRealFft(x.data(), bins.data(), 4096);
                AudRealIfft(bins.data(), back.data(), 4096);
                std::vector<float> small(34);
                AudRealFft(x.data(), small.data(), 32);
            }
            AudRealFft(x.data(), got[t].data(), 4096);
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    EXPECT_EQ(got[0], expect);
    EXPECT_EQ(got[1], expect);
}

}  // namespace
