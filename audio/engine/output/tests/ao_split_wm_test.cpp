// The speaker split's bands against their definition, its refusals, and the output watermark:
// the composition of its 24 bits by type and the embedding contract through the real
// libsoundseal. No detector for the mark exists in this system: only the contract is checked.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "auds_aowm.h"
#include "auds_freqsplit.h"
#include "engine_log_capture.h"

namespace {

// The split filter has 128 coefficients in two tables of 64: table A serves taps 0 to 63 and table
// B taps 64 to 127. The 64 of kHalf is also the delay, in samples, at which the two bands add up
// to the input again.
constexpr uint32_t kTaps = 128u;
constexpr uint32_t kHalf = 64u;

void *Alloc(uint32_t n)
{
    return std::malloc(n);
}
void Release(void *p)
{
    std::free(p);
}
void Print(const char *, ...) {}

// Registers the memory hooks for each test and gives it two coefficient tables. The registration
// is global and a second one is refused, so the module is reset both before registering and after
// the test; without that, the next SetUp would fail.
class Split : public ::testing::Test {
protected:
    void SetUp() override
    {
        FreqSplitResetForTest();
        ASSERT_EQ(FreqSplitRegMemFunc(Alloc, Release, Print), FREQSPLIT_OK);
        // The fixed seed gives every run the same tables. Coefficients within 0.05 keep the
        // impulse test in range: 20000 * 0.05 is 1000, so the high band stays at or below about
        // 21000 and fits in 16 bits.
        std::mt19937 rng(7u);
        std::uniform_real_distribution<float> d(-0.05f, 0.05f);
        for (uint32_t i = 0; i < kHalf; ++i) {
            a_[i] = d(rng);
            b_[i] = d(rng);
        }
    }
    void TearDown() override { FreqSplitResetForTest(); }
    // frameLen is the longest frame the state is created for. The tables belong to the fixture and
    // outlive the state, while the parameter block ends with this call. The caller owns the result
    // and gives it back with FreqSplitDelete.
    FreqSplitState *Make(uint32_t frameLen)
    {
        const FreqSplitParam p = {a_, b_, frameLen};
        return FreqSplitCreate(&p, kTaps);
    }
    float a_[kHalf] = {};
    float b_[kHalf] = {};
};

// The cast drops the fraction toward zero, 246.8 to 246 and -246.8 to -246. The value must already
// fit in 16 bits, since converting a float outside that range is undefined.
int16_t Trunc(float v)
{
    return static_cast<int16_t>(v);
}

// A single non-zero sample at index 0 makes output sample i show coefficient i alone, so the order
// of the tables and the place of the delay can be read straight from the output.
TEST_F(Split, AnImpulseGivesTableAThenTableBAndTheHighBandIsTheDelayedImpulseMinusIt)
{
    FreqSplitState *s = Make(384u);
    ASSERT_NE(s, nullptr);
    constexpr int16_t kAmp = 20000;
    std::vector<int16_t> in(384u, 0), low(384u), high(384u);
    in[0] = kAmp;
    ASSERT_EQ(FreqSplitApply(s, in.data(), low.data(), high.data(), 384u), FREQSPLIT_OK);
    for (uint32_t i = 0; i < kTaps; ++i) {
        const float c = i < kHalf ? a_[i] : b_[i - kHalf];
        // Kept in float, because the comparison below is exact and a double product could truncate
        // to a different integer.
        const float lowF = static_cast<float>(kAmp) * c;
        EXPECT_EQ(low[i], Trunc(lowF)) << i;
        // Only sample 64 carries the delayed impulse. With c = 0.01234 the low band is 246.8, cut
        // to 246, and the high band there is 19753.2, cut to 19753; at any other tap with that c
        // the high band is -246.
        const float delayed = i == kHalf ? static_cast<float>(kAmp) : 0.0f;
        EXPECT_EQ(high[i], Trunc(delayed - lowF)) << i;
    }
    // After 128 samples the impulse has left the filter, so both bands must be exactly zero for
    // the rest of the frame.
    for (uint32_t i = kTaps; i < 384u; ++i) {
        EXPECT_EQ(low[i], 0) << i;
        EXPECT_EQ(high[i], 0) << i;
    }
    EXPECT_EQ(FreqSplitDelete(s), FREQSPLIT_OK);
}

TEST_F(Split, TheTwoBandsAddUpToTheInputDelayedBy64)
{
    struct Signal {
        const char *name;
        std::vector<int16_t> samples;
    };
    std::vector<Signal> signals;
    const uint32_t total = 384u * 10u;
    {
        std::vector<int16_t> v(total, 0);
        // Impulses alternate in sign, +30000 at 0, -30000 at 500, +30000 at 1000. The 500 samples
        // between them exceed the 128 taps, so their responses never overlap.
        for (uint32_t i = 0; i < total; i += 500u) {
            v[i] = static_cast<int16_t>(i % 1000u == 0u ? 30000 : -30000);
        }
        signals.push_back({"impulses", v});
    }
    {
        std::vector<int16_t> v(total);
        for (uint32_t i = 0; i < total; ++i) {
            // The two peaks add up to at most 20000, which fits in 16 bits.
            v[i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * 440.0 * i / 48000.0) +
                                                    8000.0 * std::sin(2.0 * M_PI * 7000.0 * i / 48000.0)));
        }
        signals.push_back({"tones", v});
    }
    {
        std::mt19937 rng(3u);
        std::uniform_int_distribution<int> d(-16000, 16000);
        std::vector<int16_t> v(total);
        for (int16_t &x : v) {
            x = static_cast<int16_t>(d(rng));
        }
        signals.push_back({"noise", v});
    }
    for (const Signal &sig : signals) {
        SCOPED_TRACE(sig.name);
        // Created for the longer of the two frame sizes, since a state refuses frames longer than
        // its create length.
        FreqSplitState *s = Make(480u);
        ASSERT_NE(s, nullptr);
        std::vector<int16_t> low(total), high(total);
        // 384- and 480-sample frames in turn: the delay carries across frames of either size.
        uint32_t at = 0;
        for (uint32_t k = 0; at < total; ++k) {
            // Even turns take 480 samples while they fit, the others 384. Four pairs of 864 reach
            // 3456; the ninth turn would need 3936 of the 3840 samples, so it falls back to 384
            // and ends exactly at the total.
            const uint32_t n = (k % 2u == 0u && at + 480u <= total) ? 480u : 384u;
            if (at + n > total) {
                break;
            }
            ASSERT_EQ(FreqSplitApply(s, &sig.samples[at], &low[at], &high[at], n), FREQSPLIT_OK);
            at += n;
        }
        for (uint32_t i = 0; i < at; ++i) {
            // The filter starts with an empty history, so the first 64 output samples must add up
            // to silence.
            const int delayed = i >= kHalf ? sig.samples[i - kHalf] : 0;
            // Each band is truncated on its own: the sum is within one of the delayed input.
            EXPECT_LE(std::abs(low[i] + high[i] - delayed), 1) << i;
        }
        EXPECT_EQ(FreqSplitDelete(s), FREQSPLIT_OK);
    }
}

