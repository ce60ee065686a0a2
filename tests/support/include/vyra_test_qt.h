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

#include <QAccessible>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPixmapCache>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "vyra_test_x11.h"

// Readable texts in GoogleTest's failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '{' << l.join(", ").toStdString() << '}'; }

namespace vyra::test {

// Runs f on a thread of its own and waits for it, as the SDK calls the window from its threads.
inline void OnSdkThread(const std::function<void()> &f)
{
    std::thread t(f);
    t.join();
}

// Lets the GUI thread deliver what was posted to it (queued signals, posted events and what
// they post in turn).
inline void Drain()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Runs the event loop until cond holds or ms pass; the last answer of cond. Between events the
// loop sleeps in the event dispatcher: a tick every few milliseconds wakes it for what changes
// without an event (another thread's record, a file, a child process). Polling with short sleeps
// instead kept a core busy for the whole of every wait (each fixed settling pause included).
inline bool QtWaitFor(const std::function<bool()> &cond, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // Off the GUI thread there is no loop of ours to run.
        while (!cond()) {
            if (t.elapsed() > ms) {
                return cond();
            }
            usleep(1000);
        }
        return true;
    }
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(5);
    while (!cond()) {
        if (t.elapsed() > ms) {
            return cond();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// On X the toolkit's accessibility bridge asks for the session bus the first time a widget
// changes. With no bus named (tests run without the user's session), the bus library would start
// one through the X display by forking this process, threads and all, from its own thread; under
// AddressSanitizer such a child can stop for good on an allocator lock another thread held at the
// fork. The bridge is made to look once, at an address where no bus can be, and keeps that answer;
// the variable is then removed again, so the code under test still finds no bus. The bus library
// keeps the first address it reads, so this runs as the program's last environment: one that
// brings a private bus of its own has named it by then, and is left alone.
class WithoutBusAutolaunch : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) {
            return;
        }
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", 1);
        (void)QAccessible::isActive();
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
};

// A program that holds one test source at several scales (each copy with its own X layout and
// its suites named for its DPI): the copies' layouts, in the order the copies were compiled.
inline std::vector<X11Layout> &ScaledLayouts()
{
    static std::vector<X11Layout> layouts;
    return layouts;
}

inline bool AddScaledLayout(const X11Layout &layout)
{
    ScaledLayouts().push_back(layout);
    return true;
}

// The DPI a scaled program runs at: VYRA_TEST_DPI, or else its first copy's.
inline int ScaledDpi()
{
    const char *dpi = std::getenv("VYRA_TEST_DPI");
    if (dpi != nullptr && std::atoi(dpi) > 0) {
        return std::atoi(dpi);
    }
    return ScaledLayouts().empty() ? 0 : ScaledLayouts().front().fontDpi;
}

inline bool EndsWithNumber(const std::string &name, int number)
{
    const std::string tail = std::to_string(number);
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// Leaves out of this run every suite whose name does not end in dpi (the other copies' suites).
// A suite that ends in none of the program's scales would never run in any of them: that fails
// the program instead of passing it quietly.
inline bool KeepSuitesOfDpi(int dpi)
{
    std::string others;
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const std::string name = unit.GetTestSuite(i)->name();
        bool anyScale = false;
        for (const X11Layout &l : ScaledLayouts()) {
            anyScale = anyScale || EndsWithNumber(name, l.fontDpi);
        }
        if (!anyScale) {
            std::fprintf(stderr, "suite %s belongs to no scale of this program: name it with its scale\n",
                         name.c_str());
            return false;
        }
        if (!EndsWithNumber(name, dpi)) {
            others += (others.empty() ? "" : ":") + name + ".*";
        }
    }
    if (others.empty()) {
        return true;
    }
    std::string filter = testing::GTEST_FLAG(filter);
    filter += (filter.find('-') == std::string::npos ? "-" : ":") + others;
    testing::GTEST_FLAG(filter) = filter;
    return true;
}

inline int RunQtTests(int argc, char **argv, const X11Layout *layout, bool scaled = false)
{
    testing::InitGoogleTest(&argc, argv);
    if (scaled) {
        const int dpi = ScaledDpi();
        layout = nullptr;
        for (const X11Layout &l : ScaledLayouts()) {
            if (l.fontDpi == dpi) {
                layout = &l;
            }
        }
        if (layout == nullptr) {
            std::fprintf(stderr, "no copy of this program for %d DPI\n", dpi);
            return 1;
        }
        if (!KeepSuitesOfDpi(dpi)) {
            return 1;
        }
    }
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    NestedX11Display display;
    if (layout != nullptr) {
        // A copy of this program that a test runs as its child (another zone or language) uses
        // the display its parent started for the same layout: the parent waits for it, and
        // starting two more servers cost the child more than its test.
        std::string key = "vyra-nested-x11";
        for (const auto &m : layout->monitors) {
            key += " " + std::to_string(m.width) + "x" + std::to_string(m.height);
        }
        key += "=";
        const char *inherited = std::getenv("VYRA_TEST_NESTED_X11");
        std::string name;
        if (inherited != nullptr && std::string(inherited).rfind(key, 0) == 0) {
            name = std::string(inherited).substr(key.size());
        } else if (display.Start(*layout)) {
            name = display.Display();
            setenv("VYRA_TEST_NESTED_X11", (key + name).c_str(), 1);
        } else {
            std::fprintf(stderr, "cannot start the nested X display (Xvfb, Xephyr)\n");
            return 1;
        }
        setenv("DISPLAY", name.c_str(), 1);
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
        // The toolkit keeps 10 MB of decoded pictures by default, less than the windows' own
        // pictures (about 40 MB decoded, the help pages' alone over 10): every window made, and
        // every style sheet applied again, decoded the same files anew. Kept once, they are
        // decoded once per program; what a test sees of a picture is the same either way.
        QPixmapCache::setCacheLimit(64 * 1024);
        if (layout != nullptr) {
            testing::AddGlobalTestEnvironment(new WithoutBusAutolaunch);
        }
        result = RUN_ALL_TESTS();
    }
    return result;
}

}  // namespace vyra::test

