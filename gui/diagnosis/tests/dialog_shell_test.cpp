// The diagnosis window's shell: its meta-object, the slots bound by name, construction with the
// check threads (queued reports, a failed allocation), the stop of the threads, the projection
// code entry, the customer-service throttle, the left list's styles and the life of several
// windows in one process.
#include <QKeyEvent>
#include <QMetaMethod>
#include <QPushButton>
#include <QtTest/QTest>

#include <string>
#include <thread>
#include <vector>

#include "dialog_test_util.h"

using diagtest::DialogTest;

namespace {

// Checks the diagnosis window from the outside, through its slots, key events and thread signals,
// and reads the outcome from its widgets, accessors and the captured log. Most tests use the
// DialogTest fixture, which supplies the dialog, a recording parent and an adjustable clock; those
// that need special construction or destruction build their own windows. Thread reports reach the
// widgets through the GUI event loop, so such tests must pump events before reading a label. The
// failure mask and Config are shared by the whole process, so their values outlast a single
// window.
const char *const kMethods[] = {
    "signalStartDiscoverIP(QString)",
    "signalFinishDicover()",
    "openCusService()",
    "slotCheckBasicInfoResult(int,QStringList)",
    "slotCheckBYOMInfoResult(int,QStringList)",
    "slotCheckNetInfoResult(int,QStringList)",
    "slotCheckUltrasoundInfoResult(int,QStringList)",
    "slotFinishDiscoverIP(QStringList)",
    "slotCheckMulticastInfoResult(int,QStringList)",
    "on_pushButtonExit_clicked()",
    "on_pushButtonBas_clicked()",
    "on_pushButtonNet_clicked()",
    "on_pushButtonNew_clicked()",
    "on_pushButtonNewBYOM_clicked()",
    "on_ultrasonicWaveDiagnosis_clicked()",
    "on_multicastDiagnosis_clicked()",
    "on_pushButtonStartBac_clicked()",
    "on_pushButtonStopBac_clicked()",
    "on_pushButtonReStartBac_clicked()",
    "on_pushButtonStartNet_clicked()",
    "on_pushButtonKetNumChoose_clicked()",
    "on_pushButtonStopNet_clicked()",
    "on_pushButtonReStartNet_clicked()",
    "on_pushButtonCheckWifiInfo_clicked()",
    "on_pushButtonNetDetail_clicked()",
    "on_pushButtonBackFunc2_clicked()",
    "on_pushButtonBackFunc4_clicked()",
    "on_pushButtonStartBYOM_clicked()",
    "on_pushButtonStopBYOM_clicked()",
    "on_pushButtonReStartBYOM_clicked()",
    "on_pushButtonStartUltrasonic_clicked()",
    "on_pushButtonStopUltrasonic_clicked()",
    "on_pushButtonReStartUltrasonic_clicked()",
    "on_progressBarBasic_valueChanged(int)",
    "on_progressBarNet_valueChanged(int)",
    "on_progressBarBYOM_valueChanged(int)",
    "on_pushButtonStartMulticast_clicked()",
    "on_pushButtonStopMulticast_clicked()",
    "on_pushButtonReStartMulticast_clicked()",
    "resizeWindow()",
    "slotStartNet(QString)",
};

// Compares the methods the dialog itself declares, signals first, with kMethods by position. A new
// signal or slot must be entered in the table at its declared place, and the count of 41 and the
// signal limit of 2 adjusted to suit.
TEST_F(DialogTest, MetaObjectHoldsTwoSignalsAndThirtyNineSlotsInOrder)
{
    const QMetaObject *mo = dialog->metaObject();
    // methodOffset skips the methods inherited from the base classes, so the difference counts the
    // dialog's own.
    ASSERT_EQ(mo->methodCount() - mo->methodOffset(), 41);
    for (int i = 0; i < 41; ++i) {
        const QMetaMethod m = mo->method(mo->methodOffset() + i);
        EXPECT_EQ(m.methodSignature().toStdString(), kMethods[i]) << i;
        EXPECT_EQ(m.methodType(), i < 2 ? QMetaMethod::Signal : QMetaMethod::Slot) << i;
        EXPECT_EQ(m.access(), QMetaMethod::Public) << i;
    }
    // Index 40 is the last entry, slotStartNet(QString); its parameter name is part of the
    // meta-object too.
    EXPECT_EQ(mo->method(mo->methodOffset() + 40).parameterNames().value(0), QByteArray("code"));
    // qt_metacast looks a base up by its exact name and returns null for an unknown one, so both
    // bases must stay known under these spellings.
    EXPECT_NE(dialog->qt_metacast("Ui::CheckDeviceInfoDialogClass"), nullptr);
    EXPECT_NE(dialog->qt_metacast("QVDialog"), nullptr);
}

// QObject::receivers is protected; a pointer to it is not.
struct Peek : QObject {
    static int Receivers(const QObject *o, const char *signal)
    {
        // Naming the member through Peek satisfies the access check, yet the pointer's type still
        // belongs to QObject, so it can be called on an object that is not a Peek.
        int (QObject::*f)(const char *) const = &Peek::receivers;
        return (o->*f)(signal);
    }
};

// Qt binds slots named on_object_signal while the window is set up. The table has 30 of them, 27
// for clicks and 3 for progress bars, so 30 receivers means that each found its widget once.
TEST(DialogByName, ThirtyConnectionsAndNoMissingSignal)
{
    // Qt reports an unmatched slot name during construction, so the log has to be emptied before
    // the window exists.
    diagtest::ClearLog();
    CheckDeviceInfoDialog d(nullptr, nullptr);
    int total = 0;
    for (QPushButton *b : d.findChildren<QPushButton *>()) {
        const int n = Peek::Receivers(b, SIGNAL(clicked()));
        // A second connection would run the slot twice for one click.
        EXPECT_LE(n, 1) << b->objectName().toStdString();
        total += n;
    }
    for (QProgressBar *bar : d.findChildren<QProgressBar *>()) {
        total += Peek::Receivers(bar, SIGNAL(valueChanged(int)));
    }
    EXPECT_EQ(total, 30);
    EXPECT_FALSE(diagtest::Logged("No matching signal"));
    // There is no on_progressBarUltrasonic_valueChanged slot, so this bar adds nothing to the
    // total.
    EXPECT_EQ(Peek::Receivers(d.progressBarUltrasonic, SIGNAL(valueChanged(int))), 0);
    // The two tip links are connected separately from the named slots and counted apart; both lead
    // to openCusService.
    EXPECT_EQ(Peek::Receivers(d.labelCheckTips, SIGNAL(linkActivated(QString))), 1);
    EXPECT_EQ(Peek::Receivers(d.labelCheckTipsUltrasonicWave, SIGNAL(linkActivated(QString))), 1);
}

// Fixes the state right after construction: basic page open, counters at -1 for no check, and five
// threads created, with the basic one not yet running.
TEST_F(DialogTest, ConstructionLeavesTheBasicPageAndQuietThreads)
{
    EXPECT_EQ(dialog->stackedWidgetAllInfo->currentIndex(), 0);
    EXPECT_TRUE(dialog->pageOpened(0));
    // The constructor's network cancel ran without threads: only the hidden result page.
    EXPECT_EQ(dialog->stackedWidgetNetOpr->currentIndex(), 1);
    EXPECT_EQ(dialog->labelCheckNetResultTip->text(), "Diagnostics canceled");
    EXPECT_EQ(dialog->checkIndex(), -1);
    EXPECT_EQ(dialog->checkCount(), -1);
    ASSERT_NE(dialog->basicThread(), nullptr);
    ASSERT_NE(dialog->byomThread(), nullptr);
    ASSERT_NE(dialog->netThread(), nullptr);
    ASSERT_NE(dialog->ultrasoundThread(), nullptr);
    ASSERT_NE(dialog->multicastThread(), nullptr);
    EXPECT_FALSE(dialog->basicThread()->isRunning());
    EXPECT_EQ(dialog->pushButtonStartNet->property("RADIOBTN").toInt(), 20);
    EXPECT_EQ(dialog->pushButtonNewBYOM->property("RADIOBTN").toInt(), 8);
    EXPECT_EQ(dialog->pushButtonStopMulticast->property("RADIOBTN").toInt(), 16);
    EXPECT_FALSE(dialog->isVisible());
}

// The advice to connect first shows on the BYOM and multicast pages only while not connected.
TEST_F(DialogTest, ConnectHintOnlyWhileNotConnected)
{
    Config *config = Config::getInstance();
    ASSERT_NE(config, nullptr);
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        // The flag must be set before the page is opened, since the hint is settled at that moment
        // and not updated here afterwards.
        config->setIsConnected(connected);
        dialog->resetPages();
        // isHidden reads the label's own flag. isVisible would be false in both cases because the
        // window is not shown.
        EXPECT_EQ(!connected, !dialog->labelBYOMIns->isHidden());
        dialog->on_multicastDiagnosis_clicked();
        EXPECT_EQ(!connected, !dialog->labelMulticastIns->isHidden());
    }
}

