// The multi-channel resampler over the device layer's real converter: creation and process
// refusals as a table, memory taken and given back through the registered allocator, the planar
// layout of two channels, and signal figures measured on sines made here (frequency error,
// passband ripple of a stepped sweep, alias rejection, continuity across blocks).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "acm_resample.h"

namespace {

constexpr uint32_t k8k = 0, k16k = 1, k32k = 3, k44k1 = 4, k48k = 5, k96k = 6, k192k = 7;
constexpr double kPi = 3.14159265358979323846;
// The converter's rejection of a 12 kHz tone at 48 -> 16 kHz is measured by AliasRejection.
constexpr double kAliasRejectionDb = 60.0;

std::atomic<int> g_outstanding{0};
std::mutex g_srcTraceMu;
std::vector<std::string> g_srcTrace;

void *CountingMalloc(size_t size, const char *, uint32_t)
{
    void *p = malloc(size);
    if (p != nullptr) {
        ++g_outstanding;
    }
    return p;
}

void CountingFree(void *p, const char *, uint32_t)
{
    if (p != nullptr) {
        --g_outstanding;
    }
    free(p);
}

void CapturePrint(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char text[1100];
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(g_srcTraceMu);
    g_srcTrace.emplace_back(text);
}

bool TraceHas(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_srcTraceMu);
    return std::any_of(g_srcTrace.begin(), g_srcTrace.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

// The process's first registration wins: this test program registers its counting allocator
// before any test runs.
class RegisterOnce : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(AcmSrc_RegMemFunc(CountingMalloc, CountingFree, CapturePrint), ACM_SRC_OK); }
};
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new RegisterOnce);

struct Src {
    AcmSrc *h;
    Src(uint32_t ch, uint32_t in, uint32_t out, uint32_t ms = 64, uint32_t bytes = 2)
        : h(AcmSrc_Create(ch, in, out, ms, bytes))
    {
    }
    ~Src() { AcmSrc_Delete(h); }
};

std::vector<int16_t> Sine(double hz, double rate, size_t n, double amp = 16000.0, double phase = 0.0)
{
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<int16_t>(std::lround(amp * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate + phase)));
    }
    return v;
}

// Runs a mono signal through h in blocks of block samples; the concatenated output.
std::vector<int16_t> RunBlocks(AcmSrc *h, const std::vector<int16_t> &in, uint32_t block, uint32_t inRate, uint32_t outRate)
{
    std::vector<int16_t> out;
    for (size_t pos = 0; pos + block <= in.size(); pos += block) {
        void *o = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(AcmSrc_Process(h, in.data() + pos, block, 1, inRate, &o, &n, outRate), ACM_SRC_OK);
        const int16_t *s = static_cast<const int16_t *>(o);
        out.insert(out.end(), s, s + n);
    }
    return out;
}

double Rms(const int16_t *x, size_t n)
{
    double e = 0;
    for (size_t i = 0; i < n; ++i) {
        e += static_cast<double>(x[i]) * x[i];
    }
    return std::sqrt(e / static_cast<double>(n));
}

// Frequency from the interpolated positive-going zero crossings.
double ZeroCrossingHz(const int16_t *x, size_t n, double rate)
{
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = 1; i < n; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = static_cast<double>(i - 1) + static_cast<double>(-x[i - 1]) / (x[i] - x[i - 1]);
            if (first < 0) {
                first = t;
            } else {
                ++count;
            }
            last = t;
        }
    }
    return count > 0 ? count * rate / (last - first) : 0.0;
}

TEST(AcmResample, CreationTable)
{
    struct Case {
        uint32_t ch, in, out, ms, bytes;
        bool ok;
    } cases[] = {
        {1, k48k, k16k, 64, 2, true},   {1, k48k, k16k, 65, 2, false}, {1, k48k, k48k, 8, 2, false},
        {6, k16k, k48k, 8, 2, true},    {7, k16k, k48k, 8, 2, false},  {0, k16k, k48k, 8, 2, false},
        {1, 8, k48k, 8, 2, false},      {1, k48k, 8, 8, 2, false},     {1, k48k, k16k, 8, 3, false},
        {1, k48k, k16k, 8, 4, true},    {2, k44k1, k48k, 10, 2, true}, {1, k8k, k192k, 64, 2, false},
    };
    for (const Case &c : cases) {
        const int before = g_outstanding.load();
        AcmSrc *h = AcmSrc_Create(c.ch, c.in, c.out, c.ms, c.bytes);
        EXPECT_EQ(h != nullptr, c.ok) << c.ch << " ch " << c.in << "->" << c.out << " " << c.ms << " ms";
        if (h != nullptr) {
            // One block and one memory per channel.
            EXPECT_EQ(g_outstanding.load() - before, static_cast<int>(1 + c.ch));
        }
        AcmSrc_Delete(h);
        // A failed creation leaves nothing allocated, a delete gives everything back.
        EXPECT_EQ(g_outstanding.load(), before);
    }
}

