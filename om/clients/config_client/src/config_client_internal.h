/*
 * Internal routines shared by the units of the configuration client, and its test seams.
 * Production code never calls the seam setters; 0 or null restores the built-in behaviour.
 */
#ifndef VYRA_OM_CONFIG_CLIENT_INTERNAL_H
#define VYRA_OM_CONFIG_CLIENT_INTERNAL_H

#include <stdint.h>

#include "vyra_om_config_client.h"
#include "vyra_om_log_client.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The tap a test set on the client's lines (null in production). */
VyraOmLogTap ConfigClientLogTapSeam(void);

/* The client's lines, under the source file and line they were written at: general records of
 * log type 1, or storm-limited records of log type 3. */
#define CFG_LOG_GENERAL(level, ...) \
    VYRA_OM_LIB_LOG(ConfigClientLogTapSeam(), VYRA_OM_LOG_TYPE_SYSTEM, (level), __VA_ARGS__)
#define CFG_LOG_STORM(level, ...) \
    VYRA_OM_LIB_LOG(ConfigClientLogTapSeam(), VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)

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

typedef VyraOmLogTap ConfigLogSink;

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
