// The noise suppressor's constant tables (declared in ans_tables.h). The power lookup tables are
// the values the gain rule reads instead of powf; they are filled from their formulas once.
#include "ans_tables.h"

#include <cmath>

namespace {

// Runs of equal-width bands: from band, bins per band, first bin.
struct BandRun {
    // Both band limits are inclusive; band b of a run starts at firstBin + (b - firstBand) *
    // width.
    int firstBand;
    int lastBand;
    int width;
    int firstBin;
};
// The runs must join without gaps: 60 bands of 2 bins from bin 1 end at bin 120, 17 of 4 end at
// 188, 38 of 6 end at 416 and 11 of 8 end at 504. A changed width shifts the first bin of each
// later run, and also band 127.
constexpr BandRun kRuns[] = {{1, 60, 2, 1}, {61, 77, 4, 121}, {78, 115, 6, 189}, {116, 126, 8, 417}};

constexpr AnsBandLayout MakeLayout()
{
    AnsBandLayout l{};
    // Bands 0 and 127 lie outside the runs. Band 0 holds bin 0 alone yet has divisor 2, so the
    // divisor is not always the bin count.
    l.band[0] = AnsBand{0, 0, 2.0f};
    for (const BandRun &r : kRuns) {
        for (int b = r.firstBand; b <= r.lastBand; ++b) {
            const int first = r.firstBin + (b - r.firstBand) * r.width;
            l.band[b] = AnsBand{static_cast<int16_t>(first), static_cast<int16_t>(first + r.width - 1),
                                static_cast<float>(r.width)};
        }
    }
    // Takes the 7 bins left after band 126, up to the last gain bin, 511.
    l.band[127] = AnsBand{505, 511, 7.0f};
    return l;
}

constexpr AnsBandFactors MakeFactors()
{
    AnsBandFactors x{};
    for (int b = 0; b < kAnsBands; ++b) {
        x.f[b] = b <= 5 ? 0.85f : b <= 60 ? 0.82f : b <= 77 ? 0.81f : b <= 94 ? 0.80f
               : b <= 110 ? 0.78f : b <= 118 ? 0.76f : b <= 123 ? 0.74f : 0.72f;
    }
    return x;
}

AnsPowTables MakePow()
{
    AnsPowTables t{};
    for (int i = 0; i < kAnsPowLogEntries; ++i) {
        // The index is offset by one so that log10 never sees 0: entry 0 is log10(0.01) = -2 and
        // entry 99 is log10(1) = 0.
        t.log[i] = static_cast<float>(std::log10((i + 1) / 100.0));
    }
    for (int j = 0; j < kAnsPowExpEntries; ++j) {
        // An exponent e sits at index (e + 2) * 100 - 1. For example, -0.3 is at 169 and holds
        // about 0.501, entry 199 holds 1, and the last entry holds 10.
        t.exp[j] = static_cast<float>(std::pow(10.0, (j + 1) / 100.0 - 2.0));
    }
    return t;
}

} // namespace

constexpr AnsBandLayout kAnsBandLayout = MakeLayout();
constexpr AnsBandFactors kAnsDecisionFactor = MakeFactors();
// Unlike the two constexpr tables above, this one may be filled at program start, so static
// initialisers in other source files must not read it.
const AnsPowTables kAnsPow = MakePow();


// With kAnsCritLast this divides bands 0..127 without gaps or overlaps: each first entry is the
// previous last entry plus one. Change the two tables together.
const uint8_t kAnsCritFirst[kAnsCritBands] = {0,  4,  8,  12, 16, 20, 24, 28, 34, 40, 46, 54, 62, 77, 82, 87, 91,
                                              95, 98, 101, 104, 107, 110, 113, 115, 117, 119, 121, 123, 124, 125, 126, 127};
const uint8_t kAnsCritLast[kAnsCritBands] = {3,  7,  11, 15, 19, 23, 27, 33, 39, 45, 53, 61, 76, 81, 86, 90, 94,
                                             97, 100, 103, 106, 109, 112, 114, 116, 118, 120, 122, 123, 124, 125, 126, 127};

