/* Logging of the configuration service through the log client. */
#include "config_log.h"

#include "vyra_om_log_client.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<ConfigLogSink> g_sink{nullptr};
std::atomic<uint16_t> g_logModuleId{0};

constexpr uint32_t kLineLen = 400; // at most 399 characters

void Emit(int kind, uint8_t level, uint16_t logType, const char *source, uint32_t line,
          const char *format, va_list ap)
{
    char text[kLineLen];
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    if (n < 0) {
        return;
    }
    ConfigLogSink sink = g_sink.load();
    if (sink != nullptr) {
        sink(kind, level, logType, source, text);
        return;
    }
    uint8_t fileLen = static_cast<uint8_t>(std::strlen(source));
    switch (kind) {
    case CONFIG_LOG_GENERAL:
        VyraOmLogGeneralLogRecord(level, logType, source, fileLen, line, "%s", text);
        break;
    case CONFIG_LOG_MODULE:
        VyraOmLogModuleLogRecord(level, logType, source, fileLen, line, "%s", text);
        break;
    default:
        VyraOmLogStormLogRecord(level, VYRA_OM_LOG_TYPE_DEBUG, source, fileLen, line, "%s", text);
        break;
    }
}
} // namespace

void ConfigLogSetSink(ConfigLogSink sink)
{
    g_sink.store(sink);
}

uint32_t ConfigLogStart(const char *procName)
{
    if (procName == nullptr) {
        return VYRA_OM_LOG_ERR_NULL;
    }
    uint32_t ret = VyraOmLogClientInit(procName, static_cast<uint32_t>(std::strlen(procName)));
    if (ret != 0) {
        return ret;
    }
    CreateLogConfig config{};
    config.maxSize = 512;
    config.fileNum = 9;
    config.fileSize = 2097152;
    std::snprintf(config.name, sizeof(config.name), "%s", "OmConfig.log");
    uint16_t id = 0;
    ret = VyraOmLogCreateLog(&config, &id);
    if (ret == 0) {
        g_logModuleId.store(id);
    }
    return ret;
}

uint16_t ConfigLogModuleId()
{
    return g_logModuleId.load();
}

void ConfigLogGeneral(uint8_t level, uint16_t logType, const char *source, uint32_t line,
                      const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Emit(CONFIG_LOG_GENERAL, level, logType, source, line, format, ap);
    va_end(ap);
}

void ConfigLogModule(uint8_t level, const char *source, uint32_t line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Emit(CONFIG_LOG_MODULE, level, g_logModuleId.load(), source, line, format, ap);
    va_end(ap);
}

void ConfigLogStorm(uint8_t level, const char *source, uint32_t line, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    Emit(CONFIG_LOG_STORM, level, VYRA_OM_LOG_TYPE_DEBUG, source, line, format, ap);
    va_end(ap);
}
