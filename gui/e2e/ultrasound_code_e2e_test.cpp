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
// Photographs in <build>/gui_shots/e2e_ultrasound_*.png.
#include "e2e_fixture.h"
#include "room_peer_ultra.h"
#include "vyra_test_pulse.h"

#include <random>

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;

enum class Sound { kOwnCode, kOtherCode, kCodeThenSilence, kNoise, kSilence };

struct SoundRow {
    const char *name;
    Sound sound;
};

// The PC's speaker, the room it hears (a sink the peer plays into) and its microphone: a
// capture endpoint fed by what the room carries, the default one. 48 kHz on every stage: a
// 44.1 kHz stage would remove the code's band.
std::vector<std::string> SoundServerScript()
{
    return {"load-module module-null-sink sink_name=spk rate=48000 channels=2 "
            "sink_properties=device.description=Speaker",
            "load-module module-null-sink sink_name=room rate=48000 channels=1 "
            "sink_properties=device.description=Room",
            "load-module module-remap-source source_name=mic master=room.monitor channels=1 "
            "source_properties=device.description=Microphone",
            "set-default-sink spk", "set-default-source mic"};
}

constexpr int kPeriods = 6;  // periods per play of the file: about 5 s

class UltrasoundCodeE2E : public ProgramE2E, public ::testing::WithParamInterface<SoundRow> {
protected:
    std::string ShotName() const override { return std::string("ultrasound_") + GetParam().name; }
    void TearDown() override
    {
        player_.Stop();
        ProgramE2E::TearDown();
    }

    // What the peer plays: kPeriods periods of a code, band-limited noise as loud, or silence.
    bool MakeSound(Sound sound, const std::string &code, std::string *wav)
    {
        *wav = tmp_ / "room.wav";
        std::vector<int16_t> samples;
        if (sound != Sound::kNoise && sound != Sound::kSilence) {
            const std::vector<int16_t> period = roompeer::UltraPeriod(code, 0.5);
            if (period.empty()) {
                return false;
            }
            for (int i = 0; i < kPeriods; ++i) {
                samples.insert(samples.end(), period.begin(), period.end());
            }
            return roompeer::WriteUltraWav(*wav, samples);
        }
        samples.assign(static_cast<size_t>(kPeriods * roompeer::kUltraPeriodSamples), 0);
        if (sound == Sound::kNoise) {
            const std::string cmd = "sox -q -D -R -n -r 48000 -c 1 -b 16 '" + *wav +
                                    "' synth " + std::to_string(kPeriods) + " whitenoise sinc 19.5k-23.5k vol 0.5";
            return std::system(cmd.c_str()) == 0;
        }
        return roompeer::WriteUltraWav(*wav, samples);
    }

