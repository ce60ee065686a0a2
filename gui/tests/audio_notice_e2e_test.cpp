// The audio output notice, end to end: the real Corvalink program on an X display of its own
// (Xvfb, no window manager), the room device played by the test peer, the PC's sound server a
// private PulseAudio with the installer's sinks (the projection audio device "CorvalinkVAudio",
// described "Sonelle(App)", and the BYOM speakerphone) beside the PC's own speaker. While the PC's
// audio is shared, the user moves the default output with the sound server's own tool: away from
// the projection device the notice comes up at the bottom right of the screen naming the device
// to choose, back on it the notice goes; two moves in quick succession leave the later state;
// after the share stops a move away shows nothing. At 96 DPI (scale 1.0) and 144 DPI (scale 1.5);
// photographs in <build>/gui_shots/e2e_audio_notice_*.png.
//
// The program folder is the road test's with its test-only media module, started with
// PROJTEST_SHARE_MEDIA_SOUND_SERVER=1: the module lists the sound server's sinks as the speakers
// and raises the speaker's default-device change when the default sink changes, in place of the
// speaker plug-in's report from the audio service's output-device events (issue 185 builds those;
// then this run takes the real plug-in). From the media-control server on, the road is the
// product's: event 33, the projection library's event 36, the SDK's OnAudioDeviceChangedNotify,
// the main window and the notice.
#include "e2e_fixture.h"
#include "vyra_test_pulse.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;

struct ScaleCase {
    const char *name;
    int dpi;
    // How the sound server describes the projection device's speaker.
    const char *description;
};

const char kNotice[] = "AudioRecognitionDialogClass";

std::vector<std::string> SoundServerScript(const char *description)
{
    return {"load-module module-null-sink sink_name=spk rate=48000 channels=2 "
            "sink_properties=device.description=Speaker",
            std::string("load-module module-null-sink sink_name=CorvalinkVAudio "
                        "sink_properties='device.description=\"") + description + "\"'",
            "load-module module-null-sink sink_name=corvalink_byom_spk "
            "sink_properties=device.description=VyraSpeakerphone(App)",
            // Two microphones whose default the test moves as a marker behind its sink moves.
            "load-module module-null-source source_name=mark_a",
            "load-module module-null-source source_name=mark_b",
            "set-default-source mark_a",
            "set-default-sink spk"};
}

// The device's capabilities with BYOM supported and switched on.
std::string ByomCapsJson()
{
    return "{\"rootType\":\"DeviceCap\",\"deviceCap\":{\"hasCamera\":1,\"hasMic\":1,\"MaxVolume\":100,"
           "\"maxBrightness\":100,\"supportRTPPriority\":0},\"controlCap\":{\"BYOM\":{\"status\":1,"
           "\"isSupport\":1}},\"deviceSysInfo\":{\"SNR\":\"SN0001\"}}";
}

class AudioNoticeE2E : public ProgramE2E, public ::testing::WithParamInterface<ScaleCase> {
protected:
    std::string ShotName() const override { return std::string("audio_notice_") + GetParam().name; }

    bool NoticeShown(MapEntry *win) const { return FindInMap(MapFile(), QLatin1String(kNotice), QStringLiteral("-"), win); }
    int Reports(bool available) const
    {
        return Count(QStringLiteral("HandleOnAudioDeviceStatusNotify:isAvalible = ") +
                     (available ? QStringLiteral("true") : QStringLiteral("false")));
    }
    // The speaker default changes the module raised, as its record file lists them.
    int DefaultChanges() const { return ReadText(MediaRecordFile()).count(QStringLiteral("speaker default ")); }
};

