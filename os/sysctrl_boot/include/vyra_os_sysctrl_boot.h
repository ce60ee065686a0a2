/*
 * The service boot.
 *
 * OsSysctrlSystemBoot starts the system's services inside the calling process. It sets up the
 * boot controller (the message bus under the process name "sysctrl", the task "sysctrl" that
 * receives the services' notices, the timer manager with a 10 ms tick and the timer task),
 * reads the signed boot list "<configuration directory>/os/bootfile", loads for each line the
 * named service library and resolves its task main, and then starts the services one at a
 * time in file order, each on a thread of its own, waiting up to 10 s for each to report that
 * it is up (OS_MSG_SERVICE_CREATED, sent by OsTaskRun or OsCreateServiceNotify) before starting
 * the next.
 *
 * Boot list lines: task name (1 to 15 characters), library name, task main, type (1 to 6),
 * priority, then anything; fields are separated by runs of spaces, tabs, "\r" or "\n"; blank
 * lines are skipped; a line has at most 510 characters. The list is accepted only when its
 * signature checks (libvyra_os_verify_signature).
 *
 * A library name is a plain name of letters, digits and "_"; the file loaded is
 * "<service-library directory>/<name>.so", never searched for. The directory is the setting
 * VYRA_SERVICE_LIB_DIR (an absolute path) or, without it, the directory holding this library.
 * The task main's name must be a C identifier.
 *
 * Results: 0, OS_SYSCTRL_BOOT_ERR_PATH, a code of the service runner family
 * (OS_SYSCTRL_ERR_*, vyra_os_sysctrl.h) or the signature check's code. Everything is logged
 * to the local log under the module "OS_SYSCTRL".
 */
#ifndef VYRA_OS_SYSCTRL_BOOT_H
#define VYRA_OS_SYSCTRL_BOOT_H

#include <stdint.h>

#include "libvyra_os_sysctrl_boot_export.h"
#include "vyra_os_msg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The boot list below the configuration directory. */
#define OS_SYSCTRL_BOOT_FILE "/os/bootfile"
/* Buffer of the boot list's path, with its NUL; also the longest configuration path. */
#define OS_SYSCTRL_BOOT_PATH_LEN 256u
/* Longest boot list line. */
#define OS_SYSCTRL_BOOT_LINE_MAX 510u
/* How long the boot waits for each service's report, and the slice it waits at a time. */
#define OS_SYSCTRL_START_WAIT_MS 10000u
#define OS_SYSCTRL_START_SLICE_US 10000u
/* Boot list type field range. */
#define OS_SYSCTRL_TYPE_MIN 1
#define OS_SYSCTRL_TYPE_MAX 6
/* File name suffix of service libraries on this platform. */
#define OS_SYSCTRL_LIB_SUFFIX ".so"
/* Setting naming the service-library directory. */
#define OS_SYSCTRL_LIB_DIR_ENV "VYRA_SERVICE_LIB_DIR"

/* Path and file-existence problems, or a refused signature set-up. */
#define OS_SYSCTRL_BOOT_ERR_PATH 1u

/* Start states of the service being started. */
#define OS_SYSCTRL_STAT_STARTING 1u
#define OS_SYSCTRL_STAT_STARTED 2u

/*
 * Boots the services of the list in the configuration directory cfgPath (its first pathLen
 * characters, 1 to 256). 0 also when a service did not report in time: the services after it
 * are not started and "starting <name> overtime!" is logged. Once a boot succeeded, a later
 * call only switches the local log's recording on and returns 0; a call after a failed boot
 * tries again (services an earlier attempt started are not started twice). Concurrent calls
 * wait for the one in progress.
 */
VYRA_OS_SYSCTRL_BOOT_API uint32_t OsSysctrlSystemBoot(const char *cfgPath, uint32_t pathLen);

/* Switches the local log's recording off; stops no service. 0. */
VYRA_OS_SYSCTRL_BOOT_API uint32_t OsSysctrlSystemUninit(void);

/* Milliseconds of the monotonic clock. */
VYRA_OS_SYSCTRL_BOOT_API uint64_t OSGetTimestampMs(void);

/* What the task "sysctrl" does with OS_MSG_SERVICE_CREATED: a notice whose instance name is
 * the service being started ends the wait for it; any other notice is logged and ignored.
 * 0; OS_SYSCTRL_ERR_PARAM for a null message or one without data. */
VYRA_OS_SYSCTRL_BOOT_API uint32_t SysctrlProcCreateNotify(TagMsgBlock *msg);

/* Kept for callers of the original boot controller: they do nothing and return 0. */
VYRA_OS_SYSCTRL_BOOT_API uint32_t SysctrlGetPcbInfo(void);
VYRA_OS_SYSCTRL_BOOT_API uint32_t SysctrlSignalChildHandle(void);
VYRA_OS_SYSCTRL_BOOT_API uint32_t SysctrlServiceTimeout(void);
VYRA_OS_SYSCTRL_BOOT_API uint32_t SysctrlStartService(void);
VYRA_OS_SYSCTRL_BOOT_API uint32_t SysctrlStopService(void);
VYRA_OS_SYSCTRL_BOOT_API uint32_t SysctrlGetProcStat(void);
VYRA_OS_SYSCTRL_BOOT_API uint32_t SysctrlReboot(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_SYSCTRL_BOOT_H */
