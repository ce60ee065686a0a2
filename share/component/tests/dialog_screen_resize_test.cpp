// One resizable monitor: the screen frame follows the monitor's new geometry, and a tip whose
// parent stands off every screen falls back to the primary one.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include "MatrixDialog.h"
#include "QHelpDialog.h"
#include "dialog_test_util.h"
#include "vyra_test_qt.h"

namespace {

using vyra::test::QtLogCatcher;
using vyra::test::QtWaitFor;

// The tip is built on a parent that is never shown, so the parent's geometry alone decides which
// screen is asked for.
TEST(OneMonitor, TipWithoutItsSecondScreenFallsBackToThePrimary)
{
    QtLogCatcher log;
    QWidget parent;
    // The only monitor spans x 0 to 1919, so a parent at x 3000 lies on no screen at all.
    parent.setGeometry(3000, 100, 400, 300); // where a second monitor stood
    QHelpDialog tip(&parent);
    EXPECT_EQ(1, tip.screenNumber());
    tip.SetTipsID(HELP_TIP_SCREEN_SHARED);
    ASSERT_TRUE(QtWaitFor([&] { return tip.isVisible(); }));
    EXPECT_TRUE(log.Contains(QStringLiteral("Second screen not available, fallback to primary")));
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    // QRect rounds its centre down, giving 959 for a screen of 1920, and the halved width is
    // rounded the same way. A tip 300 wide would stand at 959 - 149 = 810.
    EXPECT_EQ(primary.center().x() - (tip.width() - 1) / 2, tip.x());
    EXPECT_TRUE(primary.contains(tip.geometry()));
}

TEST(OneMonitor, FrameFollowsAResolutionChange)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(QRect(0, 0, 1920, 1080), screen->geometry());
    MatrixDialog frame(nullptr);
    frame.setDisplayScreen(screen);
    frame.show();
    // The old geometry has to be reached first; otherwise the later match could not be put down to
    // the resolution change.
    ASSERT_TRUE(QtWaitFor([&] { return frame.isVisible() && frame.geometry() == screen->geometry(); }));
    ASSERT_EQ(0, QProcess::execute(QStringLiteral("xrandr"), {QStringLiteral("-s"), QStringLiteral("1280x1024")}));
    // The xrandr process has ended by now, but Qt learns of the new mode through its event loop,
    // so the screen object is awaited before the frame is judged.
    ASSERT_TRUE(QtWaitFor([&] { return screen->geometry() == QRect(0, 0, 1280, 1024); }));
    EXPECT_TRUE(QtWaitFor([&] { return frame.geometry() == QRect(0, 0, 1280, 1024); }))
        << frame.width() << "x" << frame.height();
}

}  // namespace

// The size given here must agree with the 1920x1080 that the frame test asserts before it switches
// modes.
VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1920, 1080}}, 144})
