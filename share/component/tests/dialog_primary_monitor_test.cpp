// Where dialogs open on a desktop of two monitors that the X server shows as one screen (one
// output split into two RandR monitors, which the toolkit sees as a single screen spanning both),
// the right-hand monitor primary: a window not shown yet opens on the primary monitor, a window
// shown on a monitor is centred on that monitor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

#include "ExitConffirmDialog.h"
#include "qvdialog_internal.h"
#include "vyra_test_qt.h"
#include "x11_test_server.h"

namespace {

using vyra::test::QtWaitFor;

const QRect kLeft(0, 0, 1920, 1080);
const QRect kRight(1920, 0, 1920, 1080);

QPoint Centre(const QRect &r) { return QPoint((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2); }

TEST(PrimaryOnTheRight, TheToolkitSeesOneScreenTheDesktopTwoMonitors)
{
    ASSERT_EQ(1, QGuiApplication::screens().size());
    EXPECT_EQ(QRect(0, 0, 3840, 1080), QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(kRight, vyra::component::PrimaryMonitorArea());
    EXPECT_EQ(kLeft, vyra::component::MonitorAreaAt(QPoint(10, 10)));
    EXPECT_EQ(QRect(), vyra::component::MonitorAreaAt(QPoint(-10, 10)));
}

TEST(PrimaryOnTheRight, AWindowNotShownYetOpensOnThePrimaryMonitor)
{
    // Still at (0, 0), on the left monitor: that is no place the user chose.
    ExitConffirmDialog dialog(nullptr);
    ASSERT_FALSE(dialog.isVisible());
    EXPECT_EQ(Centre(kRight), dialog.getDesktopCenter());
}

TEST(PrimaryOnTheRight, AShownWindowIsCentredOnItsOwnMonitor)
{
    for (const QRect &monitor : {kLeft, kRight}) {
        ExitConffirmDialog dialog(nullptr);
        dialog.move(monitor.topLeft() + QPoint(100, 100));
        dialog.show();
        ASSERT_TRUE(QtWaitFor([&] { return dialog.isVisible(); }));
        EXPECT_EQ(Centre(monitor), dialog.getDesktopCenter()) << monitor.x();
    }
}

}  // namespace

VYRA_QT_LSAN_SUPPRESSIONS

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    vyra::test::XvfbServer server;
    if (!server.Start(3840, 1080, {{"LEFT", 0, 0, 1920, 1080, false}, {"RIGHT", 1920, 0, 1920, 1080, true}})) {
        std::fprintf(stderr, "cannot start Xvfb with two monitors\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
