// The program on a desktop with a window manager: the real Corvalink program, its folder as the
// build installs it, on an X display of its own that openbox manages, the user played by
// synthetic X input. What the task bar, the window switcher and the manager read of its windows:
// the consent and main windows carry the program's icon at the sizes a desktop asks for and the
// program's name, also while the main window is minimised; the drop-down menu is a popup menu of
// the main window, out of the task bar. Photographs in <build>/gui_shots/e2e_desktop_*.png.
#include "e2e_fixture.h"
#include "x11_window_manager.h"

// Last: Xlib's macros would break the headers above.
#include <QRegion>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <fstream>
#include <set>

#include <unistd.h>

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;
using corvalink_test::AtomNames;
using corvalink_test::IconSizes;
using corvalink_test::Property32;
using corvalink_test::Utf8Property;

// The icon sizes a desktop asks for: task bars (16 to 32), window switchers (48 to 128) and
// high-density screens (twice those, up to 256).
const std::set<unsigned long> kIconSizes = {16, 24, 32, 48, 64, 128, 256};


// Xorg with its dummy video driver: monitors a test can plug in and unplug, as a user does with a
// second monitor (Xvfb has a single output). It runs as the super-user only (a configuration of
// the test's own).
bool XorgDummyAvailable()
{
    return geteuid() == 0 && OnPath("Xorg") && OnPath("xrandr") &&
           QFileInfo::exists(QStringLiteral("/usr/lib/xorg/modules/drivers/dummy_drv.so"));
}

// xrandr on the display; its exit status.
int Xrandr(const std::string &display, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xrandr"), args);
    if (!p.waitForFinished(kStepMs)) {
        p.kill();
        p.waitForFinished(kStepMs);
        return -1;
    }
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "xrandr %s: %s\n", args.join(QLatin1Char(' ')).toUtf8().constData(),
                     p.readAll().constData());
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class DesktopE2E : public ProgramE2E {
protected:
    std::string ShotName() const override { return "desktop"; }

    // The icon of the window holds a square picture of every size a desktop asks for.
    void ExpectProgramIcon(Window w, const char *what)
    {
        std::set<unsigned long> square;
        for (const auto &s : IconSizes(user_.display(), w)) {
            if (s.first == s.second) {
                square.insert(s.first);
            }
        }
        for (unsigned long size : kIconSizes) {
            EXPECT_EQ(square.count(size), 1u) << what << " has no " << size << "x" << size << " icon";
        }
    }

    // Waits until the window manager has the window in the state (WM_STATE: 1 normal, 3 iconic).
    bool WaitWmState(Window w, unsigned long state)
    {
        Display *d = user_.display();
        const Atom wmState = XInternAtom(d, "WM_STATE", False);
        return Until([&] {
            const std::vector<unsigned long> s = Property32(d, w, "WM_STATE", wmState);
            return !s.empty() && s[0] == state;
        }, kStepMs);
    }

    // Xorg with its dummy driver at the density, two 1920x1200 monitors side by side, the left
    // one primary; the user's connection to it. Fatal failures end the test.
    void StartTwoMonitors(int dpi)
    {
        const std::string conf = tmp_ / "xorg.conf";
        {
            std::ofstream out(conf);
            out << "Section \"Device\"\n  Identifier \"card\"\n  Driver \"dummy\"\n  VideoRam 64000\nEndSection\n"
                   "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n"
                   "EndSection\n"
                   "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"card\"\n  Monitor \"monitor\"\n"
                   "  DefaultDepth 24\n  SubSection \"Display\"\n    Depth 24\n    Virtual 3840 1200\n  EndSubSection\n"
                   "EndSection\n";
        }
        std::filesystem::create_directories(tmp_ / "xorg.conf.d");
        ASSERT_TRUE(x_.Start({"Xorg", "-config", conf, "-configdir", tmp_ / "xorg.conf.d", "-logfile",
                              tmp_ / "xorg.log", "-noreset", "-nolisten", "tcp", "-dpi", std::to_string(dpi)},
                             ""))
            << "Xorg did not start";
        const std::string display = x_.Display();
        ASSERT_EQ(Xrandr(display, {QStringLiteral("--newmode"), kMode, QStringLiteral("154.00"), QStringLiteral("1920"),
                                   QStringLiteral("1968"), QStringLiteral("2000"), QStringLiteral("2080"),
                                   QStringLiteral("1200"), QStringLiteral("1203"), QStringLiteral("1209"),
                                   QStringLiteral("1235"), QStringLiteral("+hsync"), QStringLiteral("-vsync")}),
                  0);
        for (const QString &output : {QStringLiteral("DUMMY0"), QStringLiteral("DUMMY1")}) {
            ASSERT_EQ(Xrandr(display, {QStringLiteral("--addmode"), output, kMode}), 0);
        }
        ASSERT_EQ(Xrandr(display, {QStringLiteral("--output"), QStringLiteral("DUMMY0"), QStringLiteral("--mode"), kMode,
                                   QStringLiteral("--pos"), QStringLiteral("0x0"), QStringLiteral("--primary")}),
                  0);
        ASSERT_EQ(PlugSecondMonitor(true), 0);
        ASSERT_TRUE(user_.Open(display)) << "no XTest on " << display;
    }

    // The right-hand monitor plugged in or unplugged; xrandr's exit status.
    int PlugSecondMonitor(bool in)
    {
        return in ? Xrandr(x_.Display(), {QStringLiteral("--output"), QStringLiteral("DUMMY1"), QStringLiteral("--mode"),
                                          kMode, QStringLiteral("--pos"), QStringLiteral("1920x0")})
                  : Xrandr(x_.Display(), {QStringLiteral("--output"), QStringLiteral("DUMMY1"), QStringLiteral("--off")});
    }

    // The program folder as the build installs it and the program on the display at the size
    // ("<width>x<height>") with the environment's additions, until its SDK is up. Fatal failures
    // end the test.
    void StartShippedProgram(const std::string &display, const std::string &size,
                             const std::vector<std::pair<QString, QString>> &env = {})
    {
        ProgramSetup setup;
        setup.asShipped = true;
        ASSERT_TRUE(MakeProgramFolder(setup));
        ASSERT_TRUE(StartProgram(display, size, env));
        ASSERT_TRUE(WaitLogged(QStringLiteral("Init sdk ret= 0"), kStartMs));
    }

    const QString kMode = QStringLiteral("t1920x1200");
    corvalink_test::TestWindowManager wm_;
};

