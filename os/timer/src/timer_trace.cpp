/* The trace facility that both timer services write through. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "boundsafe.h"
#include "timer_internal.h"
#include "vyra_os_timer.h"

namespace vyra_timer {
namespace {

// Formats trace lines into fixed stack buffers and hands them to one process-wide sink, which
// either registration function swaps atomically while other threads trace. Trace adds source file,
// line and level; TraceRaw passes the text as formatted. The sink runs on the tracing thread.
constexpr size_t kLineSize = 1024;     /* prefixed line: at most 1023 characters */
constexpr size_t kRawLineSize = 512;   /* unprefixed line: at most 511 characters */

const char *const kLevelNames[] = {"DEBUG", "INFO", "WARN", "ERROR", "FATAL"};

std::atomic<OsTimerTraceFunc> g_traceSink{nullptr};

/* Without a sink lines are discarded; only a formatting failure is shown. */
void Emit(const char *text, bool formatFailure) {
    // Loaded once, so a concurrent unregistering cannot turn the pointer null between the test and
    // the call. The text lives in the caller's stack buffer, so a sink that keeps it must copy it.
    OsTimerTraceFunc sink = g_traceSink.load(std::memory_order_acquire);
    if (sink != nullptr) {
        sink(text);
    } else if (formatFailure) {
        printf("[vyra_os_timer]: sprintf_s fail!\n");
    }
}

const char *BaseName(const char *file) {
    const char *slash = strrchr(file, '/');
    return slash != nullptr ? slash + 1 : file;
}

}  // namespace

uint64_t MonotonicUs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 2 s and 500000000 ns give 2500000.
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

void Trace(uint32_t level, const char *file, uint32_t line, const char *fmt, ...) {
    // The upper bound also keeps the index into kLevelNames in range.
    if (level == kDebug || level > kFatal) {
        return;
    }
    char buf[kLineSize];
    int prefix = sprintf_s(buf, sizeof(buf), "<FILE: %s LINE:%4u> <%s> ", BaseName(file), line,
                           kLevelNames[level]);
    if (prefix < 0) {
        Emit("OsDebugLog sprintf_s func return fail!", true);
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    int body = vsprintf_s(buf + prefix, sizeof(buf) - (size_t)prefix, fmt, ap);
    va_end(ap);
    if (body < 0) {
        // Cuts the line back to its prefix, so the sink still learns which source line failed.
        buf[prefix] = '\0';
        Emit("OsDebugLog vsprintf_s func return fail!", true);
        Emit(buf, false);
        return;
    }
    Emit(buf, false);
}

void TraceRaw(const char *fmt, ...) {
    char buf[kRawLineSize];
    va_list ap;
    va_start(ap, fmt);
    int n = vsprintf_s(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    if (n < 0) {
        Emit("OsDebugLog vsprintf_s func return fail!", true);
        return;
    }
    Emit(buf, false);
}

}  // namespace vyra_timer

extern "C" OsTimerTraceFunc KSOP_TimerRegDebugTrace(OsTimerTraceFunc sink) {
    vyra_timer::g_traceSink.store(sink, std::memory_order_release);
    // Returns the sink just installed, not the previous one; null switches tracing off.
    return sink;
}

extern "C" OsTimerTraceFunc OsTimerRegDebugTrace(OsTimerTraceFunc sink) {
    return KSOP_TimerRegDebugTrace(sink);
}