// Caches the font and X libraries keep for the process's life, and the offscreen platform's
// screen, which that platform never deletes. The toolkit frames listed only ever show in the
// indirect part of such a leak (the screen's private data); a leaked object of the code under
// test still shows as a direct leak with its own frames.
#define VYRA_QT_LSAN_SUPPRESSIONS                                                                 \
    extern "C" const char *__lsan_default_suppressions()                                          \
    {                                                                                             \
        return "leak:libfontconfig\nleak:libxcb\nleak:libX11\nleak:libdbus\nleak:libglib\n"        \
               "leak:libgobject\nleak:libfreetype\nleak:libgio\n"                                  \
               "leak:libqoffscreen\nleak:QScreen::QScreen\nleak:QPlatformScreen::QPlatformScreen\n"   \
               "leak:QWindowSystemInterface::handleScreenAdded\nleak:QObject::QObject\n"            \
               "leak:QObjectPrivate::addConnection\nleak:ExternalRefCountData::getAndRef\n";        \
    }

#define VYRA_QT_TEST_MAIN_OFFSCREEN()                                                             \
    VYRA_QT_LSAN_SUPPRESSIONS                                                                     \
    int main(int argc, char **argv) { return vyra::test::RunQtTests(argc, argv, nullptr); }

// A program built from one source at several scales (VYRA_QT_TEST_SCALES, set by the build):
// the first copy defines the entry, every copy adds its layout, and the run takes the layout and
// the suites of VYRA_TEST_DPI. The build redefines VYRA_QT_TEST_MAIN_X11 as
// VYRA_QT_TEST_SCALE_COPY for the later copies.
#define VYRA_QT_TEST_SCALE_COPY(...)                                                              \
    static const bool vyra_test_scaled_layout_added = vyra::test::AddScaledLayout(__VA_ARGS__);

#ifdef VYRA_QT_TEST_SCALES
#define VYRA_QT_TEST_MAIN_X11(...)                                                                \
    VYRA_QT_LSAN_SUPPRESSIONS                                                                     \
    VYRA_QT_TEST_SCALE_COPY(__VA_ARGS__)                                                          \
    int main(int argc, char **argv) { return vyra::test::RunQtTests(argc, argv, nullptr, true); }
#else
#define VYRA_QT_TEST_MAIN_X11(...)                                                                \
    VYRA_QT_LSAN_SUPPRESSIONS                                                                     \
    int main(int argc, char **argv)                                                               \
    {                                                                                             \
        static const vyra::test::X11Layout layout = __VA_ARGS__;                                  \
        return vyra::test::RunQtTests(argc, argv, &layout);                                       \
    }
#endif

#endif  // VYRA_TEST_QT_H
