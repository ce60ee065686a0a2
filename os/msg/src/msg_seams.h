/*
 * Test seams of the message bus: the clock that measures handler run time, the default
 * synchronous time-out, the wait for a deleted task's loop and the process-name look-up of
 * the data pool. Production code never calls the setters; each null or 0 restores the
 * built-in value.
 */
#ifndef VYRA_OS_MSG_SEAMS_H
#define VYRA_OS_MSG_SEAMS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t (*MsgSeamClockFunc)(void);
typedef int32_t (*MsgSeamProcNameFunc)(char *name, uint32_t size);

/* Millisecond run-time clock that times handlers and paces repeated refusal lines (default
 * OsGetSysRunTime). */
void MsgSeamSetClock(MsgSeamClockFunc fn);
/* Wait of a synchronous request sent with time-out 0 (default 30000 ms). */
void MsgSeamSetSyncDefaultTimeout(uint32_t ms);
uint32_t MsgSeamGetSyncDefaultTimeout(void);
/* Each of the three waits for a deleted task's loop to end (default 1000 ms). */
void MsgSeamSetQuitWait(uint32_t ms);
/* Process-name look-up of the data pool's permission check (default: no name, so the pool
 * stays off). */
void MsgSeamSetProcNameFunc(MsgSeamProcNameFunc fn);

/* Whether the machine counts as busy, so that waiters sleep without polling: 1 busy, 0 quiet,
 * -1 measured from the kernel's count of runnable threads (default). */
void MsgSeamSetMachineBusy(int32_t busy);
/* The measured or forced answer. */
int32_t MsgSeamMachineBusy(void);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_MSG_SEAMS_H */
