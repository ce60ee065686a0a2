// The client program's entry.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>

#include <memory>
#include <new>

#include "AppLook.h"
#include "Config.h"
#include "LogHandler.h"
#include "MiniDump.h"
#include "NotifyUIEvent.h"
#include "ShareEventHandler.h"
#include "corvalink_sdk_interfaces.h"

namespace {

// The bridge lives as long as the process: SDK notifications may arrive until the very end.
std::shared_ptr<NotifyUIEvent> g_notifyUI;

// Creates the SDK with the bridge as the receiver of its events; its result, -1 when the
// handler could not be made. The handler stays with the SDK for the life of the process.
int InitCorvalinkSdk(device::vyra::ShareServiceController *controller)
{
    qInfo() << "InitCorvalinkSdk enter";
    device::vyra::LogInfo log{vyra::client::LogFolderPath().toStdString(), 4, true};
    (void)controller->SetLog(log);
    device::vyra::AppInfo app;
    const QString host = QHostInfo::localHostName();
    if (host.isEmpty()) {
        app.appId = "Corvalink Windows";
    } else {
        app.appId = host.toStdString();
        qInfo() << "appInfo.appId:" << host.left(host.size() / 2) + QStringLiteral("***");
    }
    app.appExtra = "1024";
    QElapsedTimer took;
    took.start();
    auto *handler = new (std::nothrow) ShareEventHandler(g_notifyUI.get(), controller);
    const int ret = handler != nullptr ? controller->Create(app, handler) : -1;
    qInfo() << "Init sdk ret=" << ret << "init time =" << took.elapsed();
    return ret;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything else can crash: a crash from here on leaves a dump in the program's log folder.
    MiniDump::setCrashFilter(true);

    QFile::setPermissions(vyra::client::LogFilePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    qInstallMessageHandler(outputMessage);
    QApplication app(argc, argv);
    g_notifyUI = std::make_shared<NotifyUIEvent>();

    // The SDK comes before the configuration: the configuration's start-up migration moves the
    // user's old settings into the SDK's share configuration, which is reachable only once
    // Create has booted the services. Read earlier, every start would fail that move.
    device::vyra::ShareServiceController *controller = device::vyra::ShareServiceController::GetInstance();
    if (controller == nullptr || InitCorvalinkSdk(controller) != 0) {
        return 0;
    }

    // The look and languages follow the configuration's language setting.
    const int language = static_cast<int>(Config::getInstance()->getConfigData().language);
    vyra::client::InstallAppLook(app, language);
    // The settings window asks for a restart only when a saved language differs from this one.
    Config::getInstance()->setCurrentLang(language == CORVALINK_LANGUAGE_CHINESE ? CORVALINK_LANGUAGE_CHINESE
                                                                                 : CORVALINK_LANGUAGE_ENGLISH);
    return 0;
}
