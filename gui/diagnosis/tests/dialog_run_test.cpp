// Run control and the network check with real check threads over replaced facts: the state
// transitions of each check, the percentage labels, the exit during a run, the multicast stop
// guard, the code assembly, the endpoint lookup through its time seam and the cancel table.
#include <QStackedWidget>
#include <QtTest/QTest>

#include "QHelpDialog.h"
#include "dialog_test_util.h"

using diagtest::DialogTest;

namespace {

// Presses the start, stop, restart and page slots of the dialog, lets real check threads answer
// and reads back pages, tips, labels and thread states. Results of a thread arrive as queued
// calls, so a test sees them only while it pumps events, and after a stop it often drops the calls
// still queued. The parent object supplies the lookup answer and its delay, the controller the
// share status, and the variable now moves the clock that the multicast stop guard reads. Tests
// that need an exact position in a run stop the thread and send the reports by hand.
TEST_F(DialogTest, BasicStartStopRestart)
{
    dialog->on_pushButtonStartBac_clicked();
    // Start sets up the page, the percentage and the spinners before it returns. No events are
    // pumped here, so no result can have arrived.
    EXPECT_EQ(dialog->stackedWidgetBasicOpr->currentIndex(), 1);
    EXPECT_EQ(dialog->labelProgressBasValue->text(), "0%");
    EXPECT_TRUE(dialog->isSpinning(dialog->labelBasicIconVis));
    EXPECT_EQ(dialog->checkCount(), 4);
    // Stop before any result reached the window.
    dialog->on_pushButtonStopBac_clicked();
    // The stop slot returns only when the thread has ended.
    EXPECT_FALSE(dialog->basicThread()->isRunning());
    EXPECT_EQ(dialog->stackedWidgetBasicOpr->currentIndex(), 2);
    EXPECT_EQ(dialog->labelCheckBasicResultTip->text(), "Diagnostics canceled");
    // No result was delivered, so the four items count as undiagnosed and none as abnormal.
    EXPECT_EQ(dialog->labelCheckBasicResult->text(), "Abnormal(0) , Warning(0) , Undiagnosed(4)");
    for (QLabel *v : {dialog->labelBasicValueSys, dialog->labelBasicValueNet, dialog->labelBasicValueGra,
                      dialog->labelBasicValueVis}) {
        EXPECT_EQ(v->text(), "Undiagnosed");
    }
    // Only queued slot calls have this event type, so paint and layout events stay in the queue. A
    // report left over here would be counted in the restarted run.
    QCoreApplication::removePostedEvents(dialog, QEvent::MetaCall); // reports of the stopped run
    // Restart runs to completion with the real thread.
    dialog->on_pushButtonReStartBac_clicked();
    EXPECT_EQ(dialog->progressBarBasic->value(), 0);
    // The switch to the result page comes with the report of the last item, so waiting for it
    // means waiting for the whole run.
    ASSERT_TRUE(Pump([&] { return dialog->stackedWidgetBasicOpr->currentIndex() == 2; }));
    EXPECT_EQ(dialog->labelCheckBasicResultTip->text(), "Diagnostics Completed");
    EXPECT_EQ(dialog->labelBasicValueGra->text(), "Virtio GPU");
    EXPECT_EQ(dialog->labelProgressBasValue->text(), "100%");
    EXPECT_EQ(dialog->iconState(dialog->labelBasicIconVis), CheckStateNormal);
}

TEST_F(DialogTest, BasicStopAfterItemOne)
{
    dialog->on_pushButtonStartBac_clicked();
    dialog->stopAllThreads();
    // The order is stop first, then drop. A thread still running could queue another report after
    // the removal.
    QCoreApplication::removePostedEvents(dialog, QEvent::MetaCall);
    dialog->slotCheckBasicInfoResult(0, {"OS"});
    dialog->slotCheckBasicInfoResult(1, {"eth0"});
    dialog->on_pushButtonStopBac_clicked();
    // Two of the four items were reported, so the other two are undiagnosed.
    EXPECT_EQ(dialog->labelCheckBasicResult->text(), "Abnormal(0) , Warning(0) , Undiagnosed(2)");
    EXPECT_EQ(dialog->labelBasicValueNet->text(), "eth0");
    EXPECT_EQ(dialog->labelBasicValueGra->text(), "Undiagnosed");
    EXPECT_EQ(dialog->iconState(dialog->labelBasicIconVis), CheckStateUndiagnosed);
    // Cancelling the basic check keeps the index of the last result. Cancelling the network check
    // sets it back to -1.
    EXPECT_EQ(dialog->checkIndex(), 1);
}

TEST_F(DialogTest, BYOMTotalFollowsTheShareStatus)
{
    // Only status 3 reduces the check to the two items that need no endpoint. Status 1 and status
    // 0 both give four.
    struct {
        int status;
        int count;
    } rows[] = {{3, 2}, {1, 4}, {0, 4}};
    for (const auto &r : rows) {
        // Set before Start, because the total is fixed when the run begins.
        controller.shareStatus = r.status;
        dialog->on_pushButtonNewBYOM_clicked();
        dialog->on_pushButtonStartBYOM_clicked();
        EXPECT_EQ(dialog->checkCount(), r.count) << r.status;
        ASSERT_TRUE(Pump([&] { return dialog->stackedWidgetBYOMOpr->currentIndex() == 2; }));
        EXPECT_FALSE(dialog->byomThread()->isRunning());
        // Indexes count from 0, so a complete run of four items ends at 3.
        EXPECT_EQ(dialog->checkIndex(), r.count - 1);
        // Comparing two truth values covers both directions: the Undiagnosed part must appear with
        // two items and must be absent with four.
        EXPECT_EQ(dialog->labelCheckBYOMResult->text().endsWith(" , Undiagnosed(2)"), r.count == 2);
    }
    // With null for both arguments there is no share status to ask, and the check falls back to
    // two items.
    CheckDeviceInfoDialog alone(nullptr, nullptr);
    alone.on_pushButtonStartBYOM_clicked();
    EXPECT_EQ(alone.checkCount(), 2);
    // Ends the check before the dialog goes out of scope.
    alone.on_pushButtonStopBYOM_clicked();
}

// The ultrasound page opens on its start page as the form made it, its Start button offered, and
// Start with ultrasonic discovery on runs the check: the item is asked of the inspection service.
TEST_F(DialogTest, UltrasoundPageOffersTheCheck)
{
    // Remembered before the page is opened, so the comparison below shows that opening it does not
    // change the text of the form.
    const QString title = dialog->labelStartTitleUltrasonic->text();
    // With 0 here, Start would show a tip and begin nothing.
    Config::getInstance()->setOpenOfUltrasound(1);
    // Registered before Start, since the thread may ask at any moment after it.
    diagtest::SetAutoAnswer("aud_ultraSoundHighFreExist_ft", "success", "Normal");
    // Requests of earlier steps are dropped, so the count below covers this run alone.
    diagtest::ClearInspectRequests();
    dialog->on_pushButtonNew_clicked();
    dialog->on_ultrasonicWaveDiagnosis_clicked();
    EXPECT_EQ(dialog->stackedUltrasonic->currentIndex(), 0);
    EXPECT_EQ(dialog->labelStartTitleUltrasonic->text(), title);
    EXPECT_TRUE(dialog->pushButtonStartUltrasonic->isEnabled());
    // Goes through the button and not the slot. A click on a disabled or unconnected button would
    // do nothing, and the wait below would then fail.
    dialog->pushButtonStartUltrasonic->click();
    ASSERT_TRUE(Pump([&] { return dialog->stackedUltrasonic->currentIndex() == 2; }));
    EXPECT_EQ(dialog->labelUltrasonicMicResult->text(), "Normal");
    const std::vector<diagtest::InspectRequest> sent = diagtest::InspectRequests();
    // Has to be fatal, because the next line reads the first element.
    ASSERT_EQ(sent.size(), 1u);
    // The whole request is compared, including its blanks, so a change in how it is put together
    // is noticed.
    EXPECT_EQ(std::string(sent[0].data.begin(), sent[0].data.end()), "{ \"name\":\"aud_ultraSoundHighFreExist_ft\"}");
    // Removes the prepared answer at the end, so that it does not stay registered after this test.
    diagtest::ClearAutoAnswers();
}

TEST_F(DialogTest, UltrasoundOffShowsTheTipOnceAndStartsNothing)
{
    Config::getInstance()->setOpenOfUltrasound(0);
    dialog->on_pushButtonNew_clicked();
    dialog->on_ultrasonicWaveDiagnosis_clicked();
    dialog->on_pushButtonStartUltrasonic_clicked();
    // The page must still be the start page: the refusal comes before any state of a run is
    // touched.
    EXPECT_EQ(dialog->stackedUltrasonic->currentIndex(), 0);
    EXPECT_FALSE(dialog->ultrasoundThread()->isRunning());
    QHelpDialog *toast = dialog->errorToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->isVisible());
    // A second press must show the same tip object again. The pointer comparison and the count of
    // child dialogs together rule out a second one.
    dialog->on_pushButtonStartUltrasonic_clicked();
    EXPECT_EQ(dialog->errorToast(), toast);
    EXPECT_EQ(dialog->findChildren<QHelpDialog *>().size(), 1);
    EXPECT_TRUE(diagtest::Logged("showErrorToast errCode = 16"));
}

