// The share life cycle on the connected page (offscreen): the share/stop button's clicks with the
// policy and screen handed to the SDK, its waiting animation and re-enable timer, an immediate
// refusal; the SDK's share and disconnect notices from a worker thread and the page's looks,
// flags and notices that follow; the device line; the disconnect button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <thread>

#include "ErrorDialog.h"
#include "ReConfirmation.h"
#include "TrayIcon.h"
#include "captured_log.h"
#include "road_fixture.h"
#include "sound_server_scope.h"

namespace {

using namespace road_test;
using vyra::test::Drain;
using vyra::test::OnSdkThread;

class SharingFixture : public SessionFixture {
protected:
    // The connected page offering sharing, as after a connection.
    void Connected()
    {
        Build();
        window->show();
        window->stackedWidget->setCurrentIndex(1);
        calls.clear();
    }
};

TEST_F(SharingFixture, ShareClickHandsPolicyAndScreenToTheSdk)
{
    const struct {
        uint32_t choice;
        int screen;
        bool audio;
    } rows[] = {{0, 0, true}, {1, 1, false}, {2, 2, true}, {7, 1, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.choice);
        config->setChooseScreen(r.choice);
        config->setClientplay(r.audio);
        // The settings are read at the click: one window serves every row, its last request
        // put aside (the wait and the re-enable timer ended) so the button offers sharing anew.
        if (window == nullptr) {
            Connected();
        } else {
            window->stopShareLoading();
            window->m_sendTimer->stop();
            window->pushButtonStop->setEnabled(true);
            calls.clear();
            ASSERT_FALSE(window->m_shareLoadingTimer->isActive());
            ASSERT_TRUE(window->pushButtonStop->icon().isNull());
            ASSERT_FALSE(window->isSharing());
            ASSERT_EQ(window->stackedWidget->currentIndex(), 1);
        }
        window->pushButtonStop->click();
        EXPECT_EQ(calls, QStringList({QStringLiteral("SetPolicy:1,%1,1").arg(r.audio ? 1 : 0),
                                      QStringLiteral("SetDisplayScreen:%1").arg(r.screen), "StartSharing"}));
        EXPECT_FALSE(window->pushButtonStop->isEnabled());
        ASSERT_NE(window->m_shareLoadingTimer, nullptr);
        EXPECT_TRUE(window->m_shareLoadingTimer->isActive());
        EXPECT_EQ(window->m_shareLoadingTimer->interval(), 16);
    }
}

TEST_F(SharingFixture, ClicksWhileTheDeviceAuthorisesAreRefused)
{
    Connected();
    window->pushButtonStop->click();
    ASSERT_NE(window->m_sendTimer, nullptr);
    EXPECT_TRUE(window->m_sendTimer->isActive());
    EXPECT_TRUE(window->m_sendTimer->isSingleShot());
    EXPECT_EQ(window->m_sendTimer->interval(), 2000);
    // The re-enable timer's end: the button is usable, but the share is still being authorised.
    window->slotTimerSendTimeout();
    EXPECT_TRUE(window->pushButtonStop->isEnabled());
    calls.clear();
    CapturedLog log;
    window->pushButtonStop->click();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(Contains(log.lines(), "on_pushButtonStop_clicked: Waiting for authorization"));
    EXPECT_TRUE(window->pushButtonStop->isEnabled());
}

TEST_F(SharingFixture, ImmediateRefusalEndsTheWait)
{
    ctrl.startResult = 5;
    Connected();
    window->disableKeepScreenOn(); // whatever an earlier window asked for is released
    size_t seen = 0;
    SaverCallsSince(seen);
    window->pushButtonStop->click();
    EXPECT_EQ(calls.back(), "StartSharing");
    EXPECT_FALSE(window->m_shareLoadingTimer->isActive());
    EXPECT_TRUE(window->pushButtonStop->icon().isNull());
    EXPECT_TRUE(window->pushButtonStop->isEnabled());
    EXPECT_TRUE(SaverCallsSince(seen).empty()); // nothing shared, nothing kept awake
    // The next click asks again.
    calls.clear();
    ctrl.startResult = 0;
    window->pushButtonStop->click();
    EXPECT_EQ(calls.back(), "StartSharing");
    auto fresh = SaverCallsSince(seen);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].rfind("Inhibit ", 0), 0u);
}

