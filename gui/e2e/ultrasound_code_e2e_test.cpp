// A code heard, end to end: the real Corvalink program as the build installs it (its boot list
// starts the audio service) on an X display of its own (Xvfb) and a sound server of its own (a
// private PulseAudio whose default capture endpoint is the microphone that hears the room), the
// room device played by the test peer. The user switches the ultrasonic discovery on in the
// Settings window, which starts the scan; the peer plays an ultrasonic signal it made itself into
// the room. A table of runs:
// - the peer's own code: the code comes up on the code page, the user clicks it and the program
//   connects to the peer as if the code had been typed;
// - another device's code (no device answers it): it comes up, the click starts a discovery
//   that finds no device and the program says so, staying on the code page;
// - the peer's code, then the room falls silent: the code comes up and goes again once the scan
//   has missed it for about ten seconds;
// - noise in the code's band, and silence: no code comes up and nothing connects.
// And a computer without a microphone (the default recording device is its speaker's monitor):
// the code page says that the scan cannot hear, until the user adds a microphone and makes it the
// default; then the line goes and the scan records the new microphone; the speaker's monitor made
// the default with the microphone still plugged in, the line is back until the microphone is the
// default again; unplugged, the line is back.
// Photographs in <build>/gui_shots/e2e_ultrasound_*.png.
#include "ultrasound_room.h"

#include <random>

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;

struct SoundRow {
    const char *name;
    Sound sound;
};

class UltrasoundCodeE2E : public UltrasoundRoomE2E, public ::testing::WithParamInterface<SoundRow> {
protected:
    std::string ShotName() const override { return std::string("ultrasound_") + GetParam().name; }
};

TEST_P(UltrasoundCodeE2E, TheCodePageHearsTheRoom)
{
    const SoundRow &row = GetParam();
    std::unique_ptr<vyra::test::PulseServer> pulse;
    std::string code, skip;
    ASSERT_NO_FATAL_FAILURE(StartRoomAndProgram(&pulse, &code, &skip));
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    const std::string other = CodeForLoopback(peer_.AddressIndex() + 1u);
    const std::string played = row.sound == Sound::kOtherCode ? other : code;
    std::string wav;
    ASSERT_TRUE(MakeSound(row.sound, played, &wav));

    ASSERT_TRUE(player_.Start("room", wav));
    ASSERT_NO_FATAL_FAILURE(SwitchScanOn());

    if (row.sound == Sound::kCodeThenSilence) {
        MapEntry button;
        ASSERT_TRUE(Until([&] { return CodeShown(played, &button); }, kStepMs))
            << "the code heard does not come up: " << ReadText(MapFile()).toStdString();
        Settle();
        EXPECT_TRUE(Shoot("2_code_heard"));
        player_.Stop();
        ASSERT_TRUE(Until([&] { return !AnyCodeShown(); }, kStepMs)) << "the code stays after the room fell silent";
        EXPECT_TRUE(Logged(QStringLiteral("slotOnUltrasoundScanResult Empty")));
        EXPECT_TRUE(MicRecorded()) << "the scan stopped listening";
        EXPECT_EQ(peer_.CountClientMsgs(20000), 0u);
        Settle();
        EXPECT_TRUE(Shoot("3_code_gone"));
        return;
    }
    if (row.sound == Sound::kOwnCode || row.sound == Sound::kOtherCode) {
        QElapsedTimer heard;
        heard.start();
        MapEntry button;
        ASSERT_TRUE(Until([&] { return CodeShown(played, &button); }, kStepMs))
            << "the code heard does not come up: " << ReadText(MapFile()).toStdString();
        std::printf("[ %s ] the code came up %lld ms after the scan began to record\n", row.name,
                    static_cast<long long>(heard.elapsed()));
        Settle();
        EXPECT_TRUE(Shoot("2_code_heard"));
        user_.ClickAt(button.x + button.w / 2, button.y + button.h / 2);
        ASSERT_TRUE(WaitLogged(QStringLiteral("Ultrasound connect!")));
        if (row.sound == Sound::kOwnCode) {
            ASSERT_TRUE(peer_.WaitClientMsgs(20000, 1, kStepMs)) << "no connect message";
            ASSERT_GT(WaitForButton("MainWindow", "pushButtonDisConnect").w, 0);
            // Connected, the scan stops: the microphone is let go.
            EXPECT_TRUE(Until([] { return !MicRecorded(); }, kStepMs)) << "the scan still records after connecting";
            Settle();
            EXPECT_TRUE(Shoot("3_connected"));
        } else {
            // No device answers that code: the discovery fails and the program says so.
            ASSERT_TRUE(WaitLogged(QStringLiteral("\"FailurePromptForm\" QEvent::Show")))
                << "no failure prompt for a code no device answers";
            ASSERT_GT(WaitForButton("FailurePromptForm", "pushButtonDiagnosis").w, 0);
            Settle();
            EXPECT_TRUE(Shoot("3_no_device"));
            EXPECT_EQ(peer_.CountClientMsgs(20000), 0u);
        }
        return;
    }
    // Nothing to hear: the scan records the room while it sounds for three plays of its file
    // (about 15 s, many decodes); no code comes up and nothing connects.
    ASSERT_TRUE(Until([&] { return player_.Plays() >= 3 || AnyCodeShown(); }, kStartMs));
    EXPECT_TRUE(MicRecorded()) << "the scan stopped listening";
    EXPECT_FALSE(AnyCodeShown()) << ReadText(MapFile()).toStdString();
    EXPECT_FALSE(Logged(QStringLiteral("OnUltrasoundScanResultNotify")));
    EXPECT_EQ(peer_.CountClientMsgs(20000), 0u);
    Settle();
    EXPECT_TRUE(Shoot("2_nothing_heard"));
}

