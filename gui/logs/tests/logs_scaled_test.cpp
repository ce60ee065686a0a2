// The log and certificate windows on a nested X display of LOGS_TEST_DPI (96 or 144: scale 1.0
// or 1.5) with the program's look: sizes that follow the screen's scale, and a photograph of each
// named state in LOGS_SHOTS_DIR for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include "AppLook.h"
#include "CertUpdateDialog.h"
#include "CollectLogDialog.h"
#include "Config.h"
#include "UploadingLogsDialog.h"
#include "aids_test_util.h"
#include "gui_test_shots.h"
#include "vyra_test_qt.h"
#include "vyra_test_paths.h"

namespace {

// The divisor is floating point on purpose: 144 / 96.0 gives 1.5, while 144 / 96 in integers would
// give 1 and hide the scale.
constexpr double kRate = LOGS_TEST_DPI / 96.0;

// The ## operator does not expand its operands. Going through LOGS_SUITE first turns LOGS_TEST_DPI
// into its number, so at 144 the result is LogsScaledAt144 and not LogsScaledAtLOGS_TEST_DPI.
#define LOGS_CAT(a, b) a##b
#define LOGS_SUITE(a, b) LOGS_CAT(a, b)
// Renames the fixture and with it each TEST_F below, so the results of the two scales carry
// different suite names.
#define LogsScaled LOGS_SUITE(LogsScaledAt, LOGS_TEST_DPI)

using gui_test::Settle;

void Shoot(QWidget &w, const QString &name)
{
    gui_test::Shoot(w, QString::fromUtf8(LOGS_SHOTS_DIR), name, LOGS_TEST_DPI);
}

class LogsScaled : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because the look belongs to the application
    // and not to a single window. The application must exist by then and be a QApplication, since
    // the result of the cast is dereferenced.
    static void SetUpTestSuite()
    {
        vyra::client::InstallAppLook(*qobject_cast<QApplication *>(QCoreApplication::instance()), 2);
    }
};

TEST_F(LogsScaled, CollectLogsWindowTips)
{
    CollectLogDialog dialog(nullptr);
    for (LOG_TIPS tip : {LOG_TIPS_COLLECTING, LOG_TIPS_CERT_VERIFY_FAILED, LOG_TIPS_UPLOAD_SUCCESS,
                         LOG_TIPS_NETWORK_FAILED}) {
        dialog.setLogTips(tip);
        dialog.resizeWindow();
        dialog.showDialog();
        Settle();
        // The logo is 40 pixels wide at scale 1.0 and 40 × 1.5 = 60 at 1.5. The cast cuts off any
        // fraction.
        EXPECT_EQ(static_cast<int>(40 * kRate), dialog.labelCollectLogo->width());
        // The tip's number goes into the name, so each state gets a photograph of its own.
        Shoot(dialog, QStringLiteral("collect_logs_tip%1").arg(static_cast<int>(tip)));
    }
}

// The finished collection: the window fitted to what it shows (every control inside it), the
// archive's whole path on as many lines as it needs, and its copy button.
TEST_F(LogsScaled, FinishedCollectionWindowHoldsItsWholePathAndItsButtons)
{
    CollectLogDialog dialog(nullptr);
    dialog.setLogTips(LOG_TIPS_COLLECTING);
    dialog.resizeWindow();
    dialog.showDialog();
    Settle();
    // Long enough to need more than one line in the field, which is what the fit of the window is
    // tested with.
    const QString path = QStringLiteral("/home/a-user-with-a-long-name/.local/state/Corvalink/CorvalinkLog/"
                                        "CorvalinkLog_2026-12-31_16_05_09_042.zip");
    dialog.showArchiveReady(path, false);
    Settle();
    Shoot(dialog, QStringLiteral("collect_logs_finished"));
    const QRect inside = dialog.rect();
    for (QWidget *w : std::initializer_list<QWidget *>{dialog.labelCollectInfo, dialog.textArchivePath,
                                                       dialog.pushButtonCopyPath, dialog.pushButtonOK,
                                                       dialog.pushButtonExit}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->isVisible());
        // A control may sit inside nested containers, so its corner is first mapped to the
        // dialog's coordinates, the ones that dialog.rect() uses.
        const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << " in "
                                        << inside.width() << "x" << inside.height();
    }
    EXPECT_EQ(path, dialog.textArchivePath->toPlainText());
    // Every line of the path is in view.
    EXPECT_LE(dialog.textArchivePath->document()->size().height(), dialog.textArchivePath->viewport()->height());
    EXPECT_TRUE(dialog.textArchivePath->textInteractionFlags() & Qt::TextSelectableByMouse);
    dialog.pushButtonCopyPath->click();
    EXPECT_EQ(path, QGuiApplication::clipboard()->text());
}

