// The top-level windows of the session's screen, topmost first: the root's children in the
// server's stacking order (which also holds the override-redirect pop-ups and menus no window
// manager lists), each with the client window a window manager's frame holds seen through, and
// what the window capture asks of them: frame bounds, visibility, process, owner, kind, class and
// title. Windows that vanish while they are read are left out.
#include "session.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vyra::screencap {
namespace {

Atom Intern(VyraScrSession *s, const char *name)
{
    return XInternAtom(s->display, name, False);
}

// A property of `format` bits, at most `maxItems` items; false when unset or of another type.
bool ReadProperty(VyraScrSession *s, Window w, Atom property, Atom type, int format, long maxItems,
                  std::vector<unsigned char> *bytes, unsigned long *items)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(s->display, w, property, 0, maxItems, False, type, &actualType, &actualFormat, &count,
                           &after, &data) != Success) {
        return false;
    }
    const bool ok = data != nullptr && (type == AnyPropertyType || actualType == type) && actualFormat == format;
    if (ok) {
        // Xlib hands 32-bit items as longs.
        const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
        bytes->assign(data, data + count * unit);
        *items = count;
    }
    if (data != nullptr) {
        XFree(data);
    }
    return ok;
}

bool ReadLongs(VyraScrSession *s, Window w, const char *property, Atom type, long maxItems, std::vector<long> *out)
{
    std::vector<unsigned char> bytes;
    unsigned long items = 0;
    if (!ReadProperty(s, w, Intern(s, property), type, 32, maxItems, &bytes, &items)) {
        return false;
    }
    out->resize(items);
    std::memcpy(out->data(), bytes.data(), items * sizeof(long));
    return true;
}

