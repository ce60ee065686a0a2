// The client's diagnostics through the log client, and the test seams of the library.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "boundsafe.h"
#include "config_client_internal.h"
#include "vyra_om_log_client.h"

namespace {

std::atomic<ConfigLogSink> g_logSink{nullptr};
std::atomic<uint32_t> g_requestTimeoutMs{0};
std::atomic<uint32_t> g_importTimeoutMs{0};

} // namespace

extern "C" void ConfigLog(uint32_t kind, uint8_t level, const char *file, uint32_t line, const char *format, ...)
{
    char text[PLOG_TEXT_LEN];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf_s(text, sizeof(text), sizeof(text) - 1u, format, ap);
    va_end(ap);
    if (n < 0) {
        // Too long for one record: keep what fits rather than lose the line.
        va_start(ap, format);
        (void)vsnprintf(text, sizeof(text), format, ap);
        va_end(ap);
    }
    const ConfigLogSink sink = g_logSink.load(std::memory_order_acquire);
    if (sink != nullptr) {
        sink(level, text);
    }
    const uint8_t fileLen = static_cast<uint8_t>(strnlen(file, PLOG_FILE_NAME_LEN - 1u));
    if (kind == CFG_LOG_KIND_STORM) {
        VyraOmLogStormLogRecord(level, VYRA_OM_LOG_TYPE_DEBUG, file, fileLen, line, "%s", text);
    } else {
        VyraOmLogGeneralLogRecord(level, VYRA_OM_LOG_TYPE_SYSTEM, file, fileLen, line, "%s", text);
    }
}

extern "C" uint32_t ConfigRequestTimeout(uint32_t msgId)
{
    if (msgId == VYRA_OM_CONFIG_IMPORT) {
        const uint32_t ms = g_importTimeoutMs.load(std::memory_order_relaxed);
        return ms != 0u ? ms : VYRA_OM_CONFIG_IMPORT_TIMEOUT_MS;
    }
    const uint32_t ms = g_requestTimeoutMs.load(std::memory_order_relaxed);
    return ms != 0u ? ms : VYRA_OM_CONFIG_TIMEOUT_MS;
}

extern "C" void ConfigClientSeamSetTimeouts(uint32_t requestMs, uint32_t importMs)
{
    g_requestTimeoutMs.store(requestMs, std::memory_order_relaxed);
    g_importTimeoutMs.store(importMs, std::memory_order_relaxed);
}

extern "C" void ConfigClientSeamSetLogSink(ConfigLogSink sink)
{
    g_logSink.store(sink, std::memory_order_release);
}
