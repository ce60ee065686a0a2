// The desktop encoder's transforms, quantisers and predictions. The reconstruction side is held
// against the H.264 decoder's own kernels (the decoder is checked bit-exact against libavcodec
// elsewhere), so that what the encoder keeps as its reference is what a decoder shows; the
// forward side is held against the accuracy a quantiser of its step must give.
#include "deskenc/transform.h"
#include "deskenc/predict.h"
#include "deskenc/dsp_portable.h"
#include "deskenc/mb_coder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "h264d_kernels.h"
#include "mb/h264d_mb_decode.h"
#include "syntax/h264d_dequant.h"
#include "syntax/h264d_param_sets.h"

namespace deskdsp_test {

using namespace deskenc;

// The decoder's dequantisation tables for flat matrices, built once.
const h264d::DequantTables &DecoderTables()
{
    static const h264d::DequantTables *tables = [] {
        auto *t = new h264d::DequantTables;
        h264d::InitDequantTables(t);
        return t;
    }();
    return *tables;
}

// Largest level magnitude whose scaled coefficient stays in 16 bits at this QP and position.
int MaxLevel(int qp, int pos)
{
    return 32767 / (deskenc::quant::kNormAdjust[qp % 6][deskenc::quant::ClassOf(pos)] << (qp / 6));
}

// A random level block: some positions set, each up to the 16-bit bound divided by `shrink`.
void RandomLevels(std::mt19937 &rng, int qp, int shrink, int16_t c[16])
{
    std::uniform_int_distribution<int> count(1, 16);
    const int n = count(rng);
    std::memset(c, 0, 16 * sizeof(int16_t));
    for (int k = 0; k < n; ++k) {
        const int pos = std::uniform_int_distribution<int>(0, 15)(rng);
        const int bound = std::max(1, MaxLevel(qp, pos) / shrink);
        c[pos] = static_cast<int16_t>(std::uniform_int_distribution<int>(-bound, bound)(rng));
    }
}

// The bytes uniform_int_distribution<int>(0, 255) draws from a 32-bit generator: its scaling
// (the draw times 256, the upper word) is the draw's top byte and never rejects one. Taken
// straight, without the distribution's calls, which unoptimised cost more than the kernels the
// bytes feed.
void RandomBytes(std::mt19937 &rng, uint8_t *p, size_t n)
{
    for (size_t k = 0; k < n; ++k) {
        p[k] = static_cast<uint8_t>(rng() >> 24);
    }
}

// Index in the decoder's coefficient buffer of the DC of the luma block at column x, row y of
// the macroblock: blocks are numbered by 8x8 quarter, then within it in raster order.
int DecoderLumaDcIndex(int x, int y)
{
    return 16 * (4 * ((y >> 1) * 2 + (x >> 1)) + 2 * (y & 1) + (x & 1));
}

TEST(DeskTransform, ScanAndChromaQpAreTheDecoders)
{
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(kZigzag4x4[k], h264d::Raster4(h264d::AC_ZIGZAG_SCAN_4x4[k])) << "scan position " << k;
    }
    for (int qp = 0; qp <= 51; ++qp) {
        EXPECT_EQ(ChromaQp(qp), h264d::QP_TO_QPC_MAP[qp]) << "qp " << qp;
    }
}

// Dequantisation and the inverse transform of random level blocks at every QP, against the
// decoder's scaling and its portable inverse transform, on random predictions.
TEST(DeskTransform, InverseEqualsDecoderAtEveryQp)
{
    std::mt19937 rng(1234);
    const auto &dq = DecoderTables();
    for (int qp = 0; qp <= 51; ++qp) {
        for (int shrink : {1, 4, 32, 256}) {
            for (int round = 0; round < 40; ++round) {
                int16_t levels[16];
                RandomLevels(rng, qp, shrink, levels);
                const int firstCoef = round & 1;
                int16_t ours[16];
                std::memcpy(ours, levels, sizeof ours);
                if (firstCoef) {
                    ours[0] = static_cast<int16_t>(std::uniform_int_distribution<int>(-20000, 20000)(rng));
                }
                const int16_t dc = ours[0];
                Dequant4x4(ours, qp, firstCoef);

                int16_t theirs[16] = {};
                for (int p = 0; p < 16; ++p) {  // the decoder's positions run column by column
                    const int r = h264d::Raster4(p);
                    theirs[r] = h264d::Dequant(levels[r], dq.level4x4Table[round & 2 ? 3 : 0][qp][p]);
                }
                if (firstCoef) {
                    theirs[0] = dc;
                }
                ASSERT_EQ(0, std::memcmp(ours, theirs, sizeof ours)) << "qp " << qp << " round " << round;

                uint8_t pred[4 * 9];
                RandomBytes(rng, pred, sizeof pred);
                uint8_t mine[sizeof pred], dec[sizeof pred];
                std::memcpy(mine, pred, sizeof pred);
                std::memcpy(dec, pred, sizeof pred);
                InverseTransformAdd4x4(ours, mine, 9);
                IdctResAddPred_c_ext(dec, theirs, 9);
                ASSERT_EQ(0, std::memcmp(mine, dec, sizeof mine)) << "qp " << qp << " round " << round;
            }
        }
    }
}

TEST(DeskTransform, DcOnlyAddEqualsDecoderInverse)
{
    std::mt19937 rng(99);
    for (int dc = -33000; dc <= 33000; dc += 37) {
        uint8_t mine[4 * 6], dec[4 * 6];
        RandomBytes(rng, mine, sizeof mine);
        std::memcpy(dec, mine, sizeof mine);
        const int16_t coef[16] = {static_cast<int16_t>(std::clamp(dc, -32768, 32767))};
        InverseDcAdd4x4(coef[0], mine, 6);
        IdctResAddPred_c_ext(dec, coef, 6);
        ASSERT_EQ(0, std::memcmp(mine, dec, sizeof mine)) << "dc " << coef[0];
    }
}

