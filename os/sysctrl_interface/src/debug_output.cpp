// The OS layer's registered debug output.

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "boundsafe.h"
#include "sysctrl_internal.h"
#include "vyra_os_sysctrl.h"

namespace {

// Set once, read on every call without a lock.
std::atomic<OsDebugFunc> g_debugFunc{nullptr};

// The level is unsigned, so the one upper bound covers every bad value: 4 gives "FATAL", 5 gives
// "UNKNOWN".
const char *LevelName(uint32_t level)
{
    static const char *const kNames[] = {"DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    if (level < sizeof(kNames) / sizeof(kNames[0])) {
        return kNames[level];
    }
    return OS_DEBUG_LEVEL_UNKNOWN_NAME;
}

// Source paths come with either separator; only the file's own name is printed.
const char *BaseName(const char *file)
{
    if (file == nullptr) {
        return "";
    }
    // Points into the caller's string and moves past each separator, so "a/b\c.cpp" ends at
    // "c.cpp" and a path ending in a separator gives an empty name.
    const char *base = file;
    for (const char *p = file; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            base = p + 1;
        }
    }
    return base;
}

}  // namespace

extern "C" uint32_t OsRegDebugFunc(OsDebugFunc fn)
{
    if (fn == nullptr) {
        SYSCTRL_LOG(OS_LOG_ERROR, "invalid param");
        return OS_SYSCTRL_ERR_PARAM;
    }
    // The exchange overwrites its expected value when it fails, so a local stands in for the null.
    OsDebugFunc none = nullptr;
    (void)g_debugFunc.compare_exchange_strong(none, fn);
    return OS_SYSCTRL_OK;
}

extern "C" void OsDebugLog(const char *file, uint32_t line, uint32_t level, const char *fmt, ...)
{
    // Loaded once, so the null check and the calls below use the same pointer.
    OsDebugFunc fn = g_debugFunc.load();
    if (fn == nullptr) {
        return;
    }
    char buf[OS_DEBUG_BUF_LEN];
    int prefixLen = sprintf_s(buf, sizeof(buf), "<FILE: %s LINE:%4u> <%s> ", BaseName(file), line,
                              LevelName(level));
    if (prefixLen < 0) {
        fn(level, "OsDebugLog sprintf_s func return fail!");
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    // Writes from the prefix's NUL onwards, with only the space left in buf.
    int msgLen = vsprintf_s(buf + prefixLen, sizeof(buf) - static_cast<size_t>(prefixLen), fmt, ap);
    va_end(ap);
    if (msgLen < 0) {
        fn(level, "OsDebugLog vsprintf_s func return fail!");
        // Cuts off whatever the failed formatting left, so the second call gets the prefix alone.
        buf[prefixLen] = '\0';
    }
    fn(level, buf);
}
