// The main window over a recording controller and the client configuration on the real
// configuration service, with a private session bus and screen saver for the whole program.
#ifndef CORVALINK_MAINWINDOW_ROAD_FIXTURE_H
#define CORVALINK_MAINWINDOW_ROAD_FIXTURE_H

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <functional>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "MainWindow.h"
#include "private_screensaver.h"
#include "settings_test_util.h"
#include "vyra_test_qt.h"

namespace road_test {

using namespace settings_test;
using namespace device::vyra;
using vyra::test::QtWaitFor;

// The bus library keeps the first session bus address it reads: the program has one private bus
// and screen saver, up before the first test and stopped after the last window has gone.
class SessionBus : public ::testing::Environment {
public:
    void SetUp() override
    {
        bus = std::make_unique<vyra::test::PrivateBus>();
        ASSERT_TRUE(bus->Start());
        saver = std::make_unique<vyra::test::ScreenSaverService>();
        ASSERT_TRUE(saver->Start());
    }
    void TearDown() override
    {
        saver.reset();
        bus.reset(); // the daemon goes with it
    }
    std::unique_ptr<vyra::test::PrivateBus> bus;
    std::unique_ptr<vyra::test::ScreenSaverService> saver;
};
// The program's one bus, registered before the tests start.
inline SessionBus &Bus()
{
    static SessionBus *const bus = static_cast<SessionBus *>(::testing::AddGlobalTestEnvironment(new SessionBus));
    return *bus;
}
inline const bool g_busRegistered = (Bus(), true);

// Records the session calls beside the settings' recording controller's own.
class Controller : public RecordingController {
public:
    explicit Controller(QStringList *calls) : RecordingController(calls), calls_(calls) {}
    int StopSharing() override { return Record("StopSharing"); }
    int StartSharing() override
    {
        Record("StartSharing");
        return startResult;
    }
    int startResult = 0;
    int SetPolicy(device::vyra::SharePolicy &p) override
    {
        return Record(QStringLiteral("SetPolicy:%1,%2,%3").arg(p.shareQuality).arg(p.isShareAudio).arg(p.isCompatibility));
    }
    int Destory() override { return Record("Destory"); }
    int VyraSetNearbySearch(std::vector<int> values) override
    {
        return Record(QStringLiteral("VyraSetNearbySearch:%1").arg(values.empty() ? -1 : values[0]));
    }
    int SetTLS(ShareTlsInfo &tls) override { return Record(QStringLiteral("SetTLS:%1").arg(tls.tlsVersion)); }
    int Discover(const std::string &code, const std::string &address, int port) override
    {
        return Record(QStringLiteral("Discover:%1,%2,%3")
                          .arg(QString::fromStdString(code), QString::fromStdString(address))
                          .arg(port));
    }

private:
    int Record(const QString &what)
    {
        *calls_ << what;
        return 0;
    }
    QStringList *calls_;
};

class TestWindow : public MainWindow {
public:
    explicit TestWindow(ShareServiceController *c) : MainWindow(c, nullptr) {}
    // A window a test leaves on the share page would, as it goes, wait out its whole bound for
    // the recording controller's disconnect result, which never comes: the test is over, so it
    // waits for nothing. A test that checks the exit calls exitProtect itself.
    ~TestWindow() override { m_exitWaitMs = 0; }
    using MainWindow::closeEvent;
    using MainWindow::m_exitWaitMs;
    using MainWindow::m_isExitDialogShown;
    using MainWindow::m_isMirroring;
    using MainWindow::m_isSharing;
    using MainWindow::m_sessionWatch;
    using MainWindow::m_ultrasoundCode;
    using MainWindow::dealUpdateCodeList;
    using MainWindow::showUltrasonicShareCode;
    using MainWindow::codeListGeometry;
    using MainWindow::applyConnectLabel;
    using MainWindow::m_sendTimer;
    using MainWindow::m_connectTimer;
    using MainWindow::stopWaitSign;
    using MainWindow::m_openMulticastDiagnosis;
    using MainWindow::m_checkDeviceInfoDialog;
    using MainWindow::m_shareLoadingTimer;
    using MainWindow::stopShareLoading;
    using MainWindow::discoveredDevice;
    using MainWindow::isWaitSignRunning;
    double Rate() const { return m_appliedRate; }
};

// Answers the modal dialog of type D that the next operation opens: once it shows, `answer` runs
// on it. True in *seen once it was found.
template <typename D>
void AnswerModal(bool *seen, std::function<void(D *)> answer)
{
    QTimer::singleShot(0, [seen, answer] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<D *>(w);
            if (dialog != nullptr && dialog->isVisible()) {
                *seen = true;
                answer(dialog);
            }
        }
    });
}

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Bus().saver, nullptr);
        config = StartConfig(ShareValues(), &ctrl);
        ASSERT_NE(config, nullptr);
    }
    void TearDown() override
    {
        window.reset();
        StopConfig();
    }
    void Build()
    {
        window = std::make_unique<TestWindow>(&ctrl);
        calls.clear();
    }
    // The bus calls the screen saver recorded since the last look.
    std::vector<std::string> SaverCallsSince(size_t &seen)
    {
        std::vector<std::string> all = Bus().saver->Calls();
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())), all.end());
        seen = all.size();
        return fresh;
    }
    static bool Contains(const std::vector<std::string> &lines, const std::string &text)
    {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
    }

    QStringList calls;
    Controller ctrl{&calls};
    LiveConfig config;
    std::unique_ptr<TestWindow> window;
};

} // namespace road_test

#endif