TEST_F(DesktopE2E, TheWindowsCarryTheProgramsNameAndIconAndTheMenuIsAPopup)
{
    if (!OnPath("Xvfb") || !OnPath("openbox")) {
        GTEST_SKIP() << "Xvfb and openbox are needed: the run needs an X server and a window manager of its own";
    }
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, &code));
    ASSERT_TRUE(wm_.Start(x_.Display())) << "openbox did not start on " << x_.Display();
    ASSERT_NO_FATAL_FAILURE(StartShippedProgram(x_.Display(), screen.substr(0, screen.rfind('x'))));
    ASSERT_TRUE(WaitLogged(QStringLiteral("\"LicenseAgreementDialog\" QEvent::Show"), kStartMs));
    MapEntry consent;
    ASSERT_GT(WaitForButton("LicenseAgreementDialog", "pushButtonReOK").w, 0);
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("LicenseAgreementDialog"), QStringLiteral("-"), &consent));
    const User::Rect consentWin = user_.SizedWindow(consent.w, consent.h);
    ASSERT_NE(consentWin.id, 0u);
    ExpectProgramIcon(consentWin.id, "the consent window");
    ASSERT_NO_FATAL_FAILURE(Answer("LicenseAgreementDialog", "pushButtonReOK", "0_consent"));

    // The main window: its name and icon, also while minimised.
    User::Rect win;
    ASSERT_TRUE(Until([&] { win = user_.MainWindow(); return win.id != 0 && win.h > win.w; }, kStepMs))
        << "no main window after the consent";
    ASSERT_GT(WaitForButton("MainWindow", "pushButtonMore").w, 0);
    Display *d = user_.display();
    EXPECT_EQ(Utf8Property(d, win.id, "_NET_WM_NAME"), "Corvalink");
    ExpectProgramIcon(win.id, "the main window");
    // The program asks the window manager to activate its new main window; a manager that acts
    // on that after the user minimised the window brings it back. The user minimises a window
    // that has come up.
    ASSERT_TRUE(WaitLogged(QStringLiteral("\"MainWindow\" QEvent::WindowActivate")))
        << "the main window never became active";
    const int states = Count(QStringLiteral("Current States"));
    XIconifyWindow(d, win.id, DefaultScreen(d));
    XSync(d, False);
    ASSERT_TRUE(WaitWmState(win.id, 3)) << "the window manager did not minimise the window";
    ASSERT_TRUE(Until([&] { return Count(QStringLiteral("Current States")) > states; }, kStepMs))
        << "the program never heard of its new state";
    Settle();
    EXPECT_TRUE(Shoot("1_minimised"));
    EXPECT_EQ(Utf8Property(d, win.id, "_NET_WM_NAME"), "Corvalink") << "the minimised window lost its name";

    // Back, as a task bar brings it back; then the drop-down menu.
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win.id;
    ev.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;  // from a pager or task bar
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(d, False);
    ASSERT_TRUE(WaitWmState(win.id, 1)) << "the window did not come back";
    ASSERT_NO_FATAL_FAILURE(ClickButton("MainWindow", "pushButtonMore"));
    ASSERT_GT(WaitForButton("SettingMenuDialog", "pushButtonSetting").w, 0);
    MapEntry menu;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingMenuDialog"), QStringLiteral("-"), &menu));
    const User::Rect menuWin = user_.SizedWindow(menu.w, menu.h);
    ASSERT_NE(menuWin.id, 0u);
    Settle();
    EXPECT_TRUE(Shoot("2_menu"));
    const std::vector<std::string> type = AtomNames(d, menuWin.id, "_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(type.empty());
    EXPECT_EQ(type.front(), "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    const std::vector<unsigned long> owner = Property32(d, menuWin.id, "WM_TRANSIENT_FOR", XA_WINDOW);
    ASSERT_EQ(owner.size(), 1u) << "the menu belongs to no window";
    EXPECT_EQ(owner[0], static_cast<unsigned long>(win.id));
    const std::vector<std::string> state = AtomNames(d, menuWin.id, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end())
        << "the menu has a task-bar entry";
    ExpectProgramIcon(menuWin.id, "the menu");

    // The menu folds away when the user clicks beside it; the user leaves, and the close button
    // asks first.
    user_.ClickAt(win.x + win.w - 20, win.y + win.h - 20);
    ASSERT_TRUE(Until([&] { return user_.SizedWindow(menu.w, menu.h).id == 0; }, kStepMs)) << "the menu stays";
    ClickButton("MainWindow", "pushButtonExit");
    ASSERT_NO_FATAL_FAILURE(Answer("ExitConffirmDialogClass", "pushButtonOK", "3_exit_asked"));
    ASSERT_TRUE(program_->waitForFinished(kStepMs));
    EXPECT_EQ(program_->exitCode(), 0);
}

// A desktop with a compositing manager that draws client-side shadows (xcompmgr -c): the
// program's windows are see-through around their cards and cut to them. What the server holds
// as a window's shape (what xwininfo -shape shows) must take in every button of its card, or the
// user's click on it falls through to the window below. The consent window and the language
// question, at both densities; the question is answered with the click of a hand.
class CompositorE2E : public DesktopE2E, public ::testing::WithParamInterface<int> {
protected:
    std::string ShotName() const override { return "desktop_compositor_" + std::to_string(GetParam()); }

    // The compositing manager on the display, once it holds the screen's compositor selection.
    bool StartCompositor(const std::string &display) { return compositor_.Start(display, user_.display()); }

    // The rectangles of the window's bounding shape, in its own coordinates (one rectangle as
    // large as the window when it is not shaped).
    std::vector<QRect> Shape(Window w)
    {
        Display *d = user_.display();
        XSync(d, False);
        std::vector<QRect> rects;
        int count = 0;
        int ordering = 0;
        XRectangle *r = XShapeGetRectangles(d, w, ShapeBounding, &count, &ordering);
        for (int i = 0; i < count; ++i) {
            rects.emplace_back(r[i].x, r[i].y, r[i].width, r[i].height);
        }
        if (r != nullptr) {
            XFree(r);
        }
        return rects;
    }

    // Every shown button of the window (its map entries) lies within the window's shape; the
    // ones that do not, named.
    std::string ButtonsOutsideShape(const char *window, Window id)
    {
        MapEntry win;
        if (!FindInMap(MapFile(), QLatin1String(window), QStringLiteral("-"), &win)) {
            return "no map entry of the window";
        }
        QRegion shape;
        for (const QRect &r : Shape(id)) {
            shape += r;
        }
        std::string outside;
        for (const MapEntry &e : MapEntries(MapFile())) {
            if (e.window != QLatin1String(window) || !e.name.startsWith(QLatin1String("pushButton")) || e.w <= 0) {
                continue;
            }
            const QRect button(e.x - win.x, e.y - win.y, e.w, e.h);
            if (!shape.contains(button) && shape.intersected(button) != QRegion(button)) {
                outside += e.name.toStdString() + " ";
            }
        }
        return outside;
    }

    // Waits until the window's shape takes in all its buttons; fails naming the ones left out.
    void ExpectButtonsWithinShape(const char *window, const char *shot)
    {
        MapEntry win;
        ASSERT_TRUE(FindInMap(MapFile(), QLatin1String(window), QStringLiteral("-"), &win)) << window;
        const User::Rect r = user_.SizedWindow(win.w, win.h);
        ASSERT_NE(r.id, 0u) << window << " is not on the display";
        std::string outside;
        const bool within = Until([&] {
            outside = ButtonsOutsideShape(window, r.id);
            return outside.empty();
        }, kShapeMs);
        Settle();
        EXPECT_TRUE(Shoot(shot));
        EXPECT_TRUE(within) << window << ": outside the window's shape: " << outside;
    }

    // Long enough for a busy machine to lay a shown window out; a window whose shape stays
    // stale never gets there.
    static constexpr int kShapeMs = 15000;
    CompositingManager compositor_;
};

TEST_P(CompositorE2E, TheQuestionsButtonsLieWithinTheWindowsShape)
{
    if (!OnPath("Xvfb") || !OnPath("xcompmgr")) {
        GTEST_SKIP() << "Xvfb and xcompmgr are needed: the run needs an X server and a compositing manager of its own";
    }
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(GetParam(), &screen, &code));
    ASSERT_TRUE(StartCompositor(x_.Display())) << "xcompmgr did not take the compositor selection";
    ASSERT_NO_FATAL_FAILURE(StartShippedProgram(x_.Display(), screen.substr(0, screen.rfind('x')),
                                                {{QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8")},
                                                 {QStringLiteral("LANGUAGE"), QStringLiteral("en_US")}}));
    ASSERT_GT(WaitForButton("LicenseAgreementDialog", "pushButtonReOK", kStartMs).w, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectButtonsWithinShape("LicenseAgreementDialog", "0_consent"));
    ClickButton("LicenseAgreementDialog", "pushButtonReOK");
    User::Rect win;
    ASSERT_TRUE(Until([&] { win = user_.MainWindow(); return win.id != 0 && win.h > win.w; }, kStepMs))
        << "no main window after the consent";

    // Settings, another language, Save: the program asks whether to restart now.
    ASSERT_NO_FATAL_FAILURE(ClickButton("MainWindow", "pushButtonMore"));
    ASSERT_NO_FATAL_FAILURE(ClickButton("SettingMenuDialog", "pushButtonSetting"));
    ASSERT_GT(WaitForButton("SettingDialog", "pushButtonOK").w, 0);
    MapEntry settings, language, save;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingDialog"), QStringLiteral("-"), &settings));
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingDialog"), QStringLiteral("comboBoxLanguage"), &language));
    // A turn of the wheel that came before the list box was under the pointer is lost: the
    // hand turns it again, until the list box shows the other language.
    bool changed = false;
    for (int turn = 0; turn < 5 && !changed; ++turn) {
        user_.Raise(user_.SizedWindow(settings.w, settings.h));
        user_.WheelAt(language.x + language.w / 2, language.y + language.h / 2, language.state == QLatin1String("1"));
        changed = Until([&] {
            MapEntry now;
            return FindInMap(MapFile(), QStringLiteral("SettingDialog"), QStringLiteral("comboBoxLanguage"), &now) &&
                   now.state != language.state;
        }, kKeyMs);
    }
    ASSERT_TRUE(changed) << "the language did not change";
    Settle();
    EXPECT_TRUE(Shoot("1_language_chosen"));
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingDialog"), QStringLiteral("pushButtonOK"), &save));
    user_.ClickAt(save.x + save.w / 2, save.y + save.h / 2);
    ASSERT_GT(WaitForButton("ReConfirmationClass", "pushButtonReCancel").w, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectButtonsWithinShape("ReConfirmationClass", "2_restart_question"));
    // The click on "Restart later" reaches the question, which closes.
    MapEntry question;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("ReConfirmationClass"), QStringLiteral("-"), &question));
    ClickButton("ReConfirmationClass", "pushButtonReCancel");
    EXPECT_TRUE(Until([&] { return user_.SizedWindow(question.w, question.h).id == 0; }, kShapeMs))
        << "the click on Restart later did not reach the question";
    EXPECT_TRUE(WaitLogged(QStringLiteral("on_pushButtonReCancel_clicked"), kShapeMs));
}

