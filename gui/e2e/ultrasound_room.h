// The room that the PC's microphone hears, for the end-to-end runs of ultrasonic discovery: a
// private sound server whose default capture endpoint records what a sink of its own ("room")
// carries, the test peer's player that plays a sound into that sink, and the user's switch of
// the ultrasonic scan in the Settings window.
#ifndef CORVALINK_E2E_ULTRASOUND_ROOM_H
#define CORVALINK_E2E_ULTRASOUND_ROOM_H

#include "e2e_fixture.h"
#include "room_peer_ultra.h"
#include "vyra_test_pulse.h"

namespace e2e {

enum class Sound { kOwnCode, kOtherCode, kCodeThenSilence, kNoise, kSilence };

// The PC's speaker, the room it hears (a sink the peer plays into) and its microphone: a
// capture endpoint fed by what the room carries, the default one. 48 kHz on every stage: a
// 44.1 kHz stage would remove the code's band.
inline std::vector<std::string> RoomSoundServerScript()
{
    return {"load-module module-null-sink sink_name=spk rate=48000 channels=2 "
            "sink_properties=device.description=Speaker",
            "load-module module-null-sink sink_name=room rate=48000 channels=1 "
            "sink_properties=device.description=Room",
            "load-module module-remap-source source_name=mic master=room.monitor channels=1 "
            "source_properties=device.description=Microphone",
            "set-default-sink spk", "set-default-source mic"};
}

// A computer without a microphone: its one sink, whose monitor is the default recording device.
inline std::vector<std::string> MonitorOnlySoundServerScript()
{
    return {"load-module module-null-sink sink_name=spk rate=48000 channels=2 "
            "sink_properties=device.description=Speaker",
            "set-default-sink spk", "set-default-source spk.monitor"};
}

constexpr int kRoomPeriods = 6;  // periods per play of the file: about 5 s

class UltrasoundRoomE2E : public ProgramE2E {
protected:
    void TearDown() override
    {
        player_.Stop();
        ProgramE2E::TearDown();
    }

    // The private sound server, the display, the peer and the program as installed (less the
    // services named) up to its main window; the reason in *skip where the road cannot be walked
    // here.
    void StartRoomAndProgram(std::unique_ptr<vyra::test::PulseServer> *pulse, std::string *code, std::string *skip,
                             const std::vector<std::string> &withoutServices = {},
                             const std::vector<std::string> &soundServer = RoomSoundServerScript())
    {
        if (!OnPath("Xvfb") || !OnPath("pulseaudio") || !OnPath("pactl") || !OnPath("paplay")) {
            *skip = "Xvfb and PulseAudio are needed: the road runs on an X server and a sound server of its own";
            return;
        }
        pulse->reset(new vyra::test::PulseServer(soundServer));
        if (!(*pulse)->ready()) {
            *skip = "the private PulseAudio server did not start";
            return;
        }
        std::string screen;
        ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, code));
        ProgramSetup setup;
        setup.asShipped = true;
        setup.withoutServices = withoutServices;
        ASSERT_TRUE(MakeProgramFolder(setup));
        screen_ = screen.substr(0, screen.rfind('x'));
        ASSERT_TRUE(StartProgram(x_.Display(), screen_));
        User::Rect win;
        ASSERT_NO_FATAL_FAILURE(ConsentToMainWindow(&win));
        // The program offers the scan only where the computer is no desktop (a desktop has no
        // microphone of its own); on one the road cannot be walked.
        ASSERT_TRUE(Until([&] { return ServiceLogged("ProjectionClientIsSupportUltraScan, ret: "); }, kStepMs));
        if (ServiceLogged("ProjectionClientIsSupportUltraScan, ret: 0")) {
            *skip = "this computer is a desktop: the program offers no ultrasonic scan on one";
        }
    }

    // What the peer plays: kRoomPeriods periods of a code, band-limited noise as loud, or silence.
    bool MakeSound(Sound sound, const std::string &code, std::string *wav)
    {
        *wav = tmp_ / "room.wav";
        std::vector<int16_t> samples;
        if (sound != Sound::kNoise && sound != Sound::kSilence) {
            const std::vector<int16_t> period = roompeer::UltraPeriod(code, 0.5);
            if (period.empty()) {
                return false;
            }
            for (int i = 0; i < kRoomPeriods; ++i) {
                samples.insert(samples.end(), period.begin(), period.end());
            }
            return roompeer::WriteUltraWav(*wav, samples);
        }
        samples.assign(static_cast<size_t>(kRoomPeriods * roompeer::kUltraPeriodSamples), 0);
        if (sound == Sound::kNoise) {
            const std::string cmd = "sox -q -D -R -n -r 48000 -c 1 -b 16 '" + *wav + "' synth " +
                                    std::to_string(kRoomPeriods) + " whitenoise sinc 19.5k-23.5k vol 0.5";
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
    // coming up) is given again, as a user would. Unless told there is no microphone to hear
    // with, the scan then records the microphone.
    void SwitchScanOn(bool microphone = true)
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
        if (microphone) {
            ASSERT_TRUE(Until(MicRecorded, kStepMs)) << "the scan does not record the microphone at 48 kHz";
        }
    }

    roompeer::UltraPlayer player_;
    std::string screen_;  // the screen the media-control service's test module lists
};

}  // namespace e2e

#endif
