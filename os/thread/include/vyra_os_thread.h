/*
 * Threads, thread attributes, condition variables, sleeping, identities, processes and
 * processor affinity for every library of the process.
 *
 * Each Os* call checks its arguments and forwards to the exported platform step of the
 * same name with "Adapt" appended (OsPthreadCreate -> OsPthreadCreateAdapt); a port
 * replaces only those steps. Thread, attribute, condition and mutex objects are the
 * platform's POSIX objects, owned by the caller. Failures the layer detects itself are -1.
 *
 * Timed waits take a relative time-out in microseconds and return 0 when signalled,
 * ETIMEDOUT (compare with the symbol from <errno.h>) when the time ran out, -1 otherwise.
 * Both timed waits measure their deadline on the clock they name, whatever clock the
 * condition was made with, so a condition made with the monotonic attribute still times
 * out after the given relative time under either call.
 */
#ifndef VYRA_OS_THREAD_H
#define VYRA_OS_THREAD_H

#include <pthread.h>
#include <sched.h>
#include <stddef.h>
#include <stdint.h>

#include "libvyra_os_thread_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Thread attribute object and scheduling parameter as the system's callers name them. */
typedef pthread_attr_t TagOsThreadAttr;
typedef struct sched_param OsSchedParam;

/* Thread entry function. */
typedef void *(*OsThreadEntry)(void *arg);

/* Exit code OsWaitPid reports for a process that is still running. */
#define OS_STILL_ACTIVE 259

/* Process record filled by OsCreateProcess. The two handle slots keep their pointer
 * width; on this platform a process "handle" is its process id, and the thread of a
 * new process is its main thread, whose id equals the process id. */
typedef struct {
    int64_t processHandle; /* process id of the new process */
    int64_t threadHandle;  /* id of its main thread (the process id) */
    uint32_t processId;
    uint32_t threadId;
} OsProcessInfo;

/* ---- Condition variables -------------------------------------------------------- */

/* null cond: -1; 0, or -1 with errno cleared when the platform refuses. */
VYRA_OS_THREAD_API int OsPthreadCondInit(pthread_cond_t *cond, const pthread_condattr_t *attr);
/* null: -1; else the platform result. */
VYRA_OS_THREAD_API int OsPthreadCondSignal(pthread_cond_t *cond);
VYRA_OS_THREAD_API int OsPthreadCondBroadcast(pthread_cond_t *cond);
/* either null: -1; else the platform result. */
VYRA_OS_THREAD_API int OsPthreadCondWait(pthread_cond_t *cond, pthread_mutex_t *mutex);
/* Waits at most us microseconds, deadline taken from the wall clock. Any null or us 0: -1
 * at once. 0 when signalled, ETIMEDOUT on time-out, -1 on any other failure. */
VYRA_OS_THREAD_API int OsPthreadCondTimedWait(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us);
/* The same with the deadline taken from the monotonic clock. */
VYRA_OS_THREAD_API int OsPthreadCondTimedWaitClock(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us);
/* null: -1; 0, or -1 on failure. */
VYRA_OS_THREAD_API int OsPthreadCondDestroy(pthread_cond_t *cond);
/* Condition attributes (null: -1; else the platform result). */
VYRA_OS_THREAD_API int OsPthreadCondInitAttr(pthread_condattr_t *attr);
VYRA_OS_THREAD_API int OsPthreadCondAttrDestroy(pthread_condattr_t *attr);
/* Selects the monotonic clock for conditions made with attr. */
VYRA_OS_THREAD_API int OsPthreadCondAttrSetClockMonotic(pthread_condattr_t *attr);

/* ---- Threads and attributes ------------------------------------------------------ */

/* null threadOut: -1; else creates the thread and returns the platform result. */
VYRA_OS_THREAD_API int OsPthreadCreate(pthread_t *threadOut, const TagOsThreadAttr *attr, OsThreadEntry start,
                    void *arg);
/* The same; id is not used. */
VYRA_OS_THREAD_API int OsPthreadCreateId(pthread_t *threadOut, uint32_t id, const TagOsThreadAttr *attr,
                      OsThreadEntry start, void *arg);