INSTANTIATE_TEST_SUITE_P(Densities, CompositorE2E, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int> &i) { return "dpi_" + std::to_string(i.param); });

// The keyboard of a user who does not reach for the mouse: the windows' buttons take no focus,
// and the windows answer the keys themselves. Escape on the consent window does not end the
// program, Return agrees; on the connected page Control+D asks to disconnect, and on the question
// Escape keeps the connection and Return ends it.
class KeyboardE2E : public DesktopE2E {
protected:
    std::string ShotName() const override { return "desktop_keys"; }

    // The window the program shows at the size of its map entry, with the keyboard's focus.
    User::Rect Focused(const char *window)
    {
        MapEntry win;
        User::Rect r;
        if (FindInMap(MapFile(), QLatin1String(window), QStringLiteral("-"), &win)) {
            r = user_.SizedWindow(win.w, win.h);
        }
        EXPECT_NE(r.id, 0u) << window << " is not on the display";
        EXPECT_TRUE(r.id == 0 || user_.Focus(r)) << window << " did not get the focus";
        return r;
    }

    // A key pressed and released on the focused window, with Control held when asked.
    void Press(KeySym sym, bool control = false) { user_.Press(sym, control ? XK_Control_L : NoSymbol); }
};

TEST_F(KeyboardE2E, ReturnAgreesEscapeDeclinesAndTheActionsHaveKeys)
{
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the run needs an X server of its own";
    }
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, &code));
    ASSERT_NO_FATAL_FAILURE(StartShippedProgram(x_.Display(), screen.substr(0, screen.rfind('x'))));
    ASSERT_GT(WaitForButton("LicenseAgreementDialog", "pushButtonReOK", kStartMs).w, 0);

    // Escape on the consent: the key is taken, and the program and its question stay.
    ASSERT_NE(Focused("LicenseAgreementDialog").id, 0u);
    Press(XK_Escape);
    ASSERT_TRUE(Until([&] {
        return Logged(QStringLiteral("has no button on \"LicenseAgreementDialog\"")) ||
               program_->state() == QProcess::NotRunning;
    }, kStepMs)) << "Escape never reached the consent window";
    ASSERT_EQ(program_->state(), QProcess::Running) << "Escape on the consent window ended the program";
    ASSERT_GT(WaitForButton("LicenseAgreementDialog", "pushButtonReOK").w, 0) << "the consent went away";

    // Return agrees.
    ASSERT_NE(Focused("LicenseAgreementDialog").id, 0u);
    Press(XK_Return);
    User::Rect win;
    ASSERT_TRUE(Until([&] { win = user_.MainWindow(); return win.id != 0 && win.h > win.w; }, kStepMs))
        << "Return did not agree to the consent";
    ASSERT_TRUE(Type(win, QString::fromStdString(code).toLower().toStdString()));
    ASSERT_GT(WaitForButton("MainWindow", "pushButtonDisConnect").w, 0);

    // Control+D asks; Escape on the question keeps the connection.
    ASSERT_NE(Focused("MainWindow").id, 0u);
    Press(XK_d, true);
    ASSERT_GT(WaitForButton("ReConfirmationClass", "pushButtonReOK").w, 0) << "Control+D did not ask to disconnect";
    Settle();
    EXPECT_TRUE(Shoot("0_disconnect_question"));
    MapEntry question;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("ReConfirmationClass"), QStringLiteral("-"), &question));
    ASSERT_NE(Focused("ReConfirmationClass").id, 0u);
    Press(XK_Escape);
    ASSERT_TRUE(WaitLogged(QStringLiteral("clicks \"pushButtonReCancel\" of \"ReConfirmationClass\"")))
        << "Escape did not decline";
    ASSERT_TRUE(Until([&] { return user_.SizedWindow(question.w, question.h).id == 0; }, kStepMs))
        << "the question stayed after Escape";
    EXPECT_FALSE(Logged(QStringLiteral("start disconnect"))) << "Escape disconnected";

    // Control+D again and Return: disconnected, the keypad back.
    const int questions = Count(QStringLiteral("clicks \"pushButtonReOK\" of \"ReConfirmationClass\""));
    ASSERT_NE(Focused("MainWindow").id, 0u);
    Press(XK_d, true);
    ASSERT_GT(WaitForButton("ReConfirmationClass", "pushButtonReOK").w, 0);
    ASSERT_NE(Focused("ReConfirmationClass").id, 0u);
    Press(XK_Return);
    ASSERT_TRUE(Until([&] {
        return Count(QStringLiteral("clicks \"pushButtonReOK\" of \"ReConfirmationClass\"")) > questions;
    }, kStepMs)) << "Return did not agree";
    EXPECT_GT(WaitForButton("MainWindow", "pushButtonNum1").w, 0) << "the keypad did not come back";
    Settle();
    EXPECT_TRUE(Shoot("1_disconnected"));
}

