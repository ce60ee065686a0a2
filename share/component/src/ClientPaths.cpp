#include "ClientPaths.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <climits>
#include <mutex>

#include "client_paths_internal.h"

namespace vyra {
namespace client {

const char *const kClientFolderName = "Corvalink";

namespace {

QString WithSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/'))) {
        dir += QLatin1Char('/');
    }
    return dir;
}

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
QString XdgBase(const QProcessEnvironment &env, const char *name, const char *homeRelative)
{
    const QString value = env.value(QLatin1String(name));
    if (!value.isEmpty() && value.startsWith(QLatin1Char('/'))) {
        return WithSlash(value);
    }
    QString home = env.value(QStringLiteral("HOME"));
    if (home.isEmpty()) {
        home = QDir::homePath();
    }
    return WithSlash(home) + QLatin1String(homeRelative);
}

QString ProgramFolder()
{
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) {
        return WithSlash(QDir::currentPath());
    }
    buf[n] = '\0';
    return WithSlash(QFileInfo(QString::fromLocal8Bit(buf, static_cast<int>(n))).absolutePath());
}

std::mutex g_lock;
ClientPaths *g_paths = nullptr; // kept for the life of the process

} // namespace

ClientPaths ClientPathsResolve(const QString &programDir, const QProcessEnvironment &env, bool programDirWritable)
{
    ClientPaths p;
    p.programDir = WithSlash(programDir);
    p.configDir = p.programDir + QStringLiteral("config/");
    const QString name = QLatin1String(kClientFolderName);
    if (programDirWritable) {
        p.userDir = p.programDir;
        // Two separators before "ca" as the client always wrote it; the file system reads one.
        p.caDir = p.configDir + QStringLiteral("/ca/");
    } else {
        p.userDir = XdgBase(env, "XDG_CONFIG_HOME", ".config/") + name + QLatin1Char('/');
        p.caDir = XdgBase(env, "XDG_DATA_HOME", ".local/share/") + name + QStringLiteral("/ca/");
    }
    p.logDir = XdgBase(env, "XDG_STATE_HOME", ".local/state/") + name + QStringLiteral("/log/");
    return p;
}

const ClientPaths &ClientPathsGet()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_paths == nullptr) {
        const QString program = ProgramFolder();
        const bool writable = ::access(program.toLocal8Bit().constData(), W_OK) == 0;
        g_paths = new ClientPaths(ClientPathsResolve(program, QProcessEnvironment::systemEnvironment(), writable));
    }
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