    // The code button of the code page as the widget map shows it (its text is the code with a
    // "-" in the middle), visible.
    bool CodeShown(const std::string &code, MapEntry *button) const
    {
        const QString text = QString::fromStdString(code.substr(0, 4) + "-" + code.substr(4));
        return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("projectionCode"), button) &&
               button->text == text && button->w > 0;
    }
    bool AnyCodeShown() const
    {
        MapEntry b;
        return FindInMap(MapFile(), QStringLiteral("MainWindow"), QStringLiteral("projectionCode"), &b) && b.w > 0 &&
               !b.text.isEmpty();
    }

    // Whether a program records the microphone, at 48 kHz: the scan listens.
    static bool MicRecorded()
    {
        std::string index;
        for (const QString &line : QString::fromStdString(vyra::test::PulseServer::Output("pactl list short sources"))
                                       .split(QLatin1Char('\n'))) {
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.size() > 1 && f[1] == QLatin1String("mic")) {
                index = f[0].toStdString();
            }
        }
        for (const QString &line :
             QString::fromStdString(vyra::test::PulseServer::Output("pactl list short source-outputs"))
                 .split(QLatin1Char('\n'))) {
            const QStringList f = line.split(QLatin1Char('\t'));
            if (!index.empty() && f.size() > 4 && f[1].toStdString() == index && f[4].contains(QLatin1String("48000Hz"))) {
                return true;
            }
        }
        return false;
    }

    // Settings: ultrasonic discovery on, saved. A click the window did not take yet (it is still
    // coming up) is given again, as a user would.
    void SwitchScanOn()
    {
        ASSERT_NO_FATAL_FAILURE(ClickButton("MainWindow", "pushButtonMore"));
        ASSERT_NO_FATAL_FAILURE(ClickButton("SettingMenuDialog", "pushButtonSetting"));
        ASSERT_GT(WaitForButton("SettingDialog", "ultrasonicWaveOpen").w, 0)
            << "the Settings window offers no ultrasonic discovery";
        Settle();
        MapEntry now;
        const auto on = [&] {
            return FindInMap(MapFile(), QStringLiteral("SettingDialog"), QStringLiteral("ultrasonicWaveOpen"), &now) &&
                   now.state == QLatin1String("1");
        };
        for (int attempt = 0; attempt < 3 && !on(); ++attempt) {
            MapEntry win, open;
            ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingDialog"), QStringLiteral("-"), &win));
            ASSERT_TRUE(FindInMap(MapFile(), QStringLiteral("SettingDialog"), QStringLiteral("ultrasonicWaveOpen"), &open));
            user_.Raise(user_.SizedWindow(win.w, win.h));
            user_.ClickAt(open.x + open.w / 2, open.y + open.h / 2);
            (void)Until(on, kKeyMs);
        }
        ASSERT_TRUE(on()) << "ultrasonic discovery did not switch on";
        Settle();
        EXPECT_TRUE(Shoot("1_settings"));
        ASSERT_NO_FATAL_FAILURE(ClickButton("SettingDialog", "pushButtonOK"));
        ASSERT_TRUE(WaitLogged(QStringLiteral(" StartUltrasoundScan "))) << "the scan did not start";
        ASSERT_TRUE(Until(MicRecorded, kStepMs)) << "the scan does not record the microphone at 48 kHz";
    }

    roompeer::UltraPlayer player_;
};

TEST_P(UltrasoundCodeE2E, TheCodePageHearsTheRoom)
{
    const SoundRow &row = GetParam();
    if (!OnPath("Xvfb") || !OnPath("pulseaudio") || !OnPath("pactl") || !OnPath("paplay")) {
        GTEST_SKIP() << "Xvfb and PulseAudio are needed: the road runs on an X server and a sound server of its own";
    }
    vyra::test::PulseServer pulse(SoundServerScript());
    if (!pulse.ready()) {
        GTEST_SKIP() << "the private PulseAudio server did not start";
    }
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, &code));
    const std::string other = CodeForLoopback(peer_.AddressIndex() + 1u);
    const std::string played = row.sound == Sound::kOtherCode ? other : code;
    std::string wav;
    ASSERT_TRUE(MakeSound(row.sound, played, &wav));

    ProgramSetup setup;
    setup.asShipped = true;
    ASSERT_TRUE(MakeProgramFolder(setup));
    ASSERT_TRUE(StartProgram(x_.Display(), screen.substr(0, screen.rfind('x'))));
    User::Rect win;
    ASSERT_NO_FATAL_FAILURE(ConsentToMainWindow(&win));
    // The program offers the scan only where the computer is no desktop (a desktop has no
    // microphone of its own); on one the road cannot be walked.
    ASSERT_TRUE(Until([&] { return ServiceLogged("ProjectionClientIsSupportUltraScan, ret: "); }, kStepMs));
    if (ServiceLogged("ProjectionClientIsSupportUltraScan, ret: 0")) {
        GTEST_SKIP() << "this computer is a desktop: the program offers no ultrasonic scan on one";
    }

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

INSTANTIATE_TEST_SUITE_P(Sounds, UltrasoundCodeE2E,
                         ::testing::Values(SoundRow{"own_code", Sound::kOwnCode},
                                           SoundRow{"other_code", Sound::kOtherCode},
                                           SoundRow{"code_then_silence", Sound::kCodeThenSilence},
                                           SoundRow{"noise", Sound::kNoise}, SoundRow{"silence", Sound::kSilence}),
                         [](const ::testing::TestParamInfo<SoundRow> &info) { return std::string(info.param.name); });

}  // namespace
