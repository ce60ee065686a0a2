// The connect-and-share road entered where the SDK hands the projection library's notifications
// over: each event record goes, on a worker thread as the library's notification thread sends
// it, to the SDK's own translator, which calls the program's event handler, which reaches the
// real main window through the program's notification bridge. The window drives a recording
// controller. The road runs on a nested X display of NOTIFY_TEST_DPI (96 or 144: scale 1.0 or
// 1.5) with the program's look; every state is checked and photographed in NOTIFY_SHOTS_DIR.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>
#include <thread>

#include "AppLook.h"
#include "ErrorDialog.h"
#include "InputAssociationDialog.h"
#include "NotifyUIEvent.h"
#include "ShareEventHandler.h"
#include "corvalink_callback.h"
#include "gui_test_shots.h"
#include "projection_client_internal.h"
#include "road_fixture.h"
#include "wlan_fixture.h"
#include "vyra_test_paths.h"

VYRA_QT_TEST_MAIN_X11(vyra::test::X11Layout{{{1920, 1080}}, NOTIFY_TEST_DPI})

namespace {

using namespace road_test;

#define NOTIFY_CAT(a, b) a##b
#define NOTIFY_SUITE(a, b) NOTIFY_CAT(a, b)

class NOTIFY_SUITE(NotifyRoadAt, NOTIFY_TEST_DPI) : public SessionFixture {
protected:
    void SetUp() override
    {
        qRegisterMetaType<ShareAppScreenType>("ShareAppScreenType");
        SessionFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        ASSERT_TRUE(vyra::client::InstallAppLook(*app, 2));
        config->setAgreePrivacy(true);
        config->setAutohide(false);
        config->setClientplay(true);
        config->setChooseScreen(2);
        ctrl.screens = {Screen(1, 0, 1), Screen(1, 2, 1, 1920)}; // something to share: the button is usable
        Build();
        bridge.setMainWindow(window.get());
        ASSERT_TRUE(window->checkPrivacyAndInit());
        ASSERT_TRUE(QtWaitFor([&] { return window->isVisible(); }));
        calls.clear();
    }

    // One event of the projection library with its record, handed to the SDK's translator on a
    // thread of its own, as the library's notification thread does; the record lives for the call.
    void Notify(uint32_t id, uint32_t p1, uint32_t p2, const void *record)
    {
        std::thread sdk([&] {
            device::vyra::WindowsCorvalinkCallBack::Instance()->Dispatch(id, p1, p2, record, &handler);
        });
        sdk.join();
    }
    // The nearby search's codes, each ended by ',' as the library sends them.
    void NearbyCodes(const char *text) { Notify(CORVALINK_ON_WFD_CODE_LIST, 0u, 0u, text); }
    void Discovered(const char *address1, const char *address2, const char *key)
    {
        ::DiscoverResult rec{};
        std::strcpy(rec.addr[0], address1);
        std::strcpy(rec.addr[1], address2);
        std::strcpy(rec.key, key);
        rec.addrNum = 2;
        Notify(CORVALINK_ON_DISCOVER_RESULT, 0u, 0u, &rec);
    }
    void Connected(const char *address, const char *site)
    {
        ::DeviceInfo info{};
        std::strcpy(info.address, address);
        std::strcpy(info.siteName, site);
        info.supportRemote = 1;
        info.terminalType = 5;
        Notify(CORVALINK_ON_CONNECTED, 0u, 0u, &info);
    }
    // The device's report that it ended the connection (reason 2 names the network), and the
    // code page that follows with the notice over the window, photographed as state.
    void ConnectionEnded(uint32_t reason, const char *notice, const QString &state)
    {
        Notify(CORVALINK_ON_SHARE_STATUS, static_cast<uint32_t>(device::vyra::SHARE_SERVER_STOP_CONNECT), reason,
               nullptr);
        ASSERT_TRUE(QtWaitFor([&] { return window->stackedWidget->currentIndex() == 0; }, 10000));
        auto *toast = window->findChild<ErrorDialog *>();
        ASSERT_NE(toast, nullptr);
        EXPECT_TRUE(toast->isVisible());
        EXPECT_EQ(toast->labelResultInfo->text(), notice);
        EXPECT_FALSE(window->isSharing());
        EXPECT_FALSE(config->getIsConnected());
        ShootWith(*toast, state);
    }

