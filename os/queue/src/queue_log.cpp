// The library's log: every line goes to the local log under "OS_QUEUE"; a test may watch.

#include "queue_internal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "vyra_os_thread.h"

namespace vyra_queue {
namespace {

std::atomic<LogObserver> g_observer{nullptr};

void RealSleep(uint32_t ms) { OsSleepMs(ms); }
std::atomic<SleepFn> g_sleep{RealSleep};

} // namespace

void SetLogObserverForTest(LogObserver observer) { g_observer.store(observer); }

SleepFn SetSleepSeam(SleepFn sleep) { return g_sleep.exchange(sleep != nullptr ? sleep : RealSleep); }

void Sleep(uint32_t ms) { g_sleep.load()(ms); }

void Log(uint32_t level, const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    OsLogPrintf(level, OS_QUEUE_MODULE, "%s", text);
    if (LogObserver observer = g_observer.load()) {
        observer(level, text);
    }
}

} // namespace vyra_queue
