// The cursor interface of the ODM builds: remote pointers (and the local one, mouse id 200)
// drawn from the built-in pointer images through the OS adaptation hooks. This platform never
// reports an ODM build, so only tests that set the system kind reach it.
#ifndef VLINK_MOUSE_INTERFACE_LINK_H
#define VLINK_MOUSE_INTERFACE_LINK_H

#include "vlink_records.h"

int VideoVlinkMouseInit();
int VideoVlinkMouseSetParam(unsigned mouseId, const VlinkMouseParam *param);
int VideoVlinkMouseStart(unsigned mouseId);
int VideoVlinkMouseStop(unsigned mouseId);
int VideoVlinkShowMouse(unsigned mouseId, VyraVideoMouseRenderParam *param);
int VideoVlinkSetMousePosition(int x, int y);
int VideoVlinkUploadLocalMouse(unsigned mouseId, unsigned upload);
int VideoVlinkSetDispParam(unsigned displayId, unsigned width, unsigned height, unsigned frameRate);

#endif