// The Intra16x16 luma DC and the chroma DC inverses against the decoder's DC kernels, which
// work on the DCs in place in a macroblock's coefficient buffer.
TEST(DeskTransform, DcInversesEqualDecoderAtEveryQp)
{
    std::mt19937 rng(5678);
    const auto &dq = DecoderTables();
    for (int qp = 0; qp <= 51; ++qp) {
        const int bound = std::max(1, MaxLevel(qp, 0) / 4);
        for (int round = 0; round < 200; ++round) {
            const int span = round % 3 == 0 ? bound : std::max(1, bound >> (round % 7));
            std::uniform_int_distribution<int> level(-span, span);
            const bool sparse = round % 2 == 0;

            int16_t luma[16];
            int16_t mb[256] = {};
            for (int k = 0; k < 16; ++k) {
                luma[k] = static_cast<int16_t>(sparse && k % 5 != 0 ? 0 : level(rng));
                mb[DecoderLumaDcIndex(k & 3, k >> 2)] = luma[k];
            }
            InverseLumaDc(luma, qp);
            WelsLumaDcDequantIdct_ext(mb, dq.level4x4Table[0][qp][0]);
            for (int k = 0; k < 16; ++k) {
                ASSERT_EQ(luma[k], mb[DecoderLumaDcIndex(k & 3, k >> 2)]) << "qp " << qp << " block " << k;
            }

            int16_t chroma[4];
            int16_t plane[64] = {};
            for (int k = 0; k < 4; ++k) {
                chroma[k] = static_cast<int16_t>(level(rng));
                plane[16 * k] = chroma[k];
            }
            InverseChromaDc(chroma, qp);
            WelsChromaDcIdct_ext(plane, dq.level4x4Table[1][qp][0]);
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(chroma[k], plane[16 * k]) << "qp " << qp << " block " << k;
            }
        }
    }
}

// ---- Forward side ----

// The quantiser's step at a QP in units of orthonormal transform coefficients.
double StepOf(int qp)
{
    static const double kBase[6] = {0.625, 0.6875, 0.8125, 0.875, 1.0, 1.125};
    return kBase[qp % 6] * std::ldexp(1.0, qp / 6);
}

// The largest error a sample of a 4x4 block can take from coefficient errors of at most `err`
// orthonormal units each: err times the largest sum of the magnitudes of the 16 basis functions
// at one sample ((1/2 + 2/sqrt(10) + 1/2 + 1/sqrt(10))^2), plus the inverse's rounding.
double SampleErrorBound(double err)
{
    const double column = 0.5 + 2 / std::sqrt(10.0) + 0.5 + 1 / std::sqrt(10.0);
    return err * column * column + 1.5;
}

struct RoundTripCase {
    int qp;
    bool intra;
};
void PrintTo(const RoundTripCase &tc, std::ostream *os)
{
    *os << "qp " << tc.qp << (tc.intra ? " intra" : " inter");
}

class DeskRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Forward transform, quantisation, scaling and inverse of random 4x4 blocks come back within
// what the step and the dead zone allow (a coefficient errs by at most (1 - dead zone) steps).
TEST_P(DeskRoundTrip, Block4x4WithinTheStep)
{
    const RoundTripCase tc = GetParam();
    std::mt19937 rng(static_cast<unsigned>(tc.qp * 2 + tc.intra));
    const double bound = SampleErrorBound((tc.intra ? 2.0 / 3 : 5.0 / 6) * StepOf(tc.qp));
    double worst = 0;
    for (int round = 0; round < 2000; ++round) {
        uint8_t src[16 * 4], pred[8 * 4];
        RandomBytes(rng, src, sizeof src);
        RandomBytes(rng, pred, sizeof pred);
        if (round % 2) {  // smooth content as well as noise
            for (int k = 0; k < 32; ++k) {
                pred[k] = static_cast<uint8_t>(std::clamp(src[(k / 8) * 16 + k % 8] + (k % 5) - 2, 0, 255));
            }
        }
        int16_t c[16];
        ForwardTransform4x4(src, 16, pred, 8, c);
        Quant4x4(c, tc.qp, tc.intra, 0);
        Dequant4x4(c, tc.qp, 0);
        uint8_t rec[8 * 4];
        std::memcpy(rec, pred, sizeof rec);
        InverseTransformAdd4x4(c, rec, 8);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                worst = std::max(worst, std::fabs(double(rec[8 * y + x]) - src[16 * y + x]));
            }
        }
    }
    EXPECT_LE(worst, bound) << "qp " << tc.qp;
}

// The Intra16x16 path: the 16 DCs through the 4x4 Hadamard and their own quantiser, the rest
// through the blocks' quantiser; and the chroma path with its 2x2 DC transform.
TEST_P(DeskRoundTrip, DcPathsWithinTheStep)
{
    const RoundTripCase tc = GetParam();
    std::mt19937 rng(static_cast<unsigned>(100 + tc.qp * 2 + tc.intra));
    const double err = (tc.intra ? 2.0 / 3 : 5.0 / 6);
    for (int chroma = 0; chroma < 2; ++chroma) {
        const int n = chroma ? 8 : 16;
        const int blocks = n / 4;
        const int qp = chroma ? ChromaQp(tc.qp) : tc.qp;
        const double bound = SampleErrorBound(err * StepOf(qp));
        double worst = 0;
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> src(n * n), pred(n * n);
            RandomBytes(rng, src.data(), src.size());
            const int flat = std::uniform_int_distribution<int>(0, 255)(rng);
            for (int k = 0; k < n * n; ++k) {  // a flat prediction leaves large DCs
                pred[k] = static_cast<uint8_t>(round % 2 ? flat : std::clamp(src[k] - 40 + (k % 7), 0, 255));
            }
            int16_t c[16][16];
            int16_t dc[16];
            for (int b = 0; b < blocks * blocks; ++b) {
                const int bx = 4 * (b % blocks), by = 4 * (b / blocks);
                ForwardTransform4x4(&src[by * n + bx], n, &pred[by * n + bx], n, c[b]);
                dc[b] = c[b][0];
                Quant4x4(c[b], qp, tc.intra, 1);
                Dequant4x4(c[b], qp, 1);
            }
            if (chroma) {
                ForwardHadamard2x2(dc);
                QuantChromaDc(dc, qp, tc.intra);
                InverseChromaDc(dc, qp);
            } else {
                ForwardHadamard4x4(dc);
                QuantLumaDc(dc, qp, tc.intra);
                InverseLumaDc(dc, qp);
            }
            std::vector<uint8_t> rec = pred;
            for (int b = 0; b < blocks * blocks; ++b) {
                const int bx = 4 * (b % blocks), by = 4 * (b / blocks);
                c[b][0] = dc[b];
                InverseTransformAdd4x4(c[b], &rec[by * n + bx], n);
            }
            for (int k = 0; k < n * n; ++k) {
                worst = std::max(worst, std::fabs(double(rec[k]) - src[k]));
            }
        }
        EXPECT_LE(worst, bound) << (chroma ? "chroma" : "luma") << " qp " << qp;
    }
}

