// The log upload dialog on the offscreen platform, with the real collect-logs dialog and
// collection thread in a temporary data folder, and a recording SDK controller that answers
// through the main window's signals from another thread: the form, the input rules and button
// styles, the countdown, the probe and code answers, a whole upload (the archive and its problem
// file read back), the result table, and the guarded packaging waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <fstream>
#include <mutex>
#include <thread>

#include "CertUpdateDialog.h"
#include "Config.h"
#include "UploadingLogsDialog.h"
#include "aids_test_util.h"
#include "captured_log.h"
#include "corvalink_sdk_interfaces.h"
#include "logs_test_util.h"
#include "vyra_test_qt.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

using namespace logs_test;
using device::vyra::ShareVerifyCodeResult;

namespace {

// The main window as the dialogs reach it: its result signals and slots, by name.
class RecordingMainWindow : public QWidget {
    Q_OBJECT
public:
    RecordingMainWindow() { setObjectName(QStringLiteral("MainWindow")); }
    QStringList calls;
signals:
    // Emitted on a controller thread while the dialogs live on the main one, so the call is
    // queued. A queued argument is copied, which requires its type to be known to Qt's meta-type
    // system.
    void signalVerifyCodeResult(ShareVerifyCodeResult result);
    void signalUploadLogResult(int result);
    void signalUploadCertfileResult(int result);
    void signalFinishFullCheck();
public slots:
    // The slots only note that they were called. A test that depends on what the main window would
    // do next, such as showing the upload dialog again, has to do it itself.
    void slotCustomService() { calls << QStringLiteral("customService"); }
    void slotShowUploadLogAfterCertCheck() { calls << QStringLiteral("showUploadAfterCert"); }
};

// The SDK side: records the requests and answers each through the main window's signal, emitted
// on a thread of its own as the SDK's callback thread does.
class RecordingController : public device::vyra::ShareServiceController {
public:
    // A std::thread that is still joinable when destroyed ends the program, so even a test that
    // stops early has to join here.
    ~RecordingController() override { Join(); }
    int ApplyArdenhallVerifyCode(const std::string &number, bool trust, bool update) override
    {
        // Each request becomes one line with a dash for a flag that is off: a number with update
        // alone gives "13800000000 - update", and the probe without a number or flags gives " -
        // -".
        codeRequests.push_back(number + (trust ? " trust" : " -") + (update ? " update" : " -"));
        ShareVerifyCodeResult r{};
        r.errCode = codeAnswer;
        r.expiredCertInfo = {"platform", "Platform CA", "2024/01/01", "2026/01/01", true};
        // The result is captured by copy because this function returns before the thread emits.
        // The controller itself is captured by pointer, so it must stay alive until Join().
        Answer([this, r] { emit main->signalVerifyCodeResult(r); });
        return 0;
    }
    int StartArdenhallUploadLog(const std::string &number, const std::string &code, const std::string &path) override
    {
        uploads.push_back(number + " " + code + " " + path);
        // The archive as it was handed over (a successful upload removes it).
        QFile::remove(Q(kept));
        QFile::copy(Q(path), Q(kept));
        // Read here on the calling thread, so a test that changes uploadAnswer afterwards does not
        // race with the answering thread.
        const int answer = uploadAnswer;
        Answer([this, answer] { emit main->signalUploadLogResult(answer); });
        return 0;
    }
    void Join()
    {
        for (std::thread &t : threads) {
            t.join();
        }
        // The joined threads are dropped so that a second call, from the destructor after
        // TearDown, finds nothing left to join.
        threads.clear();
    }

