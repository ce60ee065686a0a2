// Stand-ins until the codec is joined with the library's core: they keep the core's contract
// (a line of at most 1023 characters, levels above 4 dropped; the text check's limits) so the
// codec behaves the same once they forward to the core's log function and text check.
#include "ctrl_frame_glue.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ctrl_frame.h"

void CtrlFrameLogPrint(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    if (level > CTRL_LOG_DEBUG) {
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    (void)file;
    (void)line;
}

bool CtrlFrameBodyIsText(const uint8_t *text, uint32_t length)
{
    if (text == nullptr || length == 0 || length > kCtrlJsonBodyMax) {
        return false;
    }
    return std::memchr(text, 0, length) != nullptr;
}