/* The platform calls. */
VYRA_OS_THREAD_API int OsPthreadJoin(pthread_t thread, void **resultOut);
VYRA_OS_THREAD_API int OsPthreadDetach(pthread_t thread);
VYRA_OS_THREAD_API int OsPthreadCancel(pthread_t thread);
/* The calling thread's handle. */
VYRA_OS_THREAD_API pthread_t OsPthreadSelf(void);
/* The calling thread's handle, also written to out when out is not null. */
VYRA_OS_THREAD_API pthread_t OsGetPthreadSelf(pthread_t *out);
/* Returns at once; has no effect. */
VYRA_OS_THREAD_API void OsPthreadExit(void);

/* null attr: -1; else the platform calls. */
VYRA_OS_THREAD_API int OsPthreadAttrInit(TagOsThreadAttr *attr);
VYRA_OS_THREAD_API int OsPthreadAttrDestroy(TagOsThreadAttr *attr);
VYRA_OS_THREAD_API int OsPthreadAttrSetdetachstate(TagOsThreadAttr *attr, int state);
/* null attr: -1; sets the ordinary time-sharing policy whatever policy asks. */
VYRA_OS_THREAD_API int OsPthreadAttrSetSchedpolicy(TagOsThreadAttr *attr, int policy);
/* null arguments: -1; else the platform calls. The priority given to SetSchedparam is
 * stored even under the time-sharing policy; threads inherit the creator's scheduling,
 * so a stored priority never makes thread creation fail. */
VYRA_OS_THREAD_API int OsPthreadAttrGetSchedpolicy(const TagOsThreadAttr *attr, int *out);
VYRA_OS_THREAD_API int OsPthreadAttrSetSchedparam(TagOsThreadAttr *attr, const OsSchedParam *param);
VYRA_OS_THREAD_API int OsPthreadAttrGetSchedparam(const TagOsThreadAttr *attr, OsSchedParam *out);
/* The platform calls. */
VYRA_OS_THREAD_API int OsSchedGetPriorityMax(int policy);
VYRA_OS_THREAD_API int OsSchedGetPriorityMin(int policy);
/* null arguments: -1; else the platform calls. */
VYRA_OS_THREAD_API int OsPthreadAttrSetscope(TagOsThreadAttr *attr, int scope);
VYRA_OS_THREAD_API int OsPthreadAttrGetscope(const TagOsThreadAttr *attr, int *out);
VYRA_OS_THREAD_API int OsPthreadAttrGetStacksize(const TagOsThreadAttr *attr, size_t *out);
VYRA_OS_THREAD_API int OsPthreadAttrSetStackSize(TagOsThreadAttr *attr, size_t size);
/* -1 for a null argument, else 0; nothing is set or read. */
VYRA_OS_THREAD_API int OsPthreadAttrSetInheritsched(TagOsThreadAttr *attr);
VYRA_OS_THREAD_API int OsPthreadAttrGetInheritsched(const TagOsThreadAttr *attr, int *out);
/* Not supported: -1. */
VYRA_OS_THREAD_API int OsPthreadAttrGetStackAddr(const TagOsThreadAttr *attr, void **out);
VYRA_OS_THREAD_API int OsPthreadAttrSetStackAddr(TagOsThreadAttr *attr, void *addr);
/* Not supported: -1; with a non-null oldOut a "Waiting for solution..." line goes to
 * standard output. */
VYRA_OS_THREAD_API int OsPthreadSetCancelState(int state, int *oldOut);
VYRA_OS_THREAD_API int OsPthreadSetCancelType(int type, int *oldOut);
/* Names the calling thread (at most 15 characters are kept, longer names are cut); 0. */
VYRA_OS_THREAD_API int OsPthreadSetName(const char *name);
/* No effect; 0. */
VYRA_OS_THREAD_API int OsGetPriority(void);
VYRA_OS_THREAD_API int OsSetPriority(void);

/* ---- Sleeping and identities ------------------------------------------------------ */

/* Sleeps s seconds. */
VYRA_OS_THREAD_API void OsSleep(uint32_t s);
/* Sleeps ms milliseconds. */
VYRA_OS_THREAD_API void OsSleepMs(uint32_t ms);
/* Sleeps us / 1000 whole milliseconds; below 1000 only yields the processor; 0 does nothing. */
VYRA_OS_THREAD_API void OsUSleep(uint32_t us);
VYRA_OS_THREAD_API int OsGetPId(void);
/* The system id of the calling thread. */
VYRA_OS_THREAD_API int OsGetTId(void);
/* 0: every sender in the process counts as user 0. */
VYRA_OS_THREAD_API uint32_t OsGetUId(void);
VYRA_OS_THREAD_API uint32_t OsGetEUId(void);

