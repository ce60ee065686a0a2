// Removal of stray and oversized files from the detection-log directory.
#include "vyra_os_log.h"

#include "os_log_path.h"
#include "vyra_os_file.h"
#include "vyra_os_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Files kept by the size rule are at most a full log file plus its begin marker and slack.
constexpr long long kCleanSizeLimit = 2097412;
constexpr size_t kPathBuf = 4096;

OsMutex g_rootMutex = OS_MUTEX_INITIALIZER;
std::string *g_cleanRoot = nullptr; // null: the default under the state directory

bool EndsWith(const char *name, const char *suffix)
{
    size_t n = std::strlen(name);
    size_t s = std::strlen(suffix);
    return n >= s && std::memcmp(name + n - s, suffix, s) == 0;
}

bool ShouldRemove(const char *name, long long size)
{
    size_t len = std::strlen(name);
    if (EndsWith(name, ".txt") && len >= 5) {
        return false;
    }
    char last = name[len - 1];
    return (last >= '2' && last <= '9') || size > kCleanSizeLimit;
}

void CleanDir(const char *dir)
{
    OsDir *stream = OsOpenDir(dir);
    if (stream == nullptr) {
        return;
    }
    while (OsDirent *entry = OsReadDir(stream)) {
        const char *name = entry->d_name;
        if (name == nullptr || name[0] == '.' || name[0] == '\0') {
            continue;
        }
        char path[kPathBuf];
        int n = std::snprintf(path, sizeof path, "%s/%s", dir, name);
        if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
            std::printf("snprintf_s error: %d \n", n < 0 ? n : -1);
            continue;
        }
        // Links are not followed: a link must not lead the walk out of the directory.
        struct stat st;
        if (lstat(path, &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            CleanDir(path);
        } else if (S_ISREG(st.st_mode) && ShouldRemove(name, static_cast<long long>(st.st_size))) {
            OsRemove(path);
        }
    }
    OsCloseDir(stream);
}

} // namespace

extern "C" int OsSetCleanLogRoot(const char *dir, uint32_t len)
{
    if (dir == nullptr || len == 0 || len > OS_LOG_PATH_MAX) {
        return 1;
    }
    size_t n = strnlen(dir, len);
    if (n == 0) {
        return 1;
    }
    std::string *root = new (std::nothrow) std::string();
    if (root == nullptr) {
        return 1;
    }
    try {
        root->assign(dir, n);
    } catch (const std::bad_alloc &) {
        delete root;
        return 1;
    }
    OsMutexLock(&g_rootMutex);
    std::string *old = g_cleanRoot;
    g_cleanRoot = root;
    OsMutexUnLock(&g_rootMutex);
    delete old;
    return 0;
}

extern "C" void CleanOldLogFile(void)
{
    try {
        std::string root;
        OsMutexLock(&g_rootMutex);
        if (g_cleanRoot != nullptr) {
            root = *g_cleanRoot;
        }
        OsMutexUnLock(&g_rootMutex);
        if (root.empty()) {
            root = oslog::DefaultCleanRoot();
        }
        while (root.size() > 1 && root.back() == '/') {
            root.pop_back();
        }
        if (!root.empty()) {
            CleanDir(root.c_str());
        }
    } catch (const std::bad_alloc &) {
    }
}
