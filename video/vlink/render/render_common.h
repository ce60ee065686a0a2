// Steps the window renderers share: the frame statistics record, the window pointer of the log
// lines and copying the render parameters.
#ifndef VLINK_RENDER_COMMON_H
#define VLINK_RENDER_COMMON_H

#include <cstdint>
#include <string>

#include "vyra_video_vlink_render.h"

// Statistics of one renderer ("render_gdi", "render_d3d11", ...) for owner; 0 when none.
uintptr_t RenderStatCreate(const char *name, uint32_t owner);
void RenderStatDelete(uintptr_t &stat);
// A window id as the pointer the log lines print.
inline const void *WndPtr(uint32_t window)
{
    return reinterpret_cast<const void *>(static_cast<uintptr_t>(window));
}
// The watermark text as a string: at most the field, whether or not it ends in NUL.
std::string RenderWatermarkText(const JbxvRenderParams &params);

struct RenderFrameMarks;
class OsvGraphicBuffer;

// Converts an I420 frame to 32-bit B, G, R pixels at at (stride bytes per row), memory that is not
// a frame of its own (a window's canvas): 0, or nonzero when it did not convert.
int RenderConvertInto(OsvGraphicBuffer *frame, uint8_t *at, uint32_t stride);

// The pacing of the device renderers, on the caller's thread: ordinary frames at most every
// 16 ms (the caller sleeps the rest), background-marked frames thinned to about one per 45 ms.
class RenderPacer {
public:
    // true: draw the frame now; false: skip it (the frame's result is 0).
    bool Pace(const RenderFrameMarks &marks);

private:
    uint64_t m_lastDrawn = 0;
    uint64_t m_accumulator = 0;
};

#endif
