// The frame-skipping and motion extension of the external bit-rate controller: the page-change
// skip budget, the skip cadence by level, the rate-difference QP predictor and the recode size.
// The controller owns one and calls it under its own lock; the fields it shares with the
// controller's running state (budget, rate, deviation, QP limits) are set by the controller.
#ifndef H264HE_BRC_SKIP_H
#define H264HE_BRC_SKIP_H

#include <cstdint>

#include "brc_math.h"

struct BrcPageThresholds {
    int32_t tHigh, tMid1, tMid2, tLow;
};
// In frame budgets, from the integer frame rate.
BrcPageThresholds BrcPageThresholdsFor(int32_t fr);
// 1 encodes, 0 skips; level 0 .. 5, cycle position 0 .. 5.
int BrcSkipPattern(uint32_t level, uint32_t position);

struct BrcSkipModel {
    // Shared with the controller.
    double bitsPerFrame = 0;  // the frame budget
    double frameRate = 0;
    double totalDeviation = 0;
    uint32_t encOrder = 0;
    int32_t Quant = 0;
    int32_t quantMinP = 1, quantMaxP = 51;
    // The extension's own.
    int64_t m_skipCount = 0;
    int64_t m_brcCount = 0;
    int32_t preAverQp = 0;
    int32_t m_nextQp = 0;
    double preBits = 0;
    double RateDiff[3] = {0, 0, 0};
    double BuffRateDiff[2] = {0, 0};
    uint32_t SkipLevel = 0;
    bool isThisSkip = false;
    int32_t m_gains[8] = {70, 7, 50, 30, 25, 8, 280, 50};
    bool m_fastMotionState = true;
    int32_t pageSkipTarget = 0, pageSkipCount = 0, noPageCount = 0;
    bool m_pageSkipFlag = false;

    void UpdatePageSkipCnt(double bits, BrcFrameType picType);
    bool IsSkipThisFrame();
    void DoSkipThisFrame();
    void SetSkipLevel(uint32_t maxLevel);
    void SetFastMotionState(bool state);
    void UpdateRateDiff();
    void UpdateBuffRateDiff();
    int32_t GetNextQP(int32_t minQP, int32_t maxQP);
    double GetRecodeFrameSize(BrcFrameType picType, double targetBits, uint32_t numRecode) const;

private:
    int32_t Fr() const { return static_cast<int32_t>(frameRate); }
};

#endif
