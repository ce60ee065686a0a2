/*
 * The device-management service: bus process "omdevm" with the one task "devmmsgtask". On this
 * platform it answers one request with a fixed reply and registers the eight device-information
 * inspection items with the inspection service ("ominspect"), which must be on the bus first.
 */
#ifndef VYRA_OM_DEVM_SERVER_H
#define VYRA_OM_DEVM_SERVER_H

#include "libvyra_om_devm_server_export.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Request ids of "devmmsgtask". */
#define DEVM_SRV_MSG_TOUCH_SCREEN_USB 0x121u /* synchronous; answered with a u32 0 */
#define DEVM_SRV_MSG_IGNORED 0x12Eu          /* taken and never answered */

/* Task main named in the boot list; blocks while the bus runs and returns 0 whatever happened. */
VYRA_OM_DEVM_SERVER_API int VyraDevmTaskMain(OsTaskInfo *self);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_DEVM_SERVER_H */
