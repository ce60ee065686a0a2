// The trace line of the engine's self-contained libraries (byte buffer, resampler):
// "[level][file:line]<tag>" and the message, at most 1023 characters, handed to the library's
// print hook as one "%s" argument.
#ifndef ACM_TRACE_H
#define ACM_TRACE_H

#include <cstdarg>
#include <cstdint>

using AcmTracePrint = void (*)(const char *format, ...);

// level 0 "ERR ", 1 "WARN", 2 "INFO"; nothing for a null print hook or another level.
void AcmTraceVPrint(AcmTracePrint print, uint32_t level, const char *file, uint32_t line, const char *tag,
                    const char *format, va_list args);

#endif
