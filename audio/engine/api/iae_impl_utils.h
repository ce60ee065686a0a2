/*
 * The engine API's internal side: readiness, the string-parameter parser of IAEControl, and the
 * debug modules whose command tables IAEDebug runs.
 */
#ifndef IAE_IMPL_UTILS_H
#define IAE_IMPL_UTILS_H

#include <stdint.h>

#include "iae_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The result an API call gives while the engine is not ready. */
#define IAE_NOT_READY 0x0E000000u
#define IAE_SUBCMD_QUERY 0xFF96u
#define IAE_SUBCMD_STR_PARAM 0xFF97u
#define IAE_STR_TEXT_MAX 1023u
#define IAE_STR_PAIR_MAX 10u
#define IAE_STR_PIECE_LEN 64u
#define IAE_READY_POLL_MS 50u
#define IAE_READY_POLLS 21

/* 1 once the engine is ready; polls up to 21 times 50 ms (through the engine clock). */
uint8_t IAEWaitForReady(void);

/* One key/value pair of a parameter string; a piece too long for its field is empty. */
typedef struct IAEStrPair {
    char key[IAE_STR_PIECE_LEN];
    char value[IAE_STR_PIECE_LEN];
} IAEStrPair;
/* Splits text (len characters, 1..1023) at ';' and '=', skipping empty pieces, into at most 10
 * pairs, with the "bt_wbs" and "A2dpSuspended" values turned into "1"/"0"; the pair count. */
uint32_t IAESplitStrParams(const char *text, uint32_t len, IAEStrPair pairs[IAE_STR_PAIR_MAX]);

/* The two switches the parameter string sets (0 at load). */
int32_t IAEGetAecEnableSwitch(void);
int32_t IAEGetUpRecordPlaySwitch(void);

/* Debug modules: the list has 8 places; 0 and 3 stay empty. */
#define IAE_DEBUG_MODULE_NUM 8u
#define IAE_DEBUG_CMD_NAME_LEN 40u
#define IAE_DEBUG_ERR (-22)
typedef int32_t (*IAEDebugCmdFunc)(uint32_t argc, char **argv, void *reserved1, void *reserved2);
typedef struct IAEDebugCmd {
    char name[IAE_DEBUG_CMD_NAME_LEN];
    IAEDebugCmdFunc handler;
} IAEDebugCmd;
/* Hands out the module's command table and its size; 0 on success. */
typedef int32_t (*IAEDebugModuleFunc)(const IAEDebugCmd **table, uint32_t *size);
/* Installs a module's table function over the built-in one (null puts the built-in one back);
 * 1 for places 0, 3 and 8 onwards. */
uint32_t IAEDebugSetModule(uint32_t moduleType, IAEDebugModuleFunc module);

#ifdef __cplusplus
}
#endif

#endif /* IAE_IMPL_UTILS_H */
