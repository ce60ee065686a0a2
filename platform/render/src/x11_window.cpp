// Render windows over Xlib: one connection per window, errors caught per connection, the canvas
// in MIT-SHM shared memory when the server offers it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "render_window.h"
#include "vyra_os_trace.h"

namespace {

// Guards g_log only. VyraRenderSetLogFunc may swap the function while another thread is in Log.
std::mutex g_logMutex;
VyraRenderLogFunc g_log = nullptr;

void Log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Log(int level, const char *format, ...)
{
    VyraRenderLogFunc log;
    {
        // The pointer is copied under the lock and called after it is released, so a log function
        // that itself calls VyraRenderSetLogFunc does not deadlock.
        std::lock_guard<std::mutex> lock(g_logMutex);
        log = g_log;
    }
    if (log == nullptr) {
        return;
    }
    char text[256];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 255 characters plus the terminating zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log(level, text);
}

// The error code last reported per connection of ours; other connections' errors go on to the
// handler that was there before ours.
std::mutex g_errorMutex;
// A connection is ours while it has an entry here: Register adds it, Unregister removes it, and
// Success as the value means no error is pending.
std::map<Display *, int> g_errors;
XErrorHandler g_previous = nullptr;

// Xlib has one error handler for the whole process, so this one sorts errors by connection. It
// only records them; RenderSyncError hands them out later.
int OnXError(Display *d, XErrorEvent *e)
{
    XErrorHandler previous;
    {
        std::lock_guard<std::mutex> lock(g_errorMutex);
        auto it = g_errors.find(d);
        if (it != g_errors.end()) {
            // The first error is kept, since later ones are often just its consequences. It stays
            // until RenderSyncError resets the slot.
            if (it->second == Success) {
                it->second = e->error_code;
            }
            return 0;
        }
        previous = g_previous;
    }
    // Called with the lock released, as the earlier handler is foreign code and may take its time
    // or not return.
    return previous != nullptr ? previous(d, e) : 0;
}

// Must run before this code opens a connection: XInitThreads has to come before the Xlib calls it
// is to protect.
void InstallOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XErrorHandler before = XSetErrorHandler(&OnXError);
        std::lock_guard<std::mutex> lock(g_errorMutex);
        g_previous = before == &OnXError ? nullptr : before;
    });
}

void Register(Display *d)
{
    std::lock_guard<std::mutex> lock(g_errorMutex);
    g_errors[d] = Success;
}

void Unregister(Display *d)
{
    std::lock_guard<std::mutex> lock(g_errorMutex);
    g_errors.erase(d);
}

} // namespace

// Xlib sends requests late and reports their errors later still, so a call that returned normally
// may yet have failed. The result covers everything sent since the last call, not just the latest
// request.
int RenderSyncError(Display *d)
{
    // Must come before the lock: XSync can run OnXError on this same thread, and that takes
    // g_errorMutex too.
    XSync(d, False);
    std::lock_guard<std::mutex> lock(g_errorMutex);
    int &slot = g_errors[d];
    const int error = slot;
    slot = Success;
    return error;
}

int RenderPresented(Display *d)
{
    const int error = RenderSyncError(d);
    // Drawing to a destroyed window is reported as BadDrawable, queries about it as BadWindow;
    // both mean the window went away.
    if (error == BadWindow || error == BadDrawable) {
        return VYRA_RENDER_WINDOW_GONE;
    }
    if (error == Success) {
        OsTraceNote(OS_TRACE_PRESENTED, OS_TRACE_KEY_COUNT);
    }
    return error == Success ? VYRA_RENDER_OK : VYRA_RENDER_ERR;
}

