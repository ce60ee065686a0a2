// Sharing with the default settings, where the desktop has no system tray: the real Corvalink
// program on an X display of its own (Xvfb, no tray, no window manager), the room device played
// by the test peer, the user played by synthetic X input. "After sharing: Auto-hide window" is on
// by default; with no tray to come back from, the window is minimized instead of hidden, so it
// stays on the desktop with Stop Share in it: the user finds Stop Share where the program's widget
// map says it is, clicks it, the device hears the stop and the share page comes back. At 96 DPI
// (scale 1.0) and 144 DPI (scale 1.5); photographs in <build>/gui_shots/e2e_autohide_*.png.
//
// The program folder is the road test's (the media-control module that lists the X display as
// this computer's screen, the peer's CA trusted, the new-version prompt put aside), with the
// shipped share settings: nothing about hiding is written.
#include "e2e_fixture.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;

struct ScaleCase {
    const char *name;
    int dpi;
};

class AutohideE2E : public ProgramE2E, public ::testing::WithParamInterface<ScaleCase> {
protected:
    std::string ShotName() const override { return std::string("autohide_") + GetParam().name; }

    // The road test's folder with the share settings as shipped: the settings file keeps only
    // what puts the new-version prompt aside.
    bool MakeDefaultProgramFolder()
    {
        ProgramSetup setup;
        setup.libraries = "<?xml version=\"1.0\"?>\n<r><lib>libvyra_mediacontrol_init_module</lib>"
                          "<lib>projtest_share_media</lib></r>\n";
        if (!MakeProgramFolder(setup)) {
            return false;
        }
        const QString settings = QString::fromStdString(tmp_ / "prog/APConfig.ini");
        QString text = ReadText(settings);
        text.remove(QStringLiteral("hide-window-after-share=false\n"));
        return !text.contains(QStringLiteral("hide-window")) && WriteText(settings, text.toUtf8());
    }
};

TEST_P(AutohideE2E, SharingWithoutATrayLeavesStopShareWithinReach)
{
    const ScaleCase &scale = GetParam();
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the end-to-end road needs an X server of its own";
    }
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(scale.dpi, &screen, &code));
    ASSERT_TRUE(MakeDefaultProgramFolder());
    ASSERT_TRUE(StartProgram(x_.Display(), screen.substr(0, screen.rfind('x'))));
    ASSERT_TRUE(WaitLogged(QStringLiteral("Init sdk ret= 0"), kStartMs));
    ASSERT_TRUE(WaitLogged(QStringLiteral("\"LicenseAgreementDialog\" QEvent::Show"), kStartMs));
    ASSERT_NO_FATAL_FAILURE(Answer("LicenseAgreementDialog", "pushButtonReOK", "0_consent"));
    User::Rect win;
    ASSERT_TRUE(Until([&] { win = user_.MainWindow(); return win.id != 0 && win.h > win.w; }, kStepMs))
        << "no main window after the consent";

    // Connect by the code, then share.
    const std::string typed = QString::fromStdString(code).toLower().toStdString();
    ASSERT_TRUE(Type(win, typed)) << code;
    ASSERT_TRUE(peer_.WaitClientMsgs(20000, 1, kStepMs)) << "no connect message";
    ASSERT_TRUE(WaitLogged(QStringLiteral(" isEnable  true")));
    MapEntry share = WaitForButton("MainWindow", "pushButtonShare");
    ASSERT_GT(share.w, 0);
    ClickButton("MainWindow", "pushButtonShare");
    ASSERT_TRUE(peer_.WaitClientMsgs(20005, 1, kStepMs)) << "no share start";
    ASSERT_TRUE(WaitLogged(QStringLiteral("Handler startSharing result end")));
    // The default hides the window after sharing; with no tray it is minimized instead.
    EXPECT_TRUE(Logged(QStringLiteral("system tray is unavailable")));
    EXPECT_TRUE(WaitLogged(QStringLiteral("hide: no system tray, minimized instead")));
    Settle();
    EXPECT_TRUE(Shoot("1_sharing"));

    // Stop Share, where the widget map says it is, on a window the display shows.
    ClickButton("MainWindow", "pushButtonStop");
    ASSERT_TRUE(peer_.WaitClientMsgs(20006, 1, kStepMs)) << "no share stop";
    share = WaitForButton("MainWindow", "pushButtonShare");
    EXPECT_GT(share.w, 0);
    Settle();
    EXPECT_TRUE(Shoot("2_stopped"));
}

INSTANTIATE_TEST_SUITE_P(Scales, AutohideE2E,
                         ::testing::Values(ScaleCase{"scale_1_0", 96}, ScaleCase{"scale_1_5", 144}),
                         [](const ::testing::TestParamInfo<ScaleCase> &info) { return std::string(info.param.name); });

}  // namespace
