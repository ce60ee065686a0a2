/* Shared inside the service runner library; tests reach the seams through this header. */
#ifndef VYRA_OS_SYSCTRL_INTERNAL_H
#define VYRA_OS_SYSCTRL_INTERNAL_H

#include <stdint.h>

#include "vyra_os_log.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#define SYSCTRL_LOG_MODULE "OS_SYSCTRL"
#define SYSCTRL_LOG(level, format, ...) OS_LOG_PRINTF((level), SYSCTRL_LOG_MODULE, format, ##__VA_ARGS__)

namespace vyra_sysctrl {

/* The handler of every service's process task, as the bus calls it with a message. */
int HandleProcMessage(TagMsgBlock *msg);

/* 1 to 15 characters. */
bool IsServiceName(const char *name);

/* Sets the time-out OsGetServiceStat waits (ms), so a test need not wait 10 s; returns the
 * previous one. */
uint32_t SetServiceStatTimeoutForTest(uint32_t ms);

/* Called by OsCreateTask on the creating thread once an entry's thread has been started and
 * before the next entry is taken up, so a test can hold the start there until that thread has
 * done something; returns the previous one. Null: nothing is called. */
typedef void (*EntryStartedHook)(const OsTaskInfo *entry);
EntryStartedHook SetEntryStartedHookForTest(EntryStartedHook hook);

}  // namespace vyra_sysctrl

#endif /* VYRA_OS_SYSCTRL_INTERNAL_H */
