// Monitors, the application window list, window state, the shared-window watch and the
// capture-exclusion table.
#include "vyra_desktop.h"
#include "x11_common.h"

#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

using namespace vyra::desktop;

extern "C" int VyraDeskGetMonitors(VyraDeskMonitor *monitors, uint32_t capacity, uint32_t *count)
{
    if ((monitors == nullptr && capacity > 0) || count == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    *count = 0;
    std::vector<VyraDeskMonitor> list;
    bool read = false;
    if (!WithSharedDisplay([&](Display *d) {
            list.clear();
            read = ReadMonitors(d, &list);
        }) || !read) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(list.size()));
    std::copy(list.begin(), list.begin() + n, monitors);
    *count = n;
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskEnumWindows(VyraDeskWindowVisitor visit, void *ctx)
{
    if (visit == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    DisplayPtr display = OpenDisplay();
    if (!display) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    Display *d = display.get();
    for (Window w : TopLevelClients(d)) {
        XWindowAttributes attrs;
        bool readable;
        {
            ErrorTrap trap(d);
            readable = XGetWindowAttributes(d, w, &attrs) != 0 && trap.Ok();
        }
        // Menus, tips and other override-redirect windows are no application windows.
        if (!readable || attrs.override_redirect || attrs.c_class == InputOnly) {
            continue;
        }
        VyraDeskWindowState state;
        ReadWindowState(d, w, &state);
        if (!state.visible) {
            continue;
        }
        std::string title = WindowTitle(d, w);
        if (visit(ctx, static_cast<VyraDeskWindow>(w), title.c_str()) == 0) {
            break;
        }
    }
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskGetWindowState(VyraDeskWindow window, VyraDeskWindowState *state)
{
    if (state == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    *state = VyraDeskWindowState{};
    Window xid;
    if (!ToXid(window, &xid)) {
        return VYRA_DESK_OK;
    }
    if (!WithSharedDisplay([&](Display *d) { ReadWindowState(d, xid, state); })) {
        *state = VyraDeskWindowState{};
        return VYRA_DESK_ERR_DISPLAY;
    }
    return VYRA_DESK_OK;
}

namespace {

// Index of the window's monitor in the toolkit's order; -1 when the window or the monitors
// cannot be read.
int MonitorOf(Display *display, Window window, std::vector<VyraDeskMonitor> *monitors)
{
    Rect rect;
    if (!ReadMonitors(display, monitors) || !WindowRect(display, window, &rect)) {
        return -1;
    }
    return NearestMonitor(*monitors, rect);
}

}  // namespace

extern "C" int VyraDeskGetWindowMonitor(VyraDeskWindow window, VyraDeskMonitor *monitor, uint32_t *index)
{
    Window xid;
    if (!ToXid(window, &xid)) {
        return VYRA_DESK_ERR_WINDOW;
    }
    std::vector<VyraDeskMonitor> monitors;
    int i = -1;
    if (!WithSharedDisplay([&](Display *d) {
            monitors.clear();
            i = MonitorOf(d, xid, &monitors);
        })) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    if (i < 0) {
        return monitors.empty() ? VYRA_DESK_ERR_DISPLAY : VYRA_DESK_ERR_WINDOW;
    }
    if (monitor != nullptr) {
        *monitor = monitors[static_cast<size_t>(i)];
    }
    if (index != nullptr) {
        *index = static_cast<uint32_t>(i);
    }
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskGetParentWindow(VyraDeskWindow window, VyraDeskWindow *parent)
{
    Window xid;
    if (parent == nullptr || !ToXid(window, &xid)) {
        return VYRA_DESK_ERR_PARAM;
    }
    *parent = 0;
    int rc = VYRA_DESK_OK;
    const bool reached = WithSharedDisplay([&](Display *d) {
        *parent = 0;
        ErrorTrap trap(d);
        Window root = None;
        Window up = None;
        Window *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, xid, &root, &up, &children, &count) == 0 || !trap.Ok()) {
            rc = VYRA_DESK_ERR_WINDOW;
            return;
        }
        rc = VYRA_DESK_OK;
        if (children != nullptr) {
            XFree(children);
        }
        // A client window the window manager has framed is a top-level window all the same.
        if (up != root && WmState(d, xid) < 0) {
            *parent = static_cast<VyraDeskWindow>(up);
        }
    });
    if (!reached) {
        *parent = 0;
        return VYRA_DESK_ERR_DISPLAY;
    }
    return rc;
}

// ---- Watch ----

struct VyraDeskWatch {
    DisplayPtr display;
    Window window = None;
};

extern "C" int VyraDeskWatchOpen(VyraDeskWindow window, VyraDeskWatch **watch)
{
    Window xid;
    if (watch == nullptr || !ToXid(window, &xid)) {
        return VYRA_DESK_ERR_PARAM;
    }
    *watch = nullptr;
    auto w = std::unique_ptr<VyraDeskWatch>(new (std::nothrow) VyraDeskWatch);
    if (!w) {
        return VYRA_DESK_ERR_RESOURCE;
    }
    w->display = OpenDisplay();
    if (!w->display) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    w->window = xid;
    {
        // A window that is already gone is watched all the same: the first query says so.
        ErrorTrap trap(w->display.get());
        XSelectInput(w->display.get(), xid, StructureNotifyMask | PropertyChangeMask);
        (void)trap.Ok();
    }
    *watch = w.release();
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskWatchWait(VyraDeskWatch *watch, int32_t timeoutMs)
{
    if (watch == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    Display *d = watch->display.get();
    bool changed = false;
    auto drain = [&] {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            changed = true;
        }
    };
    drain();
    if (changed) {
        return 1;
    }
    struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
    if (::poll(&pfd, 1, std::max(0, timeoutMs)) > 0) {
        drain();
    }
    return changed ? 1 : 0;
}

extern "C" int VyraDeskWatchQuery(VyraDeskWatch *watch, VyraDeskWindowState *state, int32_t *onPrimary)
{
    if (watch == nullptr || state == nullptr || onPrimary == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    Display *d = watch->display.get();
    ReadWindowState(d, watch->window, state);
    *onPrimary = 0;
    if (state->exists) {
        std::vector<VyraDeskMonitor> monitors;
        int i = MonitorOf(d, watch->window, &monitors);
        *onPrimary = i >= 0 && monitors[static_cast<size_t>(i)].primary ? 1 : 0;
    }
    return VYRA_DESK_OK;
}

extern "C" void VyraDeskWatchClose(VyraDeskWatch *watch)
{
    delete watch;
}

// ---- Capture exclusion ----

namespace {

std::mutex g_affinityLock;
std::unordered_map<VyraDeskWindow, uint32_t> &AffinityTable()
{
    static auto *table = new std::unordered_map<VyraDeskWindow, uint32_t>;  // outlives every thread
    return *table;
}

}  // namespace

extern "C" int VyraDeskSetCaptureAffinity(VyraDeskWindow window, uint32_t affinity)
{
    Window xid;
    if (!ToXid(window, &xid) || (affinity != VYRA_DESK_AFFINITY_NONE && affinity != VYRA_DESK_AFFINITY_EXCLUDE &&
                                 affinity != VYRA_DESK_AFFINITY_EXCLUDE_FROM_CAPTURE)) {
        return VYRA_DESK_ERR_PARAM;
    }
    std::lock_guard<std::mutex> guard(g_affinityLock);
    if (affinity == VYRA_DESK_AFFINITY_NONE) {
        AffinityTable().erase(window);
    } else {
        AffinityTable()[window] = affinity;
    }
    return VYRA_DESK_OK;
}

extern "C" uint32_t VyraDeskGetCaptureAffinity(VyraDeskWindow window)
{
    std::lock_guard<std::mutex> guard(g_affinityLock);
    auto it = AffinityTable().find(window);
    return it == AffinityTable().end() ? VYRA_DESK_AFFINITY_NONE : it->second;
}

namespace {

std::vector<VyraDeskWindow> ExcludedWindows()
{
    std::vector<VyraDeskWindow> excluded;
    std::lock_guard<std::mutex> guard(g_affinityLock);
    for (const auto &entry : AffinityTable()) {
        if (entry.second != VYRA_DESK_AFFINITY_NONE) {
            excluded.push_back(entry.first);
        }
    }
    return excluded;
}

bool BlankParamsOk(const uint8_t *pixels, int32_t width, int32_t height, int32_t stride)
{
    return pixels != nullptr && width > 0 && height > 0 && stride / 4 >= width;
}

void BlankWindows(Display *display, const std::vector<VyraDeskWindow> &excluded, uint8_t *pixels, int32_t x,
                  int32_t y, int32_t width, int32_t height, int32_t stride)
{
    // Runs for every captured frame: three requests a window under one error trap. A window
    // that is not viewable (unmapped, minimised) shows nothing that needs blanking.
    ErrorTrap trap(display);
    std::vector<VyraDeskWindow> gone;
    for (VyraDeskWindow w : excluded) {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(display, static_cast<Window>(w), &attrs) == 0) {
            gone.push_back(w);
            continue;
        }
        Window child = None;
        Rect r;
        if (attrs.map_state != IsViewable ||
            !XTranslateCoordinates(display, static_cast<Window>(w), attrs.root, 0, 0, &r.x, &r.y, &child)) {
            continue;
        }
        r.width = attrs.width;
        r.height = attrs.height;
        // Children lie inside their parent, so the parent's rectangle covers them.
        int left = std::max(r.x, x);
        int top = std::max(r.y, y);
        int right = std::min(r.x + r.width, x + width);
        int bottom = std::min(r.y + r.height, y + height);
        for (int row = top; row < bottom; ++row) {
            std::memset(pixels + static_cast<size_t>(row - y) * static_cast<size_t>(stride) +
                            static_cast<size_t>(left - x) * 4,
                        0, static_cast<size_t>(std::max(0, right - left)) * 4);
        }
    }
    // An entry leaves with its window: the server may give the id to an unrelated window later.
    if (!gone.empty()) {
        std::lock_guard<std::mutex> guard(g_affinityLock);
        for (VyraDeskWindow w : gone) {
            AffinityTable().erase(w);
        }
    }
}

}  // namespace

extern "C" int VyraDeskBlankExcluded(uint8_t *pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                                     int32_t stride)
{
    if (!BlankParamsOk(pixels, width, height, stride)) {
        return VYRA_DESK_ERR_PARAM;
    }
    const std::vector<VyraDeskWindow> excluded = ExcludedWindows();
    if (excluded.empty()) {
        return VYRA_DESK_OK;
    }
    DisplayPtr display = OpenDisplay();
    if (!display) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    BlankWindows(display.get(), excluded, pixels, x, y, width, height, stride);
    return VYRA_DESK_OK;
}

extern "C" int VyraDeskBlankExcludedOn(void *display, uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                                       int32_t height, int32_t stride)
{
    if (display == nullptr || !BlankParamsOk(pixels, width, height, stride)) {
        return VYRA_DESK_ERR_PARAM;
    }
    const std::vector<VyraDeskWindow> excluded = ExcludedWindows();
    if (!excluded.empty()) {
        BlankWindows(static_cast<Display *>(display), excluded, pixels, x, y, width, height, stride);
    }
    return VYRA_DESK_OK;
}

extern "C" uint32_t VyraDeskExcludedCount(void)
{
    std::lock_guard<std::mutex> guard(g_affinityLock);
    uint32_t n = 0;
    for (const auto &entry : AffinityTable()) {
        n += entry.second != VYRA_DESK_AFFINITY_NONE ? 1u : 0u;
    }
    return n;
}
