// A private Xvfb for the desktop tests, with RandR monitors laid out by the test: it never resets
// between clients (the monitors stay) and is stopped with the object.
#ifndef VYRA_DESKTOP_X11_TEST_SERVER_H
#define VYRA_DESKTOP_X11_TEST_SERVER_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/XTest.h>
#include <X11/Xcursor/Xcursor.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "vyra_test_wait.h"
#include "vyra_test_x11.h"

namespace vyra::test {

struct TestMonitor {
    const char *name;
    int x, y, width, height;
    bool primary;
};

// Replaces the RandR monitors of the X server on display by `monitors` (the first takes over the
// server's one output); true when the server lists them all.
inline bool SetTestMonitors(const std::string &display, const std::vector<TestMonitor> &monitors)
{
    Display *d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return false;
    }
    Window root = DefaultRootWindow(d);
    XRRScreenResources *res = XRRGetScreenResources(d, root);
    RROutput output = res != nullptr && res->noutput > 0 ? res->outputs[0] : None;
    bool first = true;
    for (const TestMonitor &m : monitors) {
        // The first monitor takes over the server's one output, which would otherwise show
        // as a monitor of the whole screen.
        XRRMonitorInfo *info = XRRAllocateMonitor(d, first && output != None ? 1 : 0);
        info->name = XInternAtom(d, m.name, False);
        info->primary = m.primary;
        info->automatic = False;
        info->x = m.x;
        info->y = m.y;
        info->width = m.width;
        info->height = m.height;
        info->mwidth = m.width / 4;
        info->mheight = m.height / 4;
        if (first && output != None) {
            info->outputs[0] = output;
        }
        XRRSetMonitor(d, root, info);
        XRRFreeMonitors(info);
        first = false;
    }
    if (res != nullptr) {
        XRRFreeScreenResources(res);
    }
    XSync(d, False);
    int n = 0;
    XRRMonitorInfo *list = XRRGetMonitors(d, root, True, &n);
    XRRFreeMonitors(list);
    XCloseDisplay(d);
    return n == static_cast<int>(monitors.size());
}

class XvfbServer {
public:
    // Starts a width x height screen and replaces its monitor by `monitors`; sets DISPLAY.
    bool Start(int width, int height, const std::vector<TestMonitor> &monitors)
    {
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
        if (!server_.Start({"Xvfb", "-screen", "0", size, "-nolisten", "tcp", "-noreset"}, "")) {
            return false;
        }
        setenv("DISPLAY", server_.Display().c_str(), 1);
        return SetMonitors(monitors);
    }

    void Stop() { server_.Stop(); }

    const std::string &Name() const { return server_.Display(); }

private:
    bool SetMonitors(const std::vector<TestMonitor> &monitors) { return SetTestMonitors(server_.Display(), monitors); }

    X11Server server_;
};

// Windows made by a test on a connection of its own.
class TestWindows {
public:
    TestWindows() : d_(XOpenDisplay(nullptr)) {}
    ~TestWindows()
    {
        if (d_ != nullptr) {
            XCloseDisplay(d_);
        }
    }
    Display *display() const { return d_; }

    Window Create(int x, int y, int w, int h, const std::string &title = "", bool map = true,
                  bool overrideRedirect = false, bool utf8Title = true)
    {
        XSetWindowAttributes a{};
        a.override_redirect = overrideRedirect;
        Window win = XCreateWindow(d_, DefaultRootWindow(d_), x, y, static_cast<unsigned>(w),
                                   static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect, &a);
        if (!title.empty()) {
            if (utf8Title) {
                XChangeProperty(d_, win, XInternAtom(d_, "_NET_WM_NAME", False),
                                XInternAtom(d_, "UTF8_STRING", False), 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(title.data()),
                                static_cast<int>(title.size()));
            } else {
                XStoreName(d_, win, title.c_str());
            }
        }
        if (map) {
            XMapWindow(d_, win);
        }
        XSync(d_, False);
        return win;
    }

    void Sync() { XSync(d_, False); }

private:
    Display *d_;
};