    RecordingMainWindow *main = nullptr;
    int codeAnswer = 0;
    int uploadAnswer = 0;
    std::string kept;
    std::vector<std::string> codeRequests;
    std::vector<std::string> uploads;

private:
    void Answer(std::function<void()> emitIt) { threads.emplace_back(std::move(emitIt)); }
    std::vector<std::thread> threads;
};

// Closes every outcome tip the collect-logs dialog runs modally, recording it.
class TipCloser {
public:
    // A modal tip blocks the code that shows it, so the test could not close it by itself. The
    // timer goes on firing inside the tip's own event loop and rejects the tip from there, which
    // lets the blocked call return.
    explicit TipCloser(CollectLogDialog *tips)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, tips] {
            // The two collecting tips are left alone, because closing one during packaging stops
            // the upload.
            if (tips->isVisible() && tips->currentTip() != LOG_TIPS_COLLECTING &&
                tips->currentTip() != LOG_TIPS_COLLECTING_FOR_UPLOAD) {
                // Recorded before the tip is closed. Once rejected it is no longer visible, so the
                // next tick, 5 ms later, does not count it twice.
                seen.push_back(tips->currentTip());
                tips->reject();
            }
        });
        timer_.start(5);
    }
    std::vector<int> seen;

private:
    QTimer timer_;
};

// Wires the dialog, the main window and the controller into a loop: the dialog calls the
// controller, a controller thread emits the main window's signal, and the event loop brings the
// answer back to the dialog. The answers therefore arrive only while a test processes events.
class UploadLogs : public DataFolderTest {
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        ASSERT_NE(nullptr, Config::getInstance());
        controller_.main = &main_;
        controller_.kept = tmp_ / "handed_over.zip";
        device::vyra::ShareServiceController::mControllerInstance = &controller_;
        // Nothing emits signalFinishFullCheck in these tests, so each packaging waits for the
        // whole bound; 10 ms keeps that short.
        CollectLogDialog::setFullCheckWaitForTest(10);
        // The countdown is stepped by the tests themselves; the real one-second tick would race their reads.
        UploadingLogsDialog::setCountdownStepForTest(3600000);
        dialog_ = new UploadingLogsDialog(&main_);
        dialog_->initInputAcc();
        dialog_->showDialog();
    }
    void TearDown() override
    {
        // The order matters. After the join no thread can emit any more, the event loop then
        // delivers the answers still queued while the dialog exists, and only then is the dialog
        // deleted.
        controller_.Join();
        QCoreApplication::processEvents();
        delete dialog_;
        // These settings are static and would otherwise carry over into the next test.
        CollectLogDialog::setFullCheckWaitForTest(60000);
        UploadingLogsDialog::setPackageWaitForTest(600000);
        UploadingLogsDialog::setClickGuardForTest(3000);
        UploadingLogsDialog::setCountdownStepForTest(1000);
        device::vyra::ShareServiceController::mControllerInstance = nullptr;
        DataFolderTest::TearDown();
    }

    void RequestCode(const QString &number, int answer)
    {
        // Set before the click, because the controller reads it while the click is still being
        // handled.
        controller_.codeAnswer = answer;
        dialog_->lineEditPhone->clear();
        // Typed key by key, since QLineEdit sends textEdited only for edits by the user. setText()
        // would leave the code button disabled and the click without effect.
        QTest::keyClicks(dialog_->lineEditPhone, number);
        dialog_->pushbuttonGetVerCode->click();
    }

    RecordingMainWindow main_;
    RecordingController controller_;
    UploadingLogsDialog *dialog_ = nullptr;
};

// ---- The form and the input rules ----

