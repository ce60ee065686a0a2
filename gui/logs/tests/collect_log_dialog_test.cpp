// The collect-logs dialog on the offscreen platform with the real collection thread in a
// temporary data folder, a recording SDK controller and a recording main window: the tip table,
// the full-check wait (ended by the main window's signal or by its time bound, a second request
// during it ignored, the dialog going during it), the end of a collection by tip (folder opened
// through a recording xdg-open, the newest archive sent while connected), OK with the save box,
// and the meta-object order.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTransform>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "ClientPaths.h"
#include "CollectLogDialog.h"
#include "Config.h"
#include "aids_test_util.h"
#include "corvalink_sdk_interfaces.h"
#include "logs_test_util.h"
#include "vyra_test_qt.h"
#include "vyra_test_temp_dir.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

using namespace logs_test;

namespace {

// The SDK side: records the diagnosis starts and the file transfers.
class RecordingController : public device::vyra::ShareServiceController {
public:
    // It returns 0 at once and never announces an end to the diagnosis, so each test that starts a
    // collection has to end the wait itself: by the main window's signal, by a short time bound,
    // or by deleting the dialog.
    int StartDiagnosis(device::vyra::ShareDiagParam &p) override
    {
        // The parameters come by reference, so a copy is kept that the test can still read after
        // the call.
        diagnoses.push_back(p);
        return 0;
    }
    int StartDiagnosisFileTransfer(const std::string &path) override
    {
        transfers.push_back(path);
        return 0;
    }
    std::vector<device::vyra::ShareDiagParam> diagnoses;
    std::vector<std::string> transfers;
};

// The main window as the dialog sees it: its full-check signal, by name.
class RecordingMainWindow : public QWidget {
    Q_OBJECT
public:
    RecordingMainWindow() { setObjectName(QStringLiteral("MainWindow")); }
signals:
    void signalFinishFullCheck();
};

// Each test swaps process-wide state (the controller instance, two Config flags, PATH, the
// full-check bound) for its own. That state outlives the fixture, so whatever SetUp replaces here
// must be given back in TearDown or the next test starts from it.
class CollectLogs : public DataFolderTest {
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        // The static pointer refers to a member of this fixture, which goes with the test.
        // TearDown therefore sets it back to null before the fixture is destroyed.
        device::vyra::ShareServiceController::mControllerInstance = &controller_;
        ASSERT_NE(nullptr, Config::getInstance());
        Config::getInstance()->setIsConnected(false);
        // Cleared first so that a test which finds the flag set afterwards knows that its own
        // collection set it.
        Config::getInstance()->setIsFullChecking(false);
        // The script appends each of its arguments on a line of its own, so one call with one URL
        // leaves exactly that URL and a newline in opened.txt. The quotes around the file's path
        // keep it one word for the shell.
        const std::string script = tmp_ / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (tmp_ / "opened.txt") << "'\n";
        ::chmod(script.c_str(), 0755);
        oldPath_ = qgetenv("PATH");
        // The temporary folder goes in front, so the script is found before an installed xdg-open,
        // while the other programs on the old PATH stay reachable.
        qputenv("PATH", QByteArray::fromStdString(tmp_.path()) + ":" + oldPath_);
        // The bound is in milliseconds. A minute is far longer than the 20 ms after which
        // CollectFromMenu sends the signal, so there it is the signal that ends the wait; tests
        // about the bound itself set a short one.
        CollectLogDialog::setFullCheckWaitForTest(60000);
    }
    void TearDown() override
    {
        CollectLogDialog::setFullCheckWaitForTest(60000);
        qputenv("PATH", oldPath_);
        Config::getInstance()->setIsConnected(false);
        device::vyra::ShareServiceController::mControllerInstance = nullptr;
        DataFolderTest::TearDown();
    }

