// What the settings-window tests share: a recording SDK controller (its answers set by the test,
// its actions written to one ordered list), a stand-in main window with the slots the dialog's
// signals reach, and the client configuration over the real configuration service.
#ifndef CORVALINK_SETTINGS_TEST_UTIL_H
#define CORVALINK_SETTINGS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Config.h"
#include "SettingDialog.h"
#include "ClientPaths.h"
#include "SettingSnapshots.h"
#include "config_service_env.h"
#include "corvalink_inner_controller.h"
#include "corvalink_sdk_interfaces.h"

namespace settings_test {

using device::vyra::ShareAppScreenInfo;

inline ShareAppScreenInfo Screen(int link, int type, int choice, int x = 0, int width = 1920, bool installed = true)
{
    ShareAppScreenInfo s{};
    s.linkState = link;
    s.x = x;
    s.y = 0;
    s.width = width;
    s.height = 1080;
    s.screenType = static_cast<device::vyra::ShareAppScreenType>(type);
    s.screenTypeChoise = static_cast<device::vyra::ShareAppScreenTypeChoice>(choice);
    s.screenInstalled = installed;
    return s;
}

// The SDK controller as the dialog sees it: answers from the fields, actions recorded in order.
class RecordingController : public device::vyra::ShareServiceController {
public:
    explicit RecordingController(QStringList *calls) : calls_(calls) {}

    bool GetScreenInfo(std::vector<ShareAppScreenInfo> &list) override
    {
        ++screenQueries;
        list = screens;
        return true;
    }
    bool GetScreenThumnail(device::vyra::ShareAppScreenType type, device::vyra::ShareAppRawFormat format,
                           uint32_t width, uint32_t height) override
    {
        *calls_ << QStringLiteral("GetScreenThumnail:%1,%2,%3x%4").arg(type).arg(format).arg(width).arg(height);
        return thumbnailAccepted;
    }
    int IsSupportUltrasoundScan() override { return ultrasound ? 1 : 0; }
    int StartUltrasoundScan() override { return Record("StartUltrasoundScan"); }
    int StopUltrasoundScan() override { return Record("StopUltrasoundScan"); }
    bool IsSupportHardEncoder() override { return hardEncoder; }
    int SetEncodeMode(device::vyra::ShareEncodeMode mode) override
    {
        return Record(QStringLiteral("SetEncodeMode:%1").arg(mode));
    }
    bool IsSupportMouseShape() override { return mouseShape; }
    int SetMouseShape(device::vyra::ShareMouseShape shape) override
    {
        return Record(QStringLiteral("SetMouseShape:%1").arg(shape));
    }
    int GetShareStatus() override { return shareStatus; }
    int Disconnect() override
    {
        Record("Disconnect");
        if (onDisconnect) {
            onDisconnect();
        }
        return 0;
    }
    int SetDisplayScreen(device::vyra::ShareAppScreenType screen) override
    {
        return Record(QStringLiteral("SetDisplayScreen:%1").arg(screen));
    }
    // The connection road's calls that the program's SDK event handler and the window make.
    int Connect(const std::vector<std::string> &addresses, int port, const std::string &password) override
    {
        QStringList list;
        for (const std::string &a : addresses) {
            list << QString::fromStdString(a);
        }
        connectPassword = password;
        return Record(QStringLiteral("Connect:%1,%2").arg(list.join('|')).arg(port));
    }
    int VyraSetNetWorkMode(int mode) override { return Record(QStringLiteral("NetWorkMode:%1").arg(mode)); }
    int GetSDKLatestVersion() override { return Record("GetSDKLatestVersion"); }

