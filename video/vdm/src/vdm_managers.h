// The managers behind the interface's exports: the virtual camera on vo port 52 and the
// virtual display on vi port 99.
#ifndef VDM_MANAGERS_H
#define VDM_MANAGERS_H

#include <cstdint>

#include "vdm_internal.h"

int VirtualCameraOpen(uint32_t port, VdmRegisterFunctionParam callbacks);
int VirtualCameraClose(uint32_t port);
int VirtualCameraProcessFrame(uint32_t port, const void *data, uint32_t length);
// Init of the virtual display with the port callbacks (0).
int VdmVirtualDisplayInit(VdmRegisterFunctionParam param);
int VdmVirtualDisplayOpen();
int VdmVirtualDisplayClose();
// 2 while the virtual display is open, else 0.
uint32_t VdmVirtualDisplayGetId();
// Whether the X server offers the monitor objects the virtual display is made of.
bool VdmVirtualDisplayDriverInstalled();

#endif
