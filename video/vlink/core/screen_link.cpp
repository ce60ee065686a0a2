#include "screen_link.h"

int VlinkScreenFilterWindows(uint32_t imgNo, unsigned count, const unsigned *windows, bool add)
{
    (void)imgNo;
    (void)count;
    (void)windows;
    (void)add;
    return 1;
}

int VlinkScreenCapturePicture(uint32_t imgNo, const TagVyraVideoSnapshotStorage &storage, bool *standAlone)
{
    (void)imgNo;
    (void)storage;
    *standAlone = true;
    return 1;
}
