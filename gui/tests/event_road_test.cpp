// The road of SDK events to the GUI thread: a worker thread stands in for the SDK's event thread
// and calls the share event handler; the bridge forwards to a stand-in main window that hands
// each result to the GUI thread as the main window does (posted events, queued signals). The GUI
// loop is pumped here; any cross-thread warning of the toolkit fails the test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CustomEvents.h"
#include "NotifyUIEvent.h"
#include "ShareEventHandler.h"
#include "recording_notify_ui.h"
#include "vyra_test_wait.h"

using namespace device::vyra;

namespace {

std::mutex g_warnLock;
std::vector<std::string> *g_warnings = new std::vector<std::string>(); // outlives the threads

void WarningCatcher(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        std::lock_guard<std::mutex> lock(g_warnLock);
        g_warnings->push_back(msg.toStdString());
    }
}

// Stands in for the main window: lives on the GUI thread, called on the event thread.
class WindowStandIn : public QObject, public RecordingNotifyUI {
    Q_OBJECT

public:
    void HandleConnectResult(DeviceInfo *info) override
    {
        if (info != nullptr) {
            QCoreApplication::postEvent(this, new ConnectResultEvent(info->siteName));
        }
    }
    void HandleDisConnectResult() override
    {
        emit signalQuit();
        QCoreApplication::postEvent(this, new DisconnectResultEvent());
    }
    void HandleError(ShareAppErr code) override { QCoreApplication::postEvent(this, new ErrorEvent(code)); }
    void HandUpdateCodeList(std::vector<std::string> codes) override
    {
        QStringList list;
        for (const std::string &c : codes) {
            list << QString::fromStdString(c);
        }
        QCoreApplication::postEvent(this, new UpdateCodeListEvent(list));
    }
    void HandleUpdateSpeakerVolumeNotify(int volume) override { emit signalSetVolume(volume); }

    bool event(QEvent *e) override
    {
        const int t = e->type();
        std::string seen;
        if (t == ConnectResultEvent::eventType()) {
            seen = "connect:" + static_cast<ConnectResultEvent *>(e)->getData();
        } else if (t == DisconnectResultEvent::eventType()) {
            seen = "disconnect";
        } else if (t == ErrorEvent::eventType()) {
            seen = "error:" + std::to_string(static_cast<ErrorEvent *>(e)->getData());
        } else if (t == UpdateCodeListEvent::eventType()) {
            seen = "codes:" + static_cast<UpdateCodeListEvent *>(e)->getData().join(',').toStdString();
        } else {
            return QObject::event(e);
        }
        record(seen);
        return true;
    }

    void record(const std::string &what)
    {
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        delivered.push_back(what);
    }

    std::vector<std::string> delivered;
    bool onGuiThread = true;

signals:
    void signalQuit();
    void signalSetVolume(int volume);
};

class Controller : public device::vyra::ShareServiceController {
public:
    int Connect(const std::vector<std::string> &, int, const std::string &) override { return 0; }
    int GetSDKLatestVersion() override { return 0; }
};

TEST(EventRoad, ResultsReachTheGuiThreadInIssueOrderWithTheirOwnData)
{
    QtMessageHandler old = qInstallMessageHandler(WarningCatcher);
    WindowStandIn window;
    QObject receiver; // a GUI-thread object receiving the window's signals, queued
    QObject::connect(&window, &WindowStandIn::signalQuit, &receiver, [&] { window.record("signalQuit"); },
                     Qt::QueuedConnection);
    QObject::connect(&window, &WindowStandIn::signalSetVolume, &receiver,
                     [&](int v) { window.record("volume:" + std::to_string(v)); }, Qt::QueuedConnection);
    NotifyUIEvent bridge;
    Controller controller;
    ShareEventHandler handler(&bridge, &controller);
    bridge.setMainWindow(&window);

    std::thread sdk([&] {
        {
            DeviceInfo dev{};
            dev.siteName = "Board Room";
            handler.OnConnectResult(&dev);
        } // the record is gone once the call returned
        RemoteServiceStatus status{};
        status.volume = 12;
        handler.OnRemoteServiceStatusChangedNotify(&status, 4);
        handler.OnError(static_cast<ShareAppErr>(16), "", nullptr);
        std::vector<RemoteDeviceInfo> devices(2);
        devices[0].castCode = "111111";
        devices[1].castCode = "222222";
        handler.OnNearBySearchResult(2, devices);
        handler.OnDisconnectResult(0);
    });
    sdk.join();
    ASSERT_TRUE(vyra::test::WaitFor(
        [&] {
            QCoreApplication::processEvents();
            return window.delivered.size() == 6;
        },
        10000));
    EXPECT_EQ(window.delivered, (std::vector<std::string>{"connect:Board Room", "volume:12", "error:16",
                                                           "codes:111111,222222", "signalQuit", "disconnect"}));
    EXPECT_TRUE(window.onGuiThread);
    qInstallMessageHandler(old);
    std::lock_guard<std::mutex> lock(g_warnLock);
    EXPECT_TRUE(g_warnings->empty()) << g_warnings->front();
}

} // namespace

#include "event_road_test.moc"
