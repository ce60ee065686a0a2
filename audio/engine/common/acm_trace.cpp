/*
 * Builds one log line on the stack, prefix first and message after it, and passes it to the
 * caller's print hook in a single call.
 */
#include "acm_trace.h"

#include <cstdio>

#include "vyra_audio_common.h"

namespace {
constexpr uint32_t kTraceLen = 1024u;
constexpr const char *kLevelNames[3] = {"ERR ", "WARN", "INFO"};
}  // namespace

void AcmTraceVPrint(AcmTracePrint print, uint32_t level, const char *file, uint32_t line, const char *tag,
                    const char *format, va_list args)
{
    if (print == nullptr || level > 2u) {
        return;
    }
    char text[kTraceLen];
    const int n = snprintf(text, sizeof(text), "[%s][%s:%u]%s", kLevelNames[level], AudioGetFileName(file), line, tag);
    if (n < 0) {
        return;
    }
    // snprintf returns the length it wanted, so a larger n means the prefix alone filled the
    // buffer.
    if (static_cast<uint32_t>(n) < sizeof(text)) {
        (void)vsnprintf(text + n, sizeof(text) - static_cast<size_t>(n), format, args);
    }
    print("%s", text);
}
