// The engine clock on a virtual time line for tests: now is a number the test moves on, and a
// sleep moves it on by the time asked. Set with AudClockSetSeam(&audtest::kVirtualClock).
#ifndef ENGINE_VIRTUAL_CLOCK_H
#define ENGINE_VIRTUAL_CLOCK_H

#include <cstdint>

#include "aud_clock.h"

namespace audtest {

inline uint64_t &VirtualNowMs()
{
    static uint64_t now = 100000;
    return now;
}

inline uint64_t VirtualClockNow(void *)
{
    return VirtualNowMs();
}

inline void VirtualClockSleep(void *, uint32_t ms)
{
    VirtualNowMs() += ms;
}

inline const AudClockOps kVirtualClock{VirtualClockNow, VirtualClockSleep, nullptr};

}  // namespace audtest

#endif