// Two monitors side by side; the user drags the main window onto the right-hand one and unplugs
// it. The window manager brings the window back onto the monitor left: at the size it had.
class UnplugE2E : public DesktopE2E, public ::testing::WithParamInterface<int> {
protected:
    std::string ShotName() const override
    {
        return "desktop_unplug_" + std::to_string(GetParam());
    }
};

TEST_P(UnplugE2E, TheWindowKeepsItsSizeWhenItsMonitorIsUnplugged)
{
    if (!OnPath("openbox") || !XorgDummyAvailable()) {
        GTEST_SKIP() << "openbox, and Xorg with the dummy driver as the super-user, are needed: the run unplugs a "
                        "monitor of a display of its own";
    }
    ASSERT_NO_FATAL_FAILURE(StartTwoMonitors(GetParam()));
    const std::string display = x_.Display();
    ASSERT_TRUE(wm_.Start(display)) << "openbox did not start on " << display;
    ASSERT_NO_FATAL_FAILURE(StartShippedProgram(display, "1920x1200"));
    ASSERT_GT(WaitForButton("LicenseAgreementDialog", "pushButtonReOK").w, 0);
    ASSERT_NO_FATAL_FAILURE(Answer("LicenseAgreementDialog", "pushButtonReOK", "4_consent"));
    User::Rect win;
    ASSERT_TRUE(Until([&] { win = user_.MainWindow(); return win.id != 0 && win.h > win.w; }, kStepMs))
        << "no main window after the consent";
    ASSERT_GT(WaitForButton("MainWindow", "pushButtonMore").w, 0);
    ASSERT_TRUE(WaitLogged(QStringLiteral("\"MainWindow\" QEvent::WindowActivate")))
        << "the main window never became active";
    Settle();
    const User::Rect before = user_.MainWindow();
    ASSERT_LE(before.x + before.w, 1920) << "the main window opened off the primary monitor";

    Display *d = user_.display();
    XMoveWindow(d, before.id, 1920 + 200, 20);
    XSync(d, False);
    User::Rect right;
    ASSERT_TRUE(Until([&] { right = user_.MainWindow(); return right.id != 0 && right.x >= 1920; }, kStepMs))
        << "the window did not go to the right-hand monitor";
    Settle();
    EXPECT_TRUE(Shoot("5_right_monitor"));
    EXPECT_EQ(right.w, before.w);
    EXPECT_EQ(right.h, before.h);

    ASSERT_EQ(PlugSecondMonitor(false), 0);
    User::Rect back;
    ASSERT_TRUE(Until([&] {
        back = user_.MainWindow();
        return back.id != 0 && back.x >= 0 && back.x + back.w <= 1920;
    }, kStepMs)) << "the window did not come back onto the monitor left";
    Settle();
    back = user_.MainWindow();
    EXPECT_TRUE(Shoot("6_unplugged"));
    EXPECT_EQ(back.w, before.w) << "the window came back at another width";
    EXPECT_EQ(back.h, before.h) << "the window came back at another height";
    ClickButton("MainWindow", "pushButtonExit");
    ASSERT_NO_FATAL_FAILURE(Answer("ExitConffirmDialogClass", "pushButtonOK", "7_exit_asked"));
    ASSERT_TRUE(program_->waitForFinished(kStepMs));
    EXPECT_EQ(program_->exitCode(), 0);
}

