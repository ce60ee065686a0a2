// What the layer's start-up sets for the configuration entry points: the processor record, the
// terminal type and the initialised flag; and the output-mode step it forwards to the library.
#ifndef OSV_PORT_CFG_INTERNAL_H
#define OSV_PORT_CFG_INTERNAL_H

#include <cstdint>
#include <string>

#include "vyra_video_os_config.h"

// Stores the processor record (marked filled).
void OsvStoreCpuInfo(const VyraVideoCpuInfo &info);
void OsvSetTermType(uint32_t termType);
void OsvSetInitStatus(bool initialised);
int OSV_SetOutputDisplayModeProc(int displayMode, int frameRate);

// The colour-bar picture of test ports: the device's picture path kept under the product's data
// root.
std::string OsvColorBarPicturePath();

// The counters of the slave enable requests (for the debug commands and tests).
uint16_t OsvGetEnableCount();
uint32_t OsvGetEnableFailedCount();
uint32_t OsvGetEnableTimeOutTimes();

#endif
