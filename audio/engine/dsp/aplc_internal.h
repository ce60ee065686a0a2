// The concealment instance and the time-domain building blocks shared by the concealment types.
#ifndef APLC_INTERNAL_H
#define APLC_INTERNAL_H

#include <stdint.h>

#include "aplc_api.h"
#include "aud_algo_object.h"

namespace aplc {

// One row of the rate table: lags 15 ms and 2.5 ms, refine range 0.375 ms, the recovery
// margin, samples per ms and rate / 8000.
struct RateRow {
    uint32_t rate;
    int maxLag;
    int minLag;
    int refine;
    int margin;
    int s1;
    int c;
};

const RateRow *FindRate(uint32_t rate);

constexpr int kAnaLen = 280;     // 35 ms at 8 kHz
constexpr int kCandidates = 51;  // coarse pitch candidates
constexpr int kMaxLoss = 20;

// Type 2's buffers; its frame length is N.
struct Transform {
    int N;
    const int16_t *window;  // rising half, N values
    int32_t *store;         // 5N: [previous block 2N][current block 2N][spare N]
    int32_t *scratch;       // 4N: the forward transform's work
    int16_t *outHist;       // 3N: output history, delayed by 2N
    int16_t *frame;         // 2N: the 16-bit working frame
    uint32_t pattern;       // bit 0 this frame good, bits 1..3 the three before
};

struct Instance {
    AudAlgoObject head;
    uint32_t magic;
    uint32_t type;
    uint32_t allocMode;
    uint32_t rate;
    int n;         // frame length
    int channels;
    int callLen;   // input samples per good call
    int delay;     // output delay in samples
    const RateRow *row;
    // Loss state.
    int P;
    int phase;
    int lossCount;
    int fadeRow;
    uint16_t gain;
    int slopes[3];
    int ends[3];
    int prevMode;
    int P2;
    int Hn;        // history length
    // Working memory.
    int16_t *ana;
    unsigned char *corr;   // 51 x 8 bytes
    int16_t *period;       // maxLag
    int16_t *hist;         // Hn
    int16_t *synth;        // 2 x 30 ms + 1 ms
    int16_t *cur;          // 30 ms
    void *work;
    uint16_t workSize;
    bool workOwned;
    void *imdct;
    uint32_t imdctSize;
    bool imdctOwned;
    Transform tr;
};

// Building blocks.
void FadeIn(const int16_t *a, const int16_t *b, int16_t *out, int k);
void PeriodicCopy(int16_t *dst, const int16_t *period, int P, int *phase, int k);
int Amdf(const int16_t *ref, const int16_t *cand, int L, int R);
void ApplyFade(Instance *s, int16_t *x, int k, int position);
void LoadFade(Instance *s, int row);
// Estimates P from the last 35 ms of a history of Hn samples ending at histEnd.
void EstimatePitch(Instance *s, const int16_t *histEnd);
int Classify(const Instance *s);
// Shifts the history by n, appends frame, writes the frame appended before it to out.
void OutputStep(int16_t *hist, int Hn, int n, const int16_t *frame, int16_t *out);
int Clamp(int v, int lo, int hi);
// Rewrites the pending frame (the n samples before histEnd) to run into the continuation cont
// (which follows histEnd in time) shifted by d; cont[-k] for k up to the shift must be readable.
void ShiftPending(int16_t *histEnd, int n, const int16_t *cont, int d);

// Type routines.
void CommonInit(Instance *s);
int32_t CommonApply(Instance *s, int32_t mode, const int16_t *in, int inLen, int16_t *out);
int32_t AacldInit(Instance *s);
int32_t AacldApply(Instance *s, int32_t mode, const int16_t *in, int inLen, int16_t *out);

// The working size of type 0 at a rate row.
uint32_t CommonWorkSize(const RateRow *row);

}  // namespace aplc

#endif  // APLC_INTERNAL_H
