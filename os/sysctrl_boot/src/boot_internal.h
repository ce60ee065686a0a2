/* Shared inside the boot library; tests reach the parser, the resolver and the clock seam
 * through this header. */
#ifndef VYRA_OS_SYSCTRL_BOOT_INTERNAL_H
#define VYRA_OS_SYSCTRL_BOOT_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "vyra_os_log.h"
#include "vyra_os_sysctrl.h"
#include "vyra_os_sysctrl_boot.h"

#define BOOT_LOG_MODULE "OS_SYSCTRL"
#define BOOT_LOG(level, format, ...) OS_LOG_PRINTF((level), BOOT_LOG_MODULE, format, ##__VA_ARGS__)

namespace vyra_boot {

/* Resolves a task main: loads "<service-library directory>/<libName>.so" and looks up
 * funcName. 0 and *entry, or OS_SYSCTRL_ERR_BOOTFILE_READ (logged). A resolved library stays
 * loaded. */
uint32_t SysctrlGetTaskMain(const char *libName, const char *funcName, OsTaskEntry *entry);

/* How a line's library and task main become an entry function: SysctrlGetTaskMain, or a
 * stand-in of a test that loads nothing. */
using TaskMainResolver = uint32_t (*)(const char *libName, const char *funcName, OsTaskEntry *entry);

/* Parses a boot list (content up to its first NUL or size bytes) into entries, resolving every
 * named task main. 0, or OS_SYSCTRL_ERR_BOOTFILE_READ at the first bad line (entries of earlier
 * lines stay in *out, their libraries stay loaded). */
uint32_t SysctrlParseFile(const char *content, size_t size, std::vector<OsTaskInfo> *out,
                          TaskMainResolver resolve = SysctrlGetTaskMain);

/* Controller start: timer manager, bus, task "sysctrl", its loop, the timer task. */
uint32_t SysctrlInit();

/* Starts the entries one at a time; see OsSysctrlSystemBoot. */
uint32_t SysctrStartStaticService();

/* Reads, verifies and parses the boot list at path into the controller's entry list. */
uint32_t SysctrParseBootFile(const char *path);

/* The clock the start wait measures elapsed time with (ms); the default is OSGetTimestampMs.
 * Tests install a faster one so the 10 s wait passes quickly. Returns the previous clock;
 * null restores the default. */
using BootClock = uint64_t (*)();
BootClock SetStartWaitClockSeam(BootClock clock);

/* The timer manager's start the controller calls; the default is OsTmrManagerInit. Tests make
 * it fail. Returns the previous one; null restores the default. */
using TimerInitFunc = int32_t (*)(int32_t sec, int32_t usec, int32_t priority);
TimerInitFunc SetTimerInitSeam(TimerInitFunc init);

} // namespace vyra_boot

#endif /* VYRA_OS_SYSCTRL_BOOT_INTERNAL_H */