namespace {

// Leaves the window as if no canvas had ever been made, so it may be called without one. Pixel
// pointers handed out by VyraRenderCanvas are invalid afterwards.
void DropCanvas(VyraRenderWindow *win)
{
    if (win->image != nullptr) {
        if (win->shared) {
            XShmDetach(win->display, &win->shm);
            // Waits until the server has handled the detach and any earlier reads before the
            // memory is unmapped here.
            XSync(win->display, False);
            win->image->data = nullptr;
            XDestroyImage(win->image);
            shmdt(win->shm.shmaddr);
        } else {
            win->image->data = nullptr; // the plain memory is the window's
            XDestroyImage(win->image);
        }
        win->image = nullptr;
    }
    win->shared = false;
    win->shm = XShmSegmentInfo{};
    win->plain.clear();
    win->plain.shrink_to_fit();
    win->width = 0;
    win->height = 0;
}

// On false no canvas is set, and VyraRenderCanvas falls back to MakePlainCanvas.
bool MakeSharedCanvas(VyraRenderWindow *win, uint32_t width, uint32_t height)
{
    // Created without pixels first, because Xlib decides the row length and the segment is sized
    // from it: rows of 256 bytes and a height of 48 need 12288 bytes.
    XImage *image = XShmCreateImage(win->display, win->visual, static_cast<unsigned>(win->depth), ZPixmap, nullptr,
                                    &win->shm, width, height);
    if (image == nullptr) {
        return false;
    }
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * height;
    win->shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (win->shm.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    void *addr = shmat(win->shm.shmid, nullptr, 0);
    // Marked for removal at once: the segment goes with the last detach, also when we crash.
    shmctl(win->shm.shmid, IPC_RMID, nullptr);
    if (addr == reinterpret_cast<void *>(-1)) {
        XDestroyImage(image);
        return false;
    }
    win->shm.shmaddr = static_cast<char *>(addr);
    // The server only reads the canvas, so it is asked to attach without write access.
    win->shm.readOnly = True;
    image->data = win->shm.shmaddr;
    XShmAttach(win->display, &win->shm);
    // A refusal, for example from a server on another machine, arrives only as an asynchronous
    // error, so it must be fetched before the canvas is used.
    if (RenderSyncError(win->display) != Success) {
        image->data = nullptr;
        XDestroyImage(image);
        shmdt(addr);
        win->shm = XShmSegmentInfo{};
        Log(2, "shared memory refused by the server, plain copies from now on");
        // Later canvases of this window skip the attempt. A failed shmget or shmat leaves the flag
        // set, so those are tried again.
        win->shmAvailable = false;
        return false;
    }
    win->image = image;
    win->shared = true;
    return true;
}

bool MakePlainCanvas(VyraRenderWindow *win, uint32_t width, uint32_t height)
{
    const size_t stride = static_cast<size_t>(width) * 4;
    // The image points into this vector, which must not be resized while the image exists.
    win->plain.assign(stride * height, 0);
    XImage *image = XCreateImage(win->display, win->visual, static_cast<unsigned>(win->depth), ZPixmap, 0,
                                 reinterpret_cast<char *>(win->plain.data()), width, height, 32,
                                 static_cast<int>(stride));
    if (image == nullptr) {
        win->plain.clear();
        return false;
    }
    win->image = image;
    return true;
}

} // namespace

extern "C" {

void VyraRenderSetLogFunc(VyraRenderLogFunc func)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log = func;
}

// Writes out only on success. The caller then owns the window and ends it with VyraRenderClose.
int VyraRenderOpen(uint32_t window, VyraRenderWindow **out)
{
    if (out == nullptr || window == 0) {
        return VYRA_RENDER_ERR;
    }
    InstallOnce();
    Display *d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        Log(1, "no X server to draw into window %#x", window);
        return VYRA_RENDER_ERR;
    }
    // Registered before the first request, so that a stale window id ends up in our slot instead
    // of the earlier handler.
    Register(d);
    XWindowAttributes attrs{};
    const Status ok = XGetWindowAttributes(d, window, &attrs);
    if (RenderSyncError(d) != Success || ok == 0) {
        Unregister(d);
        XCloseDisplay(d);
        return VYRA_RENDER_WINDOW_GONE;
    }
    Visual *visual = attrs.visual;
    // The masks describe a pixel value of 0xRRGGBB. A 16-bit screen, for instance, is refused
    // here.
    if (visual == nullptr || (attrs.depth != 24 && attrs.depth != 32) || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        Log(1, "window %#x: depth %d is not drawn with 32-bit B, G, R pixels", window, attrs.depth);
        Unregister(d);
        XCloseDisplay(d);
        return VYRA_RENDER_ERR;
    }
    auto *win = new (std::nothrow) VyraRenderWindow;
    if (win == nullptr) {
        Unregister(d);
        XCloseDisplay(d);
        return VYRA_RENDER_ERR;
    }
    win->display = d;
    win->window = window;
    win->visual = visual;
    win->depth = attrs.depth;
    win->gc = XCreateGC(d, window, 0, nullptr);
    win->shmAvailable = XShmQueryExtension(d) == True;
    if (RenderSyncError(d) != Success) {
        // From here on the half-built window is released through VyraRenderClose, which skips what
        // was not created.
        VyraRenderClose(win);
        return VYRA_RENDER_WINDOW_GONE;
    }
    *out = win;
    return VYRA_RENDER_OK;
}

