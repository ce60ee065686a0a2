// The cursor interface of the ODM builds (remote pointers drawn from built-in images). It comes
// with the built-in cursor images; until then each call refuses with 1 and a log line. This
// platform never reports an ODM build, so only tests that set the system kind reach it.
#ifndef VLINK_MOUSE_INTERFACE_LINK_H
#define VLINK_MOUSE_INTERFACE_LINK_H

#include "vlink_records.h"

int VideoVlinkMouseSetParam(unsigned mouseId, const VlinkMouseParam *param);
int VideoVlinkMouseStart(unsigned mouseId);
int VideoVlinkMouseStop(unsigned mouseId);
int VideoVlinkShowMouse(unsigned mouseId, VyraVideoMouseRenderParam *param);

#endif
