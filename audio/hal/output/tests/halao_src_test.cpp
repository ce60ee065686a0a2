// The resampling kernels: lengths and codes for every rate pair, each kernel's pass band level
// and stop band measured with sines, block continuity, the full-scale limit and the 32-bit
// decimator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "src_fir.h"

namespace {

// Measures the resampling kernels on states that NewState prepares, mainly through FIRResample,
// which picks the kernel from two rate indexes. Convert sends a signal through one state block by
// block; FitTone then splits the output into the wanted sine and the remainder, giving pass band
// level and unwanted images. Other tests call kernels directly to reach 32-bit samples and a state
// prepared for a different kernel. The table turns a rate index into hertz, despite its name.
constexpr uint32_t kHz[8] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};

// True for the four conversions between 48 kHz and 22.05 or 44.1 kHz. Other pairs with those
// rates, such as 44.1 to 96 kHz, go by their whole-number quotient.
bool TwoStage(uint32_t inHz, uint32_t outHz)
{
    return ((inHz == 22050 || inHz == 44100) && outHz == 48000) ||
           (inHz == 48000 && (outHz == 22050 || outHz == 44100));
}

// Returns the state even when initialisation fails, and the code is reported only to callers that
// pass a pointer. sampleMode has to be set after the fill, which would otherwise overwrite it.
std::unique_ptr<SrcState> NewState(uint32_t in, uint32_t out, int32_t *code = nullptr)
{
    auto s = std::make_unique<SrcState>();
    memset(s.get(), 0x5A, sizeof(SrcState));  // whatever the initialisation leaves must not matter
    s->sampleMode = 0;                         // the converter object's to set
    int32_t r = FIRReSampleInit(in, out, s.get());
    if (code != nullptr) {
        *code = r;
    }
    return s;
}

TEST(SrcKernels, EveryRatePairGivesItsLengthOrCode)
{
    for (uint32_t in = 0; in < 8; ++in) {
        for (uint32_t out = 0; out < 8; ++out) {
            SCOPED_TRACE(testing::Message() << kHz[in] << " -> " << kHz[out]);
            int32_t code = 0;
            auto s = NewState(in, out, &code);
            if (in == out) {
                EXPECT_EQ(code, SRC_ERR_SAME_RATE);
                continue;
            }
            const bool up = kHz[out] > kHz[in];
            // The division drops the fraction: 48000 / 32000 gives 1, which stands for the 2:3 and
            // 3:2 kernels. 32 to 44.1 kHz also gives 1 and is treated the same way.
            const uint32_t d = up ? kHz[out] / kHz[in] : kHz[in] / kHz[out];
            if (TwoStage(kHz[in], kHz[out])) {
                ASSERT_EQ(code, SRC_OK);
                EXPECT_EQ(s->ratio, 2);
                EXPECT_EQ(s->ringIdx, 42);
                // The limit is an input block that maps to whole outputs: 480 samples at 48 kHz
                // become 441 at 44.1 kHz, and 960 become 441 at 22.05 kHz.
                EXPECT_EQ(s->blockLimit, kHz[in] == 48000 ? (kHz[out] == 44100 ? 480u : 960u) : 441u);
                continue;
            }
            if (d != 1 && d != 2 && d != 3 && d != 4 && d != 6) {
                EXPECT_EQ(code, SRC_ERR_RATIO) << d;
                continue;
            }
            ASSERT_EQ(code, SRC_OK);
            EXPECT_EQ(s->ratio, static_cast<int16_t>(d));
            // The 3:2 kernel consumes inputs in threes, so its length check divides by 3 although
            // d is 1.
            const uint32_t L = d == 1 ? 3 : d;
            // 384 and 3840 divide by 2, 3, 4 and 6, while 385 and 383 divide by none of them.
            // Downward conversions therefore refuse exactly the two odd lengths, and upward ones
            // accept all four.
            for (int32_t len : {384, 385, 383, 3840}) {
                std::vector<int16_t> x(static_cast<size_t>(len), 100);
                std::vector<int16_t> y(static_cast<size_t>(len) * 6 + 8);
                int32_t outLen = -7;
                int32_t r = FIRResample(s.get(), in, out, x.data(), len, y.data(), &outLen);
                // Integer division sets the rounding: 385 samples through the 2:3 kernel are 1155
                // / 2, so 577 come out. Going down, 384 through 3:2 give 128 * 2 = 256.
                int32_t expected = up ? (d == 1 ? len * 3 / 2 : len * static_cast<int32_t>(d))
                                      : (d == 1 ? len / 3 * 2 : len / static_cast<int32_t>(d));
                if (!up && len % static_cast<int32_t>(L) != 0) {
                    EXPECT_EQ(r, SRC_ERR_LENGTH) << len;
                    continue;
                }
                EXPECT_EQ(r, SRC_OK) << len;
                EXPECT_EQ(outLen, expected) << len;
            }
        }
    }
    // The steps of the two-stage pairs.
    EXPECT_EQ(NewState(4, 5)->step, 120423u);
    EXPECT_EQ(NewState(5, 4)->step, 142664u);
    int32_t code = 0;
    NewState(0, 4, &code);
    EXPECT_EQ(code, SRC_ERR_RATIO);  // 8000 -> 44100: ratio 5
    // An index of 8 is answered by side: SRC_ERR_RATE as the input rate, SRC_ERR_SAME_RATE as the
    // output rate. The temporary state lives until the whole statement ends, so its pointer holds
    // during the call.
    EXPECT_EQ(FIRReSampleInit(8, 5, NewState(0, 5).get()), SRC_ERR_RATE);
    EXPECT_EQ(FIRReSampleInit(5, 8, NewState(0, 5).get()), SRC_ERR_SAME_RATE);
    EXPECT_EQ(FIRReSampleInit(0, 5, nullptr), SRC_ERR_NULL);
    int32_t outLen = 0;
    int16_t buf[8] = {};
    EXPECT_EQ(FIRResample(nullptr, 0, 5, buf, 1, buf, &outLen), SRC_ERR_NULL);
    EXPECT_EQ(FIRResample(NewState(0, 5).get(), 0, 9, buf, 1, buf, &outLen), SRC_ERR_RATE);
    EXPECT_EQ(FIR_Int_1_2_DivdeSubBand(nullptr, buf, 1, buf, &outLen), -1);
}