TEST_F(DialogTest, UltrasoundEntryFollowsTheController)
{
    controller.ultrasound = 1;
    dialog->on_pushButtonNew_clicked();
    EXPECT_TRUE(dialog->ultrasonicWaveWidget->isVisibleTo(dialog));
    // The entry is decided each time the page is opened, so the change takes effect with the next
    // click and needs no new dialog.
    controller.ultrasound = 0;
    dialog->on_pushButtonNew_clicked();
    EXPECT_FALSE(dialog->ultrasonicWaveWidget->isVisibleTo(dialog));
    EXPECT_EQ(dialog->stackedWidgetAllInfo->currentIndex(), 2);
    // With null for both arguments the entry stays hidden.
    CheckDeviceInfoDialog alone(nullptr, nullptr);
    alone.on_pushButtonNew_clicked();
    EXPECT_FALSE(alone.ultrasonicWaveWidget->isVisibleTo(&alone));
    EXPECT_TRUE(diagtest::Logged("ultrasonicWaveDiagnosis state: false"));
}

TEST_F(DialogTest, MulticastWithoutConnectionCompletesAtOnce)
{
    // The basic check serves as the running check whose fate shows what each page switch does.
    dialog->on_pushButtonStartBac_clicked();
    dialog->on_pushButtonNew_clicked(); // cancels the basic check
    EXPECT_EQ(dialog->labelCheckBasicResultTip->text(), "Diagnostics canceled");
    dialog->on_pushButtonStartBac_clicked();
    dialog->on_multicastDiagnosis_clicked(); // first visit: cancels
    EXPECT_EQ(dialog->stackedWidgetBasicOpr->currentIndex(), 2);
    // Started again, because the first visit to the multicast page has just cancelled it.
    dialog->on_pushButtonStartBac_clicked();
    dialog->on_multicastDiagnosis_clicked(); // second visit: does not
    EXPECT_EQ(dialog->stackedWidgetBasicOpr->currentIndex(), 1);
    EXPECT_TRUE(dialog->basicThread()->isRunning());
    // Without a connection there is nothing to ask the endpoint. The slot fills the three rows and
    // goes to the result page in the same call, and the basic check goes on running beside it.
    dialog->on_pushButtonStartMulticast_clicked();
    EXPECT_TRUE(dialog->basicThread()->isRunning()); // no thread stopped
    EXPECT_EQ(dialog->stackedWidgetMulticast->currentIndex(), 2);
    EXPECT_EQ(dialog->labelCheckMulticastResult->text(), "Abnormal(0) , Warning(0) , Undiagnosed(3)");
    EXPECT_EQ(dialog->labelEndpointValue->text(), "Connect to endpoint first");
    EXPECT_EQ(dialog->iconState(dialog->labelNetworkIcon), CheckStateUndiagnosed);
    EXPECT_FALSE(dialog->multicastThread()->isRunning());
    // The basic check was left running on purpose and has to end before the test does.
    dialog->stopAllThreads();
}

