// What the library's interface asks of the desktop input node (the screen capture node of
// screen/), by image number.
#ifndef VLINK_SCREEN_LINK_H
#define VLINK_SCREEN_LINK_H

#include <cstdint>

#include "vlink_records.h"

// The answer of a node operation when no screen node is registered under the image number.
constexpr int kVlinkScreenNoNode = -1;

// 0 when the registered screen node of imgNo took the windows; 1 when there is none.
int VlinkScreenFilterWindows(uint32_t imgNo, unsigned count, const unsigned *windows, bool add);
// One still picture from the screen node of imgNo, or from a stand-alone one made for the call
// (*standAlone then true): 0 or 1.
int VlinkScreenCapturePicture(uint32_t imgNo, const TagVyraVideoSnapshotStorage &storage, bool *standAlone);

// Cursor parameters of the registered screen node of imgNo: 0, 1 when the node refused, or
// kVlinkScreenNoNode.
int VlinkScreenSetMouseParam(uint32_t imgNo, const VlinkMouseParam &param);
int VlinkScreenGetMouseParam(uint32_t imgNo, VlinkMouseParam &param);
// Cursor parameters kept by image number for a screen node that starts later: saving always
// answers 0; reading answers 1 (logged) when nothing was saved for imgNo.
int VlinkScreenSaveGlobalMouseParam(uint32_t imgNo, const VlinkMouseParam &param);
int VlinkScreenGetGlobalMouseParam(uint32_t imgNo, VlinkMouseParam &param);

#endif
