/*
 * Absolute deadlines of the timed condition waits, as pure functions of the clock
 * reading and the relative time-out, so the carry rules can be checked on their own.
 */
#ifndef VYRA_OS_THREAD_DEADLINE_H
#define VYRA_OS_THREAD_DEADLINE_H

#include <stdint.h>
#include <time.h>

namespace vyra::os_thread {

/* Wall-clock deadline: seconds + us / 1000000 and nanoseconds + (us mod 1000000) * 1000,
 * with one second carried when the nanoseconds reach 1000000000. */
struct timespec WallDeadline(const struct timespec &now, uint32_t us);

/* Monotonic deadline, kept to whole microseconds: the reading's microseconds plus
 * us mod 1000000 carry into the seconds. */
struct timespec MonotonicDeadline(const struct timespec &now, uint32_t us);

}  // namespace vyra::os_thread

#endif
