/*
 * Logging of the configuration service.
 *
 * Three formatting functions print into a 400-byte buffer (a formatting failure drops the
 * line) and hand the text to the log client: general records, records of the service's own
 * module log, and storm-suppressed records of log type 3. Each source file names the module
 * it logs for in CONFIG_LOG_SOURCE before it includes this header.
 *
 * A process-internal sink can take the place of the log client (the tests read the lines
 * the service writes through it).
 */
#ifndef VYRA_CONFIG_LOG_H
#define VYRA_CONFIG_LOG_H

#include <cstdint>

enum ConfigLogKind : int { CONFIG_LOG_GENERAL = 0, CONFIG_LOG_MODULE = 1, CONFIG_LOG_STORM = 2 };

#define CONFIG_LOG_ERROR 1u
#define CONFIG_LOG_INFO 3u

/* Receives each line instead of the log client: kind, level, log type (module records: the
 * module log's id), source name and the formatted text. */
using ConfigLogSink = void (*)(int kind, uint8_t level, uint16_t logType, const char *source,
                               const char *text);
void ConfigLogSetSink(ConfigLogSink sink);

/* Starts the log client under the process name and creates the service's module log
 * "OmConfig.log"; the first non-zero result, else 0. */
uint32_t ConfigLogStart(const char *procName);
/* The module log's id (0 until ConfigLogStart created it). */
uint16_t ConfigLogModuleId();

void ConfigLogGeneral(uint8_t level, uint16_t logType, const char *source, uint32_t line,
                      const char *format, ...) __attribute__((format(printf, 5, 6)));
void ConfigLogModule(uint8_t level, const char *source, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void ConfigLogStorm(uint8_t level, const char *source, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

#define CFG_LOG_ERR(...) ConfigLogModule(CONFIG_LOG_ERROR, CONFIG_LOG_SOURCE, __LINE__, __VA_ARGS__)
#define CFG_LOG_INFO(...) ConfigLogModule(CONFIG_LOG_INFO, CONFIG_LOG_SOURCE, __LINE__, __VA_ARGS__)
#define CFG_LOG_GENERAL(level, type, ...) \
    ConfigLogGeneral((level), (type), CONFIG_LOG_SOURCE, __LINE__, __VA_ARGS__)
#define CFG_LOG_STORM(level, ...) ConfigLogStorm((level), CONFIG_LOG_SOURCE, __LINE__, __VA_ARGS__)

#endif /* VYRA_CONFIG_LOG_H */
