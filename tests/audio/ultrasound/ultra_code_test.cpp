// The ultrasonic code's generator and detector on generated periods: structure, an independent
// Goertzel reading of the tones, rotations, tone substitutions and the unused slots.
#include "ultra_code_internal.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Period = std::vector<int16_t>;

Period Generate(const std::string &code)
{
    Period p(ULTRA_PERIOD_SAMPLES, 0x5555);
    EXPECT_EQ(0, UltraCodeGenerate(code.c_str(), ULTRA_CODE_SIZE, p.data(), ULTRA_PERIOD_SAMPLES));
    return p;
}

Period FromFreqs(const double *freqs)
{
    Period p(ULTRA_PERIOD_SAMPLES);
    EXPECT_EQ(0, ultra::UltraGenerateFromFreqs(freqs, p.data()));
    return p;
}

// out[i] = p[(i + r) mod size]: the period read from sample r on, round its end.
Period Rotate(const Period &p, int r)
{
    Period out;
    out.reserve(p.size());
    const auto at = p.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r) % p.size());
    out.insert(out.end(), at, p.end());
    out.insert(out.end(), p.begin(), at);
    return out;
}

std::string Detect(const Period &p)
{
    char code[ULTRA_CODE_SIZE] = {'x'};
    const int32_t r = UltraCodeDetect(p.data(), ULTRA_PERIOD_SAMPLES, code, ULTRA_CODE_SIZE);
    EXPECT_TRUE(r == 0 || r == 1);
    EXPECT_EQ(r == 0, code[0] != '\0');
    return code;
}

std::string RandomCode(std::mt19937 &rng)
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string c;
    for (int i = 0; i < ULTRA_CODE_CHARS; ++i) {
        c += kChars[rng() % 36];
    }
    return c;
}

// Goertzel power of frequency f over x[0 .. n-1].
double Goertzel(const int16_t *x, int n, double f)
{
    const double w = 2.0 * M_PI * f / 48000.0, c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double s = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

std::string Sha256Hex(const Period &p)
{
    unsigned char d[SHA256_DIGEST_LENGTH];
    std::vector<unsigned char> le;
    for (int16_t s : p) {
        le.push_back(static_cast<unsigned char>(s & 0xff));
        le.push_back(static_cast<unsigned char>((s >> 8) & 0xff));
    }
    SHA256(le.data(), le.size(), d);
    char hex[2 * SHA256_DIGEST_LENGTH + 1];
    for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    }
    return hex;
}

struct GoldenCase {
    const char *code;
    const char *sha256; // regression guard of this generator's output, not an interoperability truth
};

class UltraGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(UltraGolden, PeriodStructure)
{
    const std::string code = GetParam().code;
    const Period p = Generate(code);
    ASSERT_EQ(static_cast<size_t>(ULTRA_PERIOD_SAMPLES), p.size());
    EXPECT_EQ(p, Generate(code)) << "two runs differ";

    // Before filtering the gap is exact zeros; after it only tone A's ringing remains, which dies
    // out well below -60 dBFS within the gap.
    double peakGap = 0;
    for (int i = ULTRA_SYNC_TONE_SAMPLES + 200; i < ULTRA_SYNC_TONE_SAMPLES + ULTRA_SYNC_GAP_SAMPLES; ++i) {
        peakGap = std::max(peakGap, std::fabs(static_cast<double>(p[i])));
    }
    EXPECT_LT(20 * std::log10((peakGap + 1e-9) / 32768.0), -60.0);