    void Shoot(const QString &state)
    {
        gui_test::Shoot(*window, QString::fromUtf8(NOTIFY_SHOTS_DIR), QStringLiteral("road_notify_") + state,
                        NOTIFY_TEST_DPI);
    }
    // The window with one of its own top-level windows over it, as the display shows them. A
    // window manager keeps such a window above the main window; the test display has none.
    void ShootWith(QWidget &over, const QString &state)
    {
        over.raise();
        gui_test::ShootArea({window.get(), &over}, QString::fromUtf8(NOTIFY_SHOTS_DIR),
                            QStringLiteral("road_notify_") + state, NOTIFY_TEST_DPI);
    }
    bool OnSharePage(const char *look, const char *status) const
    {
        return window->stackedWidget->currentIndex() == 1 && window->pushButtonStop->objectName() == look &&
               window->labelShowResultStop->text() == status;
    }

    wlan_test::SysTree sys; // no WLAN: no prompt over the photographs
    NotifyUIEvent bridge;
    ShareEventHandler handler{&bridge, &ctrl};
};

TEST_F(NOTIFY_SUITE(NotifyRoadAt, NOTIFY_TEST_DPI), CodeToSharingAndTheDevicesStop)
{
    // The first letter typed, then the nearby codes: the suggestions open under the boxes.
    QTest::keyClicks(window.get(), QStringLiteral("a"));
    NearbyCodes("AB12CD34,AB77XY21,CD000000,");
    QTest::keyClicks(window.get(), QStringLiteral("b"));
    auto *suggestions = window->findChild<InputAssociationDialog *>();
    ASSERT_NE(suggestions, nullptr);
    ASSERT_TRUE(QtWaitFor([&] { return suggestions->isVisible(); }));
    EXPECT_TRUE(suggestions->hasMatches());
    // The rest of the last matching code in grey.
    EXPECT_EQ(window->labelNumShow3->text(), "7");
    EXPECT_EQ(window->labelNumShow8->text(), "1");
    ShootWith(*suggestions, "suggestions");

    // The code typed whole: discovery starts with certificate checking, the wait sign runs.
    QTest::keyClicks(window.get(), QStringLiteral("12cd34"));
    EXPECT_EQ(calls, QStringList({"SetTLS:1", "Discover:AB12CD34,,0"}));
    EXPECT_TRUE(window->isWaitSignRunning());
    EXPECT_TRUE(window->m_connectTimer->isActive());
    EXPECT_FALSE(suggestions->isVisible());
    EXPECT_EQ(window->stackedWidget->currentIndex(), 0);
    ASSERT_TRUE(QtWaitFor([&] { return !window->labelWaitSign->pixmap(Qt::ReturnByValue).isNull(); }));
    // The turning sign is drawn whole in its box.
    const QPixmap sign = window->labelWaitSign->pixmap(Qt::ReturnByValue);
    EXPECT_TRUE(window->labelWaitSign->isVisible());
    EXPECT_LE(sign.width(), window->labelWaitSign->width());
    EXPECT_LE(sign.height(), window->labelWaitSign->height());
    EXPECT_GE(sign.width(), window->labelWaitSign->width() - 1);
    Shoot("discovering");

    // The device found: the event handler connects with the discovered addresses and password,
    // and the window keeps the addresses only.
    calls.clear();
    Discovered("192.0.2.10", "192.0.2.11", "pw-4821");
    EXPECT_EQ(calls, QStringList({"NetWorkMode:1", "Connect:192.0.2.10|192.0.2.11,0"}));
    EXPECT_EQ(ctrl.connectPassword, "pw-4821");
    EXPECT_EQ(window->discoveredDevice().addresses, (std::vector<std::string>{"192.0.2.10", "192.0.2.11"}));
    EXPECT_TRUE(window->discoveredDevice().password.empty());
    EXPECT_TRUE(window->isWaitSignRunning());

    // Connected: the share page offers sharing for the device, named in UTF-8.
    calls.clear();
    Connected("192.0.2.10", "Salle 4 · Ost");
    ASSERT_TRUE(QtWaitFor([&] { return OnSharePage("pushButtonShare", "Device Connected"); }, 10000));
    EXPECT_EQ(calls.first(), "GetSDKLatestVersion");
    EXPECT_TRUE(calls.contains("SetMouseShape:255"));
    EXPECT_EQ(window->labelConnectID->text(), QString::fromUtf8("Connect: Salle 4 · Ost"));
    EXPECT_EQ(window->pushButtonStop->text(), "Share");
    EXPECT_TRUE(window->pushButtonStop->isEnabled());
    EXPECT_TRUE(config->getIsConnected());
    EXPECT_FALSE(window->isSharing());
    EXPECT_FALSE(window->isWaitSignRunning());
    EXPECT_FALSE(window->m_connectTimer->isActive());
    EXPECT_TRUE(window->labelNumShow1->text().isEmpty());
    Shoot("connected");

    // Share: policy, screen and start go to the SDK; the button waits for the device's answer.
    calls.clear();
    window->pushButtonStop->click();
    EXPECT_EQ(calls, QStringList({"SetPolicy:1,1,1", "SetDisplayScreen:2", "StartSharing"}));
    EXPECT_FALSE(window->pushButtonStop->isEnabled());
    ASSERT_NE(window->m_shareLoadingTimer, nullptr);
    EXPECT_TRUE(window->m_shareLoadingTimer->isActive());
    ASSERT_TRUE(QtWaitFor([&] { return !window->pushButtonStop->icon().isNull(); }));
    // Every frame the animation names is one of the program's pictures.
    for (int frame = 0; frame < 72; ++frame) {
        EXPECT_FALSE(QPixmap(QStringLiteral(":/image/images/loading%1.png").arg(frame)).isNull()) << frame;
    }
    Shoot("share_waiting");

    // The device plays: "Sharing", the stop look, the wait over.
    QSignalSpy audio(window.get(), &MainWindow::signalAudioRecognitionThreadStates);
    Notify(CORVALINK_ON_START_PLAY, 0u, 0u, nullptr);
    ASSERT_TRUE(QtWaitFor([&] { return OnSharePage("pushButtonStop", "Sharing"); }, 10000));
    EXPECT_TRUE(window->isSharing());
    EXPECT_EQ(window->pushButtonStop->text(), "Stop Share");
    EXPECT_EQ(window->labelStop->objectName(), "labelStop");
    EXPECT_FALSE(window->m_shareLoadingTimer->isActive());
    EXPECT_TRUE(window->pushButtonStop->icon().isNull());
    EXPECT_FALSE(window->pushButtonStop->isEnabled()) << "usable again with the re-enable timer";
    ASSERT_FALSE(audio.isEmpty());
    EXPECT_TRUE(audio.last().at(0).toBool()) << "the PC's audio is shared";
    EXPECT_TRUE(window->isVisible());
    Shoot("sharing");

    // Stop, once the button is usable again.
    ASSERT_TRUE(window->m_sendTimer->isActive());
    window->slotTimerSendTimeout();
    ASSERT_TRUE(window->pushButtonStop->isEnabled());
    calls.clear();
    window->pushButtonStop->click();
    EXPECT_EQ(calls, QStringList({"StopSharing"}));
    EXPECT_FALSE(audio.last().at(0).toBool());
    EXPECT_TRUE(window->isSharing()) << "until the device confirms";

    // The stop confirmed: the page offers sharing again.
    Notify(CORVALINK_ON_STOP_RESULT, 0u, 0u, nullptr);
    ASSERT_TRUE(QtWaitFor([&] { return OnSharePage("pushButtonShare", "Device Connected"); }, 10000));
    EXPECT_FALSE(window->isSharing());
    EXPECT_EQ(window->labelStop->objectName(), "labelShare");
    EXPECT_FALSE(window->pushButtonStop->isEnabled());
    EXPECT_TRUE(config->getIsConnected());
    Shoot("share_stopped");

    // The device ends the connection: the code page with its notice over the window.
    QSignalSpy closed(window.get(), &MainWindow::signalCloseWndows);
    calls.clear();
    ASSERT_NO_FATAL_FAILURE(ConnectionEnded(0u, "The connection is terminated by the endpoint", "device_stop"));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(calls.contains("VyraSetNearbySearch:1")) << "the nearby search runs again";
}

// The network lost while sharing: the code page with the network's notice.
TEST_F(NOTIFY_SUITE(NotifyRoadAt, NOTIFY_TEST_DPI), NetworkLossWhileSharing)
{
    QTest::keyClicks(window.get(), QStringLiteral("27182818"));
    Discovered("192.0.2.20", "192.0.2.21", "pw-1");
    Connected("192.0.2.20", "Room 2");
    ASSERT_TRUE(QtWaitFor([&] { return OnSharePage("pushButtonShare", "Device Connected"); }, 10000));
    window->pushButtonStop->click();
    Notify(CORVALINK_ON_START_PLAY, 0u, 0u, nullptr);
    ASSERT_TRUE(QtWaitFor([&] { return window->isSharing(); }, 10000));

    ConnectionEnded(2u, "Corvalink is disconnected. Check your network connection.", "network_lost");
}

} // namespace
