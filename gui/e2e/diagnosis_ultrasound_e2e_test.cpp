// The diagnosis window's ultrasound check, end to end: the real Corvalink program as the build
// installs it (its boot list starts the inspection and audio services) on an X display and a
// sound server of its own, the room device played by the test peer. The user switches the
// ultrasonic discovery on, opens Diagnosis, its enhanced "Ultrasonic Discovery" page, and presses
// Start: the window asks the inspection service for the audio service's high-frequency item,
// which has the engine measure what the scan microphone hears, and the page shows the answer.
// A table of runs:
// - the peer's code sounds in the room (the scan has heard it): "Normal", the microphone picks
//   the ultrasound up;
// - the room is silent: "Warning", what the microphone picks up is too weak;
// - the boot list starts no inspection service: nothing can answer, and the page says
//   "Abnormal" instead of waiting for ever.
// Photographs in <build>/gui_shots/e2e_diagnosis_ultrasound_*.png.
#include "ultrasound_room.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;

constexpr char kDialog[] = "CheckDeviceInfoDialogClass";

struct CheckRow {
    const char *name;
    Sound sound;
    const char *verdict;  // what the microphone row shows
    const char *tip;      // the tip under it ("": none)
    const char *without;  // a service left out of the boot list, or null
};

class DiagnosisUltrasoundE2E : public UltrasoundRoomE2E, public ::testing::WithParamInterface<CheckRow> {
protected:
    std::string ShotName() const override { return std::string("diagnosis_ultrasound_") + GetParam().name; }

    // Clicks the named button of the named window once it shows, the window raised first: with
    // no window manager a window may open beneath the main window just raised.
    void ClickOnTop(const char *window, const char *name)
    {
        const MapEntry button = WaitForButton(window, name);
        ASSERT_GT(button.w, 0) << window << " / " << name;
        MapEntry win;
        ASSERT_TRUE(FindInMap(MapFile(), QLatin1String(window), QStringLiteral("-"), &win));
        user_.Raise(user_.SizedWindow(win.w, win.h));
        user_.ClickAt(button.x + button.w / 2, button.y + button.h / 2);
    }

    // The menu's Diagnosis entry. A click the menu did not take yet (it is still coming up) is
    // given again, as a user would.
    void OpenDiagnosis()
    {
        const QString opened = QStringLiteral("on_pushButtonDeviceInfo_clicked");
        for (int attempt = 0; attempt < 3 && !Logged(opened); ++attempt) {
            ASSERT_NO_FATAL_FAILURE(ClickButton("MainWindow", "pushButtonMore"));
            ASSERT_NO_FATAL_FAILURE(ClickOnTop("SettingMenuDialog", "pushButtonDeviceInfo"));
            (void)WaitLogged(opened, kKeyMs);
        }
        ASSERT_TRUE(Logged(opened)) << "the menu did not open the diagnosis window";
    }

    // The text of a label of the diagnosis window as the widget map shows it; empty while the
    // label is hidden or has none.
    QString Shown(const char *label) const
    {
        MapEntry e;
        return FindInMap(MapFile(), QLatin1String(kDialog), QLatin1String(label), &e) &&
                       e.state == QLatin1String("label")
                   ? e.text
                   : QString();
    }
};