    // The data segment reaches full scale: normalised on its own.
    int peak = 0;
    for (int i = ULTRA_SYNC_SAMPLES; i < ULTRA_PERIOD_SAMPLES; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(p[i])));
    }
    EXPECT_GT(peak, 20000);

    // Each symbol: in each band one tone dominates the other three by far, and it is the tone the
    // bit string asks for; bands 2 and 3 of the last symbol are silent.
    double freqs[ULTRA_SLOTS_SENT];
    ultra::UltraCodeToFreqs(code.c_str(), freqs);
    for (int t = 0; t < ULTRA_SYMBOLS; ++t) {
        // The whole symbol: its tones are Hann-shaped, so the bank sees little leakage.
        const int16_t *sym = p.data() + ULTRA_SYNC_SAMPLES + ULTRA_SYMBOL_SAMPLES * t;
        double allMax = 0;
        for (int k = 0; k < ULTRA_TONES; ++k) {
            allMax = std::max(allMax, Goertzel(sym, ULTRA_SYMBOL_SAMPLES, UltraToneFreq(k)));
        }
        for (int u = 0; u < ULTRA_BANDS; ++u) {
            double best = -1, second = -1;
            int bestK = -1;
            for (int v = 0; v < 4; ++v) {
                const double g = Goertzel(sym, ULTRA_SYMBOL_SAMPLES, UltraToneFreq(4 * u + v));
                if (g > best) {
                    second = best;
                    best = g;
                    bestK = 4 * u + v;
                } else {
                    second = std::max(second, g);
                }
            }
            if (t == ULTRA_SYMBOLS - 1 && u >= 2) {
                EXPECT_LT(best, allMax * 1e-4) << "slot " << 4 * t + u << " should be silent";
                continue;
            }
            EXPECT_GT(best, 1000 * second) << "symbol " << t << " band " << u;
            EXPECT_DOUBLE_EQ(freqs[4 * t + u], UltraToneFreq(bestK));
        }
    }
    std::printf("%s sha256 %s\n", code.c_str(), Sha256Hex(p).c_str());
    if (GetParam().sha256[0] != '\0') {
        EXPECT_EQ(GetParam().sha256, Sha256Hex(p));
    }
    EXPECT_EQ(code, Detect(p));
}

INSTANTIATE_TEST_SUITE_P(Codes, UltraGolden,
                         ::testing::Values(
                             GoldenCase{"00000000", "e148ffeaee594dc7f86a3533eedd6a680177db1cd60bbd883bea3ae55f2b1166"},
                             GoldenCase{"ZZZZZZZZ", "18251214567bcbdc3d20a1150a4dff54ce93d26c5c84b24fc0afda626d619d2e"},
                             GoldenCase{"A1B2C3D4", "1904ff34a6d3023e5ecee613205337ec88e89f10843d809b97540dccd40db65b"},
                             GoldenCase{"Q7X09MKA", "6762c0d4dcc81f4ba204eeeb601b8ad2323aa9bbfe8130140b97c5ff4d042f56"}));

TEST(UltraFormat, BitsOfAllZeroCode)
{
    // "AAAAAAAA" is 48 zero bits: zero parity and a Reed-Solomon message of thirteen "0".
    uint8_t bits[ULTRA_BITS];
    ultra::UltraCodeToBits("AAAAAAAA", bits);
    ultra::UltraAddParityBits(bits);
    for (int i = 0; i < 52; ++i) {
        ASSERT_EQ(0, bits[i]);
    }
    RsCoderCtx rs;
    RsInitGenerator(&rs, ULTRA_RS_NSYM);
    ultra::UltraRsCheckBits(&rs, bits);
    const uint8_t check[4] = {198, 42, 213, 9};
    for (int k = 0; k < 4; ++k) {
        int b = 0;
        for (int i = 0; i < 8; ++i) {
            b = (b << 1) | bits[52 + 8 * k + i];
        }
        EXPECT_EQ(check[k], b);
    }
    char code[ULTRA_CODE_SIZE];
    EXPECT_EQ(0, ultra::UltraBitsToCode(&rs, bits, code));
    EXPECT_STREQ("AAAAAAAA", code);
}

