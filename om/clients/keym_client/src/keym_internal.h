/*
 * Inside the key-management client: its log helper and the tap through which the tests see
 * every line the client writes.
 */
#ifndef KEYM_INTERNAL_H
#define KEYM_INTERNAL_H

#include <stdint.h>

#include "vyra_om_log_client.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Receives the text of every log line of the client, whatever its sink. */
typedef VyraOmLogTap KeymLogTap;
void KeymSetLogTapForTest(KeymLogTap tap);

/* Receives every encrypt or decrypt request record as it is given back, after its wipe. */
typedef void (*KeymRequestTap)(const void *record, uint32_t size);
void KeymSetRequestTapForTest(KeymRequestTap tap);

/* The tap a test set on the client's lines (null in production). */
KeymLogTap KeymLogTapSeam(void);
/* Where the client's lines go: its module log once it has one, else storm-suppressed debug
 * records (log type 3). */
uint16_t KeymLogType(void);

#ifdef __cplusplus
}
#endif

/* Every line of the client, under the source file and line it was written at. */
#define KEYM_LOG(level, ...) VYRA_OM_LIB_LOG(KeymLogTapSeam(), KeymLogType(), (level), __VA_ARGS__)

#endif