class UltrasoundNoMicrophoneE2E : public UltrasoundRoomE2E {
protected:
    std::string ShotName() const override { return "ultrasound_no_microphone"; }

    // The code page's line that says the scan cannot hear, as the widget map shows it.
    bool NoMicrophoneLineShown(MapEntry *line) const
    {
        return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("labelUltrasoundNoMicrophone"),
                         line) &&
               line->w > 0 && line->h > 0;
    }
};

TEST_F(UltrasoundNoMicrophoneE2E, TheCodePageSaysTheScanCannotHearUntilAMicrophoneIsTheDefault)
{
    std::unique_ptr<vyra::test::PulseServer> pulse;
    std::string code, skip;
    ASSERT_NO_FATAL_FAILURE(StartRoomAndProgram(&pulse, &code, &skip, {}, MonitorOnlySoundServerScript()));
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    ASSERT_NO_FATAL_FAILURE(SwitchScanOn(false));

    MapEntry line;
    ASSERT_TRUE(Until([&] { return NoMicrophoneLineShown(&line); }, kStepMs))
        << "the code page does not say the scan cannot hear: " << ReadText(MapFile()).toStdString();
    EXPECT_EQ(line.text.toStdString(),
              "Ultrasonic Discovery cannot hear: the default recording device is no microphone.");
    MapEntry tip, win, key;
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("labelTipEnterEnglish"), &tip));
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("-"), &win));
    ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("pushButtonNum0"), &key));
    EXPECT_GE(line.y, tip.y + tip.h) << "the line covers the keyboard tip";
    EXPECT_LE(line.y + line.h, win.y + win.h) << "the line leaves the window";
    EXPECT_LE(key.y + key.h, tip.y) << "the line squeezes the keypad: its last row lies under the keyboard tip";
    EXPECT_FALSE(MicRecorded());
    Settle();
    EXPECT_TRUE(Shoot("2_no_microphone"));

    // The user plugs a microphone in and, once the computer lists it, makes it the default.
    ASSERT_FALSE(vyra::test::PulseServer::Output("pactl load-module module-null-source source_name=mic rate=48000 "
                                                 "channels=1 description=Microphone")
                     .empty());
    ASSERT_TRUE(Until([&] { return ServiceLogged("mic register device[Microphone"); }, kStepMs))
        << "the program does not list the new microphone";
    ASSERT_EQ(std::system("pactl set-default-source mic"), 0);

    ASSERT_TRUE(Until([&] { return !NoMicrophoneLineShown(&line); }, kStepMs))
        << "the line stays once a microphone is the default: " << ReadText(MapFile()).toStdString();
    ASSERT_TRUE(Until(MicRecorded, kStepMs)) << "the scan does not record the new microphone at 48 kHz";
    EXPECT_TRUE(ServiceLogged("ultra mic not found: the default recording device is no microphone"));
    Settle();
    EXPECT_TRUE(Shoot("3_microphone"));

    // The user makes the speaker's monitor the default recording device, the microphone still
    // plugged in: the line comes back, and the scan says why it hears nothing; the microphone
    // made the default again, the line goes.
    ASSERT_EQ(std::system("pactl set-default-source spk.monitor"), 0);
    ASSERT_TRUE(Until([&] { return NoMicrophoneLineShown(&line); }, kStepMs))
        << "the code page does not say the scan cannot hear once a monitor is the default: "
        << ReadText(MapFile()).toStdString();
    EXPECT_EQ(line.text.toStdString(),
              "Ultrasonic Discovery cannot hear: the default recording device is no microphone.");
    Settle();
    EXPECT_TRUE(Shoot("4_monitor_made_default"));
    ASSERT_EQ(std::system("pactl set-default-source mic"), 0);
    ASSERT_TRUE(Until([&] { return !NoMicrophoneLineShown(&line); }, kStepMs))
        << "the line stays once the microphone is the default again: " << ReadText(MapFile()).toStdString();
    ASSERT_TRUE(Until(MicRecorded, kStepMs)) << "the scan does not record the microphone made the default again";

    // The user unplugs it: the default recording device is the speaker's monitor again, and the
    // line comes back.
    ASSERT_EQ(std::system("pactl unload-module module-null-source"), 0);
    ASSERT_TRUE(Until([&] { return NoMicrophoneLineShown(&line); }, kStepMs))
        << "the code page does not say the scan cannot hear once the microphone is gone: "
        << ReadText(MapFile()).toStdString();
    Settle();
    EXPECT_TRUE(Shoot("5_microphone_unplugged"));
}

