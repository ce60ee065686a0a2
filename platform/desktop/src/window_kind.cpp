// A window of ours that belongs to another one (a drop-down menu, a tip, a notice): the window
// manager keeps it with its owner and out of the task bar and the pager.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "x11_common.h"

namespace vyra::desktop {
namespace {

// _NET_WM_STATE's "add" action of a client message to the root window.
constexpr long kNetWmStateAdd = 1;

// The atoms of the window's state property now (none when it has none).
std::vector<Atom> StateAtoms(Display *d, Window w, Atom state)
{
    std::vector<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long n = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, state, 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        type == XA_ATOM && format == 32 && data != nullptr) {
        const auto *list = reinterpret_cast<const unsigned long *>(data);
        atoms.assign(list, list + n);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return atoms;
}

}  // namespace
}  // namespace vyra::desktop

extern "C" int VyraDeskSetAuxiliaryWindow(VyraDeskWindow window, VyraDeskWindow owner)
{
    using namespace vyra::desktop;
    Window w = 0;
    Window o = 0;
    if (!ToXid(window, &w) || (owner != 0 && !ToXid(owner, &o))) {
        return VYRA_DESK_ERR_PARAM;
    }
    DisplayPtr display = OpenDisplay();
    if (!display) {
        return VYRA_DESK_ERR_DISPLAY;
    }
    Display *d = display.get();
    ErrorTrap trap(d);
    XWindowAttributes attrs;
    if (XGetWindowAttributes(d, w, &attrs) == 0) {
        return VYRA_DESK_ERR_WINDOW;
    }
    if (o != 0) {
        XSetTransientForHint(d, w, o);
    }
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom skip[2] = {XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False),
                          XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False)};
    if (attrs.map_state == IsUnmapped) {
        // Not managed yet: the state the window manager takes over when it maps the window.
        std::vector<Atom> atoms = StateAtoms(d, w, state);
        for (Atom a : skip) {
            if (std::find(atoms.begin(), atoms.end(), a) == atoms.end()) {
                atoms.push_back(a);
            }
        }
        XChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(atoms.data()),
                        static_cast<int>(atoms.size()));
    } else {
        XEvent ev;
        std::memset(&ev, 0, sizeof ev);
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = state;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = kNetWmStateAdd;
        ev.xclient.data.l[1] = static_cast<long>(skip[0]);
        ev.xclient.data.l[2] = static_cast<long>(skip[1]);
        ev.xclient.data.l[3] = 1;  // a normal application
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    }
    return trap.Ok() ? VYRA_DESK_OK : VYRA_DESK_ERR_WINDOW;
}
