/*
 * Internal routines shared by the units of the configuration client, and its test seams.
 * Production code never calls the seam setters; 0 or null restores the built-in behaviour.
 */
#ifndef VYRA_OM_CONFIG_CLIENT_INTERNAL_H
#define VYRA_OM_CONFIG_CLIENT_INTERNAL_H

#include <stdint.h>

#include "vyra_om_config_client.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Log kinds: general records of log type 1, or storm-limited records of log type 3. */
#define CFG_LOG_KIND_GENERAL 0u
#define CFG_LOG_KIND_STORM 1u

void ConfigLog(uint32_t kind, uint8_t level, const char *file, uint32_t line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

#define CFG_LOG_GENERAL(level, ...) \
    ConfigLog(CFG_LOG_KIND_GENERAL, (level), __FILE_NAME__, (uint32_t)__LINE__, __VA_ARGS__)
#define CFG_LOG_STORM(level, ...) \
    ConfigLog(CFG_LOG_KIND_STORM, (level), __FILE_NAME__, (uint32_t)__LINE__, __VA_ARGS__)

/* Time-out of a request in ms (import or not), after the seam. */
uint32_t ConfigRequestTimeout(uint32_t msgId);

/* Releases the sender's own mapping of a block created for a large payload that never
 * reached its receiver (the name it was sent under). */
void ConfigReleaseSentBlock(const char *name);

/* Index2collections without its limit of 500 records: any number of records in at most 500
 * items of at most 255 values each (15 otherwise, with a log line); 16 for no records. */
uint32_t ConfigBuildCollections(const ConfigIndexedRecord *records, uint32_t count, ConfigCollections **out);

/* Case folding of a module name (at most 15 characters) into out[16]; 0 or the copy error. */
int ConfigUpperName(const char *name, char *out);

/* ---- Test seams ----------------------------------------------------------------------------- */

typedef void (*ConfigLogSink)(uint32_t level, const char *text);

/* Time-outs of the requests (defaults 5000 and 20000 ms). */
void ConfigClientSeamSetTimeouts(uint32_t requestMs, uint32_t importMs);
/* Sees every diagnostic of the client with its level and text (null: none). */
void ConfigClientSeamSetLogSink(ConfigLogSink sink);
/* Empties the module table; the client task keeps running. */
void ConfigClientSeamClearModules(void);
/* Number of creator mappings of large payloads not yet released. */
uint32_t ConfigClientSeamPendingBlocks(void);

#ifdef __cplusplus
}
#endif

#endif