// Shows a cursor of premultiplied ARGB pixels (w x h, row by row) on the root window; the
// pointer shows it wherever no window of its own lies under it. Returns the cursor (free it
// after the root has another).
inline Cursor DefineRootCursor(Display *d, int w, int h, const std::vector<uint32_t> &argb)
{
    XcursorImage *img = XcursorImageCreate(w, h);
    img->xhot = 0;
    img->yhot = 0;
    for (size_t i = 0; i < argb.size() && i < static_cast<size_t>(w) * h; ++i) {
        img->pixels[i] = argb[i];
    }
    const Cursor c = XcursorImageLoadCursor(d, img);
    XcursorImageDestroy(img);
    XDefineCursor(d, DefaultRootWindow(d), c);
    XSync(d, False);
    return c;
}

// A button or key event a test window received: the button, or the keycode.
struct InputSeen {
    int type;
    unsigned detail;
    bool operator==(const InputSeen &o) const { return type == o.type && detail == o.detail; }
};

inline std::ostream &operator<<(std::ostream &os, const InputSeen &s)
{
    return os << (s.type == ButtonPress ? "press " : s.type == ButtonRelease ? "release " :
                  s.type == KeyPress ? "key down " : "key up ")
              << s.detail;
}

// A window of the test client with the focus that keeps the button and key events it receives,
// and what the server says of the pointer and the keyboard map.
class InputRecorder {
public:
    InputRecorder(int x, int y, int w, int h) : window_(tw_.Create(x, y, w, h, "input"))
    {
        Display *d = tw_.display();
        XSelectInput(d, window_, ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask);
        XSetInputFocus(d, window_, RevertToParent, CurrentTime);
        tw_.Sync();
    }
    ~InputRecorder()
    {
        XDestroyWindow(tw_.display(), window_);
        tw_.Sync();
    }
    Display *display() const { return tw_.display(); }
    // The events since the last Clear or All, once there are n (or the wait ends).
    std::vector<InputSeen> Until(size_t n)
    {
        (void)WaitFor([&] {
            Drain();
            return seen_.size() >= n;
        });
        return seen_;
    }
    // Every event up to a marker click of a button no mouse has, made by the test itself: what
    // came before it is all that others made so far. Forgets them.
    std::vector<InputSeen> All()
    {
        Display *d = tw_.display();
        XTestFakeButtonEvent(d, kMarker, True, CurrentTime);
        XTestFakeButtonEvent(d, kMarker, False, CurrentTime);
        XFlush(d);
        (void)WaitFor([&] {
            Drain();
            return seen_.size() >= 2u && seen_.back() == InputSeen{ButtonRelease, kMarker};
        });
        std::vector<InputSeen> out = seen_;
        if (out.size() >= 2u) {
            out.resize(out.size() - 2u);
        }
        seen_.clear();
        return out;
    }
    void Clear()
    {
        tw_.Sync();
        while (XPending(tw_.display()) > 0) {
            XEvent e;
            XNextEvent(tw_.display(), &e);
        }
        seen_.clear();
    }
    void Pointer(int *x, int *y, unsigned *mask)
    {
        Window root = 0;
        Window child = 0;
        int wx = 0;
        int wy = 0;
        XQueryPointer(tw_.display(), DefaultRootWindow(tw_.display()), &root, &child, x, y, &wx, &wy, mask);
    }
    // The pointer reaches the root position (or the wait ends).
    bool PointerAt(int x, int y)
    {
        int px = -1;
        int py = -1;
        unsigned mask = 0;
        return WaitFor([&] {
            Pointer(&px, &py, &mask);
            return px == x && py == y;
        });
    }
    // The first keysym the server's map gives a keycode.
    KeySym FirstSym(KeyCode code)
    {
        int per = 0;
        KeySym *syms = XGetKeyboardMapping(tw_.display(), code, 1, &per);
        const KeySym s = syms != nullptr && per > 0 ? syms[0] : NoSymbol;
        if (syms != nullptr) {
            XFree(syms);
        }
        return s;
    }
    KeyCode Code(KeySym s) { return XKeysymToKeycode(tw_.display(), s); }

    static constexpr unsigned kMarker = 9;

private:
    void Drain()
    {
        Display *d = tw_.display();
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == ButtonPress || e.type == ButtonRelease) {
                seen_.push_back({e.type, e.xbutton.button});
            } else if (e.type == KeyPress || e.type == KeyRelease) {
                seen_.push_back({e.type, e.xkey.keycode});
            }
        }
    }
    TestWindows tw_;
    Window window_;
    std::vector<InputSeen> seen_;
};

}  // namespace vyra::test

#endif