TEST_F(Split, FramesOfOtherLengthsAndLongerThanTheCreateLengthAreRefusedUntouched)
{
    FreqSplitState *s = Make(384u);
    ASSERT_NE(s, nullptr);
    // The outputs are filled with 7 and are longer than any length tried, so a write by a refused
    // call would show up as a changed sample.
    std::vector<int16_t> in(600u, 1000), low(600u, 7), high(600u, 7);
    struct Row {
        uint32_t n;
        uint32_t code;
    };
    // The code changes above 480, not above this state's own 384: 400 and 480 are frame errors
    // although both are too long for it, and 481 is a parameter error. Zero counts as a frame
    // error too.
    for (const Row &r : {Row{400u, FREQSPLIT_ERR_FRAME}, Row{480u, FREQSPLIT_ERR_FRAME}, Row{481u, FREQSPLIT_ERR_PARAM},
                         Row{0u, FREQSPLIT_ERR_FRAME}}) {
        EXPECT_EQ(FreqSplitApply(s, in.data(), low.data(), high.data(), r.n), r.code) << r.n;
        EXPECT_EQ(low, std::vector<int16_t>(600u, 7));
        EXPECT_EQ(high, std::vector<int16_t>(600u, 7));
    }
    EXPECT_EQ(FreqSplitApply(nullptr, in.data(), low.data(), high.data(), 384u), FREQSPLIT_ERR_PARAM);
    EXPECT_EQ(FreqSplitApply(s, nullptr, low.data(), high.data(), 384u), FREQSPLIT_ERR_PARAM);
    // The state must still work after all the refusals.
    EXPECT_EQ(FreqSplitApply(s, in.data(), low.data(), high.data(), 384u), FREQSPLIT_OK);
    EXPECT_EQ(FreqSplitDelete(s), FREQSPLIT_OK);
    EXPECT_EQ(FreqSplitDelete(nullptr), FREQSPLIT_ERR_PARAM);
    // A second registration and a bad trace level are refused; a missing table A creates nothing.
    EXPECT_EQ(FreqSplitRegMemFunc(Alloc, Release, Print), FREQSPLIT_ERR_REG);
    // Level 3 is refused with the same code as a repeated registration; level 2 is still accepted.
    EXPECT_EQ(FreqSplitSetTrace(3u, 1u), FREQSPLIT_ERR_REG);
    EXPECT_EQ(FreqSplitSetTrace(2u, 1u), FREQSPLIT_OK);
    const FreqSplitParam none = {nullptr, b_, 384u};
    EXPECT_EQ(FreqSplitCreate(&none, kTaps), nullptr);
    EXPECT_EQ(FreqSplitCreate(nullptr, kTaps), nullptr);
}