INSTANTIATE_TEST_SUITE_P(DeskQps, DeskRoundTrip,
                         ::testing::Values(RoundTripCase{0, true}, RoundTripCase{5, false}, RoundTripCase{12, true},
                                           RoundTripCase{17, false}, RoundTripCase{24, true},
                                           RoundTripCase{28, false}, RoundTripCase{33, true},
                                           RoundTripCase{38, false}, RoundTripCase{44, true},
                                           RoundTripCase{51, false}));

// A block of one flat residual has only a DC; at fine QPs it must come back exactly, through
// the 4x4 path, the Intra16x16 DC path and the chroma DC path alike: the forward transforms
// and the Hadamards are the inverse's partners in gain.
TEST(DeskTransform, FlatResidualComesBackExactAtFineQp)
{
    for (int qp = 0; qp <= 11; ++qp) {
        for (bool intra : {true, false}) {
            for (int r = -255; r <= 255; r += 3) {
                const int base = r < 0 ? 255 : 0;
                std::vector<uint8_t> pred(256, static_cast<uint8_t>(base));
                std::vector<uint8_t> src(256, static_cast<uint8_t>(base + r));

                int16_t c[16];
                ForwardTransform4x4(src.data(), 16, pred.data(), 16, c);
                Quant4x4(c, qp, intra, 0);
                Dequant4x4(c, qp, 0);
                uint8_t rec[16];
                std::memcpy(rec, pred.data(), 16);
                InverseTransformAdd4x4(c, rec, 4);
                ASSERT_EQ(rec[5], base + r) << "4x4 qp " << qp << " r " << r;

                for (int chroma = 0; chroma < 2; ++chroma) {
                    const int blocks = chroma ? 4 : 16;
                    int16_t dc[16];
                    for (int b = 0; b < blocks; ++b) {
                        ForwardTransform4x4(src.data(), 16, pred.data(), 16, c);
                        dc[b] = c[0];
                    }
                    if (chroma) {
                        ForwardHadamard2x2(dc);
                        QuantChromaDc(dc, qp, intra);
                        InverseChromaDc(dc, qp);
                    } else {
                        ForwardHadamard4x4(dc);
                        QuantLumaDc(dc, qp, intra);
                        InverseLumaDc(dc, qp);
                    }
                    for (int b = 0; b < blocks; ++b) {
                        std::memcpy(rec, pred.data(), 16);
                        InverseDcAdd4x4(dc[b], rec, 4);
                        ASSERT_EQ(rec[15], base + r) << (chroma ? "chroma" : "luma") << " DC qp " << qp << " r " << r;
                    }
                }
            }
        }
    }
}

// The dead zone: a coefficient whose magnitude is just below (1 - z) steps (z = 1/3 intra, 1/6
// inter) quantises to 0, just above to 1 (and -1 for its negative), at every QP and position
// and for both DC quantisers. Steps are in the quantiser's own integer units, 2^qbits / MF.
TEST(DeskTransform, DeadZoneThresholds)
{
    for (int qp = 0; qp <= 51; ++qp) {
        for (bool intra : {true, false}) {
            // (1 - z) as num / den.
            const int64_t num = intra ? 2 : 5, den = intra ? 3 : 6;
            auto check = [&](int qbits, int mf, const char *what, auto quantOne) {
                const int64_t a = num << qbits, b = den * mf;  // the threshold a / b
                const int64_t below = (a + b - 1) / b - 1;     // the largest integer under it
                const int64_t above = a / b + 1;               // an integer over it
                if (above > 32767) {
                    return;
                }
                EXPECT_EQ(quantOne(static_cast<int16_t>(below)), 0) << what << " qp " << qp << " intra " << intra;
                EXPECT_EQ(quantOne(static_cast<int16_t>(-below)), 0) << what << " qp " << qp;
                EXPECT_EQ(quantOne(static_cast<int16_t>(above)), 1) << what << " qp " << qp << " intra " << intra;
                EXPECT_EQ(quantOne(static_cast<int16_t>(-above)), -1) << what << " qp " << qp;
            };
            for (int pos = 0; pos < 16; ++pos) {
                check(15 + qp / 6, quant::kMf[qp % 6][quant::ClassOf(pos)], "4x4", [&](int16_t v) {
                    int16_t c[16] = {};
                    c[pos] = v;
                    const int nz = Quant4x4(c, qp, intra, 0);
                    EXPECT_EQ(nz, c[pos] != 0);
                    return int(c[pos]);
                });
            }
            check(16 + qp / 6, quant::kMf[qp % 6][0], "luma DC", [&](int16_t v) {
                int16_t dc[16] = {};
                dc[7] = v;
                const int nz = QuantLumaDc(dc, qp, intra);
                EXPECT_EQ(nz, dc[7] != 0);
                return int(dc[7]);
            });
            check(16 + qp / 6, quant::kMf[qp % 6][0], "chroma DC", [&](int16_t v) {
                int16_t dc[4] = {};
                dc[2] = v;
                const int nz = QuantChromaDc(dc, qp, intra);
                EXPECT_EQ(nz, dc[2] != 0);
                return int(dc[2]);
            });
        }
    }
    // The DC a block hands to its DC block stays where it is.
    int16_t c[16];
    for (int k = 0; k < 16; ++k) {
        c[k] = static_cast<int16_t>(1000 * k - 7000);
    }
    Quant4x4(c, 20, true, 1);
    EXPECT_EQ(c[0], -7000);
    Dequant4x4(c, 20, 1);
    EXPECT_EQ(c[0], -7000);
}

// ---- Prediction against the decoder's kernels ----

// A plane with a macroblock at (16, 16) of a 48-wide picture, its neighbours random.
struct PredPlane {
    static constexpr int kStride = 48;
    std::vector<uint8_t> samples = std::vector<uint8_t>(kStride * 48);
    uint8_t *Block() { return samples.data() + 16 * kStride + 16; }
};

// A macroblock with no neighbours at all sits at the very start of its own exact allocation, so
// that any read above or to its left is a heap overflow the address sanitizer reports.
struct LonePlane {
    std::vector<uint8_t> samples;
    explicit LonePlane(int n) : samples(static_cast<size_t>(n) * n) {}
};

struct IntraCase {
    int mode;
    bool left, top;
    int decoderSlot;
};

using OurIntraPred = void (*)(int mode, const uint8_t *rec, int stride, bool haveLeft, bool haveTop, uint8_t *pred);

