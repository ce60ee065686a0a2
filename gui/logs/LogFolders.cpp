#include "LogFolders.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

#include "ClientPaths.h"
#include "client_folders.h"

namespace logs {

namespace {

std::mutex g_lock;
QString g_testFolder; // set by tests only

} // namespace

void SetDataFolderForTest(const QString &folder)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_testFolder = folder;
}

QString DataFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_testFolder.isEmpty()) {
            return g_testFolder;
        }
    }
    // The GUI log folder is "<data>/log/"; its parent is the data folder.
    return QFileInfo(QDir::cleanPath(vyra::client::ClientPathsGet().logDir)).path();
}

QString LogFolder()
{
    return DataFolder() + QStringLiteral("/log");
}

QString TempFolder()
{
    return DataFolder() + QStringLiteral("/tmplog");
}

QString ArchiveFolder()
{
    return DataFolder() + QStringLiteral("/CorvalinkLog");
}

QString UploadFolder()
{
    return DataFolder() + QStringLiteral("/CorvalinkLog2Upload/");
}

QString ServiceLogFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_testFolder.isEmpty()) {
            return g_testFolder + QStringLiteral("/sdklog/vyralog/logout");
        }
    }
    return QString::fromStdString(vyra::client::ClientFoldersOfProcess().sdkLogDir) + QStringLiteral("vyralog/logout");
}

QString DiagnosisResultFile()
{
    // The diagnostics service's own name for it, in the log root the program gave the services.
    const QString name = QStringLiteral("IntelligentDiagnosisResult.json");
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_testFolder.isEmpty()) {
            return g_testFolder + QStringLiteral("/sdklog/") + name;
        }
    }
    return QString::fromStdString(vyra::client::ClientFoldersOfProcess().sdkLogDir) + name;
}

} // namespace logs