// ---- the watermark --------------------------------------------------------------------------

std::string Bits(const uint32_t b[AUDAO_WM_BITS])
{
    // Index 0 becomes the leftmost character, so the string reads in the order of the array.
    std::string s;
    for (uint32_t i = 0; i < AUDAO_WM_BITS; ++i) {
        s += static_cast<char>('0' + b[i]);
    }
    return s;
}

// v's binary digits from bit k downward, least significant first (the model of the rule).
std::string Place(std::string bits, int k, uint32_t v)
{
    // Place(zero, 23, 42) writes 0, 1, 0, 1, 0, 1 from index 23 down to 18, so the string ends in
    // 101010 as binary is normally read. The loop stops once v is used up, leaving the digits
    // further left as they were.
    for (int b = k; v != 0u && b >= 0; --b, v >>= 1u) {
        bits[static_cast<size_t>(b)] = static_cast<char>('0' + (v & 1u));
    }
    return bits;
}

TEST(WaterMark, TheMarkIsComposedByType)
{
    const std::string zero(24u, '0');
    unsigned char v6[16] = {};
    ASSERT_EQ(inet_pton(AF_INET6, "fe80::12:3ab4:c5d6", v6), 1);
    // An IPv6 mark is 1010 followed by the address's last five hex digits, 20 bits in all.
    std::string v6bits = "1010" + std::string(20u, '0');
    {
        char hex[8];
        // Bytes 13 to 15 are b4, c5 and d6. Masking the first to its low half gives "4c5d6", five
        // digits.
        std::snprintf(hex, sizeof(hex), "%x%02x%02x", v6[13] & 0x0Fu, v6[14], v6[15]);
        for (int k = 0; k < 5; ++k) {
            // Digit k ends at bit 7 + 4k: the 4 fills bits 4 to 7 and the final 6 fills bits 20 to
            // 23.
            v6bits = Place(v6bits, 7 + 4 * k, static_cast<uint32_t>(std::strtoul(std::string(1, hex[k]).c_str(), nullptr, 16)));
        }
    }
    struct Row {
        const char *text;
        uint32_t type;
        uint32_t result;
        std::string bits;
    };
    // IPv4 puts the last two octets in the low 16 bits. Type 3 takes the number before the '@'.
    // Types 4 and 5 take up to three characters from the end, six bits each, the last one at bit
    // 23: "ab" gives 11 for b, 10 for a and 56 for the absent third, and "x.y@z" gives 34, 55 and
    // 33 from the part before the '@'.
    const Row rows[] = {
        {"192.168.3.77", 0u, 0u, "1111" "0000" "00000011" "01001101"},
        {"1234567", 2u, 0u, Place(zero, 23, 234567u)},
        {"42@corp.example", 3u, 0u, Place(zero, 23, 42u)},
        {"1234567", 3u, 0u, Place(zero, 23, 234567u)},  // no '@': the last six characters
        {"ab", 4u, 0u, Place(Place(Place("0101" + std::string(20u, '0'), 23, 11u), 17, 10u), 11, 56u)},
        {"x.y@z", 5u, 0u, Place(Place(Place("0101" + std::string(20u, '0'), 23, 34u), 17, 55u), 11, 33u)},
        {"fe80::12:3ab4:c5d6", 1u, 0u, v6bits},
        {"fe80::1", 0u, 1u, zero},        // an IPv6 text as IPv4 fails
        {"192.168.3.77", 1u, 1u, zero},   // and the other way round
        {"anything", 9u, 0u, zero},       // types above 5: all zero
        {"", 2u, 0u, zero},               // L < 2: nothing written
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.text) + " type " + std::to_string(r.type));
        // The array has no initial value, so rows with result 0 rely on the composition to set all
        // 24 entries, all-zero marks included. After a failure its content is not compared.
        uint32_t bits[AUDAO_WM_BITS];
        // The length counts the terminating null, so the empty text arrives as 1, the case below
        // 2.
        const uint32_t len = static_cast<uint32_t>(std::strlen(r.text) + 1u);
        EXPECT_EQ(AudAoWaterMarkCompose(r.text, len, r.type, bits), r.result);
        if (r.result == 0u) {
            EXPECT_EQ(Bits(bits), r.bits);
        }
    }
}