    // Gives an empty string when xdg-open was never run: the stream then fails to open and both
    // iterators compare equal from the start.
    std::string Opened() const
    {
        std::ifstream in(tmp_ / "opened.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Starts a user collection from the menu and ends the full check through the main window.
    void CollectFromMenu(CollectLogDialog &dialog, RecordingMainWindow &main)
    {
        dialog.setMainWindow(&main);
        dialog.setLogTips(LOG_TIPS_COLLECTING);
        dialog.show();
        // This must be armed before collectingLogsFun, which blocks in an event loop of its own
        // until the check ends. The timer fires inside that loop; armed after the call, it would
        // come only once the full bound had passed.
        QTimer::singleShot(20, &main, [&main] { emit main.signalFinishFullCheck(); });
        dialog.collectingLogsFun(0);
        dialog.showDialog();
    }

    RecordingController controller_;
    QByteArray oldPath_;
};

// Pictures compared pixel by pixel in one format.
QImage Pixels(const QPixmap &p)
{
    // QImage's comparison takes the format into account, so the same picture stored in two formats
    // would count as different without this conversion.
    return p.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Scaled(const char *picture, const QSize &size, Qt::AspectRatioMode mode)
{
    return Pixels(QPixmap(QString::fromLatin1(picture)).scaled(size, mode, Qt::FastTransformation));
}

// The wait picture turned by quarters × 90 degrees.
QImage Turned(const QSize &size, int quarters)
{
    QTransform turn;
    // The remainder lets a caller ask for the frame after the last: 3 + 1 = 4 quarters becomes 0,
    // the unturned picture. The picture is scaled before it is turned, since the other order could
    // pick different pixels.
    turn.rotate((quarters % 4) * 90.0);
    return Pixels(QPixmap(QStringLiteral(":/image/images/31.png"))
                      .scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation)
                      .transformed(turn));
}

// One expected state of the dialog for a tip number, which the test casts to LOG_TIPS.
struct TipRow {
    int tip;
    const char *text;
    const char *icon; // the still picture; null: the wait animation
    // Whether the row with the save box shows for this tip.
    bool checkRow;
};

// Tips 0 and 10 share the text and the turning picture, while 11 has the same text with a still
// one. The save box is offered for 1, 8 and 9 only.
const TipRow kTips[] = {
    {0, "Collecting logs... Please wait.", nullptr, false},
    {1, "Failed to verify the security certificate. Please reinstall Corvalink.", ":/image/images/134.png", true},
    {2, "Incorrect verification code. Enter the correct one.", ":/image/images/134.png", false},
    {3, "Failed to obtain the verification code. Check the network connection.", ":/image/images/134.png", false},
    {4, "The verification code has expired. Obtain a new one.", ":/image/images/134.png", false},
    {5, "Incorrect verification code entered too many times. Try again later.", ":/image/images/134.png", false},
    {6, "Verification code requested too frequently. Try again later.", ":/image/images/134.png", false},
    {7, "Logs uploaded successfully. Thank you for your feedback.", ":/image/images/100.png", false},
    {8, "Failed to upload the logs. Try again later.", ":/image/images/134.png", true},
    {9, "Network connection failed.", ":/image/images/134.png", true},
    {10, "Collecting logs... Please wait.", nullptr, false},
    {11, "Collecting logs... Please wait.", ":/image/images/100.png", false},
};

TEST_F(CollectLogs, TipTableTextIconAndCheckRow)
{
    // One dialog goes through all the rows, so each tip also has to clear away what the one before
    // it left, such as the animation of tip 0 before the still picture of tip 1.
    CollectLogDialog dialog(nullptr);
    dialog.show();
    for (const TipRow &row : kTips) {
        SCOPED_TRACE(row.tip);
        // Ticked before the tip is set, so that finding it unticked below shows that setLogTips
        // resets it.
        dialog.checkBoxSaveLog->setChecked(true);
        dialog.setLogTips(static_cast<LOG_TIPS>(row.tip));
        EXPECT_EQ(QString::fromUtf8(row.text), dialog.labelCollectInfo->text());
        EXPECT_EQ(row.checkRow, dialog.widgetCheck->isVisible());
        EXPECT_FALSE(dialog.checkBoxSaveLog->isChecked());
        const QSize size = dialog.labelCollectLogo->size();
        // Stops here on a missing picture, because a resource that failed to load on both sides
        // would give two null images that compare equal.
        ASSERT_FALSE(dialog.labelCollectLogo->pixmap(Qt::ReturnByValue).isNull());
        const QImage shown = Pixels(dialog.labelCollectLogo->pixmap(Qt::ReturnByValue));
        if (row.icon != nullptr) {
            // Still pictures are stretched to the label's size, while the wait picture keeps its
            // proportions, hence the different aspect mode in Turned.
            EXPECT_EQ(Scaled(row.icon, size, Qt::IgnoreAspectRatio), shown);
        } else {
            // The wait picture in one of its four quarter turns; the next frame turns it by one more.
            int frame = -1;
            for (int q = 0; q < 4; ++q) {
                if (Turned(size, q) == shown) {
                    frame = q;
                }
            }
            ASSERT_GE(frame, 0);
            // The slot is called by hand instead of waiting for a tick. No events are processed
            // between finding the frame and reading the next one, so no timer step can slip in
            // between.
            dialog.updateWait();
            EXPECT_EQ(Turned(size, frame + 1), Pixels(dialog.labelCollectLogo->pixmap(Qt::ReturnByValue)));
        }
    }
}

TEST_F(CollectLogs, MenuCollectionWaitsForTheFullCheckThenOpensTheFolder)
{
    RecordingMainWindow main;
    CollectLogDialog dialog(&main);
    WriteFile(Data("log/Corvalink.log"), "main log");
    // The spy is connected before the collection starts, so that no finishPackage can go by
    // uncounted.
    QSignalSpy finished(&dialog, &CollectLogDialog::finishPackage);
    CollectFromMenu(dialog, main);

    ASSERT_EQ(1u, controller_.diagnoses.size());
    const device::vyra::ShareDiagParam &p = controller_.diagnoses[0];
    EXPECT_EQ(7u, p.diagType);
    EXPECT_EQ(1, p.isAllowLocalStorage);
    EXPECT_EQ(0, p.returnInBatches);
    EXPECT_EQ(1, p.diagOption);
    EXPECT_EQ("{\"castcode\":\" \",\"action\":\"start\"}", p.param);
    EXPECT_TRUE(Config::getInstance()->getIsFullChecking());

    // The collection goes on after collectingLogsFun has returned; wait() runs the event loop
    // until finishPackage arrives, or fails after 60 s.
    ASSERT_TRUE(finished.wait(60000));
    // The window stays and says where the archive is, in a field the user can copy from.
    EXPECT_TRUE(dialog.isVisible());
    const QStringList files = FilesIn(Q(Data("CorvalinkLog")));
    ASSERT_EQ(1, files.size());
    EXPECT_TRUE(dialog.textArchivePath->isVisible());
    EXPECT_TRUE(dialog.textArchivePath->isReadOnly());
    EXPECT_TRUE(dialog.pushButtonCopyPath->isVisible());
    EXPECT_EQ(Q(Data("CorvalinkLog/")) + QFileInfo(files.front()).fileName(), dialog.textArchivePath->toPlainText());
    EXPECT_EQ(QStringLiteral("The logs are ready. The archive is here:"), dialog.labelCollectInfo->text());
    EXPECT_TRUE(controller_.transfers.empty()); // not connected
    // The folder is opened, not the archive in it, and the script adds the newline.
    const std::string url = "file://" + Data("CorvalinkLog") + "\n";
    // xdg-open runs as a process of its own and may write its file after finishPackage, so the
    // content is polled for up to 10 s.
    EXPECT_TRUE(vyra::test::QtWaitFor([&] { return Opened() == url; }, 10000)) << Opened();
    dialog.pushButtonOK->click();
    EXPECT_FALSE(dialog.isVisible());
    // A new collection starts without the last one's path.
    dialog.setLogTips(LOG_TIPS_COLLECTING);
    // The dialog is hidden by now, which makes isVisible() false for every child. isVisibleTo()
    // asks instead whether the field would show if the dialog did.
    EXPECT_FALSE(dialog.textArchivePath->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.pushButtonCopyPath->isVisibleTo(&dialog));
}

// Without a file manager (no xdg-open) the window says so beside the path.
TEST_F(CollectLogs, WithoutAFileManagerThePathIsStillShownAndTheUserIsTold)
{
    const vyra::test::TempDir emptyBin;
    // This replaces the PATH from SetUp outright, so neither the recording script nor an installed
    // xdg-open can be found. TearDown still restores the saved value.
    qputenv("PATH", QByteArray::fromStdString(emptyBin.path()));
    RecordingMainWindow main;
    CollectLogDialog dialog(&main);
    QSignalSpy finished(&dialog, &CollectLogDialog::finishPackage);
    CollectFromMenu(dialog, main);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.labelCollectInfo->text().contains(QStringLiteral("No file manager could be opened")))
        << dialog.labelCollectInfo->text().toStdString();
    // Only the start of the file name is fixed, so the test compares no more than that.
    EXPECT_TRUE(dialog.textArchivePath->toPlainText().startsWith(Q(Data("CorvalinkLog/CorvalinkLog_"))));
}

// The wait for the diagnosis shows how far it has come, and gives the tip back at its end.
TEST_F(CollectLogs, TheDiagnosisWaitShowsItsProgress)
{
    // 2500 ms is deliberately no whole number of seconds: the text below has to round 2.5 s up to
    // "at most 3 s".
    CollectLogDialog::setFullCheckWaitForTest(2500);
    CollectLogDialog dialog(nullptr);
    dialog.setLogTips(LOG_TIPS_COLLECTING_FOR_UPLOAD);
    dialog.show();
    QStringList seen;
    QTimer look;
    // collectingLogsFun does not return until the wait is over, so the text is sampled from inside
    // its event loop, every 50 ms. The first sample falls in second 0.
    QObject::connect(&look, &QTimer::timeout, [&] { seen << dialog.labelCollectInfo->text(); });
    look.start(50);
    QSignalSpy finished(&dialog, &CollectLogDialog::finishPackage);
    dialog.collectingLogsFun(1);
    // Sampling ends with the wait, so texts set by the later collection do not get into the list.
    look.stop();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(QStringLiteral("Checking this computer before the logs are collected: 0 s of at most 3 s."), seen.front());
    EXPECT_EQ(QStringLiteral("Collecting logs... Please wait."), dialog.labelCollectInfo->text());
    ASSERT_TRUE(finished.wait(60000));
}

TEST_F(CollectLogs, WithoutTheMainWindowsSignalTheTimeBoundEndsTheWait)
{
    // No main window is set and nothing sends a signal here, so these 30 ms are the only thing
    // that can end the wait.
    CollectLogDialog::setFullCheckWaitForTest(30);
    CollectLogDialog dialog(nullptr);
    dialog.setLogTips(LOG_TIPS_COLLECTING_FOR_UPLOAD);
    QSignalSpy finished(&dialog, &CollectLogDialog::finishPackage);
    dialog.collectingLogsFun(0);
    EXPECT_EQ(1u, controller_.diagnoses.size());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(1, FilesIn(Q(Data("CorvalinkLog"))).size());
}

TEST_F(CollectLogs, ASecondRequestDuringTheWaitIsIgnored)
{
    RecordingMainWindow main;
    CollectLogDialog dialog(&main);
    dialog.setMainWindow(&main);
    dialog.setLogTips(LOG_TIPS_COLLECTING_FOR_UPLOAD);
    QSignalSpy finished(&dialog, &CollectLogDialog::finishPackage);
    QTimer::singleShot(10, &main, [&] {
        dialog.collectingLogsFun(1); // nested: must neither wait again nor start a run
        // Sent only after the nested request has returned. If that request waited as well, it
        // would hold up this line and with it the signal that both waits need.
        emit main.signalFinishFullCheck();
    });
    dialog.collectingLogsFun(0);
    EXPECT_EQ(1u, controller_.diagnoses.size());
    ASSERT_TRUE(finished.wait(60000));
    // The run that went was the first request's: a user archive.
    EXPECT_EQ(1, FilesIn(Q(Data("CorvalinkLog"))).size());
    // Watches another 300 ms for a second finishPackage, which a run started by the ignored
    // request would send.
    EXPECT_FALSE(finished.wait(300));
}

TEST_F(CollectLogs, TheDialogGoingDuringTheWaitEndsIt)
{
    RecordingMainWindow main;
    // The dialog is on the heap because it is deleted in the middle of its own call. The QPointer
    // turns null at that moment, where a plain pointer would dangle.
    QPointer<CollectLogDialog> dialog = new CollectLogDialog(&main);
    dialog->setMainWindow(&main);
    QTimer::singleShot(10, &main, [&] { delete dialog.data(); });
    // Control returns from the wait into a method whose object is gone, so nothing after the wait
    // may touch a member. The missing archive folder below shows that no collection was started
    // either.
    dialog->collectingLogsFun(0);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_FALSE(QFileInfo::exists(Q(Data("CorvalinkLog"))));
}

TEST_F(CollectLogs, TipTenEndsWithFinishPackageAndStaysOpen)
{
    CollectLogDialog::setFullCheckWaitForTest(10);
    CollectLogDialog dialog(nullptr);
    dialog.setLogTips(LOG_TIPS_COLLECTING_FOR_UPLOAD);
    dialog.show();
    QSignalSpy finished(&dialog, &CollectLogDialog::finishPackage);
    dialog.collectingLogsFun(0);
    ASSERT_TRUE(finished.wait(60000));
    // Leaves time for a late close or a late call of xdg-open, neither of which may happen for
    // this tip.
    QTest::qWait(50);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ("", Opened());
}

// The newest "*.zip" by modification time, in any case, goes to the connected device.
TEST_F(CollectLogs, TheNewestArchiveIsSentWhileConnected)
{
    struct File {
        const char *name;
        time_t mtime;
    };
    // B.ZIP at 3000 is the newest archive although its ending is in capitals. notes.txt at 9000 is
    // newer still but is no archive, so it must be passed over.
    const File files[] = {{"a.zip", 1000}, {"B.ZIP", 3000}, {"c.zip", 2000}, {"notes.txt", 9000}};
    for (const File &f : files) {
        WriteFile(Data(std::string("CorvalinkLog/") + f.name), "x");
        // The first entry is the access time, the second the modification time. Setting both
        // explicitly makes the order independent of how fast the files were written.
        const struct timespec times[2] = {{f.mtime, 0}, {f.mtime, 0}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, Data(std::string("CorvalinkLog/") + f.name).c_str(), times, 0));
    }
    CollectLogDialog dialog(nullptr);
    dialog.onCheckFileNameReceived(Q(Data("CorvalinkLog")));
    EXPECT_EQ(controller_.transfers, (std::vector<std::string>{Data("CorvalinkLog/B.ZIP")}));

