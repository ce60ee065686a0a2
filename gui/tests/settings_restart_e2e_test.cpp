// The user's choices survive a restart of the program: the real Corvalink program, its folder
// exactly as the build installs it (boot list, plug-in list, shipped configuration and default
// settings), on an X display of its own whose desktop has a system tray (the test holds the
// tray's selection), the user played by synthetic X input. The user opens Settings from the
// menu, changes every choice the window shows (the close button, the language, keeping the
// screen on, the pointer, image enhancement, ultrasonic discovery and the two Wi-Fi P2P switches
// where the window shows them, hiding the window after sharing), saves, and answers the
// language question with "Restart now". The program ends and starts again by itself; in the
// new program the Settings window shows every choice as the user left it, and its texts are in
// the chosen language. Every control is found and read through the program's widget map;
// photographs in <build>/gui_shots/e2e_settings_*.png.
#include "e2e_fixture.h"

#include <dirent.h>

#include <cstdlib>
#include <map>

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;

constexpr char kSettings[] = "SettingDialog";

// A choice between two buttons of the window, one of them ticked.
struct TwoWay {
    const char *first;
    const char *second;
};

// The Settings window's choices of two buttons, each row shown only where the program offers it.
const TwoWay kTwoWays[] = {
    {"radioButtonCloseAndExit", "radioButtonCloseToMin"},
    {"radioButtonOpenKeepScreenOn", "radioButtonCloseKeepScreenOn"},
    {"radioButtonOpenHWA", "radioButtonCloseHWA"},
    {"ultrasonicWaveOpen", "ultrasonicWaveClose"},
    {"radioButtonOpenP2PAll", "radioButtonCloseP2PAll"},
    {"radioButtonOpenP2P", "radioButtonCloseP2P"},
};

// The rows every desktop with a tray shows: their choices must be made and must come back.
const char *const kAlwaysShown[] = {"radioButtonCloseToMin", "radioButtonOpenKeepScreenOn", "checkBoxAutoHide",
                                    "comboBoxLanguage"};

bool HasCjk(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

bool HasLatinLetter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); });
}

class SettingsRestartE2E : public ProgramE2E {
protected:
    std::string ShotName() const override { return "settings"; }

    void TearDown() override
    {
        // The copy the program started of itself is this run's too: it ends with the run, on
        // every path (the fixture ends the one it knows).
        for (pid_t copy : RunningCopies()) {
            if (copy != pid_) {
                ::kill(copy, SIGKILL);
            }
        }
        ProgramE2E::TearDown();
    }

