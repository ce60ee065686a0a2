/*
 * Signal calls.
 *
 * The system's signal interface is POSIX-shaped, but its code relies on none of it: the set
 * and mask calls check their arguments and change nothing (no set is written, no thread mask
 * changes), so a thread that "blocks" signals keeps receiving them. Only OsSignal (installs a
 * handler with the C runtime) and OsPthreadKill (sends to a thread) act. Each Os* call
 * forwards to the exported platform step of the same name ending in "Adapt".
 */
#ifndef VYRA_OS_SIGNAL_H
#define VYRA_OS_SIGNAL_H

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <time.h>

#include "libvyra_os_signal_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef sigset_t OsSigSet;
typedef void (*OsSigHandler)(int signo);

/* -1 when the set is null, else 0; the set is not touched. */
VYRA_OS_SIGNAL_API int OsSigEmptySet(OsSigSet *set);
VYRA_OS_SIGNAL_API int OsSigFillSet(OsSigSet *set);
VYRA_OS_SIGNAL_API int OsSigAddSet(OsSigSet *set, int signo);
VYRA_OS_SIGNAL_API int OsSigDelSet(OsSigSet *set, int signo);
VYRA_OS_SIGNAL_API int OsSigIsMember(const OsSigSet *set, int signo);
VYRA_OS_SIGNAL_API int OsSigPending(OsSigSet *set);
VYRA_OS_SIGNAL_API int OsSigSuspend(const OsSigSet *set);
VYRA_OS_SIGNAL_API int OsSigWait(const OsSigSet *set, int *signo);

/* -1 when the new set is null, else 0; no mask changes and the old set is not written. */
VYRA_OS_SIGNAL_API int OsSigProcmask(int how, const OsSigSet *set, OsSigSet *oldSet);
VYRA_OS_SIGNAL_API int OsPthreadSigmask(int how, const OsSigSet *set, OsSigSet *oldSet);

/* -1 when the set or the information pointer is null, else 0 at once. */
VYRA_OS_SIGNAL_API int OsSigWaitInfo(const OsSigSet *set, siginfo_t *info);
VYRA_OS_SIGNAL_API int OsSigTimedWait(const OsSigSet *set, siginfo_t *info, const struct timespec *timeout);

/* 0, nothing done. */
VYRA_OS_SIGNAL_API int OsSigAct(int signo, const struct sigaction *action, struct sigaction *oldAction);
VYRA_OS_SIGNAL_API int OsSigQueue(pid_t pid, int signo, const union sigval value);

/* The thread layer's result of sending the signal to the thread. */
VYRA_OS_SIGNAL_API int OsPthreadKill(pthread_t thread, int signo);
/* Installs the handler with the C runtime; returns 0. */
VYRA_OS_SIGNAL_API int OsSignal(int signo, OsSigHandler handler);

/* Platform steps (arguments already checked by the Os* calls). */
VYRA_OS_SIGNAL_API int OsSigEmptySetAdapt(OsSigSet *set);
VYRA_OS_SIGNAL_API int OsSigFillSetAdapt(OsSigSet *set);
VYRA_OS_SIGNAL_API int OsSigAddSetAdapt(OsSigSet *set, int signo);
VYRA_OS_SIGNAL_API int OsSigDelSetAdapt(OsSigSet *set, int signo);
VYRA_OS_SIGNAL_API int OsSigIsMemberAdapt(const OsSigSet *set, int signo);
VYRA_OS_SIGNAL_API int OsSigPendingAdapt(OsSigSet *set);
VYRA_OS_SIGNAL_API int OsSigSuspendAdapt(const OsSigSet *set);
VYRA_OS_SIGNAL_API int OsSigWaitAdapt(const OsSigSet *set, int *signo);
VYRA_OS_SIGNAL_API int OsSigProcmaskAdapt(int how, const OsSigSet *set, OsSigSet *oldSet);
VYRA_OS_SIGNAL_API int OsPthreadSigmaskAdapt(int how, const OsSigSet *set, OsSigSet *oldSet);
VYRA_OS_SIGNAL_API int OsSigWaitInfoAdapt(const OsSigSet *set, siginfo_t *info);
VYRA_OS_SIGNAL_API int OsSigTimedWaitAdapt(const OsSigSet *set, siginfo_t *info, const struct timespec *timeout);
VYRA_OS_SIGNAL_API int OsSigActAdapt(int signo, const struct sigaction *action, struct sigaction *oldAction);
VYRA_OS_SIGNAL_API int OsSigQueueAdapt(pid_t pid, int signo, const union sigval value);
VYRA_OS_SIGNAL_API int OsPthreadKillAdapt(pthread_t thread, int signo);
VYRA_OS_SIGNAL_API int OsSignalAdapt(int signo, OsSigHandler handler);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_SIGNAL_H */