    QDir(Q(Data("CorvalinkLog"))).removeRecursively();
    QDir().mkpath(Q(Data("CorvalinkLog")));
    dialog.onCheckFileNameReceived(Q(Data("CorvalinkLog")));
    EXPECT_EQ(1u, controller_.transfers.size()); // nothing more without an archive
}

TEST_F(CollectLogs, AMenuCollectionWhileConnectedSendsItsArchive)
{
    Config::getInstance()->setIsConnected(true);
    WriteFile(Data("CorvalinkLog/CorvalinkLog_2000-01-01_00_00_00_000.zip"), "old");
    // Dated 1000 s after the epoch, so the archive made by this test is certainly the newer one.
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, Data("CorvalinkLog/CorvalinkLog_2000-01-01_00_00_00_000.zip").c_str(), old, 0));
    RecordingMainWindow main;
    CollectLogDialog dialog(&main);
    QSignalSpy finished(&dialog, &CollectLogDialog::finishPackage);
    CollectFromMenu(dialog, main);
    ASSERT_TRUE(finished.wait(60000));
    // There is no further wait: the transfer has to be recorded by the time finishPackage arrives.
    ASSERT_EQ(1u, controller_.transfers.size());
    EXPECT_NE(std::string::npos, controller_.transfers[0].find(Data("CorvalinkLog/CorvalinkLog_")));
    EXPECT_EQ(std::string::npos, controller_.transfers[0].find("2000-01-01"));
}

