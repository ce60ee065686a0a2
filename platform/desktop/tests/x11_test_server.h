// A private Xvfb for the desktop tests, with RandR monitors laid out by the test: it never resets
// between clients (the monitors stay) and is stopped with the object.
#ifndef VYRA_DESKTOP_X11_TEST_SERVER_H
#define VYRA_DESKTOP_X11_TEST_SERVER_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <string>
#include <vector>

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

}  // namespace vyra::test

#endif
