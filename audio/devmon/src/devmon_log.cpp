/*
 * Formats the library's log lines on the caller's stack and passes them to a registered function,
 * with Log and ErrLog differing only in which atomic pointer they load before sharing Emit.
 */
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "devmon_internal.h"

namespace devmon {

const char kAdapterSource[] = "audio_monitor_adapter";
const char kManagerSource[] = "audio_dev_manager";

namespace {

std::atomic<AudMonitLogFunc> g_log{nullptr};
std::atomic<AudMonitLogFunc> g_errLog{nullptr};

void Emit(AudMonitLogFunc function, const char *source, int32_t line, const char *format, va_list args)
{
    if (function == nullptr) {
        return;
    }
    char text[1024];
    // vsnprintf cuts longer text and still terminates it: of 1500 characters 1023 remain.
    int n = vsnprintf(text, sizeof(text), format, args);
    if (n < 0) {
        return;
    }
    // The text goes in as an argument, so a percent sign in it is not read as a format again.
    function(source, line, "[AUDIO_MONIT] %s", text);
}

}  // namespace

void Log(const char *source, int32_t line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Emit(g_log.load(std::memory_order_acquire), source, line, format, args);
    va_end(args);
}

void ErrLog(const char *source, int32_t line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    Emit(g_errLog.load(std::memory_order_acquire), source, line, format, args);
    va_end(args);
}

}  // namespace devmon

// Returns the function just registered, not the one before it; null turns this log off.
extern "C" AudMonitLogFunc AudioDeviceMonitorRegLog(AudMonitLogFunc function)
{
    devmon::g_log.store(function, std::memory_order_release);
    return function;
}

extern "C" AudMonitLogFunc AudioDeviceMonitorRegErrLog(AudMonitLogFunc function)
{
    devmon::g_errLog.store(function, std::memory_order_release);
    return function;
}