TEST_F(DialogTest, MulticastStopGuard)
{
    // Without a connection there would be no run to stop.
    Config::getInstance()->setIsConnected(true);
    dialog->on_multicastDiagnosis_clicked();
    dialog->on_pushButtonStartMulticast_clicked();
    // The real thread is stopped so that the one report comes from the next line, at a known
    // reading of the clock.
    dialog->stopAllThreads();
    dialog->slotCheckMulticastInfoResult(0, {"supported", "supported", "ok"});
    // The single report completed the check and moved the strip to its result. The checking page
    // is put back so that a stop that takes effect can be told from one that is ignored.
    dialog->stackedWidgetMulticast->setCurrentIndex(1);
    diagtest::ClearLog();
    // The clock has not moved since the start and the report, so the stop comes 199 ms after them
    // and is still ignored.
    now += 199;
    dialog->on_pushButtonStopMulticast_clicked();
    EXPECT_TRUE(diagtest::Logged("on_pushButtonStopMulticast_clicked diagnostics callback!"));
    EXPECT_EQ(dialog->stackedWidgetMulticast->currentIndex(), 1);
    // One more step makes 200, and now the stop takes effect. The two steps pin the limit exactly:
    // 199 is too early, 200 is enough.
    now += 1;
    dialog->on_pushButtonStopMulticast_clicked();
    EXPECT_EQ(dialog->stackedWidgetMulticast->currentIndex(), 2);
    EXPECT_EQ(dialog->labelCheckMulticastResultTip->text(), "Diagnostics canceled");
}

