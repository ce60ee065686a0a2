// Following a sink's clock by sample slip. A stream paced by this machine's clock into a sink that
// runs on a clock of its own (the virtual microphone's sink) gains or loses a few samples a
// second; nothing else adds or drops them, so its delay creeps until the sink's buffer runs dry or
// overflows. The follower watches the sink's fill (the delay before what is written is played)
// and now and then writes a frame one sample frame longer or shorter, stretched or squeezed over
// its whole length by linear interpolation (a pitch change far below what is heard), at no more
// than kClockFollowMaxPpm.
// The frame's first and last samples stay, so frames still join without a step.
// One object per stream; nothing allocates, locks or logs.
#ifndef CLOCK_FOLLOW_H
#define CLOCK_FOLLOW_H

#include <cstdint>

// The fastest slip: two clocks 100 ppm apart each way, with room to catch up.
constexpr double kClockFollowMaxPpm = 300.0;
// Frames whose fill readings the follower takes to settle on its target (after a reset, or when
// the fill moved to a new operating point); it slips nothing meanwhile.
constexpr uint32_t kClockFollowSettleFrames = 200;
// Frames up to this many bytes (a frame one sample frame longer included) are followed; a longer
// one passes as it came.
constexpr uint32_t kClockFollowMaxBytes = 32768;

struct ClockFollow {
    bool measured;           // a fill was seen since the reset
    uint32_t seen;           // frames since the reset, up to the settling time
    double settleFirst;      // the settling time's first reading
    double smoothedFill;     // sample frames
    double targetFill;       // the fill once settled, kept from then on
    double owed;             // sample frames owed (+) or in excess (-), fractional
    double learnt;           // the clocks' difference the loop has learnt, as a slip ratio
    int64_t slips;           // frames made longer (+1 each) or shorter (-1 each) since the reset
    uint8_t out[kClockFollowMaxBytes];
};

// Forgets the fill, the target and the clocks learnt: a stream (re)started, or nobody takes its
// frames.
void ClockFollowReset(ClockFollow *f);

// A frame of `frames` sample frames of `channels` channels in the AUDIODEV_SAMPLE_* format, and
// how long what was written before it takes to reach the sink's output right now, in sample
// frames (negative: no reading now). *out gets the frame to write (the input itself or one a
// sample frame longer or shorter in the follower's buffer); the result is its length in sample
// frames.
uint32_t ClockFollowProcess(ClockFollow *f, uint32_t format, uint32_t channels, const void *in, uint32_t frames,
                            int64_t fillFrames, const void **out);

#endif