TEST_F(LogsScaled, CertificateWindowModes)
{
    device::vyra::CertInfo cert;
    cert.subject = "room-device-7";
    cert.issuer = "Room CA";
    // The last value is the same midnight in seconds since the epoch, in UTC. The two ends are
    // 63158400 s apart, which is 731 days: the leap year 2024 and the year 2025.
    cert.startTime = {2024, 1, 1, 0, 0, 0, 1704067200};
    cert.endTime = {2026, 1, 1, 0, 0, 0, 1767225600};
    // The fixed times lie on either side of the end date: June 2025 is within the certificate's
    // period, February 2026 a month past it.
    struct Shot {
        const char *name;
        int mode;
        const char *now;
    } shots[] = {{"cert_mode0_inside", 0, "2025-06-01T12:00:00"},
                 {"cert_mode0_outside", 0, "2026-02-01T12:00:00"},
                 {"cert_mode1", 1, "2025-06-01T12:00:00"}};
    for (const Shot &s : shots) {
        CertUpdateDialog dialog(nullptr);
        // Set before the certificate is handed over and checked, so the photographs do not depend
        // on the day of the run.
        CertUpdateDialog::setNowForTest(QDateTime::fromString(QLatin1String(s.now), Qt::ISODate));
        dialog.setOpenMode(s.mode);
        dialog.SetCertInfo(&cert);
        if (s.mode == 0) {
            dialog.GetisOverdue(&cert);
        } else {
            dialog.GetisOverdueLog(&cert);
        }
        dialog.resizeWindow();
        dialog.showDialog();
        Shoot(dialog, QString::fromLatin1(s.name));
    }
    // The fixed time is static and outlasts the dialogs, so a null QDateTime takes its place at
    // the end.
    CertUpdateDialog::setNowForTest(QDateTime());
}

TEST_F(LogsScaled, UploadWindowStates)
{
    UploadingLogsDialog dialog(nullptr);
    dialog.initInputAcc();
    dialog.resizeWindow();
    dialog.showDialog();
    Settle();
    // 20 pixels at scale 1.0 and 30 at 1.5.
    EXPECT_EQ(static_cast<int>(20 * kRate), dialog.pushButtonExit->width());
    Shoot(dialog, QStringLiteral("upload_empty"));
    QTest::keyClicks(dialog.lineEditPhone, QStringLiteral("13800000000"));
    QTest::keyClicks(dialog.lineEditVerCode, QStringLiteral("123456"));
    dialog.comboBoxIssueType->setCurrentIndex(1);
    dialog.textEditDescriptionData->setPlainText(QStringLiteral("The shared screen froze after a minute."));
    Shoot(dialog, QStringLiteral("upload_filled"));
    // Steps the countdown directly, which shows the counting state without a code request or an
    // SDK controller.
    dialog.slotTimerGetVerCode();
    Shoot(dialog, QStringLiteral("upload_counting"));
}

} // namespace

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1280, 1024}}, LOGS_TEST_DPI})