TEST_F(DialogTest, PercentageFollowsANineItemRun)
{
    StartNetRunByHand();
    QStringList seen;
    QObject::connect(dialog->labelProgressNetValue, &QObject::objectNameChanged, [] {});
    for (int i = 0; i < 9; ++i) {
        // The text does not matter here. Even an answer that is not JSON for item 2 moves the
        // percentage on.
        dialog->slotCheckNetInfoResult(i, {"x"});
        seen << dialog->labelProgressNetValue->text();
    }
    // The values are (i + 1) * 100 / 9 with the fraction dropped: 8 of 9 gives 88, and only the
    // ninth item gives 100.
    EXPECT_EQ(seen, QStringList({"11%", "22%", "33%", "44%", "55%", "66%", "77%", "88%", "100%"}));
}

TEST_F(DialogTest, ExitDuringARunKeepsTheRunGoing)
{
    dialog->show();
    dialog->on_pushButtonStartBac_clicked();
    dialog->on_pushButtonExit_clicked();
    EXPECT_FALSE(dialog->isVisible());
    // Exit also forgets which pages were opened, while the check itself keeps running.
    for (int page : {0, 1, 2, 4, 6}) {
        EXPECT_FALSE(dialog->pageOpened(page));
    }
    // The hidden dialog still receives the reports of its thread and completes the run.
    ASSERT_TRUE(Pump([&] { return dialog->stackedWidgetBasicOpr->currentIndex() == 2; }));
    EXPECT_EQ(dialog->labelBasicValueVis->text(), "V7.06.1.83");
}

// The code the boxes give, per mode.
TEST_F(DialogTest, CodeAssembly)
{
    // The eight-character mode reads the whole row of boxes, the other mode only six of them.
    struct {
        bool six;
        std::vector<Qt::Key> keys;
        const char *code;
    } rows[] = {
        {false, {Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_D, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4}, "ABCD1234"},
        {true, {Qt::Key_Z, Qt::Key_Y, Qt::Key_X, Qt::Key_9, Qt::Key_8, Qt::Key_7}, "ZYX987"},
    };
    for (const auto &r : rows) {
        // The button flips between the modes, so it is pressed only when the present mode is not
        // the wanted one.
        if (dialog->isSixCode() != r.six) {
            dialog->on_pushButtonKetNumChoose_clicked();
        }
        dialog->on_pushButtonNet_clicked();
        // Boxes outside the mode hold text that must not be read.
        dialog->labelAssociationListNum0->setText(r.six ? "Q" : dialog->labelAssociationListNum0->text());
        // The keys go to the dialog and not to a single box, so the test also covers how the
        // dialog spreads them over the boxes.
        for (Qt::Key k : r.keys) {
            QTest::keyClick(dialog, k);
        }
        if (r.six) {
            // In six-character mode boxes 0 and 7 lie outside the code. With "Q" in both, the
            // result must still be "ZYX987" and not "QZYX987Q".
            dialog->labelAssociationListNum0->setText("Q");
            dialog->labelAssociationListNum7->setText("Q");
        }
        // Forgets the code of the previous row, so that the wait and the comparison below concern
        // this one.
        parent->asked.clear();
        dialog->on_pushButtonStartNet_clicked();
        ASSERT_TRUE(Pump([&] { return !parent->asked.isEmpty(); }));
        EXPECT_EQ(parent->asked.first(), r.code);
        dialog->on_pushButtonStopNet_clicked();
        dialog->on_pushButtonReStartNet_clicked(); // back to the code entry
    }
}

