// The program on a user's desktop, the details a user meets along the way: the real Corvalink
// program, its folder as the build installs it, on an X display of its own, the room device
// played by the test peer and the user by synthetic X input. The share page while the
// connection to the device is made again, the tray's Exit, the log files the program's
// libraries ask for at start. Photographs in <build>/gui_shots/e2e_desktop_details_*.png.
#include "e2e_fixture.h"
#include "sound_server_scope.h"
#include "x11_window_manager.h"

#include <cmath>
#include <filesystem>

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;

class DesktopDetailsE2E : public ProgramE2E {
protected:
    std::string ShotName() const override { return "desktop_details"; }

    // The program folder as the build installs it and the program on the display, until its SDK
    // is up. Fatal failures end the test.
    void StartShippedProgram(const std::string &screen)
    {
        ProgramSetup setup;
        setup.asShipped = true;
        ASSERT_TRUE(MakeProgramFolder(setup));
        ASSERT_TRUE(StartProgram(x_.Display(), screen.substr(0, screen.rfind('x'))));
        ASSERT_TRUE(WaitLogged(QStringLiteral("Init sdk ret= 0"), kStartMs));
    }

    // Whether the window stands on the display where the widget map says it is: a window moved
    // after it was shown (the menu, a dialog put on the main window's centre) is written into
    // the map once for each place.
    bool Placed(const char *window, MapEntry *win)
    {
        if (!FindInMap(MapFile(), QLatin1String(window), QStringLiteral("-"), win)) {
            return false;
        }
        const User::Rect r = user_.SizedWindow(win->w, win->h);
        return r.id != 0 && r.x == win->x && r.y == win->y;
    }

    // Clicks the middle of the named button once its window stands where the map says.
    void ClickPlaced(const char *window, const char *name)
    {
        MapEntry win, button;
        ASSERT_TRUE(Until([&] {
            return Placed(window, &win) && FindInMap(MapFile(), QLatin1String(window), QLatin1String(name), &button) &&
                   button.enabled;
        }, kStepMs)) << window << " / " << name << "\n" << ReadText(MapFile()).toStdString();
        user_.ClickAt(button.x + button.w / 2, button.y + button.h / 2);
    }

    // The text of the share page's line, as the widget map last wrote it.
    QString SharePageLine() const
    {
        MapEntry e;
        return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("labelShowResultStop"), &e) ? e.text
                                                                                                            : QString();
    }
};

// A notification area as a panel offers one: the screen's tray selection, and the icon that asks
// to dock is taken into the area, a window at the screen's top left.
class NotificationArea {
public:
    explicit NotificationArea(Display *d) : d_(d) {}
    ~NotificationArea()
    {
        if (area_ != 0) {
            XDestroyWindow(d_, area_);
            XSync(d_, False);
        }
    }

    bool Start()
    {
        const Window root = DefaultRootWindow(d_);
        area_ = XCreateSimpleWindow(d_, root, 0, 0, kSize, kSize, 0, 0, 0xC0C0C0);
        XSelectInput(d_, area_, SubstructureNotifyMask);
        XMapWindow(d_, area_);
        return User::OwnSystemTray(d_, area_);
    }

    // Takes in an icon that asked to dock since the last look; the icon's window, or 0.
    Window TakeIcon()
    {
        const Atom opcode = XInternAtom(d_, "_NET_SYSTEM_TRAY_OPCODE", False);
        while (icon_ == 0 && XPending(d_) > 0) {
            XEvent ev;
            XNextEvent(d_, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == opcode && ev.xclient.data.l[1] == 0) {
                icon_ = static_cast<Window>(ev.xclient.data.l[2]);
                XReparentWindow(d_, icon_, area_, 0, 0);
                XResizeWindow(d_, icon_, kSize, kSize);
                XMapRaised(d_, icon_);
                XSync(d_, False);
            }
        }
        return icon_;
    }

