/*
 * Internal seam of the time library: the one step that changes the machine's clock.
 * Tests install a recorder here so that setting the system time is exercised without
 * touching the real clock. Not part of the public interface.
 */
#ifndef VYRA_OS_TIME_SEAM_H
#define VYRA_OS_TIME_SEAM_H

#include <time.h>

namespace vyra::os_time {

/* Sets the wall clock; 0 on success, -1 when refused. */
using SetClockFn = int (*)(const struct timespec *wall);

/* Installs fn (null restores the real clock_settime step); returns the previous one. */
SetClockFn SetClockSeam(SetClockFn fn);

}  // namespace vyra::os_time

#endif