// The lookup through its time seam: the thread reports the addresses it was given as item 1.
TEST_F(DialogTest, LookupTiming)
{
    // The first row answers after 10 ms, well within 5000, and its addresses are shown. The second
    // never answers and runs into the limit of 50. The third could answer in time, but with an
    // empty code no address is found, so item 1 is abnormal as well.
    struct {
        const char *name;
        int limitMs;
        int answerMs; // -1: never
        const char *code;
        QStringList endpoint; // what item 1 shows
    } rows[] = {
        {"answer in time", 5000, 10, "ABCD1234", {"10.1.1.1", "10.1.1.2"}},
        {"no answer", 50, -1, "ABCD1234", {"Abnormal"}},
        {"empty code", 50, 10, "", {"Abnormal"}},
    };
    // Gives item 2 an answer, so that each run can go on to its end without waiting for the
    // inspection.
    diagtest::SetAutoAnswer("dp_client_net_diag_ft", "success", R"({"netDiagState":0})");
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        parent->answerDelayMs = r.answerMs;
        parent->answer = QStringList{"10.1.1.1", "10.1.1.2"};
        // Must be set before slotStartNet, which begins the wait.
        dialog->setLookupLimitMs(r.limitMs);
        // The previous row's check thread ends after its result is shown: wait for it.
        ASSERT_TRUE(Pump([&] { return !dialog->netThread()->isRunning(); }, 60000));
        dialog->on_pushButtonNet_clicked();
        dialog->slotStartNet(r.code);
        // The lookup comes first and the thread starts after it, because the thread needs the
        // addresses when it begins.
        EXPECT_TRUE(dialog->isLookupPending());
        EXPECT_FALSE(dialog->netThread()->isRunning());
        EXPECT_EQ(dialog->stackedWidgetNetCheck->currentIndex(), 1);
        ASSERT_TRUE(Pump([&] { return !dialog->isLookupPending(); }));
        // Two separate waits: the end of the lookup only starts the thread, and item 1 is reported
        // some time later.
        ASSERT_TRUE(Pump([&] { return dialog->checkIndex() >= 1; }));
        // Several addresses appear one below the other, so the two expected ones are joined with a
        // line break.
        EXPECT_EQ(dialog->labelNetValueEndpoint->text(), r.endpoint.join("\n"));
        // The longer limit covers the rest of the nine items and not just one step.
        ASSERT_TRUE(Pump([&] { return dialog->stackedWidgetNetOpr->currentIndex() == 1; }, 60000));
        EXPECT_EQ(dialog->labelCheckNetResultTip->text(), "Diagnostics Completed");
    }
}

TEST_F(DialogTest, LateAnswerIsStoredNotUsed)
{
    parent->answerDelayMs = 300;
    parent->answer = QStringList{"10.2.2.2"};
    // The limit of 20 ms passes long before the answer at 300 ms, so the run begins without an
    // address.
    dialog->setLookupLimitMs(20);
    dialog->on_pushButtonNet_clicked();
    dialog->slotStartNet("ABCD1234");
    ASSERT_TRUE(Pump([&] { return dialog->checkIndex() >= 1; }));
    EXPECT_EQ(dialog->labelNetValueEndpoint->text(), "Abnormal");
    // The answer is still accepted after the limit and stored, although item 1 has already been
    // reported without it.
    ASSERT_TRUE(Pump([&] { return dialog->discoveredIpList() == QStringList({"10.2.2.2"}); }));
    dialog->on_pushButtonStopNet_clicked();
}

TEST_F(DialogTest, CancelDuringTheLookupStartsNothing)
{
    parent->answerDelayMs = 100;
    parent->answer = QStringList{"10.3.3.3"};
    dialog->on_pushButtonNet_clicked();
    dialog->slotStartNet("ABCD1234");
    dialog->on_pushButtonStopNet_clicked();
    // The cancel ends the waiting at once and does not wait for the answer.
    EXPECT_FALSE(dialog->isLookupPending());
    // Waits until the answer has really come in. Only then does the check below show that a late
    // answer does not start the thread.
    ASSERT_TRUE(Pump([&] { return dialog->discoveredIpList() == QStringList({"10.3.3.3"}); }));
    vyra::test::QtWaitFor([] { return false; }, 100);
    EXPECT_FALSE(dialog->netThread()->isRunning());
    EXPECT_EQ(dialog->labelCheckNetResultTip->text(), "Diagnostics canceled");
}

