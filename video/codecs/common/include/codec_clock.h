/*
 * The clocks and the sleep of a codec plug-in, in one table so that its tests can run the
 * plug-in's waits (decimation, smoothing, time-outs, the overuse checks) on a clock of their own.
 */
#ifndef CODEC_CLOCK_H
#define CODEC_CLOCK_H

#include <cstdint>

struct CodecClock {
    uint64_t (*monotonicNs)(void); /* picture arrival times */
    uint64_t (*monotonicMs)(void); /* encode times, the detector's checks */
    uint64_t (*systemMs)(void);    /* wall-clock stamps of delivered frames */
    void (*sleepMs)(uint32_t ms);
};

/* The plug-in's clock: the real one unless a test set another. */
const CodecClock &CodecClockGet();
/* Sets the clock (null: the real one again). The table must outlive its use. */
void CodecClockSeamSet(const CodecClock *clock);

#endif
