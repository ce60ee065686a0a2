/*
 * The network-management service: bus process "omnms" with the start-up task "omNmsInit" and
 * the REST task "omRestTask", which serves the requests of the network-management client
 * (vyra_om_nms_client.h holds their ids, lengths and events).
 */
#ifndef VYRA_OM_NMS_SERVER_H
#define VYRA_OM_NMS_SERVER_H

#include "libvyra_om_nms_server_export.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Task main named in the boot list (the boot calls it as a task entry; the entry is not used);
 * blocks in the bus for the life of the process and returns 0 when the bus ends. */
VYRA_OM_NMS_SERVER_API int VyraNmsTaskMain(OsTaskInfo *self);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_NMS_SERVER_H */
