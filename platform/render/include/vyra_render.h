/*
 * libvyra_render: what the capture graph's window renderers draw with on this machine. A render
 * window is one X connection of its own (DISPLAY) bound to one X window id: the window's size,
 * a window-sized canvas of 32-bit pixels (bytes B, G, R, A; MIT-SHM shared memory when the
 * server offers it, plain memory otherwise) and the copy of the canvas to the window
 * (XShmPutImage, else XPutImage) in one step, so the window never shows half a picture.
 *
 * X errors on a render window's connection are results of the call that caused them (the
 * library's error handler takes them; errors of other connections go on to the handler that was
 * installed before). A window is used by one thread at a time; different windows may be used
 * from different threads.
 */
#ifndef VYRA_RENDER_H
#define VYRA_RENDER_H

#include <stdint.h>

#include "libvyra_render_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VYRA_RENDER_OK 0
#define VYRA_RENDER_ERR (-1)        /* null argument, no server, a request the server refused */
#define VYRA_RENDER_WINDOW_GONE (-3) /* the window id names no window (any more) */
#define VYRA_RENDER_NO_LIBRARY (-4)  /* the GL ES libraries are not installed */
#define VYRA_RENDER_DEVICE_LOST (-5) /* the GL context was lost: release and init again */

typedef struct VyraRenderWindow VyraRenderWindow;

/* Log lines of the library; level 1 error, 2 warning, 3 info. One function for the process. */
typedef void (*VyraRenderLogFunc)(int level, const char *text);
VYRA_RENDER_API void VyraRenderSetLogFunc(VyraRenderLogFunc func);

/* Opens a connection for drawing into window: OK, ERR (no server, a screen whose pixels are not
 * 32-bit B, G, R words), WINDOW_GONE. */
VYRA_RENDER_API int VyraRenderOpen(uint32_t window, VyraRenderWindow **out);
VYRA_RENDER_API void VyraRenderClose(VyraRenderWindow *win);

/* The window's client size: OK, WINDOW_GONE, ERR. */
VYRA_RENDER_API int VyraRenderGetSize(VyraRenderWindow *win, uint32_t *width, uint32_t *height);

/* The canvas for a picture of width x height (the window's size for VyraRenderPresent, or the
 * frame's for VyraRenderXrDraw, which then has the server read it from shared memory): its pixels
 * and row stride in bytes. The canvas is kept while the size stays; its content is what the
 * caller last wrote. OK or ERR. */
VYRA_RENDER_API int VyraRenderCanvas(VyraRenderWindow *win, uint32_t width, uint32_t height, uint8_t **pixels,
                                     uint32_t *stride);
/* Copies the canvas to the window and waits until the server has it: OK, WINDOW_GONE, ERR. */
VYRA_RENDER_API int VyraRenderPresent(VyraRenderWindow *win);
/* 1 when the canvas lives in shared memory. */
VYRA_RENDER_API int VyraRenderIsShared(const VyraRenderWindow *win);

#ifdef __cplusplus
}
#endif

/* ---- Composited drawing through XRender (the second device renderer) ---------------------- *
 * The picture is scaled bilinearly into its placement, the rest of the window is black, and an
 * optional window-sized watermark (premultiplied B, G, R, A) is laid over the picture's band:
 * horizontally each of the three spans (left of the picture, the picture, right of it) shows
 * the matching span of the watermark, vertically the watermark's whole height is squeezed into
 * the picture's height. Everything is composed off-screen and copied to the window at once; a
 * picture without a watermark that covers the whole window is drawn to it in one composite. A
 * frame that is the window's canvas (VyraRenderCanvas of the frame's size) reaches the server
 * through shared memory, and when it is the window's size and placed on it exactly, it is copied
 * into the window as it is. */
#ifdef __cplusplus
extern "C" {
#endif

/* OK when the server offers XRender for the window's visual, ERR otherwise. */
VYRA_RENDER_API int VyraRenderXrInit(VyraRenderWindow *win);
/* Keeps the watermark (width x height, premultiplied) for the draws that ask for it: OK or ERR. */
VYRA_RENDER_API int VyraRenderXrSetWatermark(VyraRenderWindow *win, const uint8_t *pixels, uint32_t width,
                                             uint32_t height, uint32_t stride);
/* Draws frame (32-bit B, G, R words, fw x fh, fstride bytes per row) into the window of
 * wndWidth x wndHeight at the placement (left, top, right, bottom; may reach outside), with the
 * watermark when watermark is nonzero and one is kept. OK, WINDOW_GONE, ERR (the server refused
 * a step). */
VYRA_RENDER_API int VyraRenderXrDraw(VyraRenderWindow *win, uint32_t wndWidth, uint32_t wndHeight,
                                     const uint8_t *frame, uint32_t fw, uint32_t fh, uint32_t fstride, float left,
                                     float top, float right, float bottom, int watermark);

#ifdef __cplusplus
}
#endif

/* ---- GL ES 2 over EGL (the first device renderer) ------------------------------------------ *
 * A window-sized picture texture, into which the caller copies the picture at its box, drawn as
 * one full-window quad; with a watermark texture of the window's size blended over it by its
 * alpha: out = picture x (1 - a) + watermark x a. libEGL.so.1 and libGLESv2.so.2 are opened at the
 * first call. */
#ifdef __cplusplus
extern "C" {
#endif

/* OK, NO_LIBRARY, ERR (no GL ES 2 context and window surface for the window). */
VYRA_RENDER_API int VyraRenderGlInit(VyraRenderWindow *win);
/* 1 when the window's GL ES context rasterizes on the processor (llvmpipe, softpipe and the like),
 * 0 when it draws on a graphics device or no context is made. */
VYRA_RENDER_API int VyraRenderGlOnProcessor(const VyraRenderWindow *win);
/* Frees context, surface and textures; VyraRenderGlInit may make them again. */
VYRA_RENDER_API void VyraRenderGlRelease(VyraRenderWindow *win);
/* (Re)builds the pipeline for a window of width x height, with the watermark blend when watermark
 * is nonzero; the picture texture starts black. OK, ERR, DEVICE_LOST. */
VYRA_RENDER_API int VyraRenderGlBuild(VyraRenderWindow *win, uint32_t width, uint32_t height, int watermark);
/* The watermark texture (B, G, R, A rows of width x 4 bytes; null: transparent). OK, ERR,
 * DEVICE_LOST. */
VYRA_RENDER_API int VyraRenderGlSetWatermark(VyraRenderWindow *win, const uint8_t *pixels, uint32_t width,
                                             uint32_t height);
/* Copies pixels (B, G, R, A, stride bytes per row) into the picture texture at the box and
 * presents: OK, ERR, DEVICE_LOST, WINDOW_GONE. */
VYRA_RENDER_API int VyraRenderGlDraw(VyraRenderWindow *win, const uint8_t *pixels, uint32_t stride, uint32_t left,
                                     uint32_t top, uint32_t right, uint32_t bottom);

#ifdef __cplusplus
}
#endif

#endif
