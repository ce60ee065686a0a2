// Test seams of the crash dump: the clock the file name is made from and the folder dumps go to
// (in place of the paths helper's log folder). Set them before setCrashFilter(true).
#ifndef CORVALINK_CRASH_SEAM_H
#define CORVALINK_CRASH_SEAM_H

#include <time.h>

namespace corvalink::crash {

void SetCrashClockSeam(time_t (*clock)());
void SetLogFolderSeam(const char *folder);

}  // namespace corvalink::crash

#endif