TEST(AcmResample, ProcessRefusals)
{
    Src six(6, k48k, k16k, 10);
    Src fast(1, k16k, k96k, 64);
    Src cd(1, k44k1, k48k, 10);
    ASSERT_NE(six.h, nullptr);
    ASSERT_NE(fast.h, nullptr);
    ASSERT_NE(cd.h, nullptr);
    std::vector<int16_t> in(6 * 1024, 100);
    void *o = nullptr;
    uint32_t n = 0;
    struct Case {
        AcmSrc *h;
        const void *in;
        uint32_t samples, ch, inRate, outRate;
        bool nullOut;
        uint32_t want;
    } cases[] = {
        {nullptr, in.data(), 480, 1, k48k, k16k, false, ACM_SRC_ERR_NULL},
        {six.h, nullptr, 480, 1, k48k, k16k, false, ACM_SRC_ERR_NULL},
        {six.h, in.data(), 480, 1, k48k, k16k, true, ACM_SRC_ERR_NULL},
        {six.h, in.data(), 480, 1, 8, k16k, false, ACM_SRC_ERR_PARAM},
        {six.h, in.data(), 480, 4, k48k, k16k, false, ACM_SRC_ERR_PARAM},   // 4 channels on a 6-channel instance
        {six.h, in.data(), 480, 3, k48k, k16k, false, ACM_SRC_OK},
        {six.h, in.data(), 1000, 1, k48k, k16k, false, ACM_SRC_ERR_PARAM},  // 20 ms over 10
        {six.h, in.data(), 525, 1, k48k, k16k, false, ACM_SRC_OK},          // 10 ms by integer division
        {six.h, in.data(), 0, 0, k48k, k16k, false, ACM_SRC_OK},
        {cd.h, in.data(), 441, 1, k44k1, k48k, false, ACM_SRC_OK},          // 441 samples = 10 ms
        {cd.h, in.data(), 484, 1, k44k1, k48k, false, ACM_SRC_ERR_PARAM},   // 484 / 44 = 11 ms
        // 483 / 44 = 10 ms passes the check; the two-stage converter itself takes 441 at most
        {cd.h, in.data(), 483, 1, k44k1, k48k, false, ACM_SRC_ERR_PROC},
        {fast.h, in.data(), 512, 1, k16k, k96k, false, ACM_SRC_OK},         // 3072 out: the full area
        {fast.h, in.data(), 1024, 1, k16k, k96k, false, ACM_SRC_ERR_PARAM}, // 64 ms, 6144 out: past the area
        {fast.h, in.data(), 513, 1, k16k, k96k, false, ACM_SRC_ERR_PARAM},
        {fast.h, in.data(), 16, 2, k16k, k96k, false, ACM_SRC_ERR_PARAM},   // no converter for channel 1
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(AcmSrc_Process(c.h, c.in, c.samples, c.ch, c.inRate, &o, c.nullOut ? nullptr : &n, c.outRate), c.want)
            << "case " << i;
    }
    ASSERT_EQ(AcmSrc_Process(six.h, in.data(), 0, 0, k48k, &o, &n, k16k), ACM_SRC_OK);
    EXPECT_EQ(n, 0u);
    ASSERT_EQ(AcmSrc_Process(fast.h, in.data(), 512, 1, k16k, &o, &n, k96k), ACM_SRC_OK);
    EXPECT_EQ(n, 3072u);
}

