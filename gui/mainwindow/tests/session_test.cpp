// The main window's end of a session and of the program (offscreen, recording controller, the
// client configuration over the real configuration service): the exit order with its bounded
// wait, the close button's two behaviours, the return to the code page, keep-awake and the
// session lock against a screen saver on a private session bus, and SIGTERM.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <signal.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CheckDeviceInfoDialog.h"
#include "ExitConffirmDialog.h"
#include "MainWindow.h"
#include "TrayIcon.h"
#include "captured_log.h"
#include "road_fixture.h"
#include "vyra_test_qt.h"

VYRA_QT_TEST_MAIN_OFFSCREEN()

namespace {

using namespace road_test;

// ---- The exit order

struct ExitRow {
    const char *what;
    int page;          // page of "stackedWidget" at exit
    uint32_t ultrasound;  // the user's ultrasonic switch
    QStringList calls;
};

TEST_F(SessionFixture, ExitStopsWhatTheWindowShowsThenReleasesTheSdk)
{
    const ExitRow rows[] = {
        {"code page", 0, 0, {"Destory"}},
        {"code page, ultrasonic scan on", 0, 1, {"StopUltrasoundScan", "Destory"}},
        {"share page", 1, 0, {"StopSharing", "SetPolicy:1,0,0", "Disconnect", "Destory"}},
        {"share page, ultrasonic scan on", 1, 1,
         {"StopUltrasoundScan", "StopSharing", "SetPolicy:1,0,0", "Disconnect", "Destory"}},
    };
    for (const ExitRow &row : rows) {
        SCOPED_TRACE(row.what);
        config->setOpenOfUltrasound(row.ultrasound);
        Build();
        EXPECT_EQ(window->m_exitWaitMs, 3000);
        window->m_exitWaitMs = 50; // the device never answers: the wait ends by its bound
        window->stackedWidget->setCurrentIndex(row.page);
        CapturedLog log;
        window->exitProtect();
        EXPECT_EQ(calls, row.calls);
        if (row.page != 0) {
            EXPECT_TRUE(Contains(log.lines(), "exitProtect: no disconnect result, waited"));
        } else {
            EXPECT_TRUE(Contains(log.lines(), " needn't protect "));
        }
        window.reset();
    }
}

TEST_F(SessionFixture, ExitWaitEndsWithTheDisconnectResultFromTheSdkThread)
{
    Build();
    window->m_exitWaitMs = 10 * 60 * 1000; // only the result can end the wait within the test's time
    window->stackedWidget->setCurrentIndex(1);
    window->setExiting(true);
    std::thread sdk;
    ctrl.onDisconnect = [&] {
        // The result comes from the SDK's thread while the window waits.
        sdk = std::thread([this] { window->HandleDisConnectResult(); });
    };
    CapturedLog log;
    window->exitProtect();
    sdk.join();
    EXPECT_EQ(calls, QStringList({"StopSharing", "SetPolicy:1,0,0", "Disconnect", "Destory"}));
    EXPECT_TRUE(Contains(log.lines(), "exitProtect: disconnected"));
    ctrl.onDisconnect = nullptr;
}

TEST_F(SessionFixture, SdkIsReleasedOnceAndNothingIsStoppedWithoutController)
{
    Build();
    window->exitProtect();
    window->exitProtect();
    EXPECT_EQ(calls.count("Destory"), 1);

    TestWindow bare(nullptr);
    CapturedLog log;
    bare.exitProtect();
    EXPECT_TRUE(Contains(log.lines(), " mShareServiceController protect "));
}

TEST_F(SessionFixture, ReleasedControllerIsNoLongerTheSdksInstance)
{
    QStringList heapCalls;
    auto *heap = new Controller(&heapCalls);
    ShareServiceController *before = ShareServiceController::mControllerInstance;
    ShareServiceController::mControllerInstance = heap;
    {
        TestWindow w(heap);
        w.releaseController();
        EXPECT_EQ(ShareServiceController::mControllerInstance, nullptr);
        // A second release finds nothing to delete.
        w.releaseController();
    }
    // Another object in the SDK's pointer is left alone.
    ShareServiceController::mControllerInstance = &ctrl;
    {
        TestWindow w(new Controller(&heapCalls));
        w.releaseController();
        EXPECT_EQ(ShareServiceController::mControllerInstance, &ctrl);
    }
    ShareServiceController::mControllerInstance = before;
}

// ---- The close button

// With a tray the window hides into it; without one (the tray went away after the choice) it
// is minimised to the task bar, never left without anything on screen.
TEST_F(SessionFixture, CloseHidesToTheTrayWhenTheSettingSaysSo)
{
    config->setClosebutton(1);
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray);
        TrayIcon::setTrayAvailableForTest(tray ? 1 : 0);
        Build();
        window->show();
        window->m_isExitDialogShown = true;
        window->close();
        EXPECT_EQ(tray, window->isHidden());
        EXPECT_EQ(!tray, window->isMinimized());
        EXPECT_FALSE(window->m_isExitDialogShown);
        EXPECT_FALSE(window->isExiting());
        EXPECT_TRUE(calls.isEmpty());
        window.reset();
    }
    TrayIcon::setTrayAvailableForTest(-1);
}

