// Signal calls: argument checks; the platform steps decide what happens.
#include "vyra_os_signal.h"

extern "C" {

int OsSigEmptySet(OsSigSet *set)
{
    return set == nullptr ? -1 : OsSigEmptySetAdapt(set);
}

int OsSigFillSet(OsSigSet *set)
{
    return set == nullptr ? -1 : OsSigFillSetAdapt(set);
}

int OsSigAddSet(OsSigSet *set, int signo)
{
    return set == nullptr ? -1 : OsSigAddSetAdapt(set, signo);
}

int OsSigDelSet(OsSigSet *set, int signo)
{
    return set == nullptr ? -1 : OsSigDelSetAdapt(set, signo);
}

int OsSigIsMember(const OsSigSet *set, int signo)
{
    return set == nullptr ? -1 : OsSigIsMemberAdapt(set, signo);
}

int OsSigPending(OsSigSet *set)
{
    return set == nullptr ? -1 : OsSigPendingAdapt(set);
}

int OsSigSuspend(const OsSigSet *set)
{
    return set == nullptr ? -1 : OsSigSuspendAdapt(set);
}

int OsSigWait(const OsSigSet *set, int *signo)
{
    return set == nullptr ? -1 : OsSigWaitAdapt(set, signo);
}

int OsSigProcmask(int how, const OsSigSet *set, OsSigSet *oldSet)
{
    return set == nullptr ? -1 : OsSigProcmaskAdapt(how, set, oldSet);
}

int OsPthreadSigmask(int how, const OsSigSet *set, OsSigSet *oldSet)
{
    return set == nullptr ? -1 : OsPthreadSigmaskAdapt(how, set, oldSet);
}

int OsSigWaitInfo(const OsSigSet *set, siginfo_t *info)
{
    return (set == nullptr || info == nullptr) ? -1 : OsSigWaitInfoAdapt(set, info);
}

int OsSigTimedWait(const OsSigSet *set, siginfo_t *info, const struct timespec *timeout)
{
    return (set == nullptr || info == nullptr) ? -1 : OsSigTimedWaitAdapt(set, info, timeout);
}

int OsSigAct(int signo, const struct sigaction *action, struct sigaction *oldAction)
{
    return OsSigActAdapt(signo, action, oldAction);
}

int OsSigQueue(pid_t pid, int signo, const union sigval value)
{
    return OsSigQueueAdapt(pid, signo, value);
}

int OsPthreadKill(pthread_t thread, int signo)
{
    return OsPthreadKillAdapt(thread, signo);
}

int OsSignal(int signo, OsSigHandler handler)
{
    return OsSignalAdapt(signo, handler);
}

} // extern "C"
