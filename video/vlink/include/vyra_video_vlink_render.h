/*
 * The capture graph library's render interface: the records a renderer is created and driven
 * with, the placement of a picture in a window, and the five functions that create, feed, stop,
 * re-parameterise and delete the render manager of one window. C linkage; several calls take C++
 * references, which is sound because the engine and this library are built by the same compiler.
 *
 * Results of drawing: 0 drawn (or skipped by the renderer's pacing), -1 failure, -2 status error,
 * -3 the window no longer exists. The other calls answer 0 or -1.
 *
 * Windows are X window ids (they fit the records' 32-bit window fields).
 */
#ifndef VYRA_VIDEO_VLINK_RENDER_H
#define VYRA_VIDEO_VLINK_RENDER_H

#include <cstddef>
#include <cstdint>

#include "libvyra_video_vlink_export.h"

class OsvGraphicBuffer;
class DevRenderManager;

/* Render modes of a channel record; any other value is drawn like JBXV_RENDER_GDI. */
enum JbxvRenderMode : int32_t {
    JBXV_RENDER_GDI = 10,
    JBXV_RENDER_D3D9 = 11,
    JBXV_RENDER_AUTO = 13, /* the best renderer the machine offers, falling back in order */
};

/* Placement of a picture: 0 fill, 1 fill within the shape tolerance else adapt, 2 and 5 crop,
 * 3 natural size at the top-left corner, 4, 6 and any other value adapt. */
typedef int32_t JbxvAspectRatioMode;

/* Render parameters, copied whole by the receiver (288 bytes, no pointers). */
struct JbxvRenderParams {
    int32_t aspectRatioMode;   /* JbxvAspectRatioMode */
    uint8_t reserved4[8];
    uint32_t subWindowFlag;    /* 0 or 1; no renderer reads it */
    uint8_t reserved16[4];
    uint8_t waterMarkEnable;   /* nonzero: draw the text watermark */
    char waterMarkText[256];   /* NUL-terminated, at most 255 bytes */
    uint32_t carriedA;         /* passed through from the channel parameters */
    uint32_t carriedB;
};
static_assert(sizeof(JbxvRenderParams) == 288, "render parameters are 288 bytes");
static_assert(offsetof(JbxvRenderParams, subWindowFlag) == 12, "sub-window flag");
static_assert(offsetof(JbxvRenderParams, waterMarkEnable) == 20, "watermark switch");
static_assert(offsetof(JbxvRenderParams, waterMarkText) == 21, "watermark text");
static_assert(offsetof(JbxvRenderParams, carriedA) == 280, "carried value A");
static_assert(offsetof(JbxvRenderParams, carriedB) == 284, "carried value B");

/* The software output channel record a render manager and its renderer are created with. */
struct tagOS_S_SOFT_VO_CHN_PARAM {
    int32_t renderMode;        /* JbxvRenderMode */
    uint32_t channelId;        /* names the renderer's frame statistics */
    uint32_t window;           /* the X window drawn into */
    JbxvRenderParams params;   /* initial render parameters */
};
static_assert(sizeof(tagOS_S_SOFT_VO_CHN_PARAM) == 300, "channel record is 300 bytes");
static_assert(offsetof(tagOS_S_SOFT_VO_CHN_PARAM, params) == 12, "render parameters");

/* Source width, height, window width, height (pixels). */
struct RenderSize {
    uint32_t srcWidth;
    uint32_t srcHeight;
    uint32_t wndWidth;
    uint32_t wndHeight;
};

/* Window coordinates (origin top-left; may lie outside the window) and the integer size. A zero
 * source or window dimension gives the empty placement {0, 0, 0, 0}, 0 x 0. */
struct RenderRect {
    float left;
    float top;
    float right;
    float bottom;
    int32_t width;
    int32_t height;
};
static_assert(sizeof(RenderRect) == 24, "placement is 24 bytes");

extern "C" {

/* ---- Placement: each always 0 ---- */
VYRA_VIDEO_VLINK_API int RenderGetRenderPos(RenderSize size, RenderRect &rect, JbxvAspectRatioMode mode);
VYRA_VIDEO_VLINK_API int RenderGetPosNone(RenderSize size, RenderRect &rect);
VYRA_VIDEO_VLINK_API int RenderGetPosOrg(RenderSize size, RenderRect &rect);
VYRA_VIDEO_VLINK_API int RenderGetPosAdapt(RenderSize size, RenderRect &rect);
VYRA_VIDEO_VLINK_API int RenderGetPosCrop(RenderSize size, RenderRect &rect);

/* ---- Render managers ---- */
/* 0 and the manager in *out; -1 with *out untouched when no renderer could be made. */
VYRA_VIDEO_VLINK_API int VyraVideoRenderCreate(tagOS_S_SOFT_VO_CHN_PARAM *param, DevRenderManager **out);
/* The renderer's result; 0 for a null manager (logged). The caller keeps its frame reference. */
VYRA_VIDEO_VLINK_API int VyraVideoRenderFrame(DevRenderManager *manager, OsvGraphicBuffer *frame);
VYRA_VIDEO_VLINK_API int VyraVideoRenderStop(DevRenderManager *manager);
VYRA_VIDEO_VLINK_API int VyraVideoRenderDelete(DevRenderManager *manager);
VYRA_VIDEO_VLINK_API int VyraVideoRenderSetParams(DevRenderManager *manager, JbxvRenderParams &params);

} /* extern "C" */

#endif
