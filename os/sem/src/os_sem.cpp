// Semaphore calls: argument checks; the platform work is in the Adapt steps.
#include "vyra_os_sem.h"

namespace {

// The null test must come first. A successful destroy clears the handle, so a second one gets -1
// here. A record that was never initialised must at least be zeroed for this test to mean
// anything.
bool HasHandle(const OsSem *sem)
{
    return sem != nullptr && sem->handle != nullptr;
}

} // namespace

extern "C" {

int OsSemInit(OsSem *sem, int shared, unsigned int count)
{
    // Only the pointer is checked, because the handle does not exist until this step sets it.
    return sem == nullptr ? -1 : OsSemInitAdapt(sem, shared, count);
}

int OsSemPost(OsSem *sem)
{
    return HasHandle(sem) ? OsSemPostAdapt(sem) : -1;
}

int OsSemWait(OsSem *sem)
{
    return HasHandle(sem) ? OsSemWaitAdapt(sem) : -1;
}

int OsSemTryWait(OsSem *sem)
{
    return HasHandle(sem) ? OsSemTryWaitAdapt(sem) : -1;
}

int OsSemWaitTimeOut(OsSem *sem, uint32_t ms)
{
    return HasHandle(sem) ? OsSemWaitTimeOutAdapt(sem, ms) : -1;
}

int OsSemTimedWait(OsSem *sem, const struct timespec *absTime)
{
    if (!HasHandle(sem) || absTime == nullptr) {
        return -1;
    }
    return OsSemTimedWaitAdapt(sem, absTime);
}

int OsSemDestroy(OsSem *sem)
{
    return HasHandle(sem) ? OsSemDestroyAdapt(sem) : -1;
}

OsSem *OsSemOpen(const char *name, int flags, unsigned int mode, unsigned int count)
{
    // An empty name must stop here, since the platform step would turn it into a bare "/".
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    return OsSemOpenAdapt(name, flags, mode, count);
}

int OsSemClose(OsSem *sem)
{
    // An unnamed semaphore passes this check, but the platform step refuses it with -1.
    return HasHandle(sem) ? OsSemCloseAdapt(sem) : -1;
}

int OsSemUnLink(const char *name)
{
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    return OsSemUnLinkAdapt(name);
}

int OsSemCtl(int semId, int semNum, int cmd, ...)
{
    // The variable arguments are neither read nor passed on.
    return OsSemCtlAdapt(semId, semNum, cmd);
}

int OsSemOp(int semId, void *ops, size_t count)
{
    return OsSemOpAdapt(semId, ops, count);
}

int OsSemGet(int key, int count, int flags)
{
    return OsSemGetAdapt(key, count, flags);
}

} // extern "C"
