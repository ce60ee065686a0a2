// The line formatters every engine log goes through, and the logger the audio service
// registers. Each formats on the caller's stack and calls the logger on the caller's thread.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "audm_log.h"
#include "iae_api.h"
#include "vyra_audio_common.h"
#include "vyra_os_thread.h"

namespace {

// The logger and its context: the context is stored first, so a task that sees the callback
// sees its context too.
std::atomic<IAELogCallback> g_logger{nullptr};
std::atomic<void *> g_loggerContext{nullptr};

const char *BaseName(const char *file)
{
    const char *base = AudioGetFileName(file);
    return base != nullptr ? base : "";
}

uint32_t TraceLevel(uint32_t levelIdx)
{
    return levelIdx < AUDM_LOG_LEVEL_NUM ? levelIdx + 1u : IAE_LOG_LEVEL_OTHER;
}

uint32_t DebugLevel(uint32_t level)
{
    return level >= 1u && level <= 3u ? 4u - level : IAE_LOG_LEVEL_OTHER;
}

// The message after a prefix of used bytes; false when the formatting itself fails. A message
// longer than the buffer is cut, the buffer stays terminated.
bool AppendMessage(char *buf, size_t size, size_t used, const char *format, va_list args)
{
    if (used >= size - 1u) {
        return true;
    }
    return vsnprintf(buf + used, size - used, format, args) >= 0;
}

// A prefix's length once written (cut at the buffer), or -1 when it cannot be formatted.
int PrefixLength(int written, size_t size)
{
    if (written < 0) {
        return -1;
    }
    return static_cast<size_t>(written) >= size ? static_cast<int>(size - 1u) : written;
}

}  // namespace

extern "C" int32_t IAESetLogger(IAELogCallback callback, void *context)
{
    IAEDebugLog(1u, __FILE__, static_cast<uint32_t>(__LINE__), "[%s]IAESetLogger enter", __FUNCTION__);
    g_loggerContext.store(context, std::memory_order_release);
    g_logger.store(callback, std::memory_order_release);
    return 0;
}

extern "C" int32_t IAEOnLog(const char *category, uint32_t level, const char *text)
{
    IAELogCallback callback = g_logger.load(std::memory_order_acquire);
    if (callback == nullptr) {
        return 0;
    }
    return callback(category, level, text, g_loggerContext.load(std::memory_order_acquire));
}

extern "C" void IAETracePrintf(const char *module, uint32_t levelIdx, const char *file, uint32_t line,
                               const char *format, va_list args)
{
    if (module == nullptr || file == nullptr || format == nullptr) {
        return;
    }
    char buf[AUDM_LOG_BUF_LEN];
    int used = PrefixLength(snprintf(buf, sizeof(buf), "[%s:%d][%s]", BaseName(file), static_cast<int>(line), module),
                            sizeof(buf));
    if (used < 0 || !AppendMessage(buf, sizeof(buf), static_cast<size_t>(used), format, args)) {
        return;
    }
    (void)IAEOnLog(IAE_LOG_CATEGORY_TRACE, TraceLevel(levelIdx), buf);
}

extern "C" void IAEPeriodTrace(const char *module, uint32_t levelIdx, const char *file, uint32_t line,
                               const char *format, va_list args, AudPeriodLogRecord *record)
{
    if (module == nullptr || file == nullptr || format == nullptr || record == nullptr) {
        return;
    }
    record->total++;
    record->sinceLast++;
    bool due = record->printed == 0u ||
               (record->period > 0 && record->sinceLast >= static_cast<uint32_t>(record->period));
    if (!due) {
        return;
    }
    record->printed = 1u;
    record->sinceLast = 0u;
    IAETracePrintf(module, levelIdx, file, line, format, args);
}

namespace {

void DebugLogV(uint32_t level, const char *file, uint32_t line, const char *format, va_list args)
{
    if (file == nullptr || format == nullptr) {
        return;
    }
    char buf[AUDM_LOG_BUF_LEN];
    int used = 0;
    if (file[0] != '\0') {
        used = PrefixLength(snprintf(buf, sizeof(buf), "[%s:%d][%d:%ld]", BaseName(file), static_cast<int>(line),
                                     static_cast<int>(getpid()), static_cast<long>(OsGetPId())),
                            sizeof(buf));
    } else {
        buf[0] = '\0';
    }
    if (used < 0 || !AppendMessage(buf, sizeof(buf), static_cast<size_t>(used), format, args)) {
        return;
    }
    (void)IAEOnLog(IAE_LOG_CATEGORY_DEBUG, DebugLevel(level), buf);
}

}  // namespace

extern "C" void IAEDebugLog(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    DebugLogV(level, file, line, format, args);
    va_end(args);
}

extern "C" void IAEOperLog(uint32_t level, const char *file, uint32_t line, const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char buf[AUDM_LOG_BUF_LEN];
    va_list args;
    va_start(args, format);
    bool ok = AppendMessage(buf, sizeof(buf), 0u, format, args);
    va_end(args);
    if (!ok) {
        return;
    }
    (void)IAEOnLog(IAE_LOG_CATEGORY_OPER, DebugLevel(level), buf);
    IAEDebugLog(level, file, line, "%s", buf);
}

extern "C" void IAEDebugTrace(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char buf[AUDM_DEBUG_TRACE_BUF_LEN];
    va_list args;
    va_start(args, format);
    bool ok = AppendMessage(buf, sizeof(buf), 0u, format, args);
    va_end(args);
    if (ok) {
        (void)IAEOnLog(IAE_LOG_CATEGORY_TRACE, IAE_LOG_LEVEL_INFO, buf);
    }
}

extern "C" uint32_t AudsSlaveLogFill(AudSlaveLogRecord *record, uint32_t cpuId, int32_t level, const char *file,
                                     uint32_t line, const char *format, va_list args)
{
    if (record == nullptr || file == nullptr || format == nullptr) {
        return 1u;
    }
    std::memset(record, 0, sizeof(*record));
    const char *base = BaseName(file);
    size_t len = std::strlen(base);
    if (len >= sizeof(record->file)) {
        return 1u;
    }
    std::memcpy(record->file, base, len);
    record->level = level;
    record->line = static_cast<int32_t>(line);
    int used = PrefixLength(snprintf(record->text, sizeof(record->text), "[cpu:%u]", cpuId), sizeof(record->text));
    if (used < 0 || !AppendMessage(record->text, sizeof(record->text), static_cast<size_t>(used), format, args)) {
        return 1u;
    }
    return 0u;
}
