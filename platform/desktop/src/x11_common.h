// Shared X11 helpers of the desktop layer: connections, error traps, window geometry and state,
// and the RandR monitor list. Each Display is used by one thread at a time.
#ifndef VYRA_DESKTOP_X11_COMMON_H
#define VYRA_DESKTOP_X11_COMMON_H

#include "vyra_desktop.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyra::desktop {

// Closes a connection OpenDisplay made.
void CloseDisplay(Display *d);

struct DisplayCloser {
    void operator()(Display *d) const { CloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// A connection to the server DISPLAY names (null when there is none). When the server goes away,
// the calls on it fail (each returns what it has) instead of Xlib ending the process.
DisplayPtr OpenDisplay();

// Runs `use` on the process's connection for the desktop's short questions (monitors, the window
// at a point, a window's state, parent or monitor, the cursor), under its lock: one connection
// serves every caller instead of one made and dropped per call. It is opened on first use, and
// again when DISPLAY names another server or the one it had went away (its socket hung up, or an
// I/O error came on it); a call that loses it midway runs once more on a new one, so a server
// that came back answers at once. False when no server can be reached; `use` may then have run
// on a connection that failed, and its results are to be dropped. `use` asks and returns: it
// keeps nothing of the connection and calls back into no caller.
bool WithSharedDisplay(const std::function<void(Display *)> &use);

// Connections this layer opened since the process started.
uint64_t DisplaysOpenedForTest();

// Collects the X errors of one display on the calling thread while it lives, so a window that
// vanishes between two requests is a result, not the end of the process.
class ErrorTrap {
public:
    explicit ErrorTrap(Display *display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;
    // Waits for the server's answers so far; true when none of them was an error.
    bool Ok();

private:
    Display *display_;
    Display *previous_;
    int previousError_;
};

bool ToXid(VyraDeskWindow window, Window *xid);

// Monitors, primary first, then in the server's order.
bool ReadMonitors(Display *display, std::vector<VyraDeskMonitor> *monitors);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The window's rectangle in root coordinates; false when it does not exist.
bool WindowRect(Display *display, Window window, Rect *rect);
// The same from the window's attributes as just read (its size and root).
bool WindowRect(Display *display, Window window, const XWindowAttributes &attrs, Rect *rect);

// Index of the monitor nearest to the rectangle (most overlap, else least distance); -1 for none.
int NearestMonitor(const std::vector<VyraDeskMonitor> &monitors, const Rect &rect);

// State of a window; false only when the server could not be asked.
void ReadWindowState(Display *display, Window window, VyraDeskWindowState *state);

// The window manager's state of a client window (NormalState, IconicState), -1 when unset.
long WmState(Display *display, Window window);

// The client windows of the top level, topmost first, with their frames seen through.
std::vector<Window> TopLevelClients(Display *display);

// The primary monitor's rectangle on the X screen (the screen itself when RandR lists no
// monitor): the origin of desktop coordinates.
Rect PrimaryRect(Display *display);

// Title: the UTF-8 net name, else the ICCCM name; empty when neither is set.
std::string WindowTitle(Display *display, Window window);

}  // namespace vyra::desktop

#endif
