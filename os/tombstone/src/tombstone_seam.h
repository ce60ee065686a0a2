// Test seams of the crash handler: hand a made-up failure to the watchdog without ending the
// process, count the failures handed over, and fix the clock the dump names are made from.
// Not part of the interface; tests reach them through the library's objects.
#ifndef VYRA_OS_TOMBSTONE_SEAM_H
#define VYRA_OS_TOMBSTONE_SEAM_H

#include <stdint.h>
#include <time.h>

namespace vyra::tombstone {

// Hands a failure of the given kind (OS_TOMBSTONE_*) over from the calling thread, as the
// handler of that kind does, and returns once the watchdog has handled it.
void HandOverForTest(int kind);
// Failures handed over to the watchdog since the process started.
uint32_t HandOverCountForTest();
// Wall-clock seconds the dump names are made from (null: the system clock).
void SetDumpClockSeam(time_t (*clock)());

} // namespace vyra::tombstone

#endif