// Our prediction of an n x n block against the decoder's kernel of the same mode and
// availability, over random neighbours and over ramps steep enough to clip the plane.
void CheckIntraAgainstDecoder(int n, OurIntraPred ours, const std::vector<IntraCase> &cases,
                              const PH264dIntraPredFunc *kernels, unsigned seed)
{
    std::mt19937 rng(seed);
    const int rampStep = 240 / n;
    for (const IntraCase &tc : cases) {
        for (int round = 0; round < 300; ++round) {
            PredPlane plane;
            RandomBytes(rng, plane.samples.data(), plane.samples.size());
            if (round % 3 == 0) {
                for (int k = 0; k <= n; ++k) {
                    plane.Block()[k - 1 - PredPlane::kStride] =
                        static_cast<uint8_t>(round % 2 ? 255 - rampStep * k : rampStep * k);
                    plane.Block()[(k - 1) * PredPlane::kStride - 1] = static_cast<uint8_t>(round % 2 ? rampStep * k : 0);
                }
            }
            uint8_t pred[256];
            ours(tc.mode, plane.Block(), PredPlane::kStride, tc.left, tc.top, pred);
            kernels[tc.decoderSlot](plane.Block(), PredPlane::kStride);
            for (int y = 0; y < n; ++y) {
                ASSERT_EQ(0, std::memcmp(pred + n * y, plane.Block() + y * PredPlane::kStride, n))
                    << n << "x" << n << " mode " << tc.mode << " left " << tc.left << " top " << tc.top << " row " << y;
            }
        }
    }
    // Without neighbours nothing outside the block is read, whichever mode is asked for.
    for (int mode = 0; mode < 4; ++mode) {
        LonePlane lone(n);
        uint8_t pred[256];
        ours(mode, lone.samples.data(), n, false, false, pred);
        EXPECT_TRUE(std::all_of(pred, pred + n * n, [](uint8_t v) { return v == 128; })) << "mode " << mode;
    }
}

// One mode of the predictions an n x n block's every mode makes at once (the form the encoder's
// mode choice uses), checking on the way that exactly the modes the neighbours allow are made.
template <int kN, unsigned (*kModes)(const uint8_t *, int, bool, bool, uint8_t (*)[kN * kN]), int kDc, int kV, int kH,
          int kPlane>
void ModesAtOnce(int mode, const uint8_t *rec, int stride, bool left, bool top, uint8_t *pred)
{
    uint8_t preds[4][kN * kN];
    const unsigned allowed = kModes(rec, stride, left, top, preds);
    const unsigned expected =
        (1u << kDc) | (top ? 1u << kV : 0u) | (left ? 1u << kH : 0u) | (left && top ? 1u << kPlane : 0u);
    ASSERT_EQ(allowed, expected);
    std::memcpy(pred, preds[(allowed & (1u << mode)) != 0 ? mode : kDc], kN * kN);
}

TEST(DeskPredict, Luma16EqualsDecoder)
{
    const std::vector<IntraCase> cases = {
        {kLuma16V, false, true, H264D_I16_V},          {kLuma16V, true, true, H264D_I16_V},
        {kLuma16H, true, false, H264D_I16_H},          {kLuma16H, true, true, H264D_I16_H},
        {kLuma16Plane, true, true, H264D_I16_PLANE},   {kLuma16Dc, true, true, H264D_I16_DC_BOTH},
        {kLuma16Dc, true, false, H264D_I16_DC_LEFT},   {kLuma16Dc, false, true, H264D_I16_DC_TOP},
        {kLuma16Dc, false, false, H264D_I16_DC_NONE},
    };
    const PH264dIntraPredFunc kernels[H264D_I16_SLOTS] = {
        WelsI16x16LumaPredV_c_ext,      WelsI16x16LumaPredH_c_ext,    WelsI16x16LumaPredDc_c_ext,
        WelsI16x16LumaPredPlane_c_ext,  WelsI16x16LumaPredDcTop_c_ext, WelsI16x16LumaPredDcLeft_c_ext,
        WelsI16x16LumaPredDc_c_ext,     WelsI16x16LumaPredDcNA_c_ext};
    CheckIntraAgainstDecoder(16, PredictLuma16, cases, kernels, 77);
    // The four predictions made at once are the same, and each mode the neighbours allow is there.
    CheckIntraAgainstDecoder(16, ModesAtOnce<16, PredictLuma16Modes, kLuma16Dc, kLuma16V, kLuma16H, kLuma16Plane>, cases,
                             kernels, 79);
}

TEST(DeskPredict, Chroma8EqualsDecoder)
{
    const std::vector<IntraCase> cases = {
        {kChromaV, false, true, H264D_IC_V},          {kChromaV, true, true, H264D_IC_V},
        {kChromaH, true, false, H264D_IC_H},          {kChromaH, true, true, H264D_IC_H},
        {kChromaPlane, true, true, H264D_IC_PLANE},   {kChromaDc, true, true, H264D_IC_DC_BOTH},
        {kChromaDc, true, false, H264D_IC_DC_LEFT},   {kChromaDc, false, true, H264D_IC_DC_TOP},
        {kChromaDc, false, false, H264D_IC_DC_NONE},
    };
    const PH264dIntraPredFunc kernels[H264D_IC_SLOTS] = {
        WelsIChromaPredDc_c_ext,    WelsIChromaPredH_c_ext,       WelsIChromaPredV_c_ext,
        WelsIChromaPredPlane_c_ext, WelsIChromaPredDcTop_c_ext,   WelsIChromaPredDcLeft_c_ext,
        WelsIChromaPredDc_c_ext,    WelsIChromaPredDcNA_c_ext};
    CheckIntraAgainstDecoder(8, PredictChroma8, cases, kernels, 78);
    CheckIntraAgainstDecoder(8, ModesAtOnce<8, PredictChroma8Modes, kChromaDc, kChromaV, kChromaH, kChromaPlane>, cases,
                             kernels, 80);
}

