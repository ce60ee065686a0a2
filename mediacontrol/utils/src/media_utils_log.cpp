/*
 * Formats a record once into a fixed buffer, shows the text to the test sink if one is set, and
 * then hands it to the log client as a module or a general record.
 */
#include "media_utils_log.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// A module record holds at most 511 characters.
constexpr size_t kTextLen = 512;

std::atomic<MediaUtilsLogSinkSeam> g_sink{nullptr};

// The array reference keeps the size visible to sizeof. Longer text is cut to 511 characters and
// terminated; a formatting error gives an empty text.
void Format(char (&text)[kTextLen], const char *format, va_list ap)
{
    if (std::vsnprintf(text, sizeof(text), format, ap) < 0) {
        text[0] = '\0';
    }
}

void ShowToSink(uint8_t level, const char *source, const char *text)
{
    // Loaded once, so a sink cleared meanwhile cannot turn into a null call.
    MediaUtilsLogSinkSeam sink = g_sink.load();
    if (sink != nullptr) {
        sink(level, source, text);
    }
}

uint8_t SourceLen(const char *source)
{
    size_t len = std::strlen(source);
    // The length must fit one byte; without the limit, 256 would become 0.
    return static_cast<uint8_t>(len > 255 ? 255 : len);
}

} // namespace

void MediaUtilsLogV(uint8_t level, uint16_t logId, const char *source, uint32_t line, const char *format, va_list ap)
{
    char text[kTextLen];
    Format(text, format, ap);
    ShowToSink(level, source, text);
    // Passed through "%s" so that percent signs in the text are not formatted again.
    VyraOmLogModuleLogRecord(level, logId, source, SourceLen(source), line, "%s", text);
}

void MediaUtilsLog(uint8_t level, uint16_t logId, const char *source, uint32_t line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    MediaUtilsLogV(level, logId, source, line, format, ap);
    va_end(ap);
}

void MediaUtilsGeneralLog(uint8_t level, uint16_t logType, const char *source, uint32_t line, const char *format, ...)
{
    char text[kTextLen];
    va_list ap;
    va_start(ap, format);
    Format(text, format, ap);
    va_end(ap);
    ShowToSink(level, source, text);
    VyraOmLogGeneralLogRecord(level, logType, source, SourceLen(source), line, "%s", text);
}

void MediaUtilsLogSetSinkForTest(MediaUtilsLogSinkSeam sink)
{
    g_sink.store(sink);
}