TEST_F(UploadLogs, FormStartsEmptyWithItsFixedEntries)
{
    EXPECT_EQ(QStringLiteral("uploadinglogsdialogClass"), dialog_->objectName());
    EXPECT_EQ(QStringLiteral("Uploading Logs"), dialog_->windowTitle());
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(QSize(620, 664), dialog_->minimumSize());
    EXPECT_EQ(QSize(620, 664), dialog_->maximumSize());
    int row = -1, col, rs, cs;
    dialog_->gridLayoutMain->getItemPosition(dialog_->gridLayoutMain->indexOf(dialog_->widgetWindow), &row, &col, &rs, &cs);
    EXPECT_EQ(1, row);
    const QStringList types = {QStringLiteral("  Select a type"), QStringLiteral("  Projection failed"),
                               QStringLiteral("  Screen freeze during projection"),
                               QStringLiteral("  Projection disconnection"), QStringLiteral("  Other")};
    QStringList shown;
    for (int i = 0; i < dialog_->comboBoxIssueType->count(); ++i) {
        shown << dialog_->comboBoxIssueType->itemText(i);
    }
    EXPECT_EQ(types, shown);
    EXPECT_EQ(0, dialog_->comboBoxIssueType->currentIndex());
    EXPECT_EQ(QStringLiteral("+86"), dialog_->comboboxPreFixPhone->currentText());
    EXPECT_EQ(QStringLiteral("0/500"), dialog_->labelDataSize->text());
    EXPECT_EQ(11, dialog_->lineEditPhone->maxLength());
    EXPECT_EQ(10, dialog_->lineEditVerCode->maxLength());
    EXPECT_FALSE(dialog_->pushbuttonGetVerCode->isEnabled());
    EXPECT_FALSE(dialog_->pushButtonUploadingLogs->isEnabled());
    EXPECT_FALSE(dialog_->labelPhoneErrorTips->isVisible());
    EXPECT_FALSE(dialog_->textEditDescriptionData->acceptRichText());
}

TEST_F(UploadLogs, NumberFieldTakesDigitsUpToThePrefixLength)
{
    // Twelve keys are typed and the field keeps the first eleven.
    QTest::keyClicks(dialog_->lineEditPhone, QStringLiteral("123456789012"));
    EXPECT_EQ(QStringLiteral("12345678901"), dialog_->lineEditPhone->text()); // no 12th digit with +86
    EXPECT_TRUE(dialog_->pushbuttonGetVerCode->isEnabled());
    dialog_->lineEditPhone->clear();
    // Letters are dropped one by one without ending the input, so the 3 after the a still gets in.
    QTest::keyClicks(dialog_->lineEditPhone, QStringLiteral("12a3b"));
    EXPECT_EQ(QStringLiteral("123"), dialog_->lineEditPhone->text());
    // Deleting the last digit greys the button again.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(dialog_->lineEditPhone, Qt::Key_Backspace);
    }
    EXPECT_FALSE(dialog_->pushbuttonGetVerCode->isEnabled());
    // Prefixes typed by the user: the second entry's length, and the last for those beyond.
    dialog_->comboboxPreFixPhone->addItem(QStringLiteral("+44"));
    dialog_->comboboxPreFixPhone->addItem(QStringLiteral("+1"));
    dialog_->comboboxPreFixPhone->addItem(QStringLiteral("+49"));
    // Index 0 allows 11 digits and index 1 allows 7. Indexes 2 and 3 lie beyond the last length
    // and take that same 7.
    for (int index : {1, 2, 3}) {
        dialog_->comboboxPreFixPhone->setCurrentIndex(index);
        EXPECT_EQ(7, dialog_->lineEditPhone->maxLength()) << index;
    }
    dialog_->comboboxPreFixPhone->setCurrentIndex(0);
    EXPECT_EQ(11, dialog_->lineEditPhone->maxLength());
    QTest::keyClicks(dialog_->lineEditVerCode, QStringLiteral("4x2"));
    EXPECT_EQ(QStringLiteral("42"), dialog_->lineEditVerCode->text());
    EXPECT_TRUE(dialog_->pushButtonUploadingLogs->isEnabled());
}

TEST_F(UploadLogs, DescriptionIsCutToFiveHundred)
{
    // One character over the limit: the last is cut off and the counter shows the length after the
    // cut.
    dialog_->textEditDescriptionData->setPlainText(QString(501, QLatin1Char('d')));
    EXPECT_EQ(500, dialog_->textEditDescriptionData->toPlainText().size());
    EXPECT_EQ(QStringLiteral("500/500"), dialog_->labelDataSize->text());
    // Setting a text anew puts the cursor at its start, so the dialog has to move it back to the
    // end for the user to type on.
    EXPECT_EQ(500, dialog_->textEditDescriptionData->textCursor().position());
}

