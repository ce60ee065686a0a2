/*
 * Inside the key-management service: its log helper and what the tests reach.
 */
#ifndef KEYM_SERVER_INTERNAL_H
#define KEYM_SERVER_INTERNAL_H

#include <stdint.h>

#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handlers and thread entries of the two tasks. */
int KeymServerMsgHandler(TagMsgBlock *msg);
int KeymRandMsgHandler(TagMsgBlock *msg);
int KeymServerTaskEntry(OsTaskInfo *self);
int KeymRandTaskEntry(OsTaskInfo *self);

/* Receives the text of every log line of the service. */
typedef VyraOmLogTap KeymServerLogTap;
void KeymServerSetLogTapForTest(KeymServerLogTap tap);

/* What the key store calls to flush a file or its directory to disk (fsync by default); tests
 * watch the flushes. Returns the previous one; null restores fsync. */
typedef int (*KeymStoreSyncFunc)(int fd);
KeymStoreSyncFunc KeymStoreSetSyncSeam(KeymStoreSyncFunc sync);

/* Drops the keys held in memory and opens the store again from the storage directory, as a
 * restart of the service would; 0 when the store is ready afterwards. */
uint32_t KeymServerReloadStore(void);

/* The tap a test set on the service's lines (null in production). */
KeymServerLogTap KeymServerLogTapSeam(void);

#ifdef __cplusplus
}
#endif

/* Every line of the service: a storm-suppressed record, log type 3, under the source file and
 * line it was written at. */
#define KEYM_SRV_LOG(level, ...) \
    VYRA_OM_LIB_LOG(KeymServerLogTapSeam(), VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)

#endif
