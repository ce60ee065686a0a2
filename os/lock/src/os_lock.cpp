// Mutex and read-write lock calls: argument checks and the lazy initialisation of declared
// mutexes; the platform work is in the Adapt steps.
#include "vyra_os_lock.h"

#include <cstddef>
#include <pthread.h>

// The markers follow the thread layer's mutex directly, as statically declared records
// and the initialiser macro lay them out.
static_assert(offsetof(OsMutex, mark1) == sizeof(pthread_mutex_t), "mark1 follows the mutex");
static_assert(offsetof(OsMutex, mark2) == sizeof(pthread_mutex_t) + 4, "mark2 follows mark1");
static_assert(sizeof(OsMutex) == sizeof(pthread_mutex_t) + 8, "no padding after the markers");

namespace {

// Serialises the first initialisation of declared mutexes. Taken only while a mutex still
// carries its "declared" markers, so an initialised mutex never touches it.
pthread_mutex_t g_lazyInitGuard = PTHREAD_MUTEX_INITIALIZER;

bool IsDeclared(const OsMutex *mutex)
{
    return __atomic_load_n(&mutex->mark1, __ATOMIC_ACQUIRE) == OS_MUTEX_MARK_DECLARED_1 &&
           __atomic_load_n(&mutex->mark2, __ATOMIC_ACQUIRE) == OS_MUTEX_MARK_DECLARED_2;
}

void MarkReady(OsMutex *mutex)
{
    __atomic_store_n(&mutex->mark2, OS_MUTEX_MARK_READY, __ATOMIC_RELEASE);
    __atomic_store_n(&mutex->mark1, OS_MUTEX_MARK_READY, __ATOMIC_RELEASE);
}

// Initialises a mutex that still holds both "declared" markers, exactly once even when
// several threads take it for the first time together. 0, or -1 when the initialisation
// fails (the markers then stay, so a later lock tries again).
int InitDeclared(OsMutex *mutex)
{
    if (!IsDeclared(mutex)) {
        return 0;
    }
    int result = 0;
    pthread_mutex_lock(&g_lazyInitGuard);
    if (IsDeclared(mutex)) {
        if (OsMutexInitAdapt(mutex, nullptr) == 0) {
            MarkReady(mutex);
        } else {
            result = -1;
        }
    }
    pthread_mutex_unlock(&g_lazyInitGuard);
    return result;
}

} // namespace

extern "C" {

int OsMutexInit(OsMutex *mutex, const OsMutexAttr *attributes)
{
    if (mutex == nullptr) {
        return -1;
    }
    int result = OsMutexInitAdapt(mutex, attributes);
    if (result == 0) {
        // An explicitly initialised mutex must never be initialised again by a later lock.
        MarkReady(mutex);
    }
    return result;
}

int OsMutexInitRecursive(OsMutex *mutex)
{
    if (mutex == nullptr) {
        return -1;
    }
    int result = OsMutexInitRecursiveAdapt(mutex);
    if (result == 0) {
        MarkReady(mutex);
    }
    return result;
}

int OsMutexDestroy(OsMutex *mutex)
{
    if (mutex == nullptr) {
        return -1;
    }
    return OsMutexDestroyAdapt(mutex);
}

int OsMutexLock(OsMutex *mutex)
{
    if (mutex == nullptr || InitDeclared(mutex) != 0) {
        return -1;
    }
    return OsMutexLockAdapt(mutex);
}

int OsMutexTryLock(OsMutex *mutex)
{
    if (mutex == nullptr || InitDeclared(mutex) != 0) {
        return -1;
    }
    return OsMutexTryLockAdapt(mutex);
}

int OsMutexUnLock(OsMutex *mutex)
{
    if (mutex == nullptr) {
        return -1;
    }
    return OsMutexUnLockAdapt(mutex);
}

int OsRwLockInit(OsRwLock *lock, const OsRwLockAttr *attributes)
{
    return lock == nullptr ? -1 : OsRwLockInitAdapt(lock, attributes);
}

int OsRwLockDestroy(OsRwLock *lock)
{
    return lock == nullptr ? -1 : OsRwLockDestroyAdapt(lock);
}

int OsRwLockRdLock(OsRwLock *lock)
{
    return lock == nullptr ? -1 : OsRwLockRdLockAdapt(lock);
}

int OsRwLockTryRdLock(OsRwLock *lock)
{
    return lock == nullptr ? -1 : OsRwLockTryRdLockAdapt(lock);
}

int OsRwLockWrLock(OsRwLock *lock)
{
    return lock == nullptr ? -1 : OsRwLockWrLockAdapt(lock);
}

int OsRwLockTryWrLock(OsRwLock *lock)
{
    return lock == nullptr ? -1 : OsRwLockTryWrLockAdapt(lock);
}

int OsRwLockUnLock(OsRwLock *lock)
{
    return lock == nullptr ? -1 : OsRwLockUnLockAdapt(lock);
}

} // extern "C"