// Every eighth-sample fraction, with vectors pointing either way, against the decoder's
// portable chroma interpolation.
TEST(DeskPredict, ChromaMcEqualsDecoderAtEveryFraction)
{
    constexpr int kStride = 40;
    std::mt19937 rng(79);
    std::vector<uint8_t> ref(kStride * 40);
    for (int round = 0; round < 4; ++round) {
        RandomBytes(rng, ref.data(), ref.size());
        if (round == 3) {
            std::fill(ref.begin(), ref.end(), 255);
        }
        const uint8_t *at = ref.data() + 16 * kStride + 16;
        for (int mvy = -16; mvy < 16; ++mvy) {
            for (int mvx = -16; mvx < 16; ++mvx) {
                uint8_t ours[64];
                ChromaMc8(at, kStride, mvx, mvy, ours);
                std::vector<uint8_t> dec(kStride * 8);
                const uint8_t *src = at + (mvy >> 3) * kStride + (mvx >> 3);
                McDec_chroma_mc8_c(dec.data(), src, kStride, 8, mvx & 7, mvy & 7);
                for (int y = 0; y < 8; ++y) {
                    ASSERT_EQ(0, std::memcmp(ours + 8 * y, dec.data() + y * kStride, 8))
                        << "mv " << mvx << "," << mvy << " row " << y;
                }
            }
        }
    }
}

TEST(DeskPredict, SadSumsAbsoluteDifferences)
{
    std::mt19937 rng(80);
    for (int round = 0; round < 50; ++round) {
        std::vector<uint8_t> a(16 * 33), b(16 * 21);
        RandomBytes(rng, a.data(), a.size());
        RandomBytes(rng, b.data(), b.size());
        if (round == 0) {  // the largest sums
            std::fill(a.begin(), a.end(), 255);
            std::fill(b.begin(), b.end(), 0);
        }
        uint32_t sum16 = 0, sum8 = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const uint32_t d = static_cast<uint32_t>(std::abs(a[y * 33 + x] - b[y * 21 + x]));
                sum16 += d;
                sum8 += (x < 8 && y < 8) ? d : 0;
            }
        }
        EXPECT_EQ(Sad16(a.data(), 33, b.data(), 21), sum16);
        EXPECT_EQ(Sad8(a.data(), 33, b.data(), 21), sum8);
    }
}

// The SATD from its definition: each 4x4 block's difference D taken to H D H' with the 4-point
// Hadamard matrix, the magnitudes summed over the sixteen blocks and halved. A flat step of one
// level costs one coefficient a block; a lone sample one in every coefficient.
TEST(DeskPredict, SatdSumsHadamardMagnitudes)
{
    static const int kH[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
    auto byDefinition = [](const uint8_t *a, int as, const uint8_t *b, int bs) {
        uint32_t sum = 0;
        for (int by = 0; by < 16; by += 4) {
            for (int bx = 0; bx < 16; bx += 4) {
                for (int u = 0; u < 4; ++u) {
                    for (int v = 0; v < 4; ++v) {
                        int c = 0;
                        for (int i = 0; i < 4; ++i) {
                            for (int j = 0; j < 4; ++j) {
                                c += kH[u][i] * (a[(by + i) * as + bx + j] - b[(by + i) * bs + bx + j]) * kH[v][j];
                            }
                        }
                        sum += static_cast<uint32_t>(std::abs(c));
                    }
                }
            }
        }
        return sum / 2;
    };
    std::vector<uint8_t> a(16 * 33, 100), b(16 * 21, 99);
    EXPECT_EQ(Satd16(a.data(), 33, b.data(), 21), 16u * 16u / 2u);  // a step of one level
    std::fill(b.begin(), b.end(), 100);
    b[5 * 21 + 6] = 101;
    EXPECT_EQ(Satd16(a.data(), 33, b.data(), 21), 16u / 2u);  // one sample
    std::mt19937 rng(81);
    for (int round = 0; round < 50; ++round) {
        RandomBytes(rng, a.data(), a.size());
        RandomBytes(rng, b.data(), b.size());
        if (round == 0) {  // the largest coefficients
            std::fill(a.begin(), a.end(), 255);
            std::fill(b.begin(), b.end(), 0);
        }
        EXPECT_EQ(Satd16(a.data(), 33, b.data(), 21), byDefinition(a.data(), 33, b.data(), 21)) << "round " << round;
    }
}

} // namespace deskdsp_test

namespace deskdsp_test {

// ---- The vector kernels against the portable forms ----

// Random strides, odd ones among them, and the full range of every input the kernels take.
TEST(DeskSimd, TransformKernelsEqualPortable)
{
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> strideOf(4, 70);
    std::uniform_int_distribution<int> anyCoef(-32768, 32767);
    for (int round = 0; round < 20000; ++round) {
        const int srcStride = strideOf(rng), predStride = strideOf(rng), dstStride = strideOf(rng);
        std::vector<uint8_t> src(4 * srcStride), pred(4 * predStride), dst(4 * dstStride);
        RandomBytes(rng, src.data(), src.size());
        RandomBytes(rng, pred.data(), pred.size());
        RandomBytes(rng, dst.data(), dst.size());
        if (round % 4 == 0) {  // the largest residuals, either sign
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    const bool up = ((x ^ y ^ round / 4) & 1) != 0;
                    src[y * srcStride + x] = up ? 255 : 0;
                    pred[y * predStride + x] = up ? 0 : 255;
                }
            }
        }
        int16_t fast[16], slow[16];
        ForwardTransform4x4(src.data(), srcStride, pred.data(), predStride, fast);
        portable::ForwardTransform4x4(src.data(), srcStride, pred.data(), predStride, slow);
        ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << "forward, round " << round;

        const int qp = round % 52;
        const bool intra = (round / 52) % 2 == 0;
        const int firstCoef = (round / 104) % 2;
        if (round % 3 == 0) {  // any coefficient, not only those of a residual
            for (int16_t &v : fast) {
                v = static_cast<int16_t>(anyCoef(rng));
            }
            fast[round % 16] = static_cast<int16_t>(round % 2 ? -32768 : 32767);
            std::memcpy(slow, fast, sizeof slow);
        }
        ASSERT_EQ(Quant4x4(fast, qp, intra, firstCoef), portable::Quant4x4(slow, qp, intra, firstCoef))
            << "quant count, round " << round;
        ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << "quant, round " << round;

        if (round % 5 == 0) {
            for (int16_t &v : fast) {
                v = static_cast<int16_t>(anyCoef(rng) >> (round % 16));
            }
            std::memcpy(slow, fast, sizeof slow);
        }
        Dequant4x4(fast, qp, firstCoef);
        portable::Dequant4x4(slow, qp, firstCoef);
        ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << "dequant, round " << round;

        if (round % 7 == 0) {
            for (int16_t &v : fast) {
                v = static_cast<int16_t>(anyCoef(rng));
            }
            std::memcpy(slow, fast, sizeof slow);
        }
        std::vector<uint8_t> dstSlow = dst;
        InverseTransformAdd4x4(fast, dst.data(), dstStride);
        portable::InverseTransformAdd4x4(slow, dstSlow.data(), dstStride);
        ASSERT_EQ(dst, dstSlow) << "inverse, round " << round;
    }
}

