// Private Xvfb servers for the capture tests: a screen of a given size and depth, RandR monitors
// laid out by the test, a known picture painted on the root window, and cursors of known pixels.
#ifndef VYRA_SCREENCAP_TEST_SERVER_H
#define VYRA_SCREENCAP_TEST_SERVER_H

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "vyra_test_x11.h"

namespace vyra::test {

struct ScrTestMonitor {
    const char *name;
    int x, y, width, height;
    bool primary;
};

// The test picture: every pixel differs from its mirror images left-right and top-bottom.
inline uint32_t PatternPixel(int x, int y)
{
    const uint32_t r = static_cast<uint32_t>(x * 3 + 17) & 0xFF;
    const uint32_t g = static_cast<uint32_t>(y * 5 + 101) & 0xFF;
    const uint32_t b = static_cast<uint32_t>((x / 8) * 29 + (y / 8) * 13) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

class ScrXServer {
public:
    ~ScrXServer() { Stop(); }

    // Starts the screen; sets DISPLAY to it.
    bool Start(int width, int height, int depth = 24)
    {
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
        if (!server_.Start({"Xvfb", "-screen", "0", size, "-nolisten", "tcp", "-noreset"}, "")) {
            return false;
        }
        setenv("DISPLAY", server_.Display().c_str(), 1);
        display_ = XOpenDisplay(server_.Display().c_str());
        width_ = width;
        height_ = height;
        return display_ != nullptr;
    }

    void Stop()
    {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
            display_ = nullptr;
        }
        server_.Stop();
    }

    // Ends the server under its clients (our own connection is closed first).
    void Kill() { Stop(); }

    Display *display() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    const std::string &Name() const { return server_.Display(); }

    // Replaces the server's monitors by these (the first takes the server's one output).
    bool SetMonitors(const std::vector<ScrTestMonitor> &monitors)
    {
        Display *d = display_;
        int n = 0;
        // The server's own monitor cannot be deleted; it is replaced by the first one set.
        for (Atom name : setNames_) {
            XRRDeleteMonitor(d, root(), name);
        }
        setNames_.clear();
        XRRScreenResources *res = XRRGetScreenResources(d, root());
        RROutput output = res != nullptr && res->noutput > 0 ? res->outputs[0] : None;
        bool first = true;
        for (const ScrTestMonitor &m : monitors) {
            const bool withOutput = first && output != None;
            XRRMonitorInfo *info = XRRAllocateMonitor(d, withOutput ? 1 : 0);
            info->name = XInternAtom(d, m.name, False);
            info->primary = m.primary;
            info->automatic = False;
            info->x = m.x;
            info->y = m.y;
            info->width = m.width;
            info->height = m.height;
            info->mwidth = m.width / 4;
            info->mheight = m.height / 4;
            if (withOutput) {
                info->outputs[0] = output;
            }
            XRRSetMonitor(d, root(), info);
            setNames_.push_back(info->name);
            XRRFreeMonitors(info);
            first = false;
        }
        if (res != nullptr) {
            XRRFreeScreenResources(res);
        }
        XSync(d, False);
        XRRMonitorInfo *list = XRRGetMonitors(d, root(), True, &n);
        XRRFreeMonitors(list);
        return n == static_cast<int>(monitors.size());
    }

    // Paints PatternPixel (or `pixel(x, y)`) over the whole root window.
    template <typename F>
    void Paint(F pixel)
    {
        Display *d = display_;
        const int screen = DefaultScreen(d);
        XImage *image = XCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)),
                                     ZPixmap, 0, nullptr, static_cast<unsigned>(width_),
                                     static_cast<unsigned>(height_), 32, 0);
        image->data = static_cast<char *>(malloc(static_cast<size_t>(image->bytes_per_line) * height_));
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const uint32_t rgb = pixel(x, y);
                XPutPixel(image, x, y, ToVisual(image, rgb));
            }
        }
        GC gc = XCreateGC(d, root(), 0, nullptr);
        XPutImage(d, root(), gc, image, 0, 0, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        XFreeGC(d, gc);
        XDestroyImage(image);
        XSync(d, False);
    }
    void PaintPattern() { Paint(PatternPixel); }

    // A window over the whole screen with an ARGB cursor of these (premultiplied) pixels.
    Window CursorWindow()
    {
        if (cursorWindow_ == None) {
            XSetWindowAttributes a{};
            a.override_redirect = True;
            cursorWindow_ = XCreateWindow(display_, root(), 0, 0, static_cast<unsigned>(width_),
                                          static_cast<unsigned>(height_), 0, 0, InputOnly, CopyFromParent,
                                          CWOverrideRedirect, &a);
            XMapWindow(display_, cursorWindow_);
            XSync(display_, False);
        }
        return cursorWindow_;
    }

    Cursor DefineCursor(int width, int height, int xhot, int yhot, const std::vector<uint32_t> &pixels)
    {
        XcursorImage *image = XcursorImageCreate(width, height);
        image->xhot = static_cast<XcursorDim>(xhot);
        image->yhot = static_cast<XcursorDim>(yhot);
        for (size_t i = 0; i < pixels.size(); ++i) {
            image->pixels[i] = pixels[i];
        }
        Cursor cursor = XcursorImageLoadCursor(display_, image);
        XcursorImageDestroy(image);
        XDefineCursor(display_, CursorWindow(), cursor);
        XSync(display_, False);
        return cursor;
    }

    void MovePointer(int x, int y)
    {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, 0);
        XSync(display_, False);
    }

private:
    static unsigned long ToVisual(const XImage *image, uint32_t rgb)
    {
        auto scale = [](uint32_t value, unsigned long mask) {
            if (mask == 0) {
                return 0UL;
            }
            int shift = 0;
            while (((mask >> shift) & 1UL) == 0) {
                ++shift;
            }
            int bits = 0;
            while (((mask >> (shift + bits)) & 1UL) != 0) {
                ++bits;
            }
            return static_cast<unsigned long>(value >> (8 - bits)) << shift;
        };
        return scale((rgb >> 16) & 0xFF, image->red_mask) | scale((rgb >> 8) & 0xFF, image->green_mask) |
               scale(rgb & 0xFF, image->blue_mask);
    }

    X11Server server_;
    Display *display_ = nullptr;
    Window cursorWindow_ = None;
    std::vector<Atom> setNames_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace vyra::test

#endif