// The texts of the labels that the window's visible notices (tip, toast, failure form) show.
QString ShownNotices(QWidget *window)
{
    QString shown;
    for (QDialog *d : window->findChildren<QDialog *>()) {
        if (!d->isWindow() || !d->isVisible()) {
            continue;
        }
        for (QLabel *l : d->findChildren<QLabel *>()) {
            if (l->isVisible() && !l->text().trimmed().isEmpty()) {
                shown += l->text() + QLatin1Char('\n');
            }
        }
    }
    return shown;
}

void HideNotices(QWidget *window)
{
    for (QDialog *d : window->findChildren<QDialog *>()) {
        if (d->isWindow()) {
            d->hide();
        }
    }
}

// The codes the share road reports, by where they come from: a refused play request (reconnecting,
// not connected, mirroring), the token answer, the device's refusal of the share (21010's
// reasons), a failed stop and a failed capture. Each ends the wait with a text the user reads.
TEST_F(SharingFixture, EveryShareErrorShowsATextAndEndsTheWait)
{
    const int codes[] = {3, 4, 20, 22, 23, 24, 25, 26, 31, 33, 37, 38, 39, 40, 43, 430, 501};
    Connected();
    for (int code : codes) {
        SCOPED_TRACE(code);
        HideNotices(window.get());
        window->stopShareLoading();
        window->m_sendTimer->stop();
        window->pushButtonStop->setEnabled(true);
        window->pushButtonStop->click();
        ASSERT_TRUE(window->m_shareLoadingTimer->isActive());
        OnSdkThread([&] { window->HandleError(ShareAppErr(code)); });
        ASSERT_TRUE(QtWaitFor([&] { return !window->m_shareLoadingTimer->isActive(); }));
        EXPECT_TRUE(window->pushButtonStop->icon().isNull());
        EXPECT_FALSE(ShownNotices(window.get()).isEmpty());
        // The next click asks again.
        window->slotTimerSendTimeout();
        calls.clear();
        window->pushButtonStop->click();
        EXPECT_TRUE(calls.contains("StartSharing"));
    }
}

// A share the device neither starts nor refuses (it took the token and never opened the
// share) ends with a notice once the share-start wait is over; the next click asks again. The
// wait goes on through the authorisation tip (41) and ends with the share's start.
TEST_F(SharingFixture, ShareNeitherStartedNorRefusedEndsWithANotice)
{
    config->setAutohide(false);
    Connected();
    window->pushButtonStop->click();
    auto *wait = window->findChild<QTimer *>(QStringLiteral("shareStartTimer"));
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isActive());
    EXPECT_TRUE(wait->isSingleShot());
    EXPECT_EQ(wait->interval(), 25000);
    OnSdkThread([&] { window->HandleError(ShareAppErr(41)); });
    Drain();
    EXPECT_TRUE(window->m_shareLoadingTimer->isActive());
    EXPECT_TRUE(wait->isActive());
    HideNotices(window.get());
    wait->setInterval(0); // the wait's end, now
    wait->start();
    ASSERT_TRUE(QtWaitFor([&] { return !window->m_shareLoadingTimer->isActive(); }));
    EXPECT_TRUE(window->pushButtonStop->isEnabled());
    EXPECT_TRUE(window->pushButtonStop->icon().isNull());
    EXPECT_TRUE(ShownNotices(window.get()).contains("Sharing did not start")) << ShownNotices(window.get()).toStdString();
    calls.clear();
    window->pushButtonStop->click();
    EXPECT_EQ(calls.back(), "StartSharing");
    EXPECT_TRUE(wait->isActive());
    // Started: the wait is over.
    OnSdkThread([&] { window->HandleStartSharingResult(); });
    ASSERT_TRUE(QtWaitFor([&] { return window->isSharing(); }));
    EXPECT_FALSE(wait->isActive());
}

// The toast's text while it shows, else empty.
std::string ToastText(QWidget *window)
{
    auto *toast = window->findChild<ErrorDialog *>();
    return toast != nullptr && toast->isVisible() ? toast->labelResultInfo->text().toStdString() : std::string();
}

// "Cast audio" shares the PC's sound: ticking it, and starting a share with it, tells the user of
// nothing missing (the share's sound runs on the audio service) and asks the SDK to share it.
TEST_F(SharingFixture, CastAudioSharesTheSoundWithoutANotice)
{
    config->setAutohide(false);
    config->setClientplay(false);
    Connected();
    window->checkBoxMusic->setChecked(false);
    window->checkBoxMusic->click();
    ASSERT_TRUE(window->checkBoxMusic->isChecked());
    EXPECT_TRUE(config->getConfigData().clientplay);
    EXPECT_TRUE(ShownNotices(window.get()).isEmpty()) << ShownNotices(window.get()).toStdString();
    config->setClientplay(true);
    OnSdkThread([&] { window->HandleStartSharingResult(); });
    ASSERT_TRUE(QtWaitFor([&] { return window->isSharing(); }));
    EXPECT_TRUE(ShownNotices(window.get()).isEmpty()) << ShownNotices(window.get()).toStdString();
    EXPECT_EQ(ToastText(window.get()), "");
}

