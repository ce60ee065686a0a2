// The screen watch: one connection that selects RandR's screen, CRTC and output notices and the
// root window's structure notices (a monitor a client sets or deletes is announced as a
// configure of the root), and counts what arrived without waiting for anything.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <atomic>
#include <new>

#include "x11_common.h"

struct VyraDeskScreenWatch {
    vyra::desktop::DisplayPtr display;
    std::atomic<bool> gone{false};
    bool first = true;
};

namespace {

// Xlib ends the process after an I/O error unless the display's exit handler returns: a lost
// server ends this watch only.
void OnIoErrorExit(Display *, void *data)
{
    static_cast<VyraDeskScreenWatch *>(data)->gone.store(true);
}

}  // namespace

extern "C" int VyraDeskScreenWatchOpen(VyraDeskScreenWatch **watch)
{
    if (watch == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    *watch = nullptr;
    vyra::desktop::DisplayPtr display = vyra::desktop::OpenDisplay();
    if (!display) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display.get(), &eventBase, &errorBase)) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    auto *w = new (std::nothrow) VyraDeskScreenWatch;
    if (w == nullptr) {
        return VYRA_DESK_ERR_RESOURCE;
    }
    w->display = std::move(display);
    Display *d = w->display.get();
    XSetIOErrorExitHandler(d, OnIoErrorExit, w);
    const Window root = DefaultRootWindow(d);
    // Selected before the first read, so a change that follows it is never missed.
    XRRSelectInput(d, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    XSelectInput(d, root, StructureNotifyMask);
    XSync(d, False);
    if (w->gone.load()) {
        delete w;
        return VYRA_DESK_ERR_DISPLAY;
    }
    *watch = w;
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskScreenWatchChanged(VyraDeskScreenWatch *watch, int32_t sync)
{
    if (watch == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    if (watch->gone.load()) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    Display *d = watch->display.get();
    if (sync != 0) {
        XSync(d, False);
    }
    bool changed = watch->first;
    watch->first = false;
    // Only the notices selected above reach this connection: each one is a change.
    while (!watch->gone.load() && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        changed = true;
    }
    if (watch->gone.load()) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    return changed ? 1 : 0;
}

extern "C" void VyraDeskScreenWatchClose(VyraDeskScreenWatch *watch)
{
    delete watch;
}