    std::vector<ShareAppScreenInfo> screens;
    bool thumbnailAccepted = true;
    bool ultrasound = true;
    bool hardEncoder = true;
    bool mouseShape = true;
    int shareStatus = 0;
    int screenQueries = 0;
    std::function<void()> onDisconnect;
    std::string connectPassword; // the last one handed to Connect

private:
    int Record(const QString &what)
    {
        *calls_ << what;
        return 0;
    }
    QStringList *calls_;
};

// The main window's side of the dialog's signals, written to the same list.
class RecordingMainWindow : public QWidget {
public:
    explicit RecordingMainWindow(QStringList *calls) : calls_(calls)
    {
        setObjectName(QStringLiteral("MainWindow"));
        resize(400, 600);
    }
    void Attach(SettingDialog &d)
    {
        QObject::connect(&d, &SettingDialog::signalKeepScreenOn, this, [this] { *calls_ << "keepScreenOn"; });
        QObject::connect(&d, &SettingDialog::signalShowMatrixDialog, this,
                         [this](uint32_t s) { *calls_ << QStringLiteral("matrix:%1").arg(s); });
        QObject::connect(&d, &SettingDialog::signalDismissUltrasonicShareCode, this, [this] { *calls_ << "dismiss"; });
        QObject::connect(&d, &SettingDialog::signalEnableBtnStop, this, [this](bool on) { stopEnabled.push_back(on); });
        d.setProjectionCodeListHook([this] { *calls_ << "codeList"; });
    }
    std::vector<bool> stopEnabled;

private:
    QStringList *calls_;
};

// The eight share configuration values in id order.
struct ShareValues {
    const char *v[8] = {"2", "0", "1", "1", "0", "0", "0", "0"};
};

inline std::string ShareConfig(ShareConfigId id) { return CorvalinkInnerController::GetInstance()->GetShareConfig(id); }

// A fresh configuration over the given share values and no user file; the controller receives
// the chosen screen as the main window arranges it.
inline Config *StartConfig(const ShareValues &values, device::vyra::ShareServiceController *controller)
{
    vyra::test::StartConfigService();
    Config::deleteSelf();
    for (int id = 0; id < 8; ++id) {
        EXPECT_EQ(0, CorvalinkInnerController::GetInstance()->SetShareConfig(static_cast<ShareConfigId>(id), values.v[id]));
    }
    QFile::remove(vyra::client::ClientPathsGet().userDir + QStringLiteral("APConfig.ini"));
    Config *config = Config::getInstance();
    EXPECT_NE(nullptr, config);
    config->setShareServiceController(controller);
    config->setCurrentLang(0);
    config->setIsConnected(false);
    return config;
}

// The client configuration as a test reaches it: always the live object. A main window saves and
// releases the configuration when it goes, so a pointer kept across a window's end would be left
// dangling; through this the next use loads it anew from the files the window wrote.
class LiveConfig {
public:
    LiveConfig &operator=(Config *) { return *this; }
    Config *operator->() const { return Config::getInstance(); }
    operator Config *() const { return Config::getInstance(); }
};

inline void StopConfig()
{
    Config::getInstance()->setShareServiceController(nullptr);
    Config::deleteSelf();
    QFile::remove(vyra::client::ClientPathsGet().userDir + QStringLiteral("APConfig.ini"));
}

// A settings window over a recording controller and main window, on a fresh configuration.
class SettingsFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qRegisterMetaType<device::vyra::ShareAppScreenType>("ShareAppScreenType");
        qRegisterMetaType<ShareAppScreenInfo>("ShareAppScreenInfo");
    }
    void Start(const ShareValues &values = ShareValues())
    {
        config = StartConfig(values, &ctrl);
        dialog = std::make_unique<SettingDialog>(&main, &ctrl);
        main.Attach(*dialog);
        calls.clear();
    }
    void TearDown() override
    {
        dialog.reset();
        StopConfig();
    }

    QStringList calls;
    RecordingController ctrl{&calls};
    RecordingMainWindow main{&calls};
    std::unique_ptr<SettingDialog> dialog;
    Config *config = nullptr;
};

}  // namespace settings_test

#endif
