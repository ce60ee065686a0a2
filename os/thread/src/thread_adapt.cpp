// Platform steps of the thread library on Linux: native POSIX threads, condition waits
// against an explicitly named clock, and clock_nanosleep for sleeping.
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "deadline.h"
#include "thread_seam.h"
#include "vyra_os_thread.h"

namespace {

/* Source name in the line printed by calls that have no solution on this platform. */
constexpr const char *kAdaptSource = "os_sys_thread_adapt";
/* The kernel keeps 15 bytes of a thread name. */
constexpr size_t kThreadNameMax = 15;

void RealSleepMs(uint64_t ms)
{
    struct timespec deadline {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void RealYield() { sched_yield(); }

std::atomic<vyra::os_thread::SleepMsFn> g_sleepMs{RealSleepMs};
std::atomic<vyra::os_thread::YieldFn> g_yield{RealYield};

/* Millisecond resolution: whole milliseconds are slept, less than one only yields. */
void SleepMicros(uint64_t us)
{
    if (us == 0) {
        return;
    }
    if (us < 1000) {
        g_yield.load()();
        return;
    }
    g_sleepMs.load()(us / 1000);
}

int MapWaitResult(int rc)
{
    if (rc == 0 || rc == ETIMEDOUT) {
        return rc;
    }
    return -1;
}

void PrintNoSolution(int line)
{
    printf("[%s][%d]Waiting for solution...\n", kAdaptSource, line);
    fflush(stdout);
}

}  // namespace

namespace vyra::os_thread {

SleepMsFn SetSleepSeam(SleepMsFn fn)
{
    return g_sleepMs.exchange(fn != nullptr ? fn : RealSleepMs);
}

YieldFn SetYieldSeam(YieldFn fn)
{
    return g_yield.exchange(fn != nullptr ? fn : RealYield);
}

}  // namespace vyra::os_thread

extern "C" {

/* ---- Condition variables ---- */

int OsPthreadCondInitAdapt(pthread_cond_t *cond, const pthread_condattr_t *attr)
{
    if (pthread_cond_init(cond, attr) != 0) {
        errno = 0;
        return -1;
    }
    return 0;
}

int OsPthreadCondSignalAdapt(pthread_cond_t *cond) { return pthread_cond_signal(cond); }

int OsPthreadCondBroadcastAdapt(pthread_cond_t *cond) { return pthread_cond_broadcast(cond); }

int OsPthreadCondWaitAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex)
{
    return pthread_cond_wait(cond, mutex);
}

/*
 * The wait names the clock its deadline was read from. A plain timed wait would measure
 * the deadline on the clock the condition was made with, so a wall-clock deadline on a
 * condition made with the monotonic attribute would lie decades ahead and never expire.
 */
int OsPthreadCondTimedWaitAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us)
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct timespec abs = vyra::os_thread::WallDeadline(now, us);
    return MapWaitResult(pthread_cond_clockwait(cond, mutex, CLOCK_REALTIME, &abs));
}

int OsPthreadCondTimedWaitClockAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us)
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    struct timespec abs = vyra::os_thread::MonotonicDeadline(now, us);
    return MapWaitResult(pthread_cond_clockwait(cond, mutex, CLOCK_MONOTONIC, &abs));
}

int OsPthreadCondDestroyAdapt(pthread_cond_t *cond)
{
    return pthread_cond_destroy(cond) == 0 ? 0 : -1;
}

int OsPthreadCondInitAttrAdapt(pthread_condattr_t *attr) { return pthread_condattr_init(attr); }

int OsPthreadCondAttrDestroyAdapt(pthread_condattr_t *attr) { return pthread_condattr_destroy(attr); }

int OsPthreadCondAttrSetClockMonoticAdapt(pthread_condattr_t *attr)
{
    return pthread_condattr_setclock(attr, CLOCK_MONOTONIC);
}

/* ---- Threads and attributes ---- */

int OsPthreadCreateAdapt(pthread_t *threadOut, const TagOsThreadAttr *attr, OsThreadEntry start,
                         void *arg)
{
    return pthread_create(threadOut, attr, start, arg);
}

int OsPthreadCreateIdAdapt(pthread_t *threadOut, uint32_t id, const TagOsThreadAttr *attr,
                           OsThreadEntry start, void *arg)
{
    (void)id;
    return pthread_create(threadOut, attr, start, arg);
}

int OsPthreadJoinAdapt(pthread_t thread, void **resultOut) { return pthread_join(thread, resultOut); }

int OsPthreadDetachAdapt(pthread_t thread) { return pthread_detach(thread); }

int OsPthreadCancelAdapt(pthread_t thread) { return pthread_cancel(thread); }

pthread_t OsPthreadSelfAdapt(void) { return pthread_self(); }

pthread_t OsGetPthreadSelfAdapt(pthread_t *out)
{
    pthread_t self = pthread_self();
    if (out != nullptr) {
        *out = self;
    }
    return self;
}

void OsPthreadExitAdapt(void) {}

int OsPthreadAttrInitAdapt(TagOsThreadAttr *attr) { return pthread_attr_init(attr); }

int OsPthreadAttrDestroyAdapt(TagOsThreadAttr *attr) { return pthread_attr_destroy(attr); }

