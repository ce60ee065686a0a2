// Seam of the time-of-day text: tests set the time it reads.
#ifndef MEDIA_TIMER_INTERNAL_H
#define MEDIA_TIMER_INTERNAL_H

#include "vyra_os_time.h"

typedef void (*MediaTimeExSeam)(OsTimeEx *t);
// Null restores the OS layer's clock.
void MediaTimeExSetForTest(MediaTimeExSeam seam);

#endif
