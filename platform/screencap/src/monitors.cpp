// The monitor list of RandR 1.5: geometry, primary flag, outputs, whether any output drives a
// CRTC, the CRTC's rotation and a device id read from the output's EDID.
#include "session.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/randr.h>

#include <cstdio>
#include <cstring>

namespace vyra::screencap {
namespace {

int RotationDegrees(Rotation rotation)
{
    switch (rotation & 0x0F) {
    case RR_Rotate_90:
        return 90;
    case RR_Rotate_180:
        return 180;
    case RR_Rotate_270:
        return 270;
    default:
        return 0;
    }
}

// "QVC2735": the three maker letters and the product code of an EDID block, as Windows names a
// monitor's hardware.
bool OutputDeviceId(Display *display, RROutput output, char *id, size_t size)
{
    Atom edid = XInternAtom(display, "EDID", True);
    if (edid == None) {
        return false;
    }
    unsigned char *data = nullptr;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    Atom type = None;
    bool ok = false;
    if (XRRGetOutputProperty(display, output, edid, 0, 32, False, False, AnyPropertyType, &type, &format, &items,
                             &after, &data) == Success &&
        data != nullptr && format == 8 && items >= 12) {
        ok = vyra::screencap::EdidDeviceId(data, items, id, size);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return ok;
}

constexpr size_t kMonitorsKept = 256;

void CopyName(char *dst, size_t size, const char *src)
{
    snprintf(dst, size, "%s", src != nullptr ? src : "");
}

}  // namespace

bool EdidDeviceId(const uint8_t *edid, size_t length, char *id, size_t size)
{
    static const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid == nullptr || id == nullptr || size < 8 || length < 12 || memcmp(edid, header, sizeof header) != 0) {
        return false;
    }
    const unsigned maker = (static_cast<unsigned>(edid[8]) << 8) | edid[9];
    const unsigned product = static_cast<unsigned>(edid[10]) | (static_cast<unsigned>(edid[11]) << 8);
    const char c1 = static_cast<char>('A' - 1 + ((maker >> 10) & 0x1F));
    const char c2 = static_cast<char>('A' - 1 + ((maker >> 5) & 0x1F));
    const char c3 = static_cast<char>('A' - 1 + (maker & 0x1F));
    const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (!letter(c1) || !letter(c2) || !letter(c3)) {
        return false;
    }
    snprintf(id, size, "%c%c%c%04X", c1, c2, c3, product);
    return true;
}

void NoteEvent(VyraScrSession *session, const XEvent &event)
{
    DuplNoteEvent(session, event);
    if (session->randrNotices && (event.type == session->randrEventBase + RRScreenChangeNotify ||
                                  event.type == session->randrEventBase + RRNotify)) {
        session->monitorsValid = false;
    }
    if (session->rootNotices && event.type == ConfigureNotify && event.xconfigure.window == session->root) {
        session->monitorsValid = false;
    }
}

namespace {

Bool IsLayoutNotice(Display *, XEvent *event, XPointer arg)
{
    const auto *session = reinterpret_cast<const VyraScrSession *>(arg);
    if (session->randrNotices && (event->type == session->randrEventBase + RRScreenChangeNotify ||
                                  event->type == session->randrEventBase + RRNotify)) {
        return True;
    }
    return session->rootNotices && event->type == ConfigureNotify && event->xconfigure.window == session->root
               ? True
               : False;
}

}  // namespace

void TakeRandrNotices(VyraScrSession *session)
{
    if (!session->randrNotices && !session->rootNotices) {
        return;
    }
    // The capture asks for the layout in every interval. A search of the queue that finds nothing
    // reads the connection and flushes it, which reads it again: a search for each kind of notice
    // on its own made a dozen reads of a still screen's interval. One read tells whether anything
    // came at all; only then is the queue searched, once for any of the kinds.
    if (XEventsQueued(session->display, QueuedAfterReading) == 0) {
        return;
    }
    XEvent event;
    while (XCheckIfEvent(session->display, &event, IsLayoutNotice, reinterpret_cast<XPointer>(session))) {
        NoteEvent(session, event);
    }
}

namespace {

// What the server's monitor list itself says: names, geometry, primary flags and outputs.
std::vector<long> LayoutOf(const XRRMonitorInfo *list, int n)
{
    std::vector<long> layout;
    for (int i = 0; i < n; ++i) {
        const XRRMonitorInfo &m = list[i];
        layout.insert(layout.end(), {static_cast<long>(m.name), m.x, m.y, m.width, m.height, m.primary, m.noutput});
        for (int o = 0; o < m.noutput; ++o) {
            layout.push_back(static_cast<long>(m.outputs[o]));
        }
    }
    return layout;
}

// The same from the server's answer as the XCB side reads it, to compare with the one kept.
std::vector<long> LayoutOf(const xcb_randr_get_monitors_reply_t *reply)
{
    std::vector<long> layout;
    for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t &m = *it.data;
        layout.insert(layout.end(), {static_cast<long>(m.name), m.x, m.y, m.width, m.height, m.primary, m.nOutput});
        const xcb_randr_output_t *outputs = xcb_randr_monitor_info_outputs(it.data);
        for (int o = 0; o < m.nOutput; ++o) {
            layout.push_back(static_cast<long>(outputs[o]));
        }
    }
    return layout;
}

// The monitors of the server's list with what their outputs and CRTCs say.
int ReadMonitors(VyraScrSession *session, const XRRMonitorInfo *list, int n, std::vector<VyraScrMonitor> *monitors,
                 bool *keep)
{
    Display *d = session->display;
    *keep = false;
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(d, session->root);
    // Any client may add monitors; the list kept stays bounded.
    for (int i = 0; i < n && monitors->size() < kMonitorsKept; ++i) {
        const XRRMonitorInfo &info = list[i];
        VyraScrMonitor m{};
        char *name = XGetAtomName(d, info.name);
        CopyName(m.name, sizeof m.name, name);
        if (name != nullptr) {
            XFree(name);
        }
        m.x = info.x;
        m.y = info.y;
        m.width = info.width;
        m.height = info.height;
        m.primary = info.primary ? 1 : 0;
        m.outputs = info.noutput > 0 ? static_cast<uint32_t>(info.noutput) : 0;
        // A monitor a client laid out without outputs (our virtual display's) is shown as long
        // as it is listed; one with outputs is active while one of them drives a CRTC.
        m.active = info.noutput <= 0 ? 1 : 0;
        for (int o = 0; o < info.noutput && res != nullptr; ++o) {
            XRROutputInfo *out = XRRGetOutputInfo(d, res, info.outputs[o]);
            if (out == nullptr) {
                continue;
            }
            if (out->crtc != None) {
                XRRCrtcInfo *crtc = XRRGetCrtcInfo(d, res, out->crtc);
                if (crtc != nullptr) {
                    if (crtc->mode != None && !m.active) {
                        m.active = 1;
                        m.rotation = RotationDegrees(crtc->rotation);
                    }
                    XRRFreeCrtcInfo(crtc);
                }
            }
            if (m.deviceId[0] == '\0') {
                OutputDeviceId(d, info.outputs[o], m.deviceId, sizeof m.deviceId);
            }
            XRRFreeOutputInfo(out);
        }
        if (m.deviceId[0] == '\0' && strcmp(m.name, VYRA_SCR_VIRTUAL_MONITOR_NAME) == 0) {
            CopyName(m.deviceId, sizeof m.deviceId, VYRA_SCR_VIRTUAL_DEVICE_ID);
        }
        monitors->push_back(m);
    }
    if (res != nullptr) {
        XRRFreeScreenResources(res);
    }
    // A request the server refused (an output that went away meanwhile) leaves the list in doubt:
    // it is answered but asked again next time.
    const int rc = SyncResult(session);
    *keep = rc == VYRA_SCR_OK;
    return rc == VYRA_SCR_ERR_GONE ? rc : VYRA_SCR_OK;
}

}  // namespace

