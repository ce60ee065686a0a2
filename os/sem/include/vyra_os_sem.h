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

#include "libvyra_os_sem_export.h"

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
VYRA_OS_SEM_API int OsSemInit(OsSem *sem, int shared, unsigned int count);
/* Raises the count by one; 0 or -1 (also when the count is at OS_SEM_MAX_COUNT). */
VYRA_OS_SEM_API int OsSemPost(OsSem *sem);
/* Waits without limit; 0 when the count was taken. */
VYRA_OS_SEM_API int OsSemWait(OsSem *sem);
/* Does not wait; 0 when the count was taken, OS_SEM_TIMEOUT otherwise. */
VYRA_OS_SEM_API int OsSemTryWait(OsSem *sem);
/* Waits at most `ms` milliseconds; 0 or OS_SEM_TIMEOUT. */
VYRA_OS_SEM_API int OsSemWaitTimeOut(OsSem *sem, uint32_t ms);
/* Waits until the wall-clock time `absTime` (seconds since 1970, nanoseconds); 0 or
 * OS_SEM_TIMEOUT; -1 also for a null time. */
VYRA_OS_SEM_API int OsSemTimedWait(OsSem *sem, const struct timespec *absTime);
/* Closes the handle; 0 or -1. The record itself stays the caller's. */
VYRA_OS_SEM_API int OsSemDestroy(OsSem *sem);

/*
 * Opens the named semaphore with full access or, when it does not exist, creates it with
 * the initial count. The name gets a leading "/" when it has none; `flags` are ignored
 * (open-or-create always), `mode` gives the permissions of a new semaphore (the owner
 * always keeps read and write). Returns a record allocated through the monitored
 * allocator, or null.
 */
VYRA_OS_SEM_API OsSem *OsSemOpen(const char *name, int flags, unsigned int mode, unsigned int count);
/* Closes the handle and releases a record made by OsSemOpen; 0, or -1 (the record stays). */
VYRA_OS_SEM_API int OsSemClose(OsSem *sem);
/* Removes the name; -1 for a null or empty name, else 0. Open records keep working. */
VYRA_OS_SEM_API int OsSemUnLink(const char *name);

/* System V style calls: no such semaphores here; they return 0 and do nothing. */
VYRA_OS_SEM_API int OsSemCtl(int semId, int semNum, int cmd, ...);
VYRA_OS_SEM_API int OsSemOp(int semId, void *ops, size_t count);
VYRA_OS_SEM_API int OsSemGet(int key, int count, int flags);

/* Platform steps (arguments already checked by the Os* calls). */
VYRA_OS_SEM_API int OsSemInitAdapt(OsSem *sem, int shared, unsigned int count);
VYRA_OS_SEM_API int OsSemPostAdapt(OsSem *sem);
VYRA_OS_SEM_API int OsSemWaitAdapt(OsSem *sem);
VYRA_OS_SEM_API int OsSemTryWaitAdapt(OsSem *sem);
VYRA_OS_SEM_API int OsSemWaitTimeOutAdapt(OsSem *sem, uint32_t ms);
VYRA_OS_SEM_API int OsSemTimedWaitAdapt(OsSem *sem, const struct timespec *absTime);
VYRA_OS_SEM_API int OsSemDestroyAdapt(OsSem *sem);
VYRA_OS_SEM_API OsSem *OsSemOpenAdapt(const char *name, int flags, unsigned int mode, unsigned int count);
VYRA_OS_SEM_API int OsSemCloseAdapt(OsSem *sem);
VYRA_OS_SEM_API int OsSemUnLinkAdapt(const char *name);
VYRA_OS_SEM_API int OsSemCtlAdapt(int semId, int semNum, int cmd);
VYRA_OS_SEM_API int OsSemOpAdapt(int semId, void *ops, size_t count);
VYRA_OS_SEM_API int OsSemGetAdapt(int key, int count, int flags);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_SEM_H */