// The cancel marks rows by the index of the last result.
TEST_F(DialogTest, CancelMarkingTable)
{
    // The summary counts four results: local address, endpoint, LAN and Wi-Fi Direct. With no
    // report it says Undiagnosed(4), after item 1 it says Undiagnosed(2). Once Wi-Fi items have
    // been reported, as after item 4, the Wi-Fi result reads "Unavailable" and no longer counts as
    // undiagnosed, and it is not added to the abnormal counter either.
    struct {
        int index;
        std::vector<const char *> undiagnosed;
        std::vector<const char *> kept;
        bool wifiUnavailable;
        const char *summary;
    } rows[] = {
        {-1,
         {"labelNetValueLocal", "labelNetValueEndpoint", "labelNetValueConnect", "labelNetValueWIFI",
          "labelWIFIValueNetType", "labelOsVersionP2PValue", "labelWIFIValueNetID", "labelWIFIValueLocal",
          "labelWIFIValueSwith", "labelAdapterP2PValue"},
         {},
         false,
         "Abnormal(0) , Warning(0) , Undiagnosed(4)"},
        {1,
         {"labelNetValueConnect", "labelNetValueWIFI", "labelWIFIValueNetType", "labelOsVersionP2PValue",
          "labelWIFIValueNetID", "labelWIFIValueLocal", "labelWIFIValueSwith", "labelAdapterP2PValue"},
         {"labelNetValueLocal", "labelNetValueEndpoint"},
         false,
         "Abnormal(0) , Warning(0) , Undiagnosed(2)"},
        {4,
         {"labelWIFIValueNetID", "labelWIFIValueLocal", "labelWIFIValueSwith", "labelAdapterP2PValue"},
         {"labelNetValueLocal", "labelWIFIValueNetType", "labelOsVersionP2PValue"},
         true,
         "Abnormal(0) , Warning(0)"},
        {7, {"labelAdapterP2PValue"}, {"labelWIFIValueNetID", "labelWIFIValueLocal"}, true, "Abnormal(0) , Warning(0)"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.index);
        StartNetRunByHand();
        // Item results written straight into the rows (a count of 10 keeps item 8 from completing).
        for (int i = 0; i <= r.index && i < 8; ++i) {
            // Item 2 needs an answer that can be parsed, while the other items accept a plain text
            // such as "v0".
            dialog->slotCheckNetInfoResult(i, {i == 2 ? QString(R"({"netDiagState":0})") : QString("v%1").arg(i)});
        }
        // The expected marks hold only for this position, so the row is not worth checking if the
        // index is wrong.
        ASSERT_EQ(dialog->checkIndex(), r.index);
        dialog->on_pushButtonStopNet_clicked();
        for (const char *name : r.undiagnosed) {
            EXPECT_EQ(dialog->findChild<QLabel *>(name)->text(), "Undiagnosed") << name;
        }
        for (const char *name : r.kept) {
            // Only the mark of the cancel is ruled out. The exact text does not matter, since some
            // items show a verdict and not the text that was sent.
            EXPECT_NE(dialog->findChild<QLabel *>(name)->text(), "Undiagnosed") << name;
        }
        if (r.wifiUnavailable) {
            EXPECT_EQ(dialog->labelNetValueWIFI->text(), "Unavailable");
            EXPECT_EQ(dialog->iconState(dialog->labelNetIconWIFI), CheckStateAbnormal);
        }
        EXPECT_EQ(dialog->labelCheckNetResult->text().toStdString(), r.summary);
        // A cancelled network run leaves no last result behind, so the next row starts from -1
        // again.
        EXPECT_EQ(dialog->checkIndex(), -1);
        dialog->on_pushButtonReStartNet_clicked();
    }
}

TEST_F(DialogTest, CancelWhileItemTwoWaitsForTheInspection)
{
    // The lookup is answered at once and no answer is prepared for the inspection, so the run
    // halts at item 2.
    parent->answerDelayMs = 0;
    parent->answer = QStringList{"10.4.4.4"};
    dialog->on_pushButtonNet_clicked();
    dialog->slotStartNet("ABCD1234");
    ASSERT_TRUE(Pump([] { return !diagtest::InspectRequests().empty(); }));
    // Items 0 and 1 have been reported and the request is out, so the thread is now waiting inside
    // item 2.
    ASSERT_TRUE(Pump([&] { return dialog->checkIndex() == 1; }));
    // Taken before the stop, so that the wait below recognises the request that the stop adds.
    const size_t before = diagtest::InspectRequests().size();
    dialog->on_pushButtonStopNet_clicked();
    // The stop must free a thread that is waiting for an answer which never comes. This wait pumps
    // no events, so the thread has to end without help from the window.
    ASSERT_TRUE(dialog->netThread()->wait(20000));
    // Gives a report that might have been queued at the last moment the chance to arrive before
    // the index is checked.
    vyra::test::QtWaitFor([] { return false; }, 100);
    EXPECT_EQ(dialog->checkIndex(), -1); // item 2 never reported
    EXPECT_EQ(dialog->labelNetValueConnect->text(), "Undiagnosed");
    // The stand-in received the stop request after the diagnosis request.
    ASSERT_TRUE(Pump([&] { return diagtest::InspectRequests().size() > before; }));
    // A copy held in a local variable, so the reference taken from it on the next line stays
    // valid.
    const auto requests = diagtest::InspectRequests();
    const auto &last = requests.back().data;
    EXPECT_NE(std::string(last.begin(), last.end()).find("stop"), std::string::npos);
}

