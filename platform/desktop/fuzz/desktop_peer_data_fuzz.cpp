// What other programs hand the desktop layer: window properties any client may set on its own
// windows (WM_STATE, the UTF-8 net name, the ICCCM name) of any type, format and length, the
// monitors a client may lay out on the server, and messages on the session bus where the
// screen-saver signal is looked for. A private Xvfb serves the properties and monitors.
//
// Input: the first byte picks what: modulo 4, 0 WM_STATE, 1 the net name, 2 the ICCCM name (the
// monitors when its bit 2 is set too), 3 the bus. For a property: type choice (1), format choice
// (1), then the property's bytes. For monitors: up to four of [name length (1)][name][x, y,
// width, height (2 bytes each, big-endian)][primary (1)]. For the bus: a marshalled message.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bus_wait.h"
#include "vyra_test_x11.h"
#include "x11_common.h"

namespace {

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "desktop_peer_data_fuzz: %s\n", what);
    std::abort();
}

// Refused requests (a monitor the server will not take) are part of the game.
int IgnoreXError(Display *, XErrorEvent *) { return 0; }

struct Desk {
    vyra::test::X11Server server;
    Display *display = nullptr;
    Window window = None;
};

Desk &TheDesk()
{
    static Desk desk;
    static const bool ready = [] {
        if (!desk.server.Start({"Xvfb", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"}, "")) {
            return false;
        }
        XSetErrorHandler(IgnoreXError);
        desk.display = XOpenDisplay(desk.server.Display().c_str());
        if (desk.display == nullptr) {
            return false;
        }
        desk.window = XCreateSimpleWindow(desk.display, DefaultRootWindow(desk.display), 0, 0, 64, 64, 0, 0, 0);
        XSync(desk.display, False);
        return desk.window != None;
    }();
    if (!ready) {
        Fail("no X server");
    }
    return desk;
}

// Sets the property as a client would: Xlib takes format-32 items as longs and format-16 items
// as shorts.
void SetProperty(Display *d, Window w, Atom property, Atom type, int format, const uint8_t *data, size_t size)
{
    if (format == 32) {
        std::vector<long> items(size / 4);
        for (size_t i = 0; i < items.size(); ++i) {
            items[i] = static_cast<long>(static_cast<uint32_t>(data[4 * i]) | static_cast<uint32_t>(data[4 * i + 1]) << 8 |
                                         static_cast<uint32_t>(data[4 * i + 2]) << 16 |
                                         static_cast<uint32_t>(data[4 * i + 3]) << 24);
        }
        XChangeProperty(d, w, property, type, 32, PropModeReplace, reinterpret_cast<unsigned char *>(items.data()),
                        static_cast<int>(items.size()));
    } else if (format == 16) {
        std::vector<short> items(size / 2);
        for (size_t i = 0; i < items.size(); ++i) {
            items[i] = static_cast<short>(data[2 * i] | data[2 * i + 1] << 8);
        }
        XChangeProperty(d, w, property, type, 16, PropModeReplace, reinterpret_cast<unsigned char *>(items.data()),
                        static_cast<int>(items.size()));
    } else {
        XChangeProperty(d, w, property, type, 8, PropModeReplace, data, static_cast<int>(size));
    }
}

void Property(Desk &desk, uint8_t which, const uint8_t *data, size_t size)
{
    if (size < 2) {
        return;
    }
    Display *d = desk.display;
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom compound = XInternAtom(d, "COMPOUND_TEXT", False);
    const Atom types[] = {wmState, utf8, XA_STRING, compound, XA_CARDINAL, XA_WINDOW};
    const Atom type = types[data[0] % (sizeof types / sizeof types[0])];
    static const int kFormats[] = {8, 16, 32};
    const int format = kFormats[data[1] % 3u];
    data += 2;
    size -= 2;
    XDeleteProperty(d, desk.window, wmState);
    XDeleteProperty(d, desk.window, netName);
    XDeleteProperty(d, desk.window, XA_WM_NAME);
    if (which == 0) {
        SetProperty(d, desk.window, wmState, type, format, data, size);
        (void)vyra::desktop::WmState(d, desk.window);
    } else {
        SetProperty(d, desk.window, which == 1 ? netName : XA_WM_NAME, type, format, data, size);
        (void)vyra::desktop::WindowTitle(d, desk.window);
    }
}

uint16_t Be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void Monitors(Desk &desk, const uint8_t *data, size_t size)
{
    Display *d = desk.display;
    const Window root = DefaultRootWindow(d);
    std::vector<Atom> names;
    size_t at = 0;
    while (names.size() < 4 && at < size) {
        // The length byte is taken before what is left is measured: in one expression the
        // order would be open and the name could run one byte past the input.
        const size_t wanted = 1u + data[at] % 32u;
        ++at;
        const size_t length = std::min(wanted, size - at);
        std::string name(reinterpret_cast<const char *>(data + at), length);
        at += length;
        std::replace(name.begin(), name.end(), '\0', '_');
        if (size - at < 9) {
            break;
        }
        XRRMonitorInfo *info = XRRAllocateMonitor(d, 0);
        info->name = XInternAtom(d, name.c_str(), False);
        info->x = static_cast<int16_t>(Be16(data + at));
        info->y = static_cast<int16_t>(Be16(data + at + 2));
        info->width = Be16(data + at + 4);
        info->height = Be16(data + at + 6);
        info->mwidth = info->width / 4;
        info->mheight = info->height / 4;
        info->primary = data[at + 8] & 1;
        info->automatic = False;
        at += 9;
        XRRSetMonitor(d, root, info);
        names.push_back(info->name);
        XRRFreeMonitors(info);
    }
    XSync(d, False);
    std::vector<VyraDeskMonitor> monitors;
    if (vyra::desktop::ReadMonitors(d, &monitors)) {
        for (const VyraDeskMonitor &m : monitors) {
            if (std::find(m.name, m.name + sizeof m.name, '\0') == m.name + sizeof m.name) {
                Fail("a monitor name without its end");
            }
        }
    }
    for (Atom name : names) {
        XRRDeleteMonitor(d, root, name);
    }
    XSync(d, False);
}

void BusMessage(const uint8_t *data, size_t size)
{
    DBusError err;
    dbus_error_init(&err);
    DBusMessage *message = dbus_message_demarshal(reinterpret_cast<const char *>(data), static_cast<int>(size), &err);
    dbus_error_free(&err);
    if (message != nullptr) {
        (void)vyra_desktop::ScreenSaverActivated(message);
        dbus_message_unref(message);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 65536) {
        return 0;
    }
    const uint8_t which = data[0] % 4u;
    if (which == 3) {
        BusMessage(data + 1, size - 1);
        return 0;
    }
    Desk &desk = TheDesk();
    if (which == 2 && (data[0] & 4) != 0) {
        Monitors(desk, data + 1, size - 1);
    } else {
        Property(desk, which == 2 ? 2 : which, data + 1, size - 1);
    }
    return 0;
}
