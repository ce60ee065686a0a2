// Top-level windows for the window tests: solid ones made on a connection of the test, and one
// made by a child process on a connection of its own (so the server sees another client and
// another process), which lives until the test lets it go.
#ifndef VYRA_SCREENCAP_TEST_WINDOWS_H
#define VYRA_SCREENCAP_TEST_WINDOWS_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace vyra::test {

struct TestWindowSpec {
    int x, y, width, height;
    uint32_t rgb;               // background, 0xRRGGBB on a 24-bit screen
    const char *title;          // null: none
    const char *className;      // null: no WM_CLASS
    Window owner = None;        // WM_TRANSIENT_FOR
    bool overrideRedirect = false;
    const char *type = nullptr; // a _NET_WM_WINDOW_TYPE_* atom name
};

// A mapped window with a solid background (the server paints it, no client drawing needed).
inline Window MakeTestWindow(Display *d, const TestWindowSpec &s)
{
    XSetWindowAttributes a{};
    a.background_pixel = s.rgb;
    a.override_redirect = s.overrideRedirect ? True : False;
    Window w = XCreateWindow(d, DefaultRootWindow(d), s.x, s.y, static_cast<unsigned>(s.width),
                             static_cast<unsigned>(s.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel | CWOverrideRedirect, &a);
    if (s.title != nullptr) {
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(s.title),
                        static_cast<int>(std::strlen(s.title)));
    }
    if (s.className != nullptr) {
        XClassHint hint{};
        hint.res_name = const_cast<char *>("test");
        hint.res_class = const_cast<char *>(s.className);
        XSetClassHint(d, w, &hint);
    }
    if (s.owner != None) {
        XSetTransientForHint(d, w, s.owner);
    }
    if (s.type != nullptr) {
        Atom type = XInternAtom(d, s.type, False);
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&type), 1);
    }
    XMapWindow(d, w);
    XSync(d, False);
    return w;
}

// One window made by a child process. Window() is 0 when the child could not make it.
class ForeignWindow {
public:
    bool Start(const std::string &display, const TestWindowSpec &spec)
    {
        int up[2];
        int down[2];
        if (pipe(up) != 0 || pipe(down) != 0) {
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            close(down[1]);
            Display *d = XOpenDisplay(display.c_str());
            uint32_t id = 0;
            if (d != nullptr) {
                id = static_cast<uint32_t>(MakeTestWindow(d, spec));
            }
            (void)!write(up[1], &id, sizeof id);
            char c;
            while (read(down[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        hold_ = down[1];
        uint32_t id = 0;
        const bool got = read(up[0], &id, sizeof id) == static_cast<ssize_t>(sizeof id);
        close(up[0]);
        window_ = got ? id : 0;
        return pid_ > 0 && window_ != 0;
    }
    ~ForeignWindow() { Stop(); }
    void Stop()
    {
        if (hold_ >= 0) {
            close(hold_);
            hold_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    Window window() const { return window_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    Window window_ = 0;
};

}  // namespace vyra::test

#endif