// The 8x8 area's transform and quantiser, each processor's form against the portable one: every
// QP, both dead zones, the DC kept or not, both layouts of blocks, and the largest residuals.
TEST(DeskSimd, AreaTransformQuantEqualsPortable)
{
    using Form = int (*)(const uint8_t *, int, const uint8_t *, int, int, bool, int, int16_t (*)[16], int, bool *);
    std::vector<std::pair<const char *, Form>> forms = {{"dispatched", ForwardQuant8x8}};
#if defined(__x86_64__)
    forms.emplace_back("sse2", sse2::ForwardQuant8x8);
    if (HaveAvx2()) {
        forms.emplace_back("avx2", avx2::ForwardQuant8x8);
    }
#endif
    std::mt19937 rng(4545);
    std::uniform_int_distribution<int> strideOf(8, 70);
    for (int round = 0; round < 20000; ++round) {
        const int srcStride = strideOf(rng), predStride = strideOf(rng);
        std::vector<uint8_t> src(8 * srcStride), pred(8 * predStride);
        RandomBytes(rng, src.data(), src.size());
        RandomBytes(rng, pred.data(), pred.size());
        if (round % 4 == 0) {  // the largest residuals, either sign
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    const bool up = ((x ^ y ^ round / 4) & 1) != 0;
                    src[y * srcStride + x] = up ? 255 : 0;
                    pred[y * predStride + x] = up ? 0 : 255;
                }
            }
        } else if (round % 4 == 1) {  // a residual of a few levels: sparse ±1 and zeros
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    pred[y * predStride + x] = static_cast<uint8_t>(
                        std::min(255, std::max(0, src[y * srcStride + x] + static_cast<int>(rng() % 7) - 3)));
                }
            }
        }
        const int qp = round % 52;
        const bool intra = (round / 52) % 2 == 0;
        const int firstCoef = (round / 104) % 2;
        const int rowStep = (round / 208) % 2 ? 4 : 2;
        int16_t slow[16][16], fast[16][16];
        std::memset(slow, 0x55, sizeof slow);
        bool slowDense = false;
        const int slowCount =
            portable::ForwardQuant8x8(src.data(), srcStride, pred.data(), predStride, qp, intra, firstCoef, slow, rowStep, &slowDense);
        for (const auto &form : forms) {
            std::memset(fast, 0x55, sizeof fast);
            bool fastDense = !slowDense;
            ASSERT_EQ(form.second(src.data(), srcStride, pred.data(), predStride, qp, intra, firstCoef, fast, rowStep, &fastDense),
                      slowCount)
                << form.first << ", round " << round;
            ASSERT_EQ(fastDense, slowDense) << form.first << ", round " << round;
            ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << form.first << ", round " << round;
        }
    }
    // The portable form is the 4x4 kernels' work block by block.
    std::vector<uint8_t> src(8 * 8), pred(8 * 8);
    RandomBytes(rng, src.data(), src.size());
    RandomBytes(rng, pred.data(), pred.size());
    int16_t area[4][16], block[16];
    const int count = portable::ForwardQuant8x8(src.data(), 8, pred.data(), 8, 20, false, 0, area, 2, nullptr);
    int blocks = 0;
    for (int k = 0; k < 4; ++k) {
        const int at = (k >> 1) * 4 * 8 + (k & 1) * 4;
        portable::ForwardTransform4x4(src.data() + at, 8, pred.data() + at, 8, block);
        blocks += portable::Quant4x4(block, 20, false, 0);
        ASSERT_EQ(0, std::memcmp(block, area[k], sizeof block)) << "block " << k;
    }
    EXPECT_EQ(count, blocks);
}

// A block's sparse score against its definition, walked along the scan from the last level down:
// a level above one in magnitude makes the block dense, a ±1 adds 3 right after the level before it,
// 2 after one or two zeros, 1 after three to five, nothing after more (the lowest level's run
// reaching down to the first position scored).
TEST(DeskSimd, SparseScoreIsItsDefinition)
{
    auto byDefinition = [](const int16_t *c, int first) {
        int score = 0;
        int previous = -1;
        for (int k = 15; k >= first; --k) {
            const int v = c[kZigzag4x4[k]];
            if (v == 0) {
                continue;
            }
            if (v > 1 || v < -1) {
                return kDenseScore;
            }
            if (previous >= 0) {
                const int run = previous - k - 1;
                score += run == 0 ? 3 : (run <= 2 ? 2 : (run <= 5 ? 1 : 0));
            }
            previous = k;
        }
        if (previous >= 0) {
            const int run = previous - first;
            score += run == 0 ? 3 : (run <= 2 ? 2 : (run <= 5 ? 1 : 0));
        }
        return score;
    };
    std::mt19937 rng(4646);
    for (int round = 0; round < 20000; ++round) {
        int16_t c[16];
        const unsigned density = rng() % 17;
        for (int16_t &v : c) {
            v = static_cast<int16_t>(rng() % 16 < density ? (rng() % 2 ? 1 : -1) : 0);
        }
        if (round % 5 == 0) {
            c[rng() % 16] = static_cast<int16_t>(rng() % 2 ? 2 : -300);
        }
        if (round % 7 == 0) {
            c[0] = static_cast<int16_t>(-2000 + static_cast<int>(rng() % 4000)); // a chroma block's DC coefficient
        }
        const int first = round % 2;
        ASSERT_EQ(SparseScore(c, first), byDefinition(c, first)) << "round " << round << " first " << first;
    }
}

