// Composited drawing through XRender: the picture in a pixmap of its own size (from the shared
// canvas when it is there), scaled bilinearly into an off-screen pixmap of the window's size, the
// watermark laid over it, one copy to the window; or, covering the window without a watermark,
// scaled straight into the window.
#include <X11/extensions/Xrender.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render_window.h"

namespace {

void FreePicture(Display *d, Picture &p)
{
    if (p != 0) {
        XRenderFreePicture(d, p);
        p = 0;
    }
}

void FreePixmap(Display *d, Pixmap &p)
{
    if (p != 0) {
        XFreePixmap(d, p);
        p = 0;
    }
}

void FreeGc(Display *d, GC &gc)
{
    if (gc != nullptr) {
        XFreeGC(d, gc);
        gc = nullptr;
    }
}

// A pixmap of depth with its picture in format, and a GC for uploads.
bool MakeSurface(VyraRenderWindow *win, uint32_t w, uint32_t h, int depth, XRenderPictFormat *format, Pixmap &pix,
                 Picture &pic, GC *gc)
{
    pix = XCreatePixmap(win->display, win->window, w, h, static_cast<unsigned>(depth));
    pic = XRenderCreatePicture(win->display, pix, format, 0, nullptr);
    if (gc != nullptr) {
        *gc = XCreateGC(win->display, pix, 0, nullptr);
    }
    return RenderSyncError(win->display) == Success;
}

// Uploads 32-bit rows into a pixmap of the same size.
void Upload(VyraRenderWindow *win, Pixmap pix, GC gc, int depth, const uint8_t *pixels, uint32_t w, uint32_t h,
            uint32_t stride)
{
    Visual *visual = win->visual;
    XImage *img = XCreateImage(win->display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                               const_cast<char *>(reinterpret_cast<const char *>(pixels)), w, h, 32,
                               static_cast<int>(stride));
    if (img == nullptr) {
        return;
    }
    XPutImage(win->display, pix, gc, img, 0, 0, 0, 0, w, h);
    img->data = nullptr; // the caller's memory
    XDestroyImage(img);
}

// Dest pixels (x, y) of the region read the source at (sx * (x - dx0) + ox, sy * (y - dy0) + oy).
void ScaledComposite(Display *d, int op, Picture src, Picture dst, double dx0, double dy0, double sx, double sy,
                     double ox, double oy, int x0, int y0, int x1, int y1)
{
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    // Local coordinates start at the region's corner: the transform takes them to the source.
    XTransform t{};
    t.matrix[0][0] = XDoubleToFixed(sx);
    t.matrix[0][2] = XDoubleToFixed(sx * (x0 - dx0) + ox);
    t.matrix[1][1] = XDoubleToFixed(sy);
    t.matrix[1][2] = XDoubleToFixed(sy * (y0 - dy0) + oy);
    t.matrix[2][2] = XDoubleToFixed(1.0);
    XRenderSetPictureTransform(d, src, &t);
    XRenderComposite(d, op, src, None, dst, 0, 0, 0, 0, x0, y0, static_cast<unsigned>(x1 - x0),
                     static_cast<unsigned>(y1 - y0));
}

// Whether frame is the window's own canvas in shared memory, of a depth the picture's pixmap takes:
// the server then reads it from there instead of from the socket.
bool IsSharedCanvas(const VyraRenderWindow *win, const uint8_t *frame, uint32_t fw, uint32_t fh, uint32_t fstride)
{
    return win->shared && win->image != nullptr && win->depth == 24 &&
           frame == reinterpret_cast<const uint8_t *>(win->image->data) && fw == win->width && fh == win->height &&
           fstride == static_cast<uint32_t>(win->image->bytes_per_line);
}

} // namespace

void RenderXrRelease(VyraRenderWindow *win)
{
    Display *d = win->display;
    FreePicture(d, win->markPicture);
    FreePixmap(d, win->mark);
    FreeGc(d, win->markGc);
    FreePicture(d, win->framePicture);
    FreePixmap(d, win->frame);
    FreeGc(d, win->frameGc);
    FreePicture(d, win->backPicture);
    FreePixmap(d, win->back);
    FreePicture(d, win->windowPicture);
    win->xr = false;
}