    // A right click on the icon, as a user opens its menu.
    void RightClickIcon()
    {
        XTestFakeMotionEvent(d_, -1, kSize / 2, kSize / 2, 0);
        XSync(d_, False);
        usleep(150 * 1000);
        XTestFakeButtonEvent(d_, 3, True, 0);
        XTestFakeButtonEvent(d_, 3, False, 0);
        XSync(d_, False);
    }

private:
    static constexpr unsigned kSize = 32;
    Display *d_;
    Window area_ = 0;
    Window icon_ = 0;
};

// Exit from the tray's menu asks the question the window's close button asks: Cancel keeps the
// program (and a share or a connection it holds), OK ends it.
TEST_F(DesktopDetailsE2E, TheTraysExitAsksFirst)
{
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the run needs an X server of its own";
    }
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, &code));
    NotificationArea tray(user_.display());
    ASSERT_TRUE(tray.Start()) << "the tray selection was not ours";
    ASSERT_NO_FATAL_FAILURE(StartShippedProgram(screen));
    User::Rect win;
    ASSERT_NO_FATAL_FAILURE(ConsentToMainWindow(&win));
    ASSERT_TRUE(Until([&] { return tray.TakeIcon() != 0; }, kStepMs)) << "the program's icon never asked to dock";
    ASSERT_GT(WaitForButton("MainWindow", "pushButtonMore").w, 0);

    const auto exitFromTray = [&](const char *shot) {
        MapEntry exit;
        ASSERT_TRUE(Until([&] {
            tray.RightClickIcon();
            return Until([&] {
                return FindInMap(MapFile(), QString(), QStringLiteral("pushButtonMinExit"), &exit) && exit.w > 0;
            }, kKeyMs);
        }, kStepMs)) << "the tray's menu did not open";
        Settle();
        EXPECT_TRUE(Shoot(shot));
        user_.ClickAt(exit.x + exit.w / 2, exit.y + exit.h / 2);
    };
    ASSERT_NO_FATAL_FAILURE(exitFromTray("tray_menu"));
    ASSERT_GT(WaitForButton("ExitConffirmDialogClass", "pushButtonCancel").w, 0)
        << "no question; the program " << (program_->state() == QProcess::Running ? "runs" : "ended");
    ASSERT_NO_FATAL_FAILURE(Answer("ExitConffirmDialogClass", "pushButtonCancel", "tray_exit_asked"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("slotExit: the user kept the program")));
    EXPECT_EQ(program_->state(), QProcess::Running) << "Cancel ended the program";

    ASSERT_NO_FATAL_FAILURE(exitFromTray("tray_menu_again"));
    ASSERT_NO_FATAL_FAILURE(Answer("ExitConffirmDialogClass", "pushButtonOK", "tray_exit_agreed"));
    ASSERT_TRUE(program_->waitForFinished(kStepMs)) << "OK did not end the program";
    EXPECT_EQ(program_->exitCode(), 0);
}

// The libraries' log files are the log service's to make: the HTTP client's "DataProjection.log"
// is made at start (not refused as unknown to the service) and its lines reach its file.
TEST_F(DesktopDetailsE2E, TheLogsTheLibrariesAskForAreMade)
{
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the run needs an X server of its own";
    }
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, &code));
    ASSERT_NO_FATAL_FAILURE(StartShippedProgram(screen));
    namespace fs = std::filesystem;
    const auto logFile = [&](const std::string &prefix) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(tmp_ / "prog/log", ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.rfind(prefix, 0) == 0 && name.find("Client") == std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // The log service writes the lines it holds every few seconds.
    EXPECT_TRUE(Until([&] { return logFile("DataProjection"); }, kStepMs)) << "no DataProjection.log";
}

// The Settings window as a user reads it, at one and one and a half times the size: each "?"
// tip is a bubble as tall as its text (not the form's 420 x 200 box around a few lines), the
// Keep Screen on tip says what the setting does, and each pair of Enable and Disable choices
// stands on one line.
class SettingsLookE2E : public DesktopDetailsE2E, public ::testing::WithParamInterface<int> {
protected:
    std::string ShotName() const override { return "desktop_details_settings_" + std::to_string(GetParam()); }
};