// The second monitor shared and unplugged during the share: the share page says that the primary
// monitor is shared now, and "Sharing" again once the monitor is plugged back.
TEST_F(DesktopE2E, TheSharePageSaysWhenTheSharedMonitorIsUnplugged)
{
    if (!XorgDummyAvailable()) {
        GTEST_SKIP() << "Xorg with the dummy driver as the super-user is needed: the run unplugs a monitor of a "
                        "display of its own";
    }
    if (!PrivateNetwork()) {
        std::fprintf(stderr, "note: no network namespace of its own (not root?); the machine's names are shared\n");
    }
    ASSERT_NO_FATAL_FAILURE(StartTwoMonitors(96));
    std::string code;
    ASSERT_NO_FATAL_FAILURE(StartDevice(&code));
    ProgramSetup setup;
    setup.libraries = "<?xml version=\"1.0\"?>\n<r><lib>libvyra_mediacontrol_init_module</lib>"
                      "<lib>projtest_share_media</lib></r>\n";
    ASSERT_TRUE(MakeProgramFolder(setup));
    // The user chose the second monitor for sharing.
    const QString settings = QString::fromStdString(tmp_ / "prog/APConfig.ini");
    ASSERT_TRUE(WriteText(settings, (ReadText(settings) + QStringLiteral("\n[MultiScreen]\nscreenchoice=1\n")).toUtf8()));
    ASSERT_TRUE(StartProgram(x_.Display(), "1920x1200"));
    User::Rect win;
    ASSERT_NO_FATAL_FAILURE(ConsentToMainWindow(&win));
    ASSERT_TRUE(Type(win, QString::fromStdString(code).toLower().toStdString()));
    ASSERT_TRUE(peer_.WaitClientMsgs(20000, 1, kStepMs)) << "no connect message";
    ASSERT_TRUE(WaitLogged(QStringLiteral(" isEnable  true")));
    ClickButton("MainWindow", "pushButtonShare");
    ASSERT_TRUE(peer_.WaitClientMsgs(20005, 1, kStepMs)) << "no share start";
    ASSERT_TRUE(WaitLogged(QStringLiteral("Handler startSharing result end")));
    const auto line = [&] {
        MapEntry e;
        return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("labelShowResultStop"), &e) ? e.text
                                                                                                            : QString();
    };
    ASSERT_TRUE(Until([&] { return line() == QLatin1String("Sharing"); }, kStepMs)) << line().toStdString();

    ASSERT_EQ(PlugSecondMonitor(false), 0);
    EXPECT_TRUE(Until([&] { return line().contains(QLatin1String("unplugged")); }, kStepMs))
        << "the page still says: " << line().toStdString();
    Settle();
    EXPECT_TRUE(Shoot("unplugged_while_sharing"));
    // Plugged back: the page says "Sharing" again (a text of the same size moves nothing, so the
    // widget map keeps the old one; the program's log tells).
    ASSERT_EQ(PlugSecondMonitor(true), 0);
    EXPECT_TRUE(WaitLogged(QStringLiteral("shared second monitor shown"))) << "the page still says: " << line().toStdString();
    Settle();
    EXPECT_TRUE(Shoot("plugged_back_while_sharing"));
}

// At 96, 144 and 192 dots an inch: the program draws at one, one and a half and twice the size.
INSTANTIATE_TEST_SUITE_P(Densities, UnplugE2E, ::testing::Values(96, 144, 192),
                         [](const ::testing::TestParamInfo<int> &i) { return "dpi_" + std::to_string(i.param); });

}  // namespace
