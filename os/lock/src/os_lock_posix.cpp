// Platform steps of the lock calls on POSIX threads.
#include "vyra_os_lock.h"

#include <pthread.h>

extern "C" {

// Sets up only the embedded pthread mutex. The markers are left to the callers, OsMutexInit and
// InitDeclared, which mark the mutex ready only when this returns 0.
int OsMutexInitAdapt(OsMutex *mutex, const OsMutexAttr *attributes)
{
    return pthread_mutex_init(&mutex->mutex, attributes);
}

int OsMutexInitRecursiveAdapt(OsMutex *mutex)
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        return -1;
    }
    // Stays -1 if the type cannot be set; a failing pthread_mutex_init passes on its own error
    // number instead.
    int result = -1;
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0) {
        result = pthread_mutex_init(&mutex->mutex, &attr);
    }
    // Destroying the attributes does not affect a mutex already initialised from them.
    pthread_mutexattr_destroy(&attr);
    return result;
}

// Folds error numbers such as EBUSY into -1, unlike OsRwLockDestroyAdapt, which passes them on.
int OsMutexDestroyAdapt(OsMutex *mutex)
{
    return pthread_mutex_destroy(&mutex->mutex) == 0 ? 0 : -1;
}

int OsMutexLockAdapt(OsMutex *mutex)
{
    return pthread_mutex_lock(&mutex->mutex);
}

int OsMutexTryLockAdapt(OsMutex *mutex)
{
    return pthread_mutex_trylock(&mutex->mutex);
}

int OsMutexUnLockAdapt(OsMutex *mutex)
{
    return pthread_mutex_unlock(&mutex->mutex);
}

int OsRwLockInitAdapt(OsRwLock *lock, const OsRwLockAttr *attributes)
{
    return pthread_rwlock_init(lock, attributes);
}

int OsRwLockDestroyAdapt(OsRwLock *lock)
{
    return pthread_rwlock_destroy(lock);
}

int OsRwLockRdLockAdapt(OsRwLock *lock)
{
    return pthread_rwlock_rdlock(lock);
}

int OsRwLockTryRdLockAdapt(OsRwLock *lock)
{
    return pthread_rwlock_tryrdlock(lock);
}

int OsRwLockWrLockAdapt(OsRwLock *lock)
{
    return pthread_rwlock_wrlock(lock);
}

int OsRwLockTryWrLockAdapt(OsRwLock *lock)
{
    return pthread_rwlock_trywrlock(lock);
}

// Releases a read hold and a write hold alike.
int OsRwLockUnLockAdapt(OsRwLock *lock)
{
    return pthread_rwlock_unlock(lock);
}

} // extern "C"
