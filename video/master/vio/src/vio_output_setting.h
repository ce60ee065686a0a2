// The output engine setting: every output engine's image (or its backup) turned into its OS
// output configuration, and the pointer entries of the physical outputs.
#ifndef VIDEO_VIO_OUTPUT_SETTING_H
#define VIDEO_VIO_OUTPUT_SETTING_H

#include <atomic>
#include <cstdint>

#include "vio_logic_state.h"

// Configures one output from an image (enabled or not).
void VIO_LogicCtrlSetOutport(uint32_t outEngNo, tagVIO_S_IMAGE_INFO *image);
// Rebuilds the pointer entries from the physical outputs' real images, under the mouse lock.
void VIO_LogicCtrlSetMouseConfig();

#endif
