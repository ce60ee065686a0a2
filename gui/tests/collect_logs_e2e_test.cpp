// Collect Logs, end to end: the real Corvalink program as the build installs it (its boot list
// starts the inspection and diagnostics services) on an X display of its own. The user opens the
// More menu and picks Logs: the log window asks the projection library for the full local check,
// shows how long it has waited, and collects only once the check's result has come back to the
// main window; the archive it writes holds the diagnostics service's result file beside the
// program's own log. Photographs in <build>/gui_shots/e2e_collect_logs_*.png.
#include "e2e_fixture.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace e2e;

class CollectLogsE2E : public ProgramE2E {
protected:
    std::string ShotName() const override { return "collect_logs"; }

    // The entries of a zip archive, one a line, as the archive tool lists them.
    static QString ArchiveEntries(const QString &zip)
    {
        QProcess list;
        list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
        if (!list.waitForFinished(kStepMs)) {
            list.kill();
            list.waitForFinished(kStepMs);
            return QString();
        }
        return QString::fromUtf8(list.readAllStandardOutput());
    }

    // The text of one entry of a zip archive.
    static QByteArray ArchiveEntry(const QString &zip, const QString &entry)
    {
        QProcess show;
        show.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
        if (!show.waitForFinished(kStepMs)) {
            show.kill();
            show.waitForFinished(kStepMs);
            return QByteArray();
        }
        return show.readAllStandardOutput();
    }

    QStringList Archives() const
    {
        return QDir(QString::fromStdString(tmp_ / "state/Corvalink/CorvalinkLog"))
            .entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    }
};

TEST_F(CollectLogsE2E, LogsFromTheMenuWaitForTheFullCheckAndTheArchiveHoldsItsResult)
{
    if (!OnPath("Xvfb") || !OnPath("unzip")) {
        GTEST_SKIP() << "Xvfb and unzip are needed: the program runs on an X server of its own";
    }
    std::string screen, code;
    ASSERT_NO_FATAL_FAILURE(StartDisplayAndDevice(96, &screen, &code));
    ProgramSetup setup;
    setup.asShipped = true;
    ASSERT_TRUE(MakeProgramFolder(setup));
    ASSERT_TRUE(StartProgram(x_.Display(), screen.substr(0, screen.rfind('x'))));
    User::Rect win;
    ASSERT_NO_FATAL_FAILURE(ConsentToMainWindow(&win));

    // More, then Logs; a click the menu did not take yet (it is still coming up) is given again.
    const QString opened = QStringLiteral(" collectingLogsFun index  0");
    for (int attempt = 0; attempt < 3 && !Logged(opened); ++attempt) {
        ASSERT_NO_FATAL_FAILURE(ClickButton("MainWindow", "pushButtonMore"));
        const MapEntry logs = WaitForButton("SettingMenuDialog", "pushButtonLogInfo");
        ASSERT_GT(logs.w, 0);
        user_.ClickAt(logs.x + logs.w / 2, logs.y + logs.h / 2);
        (void)WaitLogged(opened, kKeyMs);
    }
    ASSERT_TRUE(Logged(opened)) << "the menu did not start a collection";

    // The check is asked for and awaited: its result comes back to the main window, which ends
    // the wait, and only then does the collection run.
    ASSERT_TRUE(WaitLogged(QStringLiteral("setIsFullChecking true")));
    ASSERT_TRUE(WaitLogged(QStringLiteral("getIsFullChecking true"), 70000))
        << "no full check's result came back\n" << ServiceLogs();
    ASSERT_TRUE(WaitLogged(QStringLiteral("finish collect"), kStartMs));
    const QString log = Log();
    const int asked = log.indexOf(QStringLiteral("setIsFullChecking true"));
    const int answered = log.indexOf(QStringLiteral("getIsFullChecking true"));
    const int collected = log.indexOf(QStringLiteral("finish collect"));
    EXPECT_LT(asked, answered);
    EXPECT_LT(answered, collected) << "the collection did not wait for the check";
    EXPECT_FALSE(log.contains(QStringLiteral("collectingLogsFun ignored")));

    // The archive holds the check's result file as the diagnostics service wrote it.
    ASSERT_TRUE(Until([&] { return Archives().size() == 1; }, kStepMs));
    const QString zip = QString::fromStdString(tmp_ / "state/Corvalink/CorvalinkLog/") + Archives().front();
    const QString entries = ArchiveEntries(zip);
    EXPECT_TRUE(entries.contains(QStringLiteral("log/Corvalink.log"))) << entries.toStdString();
    ASSERT_TRUE(entries.split(QLatin1Char('\n')).contains(QStringLiteral("log/IntelligentDiagnosisResult.json")))
        << entries.toStdString();
    const QByteArray result = ArchiveEntry(zip, QStringLiteral("log/IntelligentDiagnosisResult.json"));
    const QByteArray saved = ReadText(QString::fromStdString(tmp_ / "prog/log/IntelligentDiagnosisResult.json")).toUtf8();
    EXPECT_TRUE(result.contains("\"diagnosis\"")) << result.toStdString();
    EXPECT_EQ(result, saved);
    Settle();
    EXPECT_TRUE(Shoot("1_archive_ready"));
}

}  // namespace
