// Qt widget test programs: one QApplication for the whole program, either on the offscreen
// platform (logic and widgets) or on a private nested X display with several monitors side by
// side and a forced logical DPI (placement and scaling).
//
// A test program puts exactly one of these in one of its sources:
//   VYRA_QT_TEST_MAIN_OFFSCREEN()
//   VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1920, 1080}, {1280, 1024}}, 144})
// The X11 form starts a hidden Xvfb as host and an Xephyr on it whose screens stand left to
// right (Xinerama; one screen keeps RandR, so it can be resized with xrandr). Both servers pick a
// free display number themselves, so programs run side by side. Listing the tests
// (--gtest_list_tests) starts neither X nor Qt.
#ifndef VYRA_TEST_QT_H
#define VYRA_TEST_QT_H

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vyra::test {

struct X11Monitor {
    int width;
    int height;
};

struct X11Layout {
    std::vector<X11Monitor> monitors;
    int fontDpi = 0; // QT_FONT_DPI for the program; 0 leaves the server's
};

// Runs the event loop until cond holds or ms pass; the last answer of cond.
inline bool QtWaitFor(const std::function<bool()> &cond, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) {
            return cond();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        usleep(1000);
    }
    return true;
}

// An X server started with -displayfd; stopped (and reaped) with the object.
class X11Server {
public:
    X11Server() = default;
    X11Server(const X11Server &) = delete;
    X11Server &operator=(const X11Server &) = delete;
    ~X11Server() { Stop(); }

    // argv without -displayfd; env adds to the environment (e.g. the host DISPLAY).
    bool Start(const std::vector<std::string> &argv, const std::string &hostDisplay)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        pid_ = fork();
        if (pid_ < 0) {
            return false;
        }
        if (pid_ == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            if (!hostDisplay.empty()) {
                setenv("DISPLAY", hostDisplay.c_str(), 1);
            }
            std::vector<std::string> args = argv;
            args.push_back("-displayfd");
            args.push_back(std::to_string(fds[1]));
            std::vector<char *> cargs;
            for (auto &a : args) {
                cargs.push_back(a.data());
            }
            cargs.push_back(nullptr);
            execvp(cargs[0], cargs.data());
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

    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    const std::string &Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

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
        if (!host_.Start({"Xvfb", "-screen", "0", hostSize, "-nolisten", "tcp"}, "")) {
            return false;
        }
        std::vector<std::string> args = {"Xephyr", "-nolisten", "tcp", "-noreset"};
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

inline int RunQtTests(int argc, char **argv, const X11Layout *layout)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    NestedX11Display display;
    if (layout != nullptr) {
        if (!display.Start(*layout)) {
            std::fprintf(stderr, "cannot start the nested X display (Xvfb, Xephyr)\n");
            return 1;
        }
        setenv("DISPLAY", display.Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (layout->fontDpi > 0) {
            setenv("QT_FONT_DPI", std::to_string(layout->fontDpi).c_str(), 1);
        }
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Scaling belongs to the dialogs themselves, never to the toolkit.
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    int result;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}

}  // namespace vyra::test

// The toolkit's font and X libraries keep caches for the process's life; they are not leaks of
// the code under test.
#define VYRA_QT_LSAN_SUPPRESSIONS                                                                 \
    extern "C" const char *__lsan_default_suppressions()                                          \
    {                                                                                             \
        return "leak:libfontconfig\nleak:libQt5\nleak:libxcb\nleak:libX11\nleak:libdbus\n"        \
               "leak:libglib\nleak:libgobject\nleak:libfreetype\nleak:libEGL\nleak:libGLX\n"      \
               "leak:libgio\n";                                                                   \
    }

#define VYRA_QT_TEST_MAIN_OFFSCREEN()                                                             \
    VYRA_QT_LSAN_SUPPRESSIONS                                                                     \
    int main(int argc, char **argv) { return vyra::test::RunQtTests(argc, argv, nullptr); }

#define VYRA_QT_TEST_MAIN_X11(...)                                                                \
    VYRA_QT_LSAN_SUPPRESSIONS                                                                     \
    int main(int argc, char **argv)                                                               \
    {                                                                                             \
        static const vyra::test::X11Layout layout = __VA_ARGS__;                                  \
        return vyra::test::RunQtTests(argc, argv, &layout);                                       \
    }

#endif  // VYRA_TEST_QT_H
