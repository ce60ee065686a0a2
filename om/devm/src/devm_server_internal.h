/*
 * What the service's sources and its tests share: the log macro with its test tap, the task's
 * handler and thread entry, the registration of the inspection items and the item handlers.
 */
#ifndef DEVM_SERVER_INTERNAL_H
#define DEVM_SERVER_INTERNAL_H

#include <stdint.h>

#include "vyra_om_inspect_engine_client.h"
#include "vyra_om_log_client.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#define DEVM_SRV_PROC_NAME "omdevm"
#define DEVM_SRV_TASK_NAME "devmmsgtask"
#define DEVM_SRV_TASK_DEPTH 0x2000u
#define DEVM_SRV_INSPECT_CLIENT "devminspect"
#define DEVM_SRV_ITEM_COUNT 8u
#define DEVM_SRV_ITEM_TIMEOUT_MS 100u

#define DEVM_SRV_LOG_ERROR VYRA_OM_LOG_LEVEL_ERROR
#define DEVM_SRV_LOG_INFO VYRA_OM_LOG_LEVEL_INFO
#define DEVM_SRV_LOG_DEBUG VYRA_OM_LOG_LEVEL_DEBUG

extern "C" {
// Test seam: a tap that sees every line the service and its items log (null: none).
void DevmServerSetLogTapForTest(VyraOmLogTap tap);
}
VyraOmLogTap DevmServerLogTap();

#define DEVM_SRV_LOG(level, ...) VYRA_OM_LIB_LOG(DevmServerLogTap(), VYRA_OM_LOG_TYPE_DEBUG, (level), __VA_ARGS__)

extern "C" {
// The task's message handler: 3 no message, 0 an id of the table, 1 any other id.
int DevmServer(TagMsgBlock *msg);
// The task's thread: registers the items, then serves the task's messages until the bus ends.
int DevmSrvMsgThread(OsTaskInfo *self);
// Starts the process's inspection client and registers the eight items in one call.
void DevmRegInspect(void);
}

// The eight registration records, in registration order (they live as long as the library).
const InspectItemInfo *DevmInspectItems();

#endif /* DEVM_SERVER_INTERNAL_H */
