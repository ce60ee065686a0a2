/*
 * The certificate service (bus process "omcertificate").
 *
 * The service boot loads the library from the boot list (line: "omcertificate
 * libvyra_om_cert_server VyraCertTaskMain 1 0") and starts VyraCertTaskMain on a thread of its
 * own. The task main starts the timer manager and runs two tasks through OsTaskRun, which
 * reports the service up to "sysctrl":
 *   "task_main"      the stores' write side and housekeeping; its entry initialises the service
 *                    before it serves;
 *   "task_use_cert"  the read side used while certificates are in use; it serves as soon as its
 *                    handler map is built.
 * Both answer exactly the requests of the certificate client (vyra_om_cert_client.h, which holds
 * every record that crosses the bus).
 */
#ifndef VYRA_OM_CERT_SERVER_H
#define VYRA_OM_CERT_SERVER_H

#include "libvyra_om_cert_server_export.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Task main named in the boot list; returns 0 in every case, when the bus ends or when the
 * timer manager cannot be started. */
VYRA_OM_CERT_SERVER_API int VyraCertTaskMain(OsTaskInfo *self);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OM_CERT_SERVER_H */