TEST_F(UploadLogs, CountdownLocksTheNumberForSixtySeconds)
{
    // The first step already takes the count from 60 to 59 and locks the fields.
    dialog_->slotTimerGetVerCode();
    EXPECT_EQ(QStringLiteral("Send Again in 59 s"), dialog_->pushbuttonGetVerCode->text());
    EXPECT_FALSE(dialog_->lineEditPhone->isEnabled());
    EXPECT_FALSE(dialog_->pushbuttonGetVerCode->isEnabled());
    EXPECT_EQ(QStringLiteral("Verification code sent successfully"), dialog_->lineEditVerCode->placeholderText());
    // 58 more steps bring 59 down to 1. The step after them, the sixtieth, unlocks the fields and
    // sets the count back to 60 instead of showing 0.
    for (int i = 0; i < 58; ++i) {
        dialog_->slotTimerGetVerCode();
    }
    EXPECT_EQ(QStringLiteral("Send Again in 1 s"), dialog_->pushbuttonGetVerCode->text());
    dialog_->slotTimerGetVerCode();
    EXPECT_EQ(QStringLiteral("Get Verification Code"), dialog_->pushbuttonGetVerCode->text());
    EXPECT_TRUE(dialog_->lineEditPhone->isEnabled());
    EXPECT_TRUE(dialog_->pushbuttonGetVerCode->isEnabled());
    EXPECT_EQ(60, dialog_->countdown());
    EXPECT_EQ(QString(), dialog_->lineEditVerCode->placeholderText());
}

// The button sheet gains its colour, its selector and the pressed padding once; later states
// only swap the colour, until a rescale replaces the sheet.
TEST_F(UploadLogs, ButtonSheetGrowsOnceAndSwapsColours)
{
    QPushButton *b = dialog_->pushbuttonGetVerCode;
    // The order covers each kind of change: enabled to greyed, greyed to enabled, and one greyed
    // state directly to the other (2 to 1). State 0 is blue, 1 and 2 are grey.
    const int states[] = {0, 1, 0, 2, 1, 0};
    for (int state : states) {
        dialog_->setVerCodeButtonState(state);
        const QString sheet = b->styleSheet();
        SCOPED_TRACE(sheet.toStdString());
        // Exactly one of each after every change. Appending to the sheet on each call instead of
        // replacing the colour would show here as a count of 2.
        EXPECT_EQ(1, sheet.count(QStringLiteral("QPushButton {")));
        EXPECT_EQ(1, sheet.count(QStringLiteral("QPushButton:pressed")));
        EXPECT_EQ(1, sheet.count(QStringLiteral("background-color")));
        EXPECT_EQ(state == 0, sheet.contains(QStringLiteral("#0D94FF")));
        EXPECT_EQ(state != 0, sheet.contains(QStringLiteral("#CCCCCC")));
    }
    // A rescale leaves only size values in the sheet; the state is applied again from there.
    b->setStyleSheet(QStringLiteral("font-size:21px;border-radius:6px;"));
    dialog_->resizeWindow();
    dialog_->setVerCodeButtonState(0);
    EXPECT_EQ(1, b->styleSheet().count(QStringLiteral("QPushButton:pressed")));
    EXPECT_TRUE(b->styleSheet().contains(QStringLiteral("font-size:21px")));
    EXPECT_TRUE(b->styleSheet().contains(QStringLiteral("#0D94FF")));
}

// ---- The probe and the verification code ----