TEST_P(SettingsLookE2E, TipsFitTheirTextsAndChoicesStandInLine)
{
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the run needs an X server of its own";
    }
    const double rate = GetParam() / 96.0;
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(GetParam(), &screen, &code));
    ASSERT_NO_FATAL_FAILURE(StartShippedProgram(screen));
    User::Rect win;
    ASSERT_NO_FATAL_FAILURE(ConsentToMainWindow(&win));
    ASSERT_NO_FATAL_FAILURE(ClickButton("MainWindow", "pushButtonMore"));
    ASSERT_NO_FATAL_FAILURE(ClickButton("SettingMenuDialog", "pushButtonSetting"));
    ASSERT_GT(WaitForButton("SettingDialog", "pushButtonOK").w, 0);
    Settle();
    EXPECT_TRUE(Shoot("settings"));

    const struct {
        const char *first;
        const char *second;
    } pairs[] = {{"radioButtonOpenKeepScreenOn", "radioButtonCloseKeepScreenOn"},
                 {"ultrasonicWaveOpen", "ultrasonicWaveClose"},
                 {"radioButtonOpenP2PAll", "radioButtonCloseP2PAll"}};
    for (const auto &p : pairs) {
        MapEntry a, b;
        ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingDialog"), QLatin1String(p.first), &a)) << p.first;
        ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingDialog"), QLatin1String(p.second), &b)) << p.second;
        EXPECT_EQ(a.y + a.h / 2, b.y + b.h / 2) << p.first << " and " << p.second << " stand at other heights";
    }

    // The tips, each under the pointer on its "?" in turn.
    const struct {
        const char *label;
        const char *start;
    } tips[] = {{"labelKeepScreenOnHelp", "When enabled, this computer's screen stays on"},
                {"labalUltrasonicWaveHelp", "When enabled, nearby endpoints that support ultrasonic wave"}};
    // The bubble's edges above and below its text, as the form draws them.
    const int edges = static_cast<int>(std::lround((30 + 23) * rate));
    std::vector<int> heights;
    QString before;  // the text of the tip shown last
    for (const auto &t : tips) {
        SCOPED_TRACE(t.label);
        MapEntry help, bubble, text;
        ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingDialog"), QLatin1String(t.label), &help));
        ASSERT_TRUE(Until([&] {
            user_.MoveTo(help.x + help.w / 2 - 30, help.y + help.h / 2);
            user_.MoveTo(help.x + help.w / 2, help.y + help.h / 2);
            return Until([&] {
                return FindInMap(MapFile(), QStringLiteral("BubbleDialogClass"), QStringLiteral("labelBubble"), &text) &&
                       !text.text.isEmpty() && text.text != before;
            }, kKeyMs);
        }, kStepMs)) << "no tip under the pointer";
        before = text.text;
        EXPECT_TRUE(text.text.startsWith(QLatin1String(t.start))) << text.text.toStdString();
        ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("BubbleDialogClass"), QStringLiteral("-"), &bubble));
        Settle();
        EXPECT_TRUE(Shoot(t.label));
        EXPECT_LT(bubble.h, static_cast<int>(200 * rate)) << "the form's box, not the text's";
        EXPECT_GT(bubble.h, edges) << "no room for the text";
        heights.push_back(bubble.h);
    }
    EXPECT_GT(heights[0], heights[1]) << "the longer tip is no taller than the shorter one";
}

INSTANTIATE_TEST_SUITE_P(Densities, SettingsLookE2E, ::testing::Values(96, 144),
                         [](const ::testing::TestParamInfo<int> &i) { return "dpi_" + std::to_string(i.param); });

// The main window used as a user uses it: the drop-down menu opened and folded away again and
// again answers every time, and Settings closed by Escape, by Cancel or by its close button
// leaves the window at the size it had; on a display without a window manager (plain, and under
// a compositing manager: see-through windows) and with one (openbox).
enum class Desktop { kPlain, kComposited, kManaged, kConnected };

class MenuRoundsE2E : public DesktopDetailsE2E, public ::testing::WithParamInterface<Desktop> {
protected:
    std::string ShotName() const override { return "desktop_details_menu_" + std::to_string(int(GetParam())); }
    CompositingManager compositor_;
    corvalink_test::TestWindowManager wm_;
};