int OsPthreadAttrSetdetachstateAdapt(TagOsThreadAttr *attr, int state)
{
    return pthread_attr_setdetachstate(attr, state);
}

/* Real-time policies are never granted: every thread shares the processor fairly. */
int OsPthreadAttrSetSchedpolicyAdapt(TagOsThreadAttr *attr, int policy)
{
    (void)policy;
    return pthread_attr_setschedpolicy(attr, SCHED_OTHER);
}

int OsPthreadAttrGetSchedpolicyAdapt(const TagOsThreadAttr *attr, int *out)
{
    return pthread_attr_getschedpolicy(attr, out);
}

/*
 * The time-sharing policy admits only priority 0, so the runtime would refuse any other
 * priority on such an attribute. Callers store their priority and read it back, so it is
 * stored under a policy that admits it and the attribute is put back to time-sharing.
 * Threads inherit the creator's scheduling, so the stored value never reaches the kernel.
 */
int OsPthreadAttrSetSchedparamAdapt(TagOsThreadAttr *attr, const OsSchedParam *param)
{
    int policy = SCHED_OTHER;
    int rc = pthread_attr_getschedpolicy(attr, &policy);
    if (rc != 0) {
        return rc;
    }
    if (param->sched_priority == 0 || policy != SCHED_OTHER) {
        return pthread_attr_setschedparam(attr, param);
    }
    rc = pthread_attr_setschedpolicy(attr, SCHED_RR);
    if (rc != 0) {
        return rc;
    }
    rc = pthread_attr_setschedparam(attr, param);
    int back = pthread_attr_setschedpolicy(attr, SCHED_OTHER);
    return rc != 0 ? rc : back;
}

int OsPthreadAttrGetSchedparamAdapt(const TagOsThreadAttr *attr, OsSchedParam *out)
{
    return pthread_attr_getschedparam(attr, out);
}

int OsSchedGetPriorityMaxAdapt(int policy) { return sched_get_priority_max(policy); }

int OsSchedGetPriorityMinAdapt(int policy) { return sched_get_priority_min(policy); }

int OsPthreadAttrSetscopeAdapt(TagOsThreadAttr *attr, int scope)
{
    return pthread_attr_setscope(attr, scope);
}

int OsPthreadAttrGetscopeAdapt(const TagOsThreadAttr *attr, int *out)
{
    return pthread_attr_getscope(attr, out);
}

int OsPthreadAttrGetStacksizeAdapt(const TagOsThreadAttr *attr, size_t *out)
{
    return pthread_attr_getstacksize(attr, out);
}

int OsPthreadAttrSetStackSizeAdapt(TagOsThreadAttr *attr, size_t size)
{
    return pthread_attr_setstacksize(attr, size);
}

/* Inheriting the creator's scheduling stays in force, so a stored priority can never
 * make thread creation fail. */
int OsPthreadAttrSetInheritschedAdapt(TagOsThreadAttr *attr)
{
    (void)attr;
    return 0;
}

int OsPthreadAttrGetInheritschedAdapt(const TagOsThreadAttr *attr, int *out)
{
    (void)attr;
    (void)out;
    return 0;
}

int OsPthreadAttrGetStackAddrAdapt(const TagOsThreadAttr *attr, void **out)
{
    (void)attr;
    (void)out;
    return -1;
}

int OsPthreadAttrSetStackAddrAdapt(TagOsThreadAttr *attr, void *addr)
{
    (void)attr;
    (void)addr;
    return -1;
}

int OsPthreadSetCancelStateAdapt(int state, int *oldOut)
{
    (void)state;
    if (oldOut != nullptr) {
        PrintNoSolution(__LINE__);
    }
    return -1;
}

int OsPthreadSetCancelTypeAdapt(int type, int *oldOut)
{
    (void)type;
    if (oldOut != nullptr) {
        PrintNoSolution(__LINE__);
    }
    return -1;
}

/* Longer names are cut to what the kernel keeps, never inside a UTF-8 character. */
int OsPthreadSetNameAdapt(const char *name)
{
    if (name == nullptr) {
        return 0;
    }
    char cut[kThreadNameMax + 1];
    size_t len = strnlen(name, kThreadNameMax + 1);
    if (len > kThreadNameMax) {
        len = kThreadNameMax;
        while (len > 0 && (static_cast<unsigned char>(name[len]) & 0xC0) == 0x80) {
            --len;
        }
    }
    memcpy(cut, name, len);
    cut[len] = '\0';
    (void)pthread_setname_np(pthread_self(), cut);
    return 0;
}

int OsGetPriorityAdapt(void) { return 0; }

int OsSetPriorityAdapt(void) { return 0; }

/* ---- Sleeping and identities ---- */

void OsSleepAdapt(uint32_t s) { SleepMicros(static_cast<uint64_t>(s) * 1000000u); }

void OsSleepMsAdapt(uint32_t ms) { SleepMicros(static_cast<uint64_t>(ms) * 1000u); }

void OsUSleepAdapt(uint32_t us) { SleepMicros(us); }

int OsGetPIdAdapt(void) { return static_cast<int>(getpid()); }

int OsGetTIdAdapt(void) { return static_cast<int>(gettid()); }

uint32_t OsGetUIdAdapt(void) { return 0; }

uint32_t OsGetEUIdAdapt(void) { return 0; }

}  // extern "C"
