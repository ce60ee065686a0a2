// The drawing calls of the window renderers, through one table so that tests can make a step
// fail (a window that cannot be opened, a device renderer the machine lacks) on a real server.
#ifndef VLINK_RENDER_BACKEND_H
#define VLINK_RENDER_BACKEND_H

#include <cstdint>

#include "vyra_render.h"

class OsvGraphicBuffer;

struct VlinkRenderBackend {
    int (*open)(uint32_t window, VyraRenderWindow **out);
    void (*close)(VyraRenderWindow *win);
    int (*getSize)(VyraRenderWindow *win, uint32_t *width, uint32_t *height);
    int (*canvas)(VyraRenderWindow *win, uint32_t width, uint32_t height, uint8_t **pixels, uint32_t *stride);
    int (*present)(VyraRenderWindow *win);
    // Whether a device renderer ("d3d11": GL ES over EGL, "d3d9": XRender) may be tried for the
    // window: 0, or -1 when this build has none.
    int (*deviceInit)(const char *kind, uint32_t window);
    // Draws one frame with that device renderer: 0, or negative when drawing failed.
    int (*deviceDraw)(const char *kind, uint32_t window, OsvGraphicBuffer *frame);
    // The composited drawing of the second device renderer.
    int (*xrInit)(VyraRenderWindow *win);
    int (*xrSetWatermark)(VyraRenderWindow *win, const uint8_t *pixels, uint32_t width, uint32_t height,
                          uint32_t stride);
    int (*xrDraw)(VyraRenderWindow *win, uint32_t wndWidth, uint32_t wndHeight, const uint8_t *frame, uint32_t fw,
                  uint32_t fh, uint32_t fstride, float left, float top, float right, float bottom, int watermark);
    // GL ES over EGL, the first device renderer.
    int (*glInit)(VyraRenderWindow *win);
    void (*glRelease)(VyraRenderWindow *win);
    int (*glBuild)(VyraRenderWindow *win, uint32_t width, uint32_t height, int watermark);
    int (*glSetWatermark)(VyraRenderWindow *win, const uint8_t *pixels, uint32_t width, uint32_t height);
    int (*glDraw)(VyraRenderWindow *win, const uint8_t *pixels, uint32_t stride, uint32_t left, uint32_t top,
                  uint32_t right, uint32_t bottom);
    // 1 when the window's GL ES context rasterizes on the processor.
    int (*glOnProcessor)(const VyraRenderWindow *win);
};

const VlinkRenderBackend &VlinkRenderBackendGet();
// Null restores the real calls.
void VlinkSeamSetRenderBackend(const VlinkRenderBackend *backend);

#endif