TEST_P(MenuRoundsE2E, TheMenuAnswersEveryTimeAndSettingsLeaveTheWindowAsItWas)
{
    if (!OnPath("Xvfb") || (GetParam() == Desktop::kComposited && !OnPath("xcompmgr")) ||
        (GetParam() == Desktop::kManaged && !OnPath("openbox"))) {
        GTEST_SKIP() << "Xvfb (and xcompmgr or openbox) are needed: the run needs an X server (and a compositing or "
                        "window manager) of its own";
    }
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, &code));
    if (GetParam() == Desktop::kComposited) {
        ASSERT_TRUE(compositor_.Start(x_.Display(), user_.display())) << "xcompmgr did not take the selection";
    }
    if (GetParam() == Desktop::kManaged) {
        ASSERT_TRUE(wm_.Start(x_.Display())) << "openbox did not start";
    }
    ASSERT_NO_FATAL_FAILURE(StartShippedProgram(screen));
    User::Rect win;
    if (GetParam() == Desktop::kConnected) {
        // The share page, the device's new-version question put aside.
        ASSERT_NO_FATAL_FAILURE(ConsentAndConnect(code));
        ASSERT_NO_FATAL_FAILURE(ClickPlaced("Upgradedialog", "pushButtonCancel"));
        MapEntry prompt;
        ASSERT_TRUE(Until([&] { return !FindInMap(MapFile(), QStringLiteral("Upgradedialog"), QStringLiteral("-"), &prompt); },
                          kStepMs));
    } else {
        ASSERT_NO_FATAL_FAILURE(ConsentToMainWindow(&win));
    }
    // The menu button, marked (another name) while a newer version is known and not yet looked at.
    const auto moreButton = [&] {
        MapEntry marked;
        return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("pushButtonMoreRed"), &marked)
                   ? "pushButtonMoreRed"
                   : "pushButtonMore";
    };
    ASSERT_GT(WaitForButton("MainWindow", moreButton()).w, 0);
    Settle();
    MapEntry main;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("-"), &main));

    const auto menuShown = [&] {
        MapEntry menu;
        return Placed("SettingMenuDialog", &menu);
    };
    const auto press = [&](KeySym sym) { user_.Press(sym); };
    // The ways a user leaves the menu and what it opened.
    enum Way { kBeside, kMenuButton, kMenuEscape, kSettingsEscape, kSettingsCancel, kSettingsClose, kAboutClose };
    const Way ways[] = {kBeside, kMenuButton, kSettingsEscape, kBeside, kSettingsCancel, kMenuEscape,
                        kSettingsClose, kAboutClose, kSettingsEscape, kMenuButton, kBeside, kSettingsEscape};
    // Without a window manager the top-level windows are the program's own: a watch on the root
    // sees each map and unmap of Settings. A window mapped, unmapped and mapped again at once can
    // be left withdrawn by a busy window manager, so Settings must reach the screen in one map.
    const bool unmanaged = GetParam() == Desktop::kPlain || GetParam() == Desktop::kComposited;
    const std::unique_ptr<Display, int (*)(Display *)> watchConnection(
        unmanaged ? XOpenDisplay(x_.Display().c_str()) : nullptr, XCloseDisplay);
    Display *const watch = watchConnection.get();
    if (unmanaged) {
        ASSERT_NE(watch, nullptr) << "no second connection to " << x_.Display();
        XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
        XSync(watch, False);
    }
    const auto drainWatch = [&] {
        if (watch == nullptr) {
            return;
        }
        XSync(watch, False);
        while (XPending(watch) > 0) {
            XEvent ev;
            XNextEvent(watch, &ev);
        }
    };
    // Maps and unmaps of the window |id| seen since the last drain.
    const auto mapsOf = [&](Window id, int *maps, int *unmaps) {
        *maps = 0;
        *unmaps = 0;
        XSync(watch, False);
        while (XPending(watch) > 0) {
            XEvent ev;
            XNextEvent(watch, &ev);
            if (ev.type == MapNotify && ev.xmap.window == id) {
                ++*maps;
            } else if (ev.type == UnmapNotify && ev.xunmap.window == id) {
                ++*unmaps;
            }
        }
    };
    int round = 0;
    for (const Way way : ways) {
        SCOPED_TRACE("round " + std::to_string(round++) + ", way " + std::to_string(way));
        ASSERT_NO_FATAL_FAILURE(ClickButton("MainWindow", moreButton()));
        ASSERT_TRUE(Until(menuShown, kStepMs)) << "the menu did not open";
        const char *dialog = way == kAboutClose ? "AboutDialog" : "SettingDialog";
        switch (way) {
        case kBeside:
            user_.ClickAt(main.x + main.w - 20, main.y + main.h - 20);
            break;
        case kMenuButton:
            ASSERT_NO_FATAL_FAILURE(ClickButton("MainWindow", moreButton()));
            break;
        case kMenuEscape: {
            MapEntry menu;
            ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingMenuDialog"), QStringLiteral("-"), &menu));
            ASSERT_TRUE(user_.Focus(user_.SizedWindow(menu.w, menu.h)));
            press(XK_Escape);
            break;
        }
        default: {
            // About has the red dot (another name) while a newer version is known.
            MapEntry red;
            const char *about =
                FindInMap(MapFile(), QStringLiteral("SettingMenuDialog"), QStringLiteral("pushButtonAboutRed"), &red)
                    ? "pushButtonAboutRed"
                    : "pushButtonAbout";
            // A click the menu never received (the window manager still taking the new pop-up on
            // a busy machine) is given again while the menu stands; one it received is never
            // given twice.
            const QString clicked = way == kAboutClose ? QStringLiteral("on_pushButtonAbout_clicked")
                                                       : QStringLiteral("on_pushButtonSetting_clicked");
            const int before = Count(clicked);
            drainWatch();
            ASSERT_NO_FATAL_FAILURE(ClickPlaced("SettingMenuDialog", way == kAboutClose ? about : "pushButtonSetting"));
            for (int again = 0; again < 2 && !Until([&] { return Count(clicked) > before; }, kKeyMs) && menuShown();
                 ++again) {
                ASSERT_NO_FATAL_FAILURE(
                    ClickPlaced("SettingMenuDialog", way == kAboutClose ? about : "pushButtonSetting"));
            }
            MapEntry d;
            // On failure: where the program says the dialog is and which window of its size the X
            // server has where.
            ASSERT_TRUE(Until([&] { return Placed(dialog, &d); }, kStepMs))
                << dialog << " did not open; " << [&] {
                       if (d.w == 0) {
                           return std::string("the map does not list it");
                       }
                       const User::Rect r = user_.SizedWindow(d.w, d.h);
                       return "the X window of its size: id " + std::to_string(r.id) + " at " + std::to_string(r.x) +
                              "," + std::to_string(r.y);
                   }() << "\n" << ReadText(MapFile()).toStdString();
            if (watch != nullptr && way != kAboutClose) {
                const Window id = Window(user_.SizedWindow(d.w, d.h).id);
                int maps = 0;
                int unmaps = 0;
                mapsOf(id, &maps, &unmaps);
                EXPECT_EQ(maps, 1) << "Settings was mapped " << maps << " times and unmapped " << unmaps
                                   << " times on its way to the screen";
                EXPECT_EQ(unmaps, 0);
            }
            if (way == kSettingsEscape) {
                ASSERT_TRUE(user_.Focus(user_.SizedWindow(d.w, d.h)));
                press(XK_Escape);
            } else {
                ASSERT_NO_FATAL_FAILURE(ClickPlaced(dialog, way == kSettingsCancel ? "pushButtonCancel" : "pushButtonExit"));
            }
            ASSERT_TRUE(Until([&] { return user_.SizedWindow(d.w, d.h).id == 0; }, kStepMs))
                << dialog << " stays";
            break;
        }
        }
        ASSERT_TRUE(Until([&] { return !menuShown(); }, kStepMs)) << "the menu stays";
        Settle();
        MapEntry now;
        ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("-"), &now));
        EXPECT_EQ(now.h, main.h) << "the window changed its height";
        EXPECT_EQ(now.w, main.w) << "the window changed its width";
        if (now.h != main.h) {
            EXPECT_TRUE(Shoot(("band_" + std::to_string(round)).c_str()));
        }
    }
    Settle();
    EXPECT_TRUE(Shoot("menu_rounds"));
}