TEST(DeskSimd, PredictKernelsEqualPortable)
{
    std::mt19937 rng(4343);
    std::uniform_int_distribution<int> strideOf(16, 90);
    std::uniform_int_distribution<int> mv(-64, 64);
    for (int round = 0; round < 5000; ++round) {
        const int aStride = strideOf(rng), bStride = strideOf(rng);
        std::vector<uint8_t> a(16 * aStride), b(16 * bStride);
        RandomBytes(rng, a.data(), a.size());
        RandomBytes(rng, b.data(), b.size());
        if (round % 50 == 0) {
            std::fill(a.begin(), a.end(), 255);
            std::fill(b.begin(), b.end(), round % 100 ? 255 : 0);
        }
        ASSERT_EQ(Sad16(a.data(), aStride, b.data(), bStride), portable::Sad16(a.data(), aStride, b.data(), bStride));
        ASSERT_EQ(Sad8(a.data(), aStride, b.data(), bStride), portable::Sad8(a.data(), aStride, b.data(), bStride));
        ASSERT_EQ(Sad4(a.data(), aStride, b.data()), portable::Sad4(a.data(), aStride, b.data()));
        {
            uint32_t fast[4], slow[4];
            Sad16Quarters(a.data(), aStride, b.data(), bStride, fast);
            portable::Sad16Quarters(a.data(), aStride, b.data(), bStride, slow);
            ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << "round " << round;
            ASSERT_EQ(slow[3], portable::Sad8(a.data() + 8 * aStride + 8, aStride, b.data() + 8 * bStride + 8, bStride));
            ASSERT_EQ(slow[0] + slow[1] + slow[2] + slow[3], portable::Sad16(a.data(), aStride, b.data(), bStride));
        }
        ASSERT_EQ(Satd16(a.data(), aStride, b.data(), bStride), portable::Satd16(a.data(), aStride, b.data(), bStride));
#if defined(__x86_64__)
        ASSERT_EQ(sse2::Satd16(a.data(), aStride, b.data(), bStride), portable::Satd16(a.data(), aStride, b.data(), bStride));
        if (HaveAvx2()) {
            ASSERT_EQ(avx2::Satd16(a.data(), aStride, b.data(), bStride), portable::Satd16(a.data(), aStride, b.data(), bStride));
        }
#endif
        {
            // Four candidates of one plane, the last sample of the block at the largest difference.
            std::vector<uint8_t> plane(20 * bStride + 4);
            RandomBytes(rng, plane.data(), plane.size());
            if (round % 50 == 0) {
                std::fill(plane.begin(), plane.end(), 0);
            }
            const uint8_t *cands[4] = {plane.data(), plane.data() + 1 + bStride, plane.data() + 4 * bStride + 3,
                                       plane.data() + (round % 5) * bStride + round % 4};
            uint32_t slow[4];
            portable::Sad16x4(a.data(), aStride, cands, bStride, slow);
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(slow[k], portable::Sad16(a.data(), aStride, cands[k], bStride));
            }
            uint32_t fast[4] = {};
            Sad16x4(a.data(), aStride, cands, bStride, fast);
            ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << "round " << round;
        }

        // A reference plane padded for vectors of up to 8 chroma samples either way.
        const int refStride = aStride + 18;
        std::vector<uint8_t> ref(26 * refStride);
        RandomBytes(rng, ref.data(), ref.size());
        const uint8_t *at = ref.data() + 9 * refStride + 9;
        const int mvx = mv(rng), mvy = mv(rng);
        uint8_t fast[64], slow[64];
        ChromaMc8(at, refStride, mvx, mvy, fast);
        portable::ChromaMc8(at, refStride, mvx, mvy, slow);
        ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << "mv " << mvx << "," << mvy;

        // Plane parameters over the whole range a macroblock's edges give, its bounds included.
        std::uniform_int_distribution<int32_t> aOf(0, 16 * 510), gradient(-718, 718);
        int32_t pa = aOf(rng), pb = gradient(rng), pc = gradient(rng);
        if (round % 50 == 1) {
            pa = round % 100 == 1 ? 16 * 510 : 0;
            pb = round % 100 == 1 ? 718 : -718;
            pc = pb;
        }
        uint8_t planeFast[256], planeSlow[256];
        PlaneLuma16(pa, pb, pc, planeFast);
        portable::PlaneLuma16(pa, pb, pc, planeSlow);
        ASSERT_EQ(0, std::memcmp(planeFast, planeSlow, sizeof planeFast)) << "plane " << pa << " " << pb << " " << pc;
    }
}

// The SADs of a block against the four 16x16 predictions measured without making them, each
// processor's form against the portable one, and the portable one against the SADs of the
// predictions themselves: every set of neighbours, strides, sources and edges at both ends of the
// sample range, and edges whose plane gradients reach their bounds (clipped at 0 and 255).
TEST(DeskSimd, Luma16ModeSadsEqualPortable)
{
    using Form = unsigned (*)(const uint8_t *, int, const uint8_t *, int, bool, bool, uint32_t *);
    std::vector<std::pair<const char *, Form>> forms = {{"dispatched", Luma16ModeSads}};
#if defined(__x86_64__)
    forms.emplace_back("sse2", sse2::Luma16ModeSads);
#endif
    std::mt19937 rng(4848);
    std::uniform_int_distribution<int> strideOf(17, 80);
    for (int round = 0; round < 20000; ++round) {
        const bool left = (round & 1) != 0, top = (round & 2) != 0;
        const int recStride = strideOf(rng), srcStride = round % 7 == 0 ? 16 : strideOf(rng);
        // The reconstruction with a row above and a column to the left of the block.
        std::vector<uint8_t> recPlane(17 * recStride + 1), src(16 * srcStride);
        RandomBytes(rng, recPlane.data(), recPlane.size());
        RandomBytes(rng, src.data(), src.size());
        uint8_t *rec = recPlane.data() + recStride + 1;
        const int kind = (round >> 2) % 6;
        if (kind == 1 || kind == 2) {
            // Edges all at one end, the block at the other.
            std::fill(recPlane.begin(), recPlane.end(), kind == 1 ? 255 : 0);
            std::fill(src.begin(), src.end(), kind == 1 ? 0 : 255);
        } else if (kind == 3) {
            // The steepest gradients: the top row and left column rising from 0 to 255 across
            // their far halves, the top-left sample at the other end.
            for (int k = 0; k < 16; ++k) {
                rec[k - recStride] = static_cast<uint8_t>(k < 8 ? 0 : 255);
                rec[k * recStride - 1] = static_cast<uint8_t>(k < 8 ? 0 : 255);
            }
            rec[-recStride - 1] = 0;
        } else if (kind == 4) {
            for (int k = 0; k < 16; ++k) {
                rec[k - recStride] = static_cast<uint8_t>(k < 8 ? 255 : 0);
                rec[k * recStride - 1] = static_cast<uint8_t>(k < 8 ? 0 : 255);
            }
            rec[-recStride - 1] = 255;
        }
        uint32_t slow[4];
        const unsigned slowAllowed = portable::Luma16ModeSads(src.data(), srcStride, rec, recStride, left, top, slow);
        uint8_t preds[4][256];
        ASSERT_EQ(slowAllowed, PredictLuma16Modes(rec, recStride, left, top, preds));
        for (int mode = 0; mode < 4; ++mode) {
            const uint32_t want = (slowAllowed & (1u << mode)) != 0 ? portable::Sad16(src.data(), srcStride, preds[mode], 16) : UINT32_MAX;
            ASSERT_EQ(slow[mode], want) << "round " << round << " mode " << mode;
        }
        for (const auto &form : forms) {
            uint32_t fast[4] = {1, 2, 3, 4};
            const unsigned fastAllowed = form.second(src.data(), srcStride, rec, recStride, left, top, fast);
            ASSERT_EQ(fastAllowed, slowAllowed) << form.first << " round " << round;
            ASSERT_EQ(0, std::memcmp(fast, slow, sizeof fast)) << form.first << " round " << round << " left " << left << " top " << top;
        }
    }
}

