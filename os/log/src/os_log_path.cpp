#include "os_log_path.h"

#include "vyra_os_file.h"
#include "vyra_os_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace oslog {

bool VyraStateDir(std::string *out)
{
    char dir[OS_LOG_PATH_MAX + 1];
    if (OsGetStateDir(dir, static_cast<int>(sizeof dir)) != 0) {
        return false;
    }
    *out = dir;
    return true;
}

bool DefaultLogPath(std::string *out)
{
    std::string dir;
    if (!VyraStateDir(&dir)) {
        std::fprintf(stderr, "error: expand env path failed\n");
        return false;
    }
    std::string program = ProgramName();
    char name[OS_LOG_PATH_MAX + 1];
    int n = std::snprintf(name, sizeof name, "%s_%s.txt", "os_log", program.c_str());
    std::string path = dir + "/os_log/";
    if (program.empty() || n < 0 || static_cast<size_t>(n) >= sizeof name ||
        path.size() + static_cast<size_t>(n) > OS_LOG_PATH_MAX) {
        std::fprintf(stderr, "error: merge processName failed\n");
        return false;
    }
    *out = path + name;
    return true;
}

std::string DefaultCleanRoot()
{
    std::string dir;
    if (!VyraStateDir(&dir)) {
        return std::string();
    }
    return dir + "/vyraui_os_dectect_log";
}

std::string ProgramName()
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        return std::string();
    }
    exe[n] = '\0';
    std::string name = BaseName(exe);
    const std::string suffix = ".exe";
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    return name;
}

bool MakeDirs(const std::string &dir)
{
    if (dir.empty()) {
        return true;
    }
    if (OsMkDirs(dir.c_str(), 0700) != 0) {
        std::fprintf(stderr, "warn: create dir %s failed\n", dir.c_str());
        return false;
    }
    return true;
}

std::string DirName(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string BaseName(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace oslog