std::string DesktopName(const ::testing::TestParamInfo<Desktop> &i)
{
    const char *const names[] = {"plain", "composited", "managed", "connected"};
    return names[static_cast<int>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(Desktops, MenuRoundsE2E,
                         ::testing::Values(Desktop::kPlain, Desktop::kComposited, Desktop::kManaged,
                                           Desktop::kConnected),
                         DesktopName);

// The keyboard of a user who does not reach for the mouse, beyond Return and Escape: Tab and
// Shift+Tab walk a window's buttons with an outline (nothing takes the focus), Space clicks the
// one outlined, and with none outlined Space agrees as Return does. On the consent window, the
// share page and the disconnect question.
TEST_F(DesktopDetailsE2E, TabWalksTheButtonsAndSpaceClicksTheOneOutlined)
{
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the run needs an X server of its own";
    }
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, &code));
    ASSERT_NO_FATAL_FAILURE(StartShippedProgram(screen));
    ASSERT_GT(WaitForButton("LicenseAgreementDialog", "pushButtonReOK", kStartMs).w, 0);
    const auto focused = [&](const char *window) {
        MapEntry win;
        User::Rect r;
        if (FindInMap(MapFile(), QLatin1String(window), QStringLiteral("-"), &win)) {
            r = user_.SizedWindow(win.w, win.h);
        }
        return r.id != 0 && user_.Focus(r);
    };
    const auto press = [&](KeySym sym, bool shift = false) { user_.Press(sym, shift ? XK_Shift_L : NoSymbol); };
    // Tab until the outline stands on the button; false when it went round without.
    const auto tabTo = [&](const char *window, const char *button) {
        const QString line = QStringLiteral("stands on \"%1\" of \"%2\"").arg(QLatin1String(button), QLatin1String(window));
        for (int i = 0; i < 30 && !Logged(line); ++i) {
            const int tabs = Count(QStringLiteral("key tab stands on"));
            press(XK_Tab);
            if (!Until([&] { return Count(QStringLiteral("key tab stands on")) > tabs; }, kKeyMs)) {
                return false;
            }
        }
        return Logged(line);
    };

    // The consent: Tab leaves the agreeing button, Shift+Tab comes back to it, Space agrees.
    ASSERT_TRUE(focused("LicenseAgreementDialog"));
    press(XK_Tab);
    ASSERT_TRUE(WaitLogged(QStringLiteral("key tab stands on"))) << "Tab did nothing on the consent";
    EXPECT_FALSE(Logged(QStringLiteral("stands on \"pushButtonReOK\""))) << "the first Tab stayed on the agreeing button";
    Settle();
    EXPECT_TRUE(Shoot("keys_consent_tab"));
    press(XK_Tab, true);
    ASSERT_TRUE(WaitLogged(QStringLiteral("stands on \"pushButtonReOK\" of \"LicenseAgreementDialog\"")))
        << "Shift+Tab did not come back";
    press(XK_space);
    User::Rect win;
    ASSERT_TRUE(Until([&] { win = user_.MainWindow(); return win.id != 0 && win.h > win.w; }, kStepMs))
        << "Space did not agree to the consent";

    // The share page: Tab to Disconnect, Space asks.
    ASSERT_TRUE(Type(win, QString::fromStdString(code).toLower().toStdString()));
    ASSERT_GT(WaitForButton("MainWindow", "pushButtonDisConnect").w, 0);
    ASSERT_TRUE(focused("MainWindow"));
    ASSERT_TRUE(tabTo("MainWindow", "pushButtonDisConnect")) << "Tab never reached Disconnect";
    Settle();
    EXPECT_TRUE(Shoot("keys_share_page_tab"));
    press(XK_space);
    ASSERT_GT(WaitForButton("ReConfirmationClass", "pushButtonReCancel").w, 0) << "Space did not click Disconnect";

    // The question: Tab to the declining button, Space declines.
    MapEntry question;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("ReConfirmationClass"), QStringLiteral("-"), &question));
    ASSERT_TRUE(focused("ReConfirmationClass"));
    ASSERT_TRUE(tabTo("ReConfirmationClass", "pushButtonReCancel")) << "Tab never reached the declining button";
    press(XK_space);
    ASSERT_TRUE(WaitLogged(QStringLiteral("clicks \"pushButtonReCancel\" of \"ReConfirmationClass\"")))
        << "Space did not click the outlined button";
    EXPECT_TRUE(Until([&] { return user_.SizedWindow(question.w, question.h).id == 0; }, kStepMs))
        << "the question stayed";
    EXPECT_FALSE(Logged(QStringLiteral("start disconnect"))) << "declining disconnected";
}

