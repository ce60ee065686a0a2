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
int OsPthreadCondInit(pthread_cond_t *cond, const pthread_condattr_t *attr);
/* null: -1; else the platform result. */
int OsPthreadCondSignal(pthread_cond_t *cond);
int OsPthreadCondBroadcast(pthread_cond_t *cond);
/* either null: -1; else the platform result. */
int OsPthreadCondWait(pthread_cond_t *cond, pthread_mutex_t *mutex);
/* Waits at most us microseconds, deadline taken from the wall clock. Any null or us 0: -1
 * at once. 0 when signalled, ETIMEDOUT on time-out, -1 on any other failure. */
int OsPthreadCondTimedWait(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us);
/* The same with the deadline taken from the monotonic clock. */
int OsPthreadCondTimedWaitClock(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us);
/* null: -1; 0, or -1 on failure. */
int OsPthreadCondDestroy(pthread_cond_t *cond);
/* Condition attributes (null: -1; else the platform result). */
int OsPthreadCondInitAttr(pthread_condattr_t *attr);
int OsPthreadCondAttrDestroy(pthread_condattr_t *attr);
/* Selects the monotonic clock for conditions made with attr. */
int OsPthreadCondAttrSetClockMonotic(pthread_condattr_t *attr);

/* ---- Threads and attributes ------------------------------------------------------ */

/* null threadOut: -1; else creates the thread and returns the platform result. */
int OsPthreadCreate(pthread_t *threadOut, const TagOsThreadAttr *attr, OsThreadEntry start,
                    void *arg);
/* The same; id is not used. */
int OsPthreadCreateId(pthread_t *threadOut, uint32_t id, const TagOsThreadAttr *attr,
                      OsThreadEntry start, void *arg);
/* The platform calls. */
int OsPthreadJoin(pthread_t thread, void **resultOut);
int OsPthreadDetach(pthread_t thread);
int OsPthreadCancel(pthread_t thread);
/* The calling thread's handle. */
pthread_t OsPthreadSelf(void);
/* The calling thread's handle, also written to out when out is not null. */
pthread_t OsGetPthreadSelf(pthread_t *out);
/* Returns at once; has no effect. */
void OsPthreadExit(void);

/* null attr: -1; else the platform calls. */
int OsPthreadAttrInit(TagOsThreadAttr *attr);
int OsPthreadAttrDestroy(TagOsThreadAttr *attr);
int OsPthreadAttrSetdetachstate(TagOsThreadAttr *attr, int state);
/* null attr: -1; sets the ordinary time-sharing policy whatever policy asks. */
int OsPthreadAttrSetSchedpolicy(TagOsThreadAttr *attr, int policy);
/* null arguments: -1; else the platform calls. The priority given to SetSchedparam is
 * stored even under the time-sharing policy; threads inherit the creator's scheduling,
 * so a stored priority never makes thread creation fail. */
int OsPthreadAttrGetSchedpolicy(const TagOsThreadAttr *attr, int *out);
int OsPthreadAttrSetSchedparam(TagOsThreadAttr *attr, const OsSchedParam *param);
int OsPthreadAttrGetSchedparam(const TagOsThreadAttr *attr, OsSchedParam *out);
/* The platform calls. */
int OsSchedGetPriorityMax(int policy);
int OsSchedGetPriorityMin(int policy);
/* null arguments: -1; else the platform calls. */
int OsPthreadAttrSetscope(TagOsThreadAttr *attr, int scope);
int OsPthreadAttrGetscope(const TagOsThreadAttr *attr, int *out);
int OsPthreadAttrGetStacksize(const TagOsThreadAttr *attr, size_t *out);
int OsPthreadAttrSetStackSize(TagOsThreadAttr *attr, size_t size);
/* -1 for a null argument, else 0; nothing is set or read. */
int OsPthreadAttrSetInheritsched(TagOsThreadAttr *attr);
int OsPthreadAttrGetInheritsched(const TagOsThreadAttr *attr, int *out);
/* Not supported: -1. */
int OsPthreadAttrGetStackAddr(const TagOsThreadAttr *attr, void **out);
int OsPthreadAttrSetStackAddr(TagOsThreadAttr *attr, void *addr);
/* Not supported: -1; with a non-null oldOut a "Waiting for solution..." line goes to
 * standard output. */