void VyraRenderClose(VyraRenderWindow *win)
{
    if (win == nullptr) {
        return;
    }
    // Everything that lives on the connection goes first, the connection last.
    VyraRenderGlRelease(win);
    RenderXrRelease(win);
    DropCanvas(win);
    if (win->gc != nullptr) {
        XFreeGC(win->display, win->gc);
    }
    // Errors from the releases above must arrive while the connection is still registered; after
    // Unregister they would go to the earlier handler.
    XSync(win->display, False);
    Unregister(win->display);
    XCloseDisplay(win->display);
    delete win;
}

int VyraRenderGetSize(VyraRenderWindow *win, uint32_t *width, uint32_t *height)
{
    if (win == nullptr || width == nullptr || height == nullptr) {
        return VYRA_RENDER_ERR;
    }
    XWindowAttributes attrs{};
    const Status ok = XGetWindowAttributes(win->display, win->window, &attrs);
    const int error = RenderSyncError(win->display);
    if (error == BadWindow || (error == Success && ok == 0)) {
        return VYRA_RENDER_WINDOW_GONE;
    }
    if (error != Success) {
        return VYRA_RENDER_ERR;
    }
    *width = static_cast<uint32_t>(std::max(attrs.width, 0));
    *height = static_cast<uint32_t>(std::max(attrs.height, 0));
    return VYRA_RENDER_OK;
}

int VyraRenderCanvas(VyraRenderWindow *win, uint32_t width, uint32_t height, uint8_t **pixels, uint32_t *stride)
{
    if (win == nullptr || pixels == nullptr || stride == nullptr || width == 0 || height == 0 || width > 16384 ||
        height > 16384) {
        return VYRA_RENDER_ERR;
    }
    // With an unchanged size the same memory comes back with its old pixels. A new size replaces
    // the canvas, so callers must take pixels and stride anew.
    if (win->image == nullptr || win->width != width || win->height != height) {
        DropCanvas(win);
        if (!(win->shmAvailable && MakeSharedCanvas(win, width, height)) && !MakePlainCanvas(win, width, height)) {
            Log(1, "no canvas of %u x %u", width, height);
            return VYRA_RENDER_ERR;
        }
        // Set only once a canvas exists; after a failure the size stays 0 and the next call tries
        // again.
        win->width = width;
        win->height = height;
    }
    *pixels = reinterpret_cast<uint8_t *>(win->image->data);
    *stride = static_cast<uint32_t>(win->image->bytes_per_line);
    return VYRA_RENDER_OK;
}

int VyraRenderPresent(VyraRenderWindow *win)
{
    if (win == nullptr || win->image == nullptr) {
        return VYRA_RENDER_ERR;
    }
    if (win->shared) {
        // False asks for no completion event; the wait in RenderPresented tells when the server
        // has finished reading the segment.
        XShmPutImage(win->display, win->window, win->gc, win->image, 0, 0, 0, 0, win->width, win->height, False);
    } else {
        XPutImage(win->display, win->window, win->gc, win->image, 0, 0, 0, 0, win->width, win->height);
    }
    return RenderPresented(win->display);
}

int VyraRenderIsShared(const VyraRenderWindow *win)
{
    return win != nullptr && win->shared ? 1 : 0;
}

} // extern "C"