TEST_F(UploadLogs, ProbeAnswers)
{
    TipCloser closer(dialog_->collectLogDialog());
    // Answer 0 shows nothing, 1 gives the network tip, and 5 opens the certificate window in place
    // of the upload dialog.
    struct Row {
        int answer;
        std::vector<int> tips;
        bool certDialog;
    } rows[] = {{0, {}, false}, {1, {LOG_TIPS_NETWORK_FAILED}, false}, {5, {}, true}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.answer);
        closer.seen.clear();
        // Shown again for each row, so that a row does not depend on how the one before it left
        // the dialog.
        dialog_->showDialog();
        controller_.codeAnswer = r.answer;
        dialog_->verifyingNetwork();
        EXPECT_EQ(" - -", controller_.codeRequests.back()); // no number, neither trust nor update
        EXPECT_TRUE(dialog_->isVisible());
        if (r.certDialog) {
            ASSERT_TRUE(vyra::test::QtWaitFor([&] { return dialog_->certDialog() != nullptr; }));
            EXPECT_TRUE(dialog_->certDialog()->isVisible());
            EXPECT_EQ(1, dialog_->certDialog()->openMode());
            EXPECT_EQ(QStringLiteral("platform"), dialog_->certDialog()->labelUser->text());
            EXPECT_EQ(QStringLiteral("From 2024/01/01 to 2026/01/01"), dialog_->certDialog()->labelValidity->text());
            // The upload dialog gives way to the certificate window, which may take a few more
            // events, so this is polled as well.
            EXPECT_TRUE(vyra::test::QtWaitFor([&] { return !dialog_->isVisible(); }));
        } else {
            // With no tip expected the sizes match at once, so the pause after it is what gives an
            // unwanted tip time to appear. The comparison below decides, which is why the result
            // is not used here.
            vyra::test::QtWaitFor([&] { return closer.seen.size() == r.tips.size(); }, 1000);
            QTest::qWait(50);
            EXPECT_EQ(r.tips, closer.seen);
        }
    }
}

