// The engine's configuration items: a small map of tuning values kept in the configuration
// service under the module "MediaProcess".
#ifndef MP_CONFIG_H
#define MP_CONFIG_H

#include <stdint.h>

#define MP_CONFIG_MODULE "MediaProcess"
#define MP_CONFIG_RATE_LIMIT_MODE "MediaProcess.sendRateLimit.mode"
#define MP_CONFIG_MULTIPLIER_1S "MediaProcess.sendRateLimit.multiplierFor1S"
#define MP_CONFIG_MULTIPLIER_10MS "MediaProcess.sendRateLimit.multiplierFor10Ms"
#define MP_CONFIG_MAP_SLOTS 5u
#define MP_CONFIG_NAME_LEN 128u

// 0 read, 1 failed.
uint32_t MediaProcessConfigGetU32(const char *key, uint32_t *value);
// 0 found (case-insensitive), 1 not found or a null argument.
uint32_t MediaProcessConfigMapGet(const char *key, uint32_t *value);
// 0 stored, 1 for a key no slot holds or a null key.
uint32_t MediaProcessConfigMapSet(const char *key, uint32_t value);
// 0 added, 1 when the map is full, the name does not fit or the key is null.
uint32_t MediaProcessConfigMapAdd(const char *key, uint32_t value);
// Writes the configuration service, then the map: 0 when both took it, else 1.
uint32_t MediaProcessConfigSave(const char *key, uint32_t value);

// Empties the map (the engine never does; its tests start over).
void MediaProcessConfigMapResetForTest();

#endif
