#include "x11_common.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace vyra::desktop {
namespace {

thread_local Display *t_trapped = nullptr;
thread_local int t_trapError = 0;
XErrorHandler g_previousHandler = nullptr;

int OnXError(Display *display, XErrorEvent *event)
{
    if (display == t_trapped) {
        t_trapError = event->error_code;
        return 0;
    }
    return g_previousHandler != nullptr ? g_previousHandler(display, event) : 0;
}

void InstallHandlerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { g_previousHandler = XSetErrorHandler(OnXError); });
}

Atom Intern(Display *display, const char *name)
{
    return XInternAtom(display, name, False);
}

// One property of a window as bytes, read only when it has the type, the format and at least
// the number of items the property must have: any client may set any property on its own
// windows, and nothing past what the server sent may be read.
bool ReadProperty(Display *display, Window window, Atom property, Atom type, int format, unsigned long minItems,
                  std::vector<unsigned char> *out, unsigned long *items = nullptr)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType,
                                          &actualFormat, &count, &after, &data);
    // Xlib hands format 32 as longs, 16 as shorts and 8 as bytes.
    const bool ok = status == Success && data != nullptr && actualType == type && actualFormat == format &&
                    count >= minItems;
    if (ok) {
        const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        out->assign(data, data + count * unit);
        if (items != nullptr) {
            *items = count;
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return ok;
}

}  // namespace

long WmState(Display *display, Window window)
{
    // WM_STATE holds two 32-bit items: the state and the icon window.
    std::vector<unsigned char> bytes;
    Atom wmState = Intern(display, "WM_STATE");
    if (!ReadProperty(display, window, wmState, wmState, 32, 2, &bytes)) {
        return -1;
    }
    long state = 0;
    std::memcpy(&state, bytes.data(), sizeof state);
    return state;
}