// Emits a thread object's signal from a foreign thread and expects the label to change later, in
// the GUI event loop.
TEST_F(DialogTest, ReportFromAWorkerThreadIsHandledOnTheGuiThread)
{
    dialog->on_pushButtonStartBac_clicked();
    // The basic check's own threads could otherwise report too and overwrite the label or move the
    // progress bar.
    dialog->stopAllThreads(); // only the report below
    std::thread worker([this] { emit dialog->basicThread()->signalInfoResult(0, {"From a worker"}); });
    worker.join();
    // The worker has already been joined, so a direct call would have changed the text by now; the
    // report is still waiting in the event queue.
    EXPECT_NE(dialog->labelBasicValueSys->text(), "From a worker"); // queued, not run on the worker
    ASSERT_TRUE(Pump([&] { return dialog->labelBasicValueSys->text() == "From a worker"; }));
    // One report, for item 0, brings the bar to a quarter.
    EXPECT_EQ(dialog->progressBarBasic->value(), 25);
}

// Bit 2 of the mask refuses the network thread alone. The network page must still accept a code,
// finish its lookup and be stopped without that thread.
TEST(DialogThreads, FailedAllocationLeavesOneThreadNullAndTheWindowWorks)
{
    CheckDeviceInfoDialog::failThreadAllocation(1u << 2);
    diagtest::RecordingParent parent;
    // The parent owns the window and deletes it at the end of the test, so there is no delete
    // here.
    auto *d = new CheckDeviceInfoDialog(&parent, nullptr);
    CheckDeviceInfoDialog::failThreadAllocation(0);
    EXPECT_EQ(d->netThread(), nullptr);
    EXPECT_NE(d->basicThread(), nullptr);
    EXPECT_NE(d->ultrasoundThread(), nullptr);
    EXPECT_NE(d->multicastThread(), nullptr);
    // A short limit lets the lookup expire quickly.
    d->setLookupLimitMs(10);
    d->on_pushButtonNet_clicked();
    d->slotStartNet("ABCDEFGH");
    ASSERT_TRUE(vyra::test::QtWaitFor([&] { return !d->isLookupPending(); }));
    EXPECT_EQ(d->stackedWidgetNetOpr->currentIndex(), 0); // stays on checking
    EXPECT_EQ(d->checkCount(), -1);                        // no counters without the thread
    d->on_pushButtonStopNet_clicked();
    // No item was reported, so all four count as undiagnosed.
    EXPECT_EQ(d->labelCheckNetResult->text(), "Abnormal(0) , Warning(0) , Undiagnosed(4)");
}