int OsPthreadSetCancelState(int state, int *oldOut);
int OsPthreadSetCancelType(int type, int *oldOut);
/* Names the calling thread (at most 15 characters are kept, longer names are cut); 0. */
int OsPthreadSetName(const char *name);
/* No effect; 0. */
int OsGetPriority(void);
int OsSetPriority(void);

/* ---- Sleeping and identities ------------------------------------------------------ */

/* Sleeps s seconds. */
void OsSleep(uint32_t s);
/* Sleeps ms milliseconds. */
void OsSleepMs(uint32_t ms);
/* Sleeps us / 1000 whole milliseconds; below 1000 only yields the processor; 0 does nothing. */
void OsUSleep(uint32_t us);
int OsGetPId(void);
/* The system id of the calling thread. */
int OsGetTId(void);
/* 0: every sender in the process counts as user 0. */
uint32_t OsGetUId(void);
uint32_t OsGetEUId(void);

/* ---- Processes ---------------------------------------------------------------------- */

/* The runtime's exec calls (return only on failure, with -1). */
int OsExecv(const char *path, char *const argv[]);
int OsExecvp(const char *path, char *const argv[]);
/*
 * Starts a program without a shell. cmdLine is split into arguments at blanks; double
 * quotes group blanks into one argument and \" stands for a quote inside. The program is
 * appName when given, else the first argument (looked up on PATH when it has no "/").
 * The child gets the caller's environment and directory and no descriptor beyond 0-2.
 * creationFlags has no meaning here. Fills processInfoOut (may be null) and returns the
 * process id, or 0 on failure.
 */
int64_t OsCreateProcess(const char *appName, const char *cmdLine, uint32_t creationFlags,
                        OsProcessInfo *processInfoOut);
/*
 * Writes the exit code of process pid to exitCodeOut without waiting: OS_STILL_ACTIVE
 * while it runs; for a child that ended, its exit status (128 + signal number when a
 * signal ended it). A child's code stays readable after the first query. 1 on success,
 * -1 for a pid that is not positive, a null exitCodeOut or an unknown process.
 */
int OsWaitPid(int pid, uint32_t *exitCodeOut);
/* Sets the processor affinity of pid (0: the calling thread) to the low 32 bits of
 * *maskIn; 0, or -1 on failure (a null mask, an empty mask, an unknown pid). */
int OsSetProcessAffinity(int pid, const long long *maskIn);
/* Writes the affinity mask of pid (0: the calling thread), processors 0..63; 0 or -1. */
int OsGetProcessAffinity(int pid, long long *maskOut);
/* Ends the process at once with status, without running exit handlers. */
void OsExit(int status);
/* No effect; 0. */
int OsFork(void);
int OsWait(void);
int OsReboot(void);
int OsKill(int pid, int sig);

/* ---- Platform steps (one per call above; a port replaces these) -------------------- */

int OsPthreadCondInitAdapt(pthread_cond_t *cond, const pthread_condattr_t *attr);
int OsPthreadCondSignalAdapt(pthread_cond_t *cond);
int OsPthreadCondBroadcastAdapt(pthread_cond_t *cond);
int OsPthreadCondWaitAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex);
int OsPthreadCondTimedWaitAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex, uint32_t us);
int OsPthreadCondTimedWaitClockAdapt(pthread_cond_t *cond, pthread_mutex_t *mutex,
                                     uint32_t us);