TEST(AcmResample, SecondRegistrationAndTraceTexts)
{
    ASSERT_EQ(AcmSrc_SetTrace(ACM_SRC_TRACE_ERR, 1), ACM_SRC_OK);
    EXPECT_EQ(AcmSrc_RegMemFunc(CountingMalloc, CountingFree, CapturePrint), ACM_SRC_ERR_PARAM);
    EXPECT_EQ(AcmSrc_RegMemFunc(nullptr, CountingFree, CapturePrint), ACM_SRC_ERR_NULL);
    EXPECT_EQ(AcmSrc_RegMemFunc(CountingMalloc, CountingFree, nullptr), ACM_SRC_ERR_NULL);
    EXPECT_EQ(AcmSrc_SetTrace(3, 1), ACM_SRC_ERR_PARAM);
    AcmSrc_Delete(nullptr);
    Src s(1, k48k, k16k, 10);
    std::vector<int16_t> in(1000);
    void *o = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(AcmSrc_Process(s.h, in.data(), 1000, 1, k48k, &o, &n, k16k), ACM_SRC_ERR_PARAM);
    ASSERT_EQ(AcmSrc_SetTrace(ACM_SRC_TRACE_ERR, 0), ACM_SRC_OK);
    EXPECT_TRUE(TraceHas("<ACM_SRC>Src Mem Pro Func Has Reg!!!"));
    EXPECT_TRUE(TraceHas("[ERR ][acm_resample.cpp:"));
    EXPECT_TRUE(TraceHas("Check pointer Failed ! pfnMalloc is NULL ~!"));
    EXPECT_TRUE(TraceHas("Check pointer Failed ! pfDebugFunc is NULL ~!"));
    EXPECT_TRUE(TraceHas("Invalid Trace CMD, enType[0x3]"));
    EXPECT_TRUE(TraceHas("Check pointer Failed ! acmSrcHandle is NULL ~!"));
    EXPECT_TRUE(TraceHas("Pro Time Out Of Range, Src Proc Failed! InDataTimsMs[20] SrcProTimeMs[10]"));
}

TEST(AcmResample, TwoChannelsArePlanarAndMatchMono)
{
    Src two(2, k48k, k16k, 8);
    Src left(1, k48k, k16k, 8);
    Src right(1, k48k, k16k, 8);
    ASSERT_NE(two.h, nullptr);
    const std::vector<int16_t> l = Sine(1000, 48000, 384 * 10);
    const std::vector<int16_t> r = Sine(3000, 48000, 384 * 10, 9000, 1.0);
    for (size_t b = 0; b < 10; ++b) {
        std::vector<int16_t> planar(l.begin() + b * 384, l.begin() + (b + 1) * 384);
        planar.insert(planar.end(), r.begin() + b * 384, r.begin() + (b + 1) * 384);
        void *o2 = nullptr, *ol = nullptr, *orr = nullptr;
        uint32_t n2 = 0, nl = 0, nr = 0;
        ASSERT_EQ(AcmSrc_Process(two.h, planar.data(), 384, 2, k48k, &o2, &n2, k16k), ACM_SRC_OK);
        ASSERT_EQ(AcmSrc_Process(left.h, planar.data(), 384, 1, k48k, &ol, &nl, k16k), ACM_SRC_OK);
        ASSERT_EQ(AcmSrc_Process(right.h, planar.data() + 384, 384, 1, k48k, &orr, &nr, k16k), ACM_SRC_OK);
        ASSERT_EQ(n2, 128u);
        ASSERT_EQ(nl, 128u);
        const int16_t *s2 = static_cast<const int16_t *>(o2);
        // Channel 1's block starts right behind channel 0's samples.
        EXPECT_TRUE(std::equal(s2, s2 + 128, static_cast<const int16_t *>(ol))) << "block " << b;
        EXPECT_TRUE(std::equal(s2 + 128, s2 + 256, static_cast<const int16_t *>(orr))) << "block " << b;
    }
}

TEST(AcmResample, SineFrequencyBothWays)
{
    struct Case {
        uint32_t in, out;
        double inHz, outHz;
        uint32_t block;
        double gainDb; // the converter's own: its 1:3 interpolator gives 2/3 of the level
    } cases[] = {{k48k, k16k, 48000, 16000, 384, 0.0}, {k16k, k48k, 16000, 48000, 128, 20 * std::log10(2.0 / 3.0)}};
    for (const Case &c : cases) {
        Src s(1, c.in, c.out, 8);
        ASSERT_NE(s.h, nullptr);
        const std::vector<int16_t> y = RunBlocks(s.h, Sine(1000, c.inHz, c.block * 125), c.block, c.in, c.out);
        ASSERT_EQ(y.size(), static_cast<size_t>(c.outHz)); // one second
        const size_t skip = y.size() / 10;
        const double hz = ZeroCrossingHz(y.data() + skip, y.size() - skip, c.outHz);
        const double gainDb = 20 * std::log10(Rms(y.data() + skip, y.size() - skip) / (16000 / std::sqrt(2.0)));
        printf("%.0f -> %.0f Hz: 1 kHz sine comes out at %.4f Hz, gain %.2f dB\n", c.inHz, c.outHz, hz, gainDb);
        EXPECT_NEAR(hz, 1000.0, 0.5);
        EXPECT_NEAR(gainDb, c.gainDb, 0.5);
    }
}