TEST_F(DialogTest, ShortcutOpensTheNetworkPageAndStarts)
{
    parent->answerDelayMs = 0;
    parent->answer = QStringList{"10.5.5.5"};
    dialog->on_pushButtonNet_clicked();
    dialog->slotStartNet("ABCD1234");
    EXPECT_EQ(dialog->stackedWidgetAllInfo->currentIndex(), 1);
    EXPECT_EQ(dialog->stackedWidgetNetCheck->currentIndex(), 1);
    // The code is handed over as an argument, and the entry boxes stay empty.
    EXPECT_TRUE(dialog->labelAssociationListNum3->text().isEmpty());
    // The thread could start and report between two polls, so either sign is accepted.
    ASSERT_TRUE(Pump([&] { return dialog->netThread()->isRunning() || dialog->checkIndex() >= 0; }));
    ASSERT_TRUE(Pump([&] { return dialog->checkIndex() >= 1; }));
    EXPECT_EQ(dialog->labelNetValueEndpoint->text(), "10.5.5.5");
    dialog->on_pushButtonStopNet_clicked();
    // Page switches and back touch nothing of the run's pages.
    dialog->on_pushButtonCheckWifiInfo_clicked();
    EXPECT_EQ(dialog->stackedWidgetAllInfo->currentIndex(), 3);
    dialog->on_pushButtonBackFunc2_clicked();
    dialog->on_pushButtonNetDetail_clicked();
    EXPECT_EQ(dialog->stackedWidgetAllInfo->currentIndex(), 5);
    dialog->on_pushButtonBackFunc4_clicked();
    EXPECT_EQ(dialog->stackedWidgetAllInfo->currentIndex(), 1);
    EXPECT_EQ(dialog->stackedWidgetNetOpr->currentIndex(), 1);
}

} // namespace