// A share this PC cannot capture is its own failure: the text says so and does not send the
// user to the endpoint.
TEST_F(SharingFixture, ShareThisPcCannotCaptureSaysSo)
{
    config->setAutohide(false);
    Connected();
    window->pushButtonStop->click();
    OnSdkThread([&] { window->HandleError(CORVALINK_SHARE_MEDIA_OPEN_FAILED); });
    ASSERT_TRUE(QtWaitFor([&] { return !ToastText(window.get()).empty(); }));
    EXPECT_EQ(ToastText(window.get()), "Sharing did not start: this PC could not start its screen capture.");
    EXPECT_FALSE(window->m_shareLoadingTimer->isActive());
}

// The share page says in a line of its own when the PC's sound cannot be shared, while "Cast
// audio" is ticked: on the page offering sharing, when the box is ticked, and while sharing; the
// line goes when the box is unticked, and never shows beside a sound server.
TEST_F(SharingFixture, CastAudioWithoutASoundServerSaysSoOnTheSharePage)
{
    const QString kLine = QStringLiteral("The PC's sound cannot be shared: no sound server is running on this computer.");
    config->setAutohide(false);
    config->setClientplay(true);
    Connected();
    {
        SoundServerScope none(false);
        OnSdkThread([&] { window->HandleStartSharingResult(); });
        ASSERT_TRUE(QtWaitFor([&] { return window->isSharing(); }));
        EXPECT_TRUE(window->labelShareSound->isVisible());
        EXPECT_EQ(window->labelShareSound->text(), kLine);
        window->checkBoxMusic->click();  // off: the share takes no sound, nothing is missing
        EXPECT_FALSE(window->labelShareSound->isVisible());
        window->checkBoxMusic->click();  // on again
        EXPECT_TRUE(window->labelShareSound->isVisible());
        // The share ends: the page offering sharing says it as well.
        OnSdkThread([&] { window->HandleStopSharingResult(); });
        ASSERT_TRUE(QtWaitFor([&] { return !window->isSharing(); }));
        EXPECT_TRUE(window->labelShareSound->isVisible());
        EXPECT_EQ(window->labelShareSound->text(), kLine);
    }
    {
        SoundServerScope running(true);
        ASSERT_TRUE(running.ready()) << "the private sound server did not start";
        window->checkBoxMusic->click();
        window->checkBoxMusic->click();
        EXPECT_FALSE(window->labelShareSound->isVisible()) << "a sound server answers";
        OnSdkThread([&] { window->HandleStartSharingResult(); });
        ASSERT_TRUE(QtWaitFor([&] { return window->isSharing(); }));
        EXPECT_FALSE(window->labelShareSound->isVisible());
    }
}

// The SDK says the share went on without the PC's sound (its capture could not be opened): the
// share page says so while "Cast audio" is ticked, the share's start goes on, and the next share
// asks anew.
TEST_F(SharingFixture, ShareWithoutItsSoundSaysSoAndGoesOn)
{
    const QString kLine = QStringLiteral("The PC's sound cannot be shared: its capture could not be opened.");
    SoundServerScope running(true);
    ASSERT_TRUE(running.ready()) << "the private sound server did not start";
    config->setAutohide(false);
    config->setClientplay(true);
    Connected();
    window->checkBoxMusic->setChecked(true);  // as the page shows the setting
    window->pushButtonStop->click();
    ASSERT_TRUE(window->m_shareLoadingTimer->isActive());
    OnSdkThread([&] { window->HandleError(CORVALINK_SHARE_AUDIO_UNAVAILABLE); });
    ASSERT_TRUE(QtWaitFor([&] { return window->labelShareSound->isVisible(); }));
    EXPECT_EQ(window->labelShareSound->text(), kLine);
    EXPECT_TRUE(window->m_shareLoadingTimer->isActive()) << "the share's start goes on";
    EXPECT_TRUE(ShownNotices(window.get()).isEmpty()) << ShownNotices(window.get()).toStdString();
    OnSdkThread([&] { window->HandleStartSharingResult(); });
    ASSERT_TRUE(QtWaitFor([&] { return window->isSharing(); }));
    EXPECT_TRUE(window->labelShareSound->isVisible());
    window->checkBoxMusic->click();  // off: nothing is missing
    EXPECT_FALSE(window->labelShareSound->isVisible());
    window->checkBoxMusic->click();
    EXPECT_TRUE(window->labelShareSound->isVisible());
    // The share ends and a new one starts: it says anew.
    OnSdkThread([&] { window->HandleStopSharingResult(); });
    ASSERT_TRUE(QtWaitFor([&] { return !window->isSharing(); }));
    window->m_sendTimer->stop();
    window->pushButtonStop->setEnabled(true);
    window->pushButtonStop->click();
    EXPECT_FALSE(window->labelShareSound->isVisible());
}