// The device drops the control connection during a share and does not answer the first try
// again: from that try on the page says "Reconnecting…" (not "Sharing" for the minute the tries
// may take), and "Sharing" again once the device answers. The PC has a sound server, as a
// user's desktop has.
TEST_F(DesktopDetailsE2E, TheSharePageSaysReconnectingWhileTheDeviceIsReachedAgain)
{
    if (!OnPath("Xvfb") || !OnPath("pulseaudio")) {
        GTEST_SKIP() << "Xvfb and PulseAudio are needed: the run needs an X server and a sound server of its own";
    }
    SoundServerScope sound(true);
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, &code));
    ProgramSetup setup;
    setup.libraries = "<?xml version=\"1.0\"?>\n<r><lib>libvyra_mediacontrol_init_module</lib>"
                      "<lib>projtest_share_media</lib></r>\n";
    ASSERT_TRUE(MakeProgramFolder(setup));
    ASSERT_TRUE(StartProgram(x_.Display(), screen.substr(0, screen.rfind('x'))));
    ASSERT_NO_FATAL_FAILURE(ConsentAndConnect(code));
    ASSERT_TRUE(WaitLogged(QStringLiteral(" isEnable  true")));
    ClickButton("MainWindow", "pushButtonShare");
    ASSERT_TRUE(peer_.WaitClientMsgs(20005, 1, kStepMs)) << "no share start";
    ASSERT_TRUE(WaitLogged(QStringLiteral("Handler startSharing result end")));
    ASSERT_TRUE(Until([&] { return SharePageLine() == QLatin1String("Sharing"); }, kStepMs))
        << SharePageLine().toStdString();

    peer_.SetReconnectAck(false);
    ASSERT_TRUE(peer_.DropCtrlConnection());
    ASSERT_TRUE(WaitLogged(QStringLiteral("share page: reconnecting to the device")))
        << "the page never said that the connection is made again";
    EXPECT_TRUE(Until([&] { return SharePageLine() == QStringLiteral("Reconnecting…"); }, kStepMs))
        << "the page says: " << SharePageLine().toStdString();
    MapEntry line;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("labelShowResultStop"), &line));
    EXPECT_GE(line.h, 20) << "the line is there but cannot be read";
    EXPECT_FALSE(Logged(QStringLiteral("HandleDisconnectbyNetwork"))) << "the session was given up";
    Settle();
    EXPECT_TRUE(Shoot("reconnecting"));

    peer_.SetReconnectAck(true);
    ASSERT_TRUE(WaitLogged(QStringLiteral("share page: the device answered again")))
        << "the page still says: " << SharePageLine().toStdString();
    EXPECT_TRUE(Until([&] { return SharePageLine() == QLatin1String("Sharing"); }, kStepMs))
        << "the page says: " << SharePageLine().toStdString();
    EXPECT_FALSE(Logged(QStringLiteral("HandleDisconnectbyNetwork"))) << "the session was given up";
    Settle();
    EXPECT_TRUE(Shoot("reconnected"));
}

}  // namespace
