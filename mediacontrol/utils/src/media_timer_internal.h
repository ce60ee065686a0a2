// Seams of the time-of-day text and of the timer's waiting: tests set the time it reads and
// count the time the timer waits.
#ifndef MEDIA_TIMER_INTERNAL_H
#define MEDIA_TIMER_INTERNAL_H

#include "vyra_os_time.h"

typedef void (*MediaTimeExSeam)(OsTimeEx *t);
// Null restores the OS layer's clock.
void MediaTimeExSetForTest(MediaTimeExSeam seam);

// The timer thread's sleep of one slice of its interval (milliseconds); tests count the time
// waited instead of sleeping it. Null restores the real sleep.
typedef void (*MediaTimerSleepSeam)(int ms);
void MediaTimerSleepSetForTest(MediaTimerSleepSeam seam);

#endif
