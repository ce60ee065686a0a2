// The client program's entry.
#include <QApplication>
#include <QFile>

#include <memory>

#include "AppLook.h"
#include "Config.h"
#include "LogHandler.h"
#include "MiniDump.h"
#include "NotifyUIEvent.h"

namespace {

// The bridge lives as long as the process: SDK notifications may arrive until the very end.
std::shared_ptr<NotifyUIEvent> g_notifyUI;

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

    // The configuration is first read here, once the SDK's settings can be reached: its start-up
    // migration writes through them. The look and languages follow its language setting.
    vyra::client::InstallAppLook(app, static_cast<int>(Config::getInstance()->getConfigData().language));
    return 0;
}
