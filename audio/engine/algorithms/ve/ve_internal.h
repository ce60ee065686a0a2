// The voice-enhancement object: the handle the library allocates, and the work area (30240
// bytes, in the caller's memory or the library's) that holds every module's parameters and state.
#ifndef VE_INTERNAL_H
#define VE_INTERNAL_H

#include <stdint.h>

#include "ve_api.h"

constexpr int kVeFrame = 384;
constexpr int kVeMaxChannels = 2;
constexpr int kVeMaxBands = 9;
constexpr int kVeHistory = 600;
constexpr int kVeBlocks = 129; // 3-sample blocks and the decimated points of a frame
constexpr int kVeMaxSections = 3;

struct VeHandle {
    uint32_t magic;
    void *workArea;
    uint32_t workSize;
    uint32_t channels;
    uint32_t rateMode;
    uint32_t memMode;
};

// A second-order section: b0 b1 b2 a0 a1 a2 and its memory, run in transposed direct form II.
struct VeSection {
    float c[6];
};
struct VeFilter {
    uint32_t count;
    VeSection sec[kVeMaxSections];
};
struct VeMem {
    float s1;
    float s2;
};

void VeSectionRun(VeSection *sec, VeMem *mem, float *x, int n);
void VeFilterRun(VeFilter *f, VeMem *mem, float *x, int n);
// Peaking section for a warped frequency K, gain in dB and quality Q.
VeSection VePeaking(float k, float gainDb, float q);

struct VeTsParams {
    float limit;
    float strength;
    float fastAttack;
    float slowAttack;
    float fastRelease;
    float slowRelease;
    uint32_t rate;
};
struct VeLevelParams {
    float peakAttack;
    float peakRelease;
    float floorRise;
    float floorFall;
    float rmsAttack;
    float rmsRelease;
    float activity;
    uint32_t rate;
};
struct VeAeqParams {
    uint32_t bands;
    float bpGain[kVeMaxBands];
    VeSection bp[kVeMaxBands];
    float target[kVeMaxBands];
    float gain; // 0..1
    float attack;
    float release;
    uint32_t rate;
    float direct[kVeMaxBands];
    float q;
    float k[kVeMaxBands];
};
struct VeVbParams {
    float harmonic;
    float boost;
    float peakSlope;
    float peakOffset;
    float makeUp;
    VeFilter lp;
    VeFilter pre;
    VeFilter dc;
    VeFilter hlp;
    float fastAttack;
    float fastRelease;
    float slowAttack;
    float slowRelease;
    float gainSmooth;
    VeFilter spkHp;
    uint32_t rate;
};
struct VeDrcParams {
    float maxLevel;
    float target;
    float fluctuation;
    float compThreshold;
    float compKnee;
    float makeUpBase;
    float compSlope;
    float compAttack;
    float compRelease;
    float limThreshold;
    float limKnee;
    float limSlope;
    float limAttack;
    float limRelease;
    float gateLevel;
    float gateSlope;
    float riseWeight;
    float fallWeight;
    uint32_t rate;
};

struct VeTsState {
    float fast[kVeMaxChannels];
    float slow[kVeMaxChannels];
};
struct VeLevelState {
    float peak[kVeMaxChannels];
    float rms[kVeMaxChannels];
    float floor[kVeMaxChannels];
    uint32_t hold[kVeMaxChannels];
    float history[kVeMaxChannels][kVeHistory];
    uint32_t position; // shared by the channels
};
struct VeAeqState {
    VeMem bpMem[kVeMaxBands];
    float level[kVeMaxBands];
    VeSection peak[kVeMaxBands];
    VeMem peakMem[kVeMaxChannels][kVeMaxBands];
    float adaptive[kVeMaxBands]; // gains the filters were last designed for
    float direct[kVeMaxBands];
    alignas(16) float rows[kVeMaxBands][kVeFrame]; // band-level scratch
};
struct VeVbState {
    float fast;
    float slow;
    float gain;
    VeMem lp[kVeMaxSections];
    VeMem dc[kVeMaxSections];
    VeMem hlp[kVeMaxSections];
    VeMem pre[kVeMaxChannels][kVeMaxSections];
    VeMem spkHp[kVeMaxChannels][kVeMaxSections];
};
struct VeDrcState {
    float level; // L, dB
    float comp[kVeMaxChannels];
    float lim[kVeMaxChannels];
    float block[kVeMaxChannels];
    float avgGain;
};

struct VeWork {
    uint32_t channels;
    uint32_t tsSwitch;
    uint32_t aeqSwitch;
    uint32_t vbSwitch;
    uint32_t drcSwitch;
    uint32_t rate;
    float vbBoostSmoothed;
    VeTsState ts;
    VeLevelState level;
    VeAeqState aeq;
    VeVbState vb;
    VeDrcState drc;
    VeAeqParams aeqParams;
    VeTsParams tsParams;
    VeVbParams vbParams;
    VeDrcParams drcParams;
    VeLevelParams levelParams;
};
static_assert(sizeof(VeWork) <= VE_WORK_SIZE, "the voice-enhancement state fits its work area");

// What the level analysis hands to the later modules.
struct VeLevels {
    float active;
    float peak[kVeMaxChannels * kVeFrame];
    float floor[kVeMaxChannels * kVeFrame];
};

float VeCoef(uint32_t rate, double seconds);
void VeTsInit(VeWork *w);
void VeTsProcess(VeWork *w, float *x);
void VeLevelInit(VeWork *w);
void VeLevelProcess(VeWork *w, const float *x, VeLevels *out);
// The adaptive gain for a target-minus-level difference: whole dB, scaled, within +-6 dB.
float VeAeqGainFor(float difference, float aeqGain);
void VeAeqInit(VeWork *w);
void VeAeqProcess(VeWork *w, float *x, float active);
void VeVbInit(VeWork *w);
void VeVbProcess(VeWork *w, const VeVbParams *p, float *x);
void VeDrcInit(VeWork *w);
void VeDrcProcess(VeWork *w, VeDrcParams *p, float *x, const VeLevels *levels);

#endif // VE_INTERNAL_H
