// The process-wide log function and the formatting of reports.
#include "awm_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "soundseal.h"

namespace {

// Installed before the library is first used (no lock, as the interface says).
SoundSealLogFunction g_logFunction = nullptr;

const char *UnitName(const char *path)
{
    const char *cut = std::strrchr(path, '\\');
    if (cut == nullptr) {
        cut = std::strrchr(path, '/');
    }
    return cut == nullptr ? path : cut + 1;
}

}  // namespace

extern "C" void SetBasicRelyCallbacks(SoundSealLogFunction logFunction)
{
    g_logFunction = logFunction;
}

namespace AWM {

void Report(const char *unitPath, int line, const char *format, ...)
{
    SoundSealLogFunction log = g_logFunction;
    if (log == nullptr) {
        return;
    }
    char text[kReportBuffer];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // A message that does not fit is not reported at all: half a message would mislead.
    if (written < 0 || written >= kReportBuffer) {
        return;
    }
    log(kReportLevel, UnitName(unitPath), line, text);
}

}  // namespace AWM
