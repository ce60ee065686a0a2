// The fast gain control's parts its tests reach: the compressor table generator, the allocation
// seam and the channel state's followers.
#ifndef FAGC_INTERNAL_H
#define FAGC_INTERNAL_H

#include <cstddef>
#include <cstdint>

namespace fagc {

constexpr int kTableSize = 32;

// The compressor's 32 gains in Q16, one per 3 dB of input level, from the digital compression
// gain, the target level below full scale and the limiter flag (compression ratio 3); false when
// the inputs leave the generator's domain.
bool CalculateGainTable(int32_t *table, int16_t compressionGainDb, int16_t targetLevelDbfs, bool limiter,
                        int16_t analogTarget);

// Allocation of instances and channel states (null: malloc).
using AllocFunc = void *(*)(size_t);
void SetAllocSeam(AllocFunc alloc);

// What a test reads of a channel after a call.
struct ChannelView {
    const int32_t *gainTable;  // kTableSize entries
    int32_t capacitorSlow;
    int32_t capacitorFast;
    int32_t gain;  // the start gain of the next frame, Q16
    int16_t meanShortTerm;
    int16_t meanLongTerm;
    int16_t counter;
    int16_t logRatio;
    bool lowLevel;
    uint32_t inFill;
    uint32_t outFill;
    const int16_t *lastFull;    // the last frame as it came in (480 samples)
    const int16_t *lastScaled;  // and as the stage scaled it
};
bool View(const void *handle, uint32_t channel, ChannelView *view);
// The frames counted since creation (the counter restarts at 0 near the top of its range).
uint32_t Frames(const void *handle);

}  // namespace fagc

#endif