TEST_F(SessionFixture, CloseAsksFirstAndLeavesOnlyWhenConfirmed)
{
    config->setClosebutton(0);
    Build(); // a declined question leaves the window as it was: one window for both answers
    for (const char *button : {"pushButtonCancel", "pushButtonOK"}) {
        SCOPED_TRACE(button);
        window->show();
        bool sawFlag = false;
        bool sawDialog = false;
        AnswerModal<ExitConffirmDialog>(&sawDialog, [&](ExitConffirmDialog *dialog) {
            sawFlag = window->m_isExitDialogShown;
            dialog->findChild<QPushButton *>(button)->click();
        });
        window->close();
        EXPECT_TRUE(sawDialog);
        EXPECT_TRUE(sawFlag);
        const bool confirmed = std::string(button) == "pushButtonOK";
        EXPECT_EQ(window->isExiting(), confirmed);
        EXPECT_EQ(window->isHidden(), confirmed);
        EXPECT_FALSE(window->m_isExitDialogShown && !confirmed);
        if (confirmed) {
            // The application was asked to leave its loop: with no loop running, a loop
            // started now ends at once. The request is for the program's own loop, so one is
            // run and ended here; left standing, it would end every later dialog and wait.
            QEventLoop after;
            QTimer::singleShot(60000, &after, &QEventLoop::quit);
            EXPECT_EQ(after.exec(), -1);
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
    }
}

// ---- The event filter

TEST_F(SessionFixture, DiagnosisWindowRunsAWaitingMulticastDiagnosisOnceWhenActivated)
{
    Build();
    CheckDeviceInfoDialog diagnosis(window.get(), &ctrl);
    // The window's own diagnosis window is the one it watches.
    CheckDeviceInfoDialog *const own = window->m_checkDeviceInfoDialog;
    window->m_checkDeviceInfoDialog = &diagnosis;
    diagnosis.installEventFilter(window.get());
    QEvent activate(QEvent::WindowActivate);
    // Nothing waits: the activation changes nothing.
    diagnosis.stackedWidgetAllInfo->setCurrentIndex(0);
    QCoreApplication::sendEvent(&diagnosis, &activate);
    EXPECT_EQ(diagnosis.stackedWidgetAllInfo->currentIndex(), 0);
    // A multicast diagnosis was asked for: the next activation opens it, once.
    window->m_openMulticastDiagnosis = true;
    QCoreApplication::sendEvent(&diagnosis, &activate);
    EXPECT_EQ(diagnosis.stackedWidgetAllInfo->currentIndex(), 6);
    EXPECT_FALSE(window->m_openMulticastDiagnosis);
    diagnosis.stackedWidgetAllInfo->setCurrentIndex(0);
    QCoreApplication::sendEvent(&diagnosis, &activate);
    EXPECT_EQ(diagnosis.stackedWidgetAllInfo->currentIndex(), 0);
    window->m_checkDeviceInfoDialog = own;
}

// ---- Back to the code page

TEST_F(SessionFixture, SessionEndReturnsToTheCodePageWithSearchesAsConfigured)
{
    config->setOpenOfUltrasound(1);
    Build();
    window->stackedWidget->setCurrentIndex(1);
    window->stackedWidget_2->setCurrentIndex(1);
    window->widgetBYOMTips->show();
    window->m_isSharing = true;
    config->setIsConnected(true);
    window->showMainWindow();
    EXPECT_EQ(window->stackedWidget->currentIndex(), 0);
    EXPECT_EQ(window->stackedWidget_2->currentIndex(), 0);
    EXPECT_TRUE(window->widgetBYOMTips->isHidden());
    EXPECT_FALSE(window->m_isSharing);
    EXPECT_FALSE(config->getIsConnected());
    const QString search = QStringLiteral("VyraSetNearbySearch:%1").arg(config->isP2PEnable() ? 0 : 1);
    EXPECT_EQ(calls, QStringList({search, "StartUltrasoundScan"}));

    // While leaving, the scan is not started again.
    calls.clear();
    window->setExiting(true);
    window->showMainWindow();
    EXPECT_EQ(calls, QStringList({search}));
}

// ---- Keep-awake and the session lock on the session bus

TEST_F(SessionFixture, KeepAwakeRequestsReachTheScreenSaver)
{
    Build();
    size_t seen = 0;
    SaverCallsSince(seen);
    window->keepScreenOn();
    window->keepScreenOn(); // one inhibition at a time
    auto fresh = SaverCallsSince(seen);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].rfind("Inhibit Corvalink ", 0), 0u) << fresh[0];
    window->disableKeepScreenOn();
    fresh = SaverCallsSince(seen);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].rfind("UnInhibit ", 0), 0u) << fresh[0];

    // The settings' request acts only while connected and neither sharing nor mirroring.
    struct Row {
        bool connected, sharing, mirroring, keepAwake;
        const char *expected; // the first call's start, or "" for none
    } rows[] = {
        {true, false, false, true, "Inhibit "},
        {true, true, false, true, ""},
        {true, false, true, true, ""},
        {false, false, false, true, ""},
    };
    for (const Row &r : rows) {
        config->setIsConnected(r.connected);
        config->setKeepScreenOn(r.keepAwake);
        window->m_isSharing = r.sharing;
        window->m_isMirroring = r.mirroring;
        window->keepScreenOnWithConfigAndConnected();
        fresh = SaverCallsSince(seen);
        if (*r.expected == '\0') {
            EXPECT_TRUE(fresh.empty());
        } else {
            ASSERT_EQ(fresh.size(), 1u);
            EXPECT_EQ(fresh[0].rfind(r.expected, 0), 0u) << fresh[0];
        }
    }
    // The code page releases what the session asked for.
    window->m_isSharing = false;
    window->showMainWindow();
    fresh = SaverCallsSince(seen);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].rfind("UnInhibit ", 0), 0u);
    // Keep-awake switched off in the settings releases on connect.
    window->keepScreenOn();
    config->setKeepScreenOn(false);
    window->keepScreenOnWithConfig();
    fresh = SaverCallsSince(seen);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[1].rfind("UnInhibit ", 0), 0u);
}

TEST_F(SessionFixture, LockingTheSessionDisconnects)
{
    Build();
    ASSERT_TRUE(window->m_sessionWatch.listensForLock());
    Bus().saver->EmitActiveChanged(false); // the screen saver going away is no lock
    Bus().saver->EmitActiveChanged(true);
    ASSERT_TRUE(QtWaitFor([&] { return calls.contains("Disconnect"); }, 20000));
    EXPECT_EQ(calls.count("Disconnect"), 1);
    EXPECT_FALSE(window->isExiting());
}

// ---- SIGTERM

TEST_F(SessionFixture, TerminationDisconnectsAndLeavesTheLoopWithZero)
{
    Build();
    QTimer::singleShot(0, [] { raise(SIGTERM); });
    QTimer guard; // a loop the signal never ends fails instead of hanging
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(60000);
    const int code = QCoreApplication::exec();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(calls, QStringList({"Disconnect"}));
    // The window's handler goes with it: what was there before is back.
    window.reset();
    struct sigaction now = {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

} // namespace
