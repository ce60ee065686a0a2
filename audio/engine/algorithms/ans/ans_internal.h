// The noise suppressor's object: the header at the start of the work area, the processing state
// behind it (scratch arena, switches, curves) and one channel record per channel after that.
#ifndef ANS_INTERNAL_H
#define ANS_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "ans_api.h"
#include "ans_tables.h"

constexpr int kAnsFrame48 = 768;
constexpr int kAnsFrame32 = 512;
constexpr int kAnsFft = 1024;
constexpr int kAnsSpecBins = 513;
constexpr uint32_t kAnsStateOffset = 64; // processing state: work area + 64 bytes
constexpr uint32_t kAnsSpectrumBytes = 4128; // 513 complex bins per channel, rounded up

struct AnsHeader {
    uint32_t magic;
    void *workArea;
    uint32_t workSize;
    void *stateBlock;
    uint32_t stateSize;
    struct AnsState *proc;
    uint32_t channels;
    uint32_t bandMode;
    uint32_t memMode;
};
static_assert(sizeof(AnsHeader) <= kAnsStateOffset, "the header lies before the processing state");

struct AnsArena {
    uint32_t level;
    uint8_t bytes[ANS_SCRATCH_BYTES];
};

// A curve over the 513 bins and the points it was built from.
struct AnsCurve {
    uint32_t count;
    const int32_t *freqs;
    const float *gains;
    float gain[kAnsSpecBins];
};

struct AnsAeq {
    uint32_t enable;
    uint32_t frames;
    uint32_t rateIndex;
    float levelSmooth;
    float level[kAnsAeqBands];  // smoothed band levels, dB
    float gainDb[kAnsAeqBands]; // smoothed band gains, dB
    float gainLin[kAnsAeqBands];
    float lower[kAnsAeqBands];
    float upper[kAnsAeqBands];
    float gainScale;
    float gainSmooth;
    float linSmooth;
    float levelFactor;
};

// Band split, pre-filter and analysis/synthesis state of one channel.
struct AnsPath {
    float frame[2 * kAnsFrame48];          // input and 32 kHz signal | processed 32 kHz output
    float history[kAnsSplitDelay];         // the last 88 input samples
    float decRing[2 * kAnsDecTaps];        // stored twice: a window never wraps
    float splitRing[2 * kAnsIntTaps];      // interpolator of the band split
    float outRing[2 * kAnsIntTaps];        // interpolator of the output
    uint32_t decPos;
    uint32_t splitPos;
    uint32_t outPos;
    uint32_t residualIndex;                // which residual buffer holds the previous frame's
    float residual[2][kAnsFrame48];
    float analysis[kAnsFft];
    float overlap[kAnsFft];
    float hpMem[4][4];                     // x1 x2 y1 y2 per section
};

// Noise estimate and gain state of one channel.
struct AnsGainState {
    uint32_t frames;
    float S[kAnsBands];
    float N[kAnsBands];
    float M[kAnsBands];
    float minSpec[kAnsBands];
    float ring[8][kAnsBands];
    uint32_t ringPos;
    float g[kAnsBands];
    float binGain[kAnsBins];
    float xi[kAnsBands];
    float P[kAnsBands];
    float tonal[kAnsBins];
    uint16_t peakCount[kAnsBins];
    float weight[kAnsBands];
    float minGain;
    float critNoise[kAnsCritBands];
    float flux[kAnsCritBands]; // the history H of the spectral flux
    float longA;
    float longB;
    float longR;
    float adapt; // F
    float eMin;
    uint32_t sinceMinSave;
    // state machine
    uint32_t state;
    uint32_t holdCnt;
    uint32_t sigCnt;
    uint32_t relCnt;
    uint32_t detCnt;
    uint32_t detSame;
    uint32_t detPrev;
    uint32_t required;
    uint32_t holdLimit;
    uint32_t stationary;
    uint32_t noiseFrame;
    float weightNoise; // w
    // speech presence
    float prevScore;
    float u;
    float uCurve;
    float uBase;
    float uK;
    uint32_t uCurveOn;
    uint32_t frameClass;
    uint32_t classCount;
    uint32_t lowCnt;
    uint32_t highCnt;
    uint32_t longSilence;
    // tone notch
    uint32_t toneFrames;
    uint32_t notchBand; // band whose gains this frame zeroes, or all ones
    uint32_t notchWin;
    uint32_t notchCount;
};

struct AnsChannel {
    AnsPath path;
    AnsGainState gain;
    AnsAeq aeq;
};

struct AnsState {
    AnsArena arena;
    uint32_t ansSwitch;
    uint32_t hpSwitch;
    uint32_t levelAdaptSwitch;
    uint32_t toneNotchSwitch;
    uint32_t eqSwitch;
    uint32_t aeqSwitch;
    uint32_t minGainLevel;
    float levelLow;
    float levelHigh;
    uint32_t binGainMode;
    uint32_t altMode;
    uint32_t switch8;
    uint32_t switch8Value;
    uint32_t reserved[2];
    uint32_t channels;
    float strength;
    AnsCurve direct;
    AnsCurve lowFreq;
    float tonalMin[kAnsBins];
    float aWeight[kAnsBins];
    AnsChannel *chan; // channels records after this one
};

// This instance's own point tables, in the state block.
struct AnsPoints {
    int32_t directHz[kAnsEqPoints];
    float directDb[kAnsEqPoints];
    int32_t lowHz[kAnsEqPoints];
    float lowDb[kAnsEqPoints];
};
static_assert(sizeof(AnsPoints) <= ANS_STATE_SIZE, "the point tables fit the state block");

constexpr size_t AnsAlign16(size_t n)
{
    return (n + 15u) & ~static_cast<size_t>(15u);
}
constexpr size_t kAnsChannelOffset = kAnsStateOffset + AnsAlign16(sizeof(AnsState));
static_assert(kAnsChannelOffset + sizeof(AnsChannel) <= ANS_WORK_SIZE_1CH, "one channel fits its work area");
static_assert(kAnsChannelOffset + 2 * sizeof(AnsChannel) <= ANS_WORK_SIZE_2CH, "two channels fit their work area");

// Scratch arena: pushes rounded to 16 bytes, popped in reverse order.
void *AnsArenaPush(AnsArena *arena, uint32_t bytes);
bool AnsArenaPop(AnsArena *arena, uint32_t bytes);

// Equalisers (ans_eq.cpp).
bool AnsCurveBuild(AnsCurve *curve);
void AnsSetLowFreqGain(AnsState *st, AnsPoints *points, float db);
void AnsAeqInit(AnsAeq *aeq);
void AnsAeqProcess(AnsAeq *aeq, float *spectrum);

// Gain rule (ans_gain.cpp).
void AnsGainInit(AnsState *st);
void AnsGainResetMinGain(AnsState *st);
uint32_t AnsGainProcess(AnsState *st, float *const *spectra);

// Signal path (ans_path.cpp).
void AnsPathSplit(AnsPath *p, const int16_t *in);
void AnsPathHighPass(AnsPath *p);
// temp: kAnsFft floats of scratch.
void AnsPathAnalyse(AnsPath *p, float *spectrum, float *dc, float *temp);
void AnsPathSynthesise(const AnsState *st, AnsChannel *ch, float *spectrum, float dc, float *temp);
void AnsPathOutput(AnsPath *p, float residualGain, int16_t *out);

extern const float kAnsMinGainByLevel[6];

// For tests: the instance's channel records and processing state.
AnsState *AnsDebugState(void *handle);

#endif // ANS_INTERNAL_H