// The kernels at the rates the output path uses, each with the level its taps predict.
struct Kernel {
    const char *name;
    uint32_t in;
    uint32_t out;
};
// in and out are rate indexes: "1:6" runs from 8 to 48 kHz. Each pair here accepts blocks of 384,
// which the two-stage pairs do not divide into.
const Kernel kKernels[] = {
    {"1:2", 1, 3}, {"2:1", 3, 1}, {"1:3", 1, 5}, {"3:1", 5, 1}, {"1:4", 0, 3},
    {"4:1", 3, 0}, {"1:6", 0, 5}, {"6:1", 5, 0}, {"2:3", 3, 5}, {"3:2", 5, 3},
};

// One state serves all blocks, so the history carries over as in a running stream. x must hold a
// whole number of blocks, because each pass reads a full one, and a block must suit the kernel's
// divisor.
std::vector<int16_t> Convert(uint32_t in, uint32_t out, const std::vector<int16_t> &x, size_t block)
{
    auto s = NewState(in, out);
    std::vector<int16_t> y;
    std::vector<int16_t> chunk(block * 6 + 8);
    for (size_t pos = 0; pos < x.size(); pos += block) {
        int32_t n = 0;
        EXPECT_EQ(FIRResample(s.get(), in, out, x.data() + pos, static_cast<int32_t>(block), chunk.data(), &n),
                  SRC_OK);
        y.insert(y.end(), chunk.begin(), chunk.begin() + n);
    }
    return y;
}

std::vector<int16_t> Sine(double hz, uint32_t rate, size_t n, double amplitude)
{
    std::vector<int16_t> x(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / rate)));
    }
    return x;
}