// A remote control click the device never answers, or refuses, ends with a notice.
TEST_F(SharingFixture, RemoteControlWithoutTheDevicesStatusTellsTheUser)
{
    Connected();
    window->pushButtonOpenRemoteControl->click();
    auto *wait = window->findChild<QTimer *>(QStringLiteral("remoteAnswerTimer"));
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isActive());
    EXPECT_EQ(wait->interval(), 10000);
    EXPECT_EQ(window->cursor().shape(), Qt::BusyCursor) << "the wait shows nothing";
    wait->setInterval(0);
    wait->start();
    ASSERT_TRUE(QtWaitFor([&] { return !ToastText(window.get()).empty(); }));
    EXPECT_EQ(ToastText(window.get()), "Remote control is not available: the endpoint did not answer.");
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor) << "the wait ended, its cursor stays";
    EXPECT_EQ(window->stackedWidget->currentIndex(), 1);
    HideNotices(window.get());
    wait->setInterval(10000);
    window->pushButtonOpenRemoteControl->click();
    OnSdkThread([&] { window->HandleError(ShareAppErr(5)); });
    ASSERT_TRUE(QtWaitFor([&] { return !ToastText(window.get()).empty(); }));
    EXPECT_EQ(ToastText(window.get()), "Remote control is not available: the endpoint did not give its status.");
    EXPECT_FALSE(wait->isActive());
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(SharingFixture, ShareNoticesFromTheSdkThreadTurnThePage)
{
    config->setAutohide(false);
    Connected();
    OnSdkThread([&] { window->HandleStartSharingResult(); });
    ASSERT_TRUE(QtWaitFor([&] { return window->isSharing(); }));
    EXPECT_EQ(window->pushButtonStop->objectName(), "pushButtonStop");
    EXPECT_EQ(window->pushButtonStop->text(), "Stop Share");
    EXPECT_EQ(window->labelShowResultStop->objectName(), "labelShowResultStop");
    EXPECT_EQ(window->labelShowResultStop->text(), "Sharing");
    EXPECT_EQ(window->labelStop->objectName(), "labelStop");
    EXPECT_EQ(window->stackedWidget->currentIndex(), 1);
    EXPECT_FALSE(window->pushButtonStop->isEnabled());
    EXPECT_TRUE(window->isVisible());

    // The user stops: the audio prompt off, then the SDK's stop.
    window->slotTimerSendTimeout();
    calls.clear();
    QSignalSpy audio(window.get(), &MainWindow::signalAudioRecognitionThreadStates);
    window->pushButtonStop->click();
    EXPECT_EQ(calls, QStringList({"StopSharing"}));
    ASSERT_EQ(audio.count(), 1);
    EXPECT_FALSE(audio.at(0).at(0).toBool());

    OnSdkThread([&] { window->HandleStopSharingResult(); });
    ASSERT_TRUE(QtWaitFor([&] { return !window->isSharing(); }));
    EXPECT_EQ(window->pushButtonStop->objectName(), "pushButtonShare");
    EXPECT_EQ(window->pushButtonStop->text(), "Share");
    EXPECT_EQ(window->labelShowResultStop->objectName(), "labelShowResultShare");
    EXPECT_EQ(window->labelShowResultStop->text(), "Device Connected");
    EXPECT_EQ(window->labelStop->objectName(), "labelShare");
    EXPECT_FALSE(window->pushButtonStop->isEnabled());

    // A second stop notice while not sharing only logs.
    window->slotTimerSendTimeout();
    OnSdkThread([&] { window->HandleServerStopShare(ShareAppErr(0)); });
    Drain();
    EXPECT_TRUE(window->pushButtonStop->isEnabled());
}

