// The service entry of the media-control service, started by the boot from the boot list.
#ifndef VYRA_MEDIACONTROL_PROC_SERVER_H
#define VYRA_MEDIACONTROL_PROC_SERVER_H

#include "libvyra_mediacontrol_proc_server_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Starts the media-control server and runs the process's message loop on the calling thread
// until the bus ends; 0 on every path.
VYRA_MEDIACONTROL_PROC_SERVER_API int VyraMediaControlTaskMain(void);

#ifdef __cplusplus
}
#endif

#endif
