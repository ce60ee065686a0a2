/*
 * Converts the folder rule shared with the SDK to QString paths and keeps one result for the whole
 * process. The first request resolves the real program folder and environment under a lock, and
 * later requests return the same object. The setter can fill that object beforehand or overwrite
 * it afterwards.
 */
#include "ClientPaths.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <mutex>
#include <string>

#include "client_folders.h"
#include "client_paths_internal.h"

namespace vyra {
namespace client {

const char *const kClientFolderName = kClientFoldersName;

namespace {

// Local 8-bit text is used in both directions, matching the toLocal8Bit calls that feed the rule.
QString Q(const std::string &text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<int>(text.size()));
}

std::mutex g_lock;
ClientPaths *g_paths = nullptr; // kept for the life of the process

} // namespace

ClientPaths ClientPathsResolve(const QString &programDir, const QProcessEnvironment &env, bool programDirWritable)
{
    // The rule is the one the SDK uses too.
    const ClientFolders f = ClientFoldersResolve(
        programDir.toLocal8Bit().toStdString(),
        [&env](const char *name) { return env.value(QLatin1String(name)).toLocal8Bit().toStdString(); },
        programDirWritable);
    ClientPaths p;
    p.programDir = Q(f.programDir);
    p.configDir = Q(f.configDir);
    p.userDir = Q(f.userDir);
    p.caDir = Q(f.caDir);
    p.logDir = Q(f.logDir);
    return p;
}

const ClientPaths &ClientPathsGet()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_paths == nullptr) {
        const QString program = Q(ClientProgramFolder());
        // Writability is probed once, at the first request, so a later permission change does not
        // move the folders.
        const bool writable = ::access(program.toLocal8Bit().constData(), W_OK) == 0;
        g_paths = new ClientPaths(ClientPathsResolve(program, QProcessEnvironment::systemEnvironment(), writable));
    }
    // The reference stays usable after the lock is released because the object is overwritten in
    // place and not deleted.
    return *g_paths;
}

void ClientPathsSetForTest(const ClientPaths &paths)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_paths == nullptr) {
        g_paths = new ClientPaths(paths);
    } else {
        *g_paths = paths;
    }
}

bool ClientPathsMakeDir(const QString &dir)
{
    return QDir().mkpath(dir) && QFileInfo(dir).isDir();
}

} // namespace client
} // namespace vyra
