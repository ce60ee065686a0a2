// The render window and what its two drawing files share.
#ifndef VYRA_RENDER_WINDOW_H
#define VYRA_RENDER_WINDOW_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

#include <vector>

#include "vyra_render.h"

struct VyraRenderWindow {
    Display *display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    Visual *visual = nullptr;
    int depth = 0;
    bool shmAvailable = false;
    // The canvas: shared memory while it could be had, else plain memory.
    XImage *image = nullptr;
    XShmSegmentInfo shm{};
    bool shared = false;
    std::vector<uint8_t> plain;
    uint32_t width = 0;
    uint32_t height = 0;
    // XRender state of the composited drawing.
    bool xr = false;
    XRenderPictFormat *windowFormat = nullptr;
    Picture windowPicture = 0;
    Pixmap back = 0;
    Picture backPicture = 0;
    uint32_t backWidth = 0;
    uint32_t backHeight = 0;
    Pixmap frame = 0;
    Picture framePicture = 0;
    GC frameGc = nullptr;
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
    Pixmap mark = 0;
    Picture markPicture = 0;
    GC markGc = nullptr;
    uint32_t markWidth = 0;
    uint32_t markHeight = 0;
    // GL ES state of the first device renderer.
    void *eglDisplay = nullptr;
    void *eglContext = nullptr;
    void *eglSurface = nullptr;
    unsigned glProgram = 0;
    unsigned glPicture = 0;
    unsigned glMark = 0;
    bool glBlend = false;
    bool glOnProcessor = false; // the context's rasterizer is software
    uint32_t glWidth = 0;
    uint32_t glHeight = 0;
};


// Sends what is queued, waits for the server and answers the first error since the last call.
int RenderSyncError(Display *d);
// Waits until the server has drawn what was sent (and read a shared canvas, which the next
// picture may then overwrite): OK, noted as presented in the picture trace; WINDOW_GONE; ERR.
int RenderPresented(Display *d);
// Frees the XRender objects of a window.
void RenderXrRelease(VyraRenderWindow *win);

#endif
