/*
 * The inspection client: the calls through which every library of the process takes part in
 * inspection. Item registration, callbacks and the client task belong to the engine client
 * (vyra_om_inspect_engine_client.h, which also defines the records); the request calls build
 * their messages here.
 *
 * Results: 0 success, otherwise one of the INSPECT_ERR_* codes or, for a group request, the
 * service's own code.
 */
#ifndef VYRA_OM_INSPECT_CLIENT_H
#define VYRA_OM_INSPECT_CLIENT_H

#include <stdint.h>

#include "vyra_om_inspect_engine_client.h"
#include "libvyra_om_inspect_client_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the process's inspection client; the name is only checked for null. */
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectClientInit(const char *name, uint32_t nameLen);
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectClientUnInit(const char *name, uint32_t nameLen);
VYRA_OM_INSPECT_CLIENT_API uint32_t VyraOmInspectNotifyCallback(InspectNotifyFunc callback);
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectRegHandler(const InspectItemInfo *items, uint32_t count);
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectUnRegHandler(const char *const *names, uint32_t count);

/* Runs one item and waits for its result. A record without request text gets "{}" (length 3)
 * written into it. */
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectSyncRequest(InspectItemInfo *item, InspectItemResult *result);
/* Runs one item; the result arrives as event 8 through the callbacks. "{}" as above. */
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectASyncRequest(InspectItemInfo *item);
/* Reports an item's final result to the service. */
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectSendResult(const InspectItemResult *result);
/* Runs up to 32 items as a group; the service's group id into *groupId (0 on a service error,
 * whose code is then returned). */
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectASyncGroupRequest(const InspectItemInfo *items, uint32_t count, uint32_t *groupId);
/* The service's u32 state, or INSPECT_ERR_SERVER_STATE. */
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectGetServerState(const void *data, uint32_t length);
/* Stops a group (id not 0) or the single runs (id 0). */
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectStop(uint32_t groupId);

/* No effect on this platform; 0. */
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectSyncGroupRequest(void);
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectGetGroupItemNum(void);
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectGetGroupList(void);
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectFreeGroupList(void);
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectGetVersion(void);
VYRA_OM_INSPECT_CLIENT_API int VyraOmInspectEventReport(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_INSPECT_CLIENT_H */