namespace {

// The client window inside a top-level frame: the frame itself when it carries WM_STATE, else
// the first descendant that does; the frame when none does (no window manager runs).
Window ClientOf(Display *display, Window frame, int depth = 0)
{
    if (WmState(display, frame) >= 0) {
        return frame;
    }
    if (depth > 3) {
        return None;
    }
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(display, frame, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = count; i > 0 && found == None; --i) {
            found = ClientOf(display, children[i - 1], depth + 1);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return depth == 0 && found == None ? frame : found;
}

}  // namespace

namespace {

// Xlib ends the process after an I/O error, in its default handler and again in the display's
// default exit handler. A connection of this layer whose server goes away fails its calls
// instead: both handlers return for it; other connections of the process keep the handler
// that was there.
std::recursive_mutex g_ownLock;  // held across a close, whose I/O error asks it again
std::set<Display *> *g_own = new std::set<Display *>; // the process's last connections may close at exit
std::set<Display *> *g_lost = new std::set<Display *>; // own connections an I/O error ended
XIOErrorHandler g_previousIoHandler = nullptr;
std::atomic<uint64_t> g_opened{0};

bool Lost(Display *d)
{
    std::lock_guard<std::recursive_mutex> guard(g_ownLock);
    return g_lost->count(d) != 0u;
}

int OnIoError(Display *d)
{
    {
        std::lock_guard<std::recursive_mutex> guard(g_ownLock);
        if (g_own->count(d) != 0u) {
            g_lost->insert(d);
            return 0;
        }
    }
    return g_previousIoHandler != nullptr ? g_previousIoHandler(d) : 0;
}

void KeepProcessOnIoError(Display *, void *)
{
}

}  // namespace

DisplayPtr OpenDisplay()
{
    InstallHandlerOnce();
    static std::once_flag once;
    std::call_once(once, [] { g_previousIoHandler = XSetIOErrorHandler(OnIoError); });
    Display *d = XOpenDisplay(nullptr);
    if (d != nullptr) {
        g_opened.fetch_add(1u, std::memory_order_relaxed);
        {
            std::lock_guard<std::recursive_mutex> guard(g_ownLock);
            g_own->insert(d);
        }
        XSetIOErrorExitHandler(d, KeepProcessOnIoError, nullptr);
    }
    return DisplayPtr(d);
}

void CloseDisplay(Display *d)
{
    if (d == nullptr) {
        return;
    }
    // The address may come back with the next connection: it is forgotten under the lock.
    std::lock_guard<std::recursive_mutex> guard(g_ownLock);
    XCloseDisplay(d);
    g_own->erase(d);
    g_lost->erase(d);
}

uint64_t DisplaysOpenedForTest()
{
    return g_opened.load(std::memory_order_relaxed);
}

namespace {

struct SharedDisplay {
    std::recursive_mutex lock;  // a use may ask another question of the layer on its thread
    Display *display = nullptr;
    std::string name;  // the DISPLAY it was opened for
    pid_t owner = 0;   // the process that opened it
};

// Lives for the process: a caller may still ask while the process ends.
SharedDisplay &Shared()
{
    static SharedDisplay *shared = new SharedDisplay;
    return *shared;
}

std::string DisplayName()
{
    const char *name = getenv("DISPLAY");
    return name != nullptr ? name : "";
}

// Whether the server has closed the connection: a hang-up on its socket. Data waiting there (a
// notice the server sends every client, such as a keyboard map change) is no sign of it.
bool HungUp(Display *d)
{
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void DropShared(SharedDisplay &s)
{
    CloseDisplay(s.display);
    s.display = nullptr;
}

// The shared connection, opened anew when it is missing, stale or for another server.
Display *SharedReady(SharedDisplay &s)
{
    const std::string name = DisplayName();
    const pid_t self = getpid();
    if (s.display != nullptr && s.owner != self) {
        // A child made by fork holds its parent's connection: a word of its own on it would put
        // the two out of step with the server, and closing it would send the server requests.
        // It is left to the parent.
        s.display = nullptr;
    }
    if (s.display != nullptr && (s.name != name || Lost(s.display) || HungUp(s.display))) {
        DropShared(s);
    }
    if (s.display == nullptr) {
        s.display = OpenDisplay().release();
        s.name = name;
        s.owner = self;
    }
    return s.display;
}

// Events the server sends every client (keyboard and pointer map changes) are read with the
// answers; nothing here waits for them, so they are let go after each use instead of piling up.
void DropQueuedEvents(Display *d)
{
    XEvent event;
    while (XEventsQueued(d, QueuedAlready) > 0) {
        XNextEvent(d, &event);
    }
}

// A write to a connection whose server has gone raises SIGPIPE, which ends the process unless it
// is ignored. Held back on the calling thread while it uses the shared connection, the write
// fails instead and Xlib reports the I/O error; a SIGPIPE the use raised is taken before the
// thread's mask is given back.
class PipeSignalHeld {
public:
    PipeSignalHeld()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        raisedBefore_ = PipeSignalWaiting();
        held_ = pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
    }
    ~PipeSignalHeld()
    {
        if (!held_) {
            return;
        }
        if (!raisedBefore_ && PipeSignalWaiting()) {
            const timespec none{0, 0};
            (void)sigtimedwait(&pipe_, nullptr, &none);
        }
        (void)pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld &) = delete;
    PipeSignalHeld &operator=(const PipeSignalHeld &) = delete;

private:
    // A SIGPIPE raised and held back, not yet delivered.
    static bool PipeSignalWaiting()
    {
        sigset_t waiting;
        sigemptyset(&waiting);
        return sigpending(&waiting) == 0 && sigismember(&waiting, SIGPIPE) == 1;
    }

    sigset_t pipe_;
    sigset_t previous_;
    bool raisedBefore_ = false;
    bool held_ = false;
};

}  // namespace

bool WithSharedDisplay(const std::function<void(Display *)> &use)
{
    SharedDisplay &s = Shared();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    const PipeSignalHeld held;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Display *d = SharedReady(s);
        if (d == nullptr) {
            return false;
        }
        use(d);
        if (!Lost(d)) {
            DropQueuedEvents(d);
            return true;
        }
        DropShared(s);
    }
    return false;
}

namespace {

// Waits for the server's answers to the requests sent so far. When the last request sent has
// been answered, every error of the requests before it has come and been handled already (the
// server answers in order): there is nothing to wait for, and no round trip is made.
void SyncUnanswered(Display *display)
{
    if (NextRequest(display) - 1u != LastKnownRequestProcessed(display)) {
        XSync(display, False);
    }
}

}  // namespace

ErrorTrap::ErrorTrap(Display *display) : display_(display), previous_(t_trapped), previousError_(t_trapError)
{
    InstallHandlerOnce();
    SyncUnanswered(display);
    t_trapped = display;
    t_trapError = 0;
}

ErrorTrap::~ErrorTrap()
{
    SyncUnanswered(display_);
    t_trapped = previous_;
    t_trapError = previousError_;
}

bool ErrorTrap::Ok()
{
    SyncUnanswered(display_);
    return t_trapError == 0;
}

bool ToXid(VyraDeskWindow window, Window *xid)
{
    // X ids are 29-bit values; anything wider is not a window of this server.
    if (window == 0 || window > UINT32_MAX) {
        return false;
    }
    *xid = static_cast<Window>(window);
    return true;
}

