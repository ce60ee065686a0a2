// The noise suppressor's constant tables: band layout, scores, smoothing kernels, reference
// levels, power lookup, pre-filter sections, default equaliser points, AEQ bands and targets,
// and the band-split filters (generated, ans_split_taps.cpp).
#ifndef ANS_TABLES_H
#define ANS_TABLES_H

#include <stdint.h>

constexpr int kAnsBands = 128;
constexpr int kAnsCritBands = 33;
constexpr int kAnsBins = 512; // gain bins 0..511; the spectrum has 513
constexpr int kAnsScoreEntries = 90;
constexpr int kAnsPowLogEntries = 100;
constexpr int kAnsPowExpEntries = 300;
constexpr int kAnsEqPoints = 20;
constexpr int kAnsAeqBands = 24;
constexpr int kAnsAeqBins = 257;

struct AnsBand {
    int16_t first; // first bin
    int16_t last;  // last bin, inclusive
    float divisor;
};
struct AnsBandLayout {
    AnsBand band[kAnsBands];
};
extern const AnsBandLayout kAnsBandLayout;
extern const uint8_t kAnsCritFirst[kAnsCritBands]; // first band of each critical band
extern const uint8_t kAnsCritLast[kAnsCritBands];  // last band, inclusive

extern const uint8_t kAnsScoreA[kAnsScoreEntries];
extern const uint8_t kAnsScoreB[kAnsScoreEntries];
struct AnsBandFactors {
    float f[kAnsBands];
};
extern const AnsBandFactors kAnsDecisionFactor;
extern const float kAnsKernel18[18];
extern const float kAnsKernel10[10];
extern const float kAnsCritRefLevel[kAnsCritBands]; // dB
struct AnsPowTables {
    float log[kAnsPowLogEntries]; // log10((i + 1) / 100)
    float exp[kAnsPowExpEntries]; // 10^((j + 1) / 100 - 2)
};
extern const AnsPowTables kAnsPow;

// High-pass pre-filter at 32 kHz: b0 b1 b2 a1 a2 per section, denominator 1 + a1 z^-1 + a2 z^-2.
extern const float kAnsHighPass[4][5];

extern const int32_t kAnsDirectEqHz[kAnsEqPoints];
extern const float kAnsDirectEqDb[kAnsEqPoints];
extern const int32_t kAnsLowFreqEqHz[kAnsEqPoints];

extern const uint8_t kAnsAeqWidth[kAnsAeqBands];
extern const float kAnsAeqTarget[kAnsAeqBands]; // dB relative to the mean of all bands

// Band-split filters (ans_split_taps.cpp, written by tools/ans_split_design): phases over delay
// rings held oldest sample first.
constexpr int kAnsDecPhases = 2;
constexpr int kAnsDecTaps = 90;
constexpr int kAnsIntPhases = 3;
constexpr int kAnsIntTaps = 60;
constexpr int kAnsSplitDelay = 88; // 48 kHz samples from input to low-band estimate
extern const float kAnsDecimatorTaps[kAnsDecPhases][kAnsDecTaps];
extern const float kAnsInterpolatorTaps[kAnsIntPhases][kAnsIntTaps];

#endif // ANS_TABLES_H
