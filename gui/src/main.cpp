// The client program's entry.
#include <QApplication>
#include <QFile>

#include <memory>

#include "LogHandler.h"
#include "NotifyUIEvent.h"

namespace {

// The bridge lives as long as the process: SDK notifications may arrive until the very end.
std::shared_ptr<NotifyUIEvent> g_notifyUI;

} // namespace

int main(int argc, char *argv[])
{
    QFile::setPermissions(vyra::client::LogFilePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    qInstallMessageHandler(outputMessage);
    QApplication app(argc, argv);
    g_notifyUI = std::make_shared<NotifyUIEvent>();
    return 0;
}
