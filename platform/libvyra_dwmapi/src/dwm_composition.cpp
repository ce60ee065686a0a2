// The compositing manager of an X display announces itself by owning the selection
// "_NET_WM_CM_S<screen>"; asking for that owner is all it takes.
#include "vyra_dwmapi.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Each call opens its own connection, turns the screen number into an atom and asks for its owner,
// writing the result only once both replies have arrived.
struct ConnectionCloser {
    void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};

}  // namespace

extern "C" int DwmIsCompositionEnabled(int *enabled)
{
    if (enabled == nullptr) {
        return -1;
    }
    int screen = 0;
    std::unique_ptr<xcb_connection_t, ConnectionCloser> conn(xcb_connect(nullptr, &screen));
    // xcb_connect reports failure through an error state on a non-null object, so the null test
    // alone would miss it.
    if (!conn || xcb_connection_has_error(conn.get()) != 0) {
        return -1;
    }
    // Twelve prefix characters, at most eleven for an int and the NUL make 24, so the name is
    // never cut.
    char name[32];
    const int len = std::snprintf(name, sizeof(name), "_NET_WM_CM_S%d", screen);
    // The 0 creates a missing atom, so a display that never had a compositor yields "no owner"
    // instead of a failure.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        conn.get(), xcb_intern_atom(conn.get(), 0, static_cast<uint16_t>(len), name), nullptr);
    if (atom == nullptr) {
        return -1;
    }
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        conn.get(), xcb_get_selection_owner(conn.get(), atom->atom), nullptr);
    // Freed before the null check so that both paths release it.
    std::free(atom);
    if (owner == nullptr) {
        return -1;
    }
    *enabled = owner->owner != XCB_WINDOW_NONE ? 1 : 0;
    std::free(owner);
    return 0;
}