// The scan of a block's levels for the residual writer, each processor's form against the portable
// one, and the portable one against the scan itself: both `first`, every magnitude around the
// clamp's bound and the extremes of 16 bits, in every position.
TEST(DeskSimd, ScanLevelsEqualsPortable)
{
    using Form = void (*)(int16_t *, int, int16_t *);
    std::vector<std::pair<const char *, Form>> forms = {{"dispatched", ScanLevels4x4}};
#if defined(__x86_64__)
    if (HaveAvx2()) {
        forms.emplace_back("avx2", avx2::ScanLevels4x4);
    }
#endif
    const int16_t edges[] = {0, 1, -1, 2, -2, kMaxCavlcLevel - 1, kMaxCavlcLevel, kMaxCavlcLevel + 1, -kMaxCavlcLevel,
                             -kMaxCavlcLevel - 1, 32767, -32768, 4080, -4080};
    std::mt19937 rng(4646);
    std::uniform_int_distribution<int> anyLevel(-32768, 32767), edgeOf(0, static_cast<int>(sizeof edges / sizeof edges[0]) - 1);
    for (int round = 0; round < 20000; ++round) {
        int16_t block[16];
        for (int16_t &v : block) {
            v = static_cast<int16_t>(round % 3 == 0 ? anyLevel(rng) : (round % 3 == 1 ? edges[edgeOf(rng)] : anyLevel(rng) >> 12));
        }
        const int first = round % 2;
        int16_t slowBlock[16], slowOut[16];
        std::memcpy(slowBlock, block, sizeof block);
        std::fill(slowOut, slowOut + 16, static_cast<int16_t>(0x5555));
        portable::ScanLevels4x4(slowBlock, first, slowOut);
        for (int k = 0; k < 16; ++k) {
            const int raster = kZigzag4x4[k];
            const int16_t want = raster == 0 && first == 1 ? block[0]
                                                            : static_cast<int16_t>(std::clamp<int>(block[raster], -kMaxCavlcLevel,
                                                                                                   kMaxCavlcLevel));
            ASSERT_EQ(slowBlock[raster], want) << "block, round " << round << " position " << raster;
            if (k >= first) {
                ASSERT_EQ(slowOut[k - first], want) << "levels, round " << round << " scan " << k;
            }
        }
        if (first == 1) {
            ASSERT_EQ(slowOut[15], 0) << "round " << round;
        }
        for (const auto &form : forms) {
            int16_t fastBlock[16], fastOut[16];
            std::memcpy(fastBlock, block, sizeof block);
            std::fill(fastOut, fastOut + 16, static_cast<int16_t>(0x2222));
            form.second(fastBlock, first, fastOut);
            ASSERT_EQ(0, std::memcmp(fastBlock, slowBlock, sizeof fastBlock)) << form.first << " block, round " << round;
            ASSERT_EQ(0, std::memcmp(fastOut, slowOut, sizeof fastOut)) << form.first << " levels, round " << round;
        }
    }
}

// The scaling and inverse transform of an 8x8 area's four blocks in one pass, each processor's
// form against the portable one (which is the 4x4 kernels one block after the other): every QP,
// the DC kept or given, both layouts of blocks, levels up to what wraps the scaling, and
// predictions at both ends of the sample range.
TEST(DeskSimd, AreaInverseEqualsPortable)
{
    using Form = void (*)(int16_t (*)[16], int, int, int, const int16_t *, uint8_t *, int);
    std::vector<std::pair<const char *, Form>> forms = {{"dispatched", DequantInverseAdd8x8}};
#if defined(__x86_64__)
    forms.emplace_back("sse2", sse2::DequantInverseAdd8x8);
    if (HaveAvx2()) {
        forms.emplace_back("avx2", avx2::DequantInverseAdd8x8);
    }
#endif
    std::mt19937 rng(4747);
    std::uniform_int_distribution<int> strideOf(8, 70), anyLevel(-32768, 32767), smallLevel(-40, 40);
    for (int round = 0; round < 20000; ++round) {
        const int qp = round % 52;
        const int firstCoef = (round / 52) % 2;
        const bool withDc = firstCoef == 1 && (round / 104) % 2 == 0;
        const int rowStep = round % 3 == 0 ? 2 : 4;
        const int stride = strideOf(rng);
        std::vector<uint8_t> dst(8 * stride);
        RandomBytes(rng, dst.data(), dst.size());
        if (round % 10 == 0) {
            std::fill(dst.begin(), dst.end(), round % 20 ? 255 : 0);
        }
        int16_t blocks[16][16];
        for (auto &b : blocks) {
            for (int16_t &v : b) {
                v = static_cast<int16_t>(round % 4 == 0 ? anyLevel(rng) : smallLevel(rng) >> (round % 5));
            }
        }
        int16_t dc[4];
        for (int16_t &v : dc) {
            v = static_cast<int16_t>(round % 4 == 1 ? anyLevel(rng) : smallLevel(rng) * 64);
        }
        int16_t slowBlocks[16][16];
        std::memcpy(slowBlocks, blocks, sizeof blocks);
        std::vector<uint8_t> slowDst = dst;
        portable::DequantInverseAdd8x8(slowBlocks, rowStep, qp, firstCoef, withDc ? dc : nullptr, slowDst.data(), stride);
        for (const auto &form : forms) {
            int16_t fastBlocks[16][16];
            std::memcpy(fastBlocks, blocks, sizeof blocks);
            std::vector<uint8_t> fastDst = dst;
            form.second(fastBlocks, rowStep, qp, firstCoef, withDc ? dc : nullptr, fastDst.data(), stride);
            ASSERT_EQ(fastDst, slowDst) << form.first << " samples, round " << round;
            ASSERT_EQ(0, std::memcmp(fastBlocks, slowBlocks, sizeof fastBlocks)) << form.first << " blocks, round " << round;
        }
    }
}

} // namespace deskdsp_test