TEST_F(CollectLogs, OkWithTheSaveBoxClearsTheArchivesAndCollectsAgain)
{
    // The click on OK runs through the whole full-check wait, and without a main window only the
    // bound ends it.
    CollectLogDialog::setFullCheckWaitForTest(10);
    WriteFile(Data("CorvalinkLog/CorvalinkLog_old.zip"), "old");
    CollectLogDialog dialog(nullptr);
    dialog.setLogTips(LOG_TIPS_UPLOAD_FAILED);
    dialog.show();
    // Has to follow setLogTips, which unticks the box.
    dialog.checkBoxSaveLog->setChecked(true);
    QSignalSpy finished(&dialog, &CollectLogDialog::finishPackage);
    dialog.pushButtonOK->click();
    EXPECT_EQ(LOG_TIPS_COLLECTING, dialog.currentTip());
    EXPECT_TRUE(dialog.isVisible()); // open until the collection ends
    // The old archive is already gone when the click returns, before the new collection has
    // reported its end.
    EXPECT_FALSE(QFileInfo::exists(Q(Data("CorvalinkLog/CorvalinkLog_old.zip"))));
    ASSERT_TRUE(finished.wait(60000));
    const QStringList zips = FilesIn(Q(Data("CorvalinkLog")));
    ASSERT_EQ(1, zips.size());
    EXPECT_NE(QStringLiteral("CorvalinkLog_old.zip"), zips[0]);
    // The window stays with the new archive's path.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Q(Data("CorvalinkLog/")) + zips[0], dialog.textArchivePath->toPlainText());
}

