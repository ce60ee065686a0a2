// Bounded text buffers and the table layout built in them.
#include "vyra_audio_common.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

// Collects formatted text in a fixed block of capacity + 1 bytes that stays terminated at length.
// Appends, titles and cells all pass through AppendV, which cuts or drops what does not fit
// according to the rule flag. A table is built by setting the row width, then writing a title,
// then cells; the cell count decides where rows end. Only the flag is atomic, so threads sharing
// one buffer need their own lock.
struct AudStrBuff {
    uint32_t capacity;   // characters the buffer holds, the terminator not counted
    uint32_t length;
    // Zero, as set on creation, means no row breaks; a reset keeps the width.
    uint32_t cellsPerRow;
    // Cells since the last title, reset or width change.
    uint32_t cellCount;
    char *text;
};

namespace {

// The rule of this linked copy (each library that links the buffers has its own).
std::atomic<bool> g_wholeText{false};

// A text that does not fit in what is left (capacity - length - 1 characters) leaves the buffer
// as it was.
void AppendWholeV(AudStrBuff *buffer, const char *format, va_list args)
{
    if (buffer->length + 1u >= buffer->capacity) {
        return;
    }
    // Here room includes the terminator, so an empty buffer of capacity 10 takes at most 9
    // characters, one fewer than under the cutting rule.
    const uint32_t room = buffer->capacity - buffer->length;
    int n = vsnprintf(buffer->text + buffer->length, room, format, args);
    if (n < 0 || static_cast<uint32_t>(n) >= room) {
        // vsnprintf may have written a cut piece already; restoring the terminator hides it.
        buffer->text[buffer->length] = '\0';
        return;
    }
    buffer->length += static_cast<uint32_t>(n);
}

void AppendV(AudStrBuff *buffer, const char *format, va_list args)
{
    // Read on each append, so a change of rule also affects buffers that already exist.
    if (g_wholeText.load(std::memory_order_relaxed)) {
        AppendWholeV(buffer, format, args);
        return;
    }
    if (buffer->length >= buffer->capacity) {
        return;
    }
    // The extra one is the terminator's byte: capacity 10 with length 8 gives room 3, two
    // characters and the terminator.
    uint32_t room = buffer->capacity - buffer->length + 1u;
    int n = vsnprintf(buffer->text + buffer->length, room, format, args);
    if (n < 0) {
        buffer->text[buffer->length] = '\0';
        return;
    }
    // vsnprintf returns the length of the uncut text. With room 3, a 5-character text adds only 2.
    buffer->length += (static_cast<uint32_t>(n) < room) ? static_cast<uint32_t>(n) : room - 1u;
}

void AppendText(AudStrBuff *buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
void AppendText(AudStrBuff *buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    AppendV(buffer, format, args);
    va_end(args);
}

}  // namespace

extern "C" AudStrBuff *AudStrBuffCreate(uint32_t capacity)
{
    if (capacity == 0) {
        return nullptr;
    }
    auto *buffer = static_cast<AudStrBuff *>(AUDIO_MALLOC(sizeof(AudStrBuff)));
    if (buffer == nullptr) {
        return nullptr;
    }
    buffer->text = static_cast<char *>(AUDIO_MALLOC(static_cast<size_t>(capacity) + 1u));
    if (buffer->text == nullptr) {
        AUDIO_FREE(buffer);
        return nullptr;
    }
    buffer->capacity = capacity;
    // Needs the text block in place, as it writes the first terminator. It does not touch the row
    // width, which is set separately below.
    AudStrBuffReset(buffer);
    buffer->cellsPerRow = 0;
    return buffer;
}

extern "C" void AudStrBuffDestroy(AudStrBuff *buffer)
{
    if (buffer == nullptr) {
        return;
    }
    // The text goes first, because its pointer is stored in the struct.
    AUDIO_FREE(buffer->text);
    AUDIO_FREE(buffer);
}

extern "C" void AudStrBuffReset(AudStrBuff *buffer)
{
    if (buffer == nullptr) {
        return;
    }
    buffer->length = 0;
    buffer->cellCount = 0;
    buffer->text[0] = '\0';
}

extern "C" void AudStrBuffAppend(AudStrBuff *buffer, const char *format, ...)
{
    if (buffer == nullptr || format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    AppendV(buffer, format, args);
    va_end(args);
}

extern "C" void AudStrBuffSetWholeTextRule(int32_t on)
{
    g_wholeText.store(on != 0, std::memory_order_relaxed);
}

extern "C" const char *AudStrBufStr(const AudStrBuff *buffer)
{
    if (g_wholeText.load(std::memory_order_relaxed)) {
        // The result is the buffer's own storage, so later appends change it and destroying the
        // buffer ends it.
        return (buffer == nullptr || buffer->capacity == 0u || buffer->length == 0u) ? " " : buffer->text;
    }
    return (buffer == nullptr) ? "" : buffer->text;
}

extern "C" uint32_t AudStrBufLen(const AudStrBuff *buffer)
{
    return (buffer == nullptr) ? 0u : buffer->length;
}

extern "C" void AudioTableRowCells(AudStrBuff *buffer, uint32_t cellsPerRow)
{
    if (buffer == nullptr) {
        return;
    }
    buffer->cellsPerRow = cellsPerRow;
    buffer->cellCount = 0;
}

extern "C" void AudioTableTitle(AudStrBuff *buffer, const char *format, ...)
{
    if (buffer == nullptr || format == nullptr) {
        return;
    }
    AppendText(buffer, "\r\n");
    va_list args;
    va_start(args, format);
    AppendV(buffer, format, args);
    va_end(args);
    AppendText(buffer, "\r\n");
    // Counting restarts so that the first row under the title is a full one.
    buffer->cellCount = 0;
}

extern "C" void AudioTableCellAppend(AudStrBuff *buffer, const char *format, ...)
{
    if (buffer == nullptr || format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    AppendV(buffer, format, args);
    va_end(args);
    // A cell counts even if its text was cut or dropped, which keeps the later cells in their
    // columns.
    buffer->cellCount++;
    // The zero test must come first to avoid a division by zero. With 3 cells per row, breaks
    // follow cells 3, 6 and 9.
    if (buffer->cellsPerRow != 0 && buffer->cellCount % buffer->cellsPerRow == 0) {
        AppendText(buffer, "\r\n");
    }
}
