// The layer's side of the engine's frame functions: emptying the block at start-up and the
// decoded-frame hand-over into the graph.
#ifndef OSV_FRAME_CALLBACKS_H
#define OSV_FRAME_CALLBACKS_H

#include "vyra_video_os_callbacks.h"

// Empties all ten entries (start-up, before the engine registers).
void OsvClearFrameCallbacks();

// Hands a decoded picture to the decoder node of the input port: the library's result, 0xFFF000
// (not taken) included; 1 for a null frame or a port without a node.
int OsvDecProcessBuffer(unsigned imgNo, unsigned viPort, void *frame);

#endif