// Stops the threads while the network one is blocked. The basic and BYOM threads must be finished
// when stopAllThreads returns, whereas the network thread is released and may end a little later.
TEST_F(DialogTest, StopAllThreadsFinishesBasicAndBYOMAndReleasesAWaitingInspection)
{
    // The network thread waits in its item 2 for an inspection answer that never comes.
    dialog->netThread()->setIpList({"10.1.1.1"});
    diagtest::ClearLog();
    dialog->netThread()->start();
    // The recorded request shows that the thread has got as far as the inspection; stopping
    // earlier would not test the release from the wait.
    ASSERT_TRUE(Pump([] { return !diagtest::InspectRequests().empty(); }));
    dialog->basicThread()->start();
    dialog->byomThread()->start();
    dialog->stopAllThreads();
    // A QThread that was never started does not report itself finished, which is why both were
    // started first.
    EXPECT_TRUE(dialog->basicThread()->isFinished());
    EXPECT_TRUE(dialog->byomThread()->isFinished());
    // The wait is bounded, so a thread that was not released fails the test instead of hanging it.
    ASSERT_TRUE(dialog->netThread()->wait(20000));
    EXPECT_TRUE(diagtest::Logged(" StopNetCapability "));
}

// Code entry: a key sequence on a page → the boxes, the underline under the next box, Start,
// the switch text and whether the window is still shown.
struct KeyCase {
    const char *name;
    // False moves to the basic page before the keys are sent.
    bool onCodePage;
    // Selects the six-character code, which uses boxes 1 to 6 and leaves 0 and 7 empty.
    bool six;
    std::vector<int> keys;
    const char *boxes;      // the texts of boxes 0..7, '.' for an empty box
    int blueLine;           // the underline of the next box; -1 when the code is complete
    // Start is enabled just when the code is complete.
    bool startEnabled;
    // The button names the length a click would switch to, so it offers 6 while eight boxes are in
    // use.
    const char *switchText;
    bool visibleAfter;
};