/* ---- Processes ---------------------------------------------------------------------- */

/* The runtime's exec calls (return only on failure, with -1). */
VYRA_OS_THREAD_API int OsExecv(const char *path, char *const argv[]);
VYRA_OS_THREAD_API int OsExecvp(const char *path, char *const argv[]);
/*
 * Starts a program without a shell. cmdLine is split into arguments at blanks; double
 * quotes group blanks into one argument and \" stands for a quote inside. The program is
 * appName when given, else the first argument (looked up on PATH when it has no "/").
 * The child gets the caller's environment and directory and no descriptor beyond 0-2.
 * creationFlags has no meaning here. Fills processInfoOut (may be null) and returns the
 * process id, or 0 on failure.
 */
VYRA_OS_THREAD_API int64_t OsCreateProcess(const char *appName, const char *cmdLine, uint32_t creationFlags,
                        OsProcessInfo *processInfoOut);
/*
 * Writes the exit code of process pid to exitCodeOut without waiting: OS_STILL_ACTIVE
 * while it runs; for a child that ended, its exit status (128 + signal number when a
 * signal ended it). A child's code stays readable after the first query. 1 on success,
 * -1 for a pid that is not positive, a null exitCodeOut or an unknown process.
 */
VYRA_OS_THREAD_API int OsWaitPid(int pid, uint32_t *exitCodeOut);
/* Sets the processor affinity of pid (0: the calling thread) to the low 32 bits of
 * *maskIn; 0, or -1 on failure (a null mask, an empty mask, an unknown pid). */
VYRA_OS_THREAD_API int OsSetProcessAffinity(int pid, const long long *maskIn);
/* Writes the affinity mask of pid (0: the calling thread), processors 0..63; 0 or -1. */
VYRA_OS_THREAD_API int OsGetProcessAffinity(int pid, long long *maskOut);
/* Ends the process at once with status, without running exit handlers. */
VYRA_OS_THREAD_API void OsExit(int status);
/* No effect; 0. */
VYRA_OS_THREAD_API int OsFork(void);
VYRA_OS_THREAD_API int OsWait(void);
VYRA_OS_THREAD_API int OsReboot(void);
VYRA_OS_THREAD_API int OsKill(int pid, int sig);

/* ---- Platform steps (one per call above; a port replaces these) -------------------- */

VYRA_OS_THREAD_API int OsPthreadCondInitAdapt(pthread_cond_t *cond, const pthread_condattr_t *attr);
VYRA_OS_THREAD_API int OsPthreadCondSignalAdapt(pthread_cond_t *cond);
VYRA_OS_THREAD_API int OsPthreadCondBroadcastAdapt(pthread_cond_t *cond);
VYRA_OS_THREAD_API int OsPthreadCondWaitAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex);
VYRA_OS_THREAD_API int OsPthreadCondTimedWaitAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us);
VYRA_OS_THREAD_API int OsPthreadCondTimedWaitClockAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex,
                                     uint32_t us);
VYRA_OS_THREAD_API int OsPthreadCondDestroyAdapt(pthread_cond_t *cond);
VYRA_OS_THREAD_API int OsPthreadCondInitAttrAdapt(pthread_condattr_t *attr);
VYRA_OS_THREAD_API int OsPthreadCondAttrDestroyAdapt(pthread_condattr_t *attr);
VYRA_OS_THREAD_API int OsPthreadCondAttrSetClockMonoticAdapt(pthread_condattr_t *attr);

VYRA_OS_THREAD_API int OsPthreadCreateAdapt(pthread_t *threadOut, const TagOsThreadAttr *attr,
                         OsThreadEntry start, void *arg);
VYRA_OS_THREAD_API int OsPthreadCreateIdAdapt(pthread_t *threadOut, uint32_t id, const TagOsThreadAttr *attr,
                           OsThreadEntry start, void *arg);
