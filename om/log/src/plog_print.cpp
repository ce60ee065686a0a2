/* The service's own diagnostic print, its version and the current user of operation lines. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "boundsafe.h"
#include "plog_internal.h"

namespace {

constexpr uint32_t kPrintLevelStart = 2u;
constexpr uint32_t kPrintLevelMax = 5u;
constexpr size_t kPrintBufLen = 512u;

std::atomic<uint32_t> g_printLevel{kPrintLevelStart};
std::atomic<void (*)(const char *)> g_printSink{nullptr};
char g_currentUser[PLOG_USER_LEN];

const char *BaseName(const char *file)
{
    if (file == nullptr) {
        return "";
    }
    const char *slash = strrchr(file, '/');
    return slash != nullptr ? slash + 1 : file;
}

}  // namespace

extern "C" void PlogPrintf(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    if (g_printLevel.load(std::memory_order_relaxed) < level || format == nullptr) {
        return;
    }
    char msg[kPrintBufLen];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(msg, sizeof(msg), format, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(msg)) {
        (void)strcpy_s(msg, sizeof(msg), "PlogPrintf vsprintf_s func return fail!");
    }
    char out[kPrintBufLen + 128];
    (void)snprintf(out, sizeof(out), "[om log server][%s:%u]%s\n", BaseName(file), line, msg);
    auto sink = g_printSink.load(std::memory_order_acquire);
    if (sink != nullptr) {
        sink(out);
    }
    fputs(out, stdout);
}

extern "C" void PlogSetPrintLevel(uint32_t level)
{
    g_printLevel.store(level > kPrintLevelMax ? kPrintLevelMax : level, std::memory_order_relaxed);
}

extern "C" uint32_t PlogGetPrintLevel(void)
{
    return g_printLevel.load(std::memory_order_relaxed);
}

void PlogSetPrintSinkForTest(void (*sink)(const char *line))
{
    g_printSink.store(sink, std::memory_order_release);
}

extern "C" uint32_t LogServiceGetVersion(char *buf, uint32_t size)
{
    if (buf == nullptr || size < sizeof(PLOG_VERSION)) {
        return PLOG_ERR_PARA;
    }
    return strcpy_s(buf, size, PLOG_VERSION) == EOK ? PLOG_OK : PLOG_ERR_FAIL;
}

extern "C" uint32_t LogSetCurrentUser(const char *user)
{
    memset(g_currentUser, 0, sizeof(g_currentUser));
    if (user == nullptr || strnlen(user, PLOG_USER_LEN) >= PLOG_USER_LEN) {
        return PLOG_ERR_FAIL;
    }
    return strcpy_s(g_currentUser, sizeof(g_currentUser), user) == EOK ? PLOG_OK : PLOG_ERR_FAIL;
}

extern "C" const char *LogGetCurrentUser(void)
{
    return g_currentUser;
}

void PlogPrintResetForTest()
{
    g_printLevel.store(kPrintLevelStart);
    memset(g_currentUser, 0, sizeof(g_currentUser));
}
