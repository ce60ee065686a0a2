// The rate controller's pure steps, reachable on their own for the controller's tables.
#ifndef NETATE_CTRL_H
#define NETATE_CTRL_H

#include <cstdint>

#include "netate_internal.h"

namespace netate {

// The fuzzy step of the controller before the counter rule: -1..+2.
int32_t FuzzyStep(int32_t difRate, int32_t difLoss);
// 100 x the largest k with at least two loss bursts of k or more packets; 0 when none.
int32_t NeedNum(const int32_t badCounts[10]);
// Quality index 0..5 of a loss rate in per mille.
int32_t QualityIndex(int32_t loss);
// The controller's bit-rate ladder of a sample rate (10 entries), or null.
const int32_t *CtrlLadder(int32_t sampleRate);

struct CodecRequest {
    uint8_t direction; // 0 better, 1 worse
    uint8_t step;
    uint8_t fecHint;
    uint8_t flag;
    int32_t quality;
    uint8_t reserved;
    uint8_t floorLevel;
    int32_t packetSamples; // 0: 20 ms
};

int32_t CodecControl(Instance *inst, int32_t mode, const CodecRequest &req);
int32_t SetCodecAndRed(Instance *inst, int16_t ctrl);

} // namespace netate

#endif
