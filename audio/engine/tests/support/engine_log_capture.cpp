// A capturing stand-in for the engine's log entry points (see engine_log_capture.h). The engine
// library itself links the real ones.
#include "engine_log_capture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "audm_log.h"

namespace audtest {
namespace {

struct Store {
    std::mutex mu;
    std::vector<LogLine> lines;
    std::function<void(const LogLine &)> hook;
};
Store &S()
{
    static Store *s = new Store;
    return *s;
}

void Keep(const char *module, uint32_t level, const char *format, va_list ap)
{
    char text[1024];
    (void)vsnprintf(text, sizeof(text), format, ap);
    LogLine line{module, level, text};
    std::function<void(const LogLine &)> hook;
    {
        std::lock_guard<std::mutex> lock(S().mu);
        if (S().lines.size() < 100000u) {
            S().lines.push_back(line);
        }
        hook = S().hook;
    }
    if (hook) {
        hook(line);
    }
}

}  // namespace

std::vector<LogLine> LogLines()
{
    std::lock_guard<std::mutex> lock(S().mu);
    return S().lines;
}

void ClearLog()
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().lines.clear();
}

void SetLogHook(std::function<void(const LogLine &)> hook)
{
    std::lock_guard<std::mutex> lock(S().mu);
    S().hook = std::move(hook);
}

bool LogHas(const std::string &module, const std::string &text)
{
    for (const LogLine &l : LogLines()) {
        if (l.module == module && l.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace audtest

extern "C" void AudmLog(uint32_t level, const char *, uint32_t, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    audtest::Keep("Audm", level, format, ap);
    va_end(ap);
}

extern "C" void AudsLog(uint32_t level, const char *, uint32_t, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    audtest::Keep("Auds", level, format, ap);
    va_end(ap);
}

extern "C" void IAEDebugTrace(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    audtest::Keep("Trace", 3u, format, ap);
    va_end(ap);
}
