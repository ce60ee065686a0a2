// The trace channel of the sliding-window FEC code: one process-wide formatted-print callback
// and a debug level. Every line goes out as three calls of the callback: the prefix with the
// time, function and line, the message, and the closing "\r\n". Nothing is written while no
// callback is set.
#ifndef SEC6_TRACE_H
#define SEC6_TRACE_H

#include <cstdint>

namespace sec6 {

typedef void (*Sec6TraceFunc)(const char *format, ...);

enum Sec6TraceKind : uint32_t { kTraceError = 1, kTraceWarning = 2, kTraceInfo = 3, kTraceDebug = 4 };

uint32_t SEC6_SetTrace(Sec6TraceFunc fn);
Sec6TraceFunc SEC6_GetTrace();
void SEC6_SetDebugLevel(int32_t level);
int32_t SEC6_GetDebugLevel();

// Writes one line of the given kind when a callback is set. Errors always pass; warnings,
// information and debug lines need the debug level to be at least their kind.
void Sec6TraceLine(uint32_t kind, const char *func, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

} // namespace sec6

#define SEC6_TRACE_ERR(...) ::sec6::Sec6TraceLine(::sec6::kTraceError, __func__, __LINE__, __VA_ARGS__)

#endif
