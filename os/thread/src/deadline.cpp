/*
 * Adds a relative time-out to a clock reading and carries whole seconds, so that a normalised
 * reading gives a normalised deadline.
 */
#include "deadline.h"

namespace vyra::os_thread {

namespace {
constexpr long kUsPerSec = 1000000;
constexpr long kNsPerSec = 1000000000;
constexpr long kNsPerUs = 1000;
}  // namespace

struct timespec WallDeadline(const struct timespec &now, uint32_t us)
{
    struct timespec abs = now;
    abs.tv_sec += static_cast<time_t>(us / kUsPerSec);
    abs.tv_nsec += static_cast<long>(us % kUsPerSec) * kNsPerUs;
    // One carry is enough, since both parts are below a second.
    if (abs.tv_nsec >= kNsPerSec) {
        abs.tv_sec += 1;
        abs.tv_nsec -= kNsPerSec;
    }
    return abs;
}

struct timespec MonotonicDeadline(const struct timespec &now, uint32_t us)
{
    // 999999 us plus a time-out of 1500000 gives micro 1499999: two seconds are added and 499999
    // us remain.
    long micro = now.tv_nsec / kNsPerUs + static_cast<long>(us % kUsPerSec);
    struct timespec abs {};
    abs.tv_sec = now.tv_sec + static_cast<time_t>(us / kUsPerSec) + static_cast<time_t>(micro / kUsPerSec);
    abs.tv_nsec = (micro % kUsPerSec) * kNsPerUs;
    return abs;
}

}  // namespace vyra::os_thread