int OsPthreadCondDestroyAdapt(pthread_cond_t *cond);
int OsPthreadCondInitAttrAdapt(pthread_condattr_t *attr);
int OsPthreadCondAttrDestroyAdapt(pthread_condattr_t *attr);
int OsPthreadCondAttrSetClockMonoticAdapt(pthread_condattr_t *attr);

int OsPthreadCreateAdapt(pthread_t *threadOut, const TagOsThreadAttr *attr,
                         OsThreadEntry start, void *arg);
int OsPthreadCreateIdAdapt(pthread_t *threadOut, uint32_t id, const TagOsThreadAttr *attr,
                           OsThreadEntry start, void *arg);
int OsPthreadJoinAdapt(pthread_t thread, void **resultOut);
int OsPthreadDetachAdapt(pthread_t thread);
int OsPthreadCancelAdapt(pthread_t thread);
pthread_t OsPthreadSelfAdapt(void);
pthread_t OsGetPthreadSelfAdapt(pthread_t *out);
void OsPthreadExitAdapt(void);
int OsPthreadAttrInitAdapt(TagOsThreadAttr *attr);
int OsPthreadAttrDestroyAdapt(TagOsThreadAttr *attr);
int OsPthreadAttrSetdetachstateAdapt(TagOsThreadAttr *attr, int state);
int OsPthreadAttrSetSchedpolicyAdapt(TagOsThreadAttr *attr, int policy);
int OsPthreadAttrGetSchedpolicyAdapt(const TagOsThreadAttr *attr, int *out);
int OsPthreadAttrSetSchedparamAdapt(TagOsThreadAttr *attr, const OsSchedParam *param);
int OsPthreadAttrGetSchedparamAdapt(const TagOsThreadAttr *attr, OsSchedParam *out);
int OsSchedGetPriorityMaxAdapt(int policy);
int OsSchedGetPriorityMinAdapt(int policy);
int OsPthreadAttrSetscopeAdapt(TagOsThreadAttr *attr, int scope);
int OsPthreadAttrGetscopeAdapt(const TagOsThreadAttr *attr, int *out);
int OsPthreadAttrGetStacksizeAdapt(const TagOsThreadAttr *attr, size_t *out);
int OsPthreadAttrSetStackSizeAdapt(TagOsThreadAttr *attr, size_t size);
int OsPthreadAttrSetInheritschedAdapt(TagOsThreadAttr *attr);
int OsPthreadAttrGetInheritschedAdapt(const TagOsThreadAttr *attr, int *out);
int OsPthreadAttrGetStackAddrAdapt(const TagOsThreadAttr *attr, void **out);
int OsPthreadAttrSetStackAddrAdapt(TagOsThreadAttr *attr, void *addr);
int OsPthreadSetCancelStateAdapt(int state, int *oldOut);
int OsPthreadSetCancelTypeAdapt(int type, int *oldOut);
int OsPthreadSetNameAdapt(const char *name);
int OsGetPriorityAdapt(void);
int OsSetPriorityAdapt(void);

void OsSleepAdapt(uint32_t s);
void OsSleepMsAdapt(uint32_t ms);
void OsUSleepAdapt(uint32_t us);
int OsGetPIdAdapt(void);
int OsGetTIdAdapt(void);
uint32_t OsGetUIdAdapt(void);
uint32_t OsGetEUIdAdapt(void);

int OsExecvAdapt(const char *path, char *const argv[]);
int OsExecvpAdapt(const char *path, char *const argv[]);
int64_t OsCreateProcessAdapt(const char *appName, const char *cmdLine, uint32_t creationFlags,
                             OsProcessInfo *processInfoOut);
int OsWaitPidAdapt(int pid, uint32_t *exitCodeOut);
int OsSetProcessAffinityAdapt(int pid, const long long *maskIn);
int OsGetProcessAffinityAdapt(int pid, long long *maskOut);
void OsExitAdapt(int status);
int OsForkAdapt(void);
int OsWaitAdapt(void);
int OsRebootAdapt(void);
int OsKillAdapt(int pid, int sig);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_THREAD_H */