// The tone's amplitude at hz by a least-squares fit over the last window (whole cycles), and
// the level of everything else relative to it.
struct Fit {
    double amplitude;
    double residualRms;
};
// The window is 80 ms, which holds whole cycles of any multiple of 12.5 Hz: 500 Hz gives 40. Other
// frequencies would leak into the residual. y must be at least that long, or the unsigned start
// position would wrap.
Fit FitTone(const std::vector<int16_t> &y, double hz, uint32_t rate)
{
    const size_t n = rate / 50 * 4;
    const size_t from = y.size() - n;
    double a = 0;
    double b = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        a += y[from + i] * std::cos(t);
        b += y[from + i] * std::sin(t);
    }
    a *= 2.0 / n;
    b *= 2.0 / n;
    double res = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        const double e = y[from + i] - a * std::cos(t) - b * std::sin(t);
        res += e * e;
    }
    return {std::hypot(a, b), std::sqrt(res / n)};
}

double Db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

TEST(SrcKernels, PassBandLevelFollowsTheTapsAndTheStopBandIsFortyDbDown)
{
    for (const Kernel &k : kKernels) {
        SCOPED_TRACE(k.name);
        const uint32_t inHz = kHz[k.in];
        const uint32_t outHz = kHz[k.out];
        const bool up = outHz > inHz;
        const uint32_t d = up ? outHz / inHz : inHz / outHz;
        const uint32_t L = d == 1 ? 3 : d;
        const SrcFirTable proto = SrcPrototype(L);
        double sum = 0;
        for (uint32_t i = 0; i < proto.length; ++i) {
            sum += proto.taps[i];
        }
        // An interpolator's output is one phase at a time: the mean phase sum.
        const double tapSum = up ? sum / L : sum;
        // The factor is close to 1/32768, so taps summing to 32768 with a gain of 1 predict a
        // level of about 1, or 0 dB.
        const double expected = SrcKernelGain(d, up) * 3.052e-05 * tapSum;
        const uint32_t lowHz = up ? inHz : outHz;
        const double amplitude = 8000;
        // Even the 6:1 kernel leaves 2560 samples of these 15360, four times the 640 that the fit
        // needs at 8 kHz.
        const size_t n = 4 * 3840;  // several analysis windows past the filter's start

        // Pass band.
        const Fit pass = FitTone(Convert(k.in, k.out, Sine(500, inHz, n, amplitude), 384), 500, outHz);
        EXPECT_NEAR(Db(pass.amplitude / amplitude), Db(expected), 0.1);
        if (up) {
            // The images of a tone in the band are what an interpolator must remove.
            const double hz = 0.2 * lowHz;
            const Fit f = FitTone(Convert(k.in, k.out, Sine(hz, inHz, n, amplitude), 384), hz, outHz);
            EXPECT_LT(Db(f.residualRms * std::sqrt(2.0) / f.amplitude), -40.0);
        } else {
            // A tone above the lower rate's Nyquist frequency must not fold back.
            const double hz = std::min(0.8 * lowHz, 0.42 * inHz);
            const std::vector<int16_t> y = Convert(k.in, k.out, Sine(hz, inHz, n, amplitude), 384);
            double power = 0;
            // Skips the first half, where the filter's response to the tone's sudden start would
            // add power that is not folding.
            for (size_t i = y.size() / 2; i < y.size(); ++i) {
                power += static_cast<double>(y[i]) * y[i];
            }
            const double rms = std::sqrt(power / (y.size() - y.size() / 2));
            EXPECT_LT(Db(rms * std::sqrt(2.0) / (amplitude * expected)), -40.0) << hz;
        }
    }
}

TEST(SrcKernels, OneBlockEqualsTenBlocks)
{
    std::vector<int16_t> x(3840);
    // A fixed seed gives the same wide-range noise on each run. A history mistake at any of the
    // nine inner block borders would then show as a differing sample.
    uint32_t seed = 1;
    for (auto &v : x) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<int16_t>(seed >> 16);
    }
    for (const Kernel &k : kKernels) {
        SCOPED_TRACE(k.name);
        const std::vector<int16_t> whole = Convert(k.in, k.out, x, 3840);
        const std::vector<int16_t> pieces = Convert(k.in, k.out, x, 384);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(whole, pieces);
    }
}