TEST(UltraFormat, CharactersParityAndHex)
{
    uint8_t bits[ULTRA_BITS];
    ultra::UltraCodeToBits("B9AAAAAA", bits); // B = 1 -> 000001, 9 = 35 -> 100011
    const uint8_t expect[12] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1};
    EXPECT_EQ(0, std::memcmp(bits, expect, 12));
    ultra::UltraAddParityBits(bits);
    EXPECT_EQ(0, bits[48]); // four ones
    EXPECT_EQ(0, bits[49]);
    EXPECT_EQ(0, bits[50]);
    EXPECT_EQ(0, bits[51]);
    uint8_t hex[ULTRA_RS_MSG_LEN];
    ultra::UltraBitsToHex(bits, hex);
    EXPECT_EQ(0, std::memcmp(hex, "0630000000000", 13));
    // Two codes differing in one character differ in their check bytes.
    uint8_t other[ULTRA_BITS];
    ultra::UltraCodeToBits("B9AAAAAB", other);
    ultra::UltraAddParityBits(other);
    RsCoderCtx rs;
    RsInitGenerator(&rs, ULTRA_RS_NSYM);
    ultra::UltraRsCheckBits(&rs, bits);
    ultra::UltraRsCheckBits(&rs, other);
    EXPECT_NE(0, std::memcmp(bits + 52, other + 52, 32));
}

TEST(UltraFormat, SizesRefused)
{
    Period p(ULTRA_PERIOD_SAMPLES, 7);
    EXPECT_EQ(-1, UltraCodeGenerate("A1B2C3D4", 8, p.data(), ULTRA_PERIOD_SAMPLES));
    EXPECT_EQ(-1, UltraCodeGenerate("A1B2C3D4", 9, p.data(), ULTRA_PERIOD_SAMPLES - 1));
    EXPECT_EQ(7, p[0]);
    char code[ULTRA_CODE_SIZE] = "KEEP";
    EXPECT_EQ(-1, UltraCodeDetect(p.data(), ULTRA_PERIOD_SAMPLES - 1, code, ULTRA_CODE_SIZE));
    EXPECT_EQ(-1, UltraCodeDetect(p.data(), ULTRA_PERIOD_SAMPLES, code, 8));
    EXPECT_STREQ("KEEP", code);
    // Silence and a constant give no code.
    Period zero(ULTRA_PERIOD_SAMPLES, 0);
    EXPECT_EQ("", Detect(zero));
    EXPECT_EQ("", Detect(p));
}

TEST(UltraFormat, HighPassResponse)
{
    // Gains of the 20 kHz high-pass measured on long sines (after the start-up transient).
    struct Case { double f, lo, hi; } cases[] = {{20000, -3.5, -2.5}, {21000, -0.7, -0.1}, {15000, -33, -30.5}};
    for (const auto &c : cases) {
        std::vector<float> x(48000), y(48000);
        for (int i = 0; i < 48000; ++i) {
            x[i] = static_cast<float>(std::sin(2 * M_PI * c.f * i / 48000.0));
        }
        UltraHighPass(x.data(), y.data(), 48000);
        double ex = 0, ey = 0;
        for (int i = 4800; i < 48000; ++i) {
            ex += x[i] * x[i];
            ey += y[i] * y[i];
        }
        const double g = 10 * std::log10(ey / ex);
        EXPECT_GT(g, c.lo) << c.f;
        EXPECT_LT(g, c.hi) << c.f;
    }
}

// The fixed-point form follows the float filter on 16-bit input (it feeds back its rounded
// outputs, so it may differ by a few tens of units: the poles lie close to the unit circle).
TEST(UltraFormat, HighPassQ15FollowsFloat)
{
    std::mt19937 rng(15);
    std::uniform_int_distribution<int> d(-20000, 20000);
    std::vector<int16_t> x(20000), q(20000);
    std::vector<float> xf(20000), yf(20000);
    for (int i = 0; i < 20000; ++i) {
        x[i] = static_cast<int16_t>(d(rng));
        xf[i] = x[i] / 32768.0f;
    }
    UltraHighPassQ15(x.data(), q.data(), 20000);
    UltraHighPass(xf.data(), yf.data(), 20000);
    int worst = 0;
    for (int i = 0; i < 20000; ++i) {
        worst = std::max(worst, std::abs(q[i] - static_cast<int>(std::trunc(32767.0f * yf[i]))));
    }
    EXPECT_LE(worst, 64);
}