extern "C" {

int VyraRenderXrInit(VyraRenderWindow *win)
{
    if (win == nullptr) {
        return VYRA_RENDER_ERR;
    }
    if (win->xr) {
        return VYRA_RENDER_OK;
    }
    int event = 0;
    int error = 0;
    if (!XRenderQueryExtension(win->display, &event, &error)) {
        return VYRA_RENDER_ERR;
    }
    win->windowFormat = XRenderFindVisualFormat(win->display, win->visual);
    if (win->windowFormat == nullptr) {
        return VYRA_RENDER_ERR;
    }
    XRenderPictureAttributes attrs{};
    attrs.subwindow_mode = IncludeInferiors;
    win->windowPicture = XRenderCreatePicture(win->display, win->window, win->windowFormat, CPSubwindowMode, &attrs);
    const int rc = RenderSyncError(win->display);
    if (rc != Success) {
        win->windowPicture = 0;
        return rc == BadWindow || rc == BadDrawable ? VYRA_RENDER_WINDOW_GONE : VYRA_RENDER_ERR;
    }
    win->xr = true;
    return VYRA_RENDER_OK;
}

int VyraRenderXrSetWatermark(VyraRenderWindow *win, const uint8_t *pixels, uint32_t width, uint32_t height,
                             uint32_t stride)
{
    if (win == nullptr || !win->xr || pixels == nullptr || width == 0 || height == 0 || width > 16384 ||
        height > 16384 || stride < width * 4) {
        return VYRA_RENDER_ERR;
    }
    Display *d = win->display;
    if (win->mark == 0 || win->markWidth != width || win->markHeight != height) {
        FreePicture(d, win->markPicture);
        FreePixmap(d, win->mark);
        FreeGc(d, win->markGc);
        XRenderPictFormat *argb = XRenderFindStandardFormat(d, PictStandardARGB32);
        if (argb == nullptr || !MakeSurface(win, width, height, 32, argb, win->mark, win->markPicture, &win->markGc)) {
            return VYRA_RENDER_ERR;
        }
        XRenderSetPictureFilter(d, win->markPicture, FilterBilinear, nullptr, 0);
        win->markWidth = width;
        win->markHeight = height;
    }
    Upload(win, win->mark, win->markGc, 32, pixels, width, height, stride);
    return RenderSyncError(d) == Success ? VYRA_RENDER_OK : VYRA_RENDER_ERR;
}

int VyraRenderXrDraw(VyraRenderWindow *win, uint32_t wndWidth, uint32_t wndHeight, const uint8_t *frame, uint32_t fw,
                     uint32_t fh, uint32_t fstride, float left, float top, float right, float bottom, int watermark)
{
    if (win == nullptr || !win->xr || frame == nullptr || fw == 0 || fh == 0 || fw > 16384 || fh > 16384 ||
        fstride < fw * 4 || wndWidth == 0 || wndHeight == 0 || wndWidth > 16384 || wndHeight > 16384 ||
        !(right > left) || !(bottom > top)) {
        return VYRA_RENDER_ERR;
    }
    Display *d = win->display;
    XRenderPictFormat *rgb = XRenderFindStandardFormat(d, PictStandardRGB24);
    if (rgb == nullptr) {
        return VYRA_RENDER_ERR;
    }
    if (watermark == 0 && wndWidth == fw && wndHeight == fh && left == 0.0f && top == 0.0f &&
        right == static_cast<float>(fw) && bottom == static_cast<float>(fh) &&
        IsSharedCanvas(win, frame, fw, fh, fstride)) {
        // The picture is the window pixel for pixel: the server copies it from shared memory
        // straight in, in one request.
        XShmPutImage(d, win->window, win->gc, win->image, 0, 0, 0, 0, fw, fh, False);
        return RenderPresented(d);
    }
    if (win->back == 0 || win->backWidth != wndWidth || win->backHeight != wndHeight) {
        FreePicture(d, win->backPicture);
        FreePixmap(d, win->back);
        if (!MakeSurface(win, wndWidth, wndHeight, win->depth, win->windowFormat, win->back, win->backPicture,
                         nullptr)) {
            return VYRA_RENDER_ERR;
        }
        win->backWidth = wndWidth;
        win->backHeight = wndHeight;
    }
    if (win->frame == 0 || win->frameWidth != fw || win->frameHeight != fh) {
        FreePicture(d, win->framePicture);
        FreePixmap(d, win->frame);
        FreeGc(d, win->frameGc);
        if (!MakeSurface(win, fw, fh, 24, rgb, win->frame, win->framePicture, &win->frameGc)) {
            return VYRA_RENDER_ERR;
        }
        XRenderSetPictureFilter(d, win->framePicture, FilterBilinear, nullptr, 0);
        win->frameWidth = fw;
        win->frameHeight = fh;
    }
    if (IsSharedCanvas(win, frame, fw, fh, fstride)) {
        XShmPutImage(d, win->frame, win->frameGc, win->image, 0, 0, 0, 0, fw, fh, False);
    } else {
        Upload(win, win->frame, win->frameGc, 24, frame, fw, fh, fstride);
    }
    const int W = static_cast<int>(wndWidth);
    const int H = static_cast<int>(wndHeight);
    const int x0 = std::clamp(static_cast<int>(std::floor(left)), 0, W);
    const int x1 = std::clamp(static_cast<int>(std::ceil(right)), 0, W);
    const int y0 = std::clamp(static_cast<int>(std::floor(top)), 0, H);
    const int y1 = std::clamp(static_cast<int>(std::ceil(bottom)), 0, H);
    const double sx = fw / static_cast<double>(right - left);
    const double sy = fh / static_cast<double>(bottom - top);
    if (watermark == 0 && left <= 0.0f && top <= 0.0f && right >= static_cast<float>(W) &&
        bottom >= static_cast<float>(H)) {
        // The picture covers the whole window: one request draws all of it, which the server
        // carries out whole, so no off-screen step is needed against half pictures.
        ScaledComposite(d, PictOpSrc, win->framePicture, win->windowPicture, left, top, sx, sy, 0, 0, 0, 0, W, H);
        return RenderPresented(d);
    }
    const XRenderColor black{0, 0, 0, 0xFFFF};
    XRenderFillRectangle(d, PictOpSrc, win->backPicture, &black, 0, 0, wndWidth, wndHeight);
    ScaledComposite(d, PictOpSrc, win->framePicture, win->backPicture, left, top, sx, sy, 0, 0, x0, y0, x1, y1);
    if (watermark != 0 && win->mark != 0) {
        // The picture's band; its spans left of, on and right of the picture show the matching
        // spans of the watermark (u from 0 to l, l to h, h to 1 with l, h around the middle).
        const double pw = std::floor(right - left);
        const double l = 0.5 - 0.5 * pw / W;
        const double h = 0.5 + 0.5 * pw / W;
        const double mw = win->markWidth;
        const double syMark = win->markHeight / static_cast<double>(bottom - top);
        struct Span {
            int a, b;
            double from, to, u0, u1;
        } spans[3] = {{0, x0, 0.0, left, 0.0, l}, {x0, x1, left, right, l, h}, {x1, W, right, static_cast<double>(W), h, 1.0}};
        for (const Span &s : spans) {
            if (s.b <= s.a || !(s.to > s.from)) {
                continue;
            }
            const double scale = (s.u1 - s.u0) * mw / (s.to - s.from);
            ScaledComposite(d, PictOpOver, win->markPicture, win->backPicture, s.from, top, scale, syMark,
                            s.u0 * mw, 0, s.a, y0, s.b, y1);
        }
    }
    XRenderComposite(d, PictOpSrc, win->backPicture, None, win->windowPicture, 0, 0, 0, 0, 0, 0, wndWidth,
                     wndHeight);
    return RenderPresented(d);
}

} // extern "C"
