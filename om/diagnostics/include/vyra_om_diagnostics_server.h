/*
 * The diagnostics service: bus process "om_diagnostics" with the tasks "diagNetdTask" (ping
 * tests) and "diagnosisTask" (local diagnoses over the inspection service, their result event
 * and result file). Its protocol and records are those of the diagnostics client
 * (vyra_om_diag_client.h).
 */
#ifndef VYRA_OM_DIAGNOSTICS_SERVER_H
#define VYRA_OM_DIAGNOSTICS_SERVER_H

#include "libvyra_om_diagnostics_server_export.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Task main named in the boot list (the boot calls it as a task entry; the entry is not used);
 * returns 0 when the bus ends. */
VYRA_OM_DIAGNOSTICS_SERVER_API int VyraDiagTaskMain(OsTaskInfo *self);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_DIAGNOSTICS_SERVER_H */
