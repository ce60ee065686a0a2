// The exported thread calls: the argument checks that fix a result, then the platform step.
#include "vyra_os_thread.h"

extern "C" {

/* ---- Condition variables ---- */

int OsPthreadCondInit(pthread_cond_t *cond, const pthread_condattr_t *attr)
{
    // attr is not checked, because POSIX takes a null attribute as a request for the defaults.
    return cond == nullptr ? -1 : OsPthreadCondInitAdapt(cond, attr);
}

// The mutex is not a parameter, but the state a waiter tests must be changed under it. Otherwise a
// signal can fall between the waiter's test and its wait and be missed.
int OsPthreadCondSignal(pthread_cond_t *cond)
{
    return cond == nullptr ? -1 : OsPthreadCondSignalAdapt(cond);
}

int OsPthreadCondBroadcast(pthread_cond_t *cond)
{
    return cond == nullptr ? -1 : OsPthreadCondBroadcastAdapt(cond);
}

// The caller must hold mutex and retest its condition in a loop, since POSIX allows a wake-up
// without a signal. There is no time limit, so a missed signal blocks for good.
int OsPthreadCondWait(pthread_cond_t *cond, pthread_mutex_t *mutex)
{
    if (cond == nullptr || mutex == nullptr) {
        return -1;
    }
    return OsPthreadCondWaitAdapt(cond, mutex);
}

int OsPthreadCondTimedWait(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us)
{
    // A zero time-out returns before any wait, so the mutex is never released. A loop that polls
    // with us 0 would hold the mutex throughout and keep out the thread that is to change the
    // state.
    if (cond == nullptr || mutex == nullptr || us == 0) {
        return -1;
    }
    return OsPthreadCondTimedWaitAdapt(cond, mutex, us);
}

// Takes the same checks as OsPthreadCondTimedWait and differs only in the step it calls. Setting
// the system time does not move a monotonic deadline, so this one suits waits that must keep their
// length.
int OsPthreadCondTimedWaitClock(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us)
{
    if (cond == nullptr || mutex == nullptr || us == 0) {
        return -1;
    }
    return OsPthreadCondTimedWaitClockAdapt(cond, mutex, us);
}

// No thread may still be waiting on cond; POSIX leaves that case undefined.
int OsPthreadCondDestroy(pthread_cond_t *cond)
{
    return cond == nullptr ? -1 : OsPthreadCondDestroyAdapt(cond);
}

// The order of use is this call, the clock choice, OsPthreadCondInit and then
// OsPthreadCondAttrDestroy. Conditions already made outlive the attribute.
int OsPthreadCondInitAttr(pthread_condattr_t *attr)
{
    return attr == nullptr ? -1 : OsPthreadCondInitAttrAdapt(attr);
}

int OsPthreadCondAttrDestroy(pthread_condattr_t *attr)
{
    return attr == nullptr ? -1 : OsPthreadCondAttrDestroyAdapt(attr);
}

int OsPthreadCondAttrSetClockMonotic(pthread_condattr_t *attr)
{
    return attr == nullptr ? -1 : OsPthreadCondAttrSetClockMonoticAdapt(attr);
}

/* ---- Threads and attributes ---- */

int OsPthreadCreate(pthread_t *threadOut, const TagOsThreadAttr *attr, OsThreadEntry start,
                    void *arg)
{
    // Only the output pointer is checked here; attr and start go to the step as given.
    if (threadOut == nullptr) {
        return -1;
    }
    return OsPthreadCreateAdapt(threadOut, attr, start, arg);
}

int OsPthreadCreateId(pthread_t *threadOut, uint32_t id, const TagOsThreadAttr *attr,
                      OsThreadEntry start, void *arg)
{
    if (threadOut == nullptr) {
        return -1;
    }
    return OsPthreadCreateIdAdapt(threadOut, id, attr, start, arg);
}

// resultOut is not checked, since null is the POSIX way to decline the thread's result. A thread
// can be joined once, and not after it was detached.
int OsPthreadJoin(pthread_t thread, void **resultOut) { return OsPthreadJoinAdapt(thread, resultOut); }

int OsPthreadDetach(pthread_t thread) { return OsPthreadDetachAdapt(thread); }

// Success means the request was accepted, not that the thread has ended; a join is still needed to
// know that.
int OsPthreadCancel(pthread_t thread) { return OsPthreadCancelAdapt(thread); }

pthread_t OsPthreadSelf(void) { return OsPthreadSelfAdapt(); }

// out is passed on unchecked because null is an allowed value here.
pthread_t OsGetPthreadSelf(pthread_t *out) { return OsGetPthreadSelfAdapt(out); }

void OsPthreadExit(void) { OsPthreadExitAdapt(); }

// Has to come before the other attribute calls on the same object. They detect a null pointer but
// not an object that was never initialised.
int OsPthreadAttrInit(TagOsThreadAttr *attr)
{
    return attr == nullptr ? -1 : OsPthreadAttrInitAdapt(attr);
}

int OsPthreadAttrDestroy(TagOsThreadAttr *attr)
{
    return attr == nullptr ? -1 : OsPthreadAttrDestroyAdapt(attr);
}

int OsPthreadAttrSetdetachstate(TagOsThreadAttr *attr, int state)
{
    return attr == nullptr ? -1 : OsPthreadAttrSetdetachstateAdapt(attr, state);
}

int OsPthreadAttrSetSchedpolicy(TagOsThreadAttr *attr, int policy)
{
    return attr == nullptr ? -1 : OsPthreadAttrSetSchedpolicyAdapt(attr, policy);
}

// When a check here fails, *out is left unwritten, so the caller must look at the result before
// reading it. The other attribute getters with this pair of checks behave the same way.
int OsPthreadAttrGetSchedpolicy(const TagOsThreadAttr *attr, int *out)
{
    if (attr == nullptr || out == nullptr) {
        return -1;
    }
    return OsPthreadAttrGetSchedpolicyAdapt(attr, out);
}

int OsPthreadAttrSetSchedparam(TagOsThreadAttr *attr, const OsSchedParam *param)
{
    if (attr == nullptr || param == nullptr) {
        return -1;
    }
    return OsPthreadAttrSetSchedparamAdapt(attr, param);
}

int OsPthreadAttrGetSchedparam(const TagOsThreadAttr *attr, OsSchedParam *out)
{
    if (attr == nullptr || out == nullptr) {
        return -1;
    }
    return OsPthreadAttrGetSchedparamAdapt(attr, out);
}

// There is no pointer to check, so an unknown policy is left to the platform step to judge.
int OsSchedGetPriorityMax(int policy) { return OsSchedGetPriorityMaxAdapt(policy); }

int OsSchedGetPriorityMin(int policy) { return OsSchedGetPriorityMinAdapt(policy); }

int OsPthreadAttrSetscope(TagOsThreadAttr *attr, int scope)
{
    return attr == nullptr ? -1 : OsPthreadAttrSetscopeAdapt(attr, scope);
}

int OsPthreadAttrGetscope(const TagOsThreadAttr *attr, int *out)
{
    if (attr == nullptr || out == nullptr) {
        return -1;
    }
    return OsPthreadAttrGetscopeAdapt(attr, out);
}

int OsPthreadAttrGetStacksize(const TagOsThreadAttr *attr, size_t *out)
{
    if (attr == nullptr || out == nullptr) {
        return -1;
    }
    return OsPthreadAttrGetStacksizeAdapt(attr, out);
}

// size is not examined here; a value below the platform's minimum is for the step to refuse.
int OsPthreadAttrSetStackSize(TagOsThreadAttr *attr, size_t size)
{
    return attr == nullptr ? -1 : OsPthreadAttrSetStackSizeAdapt(attr, size);
}

int OsPthreadAttrSetInheritsched(TagOsThreadAttr *attr)
{
    return attr == nullptr ? -1 : OsPthreadAttrSetInheritschedAdapt(attr);
}

int OsPthreadAttrGetInheritsched(const TagOsThreadAttr *attr, int *out)
{
    if (attr == nullptr || out == nullptr) {
        return -1;
    }
    return OsPthreadAttrGetInheritschedAdapt(attr, out);
}

// No null check is needed for the result, which is -1 for any arguments by the header's contract.
int OsPthreadAttrGetStackAddr(const TagOsThreadAttr *attr, void **out)
{
    return OsPthreadAttrGetStackAddrAdapt(attr, out);
}

int OsPthreadAttrSetStackAddr(TagOsThreadAttr *attr, void *addr)
{
    return OsPthreadAttrSetStackAddrAdapt(attr, addr);
}

// oldOut goes on even when null, because the step's output depends on whether it was given.
int OsPthreadSetCancelState(int state, int *oldOut) { return OsPthreadSetCancelStateAdapt(state, oldOut); }

int OsPthreadSetCancelType(int type, int *oldOut) { return OsPthreadSetCancelTypeAdapt(type, oldOut); }

int OsPthreadSetName(const char *name) { return OsPthreadSetNameAdapt(name); }

int OsGetPriority(void) { return OsGetPriorityAdapt(); }

int OsSetPriority(void) { return OsSetPriorityAdapt(); }

/* ---- Sleeping and identities ---- */

void OsSleep(uint32_t s) { OsSleepAdapt(s); }

void OsSleepMs(uint32_t ms) { OsSleepMsAdapt(ms); }

// By the header's rule 1500 sleeps one millisecond and 999 only yields, so this is no precise
// timer for short delays.
void OsUSleep(uint32_t us) { OsUSleepAdapt(us); }

int OsGetPId(void) { return OsGetPIdAdapt(); }

int OsGetTId(void) { return OsGetTIdAdapt(); }

uint32_t OsGetUId(void) { return OsGetUIdAdapt(); }

uint32_t OsGetEUId(void) { return OsGetEUIdAdapt(); }

/* ---- Processes ---- */

int OsExecv(const char *path, char *const argv[])
{
    // A -1 from this check leaves errno as it was, so errno explains only a failure of the exec
    // itself.
    if (path == nullptr || argv == nullptr) {
        return -1;
    }
    return OsExecvAdapt(path, argv);
}

int OsExecvp(const char *path, char *const argv[])
{
    if (path == nullptr || argv == nullptr) {
        return -1;
    }
    return OsExecvpAdapt(path, argv);
}

int64_t OsCreateProcess(const char *appName, const char *cmdLine, uint32_t creationFlags,
                        OsProcessInfo *processInfoOut)
{
    // An empty string counts as absent, like null. Either argument is enough alone: appName then
    // serves as its own argument 0, or the first word of cmdLine names the program.
    bool noApp = appName == nullptr || appName[0] == '\0';
    bool noCmd = cmdLine == nullptr || cmdLine[0] == '\0';
    // Failure is 0 here rather than -1, because the result is otherwise a process id.
    if (noApp && noCmd) {
        return 0;
    }
    return OsCreateProcessAdapt(appName, cmdLine, creationFlags, processInfoOut);
}

int OsWaitPid(int pid, uint32_t *exitCodeOut)
{
    /* pid 0 and negative pids name process groups to waitpid: never pass them on. */
    if (pid <= 0 || exitCodeOut == nullptr) {
        return -1;
    }
    return OsWaitPidAdapt(pid, exitCodeOut);
}

int OsSetProcessAffinity(int pid, const long long *maskIn)
{
    // pid 0 is let through, unlike in OsWaitPid, because the step takes it to mean the calling
    // thread.
    if (pid < 0 || maskIn == nullptr) {
        return -1;
    }
    return OsSetProcessAffinityAdapt(pid, maskIn);
}

int OsGetProcessAffinity(int pid, long long *maskOut)
{
    if (pid < 0 || maskOut == nullptr) {
        return -1;
    }
    return OsGetProcessAffinityAdapt(pid, maskOut);
}

// The step uses _exit, so stdio output still buffered is lost unless the caller flushes it first.
void OsExit(int status) { OsExitAdapt(status); }

// The 0 comes back in the calling process and no child exists, so it must not be read as the
// child's side of a fork.
int OsFork(void) { return OsForkAdapt(); }

int OsWait(void) { return OsWaitAdapt(); }

int OsReboot(void) { return OsRebootAdapt(); }

// A result of 0 does not show that pid exists or got a signal; the step ignores both arguments.
int OsKill(int pid, int sig) { return OsKillAdapt(pid, sig); }

}  // extern "C"