// The scan switched on in an earlier run starts with the program, before the audio side may have
// looked at the sound server: with a microphone the default recording device, the code page
// never says that the scan cannot hear, and the scan records the microphone.
TEST_F(UltrasoundNoMicrophoneE2E, AScanOnAtStartWithAMicrophoneSaysNothing)
{
    std::unique_ptr<vyra::test::PulseServer> pulse;
    std::string code, skip;
    ASSERT_NO_FATAL_FAILURE(StartRoomAndProgram(&pulse, &code, &skip));
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    ASSERT_NO_FATAL_FAILURE(SwitchScanOn());
    // The user quits the program and starts it again.
    program_->terminate();
    ASSERT_TRUE(program_->waitForFinished(kStartMs)) << "the program did not end";
    ASSERT_TRUE(Until([] { return !MicRecorded(); }, kStepMs));
    ASSERT_TRUE(StartProgram(x_.Display(), screen_));
    ASSERT_TRUE(Until(MicRecorded, kStartMs)) << "the scan does not start with the program";
    // What the scan's start told has reached the window by the time the service's log has it.
    ASSERT_TRUE(Until([&] { return ServiceLogged("SwitchUltrasoundScan isEnable: 1"); }, kStepMs));
    Settle();
    MapEntry line;
    EXPECT_FALSE(NoMicrophoneLineShown(&line)) << ReadText(MapFile()).toStdString();
    EXPECT_FALSE(Logged(QStringLiteral("onUltrasoundScanNoMicrophone")));
    EXPECT_FALSE(ServiceLogged("ultrasound scan hears nothing"));
}

INSTANTIATE_TEST_SUITE_P(Sounds, UltrasoundCodeE2E,
                         ::testing::Values(SoundRow{"own_code", Sound::kOwnCode},
                                           SoundRow{"other_code", Sound::kOtherCode},
                                           SoundRow{"code_then_silence", Sound::kCodeThenSilence},
                                           SoundRow{"noise", Sound::kNoise}, SoundRow{"silence", Sound::kSilence}),
                         [](const ::testing::TestParamInfo<SoundRow> &info) { return std::string(info.param.name); });

}  // namespace