TEST_F(UploadLogs, CodeRequestRefusesAShortNumberAndFastClicks)
{
    CapturedLog log;
    // Ten digits are one short of the eleven that +86 needs, so the request is refused before it
    // reaches the controller.
    RequestCode(QStringLiteral("1234567890"), 2);
    EXPECT_TRUE(dialog_->labelPhoneErrorTips->isVisible());
    EXPECT_TRUE(controller_.codeRequests.empty());
    // Within 3 s of the refused click even a good number is ignored.
    RequestCode(QStringLiteral("13800000000"), 2);
    EXPECT_TRUE(controller_.codeRequests.empty());
    bool logged = false;
    for (const std::string &l : log.lines()) {
        logged = logged || l.find("isFastClickGetVerCode!") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST_F(UploadLogs, ASentCodeStartsTheCountdownAndTheTrustFollowsTheUser)
{
    TipCloser closer(dialog_->collectLogDialog());
    UploadingLogsDialog::setClickGuardForTest(20); // the guard's own length is not the point here
    RequestCode(QStringLiteral("13800000000"), 2);
    ASSERT_EQ(controller_.codeRequests, std::vector<std::string>{"13800000000 - update"});
    EXPECT_FALSE(dialog_->labelPhoneErrorTips->isVisible());
    // Answer 2 means that the code was sent. It comes from another thread, so the countdown starts
    // only once events are processed.
    ASSERT_TRUE(vyra::test::QtWaitFor([&] { return dialog_->verCodeTimer()->isActive(); }));
    // The first step is taken at once. The next tick is an hour away, so the text stays at 59
    // while it is read.
    EXPECT_EQ(QStringLiteral("Send Again in 59 s"), dialog_->pushbuttonGetVerCode->text());
    EXPECT_EQ(QStringLiteral("13800000000"), dialog_->phoneNumber());

    // The platform's certificate reported and trusted by the user: the next request trusts it.
    ShareVerifyCodeResult cert{};
    cert.errCode = 6;
    cert.expiredCertInfo = {"platform", "Platform CA", "2024/01/01", "2026/01/01", false};
    // Handed in directly, without a request, so the certificate window is there as soon as the
    // call returns.
    dialog_->handleVerifyCodeResult(cert);
    ASSERT_NE(nullptr, dialog_->certDialog());
    dialog_->certDialog()->pushButtonTrust->click();
    // Trusting the certificate calls the main window's slot. That slot only records here, so the
    // test shows the dialog again itself.
    EXPECT_EQ(main_.calls, QStringList{QStringLiteral("showUploadAfterCert")});
    dialog_->showDialog();
    dialog_->slotTimerGetVerCode(); // let the countdown run out
    // A count of 60 means that no countdown is running. Until then the code button is disabled and
    // its click would do nothing.
    while (dialog_->countdown() != 60) {
        dialog_->slotTimerGetVerCode();
    }
    // The click guard runs on real time, apart from the countdown, so it has to be waited for as
    // well.
    ASSERT_TRUE(vyra::test::QtWaitFor([&] { return !dialog_->verCodeClickGuard(); }, 10000));
    RequestCode(QStringLiteral("13800000001"), 3);
    ASSERT_EQ(2u, controller_.codeRequests.size());
    // The number differs from the first one and the trust still holds, so it belongs to the dialog
    // and not to a number.
    EXPECT_EQ("13800000001 trust update", controller_.codeRequests[1]);
    EXPECT_TRUE(vyra::test::QtWaitFor([&] { return closer.seen == std::vector<int>{LOG_TIPS_CODE_OBTAIN_FAILED}; }));
}

// ---- The upload ----

TEST_F(UploadLogs, AWholeUploadSendsTheArchiveWithTheProblemFile)
{
    WriteFile(Data("log/Corvalink.log"), "main log");
    // Lies in the folder where user archives are written, so the upload must pick the new archive
    // and not simply any it finds there.
    WriteFile(Data("CorvalinkLog/CorvalinkLog_old.zip"), "an earlier archive");
    TipCloser closer(dialog_->collectLogDialog());
    RequestCode(QStringLiteral("13800000000"), 2);
    ASSERT_TRUE(vyra::test::QtWaitFor([&] { return dialog_->verCodeTimer()->isActive(); }));
    // The upload has to use the number that the code was requested for, so changing the field
    // afterwards makes no difference.
    dialog_->lineEditPhone->setText(QStringLiteral("19999999999")); // not what is sent
    QTest::keyClicks(dialog_->lineEditVerCode, QStringLiteral("123456"));
    dialog_->comboBoxIssueType->setCurrentIndex(1);
    dialog_->textEditDescriptionData->setPlainText(QStringLiteral("abc"));
    controller_.uploadAnswer = 0;

    CapturedLog log;
    // The first click blocks while it packs, and this timer fires inside its event loop. The
    // second click therefore arrives in the middle of the first upload and must be ignored, which
    // the log line at the end confirms.
    QTimer::singleShot(0, [&] { dialog_->pushButtonUploadingLogs->click(); }); // a second one, while packing
    dialog_->pushButtonUploadingLogs->click();
    ASSERT_EQ(1u, controller_.uploads.size());
    const std::string path = dialog_->uploadZipPath().toStdString();
    EXPECT_EQ("13800000000 123456 " + path, controller_.uploads[0]);
    // Position 0 means that the path starts with the upload folder, which is separate from the
    // folder for user archives.
    EXPECT_EQ(0u, path.find(Data("CorvalinkLog2Upload/CorvalinkLog_")));

    std::map<std::string, std::string> entries;
    // The kept copy is read, because the original may already have been removed after the
    // successful answer.
    ASSERT_TRUE(ReadZip(controller_.kept, &entries));
    ASSERT_EQ(2u, entries.size());
    // The type line is the index, a full stop and the entry's text with its two leading spaces: 1
    // and "  Projection failed" give "1.  Projection failed".
    EXPECT_EQ(std::string("\xe9\x97\xae\xe9\xa2\x98\xe7\xb1\xbb\xe5\x9e\x8b:\n1.  Projection failed\n"
                          "\xe9\x97\xae\xe9\xa2\x98\xe6\x8f\x8f\xe8\xbf\xb0:\nabc"),
              entries["problem.txt"]);
    // The name of the inner archive changes from run to run, so it is found as the one of the two
    // entries that is not problem.txt.
    const std::string user = std::prev(entries.end())->first == "problem.txt" ? entries.begin()->first
                                                                               : std::prev(entries.end())->first;
    EXPECT_EQ(0u, user.find("CorvalinkLog_"));
    EXPECT_NE("CorvalinkLog_old.zip", user);
    std::map<std::string, std::string> inner;
    {
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before ReadZip opens it.
        std::ofstream(tmp_ / "inner.zip", std::ios::binary) << entries[user];
    }
    ASSERT_TRUE(ReadZip(tmp_ / "inner.zip", &inner));
    EXPECT_EQ(Names(inner), std::vector<std::string>{"log/Corvalink.log"});

    // Result 0: the success tip, both folders removed, the inputs cleared, the dialog closed.
    ASSERT_TRUE(vyra::test::QtWaitFor([&] { return !dialog_->isVisible(); }, 20000));
    EXPECT_EQ(closer.seen, std::vector<int>{LOG_TIPS_UPLOAD_SUCCESS});
    EXPECT_FALSE(QFileInfo::exists(Q(Data("CorvalinkLog"))));
    EXPECT_FALSE(QFileInfo::exists(Q(Data("CorvalinkLog2Upload"))));
    EXPECT_EQ(QString(), dialog_->lineEditVerCode->text());
    bool ignored = false;
    for (const std::string &l : log.lines()) {
        ignored = ignored || l.find("upload ignored") != std::string::npos;
    }
    EXPECT_TRUE(ignored);
}

TEST_F(UploadLogs, ResultTable)
{
    TipCloser closer(dialog_->collectLogDialog());
    // 7 and -1 stand for results without a row of their own, which count as a failed upload.
    // Success comes last because it closes the dialog and clears the code that the rows before it
    // expect to find.
    const int table[][2] = {{1, LOG_TIPS_UPLOAD_FAILED},     {2, LOG_TIPS_CODE_INCORRECT},
                            {3, LOG_TIPS_CODE_EXPIRED},      {4, LOG_TIPS_CODE_TOO_MANY_ERRORS},
                            {7, LOG_TIPS_UPLOAD_FAILED},     {-1, LOG_TIPS_UPLOAD_FAILED},
                            {0, LOG_TIPS_UPLOAD_SUCCESS}};
    QTest::keyClicks(dialog_->lineEditVerCode, QStringLiteral("99"));
    for (const auto &row : table) {
        SCOPED_TRACE(row[0]);
        closer.seen.clear();
        dialog_->handleUploadLogResult(row[0]);
        // No wait is needed: the call returns only after TipCloser has closed the modal tip, so
        // the list is complete by now.
        EXPECT_EQ(closer.seen, std::vector<int>{row[1]});
        // A failure keeps the dialog and its inputs; success clears and closes it.
        EXPECT_EQ(row[0] != 0, dialog_->isVisible());
        EXPECT_EQ(row[0] != 0 ? QStringLiteral("99") : QString(), dialog_->lineEditVerCode->text());
    }
}

TEST_F(UploadLogs, WithoutTheCollectLogsDialogTheUploadStopsAtOnce)
{
    // Deleted behind the dialog's back, so the upload has to notice that the tips are gone before
    // it uses them.
    delete dialog_->collectLogDialog();
    // Enabled by hand, since no code has been typed that would do it.
    dialog_->pushButtonUploadingLogs->setEnabled(true);
    dialog_->pushButtonUploadingLogs->click();
    EXPECT_TRUE(controller_.uploads.empty());
}

TEST_F(UploadLogs, ClosingTheTipDuringPackagingStopsTheUpload)
{
    UploadingLogsDialog::setPackageWaitForTest(60000);
    CollectLogDialog::setFullCheckWaitForTest(300); // packaging is still waiting when the tip goes
    // At 50 ms the full-check wait of 300 ms is still running, so the tip goes while packaging is
    // under way. The packaging bound of 60 s is far off and cannot be what stops the upload.
    QTimer::singleShot(50, [&] { dialog_->collectLogDialog()->pushButtonExit->click(); });
    dialog_->pushButtonUploadingLogs->setEnabled(true);
    dialog_->pushButtonUploadingLogs->click();
    EXPECT_TRUE(controller_.uploads.empty());
}

// Texts set by the code are looked up in the class's context, the form's in the form's.
TEST_F(UploadLogs, TextsAreLookedUpInTheirContexts)
{
    aids_test::ContextTranslator translator;
    // Installed before the dialogs are built, because they look up their texts while being set up.
    // The inner block destroys them before the translator is removed.
    QCoreApplication::installTranslator(&translator);
    {
        UploadingLogsDialog upload(&main_);
        upload.initInputAcc();
        // The prefix in brackets is the context of the lookup, so this title comes from the form,
        // while the button's text after it was set by the class.
        EXPECT_EQ(QStringLiteral("[uploadinglogsdialogClass]Upload Logs"), upload.labelTitle->text());
        EXPECT_EQ(QStringLiteral("[UploadingLogsDialog]Get Verification Code"), upload.pushbuttonGetVerCode->text());
        CollectLogDialog tips(nullptr);
        tips.setLogTips(LOG_TIPS_UPLOAD_FAILED);
        EXPECT_EQ(QStringLiteral("[CollectLogDialog]Failed to upload the logs. Try again later."),
                  tips.labelCollectInfo->text());
        EXPECT_EQ(QStringLiteral("[CollectLogDialog]Save logs to the local computer "), tips.checkBoxSaveLog->text());
        CertUpdateDialog cert(nullptr);
        device::vyra::CertInfo info{};
        info.startTime = {2024, 1, 5, 0, 0, 0, 0};
        info.endTime = {2026, 1, 5, 0, 0, 0, 0};
        cert.SetCertInfo(&info);
        // The validity line is put together from two texts, so the context appears twice, before
        // "From" and before "to".
        EXPECT_EQ(QStringLiteral("[CertUpdateDialog]From 2024/01/05 [CertUpdateDialog]to 2026/01/05"),
                  cert.labelValidity->text());
        EXPECT_EQ(QStringLiteral("[CertUpdateDialog]Trust"), cert.pushButtonTrust->text());
    }
    QCoreApplication::removeTranslator(&translator);
}

TEST(UploadingLogsDialogMeta, SlotOrder)
{
    // Slots are numbered in the order of their declaration, so adding one in the middle of the
    // class shifts those after it and has to be matched here.
    aids_test::ExpectMethods(&UploadingLogsDialog::staticMetaObject,
                             {{"openPrivy()", QMetaMethod::Slot},
                              {"openCusService()", QMetaMethod::Slot},
                              {"resizeWindow()", QMetaMethod::Slot},
                              {"on_pushButtonExit_clicked()", QMetaMethod::Slot},
                              {"on_pushbuttonGetVerCode_clicked()", QMetaMethod::Slot},
                              {"on_pushButtonUploadingLogs_clicked()", QMetaMethod::Slot},
                              {"on_lineEditPhone_textEdited(QString)", QMetaMethod::Slot},
                              {"on_lineEditVerCode_textEdited(QString)", QMetaMethod::Slot},
                              {"on_textEditDescriptionData_textChanged()", QMetaMethod::Slot},
                              {"on_comboboxPreFixPhone_currentIndexChanged(int)", QMetaMethod::Slot},
                              {"slotTimerGetVerCode()", QMetaMethod::Slot},
                              {"handleVerifyCodeResult(ShareVerifyCodeResult)", QMetaMethod::Slot},
                              {"handleUploadLogResult(int32_t)", QMetaMethod::Slot},
                              {"handleCheckCertInfoAndDialog(ShareVerifyCodeResult)", QMetaMethod::Slot}});
}

} // namespace

#include "uploading_logs_dialog_test.moc"
