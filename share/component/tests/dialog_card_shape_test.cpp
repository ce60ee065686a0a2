// A see-through dialog under a compositing manager (xcompmgr on an X display of the test's own):
// the window is cut to its card, so the compositor's shadow and the user's clicks meet the card
// and not the transparent margin its own shadow takes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ExitConffirmDialog.h"
#include "qvdialog_internal.h"
#include "vyra_desktop.h"
#include "vyra_test_exec.h"
#include "vyra_test_qt.h"
#include "vyra_test_x11.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace {

using vyra::test::QtWaitFor;

Display *g_display = nullptr;

// The rectangles of one of the window's shapes, in the window's own coordinates.
std::vector<QRect> ShapeRects(Window w, int kind)
{
    std::vector<QRect> rects;
    int count = 0;
    int ordering = 0;
    XRectangle *r = XShapeGetRectangles(g_display, w, kind, &count, &ordering);
    for (int i = 0; i < count; ++i) {
        rects.emplace_back(r[i].x, r[i].y, r[i].width, r[i].height);
    }
    if (r != nullptr) {
        XFree(r);
    }
    return rects;
}

TEST(SeeThroughDialog, IsCutToItsCard)
{
    ASSERT_TRUE(vyra::component::TranslucentWindowsSupported()) << "the compositing manager is not seen";
    ExitConffirmDialog dialog(nullptr);
    ASSERT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    dialog.move(100, 100);
    dialog.show();
    ASSERT_TRUE(QtWaitFor([&] { return dialog.isVisible() && !dialog.mask().isEmpty(); })) << "the window is not cut";
    QWidget *card = dialog.findChild<QWidget *>(QStringLiteral("widgetWindow"));
    ASSERT_NE(card, nullptr);
    const QRect area(card->mapTo(&dialog, QPoint(0, 0)), card->size());
    ASSERT_NE(area, dialog.rect()) << "the card fills the window: no margin to cut";
    EXPECT_EQ(QRegion(area), dialog.mask());
    const Window w = static_cast<Window>(dialog.winId());
    ASSERT_TRUE(QtWaitFor([&] {
        XSync(g_display, False);
        const std::vector<QRect> bounding = ShapeRects(w, ShapeBounding);
        return bounding.size() == 1u && bounding[0] == area;
    })) << "the server's shape of the window is not its card";
    // What the window takes input on lies within its shape: the margin is not the window's.
    const std::vector<QRect> input = ShapeRects(w, ShapeInput);
    for (const QRect &r : input) {
        EXPECT_TRUE(area.contains(r) || r.contains(area)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    dialog.hide();
}

}  // namespace

VYRA_QT_LSAN_SUPPRESSIONS

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    vyra::test::X11Server server;
    if (!server.Start({"Xvfb", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset", "+extension",
                       "Composite"},
                      "")) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    setenv("DISPLAY", server.Display().c_str(), 1);
    const vyra::test::ExecList args({"xcompmgr"});
    const vyra::test::ExecList env(vyra::test::EnvironmentWith({"DISPLAY=" + server.Display()}));
    const pid_t compositor = fork();
    if (compositor == 0) {
        execvpe(args.front(), args.data(), env.data());
        _exit(127);
    }
    bool up = false;
    for (int i = 0; i < 600 && !up && compositor > 0; ++i) {
        up = VyraDeskCompositingActive(-1) == 1;
        if (!up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    int result = 1;
    if (!up) {
        std::fprintf(stderr, "xcompmgr did not take the compositor selection (is it installed?)\n");
    } else {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("QT_SCALE_FACTOR");
        g_display = XOpenDisplay(server.Display().c_str());
        {
            QApplication app(argc, argv);
            result = RUN_ALL_TESTS();
        }
        XCloseDisplay(g_display);
    }
    if (compositor > 0) {
        kill(compositor, SIGTERM);
        int status = 0;
        waitpid(compositor, &status, 0);
    }
    return result;
}
