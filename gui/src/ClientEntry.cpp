// The client program's start, run and end.
#include "ClientEntry.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLoggingCategory>
#include <QMetaType>
#include <QPointer>
#include <QSysInfo>

#include <cstdint>
#include <memory>
#include <new>

#include "AccompanyingThread.h"
#include "AppLook.h"
#include "Config.h"
#include "LogHandler.h"
#include "MainWindow.h"
#include "NotifyUIEvent.h"
#include "ShareEventHandler.h"
#include "TipDialogs.h"
#include "WidgetMap.h"
#include "corvalink_sdk_interfaces.h"
#include "vyra_desktop.h"

namespace vyra {
namespace client {

namespace {

// The bridge lives as long as the process: SDK notifications may arrive until the very end.
std::shared_ptr<NotifyUIEvent> g_notifyUI;

// The program file's folder: read from the process itself, never from the arguments.
QString ProgramFile()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

int InitCorvalinkSdk(device::vyra::ShareServiceController *controller)
{
    qInfo() << "InitCorvalinkSdk enter";
    device::vyra::LogInfo log{LogFolderPath().toStdString(), 4, true};
    (void)controller->SetLog(log);
    device::vyra::AppInfo app;
    const QString host = QSysInfo::machineHostName();
    app.appId = ClientAppId(host);
    if (!host.isEmpty()) {
        qInfo().noquote() << "appInfo.appId:" << host.left(host.size() / 2) + QStringLiteral("***");
    }
    app.appExtra = "1024";
    g_notifyUI = std::make_shared<NotifyUIEvent>();
    QElapsedTimer took;
    took.start();
    // The handler stays with the SDK for the life of the process.
    auto *handler = new (std::nothrow) ShareEventHandler(g_notifyUI.get(), controller);
    const int ret = handler != nullptr ? controller->Create(app, handler) : -1;
    qInfo() << "Init sdk ret=" << ret << "init time =" << took.elapsed();
    return ret;
}

// Messages of later copies arrive on the instance's own thread; the window is brought to the
// front on the GUI thread. The receiver is joined before this object and the window go.
struct Activation {
    QPointer<MainWindow> window;
    static void Received(void *ctx, const char *text, size_t length)
    {
        auto *self = static_cast<Activation *>(ctx);
        const QString message = QString::fromUtf8(text, static_cast<int>(length));
        QMetaObject::invokeMethod(
            qApp,
            [self, message] {
                qInfo() << "messageReceived:" << message;
                if (MainWindow *w = self->window.data()) {
                    w->showNormal();
                    w->raise();
                    w->activateWindow();
                }
            },
            Qt::QueuedConnection);
    }
};

// The resource monitor ends before the application object: its wait is bounded, so a script
// that hangs cannot hold the program's end.
void StopMonitor(ResMonitor &monitor, unsigned long waitMs)
{
    monitor.stop();
    if (!monitor.wait(waitMs)) {
        qWarning() << "resource monitor did not end in" << waitMs << "ms";
    }
}

} // namespace

std::string ClientAppId(const QString &hostName)
{
    return hostName.isEmpty() ? std::string("Corvalink Windows") : hostName.toStdString();
}

int RunClient(int argc, char *argv[], const ClientEntryParts &parts)
{
    LogStandardOutputAside(LogFolderPath());
    // The program folder: its bundled plugins (when shipped) and the current folder.
    const QString programDir = QFileInfo(ProgramFile()).absolutePath();
    const QString plugins = programDir + QStringLiteral("/plugins_5_15_17");
    if (QFileInfo(plugins).isDir()) {
        QCoreApplication::addLibraryPath(plugins);
    }
    QDir::setCurrent(programDir);

    // Pictures keep their own pixels on a screen the toolkit scales (2 device pixels a point): an
    // icon with a large size is drawn from it, not from a small one blown up.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    // Every window carries the program's icon (a window without one shows the desktop's generic
    // icon in the task bar and the window switcher), at each size the icon file holds.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":image/images/100.ico")));
    InstallWidgetMap(app);
    VyraDeskInstance *instance = nullptr;
    if (VyraDeskInstanceCreate(parts.instanceName, &instance) != VYRA_DESK_OK) {
        instance = nullptr;
    }
    auto endInstance = [&instance] {
        VyraDeskInstanceDestroy(instance);
        instance = nullptr;
    };
    if (instance != nullptr && VyraDeskInstanceIsRunning(instance) == 1) {
        (void)VyraDeskInstanceSend(instance, "activate_window", 5000);
        endInstance();
        return 0;
    }

    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    QLoggingCategory::defaultCategory()->setEnabled(QtInfoMsg, true);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, false);
    qInstallMessageHandler(outputMessage);
    QFile::setPermissions(LogFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    QApplication::setQuitOnLastWindowClosed(false);
    qInfo().noquote() << QStringLiteral("<---------------------------------Date : %1,  Time : %2"
                                        "--------------------------------->")
                             .arg(QLatin1String(__DATE__), QLatin1String(__TIME__));

    device::vyra::ShareServiceController *controller = parts.controller ? parts.controller() : nullptr;
    if (controller == nullptr || InitCorvalinkSdk(controller) != 0) {
        endInstance();
        return 0;
    }

    // The style sheet and both catalogues; the configuration is readable once the SDK runs.
    const int language = static_cast<int>(Config::getInstance()->getConfigData().language);
    const int current = language == CORVALINK_LANGUAGE_CHINESE ? CORVALINK_LANGUAGE_CHINESE : CORVALINK_LANGUAGE_ENGLISH;
    InstallAppLook(app, language);

    if (instance != nullptr && VyraDeskInstanceIsRunning(instance) == 1 &&
        VyraDeskInstanceSend(instance, "Wake up!", 10000) == 1) {
        endInstance();
        return 0;
    }

    VyraDeskGuard *guard = nullptr;
    if (VyraDeskGuardCreate(parts.machineGuardName, &guard) != VYRA_DESK_OK) {
        qInfo() << "another session runs the program";
        MultipleUserProtectionTipsDialog notice(nullptr);
        notice.exec();
        endInstance();
        return 0;
    }

    qRegisterMetaType<uint32_t>("uint32_t");
    int result = 0;
    {
        MainWindow window(controller, nullptr);
        ResMonitor monitor;
        monitor.start(QThread::InheritPriority);
        g_notifyUI->setMainWindow(&window);
        Config::getInstance()->setShareServiceController(controller);
        Config::getInstance()->setCurrentLang(current);
        Activation activation;
        activation.window = &window;

        // The SDK session ends before the window goes (the window's own end finds it ended):
        // one Destory, then the controller released when the program owns it.
        auto endSdk = [&window, &parts] {
            window.exitProtect();
            if (parts.releaseController) {
                window.releaseController();
            }
        };
        if (!window.checkPrivacyAndInit()) {
            qInfo() << "checkPrivacyAndInit is false";
            window.slotExit();
            endSdk();
            endInstance();
            g_notifyUI->setMainWindow(nullptr);
            StopMonitor(monitor, parts.monitorWaitMs);
            VyraDeskGuardClose(guard);
            return 0;
        }
        window.show();
        if (instance != nullptr) {
            (void)VyraDeskInstanceReceive(instance, &Activation::Received, &activation);
        }
        result = QApplication::exec();
        qInfo() << "*------------------ main exit -----------------  return value :" << result;
        endSdk();
        // No later copy reaches a window that is going, and the name is free for a restart.
        endInstance();
        g_notifyUI->setMainWindow(nullptr);
        StopMonitor(monitor, parts.monitorWaitMs);
    }
    VyraDeskGuardClose(guard);
    if (result == kRestartCode) {
        const QByteArray self = ProgramFile().toLocal8Bit();
        if (VyraDeskStartDetached(self.constData(), nullptr, nullptr) != 0) {
            qWarning() << "restart failed:" << self;
        }
    }
    qInfo() << "EndApp!";
    return 0;
}

} // namespace client
} // namespace vyra