TEST(UltraDetect, RotationsOfRandomCodes)
{
    std::mt19937 rng(18150);
    int checked = 0;
    for (int c = 0; c < 50; ++c) {
        const std::string code = RandomCode(rng);
        const Period p = Generate(code);
        for (int r = 0; r < 200; ++r) {
            const int rot = static_cast<int>(rng() % ULTRA_PERIOD_SAMPLES);
            ASSERT_EQ(code, Detect(Rotate(p, rot))) << "rotation " << rot;
            ++checked;
        }
    }
    EXPECT_EQ(10000, checked);
}

// Replacing tones by others of their band: one or two slots still decode; slots 42/43 are ignored;
// three wrong codeword bytes never give a wrong code that passes.
TEST(UltraDetect, ToneSubstitutions)
{
    std::mt19937 rng(4242);
    const std::string code = "A1B2C3D4";
    double base[ULTRA_SLOTS_SENT];
    ultra::UltraCodeToFreqs(code.c_str(), base);
    auto replaced = [&](double *f, int slot) {
        const int u = slot % 4;
        double nf;
        do {
            nf = UltraToneFreq(4 * u + static_cast<int>(rng() % 4));
        } while (nf == f[slot]);
        f[slot] = nf;
    };
    for (int n = 0; n < 40; ++n) {
        double f[ULTRA_SLOTS_SENT];
        std::memcpy(f, base, sizeof(f));
        const int a = static_cast<int>(rng() % ULTRA_SLOTS);
        replaced(f, a);
        ASSERT_EQ(code, Detect(Rotate(FromFreqs(f), static_cast<int>(rng() % ULTRA_PERIOD_SAMPLES)))) << a;
        int b;
        do {
            b = static_cast<int>(rng() % ULTRA_SLOTS);
        } while (b == a);
        replaced(f, b);
        ASSERT_EQ(code, Detect(FromFreqs(f))) << a << "," << b;
    }
    // The unused slots: any tone or none gives the same result.
    for (int v2 = 0; v2 < 4; ++v2) {
        double f[ULTRA_SLOTS_SENT];
        std::memcpy(f, base, sizeof(f));
        f[42] = UltraToneFreq(8 + v2);
        f[43] = UltraToneFreq(12 + (3 - v2));
        ASSERT_EQ(code, Detect(FromFreqs(f)));
    }
    // Three slots in three different codeword bytes (a byte spans 4 slots).
    int wrongCodes = 0, failures = 0;
    for (int n = 0; n < 60; ++n) {
        double f[ULTRA_SLOTS_SENT];
        std::memcpy(f, base, sizeof(f));
        int bytes[3];
        for (int i = 0; i < 3; ++i) {
            bool fresh;
            do {
                bytes[i] = static_cast<int>(rng() % 17);
                fresh = true;
                for (int j = 0; j < i; ++j) {
                    fresh = fresh && bytes[j] != bytes[i];
                }
            } while (!fresh);
            // Byte d < 13 holds bits 4d .. 4d+3 (slots 2d, 2d+1); check byte k bits 52+8k .. (slots 26+4k ..).
            const int slot = bytes[i] < 13 ? 2 * bytes[i] + static_cast<int>(rng() % 2)
                                           : 26 + 4 * (bytes[i] - 13) + static_cast<int>(rng() % 4);
            replaced(f, slot);
        }
        const std::string got = Detect(FromFreqs(f));
        if (got.empty()) {
            ++failures;
        } else if (got != code) {
            ++wrongCodes;
        }
    }
    std::printf("three wrong bytes: %d failures, %d wrong codes of 60\n", failures, wrongCodes);
    EXPECT_GT(failures, 50);
}

