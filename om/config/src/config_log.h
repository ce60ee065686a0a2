/*
 * Logging of the configuration service.
 *
 * Every line goes through the log client's library line helper, under the source file and line
 * it was written at: general records, records of the service's own module log (storm-suppressed
 * debug records until the module log exists), and storm-suppressed records of log type 3.
 *
 * A process-internal test sink sees each line as well (the tests read the lines the service
 * writes through it).
 */
#ifndef VYRA_CONFIG_LOG_H
#define VYRA_CONFIG_LOG_H

#include <cstdint>

#include "vyra_om_log_client.h"

enum ConfigLogKind : int { CONFIG_LOG_GENERAL = 0, CONFIG_LOG_MODULE = 1, CONFIG_LOG_STORM = 2 };

#define CONFIG_LOG_ERROR 1u
#define CONFIG_LOG_INFO 3u

/* Sees each line as it is sent: kind, level, log type (module records: the module log's id),
 * base name of the source file and the formatted text. Called on the logging thread. */
using ConfigLogSink = void (*)(int kind, uint8_t level, uint16_t logType, const char *source,
                               const char *text);
void ConfigLogSeamSetSink(ConfigLogSink sink);
/* The tap handed to the line helper for one line of the given kind, type and source file: null
 * without a test sink. */
VyraOmLogTap ConfigLogTapSeam(int kind, uint16_t logType, const char *file);

/* Starts the log client under the process name and creates the service's module log
 * "OmConfig.log"; the first non-zero result, else 0. */
uint32_t ConfigLogStart(const char *procName);
/* The module log's id (0 until ConfigLogStart created it). */
uint16_t ConfigLogModuleId();

/* The log type of the service's module-log lines: the module log's id once it exists, else
 * storm-suppressed debug records. */
uint16_t ConfigLogModuleType();

#define CFG_LOG_LINE(kind, tapType, type, level, ...) \
    VYRA_OM_LIB_LOG(ConfigLogTapSeam((kind), (tapType), __FILE__), (type), (level), __VA_ARGS__)
#define CFG_LOG_ERR(...) \
    CFG_LOG_LINE(CONFIG_LOG_MODULE, ConfigLogModuleId(), ConfigLogModuleType(), CONFIG_LOG_ERROR, __VA_ARGS__)
#define CFG_LOG_INFO(...) \
    CFG_LOG_LINE(CONFIG_LOG_MODULE, ConfigLogModuleId(), ConfigLogModuleType(), CONFIG_LOG_INFO, __VA_ARGS__)
#define CFG_LOG_GENERAL(level, type, ...) \
    CFG_LOG_LINE(CONFIG_LOG_GENERAL, (type), (type), (level), __VA_ARGS__)
#define CFG_LOG_STORM(level, ...) \
    CFG_LOG_LINE(CONFIG_LOG_STORM, VYRA_OM_LOG_TYPE_DEBUG, VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)

#endif /* VYRA_CONFIG_LOG_H */