    // The processes running this run's program file (its own folder, so no other run's).
    std::vector<pid_t> RunningCopies() const
    {
        std::vector<pid_t> pids;
        const std::string program = tmp_ / "prog/Corvalink";
        DIR *proc = ::opendir("/proc");
        if (proc == nullptr) {
            return pids;
        }
        while (const dirent *e = ::readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0) {
                continue;
            }
            char exe[4096];
            const std::string link = std::string("/proc/") + e->d_name + "/exe";
            const ssize_t n = ::readlink(link.c_str(), exe, sizeof(exe) - 1);
            if (n > 0 && std::string(exe, static_cast<size_t>(n)) == program) {
                pids.push_back(pid);
            }
        }
        ::closedir(proc);
        return pids;
    }

    std::vector<MapEntry> SettingsEntries() const
    {
        std::vector<MapEntry> entries;
        for (const MapEntry &e : MapEntries(MapFile())) {
            // The window's choices: its buttons and list boxes, not the labels beside them.
            if (e.window == QLatin1String(kSettings) && e.name != QLatin1String("-") &&
                e.state != QLatin1String("label")) {
                entries.push_back(e);
            }
        }
        return entries;
    }

    bool Entry(const char *name, MapEntry *out) const
    {
        return FindInMap(MapFile(), QLatin1String(kSettings), QLatin1String(name), out);
    }

    // The Settings window above the main window (the display has no window manager to keep it
    // there), then a click on the control, or a turn of the wheel over it.
    void Touch(const MapEntry &e, int wheel = 0)
    {
        MapEntry win;
        ASSERT_TRUE(Entry("-", &win));
        const User::Rect r = user_.SizedWindow(win.w, win.h);
        ASSERT_NE(r.id, 0u) << "the Settings window is not on the display";
        user_.Raise(r);
        if (wheel == 0) {
            user_.ClickAt(e.x + e.w / 2, e.y + e.h / 2);
        } else {
            user_.WheelAt(e.x + e.w / 2, e.y + e.h / 2, wheel < 0);
        }
    }

    // Waits until the named control of the Settings window shows the state.
    bool WaitState(const char *name, const QString &state)
    {
        MapEntry e;
        return Until([&] { return Entry(name, &e) && e.state == state; }, kStepMs);
    }

    // From the main window: the menu, its Settings entry, and the Settings window up with its
    // Save button.
    void OpenSettings(const char *shot)
    {
        ASSERT_NO_FATAL_FAILURE(ClickButton("MainWindow", "pushButtonMore"));
        ASSERT_NO_FATAL_FAILURE(ClickButton("SettingMenuDialog", "pushButtonSetting"));
        ASSERT_GT(WaitForButton(kSettings, "pushButtonOK").w, 0) << shot;
        MapEntry win;
        ASSERT_TRUE(Entry("-", &win));
        user_.Raise(user_.SizedWindow(win.w, win.h));
        Settle();
        EXPECT_TRUE(Shoot(shot));
    }

    void WaitForMainWindow()
    {
        User::Rect win;
        ASSERT_TRUE(Until([&] { win = user_.MainWindow(); return win.id != 0 && win.h > win.w; }, kStartMs))
            << "no main window";
        ASSERT_GT(WaitForButton("MainWindow", "pushButtonMore", kStartMs).w, 0);
    }
};

