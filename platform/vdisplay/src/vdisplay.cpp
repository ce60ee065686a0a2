// The virtual display as a RandR monitor on a connection held for its life.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "vyra_vdisplay.h"

namespace {

constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
constexpr size_t kNameMax = 63;

std::mutex g_lock;
Display *g_display = nullptr;  // the connection that holds the monitor
Atom g_name = None;
int g_oldWidth = 0;             // the framebuffer size before it grew, 0 when it did not
int g_oldHeight = 0;
int g_oldMmWidth = 0;
int g_oldMmHeight = 0;

bool HasMonitors(Display *d)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XRRQueryExtension(d, &eventBase, &errorBase) && XRRQueryVersion(d, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 5));
}

// A connection to the X server when it offers monitors; null otherwise.
Display *OpenWithMonitors()
{
    Display *d = XOpenDisplay(nullptr);
    if (d != nullptr && !HasMonitors(d)) {
        XCloseDisplay(d);
        d = nullptr;
    }
    return d;
}

int g_lastError = 0;
int TrapError(Display *, XErrorEvent *e)
{
    g_lastError = e->error_code;
    return 0;
}

}  // namespace

extern "C" int VyraVdisplaySupported(void)
{
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        return 0;
    }
    int ok = HasMonitors(d) ? 1 : 0;
    XCloseDisplay(d);
    return ok;
}

extern "C" int VyraVdisplayCreate(const char *name)
{
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > kNameMax) {
        return VYRA_VDISPLAY_ERR_PARAM;
    }
    std::lock_guard<std::mutex> g(g_lock);
    if (g_display != nullptr) {
        return VYRA_VDISPLAY_ERR_EXISTS;
    }
    Display *d = OpenWithMonitors();
    if (d == nullptr) {
        return VYRA_VDISPLAY_ERR_DISPLAY;
    }
    Window root = DefaultRootWindow(d);
    const Atom atom = XInternAtom(d, name, False);
    int n = 0;
    XRRMonitorInfo *list = XRRGetMonitors(d, root, False, &n);
    for (int i = 0; list != nullptr && i < n; ++i) {
        if (list[i].name == atom) {
            // Left by a process that ended without removing it.
            XRRFreeMonitors(list);
            XRRDeleteMonitor(d, root, atom);
            XSync(d, False);
            list = XRRGetMonitors(d, root, False, &n);
            break;
        }
    }
    int right = 0;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    for (int i = 0; list != nullptr && i < n; ++i) {
        right = std::max(right, list[i].x + list[i].width);
        if (list[i].primary) {
            width = list[i].width;
            height = list[i].height;
        }
    }
    if (list != nullptr) {
        XRRFreeMonitors(list);
    }
    const int screen = DefaultScreen(d);
    const int fbWidth = DisplayWidth(d, screen);
    const int fbHeight = DisplayHeight(d, screen);
    int (*old)(Display *, XErrorEvent *) = XSetErrorHandler(TrapError);
    g_lastError = 0;
    bool grew = false;
    if (right + width > fbWidth || height > fbHeight) {
        int minW = 0, minH = 0, maxW = 0, maxH = 0;
        if (!XRRGetScreenSizeRange(d, root, &minW, &minH, &maxW, &maxH) || right + width > maxW || height > maxH) {
            XSetErrorHandler(old);
            XCloseDisplay(d);
            return VYRA_VDISPLAY_ERR_SPACE;
        }
        g_oldWidth = fbWidth;
        g_oldHeight = fbHeight;
        g_oldMmWidth = DisplayWidthMM(d, screen);
        g_oldMmHeight = DisplayHeightMM(d, screen);
        const int newW = right + width;
        const int newH = std::max(fbHeight, height);
        XRRSetScreenSize(d, root, newW, newH, g_oldMmWidth * newW / std::max(fbWidth, 1),
                         g_oldMmHeight * newH / std::max(fbHeight, 1));
        XSync(d, False);
        grew = g_lastError == 0;
        if (!grew) {
            XSetErrorHandler(old);
            XCloseDisplay(d);
            g_oldWidth = 0;
            return VYRA_VDISPLAY_ERR_SPACE;
        }
    }
    XRRMonitorInfo *info = XRRAllocateMonitor(d, 0);
    info->name = atom;
    info->primary = False;
    info->automatic = False;
    info->x = right;
    info->y = 0;
    info->width = width;
    info->height = height;
    info->mwidth = width / 4;   // about 100 dpi
    info->mheight = height / 4;
    XRRSetMonitor(d, root, info);
    XRRFreeMonitors(info);
    XSync(d, False);
    XSetErrorHandler(old);
    if (g_lastError != 0) {
        XCloseDisplay(d);
        g_oldWidth = 0;
        return VYRA_VDISPLAY_ERR_SERVER;
    }
    if (!grew) {
        g_oldWidth = 0;
    }
    g_display = d;
    g_name = atom;
    return VYRA_VDISPLAY_OK;
}

extern "C" int VyraVdisplayDestroy(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_display == nullptr) {
        return VYRA_VDISPLAY_ERR_PARAM;
    }
    Display *d = g_display;
    Window root = DefaultRootWindow(d);
    int (*old)(Display *, XErrorEvent *) = XSetErrorHandler(TrapError);
    XRRDeleteMonitor(d, root, g_name);
    if (g_oldWidth != 0) {
        XRRSetScreenSize(d, root, g_oldWidth, g_oldHeight, g_oldMmWidth, g_oldMmHeight);
    }
    XSync(d, False);
    XSetErrorHandler(old);
    XCloseDisplay(d);
    g_display = nullptr;
    g_name = None;
    g_oldWidth = 0;
    return VYRA_VDISPLAY_OK;
}

extern "C" int VyraVdisplayRemove(const char *name)
{
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > kNameMax) {
        return VYRA_VDISPLAY_ERR_PARAM;
    }
    bool mine = false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_display != nullptr) {
            char *own = XGetAtomName(g_display, g_name);
            mine = own != nullptr && std::strcmp(own, name) == 0;
            XFree(own);
        }
    }
    if (mine) {
        // Ours: removed with the framebuffer size it had before (none made by now is none to remove).
        (void)VyraVdisplayDestroy();
        return VYRA_VDISPLAY_OK;
    }
    Display *d = OpenWithMonitors();
    if (d == nullptr) {
        return VYRA_VDISPLAY_ERR_DISPLAY;
    }
    Window root = DefaultRootWindow(d);
    const Atom atom = XInternAtom(d, name, True);  // no atom: no monitor of that name either
    int rc = VYRA_VDISPLAY_OK;
    if (atom != None) {
        int n = 0;
        XRRMonitorInfo *list = XRRGetMonitors(d, root, False, &n);
        bool listed = false;
        for (int i = 0; list != nullptr && i < n; ++i) {
            listed = listed || list[i].name == atom;
        }
        if (list != nullptr) {
            XRRFreeMonitors(list);
        }
        if (listed) {
            std::lock_guard<std::mutex> g(g_lock);  // the error trap is process-wide
            int (*old)(Display *, XErrorEvent *) = XSetErrorHandler(TrapError);
            g_lastError = 0;
            XRRDeleteMonitor(d, root, atom);
            XSync(d, False);
            XSetErrorHandler(old);
            rc = g_lastError == 0 ? VYRA_VDISPLAY_OK : VYRA_VDISPLAY_ERR_SERVER;
        }
    }
    XCloseDisplay(d);
    return rc;
}
