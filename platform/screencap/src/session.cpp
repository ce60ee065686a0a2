// Sessions, the process-wide X error and I/O-error handlers, the log hook and the probe.
#include "session.h"

#include <X11/extensions/Xrandr.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

namespace vyra::screencap {
namespace {

std::atomic<VyraScrLogFunc> g_log{nullptr};

// The sessions whose displays the handlers answer for; errors of other displays (the desktop
// layer's, a toolkit's) go on to the handler that was there before.
std::mutex g_sessionsMutex;
std::vector<VyraScrSession *> g_sessions;
XErrorHandler g_previousError = nullptr;
XIOErrorHandler g_previousIoError = nullptr;

VyraScrSession *SessionOf(Display *display)
{
    for (VyraScrSession *s : g_sessions) {
        if (s->display == display) {
            return s;
        }
    }
    return nullptr;
}

int OnXError(Display *display, XErrorEvent *event)
{
    VyraScrSession *session = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_sessionsMutex);
        session = SessionOf(display);
    }
    if (session == nullptr) {
        return g_previousError != nullptr ? g_previousError(display, event) : 0;
    }
    session->lastError.store(event->error_code);
    Log(2, "X error %d on request %d.%d", event->error_code, event->request_code, event->minor_code);
    return 0;
}

int OnXIoError(Display *display)
{
    bool ours = false;
    {
        std::lock_guard<std::mutex> lock(g_sessionsMutex);
        VyraScrSession *session = SessionOf(display);
        if (session != nullptr) {
            session->gone.store(true);
            ours = true;
        }
    }
    if (ours) {
        Log(1, "connection to the X server lost");
        return 0;
    }
    return g_previousIoError != nullptr ? g_previousIoError(display) : 0;
}

// Xlib ends the process after an I/O error unless the display has an exit handler that returns:
// a capture session's lost server ends that session only.
void OnXIoErrorExit(Display *display, void *data)
{
    (void)display;
    static_cast<VyraScrSession *>(data)->gone.store(true);
}

void InstallHandlersOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        g_previousError = XSetErrorHandler(OnXError);
        g_previousIoError = XSetIOErrorHandler(OnXIoError);
    });
}

}  // namespace

void Log(int level, const char *format, ...)
{
    VyraScrLogFunc func = g_log.load();
    if (func == nullptr) {
        return;
    }
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    func(level, text);
}

void ClearError(VyraScrSession *session)
{
    session->lastError.store(0);
}

int SyncResult(VyraScrSession *session)
{
    if (session->gone.load()) {
        return VYRA_SCR_ERR_GONE;
    }
    XSync(session->display, False);
    if (session->gone.load()) {
        return VYRA_SCR_ERR_GONE;
    }
    return session->lastError.load() != 0 ? VYRA_SCR_ERR_X : VYRA_SCR_OK;
}

int Usable(const VyraScrSession *session)
{
    if (session == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    return session->gone.load() ? VYRA_SCR_ERR_GONE : VYRA_SCR_OK;
}

}  // namespace vyra::screencap

using namespace vyra::screencap;

extern "C" {

void VyraScrSetLogFunc(VyraScrLogFunc func)
{
    g_log.store(func);
}

int VyraScrOpen(VyraScrSession **session)
{
    if (session == nullptr) {
        return VYRA_SCR_ERR_PARAM;
    }
    *session = nullptr;
    InstallHandlersOnce();
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        Log(1, "cannot open the X display");
        return VYRA_SCR_ERR_DISPLAY;
    }
    auto *s = new (std::nothrow) VyraScrSession;
    if (s == nullptr) {
        XCloseDisplay(display);
        return VYRA_SCR_ERR_MEMORY;
    }
    s->display = display;
    s->root = DefaultRootWindow(display);
    XSetIOErrorExitHandler(display, OnXIoErrorExit, s);
    {
        std::lock_guard<std::mutex> lock(g_sessionsMutex);
        g_sessions.push_back(s);
    }
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    s->shmAvailable = XShmQueryVersion(display, &major, &minor, &pixmaps) == True;
    int randrError = 0;
    if (XRRQueryExtension(display, &s->randrEventBase, &randrError) == True) {
        // Asked before the first read, so a change that follows it is never missed.
        XRRSelectInput(display, s->root,
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask |
                           RROutputPropertyNotifyMask);
        s->randrNotices = true;
        // A client that sets or deletes a monitor makes the server send the root window a
        // configure notice (no RandR notice): with both, the monitor list kept is known to hold
        // until a notice comes, and is answered without asking the server.
        XSelectInput(display, s->root, StructureNotifyMask);
        s->rootNotices = true;
    }
    *session = s;
    return VYRA_SCR_OK;
}

void VyraScrClose(VyraScrSession *session)
{
    if (session == nullptr) {
        return;
    }
    VyraScrDuplDestroy(session->dupl);
    if (!session->fake) {
        ReleaseImages(session);
        // A connection that was lost is closed all the same: Xlib frees it without a request. One
        // whose loss Xlib has not seen yet finds it while closing, so the session stays known to
        // the I/O error handler until then.
        XCloseDisplay(session->display);
        {
            std::lock_guard<std::mutex> lock(g_sessionsMutex);
            for (auto it = g_sessions.begin(); it != g_sessions.end(); ++it) {
                if (*it == session) {
                    g_sessions.erase(it);
                    break;
                }
            }
        }
    }
    delete session;
}

int VyraScrAlive(const VyraScrSession *session)
{
    return session != nullptr && !session->gone.load() ? 1 : 0;
}

void *VyraScrDisplay(const VyraScrSession *session)
{
    return session != nullptr && !session->fake && !session->gone.load() ? session->display : nullptr;
}

int VyraScrProbeDamageCapture(void)
{
    InstallHandlersOnce();
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return 0;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    const bool shm = XQueryExtension(display, "MIT-SHM", &opcode, &event, &error) == True;
    const bool damage = XQueryExtension(display, "DAMAGE", &opcode, &event, &error) == True;
    XCloseDisplay(display);
    return shm && damage ? 1 : 0;
}

void VyraScrUseSharedMemory(VyraScrSession *session, int32_t use)
{
    if (session != nullptr) {
        session->shmAllowed = use != 0;
        if (!session->fake) {
            ReleaseImages(session);
        }
    }
}

}  // extern "C"
