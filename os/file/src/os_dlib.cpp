// Loading libraries by file name and resolving their symbols. The last failure of any
// thread is kept, as "<operation> error: <code>", until the next failure: unlike dlerror()
// a later success does not clear it, so a caller can still report why an earlier step
// failed.

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include <atomic>
#include <mutex>

#include "boundsafe.h"
#include "vyra_os_file.h"

namespace {

std::mutex g_errorLock;
char g_errorText[OS_DLIB_ERR_TEXT_SIZE];
std::atomic<bool> g_failed{false};

void RecordFailure(const char *operation, long code)
{
    (void)dlerror(); // drop the loader's own per-thread text; ours is the record
    std::lock_guard<std::mutex> lock(g_errorLock);
    (void)snprintf_s(g_errorText, sizeof g_errorText, sizeof g_errorText - 1, "%s error: %ld", operation, code);
    g_failed.store(true, std::memory_order_release);
}

} // namespace

extern "C" {

void *OsDLibraryOpen(const char *fileName)
{
    // dlopen(NULL) would hand out the main program: a missing name loads nothing.
    if (fileName == nullptr || fileName[0] == '\0') {
        RecordFailure("dlopen", OS_DLIB_ERR_OPEN);
        return nullptr;
    }
    void *handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        RecordFailure("dlopen", OS_DLIB_ERR_OPEN);
    }
    return handle;
}

void *OsDLibrarySym(void *handle, const char *symbol)
{
    // A null handle would search every loaded library (RTLD_DEFAULT): it finds nothing here.
    if (handle == nullptr || symbol == nullptr) {
        RecordFailure("dlsym", OS_DLIB_ERR_SYM);
        return nullptr;
    }
    (void)dlerror();
    void *address = dlsym(handle, symbol);
    if (address == nullptr) {
        RecordFailure("dlsym", OS_DLIB_ERR_SYM);
    }
    return address;
}

int OsDLibraryClose(void *handle)
{
    if (handle == nullptr || dlclose(handle) != 0) {
        RecordFailure("dlclose", OS_DLIB_ERR_CLOSE);
        return -1;
    }
    return 0;
}

const char *OsDLibraryError(void)
{
    // The record is copied under the lock its writers take into a buffer of the calling
    // thread, so the text a caller holds is whole and changes only when it asks again.
    static thread_local char text[OS_DLIB_ERR_TEXT_SIZE];
    std::lock_guard<std::mutex> lock(g_errorLock);
    if (!g_failed.load(std::memory_order_relaxed)) {
        return nullptr;
    }
    std::memcpy(text, g_errorText, sizeof text);
    return text;
}

int OsDLibraryDir(const void *addr, char *buf, int size)
{
    Dl_info info;
    if (addr == nullptr || buf == nullptr || size <= 0 || dladdr(addr, &info) == 0 ||
        info.dli_fname == nullptr) {
        return -1;
    }
    char real[PATH_MAX];
    if (realpath(info.dli_fname, real) == nullptr) {
        return -1;
    }
    char *slash = std::strrchr(real, '/');
    if (slash == nullptr) {
        return -1;
    }
    size_t len = slash == real ? 1 : static_cast<size_t>(slash - real); // keep "/" for the root
    if (len >= static_cast<size_t>(size)) {
        return -1;
    }
    std::memcpy(buf, real, len);
    buf[len] = '\0';
    return 0;
}

} // extern "C"