// Builds the record as raw bytes: type at offset 4, up to 512 bytes of text at 8, and the length
// at 520, in the machine's byte order. The length is passed apart from the text so that a test can
// state one that does not match it.
std::vector<uint8_t> Info(uint32_t type, const std::string &text, uint32_t length)
{
    std::vector<uint8_t> d(AUDAO_WM_INFO_BYTES, 0);
    const uint32_t head[2] = {0u, type};
    std::memcpy(d.data(), head, sizeof(head));
    std::memcpy(d.data() + 8, text.data(), text.size() < 512u ? text.size() : 512u);
    std::memcpy(d.data() + 520, &length, sizeof(length));
    return d;
}

// The switch is set to 0, which means on, before the init that reads it, and goes back to -1
// afterwards so the setting does not reach later tests. The log is cleared first, so the log
// checks see only this test's lines.
class WaterMarkEmbed : public ::testing::Test {
protected:
    void SetUp() override
    {
        audtest::ClearLog();
        AudAoWaterMarkSetCfgSwitchForTest(0);
        ASSERT_EQ(AudAoWaterMarkInit(), 0u);
    }
    void TearDown() override
    {
        AudAoWaterMarkDeInit();
        AudAoWaterMarkSetCfgSwitchForTest(-1);
    }
    // 60 frames of a fixed noise through the embedding, left and right.
    static std::vector<int16_t> Run(std::vector<int16_t> *right = nullptr)
    {
        // The generator starts afresh in each call, so all runs feed identical samples and a
        // difference between two results comes from the embedding. Left and right are drawn
        // separately and differ on input.
        std::mt19937 rng(11u);
        std::uniform_int_distribution<int> d(-6000, 6000);
        std::vector<int16_t> all, allR;
        for (int f = 0; f < 60; ++f) {
            std::vector<int16_t> l(384u), r(384u);
            for (uint32_t i = 0; i < 384u; ++i) {
                l[i] = static_cast<int16_t>(d(rng));
                r[i] = static_cast<int16_t>(d(rng));
            }
            (void)AudAoWaterMarkProcess(l.data(), r.data(), 384u);
            all.insert(all.end(), l.begin(), l.end());
            allR.insert(allR.end(), r.begin(), r.end());
        }
        if (right != nullptr) {
            *right = allR;
        }
        return all;
    }
};

