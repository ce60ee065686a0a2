// The library's clock and sleeper, and the system kind, behind one seam so that tests drive the
// long waits (the no-stream watchdog's seconds, the decoder's three-minute rate report) on their
// own time.
#ifndef VLINK_CLOCK_H
#define VLINK_CLOCK_H

#include <cstdint>

struct VlinkClockSeam {
    uint64_t (*nowNs)(void); // monotonic
    void (*sleepMs)(uint32_t ms);
    int (*systemOs)(void);
};

uint64_t VlinkNowNs();
uint64_t VlinkNowMs();
void VlinkSleepMs(uint32_t ms);
int VlinkSystemOs();
// Null restores the real clock, sleep and system kind.
void VlinkSeamSetClock(const VlinkClockSeam *seam);

#endif
