/*
 * Formats trace lines and passes them to one callback shared by the process, filtered by a debug
 * level. Both settings are atomics, so they can change while other threads are tracing.
 */
#include "sec6_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "vyra_video_log.h"

namespace sec6 {

namespace {

// Set by the channel owner and read by every channel's task: one atomic word each.
std::atomic<Sec6TraceFunc> g_trace{nullptr};
std::atomic<int32_t> g_debugLevel{0};

const char *KindText(uint32_t kind)
{
    switch (kind) {
    case kTraceWarning:
        return "Warning";
    case kTraceInfo:
        return "Info";
    case kTraceDebug:
        return "Debug";
    default:
        return "Error";
    }
}

} // namespace

// Null is refused, so a callback can be replaced but not removed.
uint32_t SEC6_SetTrace(Sec6TraceFunc fn)
{
    if (fn == nullptr) {
        return 1;
    }
    g_trace.store(fn);
    return 0;
}

Sec6TraceFunc SEC6_GetTrace() { return g_trace.load(); }

// A level above 4 becomes 1, which lets only errors through.
void SEC6_SetDebugLevel(int32_t level) { g_debugLevel.store(level > 4 ? 1 : level); }

int32_t SEC6_GetDebugLevel() { return g_debugLevel.load(); }

void Sec6TraceLine(uint32_t kind, const char *func, uint32_t line, const char *format, ...)
{
    // Loaded once, so all three calls below use the same callback.
    Sec6TraceFunc fn = g_trace.load();
    if (fn == nullptr) {
        return;
    }
    if (kind != kTraceError && g_debugLevel.load() < static_cast<int32_t>(kind)) {
        return;
    }
    char timeTid[JBXV_TRACE_TIME_LEN] = {0};
    JBXV_GetLogTimeAndTid(timeTid, sizeof(timeTid));
    char msg[JBXV_TRACE_MSG_LEN];
    va_list ap;
    va_start(ap, format);
    vsnprintf(msg, sizeof(msg), format, ap);
    va_end(ap);
    fn("[%s] %s: <SEC6><%s><%u>: ", timeTid, KindText(kind), func, line);
    // Passed as an argument, so a percent sign in the message is not read as a format.
    fn("%s", msg);
    fn("\r\n");
}

} // namespace sec6
