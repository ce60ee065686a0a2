// Platform steps of the semaphore calls on POSIX semaphores.
#include "vyra_os_sem.h"

#include "vyra_os_mem.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <time.h>

namespace {

constexpr long kNsPerSec = 1000000000L;

// Named semaphores live in one flat namespace whose names start with "/"; the system's
// names usually do not. Writes "/"+name (or the name as given when it has the "/") into
// out; false when it does not fit.
bool NormaliseName(const char *name, char *out, size_t outSize)
{
    const char *prefix = name[0] == '/' ? "" : "/";
    int n = std::snprintf(out, outSize, "%s%s", prefix, name);
    return n > 0 && static_cast<size_t>(n) < outSize;
}

// sem_* wait calls return -1 with errno; the system's results are 0, the time-out result
// for an ended wait, and -1 for anything else.
int WaitResult(int rc)
{
    if (rc == 0) {
        return 0;
    }
    return (errno == ETIMEDOUT || errno == EAGAIN) ? OS_SEM_TIMEOUT : -1;
}

// Names are at most NAME_MAX - 4 characters after the "/" on this platform.
constexpr size_t kNameBufferSize = NAME_MAX;

// ThreadSanitizer knows sem_wait, sem_trywait and sem_timedwait as the acquiring side of a
// sem_post, but not sem_clockwait: what a poster wrote before its post would be reported as
// racing with what a monotonic waiter reads after its wait. The pair is told to it here.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
void ReleaseForWaiters(sem_t *s) { __tsan_release(s); }
void AcquireFromPoster(sem_t *s) { __tsan_acquire(s); }
#else
void ReleaseForWaiters(sem_t *) {}
void AcquireFromPoster(sem_t *) {}
#endif

} // namespace

extern "C" {

int OsSemInitAdapt(OsSem *sem, int /*shared: always process-local*/, unsigned int count)
{
    sem->handle = nullptr;
    sem->kind = OS_SEM_KIND_NONE;
    if (sem_init(&sem->body.sem, 0, count) != 0) {
        return -1;
    }
    sem->handle = &sem->body.sem;
    sem->kind = OS_SEM_KIND_UNNAMED;
    return 0;
}

int OsSemPostAdapt(OsSem *sem)
{
    ReleaseForWaiters(sem->handle);
    return sem_post(sem->handle) == 0 ? 0 : -1;
}

int OsSemWaitAdapt(OsSem *sem)
{
    int rc;
    do {
        rc = sem_wait(sem->handle);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : -1;
}

int OsSemTryWaitAdapt(OsSem *sem)
{
    int rc;
    do {
        rc = sem_trywait(sem->handle);
    } while (rc != 0 && errno == EINTR);
    return WaitResult(rc);
}

int OsSemWaitTimeOutAdapt(OsSem *sem, uint32_t ms)
{
    // A relative wait is measured on the monotonic clock so that a change of the wall
    // clock neither shortens nor stretches it.
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000U);
    deadline.tv_nsec += static_cast<long>(ms % 1000U) * 1000000L;
    if (deadline.tv_nsec >= kNsPerSec) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= kNsPerSec;
    }
    int rc;
    do {
        rc = sem_clockwait(sem->handle, CLOCK_MONOTONIC, &deadline);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        AcquireFromPoster(sem->handle);
    }
    return WaitResult(rc);
}

int OsSemTimedWaitAdapt(OsSem *sem, const struct timespec *absTime)
{
    // The deadline is a wall-clock time; nanoseconds beyond a second carry into the seconds
    // and a negative part borrows from them, so any given time names one instant. A
    // deadline in the past still takes a count that is there, else times out at once.
    struct timespec deadline = *absTime;
    deadline.tv_sec += static_cast<time_t>(deadline.tv_nsec / kNsPerSec);
    deadline.tv_nsec %= kNsPerSec;
    if (deadline.tv_nsec < 0) {
        deadline.tv_sec -= 1;
        deadline.tv_nsec += kNsPerSec;
    }
    int rc;
    do {
        rc = sem_timedwait(sem->handle, &deadline);
    } while (rc != 0 && errno == EINTR);
    return WaitResult(rc);
}

int OsSemDestroyAdapt(OsSem *sem)
{
    int rc = sem->kind == OS_SEM_KIND_NAMED ? sem_close(sem->handle) : sem_destroy(sem->handle);
    if (rc != 0) {
        return -1;
    }
    sem->handle = nullptr;
    return 0;
}

OsSem *OsSemOpenAdapt(const char *name, int /*flags: open-or-create always*/, unsigned int mode,
                      unsigned int count)
{
    char path[kNameBufferSize + 1];
    if (!NormaliseName(name, path, sizeof path)) {
        return nullptr;
    }
    OsSem *sem = static_cast<OsSem *>(OsMemMalloc(sizeof(OsSem)));
    if (sem == nullptr) {
        return nullptr;
    }
    std::memset(sem, 0, sizeof *sem);
    // "Full access": the owner can always open it again, whatever mode the caller gave.
    mode_t perms = static_cast<mode_t>((mode & 0777U) | 0600U);
    sem_t *handle = sem_open(path, O_CREAT, perms, count);
    if (handle == SEM_FAILED) {
        OsMemFree(sem);
        return nullptr;
    }
    sem->handle = handle;
    sem->kind = OS_SEM_KIND_NAMED;
    return sem;
}

int OsSemCloseAdapt(OsSem *sem)
{
    // Only records made by OsSemOpen are released here; an unnamed semaphore lives in the
    // caller's own record and is ended with OsSemDestroy.
    if (sem->kind != OS_SEM_KIND_NAMED || sem_close(sem->handle) != 0) {
        return -1;
    }
    sem->handle = nullptr;
    OsMemFree(sem);
    return 0;
}

int OsSemUnLinkAdapt(const char *name)
{
    // The name disappears now; open records keep their semaphore until closed.
    char path[kNameBufferSize + 1];
    if (NormaliseName(name, path, sizeof path)) {
        (void)sem_unlink(path);
    }
    return 0;
}

int OsSemCtlAdapt(int, int, int)
{
    return 0;
}

int OsSemOpAdapt(int, void *, size_t)
{
    return 0;
}

int OsSemGetAdapt(int, int, int)
{
    return 0;
}

} // extern "C"
