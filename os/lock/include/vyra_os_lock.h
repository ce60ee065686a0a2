/*
 * Mutexes and read-write locks.
 *
 * One interface for every library of the process. Each Os* call checks its arguments and
 * forwards to the exported platform step of the same name ending in "Adapt", which holds
 * the POSIX work; a port replaces only those steps.
 *
 * Results: -1 for a null lock, otherwise the thread layer's result (0 or an error number
 * such as EBUSY for a try-lock of a held mutex; compare with the symbol, not a number).
 */
#ifndef VYRA_OS_LOCK_H
#define VYRA_OS_LOCK_H

#include <pthread.h>
#include <stdint.h>

#include "libvyra_os_lock_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Marker words of a mutex that is declared but not yet initialised. */
#define OS_MUTEX_MARK_DECLARED_1 0xABBABEEFu
#define OS_MUTEX_MARK_DECLARED_2 0xCDDCCDCFu
/* Both markers hold this once the mutex has been initialised. */
#define OS_MUTEX_MARK_READY 0xFFFFFFFFu

/*
 * The thread layer's mutex followed by two marker words. A mutex whose markers hold the
 * "declared" values is initialised (default attributes, not recursive) by its first lock or
 * try-lock, so a mutex can be defined statically with no start-up code:
 *
 *     static OsMutex g_tableLock = OS_MUTEX_INITIALIZER;
 */
typedef struct OsMutex {
    pthread_mutex_t mutex;
    uint32_t mark1;
    uint32_t mark2;
} OsMutex;

/* The embedded mutex is already usable, so threads racing for the first lock are safe. */
#define OS_MUTEX_INITIALIZER \
    { PTHREAD_MUTEX_INITIALIZER, OS_MUTEX_MARK_DECLARED_1, OS_MUTEX_MARK_DECLARED_2 }

typedef pthread_mutexattr_t OsMutexAttr;

/* The thread layer's read-write lock. */
typedef pthread_rwlock_t OsRwLock;
typedef pthread_rwlockattr_t OsRwLockAttr;

/* Initialises with the given attributes (null: default) and marks the mutex ready. */
VYRA_OS_LOCK_API int OsMutexInit(OsMutex *mutex, const OsMutexAttr *attributes);
/* Initialises as recursive; -1 also when the attribute cannot be set. */
VYRA_OS_LOCK_API int OsMutexInitRecursive(OsMutex *mutex);
/* 0, or -1 on failure (for example a held mutex). */
VYRA_OS_LOCK_API int OsMutexDestroy(OsMutex *mutex);
/* Initialise a declared mutex on first use (-1 when that fails), then lock / try to lock. */
VYRA_OS_LOCK_API int OsMutexLock(OsMutex *mutex);
VYRA_OS_LOCK_API int OsMutexTryLock(OsMutex *mutex);
VYRA_OS_LOCK_API int OsMutexUnLock(OsMutex *mutex);

VYRA_OS_LOCK_API int OsRwLockInit(OsRwLock *lock, const OsRwLockAttr *attributes);
VYRA_OS_LOCK_API int OsRwLockDestroy(OsRwLock *lock);
VYRA_OS_LOCK_API int OsRwLockRdLock(OsRwLock *lock);
VYRA_OS_LOCK_API int OsRwLockTryRdLock(OsRwLock *lock);
VYRA_OS_LOCK_API int OsRwLockWrLock(OsRwLock *lock);
VYRA_OS_LOCK_API int OsRwLockTryWrLock(OsRwLock *lock);
VYRA_OS_LOCK_API int OsRwLockUnLock(OsRwLock *lock);

/* Platform steps (arguments already checked by the Os* calls). */
VYRA_OS_LOCK_API int OsMutexInitAdapt(OsMutex *mutex, const OsMutexAttr *attributes);
VYRA_OS_LOCK_API int OsMutexInitRecursiveAdapt(OsMutex *mutex);
VYRA_OS_LOCK_API int OsMutexDestroyAdapt(OsMutex *mutex);
VYRA_OS_LOCK_API int OsMutexLockAdapt(OsMutex *mutex);
VYRA_OS_LOCK_API int OsMutexTryLockAdapt(OsMutex *mutex);
VYRA_OS_LOCK_API int OsMutexUnLockAdapt(OsMutex *mutex);
VYRA_OS_LOCK_API int OsRwLockInitAdapt(OsRwLock *lock, const OsRwLockAttr *attributes);
VYRA_OS_LOCK_API int OsRwLockDestroyAdapt(OsRwLock *lock);
VYRA_OS_LOCK_API int OsRwLockRdLockAdapt(OsRwLock *lock);
VYRA_OS_LOCK_API int OsRwLockTryRdLockAdapt(OsRwLock *lock);
VYRA_OS_LOCK_API int OsRwLockWrLockAdapt(OsRwLock *lock);
VYRA_OS_LOCK_API int OsRwLockTryWrLockAdapt(OsRwLock *lock);
VYRA_OS_LOCK_API int OsRwLockUnLockAdapt(OsRwLock *lock);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_LOCK_H */