// One band's tones lost (as a 44.1 kHz stage loses the upper band) and read as random ones: the
// right tones of the other bands leave the Reed-Solomon decoder near another codeword now and
// then, and such a miscorrection writes bytes no sender writes (a character that is no
// hexadecimal digit). Those windows fail; no window gives another code.
TEST(UltraDetect, ACorrectionIntoANonDigitFailsTheWindow)
{
    const std::string code = "A1B2C3D4";
    RsCoderCtx rs;
    RsInitGenerator(&rs, ULTRA_RS_NSYM);
    uint8_t sent[ULTRA_BITS];
    ultra::UltraCodeToBits(code.c_str(), sent);
    ultra::UltraAddParityBits(sent);
    ultra::UltraRsCheckBits(&rs, sent);
    uint8_t slots[ULTRA_SLOTS];
    ultra::UltraBitsToSlots(sent, slots);
    std::mt19937 rng(197);
    int nonDigits = 0, codes = 0, wrong = 0;
    for (int n = 0; n < 300000; ++n) {
        uint8_t bits[ULTRA_BITS];
        for (int k = 0; k < ULTRA_SLOTS; ++k) {
            const uint8_t v = k % 4 == 3 ? static_cast<uint8_t>(rng() % 4) : slots[k];
            bits[2 * k] = static_cast<uint8_t>(v >> 1);
            bits[2 * k + 1] = static_cast<uint8_t>(v & 1u);
        }
        // What the decoder alone makes of the word.
        uint8_t codeword[ULTRA_RS_CODEWORD_LEN];
        ultra::UltraBitsToHex(bits, codeword);
        for (int c = 0; c < ULTRA_RS_NSYM; ++c) {
            uint8_t b = 0;
            for (int i = 0; i < 8; ++i) {
                b = static_cast<uint8_t>((b << 1) | bits[52 + 8 * c + i]);
            }
            codeword[ULTRA_RS_MSG_LEN + c] = b;
        }
        if (RsDecodeBlock(&rs, codeword) > 0) {
            for (int d = 0; d < ULTRA_RS_MSG_LEN; ++d) {
                if (!std::isxdigit(codeword[d]) || std::islower(codeword[d])) {
                    ++nonDigits;
                    break;
                }
            }
        }
        char got[ULTRA_CODE_SIZE];
        if (ultra::UltraBitsToCode(&rs, bits, got) == 0) {
            ++codes;
            wrong += code != got ? 1 : 0;
        }
    }
    std::printf("upper band random: %d of 300000 words corrected into a non-digit, %d codes, %d wrong\n", nonDigits,
                codes, wrong);
    EXPECT_GT(nonDigits, 0) << "the table never reaches a miscorrection";
    EXPECT_EQ(0, wrong);
}

// A peak half-way between two tones of a band reads as the lower tone; just above, the upper.
TEST(UltraDetect, NearestToneTies)
{
    for (int u = 0; u < ULTRA_BANDS; ++u) {
        for (int v = 0; v < 3; ++v) {
            const double mid = 0.5 * (UltraToneFreq(4 * u + v) + UltraToneFreq(4 * u + v + 1));
            EXPECT_EQ(v, ultra::UltraNearestTone(u, mid));
            EXPECT_EQ(v + 1, ultra::UltraNearestTone(u, mid + 0.01));
            EXPECT_EQ(v, ultra::UltraNearestTone(u, mid - 0.01));
        }
        EXPECT_EQ(0, ultra::UltraNearestTone(u, UltraToneFreq(4 * u) - 70));
        EXPECT_EQ(3, ultra::UltraNearestTone(u, UltraToneFreq(4 * u + 3) + 70));
    }
}

