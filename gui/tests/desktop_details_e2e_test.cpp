// The program on a user's desktop, the details a user meets along the way: the real Corvalink
// program, its folder as the build installs it, on an X display of its own, the room device
// played by the test peer and the user by synthetic X input. The share page while the
// connection to the device is made again. Photographs in <build>/gui_shots/e2e_desktop_details_*.png.
#include "e2e_fixture.h"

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

    // The text of the share page's line, as the widget map last wrote it.
    QString SharePageLine() const
    {
        MapEntry e;
        return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("labelShowResultStop"), &e) ? e.text
                                                                                                            : QString();
    }
};

// The device drops the control connection during a share and does not answer the first try
// again: from that try on the page says "Reconnecting…" (not "Sharing" for the minute the tries
// may take), and "Sharing" again once the device answers.
TEST_F(DesktopDetailsE2E, TheSharePageSaysReconnectingWhileTheDeviceIsReachedAgain)
{
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the run needs an X server of its own";
    }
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
    // (A line of the same size moves nothing, so the widget map keeps the old text: the
    // program's log tells.)
    ASSERT_TRUE(WaitLogged(QStringLiteral("share page: reconnecting to the device")))
        << "the page never said that the connection is made again";
    EXPECT_FALSE(Logged(QStringLiteral("HandleDisconnectbyNetwork"))) << "the session was given up";
    Settle();
    EXPECT_TRUE(Shoot("reconnecting"));

    peer_.SetReconnectAck(true);
    ASSERT_TRUE(WaitLogged(QStringLiteral("share page: the device answered again")))
        << "the page still says: " << SharePageLine().toStdString();
    EXPECT_FALSE(Logged(QStringLiteral("HandleDisconnectbyNetwork"))) << "the session was given up";
    Settle();
    EXPECT_TRUE(Shoot("reconnected"));
}

}  // namespace