TEST_F(SettingsRestartE2E, EveryChoiceOfTheSettingsWindowSurvivesRestartNow)
{
    if (!OnPath("Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed: the end-to-end road needs an X server of its own";
    }
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, &code));
    ASSERT_TRUE(user_.HoldSystemTray()) << "the tray's selection is taken on " << x_.Display();
    ProgramSetup setup;
    setup.asShipped = true;
    ASSERT_TRUE(MakeProgramFolder(setup));
    // The user's desktop speaks English: the program starts in English.
    ASSERT_TRUE(StartProgram(x_.Display(), screen.substr(0, screen.rfind('x')),
                             {{QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8")},
                              {QStringLiteral("LANGUAGE"), QStringLiteral("en_US")}}));
    ASSERT_TRUE(WaitLogged(QStringLiteral("Init sdk ret= 0"), kStartMs));
    ASSERT_TRUE(WaitLogged(QStringLiteral("\"LicenseAgreementDialog\" QEvent::Show"), kStartMs));
    ASSERT_NO_FATAL_FAILURE(Answer("LicenseAgreementDialog", "pushButtonReOK", "0_consent"));
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow());
    ASSERT_NO_FATAL_FAILURE(OpenSettings("1_settings"));

    // The window as the program first shows it: in English, with every row the desktop offers.
    std::map<QString, QString> englishTexts;
    for (const MapEntry &e : SettingsEntries()) {
        if (e.name.startsWith(QLatin1String("comboBox")) || !HasLatinLetter(e.text)) {
            continue;  // a list box's rows are its data; a picture button has no text
        }
        englishTexts[e.name] = e.text;
    }
    MapEntry language;
    ASSERT_TRUE(Entry("comboBoxLanguage", &language));
    ASSERT_EQ(language.state, QStringLiteral("1")) << "not in English: " << language.text.toStdString();
    for (const char *name : kAlwaysShown) {
        MapEntry e;
        EXPECT_TRUE(Entry(name, &e)) << name << " is not shown\n" << ReadText(MapFile()).toStdString();
    }

    // Every choice changed, each by the hand: what the window shows next is what must come back.
    std::map<QString, QString> chosen;
    for (const TwoWay &row : kTwoWays) {
        MapEntry first, second;
        if (!Entry(row.first, &first) || !Entry(row.second, &second)) {
            std::fprintf(stderr, "note: the row of %s is not offered on this computer\n", row.first);
            continue;
        }
        ASSERT_TRUE(first.enabled && second.enabled) << row.first;
        const MapEntry &other = first.state == QLatin1String("1") ? second : first;
        const MapEntry &was = first.state == QLatin1String("1") ? first : second;
        ASSERT_NO_FATAL_FAILURE(Touch(other));
        ASSERT_TRUE(WaitState(other.name.toUtf8().constData(), QStringLiteral("1"))) << row.first;
        chosen[other.name] = QStringLiteral("1");
        chosen[was.name] = QStringLiteral("0");
    }
    MapEntry autohide;
    ASSERT_TRUE(Entry("checkBoxAutoHide", &autohide));
    const QString hidden = autohide.state == QLatin1String("1") ? QStringLiteral("0") : QStringLiteral("1");
    ASSERT_NO_FATAL_FAILURE(Touch(autohide));
    ASSERT_TRUE(WaitState("checkBoxAutoHide", hidden));
    chosen[autohide.name] = hidden;
    MapEntry cursor;
    if (Entry("comboBoxCursor", &cursor) && cursor.enabled) {
        // Laser pointer (the first row) or cursor (the second): the other one.
        const bool first = cursor.state == QLatin1String("0");
        ASSERT_NO_FATAL_FAILURE(Touch(cursor, first ? 1 : -1));
        const QString next = first ? QStringLiteral("1") : QStringLiteral("0");
        ASSERT_TRUE(WaitState("comboBoxCursor", next));
        chosen[cursor.name] = next;
    } else {
        std::fprintf(stderr, "note: the pointer choice is not offered on this computer\n");
    }
    // Chinese, the list's first row.
    ASSERT_NO_FATAL_FAILURE(Touch(language, -1));
    ASSERT_TRUE(WaitState("comboBoxLanguage", QStringLiteral("0")));
    chosen[language.name] = QStringLiteral("0");
    Settle();
    EXPECT_TRUE(Shoot("2_chosen"));

    // Save; the language asks for a restart, and the user restarts now.
    MapEntry save;
    ASSERT_TRUE(Entry("pushButtonOK", &save));
    ASSERT_NO_FATAL_FAILURE(Touch(save));
    MapEntry restart = WaitForButton("ReConfirmationClass", "pushButtonReOK");
    ASSERT_GT(restart.w, 0);
    EXPECT_EQ(restart.text, QStringLiteral("Restart now"));
    ASSERT_NO_FATAL_FAILURE(Answer("ReConfirmationClass", "pushButtonReOK", "3_restart"));
    ASSERT_TRUE(program_->waitForFinished(kStartMs)) << "the program did not end for its restart";
    EXPECT_EQ(program_->exitCode(), 0);
    const pid_t first = pid_;
    ASSERT_TRUE(Until([&] {
        for (pid_t copy : RunningCopies()) {
            if (copy != first) {
                pid_ = copy;
                return true;
            }
        }
        return false;
    }, kStartMs)) << "the program did not start again";

    // The program as it came back: its Settings window holds every choice, in Chinese.
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow());
    ASSERT_NO_FATAL_FAILURE(OpenSettings("4_after_restart"));
    for (const auto &c : chosen) {
        MapEntry e;
        ASSERT_TRUE(Entry(c.first.toUtf8().constData(), &e)) << c.first.toStdString() << " is not shown";
        EXPECT_EQ(e.state, c.second) << c.first.toStdString() << " did not survive the restart";
    }
    for (const auto &t : englishTexts) {
        MapEntry e;
        ASSERT_TRUE(Entry(t.first.toUtf8().constData(), &e)) << t.first.toStdString();
        EXPECT_TRUE(HasCjk(e.text) && e.text != t.second)
            << t.first.toStdString() << " still reads \"" << e.text.toStdString() << "\"";
    }
}

}  // namespace