TEST_F(CollectLogs, OkWithoutTheBoxAndExitOnlyClose)
{
    CollectLogDialog dialog(nullptr);
    // Both buttons must close the dialog in the same way, so it is set up and shown again for the
    // second.
    for (QPushButton *button : {dialog.pushButtonOK, dialog.pushButtonExit}) {
        dialog.setLogTips(LOG_TIPS_UPLOAD_SUCCESS);
        dialog.show();
        button->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(QDialog::Rejected, dialog.result());
    }
    EXPECT_TRUE(controller_.diagnoses.empty());
}

TEST(CollectLogDialogMeta, MethodOrder)
{
    // moc numbers the signals first and then the slots, each in the order of declaration, so
    // moving a declaration in the class changes this table.
    aids_test::ExpectMethods(&CollectLogDialog::staticMetaObject,
                             {{"finishPackage()", QMetaMethod::Signal},
                              {"collectingLogsEndFileNameSignal(QString)", QMetaMethod::Signal},
                              {"updateWait()", QMetaMethod::Slot},
                              {"on_pushButtonExit_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonOK_clicked()", QMetaMethod::Slot},
                              {"resizeWindow()", QMetaMethod::Slot},
                              {"on_pushButtonCopyPath_clicked()", QMetaMethod::Slot}});
}

} // namespace

#include "collect_log_dialog_test.moc"