namespace {

// The operation strip of each check through start, checking and result, with the real thread:
// Start, Stop, Restart, another page opened while checking, and the last item reported.
struct Strip {
    // Used as the trace text, since the strips run through the same assertions.
    const char *name;
    // Plain function pointers are enough, because the lambdas in the table capture nothing and get
    // the dialog as an argument.
    void (*open)(CheckDeviceInfoDialog *);
    void (*start)(CheckDeviceInfoDialog *);
    void (*stop)(CheckDeviceInfoDialog *);
    void (*restart)(CheckDeviceInfoDialog *);
    // Object names of the stacked widget and of the tip label, looked up in the dialog when the
    // strip is run.
    const char *stack;
    const char *tip;
    // The checks have their own thread accessors. Returning the QVThread pointer lets one test
    // wait for any of them, which is why the lambdas state their return type.
    QVThread *(*thread)(CheckDeviceInfoDialog *);
};

// The network check has no entry: its result page is 1, whereas the test below expects 0 for
// start, 1 for checking and 2 for result.
const Strip kStrips[] = {
    {"basic", [](CheckDeviceInfoDialog *d) { d->on_pushButtonBas_clicked(); }, [](CheckDeviceInfoDialog *d) { d->on_pushButtonStartBac_clicked(); },
     [](CheckDeviceInfoDialog *d) { d->on_pushButtonStopBac_clicked(); }, [](CheckDeviceInfoDialog *d) { d->on_pushButtonReStartBac_clicked(); },
     "stackedWidgetBasicOpr", "labelCheckBasicResultTip",
     [](CheckDeviceInfoDialog *d) -> QVThread * { return d->basicThread(); }},
    {"BYOM", [](CheckDeviceInfoDialog *d) { d->on_pushButtonNewBYOM_clicked(); }, [](CheckDeviceInfoDialog *d) { d->on_pushButtonStartBYOM_clicked(); },
     [](CheckDeviceInfoDialog *d) { d->on_pushButtonStopBYOM_clicked(); }, [](CheckDeviceInfoDialog *d) { d->on_pushButtonReStartBYOM_clicked(); },
     "stackedWidgetBYOMOpr", "labelCheckBYOMResultTip",
     [](CheckDeviceInfoDialog *d) -> QVThread * { return d->byomThread(); }},
    {"ultrasound", [](CheckDeviceInfoDialog *d) { d->on_ultrasonicWaveDiagnosis_clicked(); },
     [](CheckDeviceInfoDialog *d) { d->on_pushButtonStartUltrasonic_clicked(); },
     [](CheckDeviceInfoDialog *d) { d->on_pushButtonStopUltrasonic_clicked(); },
     [](CheckDeviceInfoDialog *d) { d->on_pushButtonReStartUltrasonic_clicked(); }, "stackedUltrasonic",
     "labelCheckUltrasonicResultTip", [](CheckDeviceInfoDialog *d) -> QVThread * { return d->ultrasoundThread(); }},
    {"multicast", [](CheckDeviceInfoDialog *d) { d->on_multicastDiagnosis_clicked(); },
     [](CheckDeviceInfoDialog *d) { d->on_pushButtonStartMulticast_clicked(); },
     [](CheckDeviceInfoDialog *d) { d->on_pushButtonStopMulticast_clicked(); },
     [](CheckDeviceInfoDialog *d) { d->on_pushButtonReStartMulticast_clicked(); }, "stackedWidgetMulticast",
     "labelCheckMulticastResultTip", [](CheckDeviceInfoDialog *d) -> QVThread * { return d->multicastThread(); }},
};

TEST_F(DialogTest, StripStateTransitions)
{
    // Without a connection the multicast strip would skip the checking page that the test expects
    // after Start.
    Config::getInstance()->setIsConnected(true);
    controller.shareStatus = 0;
    // Prepared answers let the ultrasound and multicast threads finish, which the restarted run
    // below depends on.
    diagtest::SetAutoAnswer("aud_ultraSoundHighFreExist_ft", "success", "Normal");
    diagtest::SetAutoAnswer("dp_client_multicast_detect_ft", "success",
                            R"({"detectAbi":"supported","multicastAbi":"supported","networkAbi":"ok"})");
    for (const Strip &s : kStrips) {
        SCOPED_TRACE(s.name);
        auto *stack = dialog->findChild<QStackedWidget *>(s.stack);
        auto *tip = dialog->findChild<QLabel *>(s.tip);
        // Also needed because the strips share one dialog, and the one before leaves its pages
        // opened and a result showing.
        dialog->resetPages(); // the basic strip's start page is reached only through a reset
        s.open(dialog);
        EXPECT_EQ(stack->currentIndex(), 0);
        // start page × Start → checking, thread running (or already through its one item)
        s.start(dialog);
        EXPECT_EQ(stack->currentIndex(), 1);
        // checking × Stop → result, canceled, thread stopped
        now += 1000; // away from the multicast guard
        s.stop(dialog);
        EXPECT_EQ(stack->currentIndex(), 2);
        EXPECT_EQ(tip->text(), "Diagnostics canceled");
        // The thread must have ended before the queue is cleared, or it could still add a report
        // afterwards.
        ASSERT_TRUE(s.thread(dialog)->wait(20000));
        QCoreApplication::removePostedEvents(dialog, QEvent::MetaCall);
        // result × Restart → checking, then the last item → result, completed
        s.restart(dialog);
        EXPECT_EQ(stack->currentIndex(), 1);
        // The one place where the reports are let through. The last item moves the strip to its
        // result without a further click.
        ASSERT_TRUE(Pump([&] { return stack->currentIndex() == 2; }, 60000));
        EXPECT_EQ(tip->text(), "Diagnostics Completed");
        // The result page appears with the last report, while the thread may still be on its way
        // out. It has to be finished before the next start.
        ASSERT_TRUE(s.thread(dialog)->wait(20000));
        // checking × another page → canceled (the multicast page cancels only on its first visit,
        // so the basic page is the other page here)
        s.start(dialog);
        EXPECT_EQ(stack->currentIndex(), 1);
        now += 1000;
        // Opening the network page cancels the running check just as its Stop button does, with
        // the same page and the same tip.
        dialog->on_pushButtonNet_clicked();
        EXPECT_EQ(stack->currentIndex(), 2);
        EXPECT_EQ(tip->text(), "Diagnostics canceled");
        ASSERT_TRUE(s.thread(dialog)->wait(20000));
        // Clears what the cancelled run left in the queue, so that it cannot reach the next strip,
        // which uses the same dialog and result counters.
        QCoreApplication::removePostedEvents(dialog, QEvent::MetaCall);
    }
}

} // namespace
