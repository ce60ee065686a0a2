// A real window manager (openbox) on a test's own X display, and the window properties a desktop
// reads: what the program's windows tell the task bar, the window switcher and the manager.
#ifndef CORVALINK_X11_WINDOW_MANAGER_H
#define CORVALINK_X11_WINDOW_MANAGER_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vyra_test_exec.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace corvalink_test {

// The 32-bit items of a window property (atoms, windows, cardinals); empty when it has none.
inline std::vector<unsigned long> Property32(Display *d, Window w, const char *name, Atom type = AnyPropertyType)
{
    std::vector<unsigned long> items;
    Atom actual = None;
    int format = 0;
    unsigned long n = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1L << 22, False, type, &actual, &format, &n, &after,
                           &data) == Success &&
        format == 32 && data != nullptr) {
        const auto *list = reinterpret_cast<const unsigned long *>(data);
        items.assign(list, list + n);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

// A UTF-8 text property ("" when it has none).
inline std::string Utf8Property(Display *d, Window w, const char *name)
{
    std::string text;
    Atom actual = None;
    int format = 0;
    unsigned long n = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, XInternAtom(d, "UTF8_STRING", False),
                           &actual, &format, &n, &after, &data) == Success &&
        format == 8 && data != nullptr) {
        text.assign(reinterpret_cast<const char *>(data), n);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return text;
}

// The state the window manager gives the window in its WM_STATE (1 normal, 3 iconic), 0 while it has
// given none: a window it has not taken yet.
inline unsigned long WmState(Display *d, Window w)
{
    const std::vector<unsigned long> s = Property32(d, w, "WM_STATE", XInternAtom(d, "WM_STATE", False));
    return s.empty() ? 0 : s[0];
}

// The names of the atoms of an atom property, in order.
inline std::vector<std::string> AtomNames(Display *d, Window w, const char *name)
{
    std::vector<std::string> names;
    for (unsigned long a : Property32(d, w, name, XA_ATOM)) {
        char *n = XGetAtomName(d, static_cast<Atom>(a));
        names.emplace_back(n != nullptr ? n : "");
        if (n != nullptr) {
            XFree(n);
        }
    }
    return names;
}

// The sizes (width x height) of the pictures a _NET_WM_ICON holds, in order.
inline std::vector<std::pair<unsigned long, unsigned long>> IconSizes(Display *d, Window w)
{
    std::vector<std::pair<unsigned long, unsigned long>> sizes;
    const std::vector<unsigned long> icon = Property32(d, w, "_NET_WM_ICON", XA_CARDINAL);
    for (size_t at = 0; at + 2 <= icon.size();) {
        const unsigned long iw = icon[at];
        const unsigned long ih = icon[at + 1];
        if (iw == 0 || ih == 0 || icon.size() - at - 2 < iw * ih) {
            break;
        }
        sizes.emplace_back(iw, ih);
        at += 2 + iw * ih;
    }
    return sizes;
}

// openbox on the display, started by the test and ended with the object.
class TestWindowManager {
public:
    TestWindowManager() = default;
    TestWindowManager(const TestWindowManager &) = delete;
    TestWindowManager &operator=(const TestWindowManager &) = delete;
    ~TestWindowManager() { Stop(); }

    // True once the manager announces itself on the display's root window.
    bool Start(const std::string &display)
    {
        const vyra::test::ExecList args({"openbox", "--sm-disable"});
        const vyra::test::ExecList env(vyra::test::EnvironmentWith({"DISPLAY=" + display}));
        pid_ = fork();
        if (pid_ == 0) {
            execvpe(args.front(), args.data(), env.data());
            _exit(127);
        }
        if (pid_ < 0) {
            return false;
        }
        Display *d = XOpenDisplay(display.c_str());
        if (d == nullptr) {
            return false;
        }
        // Up once it manages a window: openbox announces itself (_NET_SUPPORTING_WM_CHECK) before
        // it has taken the windows already there, and a window mapped in that gap is never
        // managed (the test's first window, on a busy machine). A probe window of this
        // connection, mapped again while the manager has not given it a window state, shows
        // the manager at work before the test maps anything.
        Window probe = 0;
        bool up = false;
        for (int i = 0; i < 600 && !up; ++i) {
            if (probe == 0 && !Property32(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) {
                probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0);
                XMapWindow(d, probe);
                XFlush(d);
            } else if (probe != 0 && i % 10 == 9) {
                // A map the manager let through unmanaged is asked for again: this time as a
                // request the manager takes.
                XUnmapWindow(d, probe);
                XMapWindow(d, probe);
                XFlush(d);
            }
            up = probe != 0 && !Property32(d, probe, "WM_STATE").empty();
            if (!up) {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (probe != 0) {
            XDestroyWindow(d, probe);
            XSync(d, False);
        }
        XCloseDisplay(d);
        return up;
    }

    void Stop()
    {
        vyra::test::EndChild(&pid_);
    }

private:
    pid_t pid_ = -1;
};

}  // namespace corvalink_test

#endif
