// What the library asks of the video engine it is linked against.
#ifndef VLINK_ENGINE_LINK_H
#define VLINK_ENGINE_LINK_H

// Whether the engine preloads the hardware encoder's default parameters (0 or 1).
int VlinkEnginePreloadHwEncRes();
// Tests answer the query themselves: 0 or 1, or -1 to ask the engine again.
void VlinkSeamSetPreloadHwEncRes(int answer);

#endif
