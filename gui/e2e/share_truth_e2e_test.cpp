// What the share tells when part of it cannot be had, end to end: the real Corvalink program as
// the build installs it on an X display of its own, the room device played by the test peer.
// - Without the video stream plug-in in the media-control service's list (the screens are listed,
//   so Share is offered), the device accepts the share but this computer cannot open its picture:
//   within 5 s the program ends the share (the device hears 20006, reverse control stops
//   reporting a presentation), the library reports an error of its own and share status 2, and
//   the window says the PC could not start its screen capture. (Without the screen plug-in itself
//   no screen is listed and the window offers no Share at all.)
// - Without a sound server on the session (none runs beside the program here), the share page
//   says in a line of its own, under the ticked "Cast audio", that the PC's sound cannot be
//   shared: before the share and while it runs.
// - Without a window manager, Settings opened from the menu stands above the main window and
//   stays there while its screen pictures come in.
#include <QElapsedTimer>
#include <QString>

#include "e2e_fixture.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;

constexpr int kOpenFailureMs = 5000;
constexpr uint16_t kMsgStopShare = 20006;
constexpr uint16_t kMsgPresentationState = 30003;

class ShareTruthE2E : public ProgramE2E {
protected:
    std::string ShotName() const override
    {
        return std::string("share_truth_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // The program folder as installed, the media-control service's list without the named plug-in
    // (null: as installed).
    bool ProgramFolderWithout(const char *plugin)
    {
        ProgramSetup setup;
        setup.asShipped = true;
        if (!MakeProgramFolder(setup)) {
            return false;
        }
        if (plugin == nullptr) {
            return true;
        }
        const QString list = QString::fromStdString(tmp_ / "prog/config/mediacontrol/library/library.xml");
        QString text = ReadText(list);
        const QString entry = QStringLiteral("<lib>%1</lib>").arg(QLatin1String(plugin));
        if (!text.contains(entry)) {
            return false;
        }
        text.remove(entry);
        QFile::remove(list);  // the installed file may be a link to the build's
        return WriteText(list, text.toUtf8());
    }

    // The display, the device, the program folder without the plug-in (null: as installed), the
    // program connected as a user connects it: the share page with Share enabled.
    void ConnectedWithout(const char *plugin)
    {
        std::string screen, code;
        ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, &code));
        ASSERT_TRUE(ProgramFolderWithout(plugin));
        ASSERT_TRUE(StartProgram(x_.Display(), screen.substr(0, screen.rfind('x'))));
        ASSERT_NO_FATAL_FAILURE(ConnectAsAUser());
        ASSERT_TRUE(WaitLogged(QStringLiteral(" isEnable  true"))) << "the share button stays disabled";
    }

    // Whether a label of any window of the program shows the text (the widget map's view); the
    // label's name into *name.
    bool Shows(const QString &text, QString *name = nullptr) const
    {
        for (const MapEntry &e : MapEntries(MapFile())) {
            if (e.state == QLatin1String("label") && e.text == text) {
                if (name != nullptr) {
                    *name = e.window + QLatin1Char('/') + e.name;
                }
                return true;
            }
        }
        return false;
    }
};

TEST_F(ShareTruthE2E, WithoutTheVideoStreamPluginTheShareEndsAsThisComputersFailure)
{
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the end-to-end run needs an X server of its own";
    }
    ASSERT_NO_FATAL_FAILURE(ConnectedWithout("libvyra_mediacontrol_stream_video"));

    QElapsedTimer sinceClick;
    sinceClick.start();
    ClickButton("MainWindow", "pushButtonShare");
    ASSERT_TRUE(peer_.WaitClientMsgs(kMsgStopShare, 1, kOpenFailureMs)) << "the device is not told the share ended";
    EXPECT_FALSE(peer_.CountClientMsgs(20005) > 0) << "the share was announced without its picture";
    ASSERT_TRUE(WaitLogged(QStringLiteral("recevice errcode 43"), kOpenFailureMs)) << "no error of its own";
    const uint64_t told = static_cast<uint64_t>(sinceClick.elapsed());
    std::printf("[ video stream plug-in missing ] 20006 and error 43 %llu ms after the click\n",
                static_cast<unsigned long long>(told));
    EXPECT_LE(told, uint64_t{kOpenFailureMs});
    EXPECT_TRUE(WaitLogged(QStringLiteral("receive STOP SHARE"), kOpenFailureMs)) << "no share status 2";
    const QString text = QStringLiteral("Sharing did not start: this PC could not start its screen capture.");
    EXPECT_TRUE(Until([&] { return Shows(text); }, kStepMs)) << ReadText(MapFile()).toStdString();
    Settle();
    EXPECT_TRUE(Shoot("1_told"));

    // Reverse control has stopped: its presentation report (once a second while it runs) stays
    // silent for the next 2.5 s.
    const size_t reports = peer_.CountClientMsgs(kMsgPresentationState);
    Until([] { return false; }, 2500);
    EXPECT_EQ(peer_.CountClientMsgs(kMsgPresentationState), reports) << "reverse control still runs";
    // The share page offers sharing again.
    EXPECT_GT(WaitForButton("MainWindow", "pushButtonShare").w, 0);
}