void CopyText(char *dst, size_t size, const std::string &text)
{
    // Cut at a character boundary of the UTF-8 text.
    size_t n = std::min(text.size(), size - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

std::string Title(VyraScrSession *s, Window w)
{
    std::vector<unsigned char> bytes;
    unsigned long items = 0;
    if (ReadProperty(s, w, Intern(s, "_NET_WM_NAME"), Intern(s, "UTF8_STRING"), 8, VYRA_SCR_TITLE_MAX, &bytes,
                     &items) &&
        !bytes.empty()) {
        std::string title(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\0'));
        if (!title.empty()) {
            return title;
        }
    }
    XTextProperty text{};
    if (XGetWMName(s->display, w, &text) == 0 || text.value == nullptr) {
        return std::string();
    }
    std::string title;
    if (text.format == 8 && text.nitems > 0) {
        char **list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(s->display, &text, &list, &n) >= Success && list != nullptr) {
            if (n > 0 && list[0] != nullptr) {
                title = list[0];
            }
            XFreeStringList(list);
        }
    }
    XFree(text.value);
    return title;
}

bool HasWmState(VyraScrSession *s, Window w)
{
    std::vector<long> state;
    const Atom wmState = Intern(s, "WM_STATE");
    return ReadLongs(s, w, "WM_STATE", wmState, 2, &state) && !state.empty();
}

// The first window at or below `w` (at most three levels down, topmost first) that carries the
// window manager's state; None when there is none.
Window FindClient(VyraScrSession *s, Window w, int depth)
{
    if (HasWmState(s, w)) {
        return w;
    }
    if (depth >= 3) {
        return None;
    }
    Window rootOut = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(s->display, w, &rootOut, &parent, &children, &count) != 0) {
        for (unsigned int i = count; i > 0 && found == None; --i) {
            found = FindClient(s, children[i - 1], depth + 1);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// The client window in a top-level window: the one a window manager's frame holds, else the
// top-level window itself (nobody frames it).
Window ClientOf(VyraScrSession *s, Window top)
{
    const Window client = FindClient(s, top, 0);
    return client != None ? client : top;
}

int32_t ProcessOf(VyraScrSession *s, Window w)
{
    int event = 0;
    int error = 0;
    if (XResQueryExtension(s->display, &event, &error) == True) {
        XResClientIdSpec spec{};
        spec.client = w;
        spec.mask = XRES_CLIENT_ID_PID_MASK;
        long count = 0;
        XResClientIdValue *values = nullptr;
        int32_t pid = 0;
        if (XResQueryClientIds(s->display, 1, &spec, &count, &values) == Success) {
            for (long i = 0; i < count && pid == 0; ++i) {
                if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID) {
                    pid = static_cast<int32_t>(XResGetClientPid(&values[i]));
                }
            }
            XResClientIdsDestroy(count, values);
        }
        if (pid > 0) {
            return pid;
        }
    }
    std::vector<long> pid;
    if (ReadLongs(s, w, "_NET_WM_PID", XA_CARDINAL, 1, &pid) && !pid.empty() && pid[0] > 0 && pid[0] <= 0x7FFFFFFF) {
        return static_cast<int32_t>(pid[0]);
    }
    return 0;
}

bool HasAtom(const std::vector<long> &atoms, Atom atom)
{
    return std::find(atoms.begin(), atoms.end(), static_cast<long>(atom)) != atoms.end();
}

// Reads one top-level window (`top` a child of the root, `client` the window in it). False when
// it vanished.
bool ReadWindow(VyraScrSession *s, Window top, Window client, VyraScrWindow *out)
{
    *out = VyraScrWindow{};
    XWindowAttributes topAttrs{};
    XWindowAttributes clientAttrs{};
    if (XGetWindowAttributes(s->display, top, &topAttrs) == 0 ||
        (client != top && XGetWindowAttributes(s->display, client, &clientAttrs) == 0)) {
        return false;
    }
    if (client == top) {
        clientAttrs = topAttrs;
    }
    out->id = static_cast<uint32_t>(client);
    out->viewable = clientAttrs.map_state == IsViewable && topAttrs.map_state == IsViewable ? 1 : 0;
    out->inputOnly = topAttrs.c_class == InputOnly ? 1 : 0;
    // The frame a window manager put around the client is the window's outer rectangle; an
    // unframed window's outer rectangle takes in its border and the decorations it declares.
    int32_t left = topAttrs.x;
    int32_t top_ = topAttrs.y;
    int32_t right = topAttrs.x + topAttrs.width + 2 * topAttrs.border_width;
    int32_t bottom = topAttrs.y + topAttrs.height + 2 * topAttrs.border_width;
    std::vector<long> extents;
    if (client == top && ReadLongs(s, client, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4, &extents) &&
        extents.size() == 4) {
        auto clamp = [](long v) { return static_cast<int32_t>(std::min<long>(std::max<long>(v, 0), 1 << 16)); };
        left -= clamp(extents[0]);
        right += clamp(extents[1]);
        top_ -= clamp(extents[2]);
        bottom += clamp(extents[3]);
    }
    out->x = left;
    out->y = top_;
    out->width = right - left;
    out->height = bottom - top_;
    if (!out->viewable) {
        return true;  // what follows is asked of visible windows only
    }
    Window owner = None;
    if (XGetTransientForHint(s->display, client, &owner) != 0 && owner != client) {
        out->owner = static_cast<uint32_t>(owner);
    }
    out->pid = ProcessOf(s, client);
    std::vector<long> types;
    if (ReadLongs(s, client, "_NET_WM_WINDOW_TYPE", XA_ATOM, 16, &types)) {
        for (const char *tool : {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_MENU",
                                 "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                 "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION"}) {
            out->toolWindow |= HasAtom(types, Intern(s, tool)) ? 1 : 0;
        }
        out->desktop = HasAtom(types, Intern(s, "_NET_WM_WINDOW_TYPE_DESKTOP")) ? 1 : 0;
    }
    std::vector<long> states;
    if (ReadLongs(s, client, "_NET_WM_STATE", XA_ATOM, 16, &states)) {
        out->modal = HasAtom(states, Intern(s, "_NET_WM_STATE_MODAL")) ? 1 : 0;
    }
    XClassHint hint{};
    if (XGetClassHint(s->display, client, &hint) != 0) {
        if (hint.res_class != nullptr) {
            CopyText(out->className, sizeof out->className, hint.res_class);
            XFree(hint.res_class);
        }
        if (hint.res_name != nullptr) {
            XFree(hint.res_name);
        }
    }
    CopyText(out->title, sizeof out->title, Title(s, client));
    return true;
}

}  // namespace
}  // namespace vyra::screencap

using namespace vyra::screencap;

extern "C" {

uint32_t VyraScrRootWindow(const VyraScrSession *session)
{
    if (session == nullptr) {
        return 0u;
    }
    return session->fake ? VYRA_SCR_FAKE_ROOT : static_cast<uint32_t>(session->root);
}

int VyraScrGetWindows(VyraScrSession *session, VyraScrWindow *windows, uint32_t capacity, uint32_t *count)
{
    if ((windows == nullptr && capacity > 0) || count == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    *count = 0;
    int rc = Usable(session);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (session->fake) {
        const uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(session->fakeWindows.size()));
        std::copy(session->fakeWindows.begin(), session->fakeWindows.begin() + n, windows);
        *count = n;
        return VYRA_SCR_OK;
    }
    ClearError(session);
    Window rootOut = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(session->display, session->root, &rootOut, &parent, &children, &n) == 0) {
        return session->gone.load() ? VYRA_SCR_ERR_GONE : VYRA_SCR_ERR_X;
    }
    uint32_t filled = 0;
    // The tree lists bottom to top.
    for (unsigned int i = n; i > 0 && filled < capacity && !session->gone.load(); --i) {
        const Window top = children[i - 1];
        const Window client = ClientOf(session, top);
        if (ReadWindow(session, top, client, &windows[filled])) {
            ++filled;
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    if (session->gone.load()) {
        return VYRA_SCR_ERR_GONE;
    }
    // Errors of windows that went away while read are no failure of the walk.
    ClearError(session);
    *count = filled;
    return VYRA_SCR_OK;
}

int VyraScrGetWindow(VyraScrSession *session, uint32_t window, VyraScrWindow *info)
{
    if (info == nullptr || window == 0) {
        return VYRA_SCR_ERR_PARAM;
    }
    int rc = Usable(session);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (session->fake) {
        if (window == VYRA_SCR_FAKE_ROOT) {
            *info = VyraScrWindow{};
            info->id = VYRA_SCR_FAKE_ROOT;
            info->width = session->fakeWidth;
            info->height = session->fakeHeight;
            info->viewable = 1;
            return VYRA_SCR_OK;
        }
        for (const VyraScrWindow &w : session->fakeWindows) {
            if (w.id == window) {
                *info = w;
                return VYRA_SCR_OK;
            }
        }
        return VYRA_SCR_ERR_X;
    }
    ClearError(session);
    // The top-level window the client lies in (itself when unframed or the root).
    Window top = window;
    while (top != session->root) {
        Window rootOut = None;
        Window parent = None;
        Window *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(session->display, top, &rootOut, &parent, &children, &n) == 0) {
            return session->gone.load() ? VYRA_SCR_ERR_GONE : VYRA_SCR_ERR_X;
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (parent == session->root || parent == None) {
            break;
        }
        top = parent;
    }
    const bool ok = ReadWindow(session, top, window, info);
    ClearError(session);
    if (session->gone.load()) {
        return VYRA_SCR_ERR_GONE;
    }
    return ok ? VYRA_SCR_OK : VYRA_SCR_ERR_X;
}

int VyraScrActivateWindow(VyraScrSession *session, uint32_t window)
{
    if (window == 0) {
        return VYRA_SCR_ERR_PARAM;
    }
    int rc = Usable(session);
    if (rc != VYRA_SCR_OK) {
        return rc;
    }
    if (session->fake) {
        auto &list = session->fakeWindows;
        auto it = std::find_if(list.begin(), list.end(), [&](const VyraScrWindow &w) { return w.id == window; });
        if (it != list.end()) {
            std::rotate(list.begin(), it, it + 1);
            it = list.begin();
            it->viewable = 1;
        }
        return VYRA_SCR_OK;
    }
    ClearError(session);
    Display *d = session->display;
    std::vector<long> check;
    if (ReadLongs(session, session->root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1, &check) && !check.empty()) {
        // A window manager restores, raises and focuses the window it is asked to activate.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = Intern(session, "_NET_ACTIVE_WINDOW");
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // a pager's request: honoured as the user's
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, session->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        XMapRaised(d, window);
        XSync(d, False);
        XWindowAttributes attrs{};
        if (XGetWindowAttributes(d, window, &attrs) != 0 && attrs.map_state == IsViewable) {
            XSetInputFocus(d, window, RevertToParent, CurrentTime);
        }
    }
    rc = SyncResult(session);
    ClearError(session);
    return rc;
}

}  // extern "C"
