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

#ifdef __cplusplus
extern "C" {
#endif

typedef sigset_t OsSigSet;
typedef void (*OsSigHandler)(int signo);

/* -1 when the set is null, else 0; the set is not touched. */
int OsSigEmptySet(OsSigSet *set);
int OsSigFillSet(OsSigSet *set);
int OsSigAddSet(OsSigSet *set, int signo);
int OsSigDelSet(OsSigSet *set, int signo);
int OsSigIsMember(const OsSigSet *set, int signo);
int OsSigPending(OsSigSet *set);
int OsSigSuspend(const OsSigSet *set);
int OsSigWait(const OsSigSet *set, int *signo);

/* -1 when the new set is null, else 0; no mask changes and the old set is not written. */
int OsSigProcmask(int how, const OsSigSet *set, OsSigSet *oldSet);
int OsPthreadSigmask(int how, const OsSigSet *set, OsSigSet *oldSet);

/* -1 when the set or the information pointer is null, else 0 at once. */
int OsSigWaitInfo(const OsSigSet *set, siginfo_t *info);
int OsSigTimedWait(const OsSigSet *set, siginfo_t *info, const struct timespec *timeout);

/* 0, nothing done. */
int OsSigAct(int signo, const struct sigaction *action, struct sigaction *oldAction);
int OsSigQueue(pid_t pid, int signo, const union sigval value);

/* The thread layer's result of sending the signal to the thread. */
int OsPthreadKill(pthread_t thread, int signo);
/* Installs the handler with the C runtime; returns 0. */
int OsSignal(int signo, OsSigHandler handler);

/* Platform steps (arguments already checked by the Os* calls). */
int OsSigEmptySetAdapt(OsSigSet *set);
int OsSigFillSetAdapt(OsSigSet *set);
int OsSigAddSetAdapt(OsSigSet *set, int signo);
int OsSigDelSetAdapt(OsSigSet *set, int signo);
int OsSigIsMemberAdapt(const OsSigSet *set, int signo);
int OsSigPendingAdapt(OsSigSet *set);
int OsSigSuspendAdapt(const OsSigSet *set);
int OsSigWaitAdapt(const OsSigSet *set, int *signo);
int OsSigProcmaskAdapt(int how, const OsSigSet *set, OsSigSet *oldSet);
int OsPthreadSigmaskAdapt(int how, const OsSigSet *set, OsSigSet *oldSet);
int OsSigWaitInfoAdapt(const OsSigSet *set, siginfo_t *info);
int OsSigTimedWaitAdapt(const OsSigSet *set, siginfo_t *info, const struct timespec *timeout);
int OsSigActAdapt(int signo, const struct sigaction *action, struct sigaction *oldAction);
int OsSigQueueAdapt(pid_t pid, int signo, const union sigval value);
int OsPthreadKillAdapt(pthread_t thread, int signo);
int OsSignalAdapt(int signo, OsSigHandler handler);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_SIGNAL_H */
