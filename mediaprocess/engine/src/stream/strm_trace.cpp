// The stream side's trace lines: "[Stream][time][level]" and the message.
#include "strm_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "vyra_mediaprocess_toolkit.h"

namespace {

constexpr uint32_t kSwitches = 5;
// Named from level 1 on, so that error lines (level 1) read "error" and information lines (3) "info".
constexpr const char *kLevelNames[4] = {"error", "waring", "info", "function"};

std::atomic<bool> g_switch[kSwitches];
std::atomic<StrmTracePrintFunc> g_print{nullptr};

void LocalTime(char *text, uint32_t room)
{
    timespec now{};
    (void)clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    (void)localtime_r(&now.tv_sec, &parts);
    (void)std::snprintf(text, room, "%02d:%02d:%02d.%03ld", parts.tm_hour, parts.tm_min, parts.tm_sec,
                        now.tv_nsec / 1000000L);
}

std::atomic<void (*)(char *, uint32_t)> g_time{LocalTime};

} // namespace

void StrmTrace(uint32_t level, const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char when[32];
    g_time.load()(when, sizeof(when));
    const char *name = level >= 1 && level <= 4 ? kLevelNames[level - 1] : "";
    char line[STRM_TRACE_LEN];
    int n = std::snprintf(line, sizeof(line), "[Stream][%12s][%-5s]", when, name);
    if (n < 0) {
        return;
    }
    if (static_cast<uint32_t>(n) < sizeof(line)) {
        va_list args;
        va_start(args, format);
        (void)std::vsnprintf(line + n, sizeof(line) - static_cast<size_t>(n), format, args);
        va_end(args);
    }
    const StrmTracePrintFunc print = g_print.load(std::memory_order_acquire);
    if (print != nullptr && level < kSwitches && g_switch[level].load(std::memory_order_relaxed)) {
        print("%s", line);
    }
    const uint8_t logLevel = level == STRM_TRACE_ERROR ? MEDIAPRO_LOG_ERROR : MEDIAPRO_LOG_INFO;
    MediaProLog(logLevel, "StrmTrace", __FILE__, __LINE__, "%s", line);
}

void StrmTraceSetSwitch(uint32_t level, bool on)
{
    if (level == STRM_TRACE_ALL) {
        for (uint32_t l = 1; l < kSwitches; ++l) {
            g_switch[l].store(on, std::memory_order_relaxed);
        }
    } else if (level < kSwitches) {
        g_switch[level].store(on, std::memory_order_relaxed);
    }
}

bool StrmTraceSwitch(uint32_t level)
{
    return level < kSwitches && g_switch[level].load(std::memory_order_relaxed);
}

void StrmTraceSetPrintFunc(StrmTracePrintFunc print)
{
    if (print != nullptr) {
        g_print.store(print, std::memory_order_release);
    }
}

void StrmTraceSetTimeForTest(void (*timeText)(char *text, uint32_t room))
{
    g_time.store(timeText != nullptr ? timeText : LocalTime);
}

void StrmTraceResetForTest()
{
    for (std::atomic<bool> &s : g_switch) {
        s.store(false, std::memory_order_relaxed);
    }
    g_print.store(nullptr, std::memory_order_release);
    g_time.store(LocalTime);
}
