// What the library's interface asks of the desktop input node. The node itself comes with the
// screen capture; until then no screen node is ever registered and a stand-alone one captures
// nothing, which these calls answer.
#ifndef VLINK_SCREEN_LINK_H
#define VLINK_SCREEN_LINK_H

#include <cstdint>

#include "vlink_records.h"

// 0 when the registered screen node of imgNo took the windows; 1 when there is none.
int VlinkScreenFilterWindows(uint32_t imgNo, unsigned count, const unsigned *windows, bool add);
// One still picture from the screen node of imgNo, or from a stand-alone one made for the call
// (*standAlone then true): 0 or 1.
int VlinkScreenCapturePicture(uint32_t imgNo, const TagVyraVideoSnapshotStorage &storage, bool *standAlone);

#endif
