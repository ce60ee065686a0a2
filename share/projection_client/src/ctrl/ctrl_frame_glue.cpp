/*
 * Hands the text check of device bodies to the library's core.
 */
#include "ctrl_frame_glue.h"

bool CtrlFrameBodyIsText(const uint8_t *text, uint32_t length)
{
    return ProjectionClientCheckJsonText(reinterpret_cast<const char *>(text), length);
}