bool ReadMonitors(Display *display, std::vector<VyraDeskMonitor> *monitors)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        (major == 1 && minor < 5)) {
        return false;
    }
    int count = 0;
    XRRMonitorInfo *list = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (list == nullptr) {
        return false;
    }
    monitors->clear();
    for (int i = 0; i < count; ++i) {
        VyraDeskMonitor m{};
        char *name = XGetAtomName(display, list[i].name);
        if (name != nullptr) {
            std::strncpy(m.name, name, sizeof m.name - 1);
            XFree(name);
        }
        m.x = list[i].x;
        m.y = list[i].y;
        m.width = list[i].width;
        m.height = list[i].height;
        m.primary = list[i].primary ? 1 : 0;
        monitors->push_back(m);
    }
    XRRFreeMonitors(list);
    // A desktop always has a primary screen; an X server that names none (Xvfb, a bare server)
    // has its first monitor as the primary one, as the toolkits take it.
    if (!monitors->empty() && std::none_of(monitors->begin(), monitors->end(),
                                           [](const VyraDeskMonitor &m) { return m.primary != 0; })) {
        monitors->front().primary = 1;
    }
    // The toolkit lists the primary screen first and the others as the server does.
    std::stable_partition(monitors->begin(), monitors->end(), [](const VyraDeskMonitor &m) { return m.primary; });
    return true;
}

bool WindowRect(Display *display, Window window, Rect *rect)
{
    XWindowAttributes attrs;
    {
        ErrorTrap trap(display);
        if (XGetWindowAttributes(display, window, &attrs) == 0 || !trap.Ok()) {
            return false;
        }
    }
    return WindowRect(display, window, attrs, rect);
}

bool WindowRect(Display *display, Window window, const XWindowAttributes &attrs, Rect *rect)
{
    ErrorTrap trap(display);
    Window child = None;
    int x = 0;
    int y = 0;
    if (!XTranslateCoordinates(display, window, attrs.root, 0, 0, &x, &y, &child) || !trap.Ok()) {
        return false;
    }
    *rect = Rect{x, y, attrs.width, attrs.height};
    return true;
}

int NearestMonitor(const std::vector<VyraDeskMonitor> &monitors, const Rect &rect)
{
    int best = -1;
    long long bestArea = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const VyraDeskMonitor &m = monitors[i];
        long long w = std::min<long long>(rect.x + rect.width, m.x + m.width) - std::max(rect.x, m.x);
        long long h = std::min<long long>(rect.y + rect.height, m.y + m.height) - std::max(rect.y, m.y);
        if (w > 0 && h > 0 && w * h > bestArea) {
            bestArea = w * h;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) {
        return best;
    }
    long long bestDistance = LLONG_MAX;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const VyraDeskMonitor &m = monitors[i];
        long long dx = std::max<long long>({0, m.x - (rect.x + rect.width), rect.x - (m.x + m.width)});
        long long dy = std::max<long long>({0, m.y - (rect.y + rect.height), rect.y - (m.y + m.height)});
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = static_cast<int>(i);
        }
    }
    return best;
}

void ReadWindowState(Display *display, Window window, VyraDeskWindowState *state)
{
    *state = VyraDeskWindowState{};
    ErrorTrap trap(display);
    XWindowAttributes attrs;
    if (XGetWindowAttributes(display, window, &attrs) == 0 || !trap.Ok()) {
        return;
    }
    state->exists = 1;
    // X has no disabled windows: an existing window always takes input.
    state->enabled = 1;
    // A minimised client is unmapped but stays a visible window of the desktop, as its title bar
    // button shows.
    state->visible = attrs.map_state == IsViewable || WmState(display, window) == IconicState ? 1 : 0;
}

Rect PrimaryRect(Display *display)
{
    std::vector<VyraDeskMonitor> monitors;
    if (ReadMonitors(display, &monitors) && !monitors.empty()) {
        const VyraDeskMonitor &m = monitors.front();
        return Rect{m.x, m.y, m.width, m.height};
    }
    return Rect{0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
}

std::vector<Window> TopLevelClients(Display *display)
{
    std::vector<Window> result;
    ErrorTrap trap(display);
    Window root = DefaultRootWindow(display);
    Window rootOut = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootOut, &parent, &children, &count) == 0) {
        return result;
    }
    // The tree lists bottom to top; the walk goes from the topmost down.
    for (unsigned int i = count; i > 0; --i) {
        Window client = ClientOf(display, children[i - 1]);
        if (client != None) {
            result.push_back(client);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return result;
}

std::string WindowTitle(Display *display, Window window)
{
    ErrorTrap trap(display);
    std::vector<unsigned char> bytes;
    if (ReadProperty(display, window, Intern(display, "_NET_WM_NAME"), Intern(display, "UTF8_STRING"), 8, 1,
                     &bytes)) {
        // The text ends at its first NUL, as a C string handed on would anyway.
        std::string title(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\0'));
        if (!title.empty()) {
            return title;
        }
    }
    // The ICCCM name is text of 8-bit units in any encoding; other formats are no text.
    XTextProperty text{};
    if (XGetWMName(display, window, &text) == 0 || text.value == nullptr) {
        return std::string();
    }
    std::string title;
    if (text.format == 8 && text.nitems > 0) {
        char **list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(display, &text, &list, &n) >= Success && list != nullptr) {
            if (n > 0 && list[0] != nullptr) {
                title = list[0];
            }
            XFreeStringList(list);
        }
    }
    XFree(text.value);
    return title;
}

}  // namespace vyra::desktop
