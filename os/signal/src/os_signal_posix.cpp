// Platform steps of the signal calls. The system's code was written for a platform without
// POSIX signals and relies on none: set and mask steps leave everything as it is (a real
// mask would also hide fatal signals from the crash handler). Only handlers and sending to
// a thread act.
#include "vyra_os_signal.h"

#include <pthread.h>
#include <signal.h>

extern "C" {

int OsSigEmptySetAdapt(OsSigSet *)
{
    return 0;
}

int OsSigFillSetAdapt(OsSigSet *)
{
    return 0;
}

int OsSigAddSetAdapt(OsSigSet *, int)
{
    return 0;
}

int OsSigDelSetAdapt(OsSigSet *, int)
{
    return 0;
}

int OsSigIsMemberAdapt(const OsSigSet *, int)
{
    return 0;
}

int OsSigPendingAdapt(OsSigSet *)
{
    return 0;
}

int OsSigSuspendAdapt(const OsSigSet *)
{
    return 0;
}

int OsSigWaitAdapt(const OsSigSet *, int *)
{
    return 0;
}

int OsSigProcmaskAdapt(int, const OsSigSet *, OsSigSet *)
{
    return 0;
}

int OsPthreadSigmaskAdapt(int, const OsSigSet *, OsSigSet *)
{
    return 0;
}

int OsSigWaitInfoAdapt(const OsSigSet *, siginfo_t *)
{
    return 0;
}

int OsSigTimedWaitAdapt(const OsSigSet *, siginfo_t *, const struct timespec *)
{
    return 0;
}

int OsSigActAdapt(int, const struct sigaction *, struct sigaction *)
{
    return 0;
}

int OsSigQueueAdapt(pid_t, int, const union sigval)
{
    return 0;
}

int OsPthreadKillAdapt(pthread_t thread, int signo)
{
    return pthread_kill(thread, signo);
}

int OsSignalAdapt(int signo, OsSigHandler handler)
{
    // The result of the runtime's call is not passed on: callers take 0 as "installed".
    (void)signal(signo, handler);
    return 0;
}

} // extern "C"
