// Mouse input over a window through an input-only window of our own, on a connection and a
// thread of its own: the toolkit that owns the window keeps its own events, and a press grabs
// the pointer for our window, so the moves and the release that follow arrive even outside it.
#include "vyra_desktop.h"
#include "x11_common.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

using namespace vyra::desktop;

struct VyraDeskMouseInput {
    Window parent = None;
    VyraDeskMouseCallback callback = nullptr;
    void *ctx = nullptr;
    int wake[2] = {-1, -1};
    std::thread thread;

    std::mutex lock;
    std::condition_variable ready;
    bool started = false;
    int startResult = VYRA_DESK_OK;
    Window input = None;

    void Run();
    void Started(int result, Window window)
    {
        std::lock_guard<std::mutex> guard(lock);
        started = true;
        startResult = result;
        input = window;
        ready.notify_all();
    }
};

void VyraDeskMouseInput::Run()
{
    DisplayPtr display = OpenDisplay();
    if (!display) {
        Started(VYRA_DESK_ERR_DISPLAY, None);
        return;
    }
    Display *d = display.get();
    Window window = None;
    int width = 0;
    int height = 0;
    {
        ErrorTrap trap(d);
        XWindowAttributes attrs;
        if (XGetWindowAttributes(d, parent, &attrs) == 0 || !trap.Ok()) {
            Started(VYRA_DESK_ERR_WINDOW, None);
            return;
        }
        width = attrs.width;
        height = attrs.height;
        XSetWindowAttributes set{};
        set.event_mask = ButtonPressMask | ButtonReleaseMask | Button1MotionMask;
        window = XCreateWindow(d, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                               InputOnly, CopyFromParent, CWEventMask, &set);
        XSelectInput(d, parent, StructureNotifyMask);
        XMapRaised(d, window);
        if (!trap.Ok()) {
            Started(VYRA_DESK_ERR_WINDOW, None);
            return;
        }
    }
    Started(VYRA_DESK_OK, window);

    bool pressed = false;
    bool running = true;
    while (running) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            switch (event.type) {
            case ConfigureNotify:
                if (event.xconfigure.window == parent) {
                    width = event.xconfigure.width;
                    height = event.xconfigure.height;
                    ErrorTrap trap(d);
                    XResizeWindow(d, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
                }
                break;
            case DestroyNotify:
                if (event.xdestroywindow.window == parent) {
                    window = None;  // went with its parent
                }
                break;
            case ButtonPress:
                if (event.xbutton.button == Button1) {
                    pressed = true;
                    callback(ctx, VYRA_DESK_MOUSE_PRESS, event.xbutton.x, event.xbutton.y, width, height);
                }
                break;
            case MotionNotify:
                if (pressed) {
                    callback(ctx, VYRA_DESK_MOUSE_MOVE, event.xmotion.x, event.xmotion.y, width, height);
                }
                break;
            case ButtonRelease:
                if (event.xbutton.button == Button1 && pressed) {
                    pressed = false;
                    callback(ctx, VYRA_DESK_MOUSE_RELEASE, event.xbutton.x, event.xbutton.y, width, height);
                }
                break;
            default:
                break;
            }
        }
        struct pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            running = false;
        }
    }
    if (window != None) {
        ErrorTrap trap(d);
        XDestroyWindow(d, window);
        (void)trap.Ok();
    }
}

extern "C" int VyraDeskMouseInputStart(VyraDeskWindow window, VyraDeskMouseCallback callback, void *ctx,
                                       VyraDeskMouseInput **input)
{
    Window parent;
    if (input == nullptr || callback == nullptr || !ToXid(window, &parent)) {
        return VYRA_DESK_ERR_PARAM;
    }
    *input = nullptr;
    auto in = std::unique_ptr<VyraDeskMouseInput>(new (std::nothrow) VyraDeskMouseInput);
    if (!in || ::pipe2(in->wake, O_CLOEXEC) != 0) {
        return VYRA_DESK_ERR_RESOURCE;
    }
    in->parent = parent;
    in->callback = callback;
    in->ctx = ctx;
    try {
        in->thread = std::thread([p = in.get()] { p->Run(); });
    } catch (...) {
        ::close(in->wake[0]);
        ::close(in->wake[1]);
        return VYRA_DESK_ERR_RESOURCE;
    }
    int result;
    {
        std::unique_lock<std::mutex> guard(in->lock);
        in->ready.wait(guard, [&] { return in->started; });
        result = in->startResult;
    }
    if (result != VYRA_DESK_OK) {
        in->thread.join();
        ::close(in->wake[0]);
        ::close(in->wake[1]);
        return result;
    }
    *input = in.release();
    return VYRA_DESK_OK;
}

extern "C" VyraDeskWindow VyraDeskMouseInputWindow(const VyraDeskMouseInput *input)
{
    return input != nullptr ? static_cast<VyraDeskWindow>(input->input) : 0;
}

extern "C" void VyraDeskMouseInputStop(VyraDeskMouseInput *input)
{
    if (input == nullptr) {
        return;
    }
    char one = 1;
    while (::write(input->wake[1], &one, 1) < 0 && errno == EINTR) {
    }
    input->thread.join();
    ::close(input->wake[0]);
    ::close(input->wake[1]);
    delete input;
}