TEST_P(DiagnosisUltrasoundE2E, TheCheckShowsWhatTheMicrophoneHears)
{
    const CheckRow &row = GetParam();
    std::unique_ptr<vyra::test::PulseServer> pulse;
    std::string code, skip;
    std::vector<std::string> without;
    if (row.without != nullptr) {
        without.push_back(row.without);
    }
    ASSERT_NO_FATAL_FAILURE(StartRoomAndProgram(&pulse, &code, &skip, without));
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    std::string wav;
    ASSERT_TRUE(MakeSound(row.sound, code, &wav));
    ASSERT_TRUE(player_.Start("room", wav));
    ASSERT_NO_FATAL_FAILURE(SwitchScanOn());
    if (row.sound == Sound::kOwnCode) {
        // The scan has heard the room's code before the check begins.
        MapEntry button;
        ASSERT_TRUE(Until([&] { return CodeShown(code, &button); }, kStepMs))
            << "the code heard does not come up: " << ReadText(MapFile()).toStdString();
    } else {
        // The scan listens to the silence for a whole play of the file first.
        ASSERT_TRUE(Until([&] { return player_.Plays() >= 1; }, kStartMs));
        EXPECT_FALSE(AnyCodeShown());
    }

    ASSERT_NO_FATAL_FAILURE(OpenDiagnosis());
    ASSERT_NO_FATAL_FAILURE(ClickOnTop(kDialog, "pushButtonNew"));
    ASSERT_NO_FATAL_FAILURE(ClickOnTop(kDialog, "ultrasonicWaveDiagnosis"));
    ASSERT_GT(WaitForButton(kDialog, "pushButtonStartUltrasonic").w, 0) << "the page offers no Start";
    Settle();
    EXPECT_TRUE(Shoot("1_start_page"));
    ASSERT_NO_FATAL_FAILURE(ClickOnTop(kDialog, "pushButtonStartUltrasonic"));
    ASSERT_TRUE(WaitLogged(QStringLiteral("on_pushButtonStartUltrasonic_clicked")));

    // The result page: Restart offered, the check completed, the microphone row and its tip.
    ASSERT_GT(WaitForButton(kDialog, "pushButtonReStartUltrasonic").w, 0)
        << "the check did not complete\n" << ServiceLogs();
    ASSERT_TRUE(Until([&] { return !Shown("labelUltrasonicMicResult").isEmpty(); }, kStepMs));
    EXPECT_EQ(Shown("labelCheckUltrasonicResultTip"), QStringLiteral("Diagnostics Completed"));
    EXPECT_EQ(Shown("labelUltrasonicMicResult"), QString::fromUtf8(row.verdict)) << ServiceLogs();
    EXPECT_EQ(Shown("labelWarningDeviceTips"), QString::fromUtf8(row.tip));
    if (row.without != nullptr) {
        // Nothing answers: the request is refused at once or its wait runs out, and the page
        // says "Abnormal" rather than waiting for ever.
        const bool refused = Logged(QStringLiteral("GetMicrophonePickUp error ret="));
        EXPECT_TRUE(refused || Logged(QStringLiteral("GetMicrophonePickUp no answer in time")));
        std::printf("[ %s ] %s\n", row.name, refused ? "the request was refused at once" : "the wait ran out");
        Settle();
        EXPECT_TRUE(Shoot("2_result"));
        return;
    }
    EXPECT_TRUE(Logged(QStringLiteral("GetMicrophonePickUp microphonePickUpResult.data= \"") + row.verdict));
    // The audio service's operation record of the engine's answer, not of its own time-out (the
    // log service saves what it holds every few seconds).
    const std::string record = std::string("Inspect audio high fre exist, result = ") + row.verdict + ".";
    EXPECT_TRUE(Until([&] { return ServiceLogged(record); }, kStepMs)) << ServiceLogs();
    EXPECT_FALSE(ServiceLogged("detecting ultracode timeout"));
    Settle();
    EXPECT_TRUE(Shoot("2_result"));
}

// The tips as the page shows them: line ends made spaces by the map.
INSTANTIATE_TEST_SUITE_P(
    Rooms, DiagnosisUltrasoundE2E,
    ::testing::Values(CheckRow{"code_heard", Sound::kOwnCode, "Normal",
                               "The current microphone can pick up ultrasonic waves normally.", nullptr},
                      CheckRow{"silence", Sound::kSilence, "Warning",
                               "The current ultrasonic wave picked up by the microphone is weak: 1. The microphone of the "
                               "computer may be faulty.  2. It may be due to the microphone&apos;s audio settings.  3. "
                               "There may be no large screen sending ultrasonic wave nearby.",
                               nullptr},
                      CheckRow{"no_inspection_service", Sound::kOwnCode, "Abnormal", "", "ominspect"}),
    [](const ::testing::TestParamInfo<CheckRow> &info) { return std::string(info.param.name); });

}  // namespace
