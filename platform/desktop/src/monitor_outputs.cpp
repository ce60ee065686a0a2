// Each monitor's output, active flag and refresh rate, read from RandR in one pass over one
// connection.
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "x11_common.h"

namespace vyra::desktop {
namespace {

struct MonitorRow {
    VyraDeskMonitor monitor;
    VyraDeskMonitorOutput output;
};

// What a lit output whose mode names no timing runs at (a virtual server's modes have no dot
// clock): the rate a display is driven at when nothing says otherwise, as the system's own display
// settings report a real one for every screen in use.
constexpr int32_t kUntimedModeHz = 60;

// The refresh rate of the mode a CRTC shows, rounded to whole Hz; 0 when it shows none.
int32_t CrtcRefresh(Display *d, XRRScreenResources *res, RRCrtc crtc)
{
    if (crtc == None) {
        return 0;
    }
    XRRCrtcInfo *ci = XRRGetCrtcInfo(d, res, crtc);
    if (ci == nullptr) {
        return 0;
    }
    int32_t hz = 0;
    for (int m = 0; m < res->nmode; ++m) {
        const XRRModeInfo &mode = res->modes[m];
        if (mode.id == ci->mode) {
            if (mode.hTotal != 0 && mode.vTotal != 0) {
                hz = static_cast<int32_t>(std::lround(static_cast<double>(mode.dotClock) /
                                                      (static_cast<double>(mode.hTotal) * mode.vTotal)));
            }
            if (hz == 0) {
                hz = kUntimedModeHz;
            }
            break;
        }
    }
    XRRFreeCrtcInfo(ci);
    return hz;
}

// The refresh rate of the lit CRTC whose picture holds the whole rectangle: what a monitor without
// an output of its own (one output split into monitors) is shown at; 0 when no CRTC holds it.
int32_t CoveringCrtcRefresh(Display *d, XRRScreenResources *res, const XRRMonitorInfo &m)
{
    for (int c = 0; c < res->ncrtc; ++c) {
        XRRCrtcInfo *ci = XRRGetCrtcInfo(d, res, res->crtcs[c]);
        if (ci == nullptr) {
            continue;
        }
        const bool holds = ci->mode != None && m.x >= ci->x && m.y >= ci->y &&
                           static_cast<long>(m.x) + m.width <= static_cast<long>(ci->x) + ci->width &&
                           static_cast<long>(m.y) + m.height <= static_cast<long>(ci->y) + ci->height;
        XRRFreeCrtcInfo(ci);
        if (holds) {
            return CrtcRefresh(d, res, res->crtcs[c]);
        }
    }
    return 0;
}

bool ReadRows(Display *d, std::vector<MonitorRow> *rows)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(d, &eventBase, &errorBase) || !XRRQueryVersion(d, &major, &minor) ||
        (major == 1 && minor < 5)) {
        return false;
    }
    Window root = DefaultRootWindow(d);
    int nAll = 0;
    int nActive = 0;
    XRRMonitorInfo *all = XRRGetMonitors(d, root, False, &nAll);
    XRRMonitorInfo *active = XRRGetMonitors(d, root, True, &nActive);
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(d, root);
    bool ok = all != nullptr;
    for (int i = 0; ok && i < nAll; ++i) {
        MonitorRow row{};
        char *name = XGetAtomName(d, all[i].name);
        if (name != nullptr) {
            std::strncpy(row.monitor.name, name, sizeof row.monitor.name - 1);
            XFree(name);
        }
        row.monitor.x = all[i].x;
        row.monitor.y = all[i].y;
        row.monitor.width = all[i].width;
        row.monitor.height = all[i].height;
        row.monitor.primary = all[i].primary ? 1 : 0;
        for (int a = 0; active != nullptr && a < nActive; ++a) {
            if (active[a].name == all[i].name) {
                row.output.active = 1;
            }
        }
        std::strncpy(row.output.output, row.monitor.name, sizeof row.output.output - 1);
        if (res != nullptr && all[i].noutput > 0) {
            XRROutputInfo *oi = XRRGetOutputInfo(d, res, all[i].outputs[0]);
            if (oi != nullptr) {
                std::memset(row.output.output, 0, sizeof row.output.output);
                std::strncpy(row.output.output, oi->name, sizeof row.output.output - 1);
                row.output.refresh = CrtcRefresh(d, res, oi->crtc);
                XRRFreeOutputInfo(oi);
            }
        } else if (res != nullptr && row.output.active != 0) {
            row.output.refresh = CoveringCrtcRefresh(d, res, all[i]);
        }
        rows->push_back(row);
    }
    if (res != nullptr) {
        XRRFreeScreenResources(res);
    }
    if (active != nullptr) {
        XRRFreeMonitors(active);
    }
    if (all != nullptr) {
        XRRFreeMonitors(all);
    }
    // The same primary as the monitor list (the first monitor when the server names none) and the
    // same order: the primary first, the others as the server has them.
    if (!rows->empty() &&
        std::none_of(rows->begin(), rows->end(), [](const MonitorRow &r) { return r.monitor.primary != 0; })) {
        rows->front().monitor.primary = 1;
    }
    std::stable_partition(rows->begin(), rows->end(), [](const MonitorRow &r) { return r.monitor.primary != 0; });
    return ok;
}

}  // namespace
}  // namespace vyra::desktop

extern "C" int VyraDeskGetMonitorOutputs(VyraDeskMonitor *monitors, VyraDeskMonitorOutput *outputs,
                                         uint32_t capacity, uint32_t *count)
{
    using namespace vyra::desktop;
    if (((monitors == nullptr || outputs == nullptr) && capacity > 0) || count == nullptr) {
        return VYRA_DESK_ERR_PARAM;
    }
    *count = 0;
    std::vector<MonitorRow> rows;
    bool read = false;
    if (!WithSharedDisplay([&](Display *d) {
            rows.clear();
            read = ReadRows(d, &rows);
        }) || !read) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(rows.size()));
    for (uint32_t i = 0; i < n; ++i) {
        monitors[i] = rows[i].monitor;
        outputs[i] = rows[i].output;
    }
    *count = n;
    return VYRA_DESK_OK;
}
