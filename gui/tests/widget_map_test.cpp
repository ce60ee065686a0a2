// The widget map lists what is on the screen, on an X display of the test's own: a window the
// window manager (openbox) minimises leaves the map with its buttons (the toolkit still calls it
// visible) and comes back when restored; without a window manager nothing takes a minimised
// window off the screen, and it stays listed, its buttons clickable. A label is listed with the
// text it shows now, also when its new text keeps its size, and also when it shows a picture only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>

#include "WidgetMap.h"
#include "vyra_test_qt.h"
#include "x11_window_manager.h"

namespace {

QString g_mapFile;  // the map of the program's windows, kept from the first test on

QString ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Handles events until the condition holds (the map is written after a pass of events).
bool PumpUntil(const std::function<bool()> &cond, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// A window with a named button, shown, listed in the map.
struct MappedWindow {
    MappedWindow()
    {
        window.setObjectName(QStringLiteral("MapWindow"));
        stop.setObjectName(QStringLiteral("pushButtonStop"));
        window.resize(200, 100);
        window.show();
    }
    bool Listed() const { return ReadAll(g_mapFile).contains(QStringLiteral("MapWindow\tpushButtonStop\t")); }
    bool WindowListed() const { return ReadAll(g_mapFile).contains(QStringLiteral("MapWindow\t")); }
    QWidget window;
    QPushButton stop{QStringLiteral("Stop"), &window};
};

class WidgetMap : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        g_mapFile = dir.filePath(QStringLiteral("widgets.map"));
        qputenv("CORVALINK_WIDGET_MAP", QFile::encodeName(g_mapFile));
        vyra::client::InstallWidgetMap(*qApp);
    }
};

// First in the program: the display has no window manager yet.
TEST_F(WidgetMap, WithoutAWindowManagerAMinimisedWindowStaysListed)
{
    MappedWindow w;
    ASSERT_TRUE(PumpUntil([&] { return w.Listed(); })) << ReadAll(g_mapFile).toStdString();
    w.window.showMinimized();
    // Nothing answers the request: the window stays on the screen, and in the map.
    PumpUntil([] { return false; }, 700);
    EXPECT_TRUE(w.Listed()) << ReadAll(g_mapFile).toStdString();
}

TEST_F(WidgetMap, ALabelIsListedWithItsTextAndWithoutOne)
{
    MappedWindow w;
    QLabel line(QStringLiteral("Sharing"), &w.window);
    line.setObjectName(QStringLiteral("labelLine"));
    line.setFixedSize(150, 30);  // a new text of another length moves nothing
    QLabel help(&w.window);
    help.setObjectName(QStringLiteral("labelHelp"));
    help.setGeometry(160, 0, 20, 20);
    line.show();
    help.show();
    const auto listed = [](const QString &name, const QString &text) {
        for (const QString &l : ReadAll(g_mapFile).split(QLatin1Char('\n'))) {
            const QStringList f = l.split(QLatin1Char('\t'));
            if (f.size() == 10 && f[1] == name && f[8] == text) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return listed(QStringLiteral("labelLine"), QStringLiteral("Sharing")); }))
        << ReadAll(g_mapFile).toStdString();
    EXPECT_TRUE(listed(QStringLiteral("labelHelp"), QString())) << ReadAll(g_mapFile).toStdString();
    line.setText(QStringLiteral("Reconnecting"));
    EXPECT_TRUE(PumpUntil([&] { return listed(QStringLiteral("labelLine"), QStringLiteral("Reconnecting")); }))
        << ReadAll(g_mapFile).toStdString();
}

// Each step waits for the window manager's answer (its WM_STATE on the window) before the next: the
// window is on the screen, and listed, as soon as it is mapped, but a busy manager may take it only
// later (framing it unmaps and maps it again), and a minimise asked for before that, or a restore
// asked for while the minimise is still on its way, is lost between the toolkit and the manager.
TEST_F(WidgetMap, AWindowTheDesktopMinimisesLeavesTheMapAndComesBackRestored)
{
    corvalink_test::TestWindowManager wm;
    ASSERT_TRUE(wm.Start(std::getenv("DISPLAY"))) << "openbox did not start (is it installed?)";
    Display *d = XOpenDisplay(std::getenv("DISPLAY"));
    ASSERT_NE(d, nullptr);
    const std::unique_ptr<Display, int (*)(Display *)> closeDisplay(d, XCloseDisplay);
    MappedWindow w;
    const Window id = w.window.winId();
    const auto managerSays = [&](unsigned long state) { return corvalink_test::WmState(d, id) == state; };
    ASSERT_TRUE(PumpUntil([&] { return managerSays(NormalState) && w.Listed(); }))
        << "WM_STATE " << corvalink_test::WmState(d, id) << "\n" << ReadAll(g_mapFile).toStdString();
    w.window.showMinimized();
    ASSERT_TRUE(w.window.isVisible());  // what the toolkit says of a minimised window
    ASSERT_TRUE(PumpUntil([&] { return managerSays(IconicState) && !w.WindowListed(); }))
        << "WM_STATE " << corvalink_test::WmState(d, id) << "\n" << ReadAll(g_mapFile).toStdString();
    w.window.showNormal();
    EXPECT_TRUE(PumpUntil([&] { return managerSays(NormalState) && w.Listed(); }))
        << "WM_STATE " << corvalink_test::WmState(d, id) << "\n" << ReadAll(g_mapFile).toStdString();
}

}  // namespace

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1024, 768}}, 96})
