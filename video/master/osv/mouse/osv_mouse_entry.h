// The mouse entry points of the layer that the input/output logic calls; no graph library
// record in here, so the logic's sources can include it.
#ifndef OSV_MOUSE_ENTRY_H
#define OSV_MOUSE_ENTRY_H

#include <cstdint>

// Each calls the layer's mouse operation (OSV_OpenMouse, OSV_CloseMouse, OSV_SetMouseDisplay,
// OSV_ShowLocalMouse, the three local-mouse ones, OSV_UploadLocalMouse); start, stop, display,
// show and upload name a failure once more. param: the logic's pair {frame rate, shape}.
struct VyraVideoMouseParam;
int OsvMouseStart(uint32_t mouse);
int OsvMouseStop(uint32_t mouse);
int OsvSetMouseDisplay(uint32_t display);
int OsvSetMouseShowEnable(uint32_t mouse, uint32_t enable);
int OsvSetLocalMouseIndependent(uint32_t mouse, uint32_t independent);
int OsvSetLocalMouseParam(uint32_t mouse, const VyraVideoMouseParam *param);
int OsvAttachLocalMouse2Vi(uint32_t mouse, uint32_t viPort);
int OsvSetLocalMouseQueHandle(uint32_t mouse, uint32_t queHandle);

#endif
