/* Logging of the configuration service through the log client. */
#include "config_log.h"

#include "vyra_om_log_client.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {
std::atomic<ConfigLogSink> g_sink{nullptr};
std::atomic<uint16_t> g_logModuleId{0};

/* What the tap of the line being written reports besides level and text. The helper calls the
 * tap on the logging thread within the call the tap was made for. */
struct LineSite {
    int kind;
    uint16_t logType;
    const char *source;
};
thread_local LineSite t_site{};

void SiteTap(uint32_t level, const char *text)
{
    ConfigLogSink sink = g_sink.load();
    if (sink != nullptr) {
        sink(t_site.kind, static_cast<uint8_t>(level), t_site.logType, t_site.source, text);
    }
}
} // namespace

void ConfigLogSeamSetSink(ConfigLogSink sink)
{
    g_sink.store(sink);
}

VyraOmLogTap ConfigLogTapSeam(int kind, uint16_t logType, const char *file)
{
    if (g_sink.load() == nullptr) {
        return nullptr;
    }
    const char *base = file != nullptr ? file : "";
    const char *slash = std::strrchr(base, '/');
    t_site = LineSite{kind, logType, slash != nullptr ? slash + 1 : base};
    return SiteTap;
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

uint16_t ConfigLogModuleType()
{
    const uint16_t id = g_logModuleId.load();
    return id != 0u ? id : static_cast<uint16_t>(VYRA_OM_LOG_TYPE_DEBUG);
}
