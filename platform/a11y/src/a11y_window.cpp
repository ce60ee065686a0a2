// What the X server knows of an application window that its accessibility tree is searched
// by: the process that made it (_NET_WM_PID) and its title (_NET_WM_NAME, else WM_NAME). Read
// through XCB, whose errors come back with the answer, so a window that is gone is a result
// code rather than a process-wide error handler's business.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "a11y_window.h"
#include "vyra_a11y.h"

namespace vyra_a11y {
namespace {

struct XcbClose {
    void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};

xcb_atom_t Atom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> r(xcb_intern_atom_reply(c, cookie, nullptr), &free);
    return r != nullptr ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The property's bytes (at most a title's worth) when it has the type and format asked for.
bool Property(xcb_connection_t *c, uint32_t window, xcb_atom_t prop, xcb_atom_t type, uint8_t format, std::string *out,
              bool *gone)
{
    xcb_generic_error_t *err = nullptr;
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, window, prop, type, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> r(xcb_get_property_reply(c, cookie, &err), &free);
    if (err != nullptr) {
        *gone = err->error_code == XCB_WINDOW;
        free(err);
        return false;
    }
    if (r == nullptr || r->type != type || r->format != format) {
        return false;
    }
    const int n = xcb_get_property_value_length(r.get());
    if (n <= 0) {
        return false;
    }
    out->assign(static_cast<const char *>(xcb_get_property_value(r.get())), static_cast<size_t>(n));
    return true;
}

}  // namespace

int WindowFacts(uint64_t window, uint32_t *pid, std::string *title)
{
    *pid = 0;
    title->clear();
    if (window == 0u || window > 0xFFFFFFFFu) {
        return VYRA_A11Y_ERR_PARAM;
    }
    std::unique_ptr<xcb_connection_t, XcbClose> c(xcb_connect(nullptr, nullptr));
    if (c == nullptr || xcb_connection_has_error(c.get()) != 0) {
        return VYRA_A11Y_ERR_DISPLAY;
    }
    const uint32_t w = static_cast<uint32_t>(window);
    bool gone = false;
    std::string bytes;
    if (Property(c.get(), w, Atom(c.get(), "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &bytes, &gone) && bytes.size() >= 4u) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data(), sizeof v);
        *pid = v <= 0x7FFFFFFFu ? v : 0u;
    }
    if (gone) {
        return VYRA_A11Y_ERR_NOT_FOUND;
    }
    if (!Property(c.get(), w, Atom(c.get(), "_NET_WM_NAME"), Atom(c.get(), "UTF8_STRING"), 8, title, &gone)) {
        (void)Property(c.get(), w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title, &gone);
    }
    return gone ? VYRA_A11Y_ERR_NOT_FOUND : VYRA_A11Y_OK;
}

}  // namespace vyra_a11y
