// The capturers' connection to the desktop: a session of the X11 capture layer, opened through
// one seam so tests can hand out fake sessions.
#ifndef VLINK_SCREEN_SESSION_H
#define VLINK_SCREEN_SESSION_H

#include "vyra_screencap.h"

// A new session, or null (logged). The library's log receives the capture layer's lines.
VyraScrSession *VlinkScreenOpenSession();
// Ends a session opened by VlinkScreenOpenSession.
void VlinkScreenCloseSession(VyraScrSession *session);
// Null restores the real desktop. The opener is called for every new session and the closer
// (when set) instead of closing one; a test hands out and keeps its own fake sessions.
typedef VyraScrSession *(*VlinkScreenSessionOpener)(void *ctx);
typedef void (*VlinkScreenSessionCloser)(void *ctx, VyraScrSession *session);
void VlinkScreenSeamSetSessionOpener(VlinkScreenSessionOpener opener, VlinkScreenSessionCloser closer, void *ctx);

#endif
