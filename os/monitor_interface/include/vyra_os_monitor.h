/*
 * The process monitor calls.
 *
 * Services register their process with the process monitor and report it alive with a
 * heartbeat. This platform has no process monitor: every call accepts any arguments, does
 * nothing and returns 0, so the services' heartbeat code runs unchanged.
 */
#ifndef VYRA_OS_MONITOR_H
#define VYRA_OS_MONITOR_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_os_monitor_interface_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OS_MONITOR_NAME_LEN 16u

/* A process's registration with the monitor. */
typedef struct OsMonitorProInfo {
    char procName[OS_MONITOR_NAME_LEN]; /* zero-padded */
    uint32_t timeoutMs;                 /* the longest silence before the process counts as hung */
} OsMonitorProInfo;

#ifdef __cplusplus
static_assert(offsetof(OsMonitorProInfo, timeoutMs) == 16, "timeoutMs offset");
static_assert(sizeof(OsMonitorProInfo) == 20, "OsMonitorProInfo size");
#else
_Static_assert(offsetof(OsMonitorProInfo, timeoutMs) == 16, "timeoutMs offset");
_Static_assert(sizeof(OsMonitorProInfo) == 20, "OsMonitorProInfo size");
#endif

/* Registers a process (any record, also null); 0. */
VYRA_OS_MONITOR_INTERFACE_API uint32_t OsMonitorProReg(const OsMonitorProInfo *info);
/* Removes a process's registration (any name, also null); 0. */
VYRA_OS_MONITOR_INTERFACE_API uint32_t OsMonitorProUnreg(const char *procName);
/* Reports a process alive (any name, also null); 0. */
VYRA_OS_MONITOR_INTERFACE_API uint32_t OsMonitorProActivate(const char *procName);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_MONITOR_H */