// Backspace clears the last filled box and makes it the next one: A fills box 0, B fills box 1,
// Backspace empties box 1, leaving "A......." with the underline at 1. In six mode the lower stop
// is box 1, so a second Backspace after a lone A changes nothing.
const KeyCase kKeys[] = {
    {"four keys, eight mode", true, false, {Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_1}, "ABC1....", 4, false,
     "     6 digits/letters", true},
    {"eight keys complete the code", true, false,
     {Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_D, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4}, "ABCD1234", -1, true,
     "     6 digits/letters", true},
    {"a ninth key is dropped", true, false,
     {Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_D, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_Z},
     "ABCD1234", -1, true, "     6 digits/letters", true},
    {"backspace steps back", true, false, {Qt::Key_A, Qt::Key_B, Qt::Key_Backspace}, "A.......", 1, false,
     "     6 digits/letters", true},
    {"backspace at the first box", true, false, {Qt::Key_Backspace, Qt::Key_Delete}, "........", 0, false,
     "     6 digits/letters", true},
    {"six mode uses boxes 1 to 6", true, true,
     {Qt::Key_Q, Qt::Key_W, Qt::Key_E, Qt::Key_R, Qt::Key_T, Qt::Key_Y}, ".QWERTY.", -1, true,
     "     8 digits/letters", true},
    {"six mode never goes below box 1", true, true, {Qt::Key_A, Qt::Key_Backspace, Qt::Key_Backspace}, "........", 1,
     false, "     8 digits/letters", true},
    {"other keys are ignored", true, false, {Qt::Key_Minus, Qt::Key_Space}, "........", 0, false,
     "     6 digits/letters", true},
    {"escape on the code page closes", true, false, {Qt::Key_Escape}, "........", 0, false,
     "     6 digits/letters", false},
    {"escape elsewhere is swallowed", false, false, {Qt::Key_Escape, Qt::Key_A}, "........", 0, false,
     "     6 digits/letters", true},
};

// Runs the rows on one dialog, so each row first restores the starting state: window shown, eight
// mode, code page opened afresh with empty boxes.
TEST_F(DialogTest, CodeEntryTable)
{
    for (const KeyCase &c : kKeys) {
        SCOPED_TRACE(c.name);
        // The row that presses Escape on the code page closes the window, and the next one needs
        // it back.
        dialog->show();
        // The length button is a toggle, so it is clicked only if the previous row left six mode
        // on.
        if (dialog->isSixCode()) {
            dialog->on_pushButtonKetNumChoose_clicked();
        }
        dialog->on_pushButtonNet_clicked();
        if (c.six) {
            dialog->on_pushButtonKetNumChoose_clicked();
        }
        // The code page is opened first even for these rows, so the boxes are known to be empty
        // before the keys arrive elsewhere.
        if (!c.onCodePage) {
            dialog->on_pushButtonBas_clicked();
        }
        // Emptied after the page changes, so the log checks below see what the keys caused.
        diagtest::ClearLog();
        for (int key : c.keys) {
            QTest::keyClick(dialog, static_cast<Qt::Key>(key));
        }
        for (int i = 0; i < 8; ++i) {
            const QString want = c.boxes[i] == '.' ? QString() : QString(QChar(c.boxes[i]));
            EXPECT_EQ(dialog->findChild<QLabel *>(QString("labelAssociationListNum%1").arg(i))->text(), want) << i;
        }
        // Boxes and underlines 0 and 7 are not part of the six-character layout, so their colours
        // are not checked there.
        const int first = c.six ? 1 : 0;
        const int end = c.six ? 7 : 8;
        if (c.onCodePage) {
            for (int i = first; i < end; ++i) {
                const QString sheet = dialog->findChild<QFrame *>(QString("lineNum%1").arg(i))->styleSheet();
                // With blueLine at -1 no index matches, so every underline in use has to be grey.
                EXPECT_EQ(sheet, i == c.blueLine ? "background-color:#0D94FF;border:none;"
                                                 : "background-color:#B7B7B7;border:none;")
                    << i;
            }
            // isVisibleTo ignores whether the window itself is shown, so the layout can still be
            // checked after Escape has closed it.
            EXPECT_EQ(dialog->lineNum0->isVisibleTo(dialog), !c.six);
            EXPECT_EQ(dialog->widgetSixLeft->isVisibleTo(dialog), c.six);
        } else {
            EXPECT_TRUE(diagtest::Logged(" No Accept Key "));
        }
        EXPECT_EQ(dialog->pushButtonStartNet->isEnabled(), c.startEnabled);
        EXPECT_EQ(dialog->pushButtonKetNumChoose->text(), c.switchText);
        EXPECT_EQ(dialog->isVisible(), c.visibleAfter);
        // Compared as std::string because == on two char pointers compares addresses. The row is
        // found by its name, so renaming it in kKeys means renaming it here.
        if (std::string(c.name) == "a ninth key is dropped") {
            EXPECT_TRUE(diagtest::Logged(" Screen code is enough"));
        }
    }
}

