// A see-through dialog under a compositing manager (xcompmgr on an X display of the test's own):
// the window is cut to its card, so the compositor's shadow and the user's clicks meet the card
// and not the transparent margin its own shadow takes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPushButton>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <tuple>

#include "ExitConffirmDialog.h"
#include "ReConfirmation.h"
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

// The card's place in its window, and the window's bounding shape as the server holds it, meet.
bool ServerShapeIsCard(QWidget &window, QWidget &card)
{
    const QRect area(card.mapTo(&window, QPoint(0, 0)), card.size());
    XSync(g_display, False);
    const std::vector<QRect> bounding = ShapeRects(static_cast<Window>(window.winId()), ShapeBounding);
    return bounding.size() == 1u && bounding[0] == area;
}

// The windows as the program opens them: shown first, then laid out (the question fits itself to
// its text after it is shown), at one and one and a half times the size. The card's first size is
// the toolkit's default for a widget never laid out; the window must follow it to its final one, or
// the buttons lie outside its shape and clicks on them fall through to the window below.
struct ShownWindow {
    const char *name;
    std::function<QVDialog *()> make;
    std::function<void(QVDialog &)> show;
    const char *card;
};

class LaidOutAfterShow : public ::testing::TestWithParam<std::tuple<int, double>> {
protected:
    void TearDown() override { vyra::component::QVDialogRateSeamForTest(0.0); }
};

const ShownWindow kShownWindows[] = {
    {"restart_question", [] { return new ReConfirmation(nullptr, TIPS_RESTART_FOR_LANGUAGE); },
     [](QVDialog &d) { static_cast<ReConfirmation &>(d).showDialog(); }, "widgetWindow"},
    {"disconnect_question", [] { return new ReConfirmation(nullptr, TIPS_DISCONNECT); },
     [](QVDialog &d) { static_cast<ReConfirmation &>(d).showDialog(); }, "widgetWindow"},
    {"exit_question", [] { return new ExitConffirmDialog(nullptr); }, [](QVDialog &d) {
         d.show();
         d.adjustSize();
     }, "widgetWindow"},
};

TEST_P(LaidOutAfterShow, TheWindowIsCutToItsCardAsItEndsUp)
{
    const ShownWindow &kind = kShownWindows[std::get<0>(GetParam())];
    SCOPED_TRACE(kind.name);
    vyra::component::QVDialogRateSeamForTest(std::get<1>(GetParam()));
    std::unique_ptr<QVDialog> dialog(kind.make());
    ASSERT_TRUE(dialog->testAttribute(Qt::WA_TranslucentBackground));
    QWidget *card = dialog->findChild<QWidget *>(QString::fromLatin1(kind.card));
    ASSERT_NE(card, nullptr);
    dialog->move(80, 60);
    kind.show(*dialog);
    ASSERT_TRUE(QtWaitFor([&] { return dialog->isVisible() && card->size() != QSize(100, 30); }))
        << "the card was never laid out";
    ASSERT_TRUE(QtWaitFor([&] { return ServerShapeIsCard(*dialog, *card); }))
        << "the window keeps a shape other than its card " << card->width() << "x" << card->height() << " at "
        << card->mapTo(dialog.get(), QPoint(0, 0)).x() << "," << card->mapTo(dialog.get(), QPoint(0, 0)).y();
    // Its buttons lie within the shape: a click on them reaches them.
    const QRect area(card->mapTo(dialog.get(), QPoint(0, 0)), card->size());
    for (QPushButton *b : card->findChildren<QPushButton *>()) {
        if (b->isVisibleTo(dialog.get())) {
            const QRect r(b->mapTo(dialog.get(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(area.contains(r)) << b->objectName().toStdString() << " lies outside the window's shape";
        }
    }
    // Laid out anew later (a longer text, a rescale), the shape follows again.
    card->resize(card->width() + 20, card->height() + 10);
    EXPECT_TRUE(QtWaitFor([&] { return ServerShapeIsCard(*dialog, *card); })) << "the shape stays at the old card";
    dialog->hide();
}

INSTANTIATE_TEST_SUITE_P(Windows, LaidOutAfterShow,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kShownWindows))),
                                            ::testing::Values(1.0, 1.5)),
                         [](const ::testing::TestParamInfo<std::tuple<int, double>> &i) {
                             return std::string(kShownWindows[std::get<0>(i.param)].name) +
                                    (std::get<1>(i.param) == 1.0 ? "_scale_1" : "_scale_1_5");
                         });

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
    // With client-side shadows, as desktops run it: the shadow follows the window's shape.
    const vyra::test::ExecList args({"xcompmgr", "-c"});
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
