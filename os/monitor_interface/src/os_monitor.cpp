// No process monitor watches this platform's processes: the calls are kept so that the
// services' registrations and heartbeats run unchanged.

#include "vyra_os_monitor.h"

extern "C" uint32_t OsMonitorProReg(const OsMonitorProInfo *info)
{
    (void)info;
    return 0;
}

extern "C" uint32_t OsMonitorProUnreg(const char *procName)
{
    (void)procName;
    return 0;
}

extern "C" uint32_t OsMonitorProActivate(const char *procName)
{
    (void)procName;
    return 0;
}