// Three characters typed in eight mode must not survive the switch: the six boxes in use come up
// empty, entry restarts at box 1 and Start stays disabled.
TEST_F(DialogTest, SwitchingTheLengthEmptiesTheBoxes)
{
    dialog->on_pushButtonNet_clicked();
    for (Qt::Key k : {Qt::Key_A, Qt::Key_B, Qt::Key_C}) {
        QTest::keyClick(dialog, k);
    }
    dialog->on_pushButtonKetNumChoose_clicked();
    EXPECT_TRUE(dialog->isSixCode());
    EXPECT_EQ(dialog->codeIndex(), 1);
    for (int i = 1; i < 7; ++i) {
        EXPECT_TRUE(dialog->findChild<QLabel *>(QString("labelAssociationListNum%1").arg(i))->text().isEmpty());
    }
    EXPECT_TRUE(dialog->widgetSixLeft->isVisibleTo(dialog));
    EXPECT_TRUE(dialog->widgetSixRight->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->labelAssociationListNum0->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->lineNum7->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->pushButtonStartNet->isEnabled());
    EXPECT_EQ(dialog->pushButtonKetNumChoose->text(), "     8 digits/letters");
}

// Accepts a request only 500 ms or more after the last accepted one. At 300 ms it is refused; at
// 500 it passes although just 200 ms have gone by since the refusal, so a refused request does not
// restart the interval. Another 499 ms is one short.
TEST_F(DialogTest, CustomerServiceIsThrottledOnTheMonotonicClock)
{
    dialog->labelCheckTips->linkActivated("x");
    EXPECT_EQ(parent->customService, 1);
    now += 300;
    dialog->openCusService();
    EXPECT_EQ(parent->customService, 1);
    EXPECT_TRUE(diagtest::Logged(" openCusService : is active!"));
    now += 200; // 500 ms after the accepted one
    // The request comes from the other tip label, so both links share one interval.
    dialog->labelCheckTipsUltrasonicWave->linkActivated("y");
    EXPECT_EQ(parent->customService, 2);
    now += 499;
    dialog->openCusService();
    EXPECT_EQ(parent->customService, 2);
}

TEST(DialogCustomService, WithoutAParentOnlyLogs)
{
    CheckDeviceInfoDialog d(nullptr, nullptr);
    diagtest::ClearLog();
    // A large clock reading puts the call far beyond the 500 ms interval. The cast is needed
    // because shifting a plain int by 40 is undefined.
    d.setClock([] { return qint64(1) << 40; });
    d.openCusService();
    EXPECT_TRUE(diagtest::Logged("openCusService"));
}

