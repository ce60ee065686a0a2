// The drop-down menu, the settings tip and the error toast under a real window manager (openbox on
// an X display of the test's own): each tells the desktop what it is (popup menu, tooltip,
// notification), belongs to the window it was opened from, stays out of the task bar, and the tip
// and the toast leave the keyboard where it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "ErrorDialog.h"
#include "SettingMenuDialog.h"
#include "TipDialogs.h"
#include "vyra_test_qt.h"
#include "vyra_test_x11.h"
#include "x11_window_manager.h"

namespace {

using corvalink_test::AtomNames;
using corvalink_test::Property32;
using vyra::test::QtWaitFor;

Display *g_display = nullptr;

struct Row {
    const char *what;
    std::function<QWidget *(QWidget *)> make;
    const char *type;
    bool takesKeyboard;
};

// The window the keyboard is on now.
Window Focused()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(g_display, &focus, &revert);
    return focus;
}

// Asks the window manager to give a window the keyboard as a user's click on the task bar does
// (a pager's request, source indication 2). A program's own request (Qt's activateWindow, source 1)
// is weighed by the manager's focus-stealing rules against the time of the last user input, which
// on a busy machine it may refuse again and again.
void ActivateAsUser(Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(g_display, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(g_display, DefaultRootWindow(g_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XFlush(g_display);
}

// Managed: the window manager has framed it and says so on the window.
bool Managed(WId w) { return !Property32(g_display, static_cast<Window>(w), "_NET_FRAME_EXTENTS").empty(); }

// Managed and shown: the manager has also set the window's state to normal.
bool Shown(WId w)
{
    const std::vector<unsigned long> wmState = Property32(g_display, static_cast<Window>(w), "WM_STATE",
                                                          XInternAtom(g_display, "WM_STATE", False));
    return Managed(w) && !wmState.empty() && wmState[0] == NormalState;
}

class PopupWindows : public ::testing::TestWithParam<Row> {};

TEST_P(PopupWindows, TellTheDesktopWhatTheyAre)
{
    const Row &row = GetParam();
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("owner"));
    owner.setGeometry(100, 100, 500, 400);
    owner.show();
    // Once the manager has framed the owner, it is given the keyboard as a user would give it; a
    // request the manager has not yet seen through to the focus change is not repeated, only
    // waited for (a wide bound only against a window manager that never gives it).
    ASSERT_TRUE(QtWaitFor([&] { return Shown(owner.winId()); }, 30000)) << "the owner window was never managed";
    ActivateAsUser(static_cast<Window>(owner.winId()));
    ASSERT_TRUE(QtWaitFor([&] { return Focused() == static_cast<Window>(owner.winId()); }, 30000))
        << "the owner window never had the keyboard";

    std::unique_ptr<QWidget> popup(row.make(&owner));
    popup->move(150, 150);
    popup->show();
    const Window w = static_cast<Window>(popup->winId());
    // Mapped and managed: the window manager has framed it and set its window state.
    ASSERT_TRUE(QtWaitFor([&] { return Shown(popup->winId()); })) << row.what << " was never managed";
    // The owner is written once the window is shown (the toolkit's own show may clear it first).
    (void)QtWaitFor([&] { return !Property32(g_display, w, "WM_TRANSIENT_FOR", XA_WINDOW).empty(); }, 5000);

    const std::vector<std::string> type = AtomNames(g_display, w, "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(type.empty()) << row.what;
    EXPECT_EQ(type.front(), row.type) << row.what;
    const std::vector<unsigned long> transient = Property32(g_display, w, "WM_TRANSIENT_FOR", XA_WINDOW);
    ASSERT_EQ(transient.size(), 1u) << row.what << " belongs to no window";
    EXPECT_EQ(transient[0], static_cast<unsigned long>(owner.winId())) << row.what;
    const std::vector<std::string> state = AtomNames(g_display, w, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end())
        << row.what << " has a task-bar entry";
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_PAGER"), state.end()) << row.what;
    if (!row.takesKeyboard) {
        // Settled: the manager has done with the new window what it does (a round trip to it).
        XSync(g_display, False);
        QApplication::processEvents();
        EXPECT_EQ(Focused(), static_cast<Window>(owner.winId())) << row.what << " took the keyboard";
        XWMHints *hints = XGetWMHints(g_display, w);
        ASSERT_NE(hints, nullptr);
        EXPECT_TRUE((hints->flags & InputHint) != 0 && hints->input == False) << row.what;
        XFree(hints);
    }
    popup->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PopupWindows,
    ::testing::Values(Row{"menu", [](QWidget *p) -> QWidget * { return new SettingMenuDialog(p); },
                          "_NET_WM_WINDOW_TYPE_POPUP_MENU", true},
                      Row{"tip", [](QWidget *p) -> QWidget * {
                              auto *tip = new BubbleDialog(p);
                              tip->setText(QStringLiteral("A tip"));
                              return tip;
                          },
                          "_NET_WM_WINDOW_TYPE_TOOLTIP", false},
                      Row{"toast", [](QWidget *p) -> QWidget * { return new ErrorDialog(p); },
                          "_NET_WM_WINDOW_TYPE_NOTIFICATION", false}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.what); });

}  // namespace

VYRA_QT_LSAN_SUPPRESSIONS

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    vyra::test::X11Server server;
    if (!server.Start({"Xvfb", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}, "")) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    corvalink_test::TestWindowManager wm;
    if (!wm.Start(server.Display())) {
        std::fprintf(stderr, "cannot start openbox on %s (is it installed?)\n", server.Display().c_str());
        return 1;
    }
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("QT_SCALE_FACTOR");
    g_display = XOpenDisplay(server.Display().c_str());
    int result = 1;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    XCloseDisplay(g_display);
    return result;
}