TEST_F(WaterMarkEmbed, EmbeddingChangesTheFrameReproduciblyAndWorkMode0CopiesTheLeft)
{
    // With the mark off, the run gives the baseline. Setting valid information below is what turns
    // the mark on.
    AudAoWaterMarkSetEnable(0u);
    const std::vector<int16_t> clean = Run();
    const std::string ip = "10.20.30.40";
    const std::vector<uint8_t> info = Info(0u, ip, static_cast<uint32_t>(ip.size() + 1u));
    AudAoSetWaterMarkInfo(info.data(), static_cast<uint32_t>(info.size()));
    ASSERT_EQ(AudAoWaterMarkIsEnabled(), 1u);
    uint32_t bits[AUDAO_WM_BITS];
    AudAoWaterMarkGetBits(bits);
    // The last two octets, 30 and 40, are 00011110 and 00101000.
    EXPECT_EQ(Bits(bits), "1111" "0000" "00011110" "00101000");
    std::vector<int16_t> right;
    const std::vector<int16_t> marked = Run(&right);
    EXPECT_NE(marked, clean);
    EXPECT_EQ(right, marked);  // work mode 0: the right channel is the embedded left
    // The same mark on a fresh embedder gives the same samples.
    AudAoWaterMarkDeInit();
    ASSERT_EQ(AudAoWaterMarkInit(), 0u);
    AudAoSetWaterMarkInfo(info.data(), static_cast<uint32_t>(info.size()));
    EXPECT_EQ(Run(), marked);
    // The identity text is never logged; the bits are.
    bool bitsLogged = false;
    for (const audtest::LogLine &l : audtest::LogLines()) {
        EXPECT_EQ(l.text.find(ip), std::string::npos) << l.text;
        bitsLogged = bitsLogged || l.text.find("resInfo:111100000001111000101000") != std::string::npos;
    }
    EXPECT_TRUE(bitsLogged);
}

TEST_F(WaterMarkEmbed, AFailedCompositionOrALongLengthLeavesTheMarkOff)
{
    const std::string v6 = "fe80::1";
    // An IPv6 text declared as type 0, IPv4: the composition returns 1, which is the 0x1 expected
    // in the log.
    std::vector<uint8_t> info = Info(0u, v6, static_cast<uint32_t>(v6.size() + 1u));
    AudAoSetWaterMarkInfo(info.data(), static_cast<uint32_t>(info.size()));
    EXPECT_EQ(AudAoWaterMarkIsEnabled(), 0u);
    EXPECT_TRUE(audtest::LogHas("Auds", "resolve watermark fail, ret = 0x1"));
    // The stated length, 513, is one more than the text field holds, although the text itself has
    // three characters.
    info = Info(2u, "123", 513u);
    AudAoSetWaterMarkInfo(info.data(), static_cast<uint32_t>(info.size()));
    EXPECT_EQ(AudAoWaterMarkIsEnabled(), 0u);
    AudAoSetWaterMarkInfo(info.data(), 523u);  // not the record's size
    EXPECT_EQ(AudAoWaterMarkIsEnabled(), 0u);
    // Off: frames pass untouched.
    std::vector<int16_t> l(384u, 1234), r(384u, -4321);
    EXPECT_EQ(AudAoWaterMarkProcess(l.data(), r.data(), 384u), 0u);
    EXPECT_EQ(l, std::vector<int16_t>(384u, 1234));
    EXPECT_EQ(r, std::vector<int16_t>(384u, -4321));
    // The identity text must stay out of the log on the failure path as well.
    for (const audtest::LogLine &line : audtest::LogLines()) {
        EXPECT_EQ(line.text.find(v6), std::string::npos) << line.text;
    }
}

TEST(WaterMarkSwitch, TheConfigurationSwitchIsInverted)
{
    AudAoWaterMarkSetCfgSwitchForTest(1);  // 1: off, nothing created
    // Init reports 0 even with the switch off, so its result does not tell whether a mark can be
    // embedded; the enabled flag does, and it stays 0 after valid information.
    EXPECT_EQ(AudAoWaterMarkInit(), 0u);
    const std::string ip = "10.0.0.1";
    const std::vector<uint8_t> info = Info(0u, ip, static_cast<uint32_t>(ip.size() + 1u));
    AudAoSetWaterMarkInfo(info.data(), static_cast<uint32_t>(info.size()));
    EXPECT_EQ(AudAoWaterMarkIsEnabled(), 0u);  // no configuration: the watermarks cannot be made
    EXPECT_EQ(AudSetWaterMarkDelta(1.0f), 1);
    AudAoWaterMarkDeInit();
    AudAoWaterMarkSetCfgSwitchForTest(-1);
}

}  // namespace
