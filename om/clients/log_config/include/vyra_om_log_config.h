/*
 * Forced log properties of the process.
 *
 * The host sets them once during its start: the output level that the log client applies to
 * all of its thresholds, and the application-data directory under which the log service
 * keeps its files. A flag tells the log client that the level changed; the client reads it
 * before every record and, when set, clears it and applies the stored level. The level
 * therefore reaches the client only after a path has been stored, and only the first stored
 * path counts.
 *
 * Paths are stored with '/' as separator: every '\' of a given path becomes '/'.
 *
 * None of these calls takes a lock: the values are written during the host's start, before
 * the services read them.
 */
#ifndef VYRA_OM_LOG_CONFIG_H
#define VYRA_OM_LOG_CONFIG_H

#include <stddef.h>
#include <stdint.h>
#include "libvyra_om_log_config_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LOG_FORCE_PATH_LEN 256u /* appDataPath, with its NUL */

/* The forced log properties record, passed by reference between libraries. */
typedef struct LogForceProperties {
    uint32_t level;                        /* forced output level 0..4; other values are
                                            * stored but refused by the log client */
    uint32_t reserved1;                    /* stored and handed back unchanged */
    uint32_t reserved2;                    /* stored and handed back unchanged */
    char appDataPath[LOG_FORCE_PATH_LEN];  /* application-data directory, NUL-terminated */
} LogForceProperties;

#ifdef __cplusplus
#define LOG_CONFIG_STATIC_ASSERT static_assert
#else
#define LOG_CONFIG_STATIC_ASSERT _Static_assert
#endif
LOG_CONFIG_STATIC_ASSERT(offsetof(LogForceProperties, level) == 0, "level offset");
LOG_CONFIG_STATIC_ASSERT(offsetof(LogForceProperties, reserved1) == 4, "second word offset");
LOG_CONFIG_STATIC_ASSERT(offsetof(LogForceProperties, reserved2) == 8, "third word offset");
LOG_CONFIG_STATIC_ASSERT(offsetof(LogForceProperties, appDataPath) == 12, "appDataPath offset");
LOG_CONFIG_STATIC_ASSERT(sizeof(LogForceProperties) == 268, "LogForceProperties size");

/* Copies the stored record into out: 0; 1 while no path has been stored; 2 for a null out. */
VYRA_OM_LOG_CONFIG_API uint32_t VyraOmLogForceGetProperties(LogForceProperties *out);
/* Stores the level, the two words and (only the first time) the application-data path made
 * absolute; '\' in the caller's appDataPath is turned into '/' in place. 0, or 1 for a null
 * record, a second path, a path of 256 characters or more, or a path that cannot be made
 * absolute (nothing is stored then). Level and both words 0 store the level 4. */
VYRA_OM_LOG_CONFIG_API uint32_t VyraOmLogForceSetProperties(LogForceProperties *props);
/* The level-changed flag. */
VYRA_OM_LOG_CONFIG_API uint8_t LogIsLevelChanged(void);
/* Sets the level-changed flag; returns the value. */
VYRA_OM_LOG_CONFIG_API uint8_t LogSetLevelChanged(uint8_t changed);
/* Turns every '\' of the first len bytes of text into '/' in place; returns text (unchanged
 * for a null text or len 0). */
VYRA_OM_LOG_CONFIG_API char *LogNormalizePath(char *text, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_LOG_CONFIG_H */