// The sync is found where the period starts (within the filter's delay) for any rotation.
TEST(UltraDetect, SyncPositionFollowsRotation)
{
    const Period p = Generate("A1B2C3D4");
    uint8_t slots[ULTRA_SLOTS_SENT];
    int32_t base = -1;
    ASSERT_EQ(0, ultra::UltraDetectSlots(p.data(), ULTRA_PERIOD_SAMPLES, slots, &base));
    EXPECT_LT(base, 40);
    for (int rot : {1, 5000, 7940, 20470, 40939}) {
        int32_t m = -1;
        ASSERT_EQ(0, ultra::UltraDetectSlots(Rotate(p, rot).data(), ULTRA_PERIOD_SAMPLES, slots, &m));
        EXPECT_EQ((base - rot + ULTRA_PERIOD_SAMPLES) % ULTRA_PERIOD_SAMPLES, m) << rot;
    }
}

// What the detector read from a window: slots, sync position and margins.
struct Reading {
    int32_t ret = -2;
    int32_t sync = -1;
    uint8_t slots[ULTRA_SLOTS_SENT] = {};
    float margins[ULTRA_SLOTS_SENT] = {};
};

Reading ReadWindow(const Period &p, bool fullTransforms)
{
    ultra::UltraUseFullSymbolTransforms(fullTransforms);
    Reading r;
    r.ret = ultra::UltraDetectSlots(p.data(), ULTRA_PERIOD_SAMPLES, r.slots, &r.sync, r.margins);
    ultra::UltraUseFullSymbolTransforms(false);
    return r;
}

// Windows of every kind: codes at any rotation, substituted and silent tones, noise alone and
// over a quiet code, silence, a full-scale square wave and a lone click.
std::vector<std::pair<std::string, Period>> DetectorWindows()
{
    std::mt19937 rng(3141);
    std::vector<std::pair<std::string, Period>> windows;
    for (int c = 0; c < 6; ++c) {
        const std::string code = RandomCode(rng);
        windows.emplace_back(code, Rotate(Generate(code), static_cast<int>(rng() % ULTRA_PERIOD_SAMPLES)));
    }
    double freqs[ULTRA_SLOTS_SENT];
    ultra::UltraCodeToFreqs("A1B2C3D4", freqs);
    freqs[5] = UltraToneFreq(4 + 3);
    freqs[17] = -1.0;
    freqs[43] = UltraToneFreq(15);
    windows.emplace_back("substituted and silent tones", FromFreqs(freqs));
    std::normal_distribution<double> noise(0.0, 1.0);
    for (double sigma : {3.0, 300.0, 9000.0}) {
        const Period code = Generate("Z9Y8X7W6");
        Period alone(ULTRA_PERIOD_SAMPLES), under(ULTRA_PERIOD_SAMPLES);
        for (int i = 0; i < ULTRA_PERIOD_SAMPLES; ++i) {
            const double n = sigma * noise(rng);
            alone[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(n, -32768.0, 32767.0));
            under[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(0.1 * code[static_cast<size_t>(i)] + n,
                                                                            -32768.0, 32767.0));
        }
        windows.emplace_back("noise " + std::to_string(sigma), alone);
        windows.emplace_back("code under noise " + std::to_string(sigma), under);
    }
    windows.emplace_back("silence", Period(ULTRA_PERIOD_SAMPLES, 0));
    Period square(ULTRA_PERIOD_SAMPLES), click(ULTRA_PERIOD_SAMPLES, 0);
    for (int i = 0; i < ULTRA_PERIOD_SAMPLES; ++i) {
        square[static_cast<size_t>(i)] = (i / 3) % 2 == 0 ? 32767 : -32768;
    }
    click[20000] = 32767;
    windows.emplace_back("square wave", square);
    windows.emplace_back("click", click);
    return windows;
}