TEST(SrcKernels, FullScaleIsLimitedNeverWrapped)
{
    // The 1:2 phases sum a little above half of 32768: with gain 2 a full-scale input overshoots.
    for (int16_t level : {static_cast<int16_t>(32767), static_cast<int16_t>(-32768)}) {
        std::vector<int16_t> x(384, level);
        const std::vector<int16_t> y = Convert(1, 3, x, 384);
        // The first 200 outputs are skipped while the history fills; after that a constant input
        // must come out exactly at its limit.
        for (size_t i = 200; i < y.size(); ++i) {
            ASSERT_EQ(y[i], level) << i;
        }
    }
    // A square wave at full scale rings past the limit on both sides.
    std::vector<int16_t> x(3840);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = (i / 40) % 2 == 0 ? 32767 : -32768;
    }
    for (const Kernel &k : kKernels) {
        const bool up = kHz[k.out] > kHz[k.in];
        const uint32_t d = up ? kHz[k.out] / kHz[k.in] : kHz[k.in] / kHz[k.out];
        if (up && d > 2) {
            continue;  // the 1:3, 1:4 and 1:6 gains stay below their factors: 2/3, 3/4 and 4/6 of full scale
        }
        const std::vector<int16_t> y = Convert(k.in, k.out, x, 384);
        int16_t lo = 0;
        int16_t hi = 0;
        for (int16_t v : y) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_EQ(hi, 32767) << k.name;
        EXPECT_EQ(lo, -32768) << k.name;
    }
}

TEST(SrcKernels, TheThreeToOneDecimatorTakesThirtyTwoBitSamples)
{
    auto s = NewState(5, 1);
    // Set after initialisation, this makes the kernel read and write 32-bit samples through the
    // same pointers.
    s->sampleMode = 1;
    // An eighth of the 32-bit full scale, so the level is measured well clear of the limit.
    const double amplitude = 1 << 28;
    std::vector<int32_t> x(3840);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<int32_t>(std::lround(amplitude * std::sin(2.0 * M_PI * 500.0 * i / 48000)));
    }
    std::vector<int32_t> y(1280);
    int32_t n = 0;
    ASSERT_EQ(FIR_Sub_3_1(s.get(), x.data(), 3840, y.data(), &n), SRC_OK);
    ASSERT_EQ(n, 1280);
    // The fit takes the second half of the output, past the filter's start: 640 samples at 16 kHz
    // are 40 ms, or 20 cycles of 500 Hz.
    double a = 0;
    double b = 0;
    for (size_t i = 640; i < 1280; ++i) {  // 40 whole cycles at 16 kHz
        a += y[i] * std::cos(2.0 * M_PI * 500.0 * i / 16000);
        b += y[i] * std::sin(2.0 * M_PI * 500.0 * i / 16000);
    }
    const double level = std::hypot(a, b) * 2.0 / 640 / amplitude;
    EXPECT_NEAR(Db(level), Db(3.052e-05 * 32788), 0.1);

    std::vector<int32_t> big(3, INT32_MAX);
    ASSERT_EQ(FIR_Sub_3_1(s.get(), big.data(), 2, y.data(), &n), SRC_ERR_LENGTH);
    // A sampleMode of 2 is accepted but converts nothing: the call returns SRC_OK and overwrites
    // the preset 5 with 0.
    s->sampleMode = 2;
    n = 5;
    EXPECT_EQ(FIR_Sub_3_1(s.get(), big.data(), 3, y.data(), &n), SRC_OK);
    EXPECT_EQ(n, 0);
}

TEST(SrcKernels, AStateSetUpForAnotherKernelStaysInsideItsHistory)
{
    // Set up for 16 -> 48 kHz, then driven the other way: the decimator starts its ring afresh.
    auto s = NewState(1, 5);
    std::vector<int16_t> x(384, 1000);
    std::vector<int16_t> y(384);
    int32_t n = 0;
    // One input sample moves the ring position on before the state goes to the other kernels,
    // which must not carry on from that position. Their lengths still follow from 384: 384 / 6 =
    // 64 and 384 / 3 * 2 = 256.
    ASSERT_EQ(FIR_Int_1_3_DevideSubBand(s.get(), x.data(), 1, y.data(), &n), SRC_OK);
    EXPECT_EQ(FIR_Sub_6_1(s.get(), x.data(), 384, y.data(), &n), SRC_OK);
    EXPECT_EQ(n, 64);
    EXPECT_EQ(FIR_Sub_48K_32K(s.get(), x.data(), 384, y.data(), &n), SRC_OK);
    EXPECT_EQ(n, 256);
}

}  // namespace