// Differs from kAnsScoreB only at indices 7 to 10, which hold 2 here and 3 there. Both level off
// at 50 from index 80.
const uint8_t kAnsScoreA[kAnsScoreEntries] = {
    2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  3,  3,  3,  3,  3,  4,  4,  4,  5,  5,  5,  6,  6,  7,  7,  7,  8,  8,  9,
    9,  10, 10, 11, 12, 12, 13, 13, 14, 15, 15, 16, 17, 17, 18, 19, 20, 20, 21, 22, 23, 24, 24, 25, 26, 27, 28, 28, 29, 30,
    31, 32, 33, 34, 35, 36, 37, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
const uint8_t kAnsScoreB[kAnsScoreEntries] = {
    2,  2,  2,  2,  2,  2,  2,  3,  3,  3,  3,  3,  3,  3,  3,  3,  4,  4,  4,  5,  5,  5,  6,  6,  7,  7,  7,  8,  8,  9,
    9,  10, 10, 11, 12, 12, 13, 13, 14, 15, 15, 16, 17, 17, 18, 19, 20, 20, 21, 22, 23, 24, 24, 25, 26, 27, 28, 28, 29, 30,
    31, 32, 33, 34, 35, 36, 37, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};


// Symmetric with an even length, so the centre falls between two taps. The weights sum to about
// 1.009, and those of kAnsKernel10 to about 1.016.
const float kAnsKernel18[18] = {0.008715f, 0.012098f, 0.021793f, 0.036488f, 0.0542f,    0.072536f,
                                0.089021f, 0.101427f, 0.108079f, 0.108079f, 0.101427f, 0.089021f,
                                0.072536f, 0.0542f,    0.036488f, 0.021793f, 0.012098f, 0.008715f};
const float kAnsKernel10[10] = {0.016461f, 0.038605f, 0.094675f, 0.158436f, 0.200053f,
                                0.200053f, 0.158436f, 0.094675f, 0.038605f, 0.016461f};

const float kAnsCritRefLevel[kAnsCritBands] = {83.55f, 86.98f, 87.62f, 85.35f, 82.8f,  80.59f, 78.39f, 76.49f, 75.03f,
                                               73.5f,  71.95f, 70.5f,  69.1f,  67.67f, 66.01f, 64.38f, 62.14f, 60.9f,
                                               58.71f, 57.41f, 55.77f, 54.57f, 53.6f,  52.3f,  51.01f, 49.73f, 48.45f,
                                               46.68f, 44.77f, 43.99f, 43.42f, 43.47f, 42.59f};


// In each section b0 + b1 + b2 is practically zero, which blocks a constant offset. The last row
// is a first-order section, with b2 and a2 zero.
const float kAnsHighPass[4][5] = {
    {0.996929646f, -1.99385929f, 0.996929646f, -1.99376667f, 0.993951976f},
    {0.991526783f, -1.98305357f, 0.991526783f, -1.98296142f, 0.983145654f},
    {0.987821996f, -1.97564399f, 0.987821996f, -1.9755522f, 0.975735724f},
    {0.993230283f, -0.993230283f, 0.0f, -0.986460626f, 0.0f},
};

const int32_t kAnsDirectEqHz[kAnsEqPoints] = {0,    32,   88,   125,  176,  250,  350,  500,  700,   1000,
                                              1200, 1400, 1600, 2000, 2800, 4000, 5600, 8000, 11300, 16000};
// Paired by index with kAnsDirectEqHz: the peak is 4 dB at 250 Hz, the dip -2 dB at 2000 and 2800
// Hz.
const float kAnsDirectEqDb[kAnsEqPoints] = {0, 2, 2, 2, 3, 4, 3, 3, 3, 3, 2, 1, -1, -2, -2, -1, 0, 0, 0, 0};
const int32_t kAnsLowFreqEqHz[kAnsEqPoints] = {0,    32,   88,   125,  200,  250,  350,  500,  700,   1000,
                                               1200, 1400, 1600, 2000, 2800, 4000, 5600, 8000, 11300, 16000};

// The widths add up to 257, which is kAnsAeqBins; keep that sum when moving a band edge.
const uint8_t kAnsAeqWidth[kAnsAeqBands] = {1, 2, 1, 2, 2, 3, 2, 4, 4, 4, 6, 6, 7, 8, 9, 11, 13, 15, 18, 20, 23, 27, 31, 38};
const float kAnsAeqTarget[kAnsAeqBands] = {-24.4f, -20.8f, -9.4f, 6.8f,  13.8f, 8.0f,  3.9f,  1.8f,
                                           8.9f,   6.9f,   10.2f, 17.9f, 19.7f, 18.8f, 17.8f, 5.1f,
                                           5.7f,   6.5f,   8.8f,  8.0f,  -4.6f, -11.0f, -14.1f, -12.7f};