// Checks the exact style text for chosen and unchosen entries. Later declarations override earlier
// ones in a style sheet, so the end of the text decides the background, despite the white at its
// start.
TEST_F(DialogTest, NavigationAndSubEntryStylesAtScaleOne)
{
    dialog->on_pushButtonNet_clicked();
    const QString net = dialog->pushButtonNet->styleSheet();
    EXPECT_TRUE(net.startsWith("background-color:#FFFFFF;font-family:Microsoft YaHei UI;color:#333333;text-align:left;"
                               "font-size:14px;border-radius:8px;qproperty-iconSize:24px 24px;padding-right:20px;"
                               "padding-left:20px;"))
        << net.toStdString();
    // Qt reads the eight digits as alpha first, so #0F000000 is black at 15/255, a faint grey that
    // marks the chosen entry.
    EXPECT_TRUE(net.endsWith("qproperty-icon:url(:/image/images/From.png);font-weight:400;background-color: #0F000000; "));
    EXPECT_TRUE(dialog->pushButtonBas->styleSheet().endsWith("background-color: #FFFFFFFF; "));
    EXPECT_TRUE(dialog->pushButtonNew->styleSheet().endsWith(
        "background-color: #FFFFFFFF;qproperty-icon:url(:/image/images/From.png);font-weight:400;"));
    // Called directly because a click on this entry moves on to its BYOM sub-entry and would not
    // leave the expanded look, with its Down icon and weight 600, in place.
    dialog->updateNavButtonStyle(dialog->pushButtonNew);
    EXPECT_TRUE(dialog->pushButtonNew->styleSheet().endsWith("qproperty-icon:url(:/image/images/Down.png);font-weight:600;"));
    dialog->on_pushButtonNew_clicked(); // ends on the BYOM sub-entry
    EXPECT_TRUE(dialog->pushButtonNew->styleSheet().endsWith("From.png);font-weight:400;"));
    EXPECT_EQ(dialog->pushButtonNewBYOM->styleSheet(), "QPushButton{background-color:#0F000000;font-size: 12px;}");
    dialog->on_multicastDiagnosis_clicked();
    EXPECT_EQ(dialog->multicastDiagnosis->styleSheet(), "QPushButton{background-color:#0F000000;font-size: 12px;}");
    EXPECT_EQ(dialog->pushButtonNewBYOM->styleSheet(), "QPushButton{background-color:#FFFFFF;font-size: 12px;}");
    // A sub-entry as the selection: none of the three main entries looks chosen.
    for (QPushButton *b : {dialog->pushButtonBas, dialog->pushButtonNet}) {
        EXPECT_TRUE(b->styleSheet().endsWith("background-color: #FFFFFFFF; "));
    }
}

// Leaves the multicast page open inside the expanded group, then expects the basic page in front,
// the group folded and the listed pages marked as not opened, page 0 included, unlike after
// construction.
TEST_F(DialogTest, ResetPagesGoesBackToTheBasicPage)
{
    dialog->on_pushButtonNew_clicked();
    dialog->on_multicastDiagnosis_clicked();
    dialog->resetPages();
    EXPECT_EQ(dialog->stackedWidgetAllInfo->currentIndex(), 0);
    EXPECT_EQ(dialog->stackedWidgetBasicOpr->currentIndex(), 0);
    EXPECT_FALSE(dialog->multicastWidget->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->widgetNewFuncTitle->isVisibleTo(dialog));
    for (int page : {0, 1, 2, 4, 6}) {
        EXPECT_FALSE(dialog->pageOpened(page)) << page;
    }
}

// Destroys two windows while an icon is still spinning, then checks that a third can spin, keep
// spinning through a resize and stop. State shared between windows and damaged by the first two
// would show in the third.
TEST(DialogLifetime, TwoWindowsGoneThenAThirdWorks)
{
    for (int i = 0; i < 2; ++i) {
        // Declared inside the loop, so the parent takes its window with it at the end of each
        // pass, before the next is built.
        diagtest::RecordingParent parent;
        auto *d = new CheckDeviceInfoDialog(&parent, nullptr);
        d->show();
        d->setLabelState(d->labelBasicIconSys, CheckStateChecking);
        vyra::test::QtWaitFor([] { return false; }, 120);
    }
    diagtest::RecordingParent parent;
    auto *d = new CheckDeviceInfoDialog(&parent, nullptr);
    d->show();
    d->setLabelState(d->labelBasicIconSys, CheckStateChecking);
    // One extra pixel of height forces a resize while the icon is turning, and the wait below
    // gives it time to take effect.
    d->resize(d->width(), d->height() + 1);
    vyra::test::QtWaitFor([] { return false; }, 250);
    EXPECT_TRUE(d->isSpinning(d->labelBasicIconSys));
    d->setLabelState(d->labelBasicIconSys, CheckStateNormal);
    EXPECT_FALSE(d->isSpinning(d->labelBasicIconSys));
}

} // namespace