// Gain of a stepped sweep of tones through 48 -> 16 kHz, up to 0.4 of the output rate.
TEST(AcmResample, PassbandRippleOfASweep)
{
    double lo = 1e9, hi = -1e9;
    for (double f = 100; f <= 6400; f += 300) {
        Src s(1, k48k, k16k, 8);
        const std::vector<int16_t> y = RunBlocks(s.h, Sine(f, 48000, 384 * 50), 384, k48k, k16k);
        const size_t skip = y.size() / 5;
        const double g = 20 * std::log10(Rms(y.data() + skip, y.size() - skip) / (16000 / std::sqrt(2.0)));
        lo = std::min(lo, g);
        hi = std::max(hi, g);
    }
    printf("48 -> 16 kHz passband 100..6400 Hz: gain %.2f .. %.2f dB, ripple %.2f dB\n", lo, hi, hi - lo);
    EXPECT_LT(hi - lo, 0.5);
}

// A 12 kHz tone at 48 kHz lies above the 8 kHz band edge of a 16 kHz output: what passes is alias.
// Tones off the 12 kHz grid (whose samples repeat every 4) check the same on other phases.
TEST(AcmResample, AliasRejection)
{
    struct Case {
        double hz, phase, minDb;
    } cases[] = {{12000, 0.0, kAliasRejectionDb}, {12000, 0.7, kAliasRejectionDb}, {13000, 0.0, kAliasRejectionDb},
                 {10500, 0.3, kAliasRejectionDb}};
    for (const Case &c : cases) {
        Src s(1, k48k, k16k, 8);
        const std::vector<int16_t> y = RunBlocks(s.h, Sine(c.hz, 48000, 384 * 100, 16000, c.phase), 384, k48k, k16k);
        const size_t skip = y.size() / 5;
        // Rounding of the output alone leaves about 0.3 LSB rms: the floor of what is measurable.
        const double rms = std::max(Rms(y.data() + skip, y.size() - skip), 0.3);
        const double rejection = 20 * std::log10((16000 / std::sqrt(2.0)) / rms);
        printf("48 -> 16 kHz: a %.0f Hz tone (phase %.1f) is rejected by %.1f dB\n", c.hz, c.phase, rejection);
        EXPECT_GE(rejection, c.minDb) << c.hz;
    }
}

// A 440 Hz sine converted in 8 ms blocks has no step at a block edge larger than the sine's
// own slope allows.
TEST(AcmResample, ContinuityAcrossBlocks)
{
    struct Case {
        uint32_t in, out;
        double inHz, outHz;
        uint32_t block;
    } cases[] = {{k48k, k16k, 48000, 16000, 384}, {k16k, k48k, 16000, 48000, 128}, {k44k1, k48k, 44100, 48000, 441},
                 {k32k, k48k, 32000, 48000, 256}};
    for (const Case &c : cases) {
        Src s(1, c.in, c.out, 10);
        ASSERT_NE(s.h, nullptr);
        constexpr double kAmp = 16000;
        const std::vector<int16_t> y = RunBlocks(s.h, Sine(440, c.inHz, c.block * 60, kAmp), c.block, c.in, c.out);
        ASSERT_GT(y.size(), 1000u);
        int maxJump = 0;
        for (size_t i = y.size() / 10; i < y.size(); ++i) {
            maxJump = std::max(maxJump, std::abs(int{y[i]} - int{y[i - 1]}));
        }
        const double ideal = kAmp * 2 * kPi * 440 / c.outHz;
        printf("%.0f -> %.0f Hz: largest step %d, the sine's slope allows %.1f\n", c.inHz, c.outHz, maxJump, ideal);
        EXPECT_LE(maxJump, ideal * 1.1 + 4) << c.inHz << " -> " << c.outHz;
    }
}

}  // namespace