// Auto-hide puts the window in the tray; where there is no tray to come back from, in the task
// bar: minimized, still the desktop's window, with Stop Share in it.
TEST_F(SharingFixture, AutohideHidesTheWindowOnceSharingShowsOrMinimizesItWithoutATray)
{
    config->setAutohide(true);
    for (bool tray : {true, false}) {
        SCOPED_TRACE(tray);
        TrayIcon::setTrayAvailableForTest(tray ? 1 : 0);
        Connected();
        OnSdkThread([&] { window->HandleStartSharingResult(); });
        if (tray) {
            EXPECT_TRUE(QtWaitFor([&] { return window->isSharing() && window->isHidden(); }));
        } else {
            EXPECT_TRUE(QtWaitFor([&] { return window->isSharing() && window->isMinimized(); }));
            EXPECT_TRUE(window->isVisible());
            window->slotTimerSendTimeout();
            calls.clear();
            window->pushButtonStop->click();
            EXPECT_EQ(calls, QStringList({"StopSharing"}));
        }
        window.reset();
    }
    TrayIcon::setTrayAvailableForTest(-1);
}

TEST_F(SharingFixture, DeviceOrNetworkEndingTheConnectionShowsTheCodePageAndItsNotice)
{
    const struct {
        const char *what;
        std::function<void(MainWindow *)> notice;
        const char *text;
    } rows[] = {
        {"device", [](MainWindow *w) { w->HandleServerDisconnect(ShareAppErr(0)); },
         "The connection is terminated by the endpoint"},
        {"network", [](MainWindow *w) { w->HandleDisconnectbyNetwork(ShareAppErr(0)); },
         "Corvalink is disconnected. Check your network connection."},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        Connected();
        window->m_isSharing = true;
        config->setIsConnected(true);
        QSignalSpy closed(window.get(), &MainWindow::signalCloseWndows);
        OnSdkThread([&] { r.notice(window.get()); });
        ASSERT_TRUE(QtWaitFor([&] { return window->stackedWidget->currentIndex() == 0; }));
        EXPECT_FALSE(window->isSharing());
        EXPECT_FALSE(config->getIsConnected());
        EXPECT_EQ(closed.count(), 1);
        auto *toast = window->findChild<ErrorDialog *>();
        ASSERT_NE(toast, nullptr);
        EXPECT_TRUE(toast->isVisible());
        EXPECT_EQ(toast->labelResultInfo->text().toStdString(), r.text);
        window.reset();
    }
}

TEST_F(SharingFixture, DeviceLineIsElidedInTheMiddleWhenItDoesNotFit)
{
    Connected();
    window->labelConnectID->setFixedWidth(240);
    const QString shortText = QStringLiteral("Connect:Room");
    window->applyConnectLabel(shortText);
    QFontMetrics metrics(window->labelConnectID->font());
    ASSERT_LT(metrics.horizontalAdvance(shortText + "A"), 240);
    EXPECT_EQ(window->labelConnectID->text(), shortText);
    EXPECT_TRUE(window->labelConnectID->toolTip().isEmpty());

    const QString longText = QStringLiteral("Connect:The large meeting room on the third floor of the east wing, next to the stairs");
    window->applyConnectLabel(longText);
    metrics = QFontMetrics(window->labelConnectID->font());
    EXPECT_EQ(window->labelConnectID->text(), metrics.elidedText(longText, Qt::ElideMiddle, 240));
    // The tool tip breaks at spaces only, each line within the label's width.
    const QString tip = window->labelConnectID->toolTip();
    EXPECT_EQ(QString(tip).replace('\n', ' '), longText);
    for (const QString &line : tip.split('\n', Qt::SkipEmptyParts)) {
        EXPECT_LE(metrics.horizontalAdvance(line), 240) << line.toStdString();
    }
    EXPECT_TRUE(window->labelConnectID->styleSheet().startsWith(
        "QToolTip{border:0px solid #CCCCCC;background-color: #F3F3F3;font-size:"));
}

TEST_F(SharingFixture, DisconnectButtonAsksFirst)
{
    Connected(); // a declined question changes nothing: one window for both answers
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        bool asked = false;
        AnswerModal<ReConfirmation>(&asked, [confirm](ReConfirmation *dialog) {
            confirm ? dialog->accept() : dialog->reject();
        });
        window->pushButtonDisConnect->click();
        EXPECT_TRUE(asked);
        EXPECT_EQ(calls, confirm ? QStringList({"Disconnect"}) : QStringList());
        // The page changes only with the disconnect result.
        EXPECT_EQ(window->stackedWidget->currentIndex(), 1);
    }
}

} // namespace
