// A private Xvfb for the desktop tests, with RandR monitors laid out by the test: it picks a
// free display number itself (-displayfd), never resets between clients (the monitors stay),
// and is stopped with the object.
#ifndef VYRA_DESKTOP_X11_TEST_SERVER_H
#define VYRA_DESKTOP_X11_TEST_SERVER_H

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vyra::test {

struct TestMonitor {
    const char *name;
    int x, y, width, height;
    bool primary;
};

class XvfbServer {
public:
    ~XvfbServer() { Stop(); }

    // Starts a width x height screen and replaces its monitor by `monitors`; sets DISPLAY.
    bool Start(int width, int height, const std::vector<TestMonitor> &monitors)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
        std::string fd = std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execlp("Xvfb", "Xvfb", "-screen", "0", size.c_str(), "-nolisten", "tcp", "-noreset", "-displayfd",
                   fd.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number.push_back(c);
        }
        close(fds[0]);
        if (pid_ < 0 || number.empty()) {
            return false;
        }
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        return SetMonitors(monitors);
    }

    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    const std::string &Name() const { return display_; }

private:
    bool SetMonitors(const std::vector<TestMonitor> &monitors)
    {
        Display *d = XOpenDisplay(display_.c_str());
        if (d == nullptr) {
            return false;
        }
        Window root = DefaultRootWindow(d);
        XRRScreenResources *res = XRRGetScreenResources(d, root);
        RROutput output = res != nullptr && res->noutput > 0 ? res->outputs[0] : None;
        bool first = true;
        for (const TestMonitor &m : monitors) {
            // The first monitor takes over the server's one output, which would otherwise show
            // as a monitor of the whole screen.
            XRRMonitorInfo *info = XRRAllocateMonitor(d, first && output != None ? 1 : 0);
            info->name = XInternAtom(d, m.name, False);
            info->primary = m.primary;
            info->automatic = False;
            info->x = m.x;
            info->y = m.y;
            info->width = m.width;
            info->height = m.height;
            info->mwidth = m.width / 4;
            info->mheight = m.height / 4;
            if (first && output != None) {
                info->outputs[0] = output;
            }
            XRRSetMonitor(d, root, info);
            XRRFreeMonitors(info);
            first = false;
        }
        if (res != nullptr) {
            XRRFreeScreenResources(res);
        }
        XSync(d, False);
        int n = 0;
        XRRMonitorInfo *list = XRRGetMonitors(d, root, True, &n);
        XRRFreeMonitors(list);
        XCloseDisplay(d);
        return n == static_cast<int>(monitors.size());
    }

    pid_t pid_ = -1;
    std::string display_;
};

// Windows made by a test on a connection of its own.
class TestWindows {
public:
    TestWindows() : d_(XOpenDisplay(nullptr)) {}
    ~TestWindows()
    {
        if (d_ != nullptr) {
            XCloseDisplay(d_);
        }
    }
    Display *display() const { return d_; }

    Window Create(int x, int y, int w, int h, const std::string &title = "", bool map = true,
                  bool overrideRedirect = false, bool utf8Title = true)
    {
        XSetWindowAttributes a{};
        a.override_redirect = overrideRedirect;
        Window win = XCreateWindow(d_, DefaultRootWindow(d_), x, y, static_cast<unsigned>(w),
                                   static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect, &a);
        if (!title.empty()) {
            if (utf8Title) {
                XChangeProperty(d_, win, XInternAtom(d_, "_NET_WM_NAME", False),
                                XInternAtom(d_, "UTF8_STRING", False), 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(title.data()),
                                static_cast<int>(title.size()));
            } else {
                XStoreName(d_, win, title.c_str());
            }
        }
        if (map) {
            XMapWindow(d_, win);
        }
        XSync(d_, False);
        return win;
    }

    void Sync() { XSync(d_, False); }

private:
    Display *d_;
};

}  // namespace vyra::test

#endif
