/*
 * The inspection service: bus process "ominspect" with the task "iom_srv_task". Other services
 * register their inspection items with it, requesters ask it to run one item or a group, and it
 * keeps the latest result of every item and group. The protocol and its records are those of
 * the inspection engine client (vyra_om_inspect_engine_client.h).
 */
#ifndef VYRA_OM_INSPECT_SERVER_H
#define VYRA_OM_INSPECT_SERVER_H

#include "libvyra_om_inspect_server_export.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Task main named in the boot list (its boot entry is not used); returns 0 when the bus ends. */
VYRA_OM_INSPECT_SERVER_API int VyraInspectTaskMain(OsTaskInfo *self);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_INSPECT_SERVER_H */
