/*
 * Works out the folders the client uses, as strings ending in a slash, and creates none of them.
 * ClientFoldersOfProcess collects the executable's folder, whether it can be written and an
 * environment lookup, then passes them to ClientFoldersResolve. A writable program folder holds
 * the user, ca and SDK log folders; otherwise these move to per-user XDG folders.
 */
#include "client_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace vyra {
namespace client {

namespace {

std::string WithSlash(std::string dir)
{
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

std::string HomeFolder(const ClientEnvLookup &env)
{
    std::string home = env("HOME");
    if (!home.empty()) {
        return home;
    }
    // No HOME: the account's own folder, as the toolkit's home lookup does.
    std::vector<char> buf(16384);
    struct passwd pw;
    struct passwd *found = nullptr;
    // The call also returns 0 when the account has no entry, leaving found null, so both are
    // tested. pw_dir points into buf; the returned string copies it before buf is freed.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else HOME + fallback.
std::string XdgBase(const ClientEnvLookup &env, const char *name, const char *homeRelative)
{
    const std::string value = env(name);
    // A relative value counts as unset: XDG_STATE_HOME=state with HOME=/home/u gives
    // /home/u/.local/state/.
    if (!value.empty() && value[0] == '/') {
        return WithSlash(value);
    }
    return WithSlash(HomeFolder(env)) + homeRelative;
}

std::string CurrentFolder()
{
    char buf[PATH_MAX + 1];
    if (getcwd(buf, sizeof(buf)) == nullptr) {
        return "./";
    }
    return WithSlash(buf);
}

} // namespace

ClientFolders ClientFoldersResolve(const std::string &programDir, const ClientEnvLookup &env,
                                   bool programDirWritable)
{
    ClientFolders f;
    f.programDir = WithSlash(programDir);
    f.configDir = f.programDir + "config/";
    const std::string name = kClientFoldersName;
    // Needed in both branches, since logDir lies here even when the program folder is writable.
    const std::string state = XdgBase(env, "XDG_STATE_HOME", ".local/state/") + name + "/";
    if (programDirWritable) {
        f.userDir = f.programDir;
        // Two separators before "ca" as the client always wrote it; the file system reads one.
        f.caDir = f.configDir + "/ca/";
        f.sdkLogDir = f.programDir + "log/";
    } else {
        f.userDir = XdgBase(env, "XDG_CONFIG_HOME", ".config/") + name + "/";
        f.caDir = XdgBase(env, "XDG_DATA_HOME", ".local/share/") + name + "/ca/";
        f.sdkLogDir = state + "sdklog/";
    }
    f.logDir = state + "log/";
    return f;
}

std::string ClientProgramFolder()
{
    char buf[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) {
        return CurrentFolder();
    }
    // readlink writes no terminating null, so the length must come from n.
    std::string path(buf, static_cast<size_t>(n));
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos) {
        return CurrentFolder();
    }
    // The root folder keeps its slash.
    path.resize(cut + 1);
    return path;
}

ClientFolders ClientFoldersOfProcess()
{
    const std::string program = ClientProgramFolder();
    const bool writable = access(program.c_str(), W_OK) == 0;
    return ClientFoldersResolve(
        program,
        [](const char *name) {
            // An unset variable becomes an empty string, which the resolver treats as absent;
            // building std::string from null is undefined.
            const char *value = getenv(name);
            return std::string(value != nullptr ? value : "");
        },
        writable);
}

} // namespace client
} // namespace vyra
