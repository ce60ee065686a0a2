// Private X displays for tests: a hidden Xvfb, and on it an Xephyr whose monitors stand left to
// right (Xinerama; a single monitor keeps RandR, so xrandr can resize it). Each server picks a
// free display number itself (-displayfd), so test programs run side by side.
#ifndef VYRA_TEST_X11_H
#define VYRA_TEST_X11_H

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vyra_test_exec.h"

namespace vyra::test {

struct X11Monitor {
    int width;
    int height;
};

struct X11Layout {
    std::vector<X11Monitor> monitors;
    int fontDpi = 0; // QT_FONT_DPI for a Qt program; 0 leaves the server's
};

// An X server started with -displayfd; stopped (and reaped) with the object.
class X11Server {
public:
    X11Server() = default;
    X11Server(const X11Server &) = delete;
    X11Server &operator=(const X11Server &) = delete;
    ~X11Server() { Stop(); }

    // argv without -displayfd; hostDisplay, when given, is the server's DISPLAY.
    // Everything the child needs is made before the fork: a test program has threads (timers,
    // bus readers), and a child that allocates can stop for good on a lock one of them held.
    bool Start(const std::vector<std::string> &argv, const std::string &hostDisplay)
    {
        // Servers starting side by side can race for the same free number and one of them
        // then ends without a display; it is asked again, a few times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (StartOnce(argv, hostDisplay)) {
                return true;
            }
        }
        return false;
    }

private:
    bool StartOnce(const std::vector<std::string> &argv, const std::string &hostDisplay)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        std::vector<std::string> args = argv;
        args.push_back("-displayfd");
        args.push_back(std::to_string(fds[1]));
        const ExecList cargs(std::move(args));
        const ExecList cenv(hostDisplay.empty() ? EnvironmentWith({})
                                                : EnvironmentWith({"DISPLAY=" + hostDisplay}));
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (pid_ == 0) {
            // The server ends with the test process however that ends (a crashed child of a death
            // test runs no destructor), and holds none of the test's descriptors but its own.
            (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) {
                _exit(127);
            }
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            CloseInheritedFds(fds[1]);
            execvpe(cargs.front(), cargs.data(), cenv.data());
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number.push_back(c);
        }
        close(fds[0]);
        if (number.empty()) {
            Stop();
            return false;
        }
        display_ = ":" + number;
        return true;
    }

public:
    // A server told to end while it is still starting up can lose the request (it clears it
    // as its loop begins): one that has not ended after a while is killed.
    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            int waited = 0;
            while (waitpid(pid_, &status, WNOHANG) == 0) {
                if (++waited == 500) {  // five seconds
                    kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                    break;
                }
                usleep(10000);
            }
            pid_ = -1;
            // A freed number goes to the next server any test program starts (servers take the
            // lowest free one), and a client that reconnects through DISPLAY would reach that
            // stranger; after the stop DISPLAY names a number no test server takes.
            const char *current = getenv("DISPLAY");
            if (current != nullptr && display_ == current) {
                setenv("DISPLAY", ":31999", 1);
            }
        }
    }

    const std::string &Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// For a test program whose display must stand in its own start-up environment (a service that
// takes its caller's DISPLAY from the caller's process record, not from a variable set later):
// the first run starts the server from serverArgv, runs the same program again with DISPLAY
// set from its start, waits for it, ends the server and exits with the program's status. In
// that second run this returns the display's name (empty when the server did not start).
inline std::string RerunWithOwnDisplay(const std::vector<std::string> &serverArgv)
{
    // The second run: the test support took DISPLAY out of the variables at start (the process
    // record keeps it); the mark names it again.
    const char *mark = getenv("VYRA_TEST_OWN_DISPLAY");
    if (mark != nullptr) {
        setenv("DISPLAY", mark, 1);
        return mark;
    }
    int code = 1;
    {
        X11Server server;
        if (!server.Start(serverArgv, "")) {
            return {};
        }
        std::vector<std::string> args;
        if (FILE *f = fopen("/proc/self/cmdline", "re")) {
            std::string arg;
            int c;
            while ((c = fgetc(f)) != EOF) {
                if (c == '\0') {
                    args.push_back(arg);
                    arg.clear();
                } else {
                    arg += static_cast<char>(c);
                }
            }
            fclose(f);
        }
        ExecList argv(args);
        ExecList envp(EnvironmentWith({"DISPLAY=" + server.Display(), "VYRA_TEST_OWN_DISPLAY=" + server.Display()}));
        fflush(stdout);
        fflush(stderr);
        const pid_t pid = fork();
        if (pid == 0) {
            execve("/proc/self/exe", argv.data(), envp.data());
            _exit(127);
        }
        int status = 0;
        while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        code = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    _exit(code);
}

// The nested display of a test program: host Xvfb plus Xephyr with the monitors of the layout.
class NestedX11Display {
public:
    bool Start(const X11Layout &layout)
    {
        int totalW = 0;
        int maxH = 0;
        for (const auto &m : layout.monitors) {
            totalW += m.width;
            maxH = std::max(maxH, m.height);
        }
        std::string hostSize = std::to_string(totalW + 64) + "x" + std::to_string(maxH + 64) + "x24";
        // Neither server offers GLX: the Qt programs never load the GL integration, and loading the
        // GL driver was most of each server's start (about a CPU second and a second and a half
        // of waiting per program).
        if (!host_.Start({"Xvfb", "-screen", "0", hostSize, "-nolisten", "tcp", "-noreset", "-extension", "GLX"},
                         "")) {
            return false;
        }
        std::vector<std::string> args = {"Xephyr", "-nolisten", "tcp", "-noreset", "-extension", "GLX"};
        for (const auto &m : layout.monitors) {
            args.push_back("-screen");
            args.push_back(std::to_string(m.width) + "x" + std::to_string(m.height));
        }
        if (layout.monitors.size() > 1) {
            // Qt takes the monitors from Xinerama when RandR is absent; with RandR it would see
            // the nested server's one output only.
            args.insert(args.end(), {"+xinerama", "-extension", "RANDR"});
        } else {
            args.push_back("-resizeable");
        }
        return nested_.Start(args, host_.Display());
    }

    const std::string &Display() const { return nested_.Display(); }

private:
    X11Server host_;
    X11Server nested_;
};

}  // namespace vyra::test

#endif  // VYRA_TEST_X11_H
