// The service entry of the media-process service, started by the boot from the boot list.
#ifndef VYRA_MEDIAPROCESS_PROC_SERVER_H
#define VYRA_MEDIAPROCESS_PROC_SERVER_H

#include "libvyra_mediaprocess_proc_server_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the timer manager, the bus as "MediaProcess", the O&M clients and the request and
 * stream tasks, reports the service up and runs the process's message loop on the calling
 * thread until the bus ends; 0 on every path. */
VYRA_MEDIAPROCESS_PROC_SERVER_API int VyraMediaProcessTaskMain(void);

#ifdef __cplusplus
}
#endif

#endif