TEST_P(AudioNoticeE2E, MovingTheDefaultOutputAwayWhileSharingShowsTheNotice)
{
    const ScaleCase &scale = GetParam();
    if (!OnPath("Xvfb") || !OnPath("pulseaudio") || !OnPath("pactl")) {
        GTEST_SKIP() << "Xvfb and PulseAudio are needed: the road runs on an X server and a sound server of its own";
    }
    vyra::test::PulseServer pulse(SoundServerScript(scale.description));
    ASSERT_TRUE(pulse.ready()) << "the private sound server did not start";
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(scale.dpi, &screen, &code));
    ProgramSetup setup;
    setup.libraries = "<?xml version=\"1.0\"?>\n<r><lib>libvyra_mediacontrol_init_module</lib>"
                      "<lib>projtest_share_media</lib></r>\n";
    ASSERT_TRUE(MakeProgramFolder(setup));
    const std::string size = screen.substr(0, screen.rfind('x'));
    ASSERT_TRUE(StartProgram(x_.Display(), size, {{QStringLiteral("PROJTEST_SHARE_MEDIA_SOUND_SERVER"), QStringLiteral("1")}}));
    ASSERT_TRUE(WaitLogged(QStringLiteral("Init sdk ret= 0"), kStartMs));
    ASSERT_TRUE(WaitLogged(QStringLiteral("\"LicenseAgreementDialog\" QEvent::Show"), kStartMs));
    ASSERT_NO_FATAL_FAILURE(Answer("LicenseAgreementDialog", "pushButtonReOK", "0_consent"));
    User::Rect win;
    ASSERT_TRUE(Until([&] { win = user_.MainWindow(); return win.id != 0 && win.h > win.w; }, kStepMs))
        << "no main window after the consent";

    // Connect by the code; the device tells of BYOM, which the projection device's report needs.
    const std::string typed = QString::fromStdString(code).toLower().toStdString();
    ASSERT_TRUE(Type(win, typed)) << code;
    ASSERT_TRUE(peer_.WaitClientMsgs(20000, 1, kStepMs)) << "no connect message";
    ASSERT_TRUE(WaitLogged(QStringLiteral(" isEnable  true")));
    ASSERT_TRUE(peer_.SendJson(40004, ByomCapsJson()));

    // Share, the PC's audio with it (the shipped setting).
    ClickButton("MainWindow", "pushButtonShare");
    ASSERT_TRUE(peer_.WaitClientMsgs(20005, 1, kStepMs)) << "no share start";
    ASSERT_TRUE(WaitLogged(QStringLiteral("Handler startSharing result end")));
    ASSERT_TRUE(WaitLogged(QStringLiteral("slotSetAudioRecognitionThreadStates true")));

    // The user plays the PC's sound through the projection device: reported usable, no notice.
    ASSERT_EQ(pulse.Pactl("set-default-sink CorvalinkVAudio"), 0);
    ASSERT_TRUE(Until([&] { return Reports(true) >= 1; }, kStepMs)) << "no report of the projection device";
    MapEntry notice;
    EXPECT_FALSE(NoticeShown(&notice));

    // Away to the PC's own speaker: the notice names the device to choose, at the bottom right.
    ASSERT_EQ(pulse.Pactl("set-default-sink spk"), 0);
    ASSERT_TRUE(Until([&] { return Reports(false) >= 1; }, kStepMs)) << "no report of the device's loss";
    EXPECT_TRUE(Logged(QStringLiteral("devName = \"%1\"").arg(QLatin1String(scale.description))));
    ASSERT_TRUE(Until([&] { return NoticeShown(&notice); }, kStepMs)) << ReadText(MapFile()).toStdString();
    // The device as the user picks it, whatever the sound server calls its endpoint.
    MapEntry tip;
    EXPECT_TRUE(Until([&] {
        return FindInMap(MapFile(), QLatin1String(kNotice), QStringLiteral("labelFailTip"), &tip) &&
               tip.text.endsWith(QLatin1String("set the audio adapter to Sonelle(App)."));
    }, kStepMs)) << tip.text.toStdString();
    const QStringList dims = QString::fromStdString(size).split(QLatin1Char('x'));
    EXPECT_EQ(notice.x + notice.w, dims[0].toInt()) << "the notice's right edge on the screen's";
    EXPECT_EQ(notice.y + notice.h, dims[1].toInt()) << "the notice's bottom edge on the screen's";
    MapEntry ok;
    EXPECT_TRUE(FindInMap(MapFile(), QLatin1String(kNotice), QStringLiteral("pushButtonOK"), &ok));
    Settle();
    EXPECT_TRUE(Shoot("1_notice"));

    // Back on the projection device: the notice goes.
    ASSERT_EQ(pulse.Pactl("set-default-sink CorvalinkVAudio"), 0);
    ASSERT_TRUE(Until([&] { return Reports(true) >= 2; }, kStepMs));
    EXPECT_TRUE(Until([&] { return !NoticeShown(&notice); }, kStepMs)) << "the notice stayed";

    // Away and back in quick succession: the later state stands. The sound server may fold the
    // two moves into none (its clients read the default after the change event, and by then the
    // second move may have happened); the moved default source behind them tells when the
    // program's monitor has seen all it will see.
    const int changes = DefaultChanges();
    const QString marker = QStringLiteral("source default mark_b");
    const int markers = ReadText(MediaRecordFile()).count(marker);
    ASSERT_EQ(pulse.Pactl("set-default-sink spk"), 0);
    ASSERT_EQ(pulse.Pactl("set-default-sink CorvalinkVAudio"), 0);
    ASSERT_EQ(pulse.Pactl("set-default-source mark_b"), 0);
    ASSERT_TRUE(Until([&] { return ReadText(MediaRecordFile()).count(marker) > markers; }, kStepMs))
        << "the sound server's marker move was not seen";
    const int raised = DefaultChanges() - changes;
    ASSERT_TRUE(raised == 0 || raised == 2) << raised << " speaker default changes for a move away and back";
    if (raised == 2) {
        ASSERT_TRUE(Until([&] { return Reports(false) >= 2 && Reports(true) >= 3; }, kStepMs));
    }
    Settle();
    EXPECT_FALSE(NoticeShown(&notice)) << "an earlier report won over the later one";

    // The share stops: reports are no longer shown.
    ClickButton("MainWindow", "pushButtonStop");
    ASSERT_TRUE(peer_.WaitClientMsgs(20006, 1, kStepMs)) << "no share stop";
    ASSERT_TRUE(WaitLogged(QStringLiteral("slotSetAudioRecognitionThreadStates false")));
    const int lost = Reports(false);
    ASSERT_EQ(pulse.Pactl("set-default-sink spk"), 0);
    ASSERT_TRUE(Until([&] { return Reports(false) > lost; }, kStepMs));
    Settle();
    EXPECT_FALSE(NoticeShown(&notice)) << "a report shown while the PC's audio is not shared";
    EXPECT_TRUE(Shoot("2_after_share"));
}

INSTANTIATE_TEST_SUITE_P(Scales, AudioNoticeE2E,
                         ::testing::Values(ScaleCase{"scale_1_0", 96, "Sonelle(App)"},
                                           ScaleCase{"scale_1_5", 144, "VyraSpeakerphone(App) (Sonelle(App))"}),
                         [](const ::testing::TestParamInfo<ScaleCase> &info) { return std::string(info.param.name); });

}  // namespace