VYRA_OS_THREAD_API int OsPthreadJoinAdapt(pthread_t thread, void **resultOut);
VYRA_OS_THREAD_API int OsPthreadDetachAdapt(pthread_t thread);
VYRA_OS_THREAD_API int OsPthreadCancelAdapt(pthread_t thread);
VYRA_OS_THREAD_API pthread_t OsPthreadSelfAdapt(void);
VYRA_OS_THREAD_API pthread_t OsGetPthreadSelfAdapt(pthread_t *out);
VYRA_OS_THREAD_API void OsPthreadExitAdapt(void);
VYRA_OS_THREAD_API int OsPthreadAttrInitAdapt(TagOsThreadAttr *attr);
VYRA_OS_THREAD_API int OsPthreadAttrDestroyAdapt(TagOsThreadAttr *attr);
VYRA_OS_THREAD_API int OsPthreadAttrSetdetachstateAdapt(TagOsThreadAttr *attr, int state);
VYRA_OS_THREAD_API int OsPthreadAttrSetSchedpolicyAdapt(TagOsThreadAttr *attr, int policy);
VYRA_OS_THREAD_API int OsPthreadAttrGetSchedpolicyAdapt(const TagOsThreadAttr *attr, int *out);
VYRA_OS_THREAD_API int OsPthreadAttrSetSchedparamAdapt(TagOsThreadAttr *attr, const OsSchedParam *param);
VYRA_OS_THREAD_API int OsPthreadAttrGetSchedparamAdapt(const TagOsThreadAttr *attr, OsSchedParam *out);
VYRA_OS_THREAD_API int OsSchedGetPriorityMaxAdapt(int policy);
VYRA_OS_THREAD_API int OsSchedGetPriorityMinAdapt(int policy);
VYRA_OS_THREAD_API int OsPthreadAttrSetscopeAdapt(TagOsThreadAttr *attr, int scope);
VYRA_OS_THREAD_API int OsPthreadAttrGetscopeAdapt(const TagOsThreadAttr *attr, int *out);
VYRA_OS_THREAD_API int OsPthreadAttrGetStacksizeAdapt(const TagOsThreadAttr *attr, size_t *out);
VYRA_OS_THREAD_API int OsPthreadAttrSetStackSizeAdapt(TagOsThreadAttr *attr, size_t size);
VYRA_OS_THREAD_API int OsPthreadAttrSetInheritschedAdapt(TagOsThreadAttr *attr);
VYRA_OS_THREAD_API int OsPthreadAttrGetInheritschedAdapt(const TagOsThreadAttr *attr, int *out);
VYRA_OS_THREAD_API int OsPthreadAttrGetStackAddrAdapt(const TagOsThreadAttr *attr, void **out);
VYRA_OS_THREAD_API int OsPthreadAttrSetStackAddrAdapt(TagOsThreadAttr *attr, void *addr);
VYRA_OS_THREAD_API int OsPthreadSetCancelStateAdapt(int state, int *oldOut);
VYRA_OS_THREAD_API int OsPthreadSetCancelTypeAdapt(int type, int *oldOut);
VYRA_OS_THREAD_API int OsPthreadSetNameAdapt(const char *name);
VYRA_OS_THREAD_API int OsGetPriorityAdapt(void);
VYRA_OS_THREAD_API int OsSetPriorityAdapt(void);

VYRA_OS_THREAD_API void OsSleepAdapt(uint32_t s);
VYRA_OS_THREAD_API void OsSleepMsAdapt(uint32_t ms);
VYRA_OS_THREAD_API void OsUSleepAdapt(uint32_t us);
VYRA_OS_THREAD_API int OsGetPIdAdapt(void);
VYRA_OS_THREAD_API int OsGetTIdAdapt(void);
VYRA_OS_THREAD_API uint32_t OsGetUIdAdapt(void);
VYRA_OS_THREAD_API uint32_t OsGetEUIdAdapt(void);

VYRA_OS_THREAD_API int OsExecvAdapt(const char *path, char *const argv[]);
VYRA_OS_THREAD_API int OsExecvpAdapt(const char *path, char *const argv[]);
VYRA_OS_THREAD_API int64_t OsCreateProcessAdapt(const char *appName, const char *cmdLine, uint32_t creationFlags,
                             OsProcessInfo *processInfoOut);
VYRA_OS_THREAD_API int OsWaitPidAdapt(int pid, uint32_t *exitCodeOut);
VYRA_OS_THREAD_API int OsSetProcessAffinityAdapt(int pid, const long long *maskIn);
VYRA_OS_THREAD_API int OsGetProcessAffinityAdapt(int pid, long long *maskOut);
VYRA_OS_THREAD_API void OsExitAdapt(int status);
VYRA_OS_THREAD_API int OsForkAdapt(void);
VYRA_OS_THREAD_API int OsWaitAdapt(void);
VYRA_OS_THREAD_API int OsRebootAdapt(void);
VYRA_OS_THREAD_API int OsKillAdapt(int pid, int sig);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_THREAD_H */