TEST_F(ShareTruthE2E, WithoutASoundServerTheSharePageSaysSo)
{
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the end-to-end run needs an X server of its own";
    }
    ASSERT_NO_FATAL_FAILURE(ConnectedWithout(nullptr));

    const QString line = QStringLiteral("The PC's sound cannot be shared: no sound server is running on this computer.");
    MapEntry cast;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("checkBoxMusic"), &cast));
    EXPECT_EQ(cast.state, QStringLiteral("1")) << "Cast audio is ticked as installed";
    QString where;
    EXPECT_TRUE(Until([&] { return Shows(line, &where); }, kStepMs)) << ReadText(MapFile()).toStdString();
    EXPECT_EQ(where, QStringLiteral("MainWindow/labelShareSound"));
    Settle();
    EXPECT_TRUE(Shoot("1_share_page"));

    ClickButton("MainWindow", "pushButtonShare");
    ASSERT_TRUE(peer_.WaitClientMsgs(20005, 1, kStepMs)) << "no share start";
    // As installed the window hides once the share shows (or offers Stop where it stays); the
    // user brings it back to look.
    ASSERT_TRUE(Until([&] {
        MapEntry e;
        return !FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("-"), &e) ||
               FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("pushButtonStop"), &e);
    }, kStepMs));
    ASSERT_NO_FATAL_FAILURE(WindowBackIfHidden());
    EXPECT_TRUE(Until([&] {
        MapEntry stop;
        return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("pushButtonStop"), &stop) &&
               Shows(line);
    }, kStepMs)) << "the line is not on the sharing page\n" << ReadText(MapFile()).toStdString();
    Settle();
    EXPECT_TRUE(Shoot("2_sharing"));
}

// Where a top-level window stands among the root's children, bottom first; -1 when it is none.
int StackPlace(Display *dpy, Window frame)
{
    Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, root, &root, &parent, &children, &n) == 0) {
        return -1;
    }
    int place = -1;
    for (unsigned i = 0; i < n; ++i) {
        if (children[i] == frame) {
            place = static_cast<int>(i);
        }
    }
    XFree(children);
    return place;
}

TEST_F(ShareTruthE2E, SettingsOpensAboveTheMainWindowWithoutAWindowManager)
{
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the end-to-end run needs an X server of its own";
    }
    ASSERT_NO_FATAL_FAILURE(ConnectedWithout(nullptr));

    const int pictures = Count(QStringLiteral("snapshot finish, type: "));
    ClickButton("MainWindow", "pushButtonMore");
    ClickButton("SettingMenuDialog", "pushButtonSetting");
    ASSERT_GT(WaitForButton("SettingDialog", "pushButtonOK").w, 0);
    MapEntry settings, main;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingDialog"), QStringLiteral("-"), &settings));
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("-"), &main));
    const User::Rect s = user_.SizedWindow(settings.w, settings.h);
    const User::Rect m = user_.SizedWindow(main.w, main.h);
    ASSERT_NE(s.frame, 0u);
    ASSERT_NE(m.frame, 0u);
    // Its screen pictures come in after it opened; it stays above through them.
    (void)Until([&] { return Count(QStringLiteral("snapshot finish, type: ")) > pictures; }, kStepMs);
    Settle();
    EXPECT_GT(StackPlace(user_.display(), s.frame), StackPlace(user_.display(), m.frame))
        << "Settings opened beneath the main window";
    EXPECT_TRUE(Shoot("3_settings"));
}

}  // namespace