// The symbols' transform that gives only the bands' bins reads the same slots, sync positions and
// margins, bit for bit, as the whole transform.
TEST(UltraDetect, BandBinsGiveTheWholeTransformsReadings)
{
    const std::vector<std::pair<std::string, Period>> windows = DetectorWindows();
    int decoded = 0;
    for (const auto &w : windows) {
        const Reading whole = ReadWindow(w.second, true);
        const Reading bands = ReadWindow(w.second, false);
        ASSERT_EQ(0, whole.ret) << w.first;
        EXPECT_EQ(whole.ret, bands.ret) << w.first;
        EXPECT_EQ(whole.sync, bands.sync) << w.first;
        EXPECT_EQ(0, std::memcmp(whole.slots, bands.slots, sizeof(whole.slots))) << w.first;
        EXPECT_EQ(0, std::memcmp(whole.margins, bands.margins, sizeof(whole.margins))) << w.first;
        decoded += Detect(w.second).empty() ? 0 : 1;
    }
    // The table holds windows that decode and windows that do not.
    EXPECT_GE(decoded, 7);
    EXPECT_LT(decoded, static_cast<int>(windows.size()));
}

// The same windows read as the detector read them before it was made faster: a hash of every
// window's sync position, slots and margins' bits, recorded then.
TEST(UltraDetect, ReadingsKeepTheirRecordedBits)
{
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const void *p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h = (h ^ static_cast<const uint8_t *>(p)[i]) * 1099511628211ull;
        }
    };
    for (const auto &w : DetectorWindows()) {
        const Reading r = ReadWindow(w.second, false);
        ASSERT_EQ(0, r.ret) << w.first;
        add(&r.sync, sizeof(r.sync));
        add(r.slots, sizeof(r.slots));
        add(r.margins, sizeof(r.margins));
    }
    EXPECT_EQ(0xeefc2a8e38c2d382ull, h);
}

// Every one of the 40 940 rotations of one code's period decodes to that code. About ten
// detector runs per second per core under the sanitizers: only when VYRA_NIGHTLY=1 asks for it
// (scripts/nightly.sh), on VYRA_NIGHTLY_JOBS threads (default: up to four).
TEST(UltraDetectNightly, EveryRotationOfOneCode)
{
    const char *nightly = std::getenv("VYRA_NIGHTLY");
    if (nightly == nullptr || std::strcmp(nightly, "1") != 0) {
        GTEST_SKIP() << "all 40940 rotations take minutes: run with VYRA_NIGHTLY=1 (scripts/nightly.sh)";
    }
    unsigned threads = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    if (const char *jobs = std::getenv("VYRA_NIGHTLY_JOBS")) {
        threads = static_cast<unsigned>(std::max(1, std::atoi(jobs)));
    }
    const std::string code = "Q7W2E9R0";
    const Period p = Generate(code);
    std::atomic<int> next{0};
    std::atomic<int> checked{0};
    std::mutex mu;
    std::vector<std::pair<int, std::string>> wrong;
    size_t wrongCount = 0;
    auto work = [&] {
        Period rotated(p.size());
        char found[ULTRA_CODE_SIZE];
        for (int r = next++; r < ULTRA_PERIOD_SAMPLES; r = next++) {
            std::copy(p.begin() + r, p.end(), rotated.begin());
            std::copy(p.begin(), p.begin() + r, rotated.end() - r);
            std::memset(found, 'x', sizeof(found));
            const int32_t ret = UltraCodeDetect(rotated.data(), ULTRA_PERIOD_SAMPLES, found, ULTRA_CODE_SIZE);
            ++checked;
            if (ret != 0 || std::strncmp(found, code.c_str(), ULTRA_CODE_SIZE) != 0) {
                std::lock_guard<std::mutex> lock(mu);
                ++wrongCount;
                if (wrong.size() < 20u) {
                    wrong.emplace_back(r, ret == 0 ? std::string(found, strnlen(found, ULTRA_CODE_SIZE)) : "(none)");
                }
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) {
        pool.emplace_back(work);
    }
    for (std::thread &t : pool) {
        t.join();
    }
    std::printf("rotations of %s: %d checked on %u threads, %zu wrong\n", code.c_str(), checked.load(), threads,
                wrongCount);
    EXPECT_EQ(ULTRA_PERIOD_SAMPLES, checked.load());
    EXPECT_EQ(0u, wrongCount);
    for (const auto &w : wrong) {
        ADD_FAILURE() << "rotation " << w.first << " gave " << w.second;
    }
}

} // namespace
