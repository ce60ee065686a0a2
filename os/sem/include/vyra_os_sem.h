/*
 * Counting semaphores, unnamed and named.
 *
 * Each Os* call checks its arguments and forwards to the exported platform step of the same
 * name ending in "Adapt". Every call returns -1 for a null semaphore or one without a
 * platform handle.
 */
#ifndef VYRA_OS_SEM_H
#define VYRA_OS_SEM_H

#include <semaphore.h>
#include <stddef.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of a wait that ended without taking the count. Compare with the name. */
#define OS_SEM_TIMEOUT 258
/* Highest count a semaphore holds; a post beyond it fails. */
#define OS_SEM_MAX_COUNT 0x7FFFFFFF

/*
 * A semaphore: the platform handle and room for the platform's semaphore object.
 * `handle` points at `body.sem` for an unnamed semaphore (OsSemInit) and at the opened
 * named semaphore for a record made by OsSemOpen; it is null when there is none.
 */
typedef struct OsSem {
    sem_t *handle;
    uint32_t kind;     /* OS_SEM_KIND_* */
    uint32_t reserved;
    union {
        sem_t sem;
        uint8_t room[64];
    } body;
} OsSem;

#define OS_SEM_KIND_NONE 0u
#define OS_SEM_KIND_UNNAMED 1u
#define OS_SEM_KIND_NAMED 2u

/* Creates an unnamed semaphore with the initial count; the shared flag is ignored. 0 or -1. */
int OsSemInit(OsSem *sem, int shared, unsigned int count);
/* Raises the count by one; 0 or -1 (also when the count is at OS_SEM_MAX_COUNT). */
int OsSemPost(OsSem *sem);
/* Waits without limit; 0 when the count was taken. */
int OsSemWait(OsSem *sem);
/* Does not wait; 0 when the count was taken, OS_SEM_TIMEOUT otherwise. */
int OsSemTryWait(OsSem *sem);
/* Waits at most `ms` milliseconds; 0 or OS_SEM_TIMEOUT. */
int OsSemWaitTimeOut(OsSem *sem, uint32_t ms);
/* Waits until the wall-clock time `absTime` (seconds since 1970, nanoseconds); 0 or
 * OS_SEM_TIMEOUT; -1 also for a null time. */
int OsSemTimedWait(OsSem *sem, const struct timespec *absTime);
/* Closes the handle; 0 or -1. The record itself stays the caller's. */
int OsSemDestroy(OsSem *sem);

/*
 * Opens the named semaphore with full access or, when it does not exist, creates it with
 * the initial count. The name gets a leading "/" when it has none; `flags` are ignored
 * (open-or-create always), `mode` gives the permissions of a new semaphore (the owner
 * always keeps read and write). Returns a record allocated through the monitored
 * allocator, or null.
 */
OsSem *OsSemOpen(const char *name, int flags, unsigned int mode, unsigned int count);
/* Closes the handle and releases a record made by OsSemOpen; 0, or -1 (the record stays). */
int OsSemClose(OsSem *sem);
/* Removes the name; -1 for a null or empty name, else 0. Open records keep working. */
int OsSemUnLink(const char *name);

/* System V style calls: no such semaphores here; they return 0 and do nothing. */
int OsSemCtl(int semId, int semNum, int cmd, ...);
int OsSemOp(int semId, void *ops, size_t count);
int OsSemGet(int key, int count, int flags);

/* Platform steps (arguments already checked by the Os* calls). */
int OsSemInitAdapt(OsSem *sem, int shared, unsigned int count);
int OsSemPostAdapt(OsSem *sem);
int OsSemWaitAdapt(OsSem *sem);
int OsSemTryWaitAdapt(OsSem *sem);
int OsSemWaitTimeOutAdapt(OsSem *sem, uint32_t ms);
int OsSemTimedWaitAdapt(OsSem *sem, const struct timespec *absTime);
int OsSemDestroyAdapt(OsSem *sem);
OsSem *OsSemOpenAdapt(const char *name, int flags, unsigned int mode, unsigned int count);
int OsSemCloseAdapt(OsSem *sem);
int OsSemUnLinkAdapt(const char *name);
int OsSemCtlAdapt(int semId, int semNum, int cmd);
int OsSemOpAdapt(int semId, void *ops, size_t count);
int OsSemGetAdapt(int key, int count, int flags);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_SEM_H */