bool SameMonitorLayout(const VyraScrSession *session, const xcb_randr_get_monitors_reply_t *reply)
{
    return session->monitorsValid && LayoutOf(reply) == session->monitorLayout;
}

namespace {

// Asks the server for its monitor list and keeps it, with what its outputs and CRTCs say when the
// list differs from the one kept or a notice came since.
int QueryMonitors(VyraScrSession *session)
{
    ClearError(session);
    int n = 0;
    session->monitorQueries.fetch_add(1u, std::memory_order_relaxed);
    XRRMonitorInfo *list = XRRGetMonitors(session->display, session->root, True, &n);
    if (list == nullptr) {
        session->monitorsValid = false;
        session->monitors.clear();
        return session->gone.load() ? VYRA_SCR_ERR_GONE : (n == 0 ? VYRA_SCR_OK : VYRA_SCR_ERR_X);
    }
    std::vector<long> layout = LayoutOf(list, n);
    if (!session->monitorsValid || layout != session->monitorLayout) {
        std::vector<VyraScrMonitor> fresh;
        bool keep = false;
        const int rc = ReadMonitors(session, list, n, &fresh, &keep);
        if (rc != VYRA_SCR_OK) {
            XRRFreeMonitors(list);
            return rc;
        }
        session->monitors.swap(fresh);
        session->monitorLayout.swap(layout);
        session->monitorsValid = keep && session->randrNotices;
    }
    XRRFreeMonitors(list);
    return VYRA_SCR_OK;
}

}  // namespace

}  // namespace vyra::screencap

using namespace vyra::screencap;

extern "C" {

int VyraScrGetMonitors(VyraScrSession *session, VyraScrMonitor *monitors, uint32_t capacity, uint32_t *count)
{
    int rc = Usable(session);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (monitors == nullptr || count == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    *count = 0;
    if (session->fake) {
        for (const VyraScrMonitor &m : session->fakeMonitors) {
            if (*count == capacity) {
                break;
            }
            monitors[(*count)++] = m;
        }
        return VYRA_SCR_OK;
    }
    TakeRandrNotices(session);
    if (session->gone.load()) {
        return VYRA_SCR_ERR_GONE;
    }
    // With the notices of every change heard (RandR's, and the root's configure notice a set or
    // deleted monitor brings), a list kept since the last notice is answered as it stands: a still
    // layout costs no request, however often it is asked for. Otherwise the list itself is one
    // request, compared with the one kept; what the outputs and CRTCs say (many more requests) is
    // asked again only when the list differs or a notice came.
    if (!session->monitorsValid || !session->rootNotices) {
        rc = QueryMonitors(session);
        if (rc != VYRA_SCR_OK) {
            return rc;
        }
    }
    for (const VyraScrMonitor &m : session->monitors) {
        if (*count == capacity) {
            break;
        }
        monitors[(*count)++] = m;
    }
    return VYRA_SCR_OK;
}

}  // extern "C"
