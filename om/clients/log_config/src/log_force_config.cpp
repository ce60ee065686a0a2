// Forced log properties: the level the log client applies to all of its thresholds and the
// application-data directory of the log service.
#include "vyra_om_log_config.h"

#include <atomic>
#include <cstring>

#include "boundsafe.h"
#include "vyra_os_file.h"

namespace {

// The stored record and its state. They stay inside this library (reached only through the
// calls below) so that no other library's global of the same name can stand in for them.
LogForceProperties g_config;
uint8_t g_isInitConfig = 0;
// Read by every logging thread, written by the host: atomic, still without a lock.
std::atomic<uint8_t> g_isLevelChanged{0};

}  // namespace

extern "C" char *LogNormalizePath(char *text, uint32_t len)
{
    if (text == nullptr || len == 0u) {
        return text;
    }
    for (uint32_t i = 0; i < len; ++i) {
        if (text[i] == '\\') {
            text[i] = '/';
        }
    }
    return text;
}

extern "C" uint8_t LogIsLevelChanged(void) { return g_isLevelChanged.load(std::memory_order_acquire); }

extern "C" uint8_t LogSetLevelChanged(uint8_t changed)
{
    g_isLevelChanged.store(changed, std::memory_order_release);
    return changed;
}

extern "C" uint32_t VyraOmLogForceGetProperties(LogForceProperties *out)
{
    if (out == nullptr) {
        return 2;
    }
    if (g_isInitConfig == 0u) {
        return 1;
    }
    if (memcpy_s(out, sizeof(*out), &g_config, sizeof(g_config)) != EOK) {
        return 1;
    }
    return 0;
}

extern "C" uint32_t VyraOmLogForceSetProperties(LogForceProperties *props)
{
    if (props == nullptr) {
        return 1;
    }
    // Only the first stored path counts.
    if (g_isInitConfig != 0u && props->appDataPath[0] != '\0') {
        return 1;
    }
    (void)LogNormalizePath(props->appDataPath, LOG_FORCE_PATH_LEN);

    char fullPath[LOG_FORCE_PATH_LEN] = {0};
    const size_t pathLen = strnlen(props->appDataPath, LOG_FORCE_PATH_LEN);
    if (pathLen >= LOG_FORCE_PATH_LEN) {
        return 1;
    }
    if (pathLen != 0u && OsRelPath(props->appDataPath, fullPath, static_cast<int>(sizeof(fullPath))) != 0) {
        return 1;
    }

    if (props->level != g_config.level) {
        g_config.level = props->level;
        (void)LogSetLevelChanged(1);
    }
    g_config.reserved1 = props->reserved1;
    g_config.reserved2 = props->reserved2;
    if (props->level == 0u && props->reserved1 == 0u && props->reserved2 == 0u) {
        g_config.level = 4;
    }
    if (pathLen == 0u) {
        return 0;
    }
    if (strcpy_s(g_config.appDataPath, sizeof(g_config.appDataPath), fullPath) != EOK) {
        return 1;
    }
    g_isInitConfig = 1;
    return 0;
}
